#include "modules/shared/MCurve1024.h"

#include "core/streams/MMemoryStream.h"
#include "storage/settings/MXMLItem.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace MCurve1024
{
void ResampleTo1024(const float* source, int32_t count, float* destination)
{
    if (count < 1)
        return;
    if (count == 1)
    {
        std::fill(destination, destination + kPoints, source[0]);
        return;
    }
    std::vector<float> copy(source, source + count); // source may be the destination
    for (int32_t i = 0; i < kPoints; ++i)
    {
        const double position = double(i) * (count - 1) / (kPoints - 1);
        const int32_t k = std::min(int32_t(position), count - 2);
        const double t = position - k;
        destination[i] = float(copy[size_t(k)] + (copy[size_t(k) + 1] - copy[size_t(k)]) * t);
    }
    destination[kPoints - 1] = copy.back();
}

void StoreLoad(float* curve, const MStoreContext& context)
{
    static_assert(sizeof(float) == 4);
    if (context.IsSaving())
    {
        // Little-endian on every target we build for; the stored form is the byte order.
        context.Item->GetValue().SetBuffer(curve, int64_t(kPoints) * 4, false);
        return;
    }
    const MVariant& value = context.Item->GetValue();
    if (value.GetKind() != MVariant::Bytes && value.GetKind() != MVariant::Text)
        return;
    MMemoryStream stream;
    // A curve that is far longer than any analysis is damaged data, not a curve.
    const int64_t size = value.GetBuffer(stream, true, false, int64_t(1) << 24);
    if (size < 4)
        return;
    std::vector<float> read(size_t(size / 4));
    std::memcpy(read.data(), stream.GetData(), read.size() * 4);
    if (!std::all_of(read.begin(), read.end(), [](float v) { return std::isfinite(v); }))
        return;
    if (read.size() == size_t(kPoints))
        std::copy(read.begin(), read.end(), curve);
    else
        ResampleTo1024(read.data(), int32_t(read.size()), curve);
}
} // namespace MCurve1024
