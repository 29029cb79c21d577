/*
 * Stores and loads the analyzer's look on the current settings item, with one routine for both
 * directions, so that a key's name and default are given once. Colours travel as hex text and the
 * curve as raw bytes; a curve loaded with another length goes through ResampleTo1024 to fit its
 * fixed array.
 */
#include "dsp/spectral/MAnalyzerLook.h"

#include "core/containers/MArray.h"
#include "core/streams/MMemoryStream.h"
#include "dsp/buffers/MDelayLine.h"
#include "dsp/store/MStoreAttributes.h"
#include "storage/settings/MXMLItem.h"

#include <bit>
#include <cstring>

static_assert(std::endian::native == std::endian::little, "the curve is stored as little-endian floats");

namespace
{
MXMLKey Key(const char* name)
{
    return MXMLKey(MString::FromCString(name));
}

void StoreLoadFloat(const MStoreContext& context, MStoreKey key, float& value)
{
    double v = value;
    StoreLoadReal(context, key, v, 1.0);
    value = float(v);
}

// Written when it differs from the default; loaded from its text, or the default when absent.
void StoreLoadColor(const MStoreContext& context, const char* key, MAnalyzerColor& color,
                    const MAnalyzerColor& defaultColor)
{
    const auto same = [](const MAnalyzerColor& a, const MAnalyzerColor& b) {
        return a.red == b.red && a.green == b.green && a.blue == b.blue && a.alpha == b.alpha;
    };
    if (context.IsSaving())
    {
        if (!same(color, defaultColor))
            context.Item->SetAttributeText(Key(key), color.ToHex(true));
        return;
    }
    const MXMLAttribute* a = context.Item->FindAttribute(Key(key));
    color = a ? MAnalyzerColor::FromHex(a->value.ToString()) : defaultColor;
}
} // namespace

// defaultColors must be set before either direction: saving compares with them and loading falls
// back to them.
void MAnalyzerGraphLook::Store(const MStoreContext& context)
{
    StoreLoadFloat(context, "Fill", fill);
    StoreLoadFloat(context, "Line", line);
    StoreLoadInteger(context, "LineWidth", lineWidth, 1);
    StoreLoadSwitch(context, "Peaks", peaks, false);
    StoreLoadSwitch(context, "ShowColorValues", showColorValues, false);
    StoreLoadSwitch(context, "ShowColorValuesFill", showColorValuesFill, false);
    StoreLoadColor(context, "Color0", colors[0], defaultColors[0]);
    StoreLoadColor(context, "Color1", colors[1], defaultColors[1]);
}

void StoreColorTable(MAnalyzerColor (&colors)[5], const MStoreContext& context)
{
    for (int32_t i = 0; i < 5; ++i)
    {
        // The index becomes a single digit, which holds for at most ten colours; the final 0 ends
        // the C string.
        const char key[] = {'C', 'o', 'l', 'o', 'r', char('0' + i), 0};
        if (context.IsSaving())
            context.Item->SetAttributeText(Key(key), colors[i].ToHex(true));
        else if (const MXMLAttribute* a = context.Item->FindAttribute(Key(key)))
            colors[i] = MAnalyzerColor::FromHex(a->value.ToString());
    }
}

void MCurve1024::StoreLoad(float (&values)[kCount], const MStoreContext& context)
{
    if (context.IsSaving())
    {
        context.Item->SetValueData(values, int64_t(sizeof(values)), false);
        return;
    }
    MMemoryStream stream;
    context.Item->WriteValue(stream, true);
    const int64_t size = stream.GetSize();
    if (size == int64_t(sizeof(values)))
    {
        for (float& v : values)
            stream.ReadExactly(&v, 4);
        return;
    }
    if (size <= 3)
        return;
    // Left-over bytes are ignored: 10 bytes give 2 floats. The cap keeps the count within int32_t,
    // and the byte length below is worked out in 64 bits so that it cannot overflow.
    const int32_t n = int32_t(std::min<int64_t>(size / 4, INT32_MAX));
    MArray<float, 0, true> read;
    read.SetCount(n);
    stream.ReadExactly(read.GetData(), int64_t(n) * 4);
    ResampleTo1024(read.GetData(), n, values);
}

void ResampleTo1024(float* source, int32_t count, float* destination)
{
    if (count < 1)
        return;
    if (source == destination)
    {
        StretchArrayLinear(destination, count, MCurve1024::kCount);
        return;
    }
    // A source this long already has room for 1024 values, so it is stretched where it lies, which
    // overwrites it; the destination then needs room for only 1024.
    if (count > MCurve1024::kCount - 1)
    {
        StretchArrayLinear(source, count, MCurve1024::kCount);
        std::memcpy(destination, source, sizeof(float) * MCurve1024::kCount);
        return;
    }
    // A shorter source may have no room to grow, so its values are copied first: 2 values become
    // 1024 within the destination.
    std::memcpy(destination, source, sizeof(float) * size_t(count));
    StretchArrayLinear(destination, count, MCurve1024::kCount);
}
