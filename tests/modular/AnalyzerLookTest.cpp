/*
 * Tests how analyzer graph settings, colour tables and 1024-point curves are written to an
 * MXMLItem and read back. Saving and Loading wrap an item in the context that selects the
 * direction, so the same store function serves both ways. The look tests count attributes to show
 * what is omitted, while the curve tests compare raw bytes and then feed in values of other
 * lengths, which are resampled to 1024 points or ignored.
 */
#include "core/errors/MException.h"
#include "core/streams/MMemoryStream.h"
#include "dsp/spectral/MAnalyzerLook.h"
#include "storage/settings/MXMLItem.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace
{
// The context keeps only the item's address, so the item must outlive it.
MStoreContext Saving(MXMLItem& item)
{
    return MStoreContext{MStoreContext::Save, &item};
}

MStoreContext Loading(MXMLItem& item)
{
    // Zero leaves the Save flag clear, which makes the same call a load.
    return MStoreContext{0, &item};
}

MString ItemText(const MXMLItem& item, const char* key)
{
    return item.GetAttributeText(MXMLKey(MString::FromCString(key)), MString::FromCString("-"));
}

std::vector<uint8_t> ValueBytes(const MXMLItem& item)
{
    MMemoryStream stream;
    item.WriteValue(stream, true);
    // Copies the bytes out, since the stream and its buffer end with this function.
    return std::vector<uint8_t>(stream.GetData(), stream.GetData() + stream.GetSize());
}

bool SameColor(const MAnalyzerColor& a, const MAnalyzerColor& b)
{
    return a.red == b.red && a.green == b.green && a.blue == b.blue && a.alpha == b.alpha;
}
} // namespace

TEST(MAnalyzerGraphLook, StoresOnlyWhatDiffersFromTheDefaults)
{
    MAnalyzerGraphLook look;
    look.defaultColors[0] = MAnalyzerColor{10, 20, 30, 255};
    look.colors[0] = look.defaultColors[0];
    look.colors[1] = MAnalyzerColor{0, 0, 255, 128}; // red at half alpha; default 1 is black
    MXMLItem item;
    look.Store(Saving(item));
    EXPECT_EQ(item.GetAttributeCount(), 1);
    // The initialiser order is blue, green, red, alpha, but the text is red, green, blue, alpha:
    // {0, 0, 255, 128} becomes FF 00 00 80.
    EXPECT_EQ(ItemText(item, "Color1"), MString::FromCString("FF000080"));

    look.lineWidth = 3;
    look.peaks = true;
    look.fill = 0.5f;
    MXMLItem full;
    look.Store(Saving(full));
    // Color1 plus the three settings just changed; colour 0 still equals its default and is left
    // out.
    EXPECT_EQ(full.GetAttributeCount(), 4);

    // Loading a block without "LineWidth" or "Peaks" brings them back to their defaults.
    MAnalyzerGraphLook loaded;
    loaded.lineWidth = 3;
    loaded.peaks = true;
    // The item holds no Color0, so loading takes that colour from the defaults, which must match
    // those of the saved look.
    loaded.defaultColors[0] = look.defaultColors[0];
    loaded.Store(Loading(item));
    EXPECT_EQ(loaded.lineWidth, 1);
    EXPECT_FALSE(loaded.peaks);
    EXPECT_EQ(loaded.fill, 1.0f);
    EXPECT_TRUE(SameColor(loaded.colors[0], look.defaultColors[0]));
    EXPECT_TRUE(SameColor(loaded.colors[1], look.colors[1]));
    loaded.Store(Loading(full));
    EXPECT_EQ(loaded.lineWidth, 3);
    EXPECT_EQ(loaded.fill, 0.5f);
}

TEST(MAnalyzerGraphLook, ColorTable)
{
    MAnalyzerColor colors[5] = {};
    colors[2] = MAnalyzerColor{0, 255, 0, 255};
    MXMLItem item;
    StoreColorTable(colors, Saving(item));
    // Unlike the look, the table writes all five entries, including the four left at zero.
    EXPECT_EQ(item.GetAttributeCount(), 5);
    EXPECT_EQ(ItemText(item, "Color2"), MString::FromCString("00FF00FF"));

    MXMLItem partial;
    // Six digits carry no alpha; the loaded colour must come out opaque.
    partial.SetAttributeText(MXMLKey(MString::FromCString("Color0")), MString::FromCString("00FF00"));
    MAnalyzerColor loaded[5] = {};
    loaded[4] = MAnalyzerColor{1, 2, 3, 4};
    StoreColorTable(loaded, Loading(partial));
    EXPECT_TRUE(SameColor(loaded[0], MAnalyzerColor{0, 255, 0, 255}));
    EXPECT_TRUE(SameColor(loaded[4], MAnalyzerColor{1, 2, 3, 4})); // absent: unchanged
}

// The stored bytes are those of Python's struct.pack("<1024f") of the same values
// (tests/data/analyzer/make_curve.py), and load back exactly.
TEST(MCurve1024, StoredBytesMatchAStructEncoding)
{
    float values[1024];
    // Gives negative, zero and fractional values, from -166.67 through 0 at i = 500 to 174.33. The
    // division is done in double and rounded once to float.
    for (int32_t i = 0; i < 1024; ++i)
        values[i] = float((i - 500) / 3.0);
    MXMLItem item;
    MCurve1024::StoreLoad(values, Saving(item));
    std::ifstream file(std::filesystem::path(THRUMWELL_TEST_DATA) / "analyzer" / "curve1024.bin",
                       std::ios::binary);
    // Braces keep this from being parsed as a function declaration. If the file cannot be opened
    // the vector is empty, and the size check below stops the test.
    const std::vector<uint8_t> expected{std::istreambuf_iterator<char>(file),
                                        std::istreambuf_iterator<char>()};
    ASSERT_EQ(expected.size(), 4096u);
    EXPECT_EQ(ValueBytes(item), expected);

    float loaded[1024] = {};
    MCurve1024::StoreLoad(loaded, Loading(item));
    EXPECT_EQ(std::memcmp(loaded, values, sizeof(values)), 0);
}

TEST(MCurve1024, OtherSizesAreResampled)
{
    float curve[1024];
    // Stores the floats plus extraBytes zero bytes, then loads them over a curve preset to -1, so
    // a load that changes nothing can be recognised.
    const auto load = [&](const std::vector<float>& stored, int32_t extraBytes) {
        MXMLItem item;
        std::vector<uint8_t> bytes(stored.size() * 4 + size_t(extraBytes), 0);
        if (!stored.empty())
            std::memcpy(bytes.data(), stored.data(), stored.size() * 4);
        item.SetValueData(bytes.data(), int64_t(bytes.size()), false);
        std::fill(std::begin(curve), std::end(curve), -1.0f);
        MCurve1024::StoreLoad(curve, Loading(item));
    };
    // 512 floats: first and last kept, linear in between.
    std::vector<float> half(512);
    for (int32_t i = 0; i < 512; ++i)
        half[size_t(i)] = float(i);
    load(half, 0);
    EXPECT_EQ(curve[0], 0.0f);
    EXPECT_EQ(curve[1023], 511.0f);
    // Output i reads source position i x 511 / 1023. The samples equal their indices, so point 1
    // is about 0.4995.
    EXPECT_NEAR(curve[1], 511.0f / 1023.0f, 1e-5f);
    // 1025 floats are reduced; 4100 bytes.
    std::vector<float> more(1025);
    for (int32_t i = 0; i < 1025; ++i)
        more[size_t(i)] = float(2 * i);
    load(more, 0);
    EXPECT_EQ(curve[1023], 2048.0f);
    // Position 512 x 1024 / 1023 is about 512.5, and the samples are twice their index, giving
    // about 1025.001.
    EXPECT_NEAR(curve[512], 512.0f * 2048.0f / 1023.0f, 1e-3f);
    // Two bytes leave the curve unchanged; one float fills the curve.
    load({}, 2);
    EXPECT_EQ(curve[0], -1.0f);
    load({7.0f}, 0);
    EXPECT_EQ(curve[1023], 7.0f);
    // An absent value leaves it unchanged too.
    MXMLItem empty;
    // Called directly, not through the lambda, so the 7s of the previous load are still there to
    // be kept.
    MCurve1024::StoreLoad(curve, Loading(empty));
    EXPECT_EQ(curve[5], 7.0f);
}

TEST(MCurve1024, ResampleInPlace)
{
    std::vector<float> a(1024, 0.0f);
    a[0] = 1.0f;
    a[1] = 3.0f;
    // Source and destination are the same array. Writing output 1 replaces the source's last
    // sample, 3, which all later points still need, so the result depends on the source being read
    // before it is overwritten.
    ResampleTo1024(a.data(), 2, a.data());
    EXPECT_EQ(a[0], 1.0f);
    EXPECT_EQ(a[1023], 3.0f);
    EXPECT_NEAR(a[511], 1.0f + 2.0f * 511.0f / 1023.0f, 1e-5f);
}
