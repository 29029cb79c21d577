// Body of the cubic read at fixed-point positions, compiled once per instruction-set build.
#include "kernels/small/CubicReadAtPositions.h"

#include "kernels/common/BuildBegin.inl"

namespace
{
// The fraction of a position as float, one rounding (t can round up to exactly 1.0).
inline float Fraction(int64_t position)
{
    return float(uint32_t(uint64_t(position))) * 2.3283064e-10f;
}
inline int64_t Index(int64_t position)
{
    return position >> 32;
}
} // namespace

void CubicReadAtPositions(const CubicTableReader* reader, float* output, const int64_t* positions,
                          int32_t count)
{
    const float* base = reader->base;
    int32_t i = 0;
    for (; i + kFloatLanes <= count; i += kFloatLanes)
    {
        VF y0, y1, y2, y3, half;
        const int64_t first = Index(positions[i]);
        if (reader->consecutive && Index(positions[i + kFloatLanes - 1]) == first + (kFloatLanes - 1))
        {
            // Consecutive windows: four overlapping contiguous runs.
            const float* p = base + first;
            y0 = Load<VF>(p);
            y1 = Load<VF>(p + 1);
            y2 = Load<VF>(p + 2);
            y3 = Load<VF>(p + 3);
        }
        else
        {
            for (int l = 0; l < kFloatLanes; ++l)
            {
                const float* p = base + Index(positions[i + l]);
                y0[l] = p[0];
                y1[l] = p[1];
                y2[l] = p[2];
                y3[l] = p[3];
            }
        }
        for (int l = 0; l < kFloatLanes; ++l)
            half[l] = float(uint32_t(uint64_t(positions[i + l]))) * 1.1641532e-10f; // t/2 = f * 2^-33
        VF t = half + half;
        const VF c3 = Fma(y1 - y2, Splat<VF>(3.0f), y3 - y0);
        const VF c2 = Fma(c3, half, (y0 + y2) + y2) - Fma(y1, Splat<VF>(5.0f), y3) * 0.5f;
        Store(output + i, Fma(Fma(c2, t, (y2 - y0) * 0.5f), t, y1));
    }
    for (; i < count; ++i)
    {
        const float* p = base + Index(positions[i]);
        const float y0 = p[0], y1 = p[1], y2 = p[2], y3 = p[3];
        const float t = Fraction(positions[i]);
        const float c3 = Fma(y1 - y2, 3.0f, y3 - y0);
        const float c2 = (y2 * 2.0f + y0) + Fma(c3, t, -(y1 * 5.0f) - y3) * 0.5f;
        output[i] = Fma(Fma(c2, t, (y2 - y0) * 0.5f), t, y1);
    }
}

#include "kernels/common/BuildEnd.inl"
