// Body of the table reads, the phase ramp and the table oscillators, compiled once per
// instruction-set build.
#include "kernels/oscillators/OscillatorKernels.h"

#include "kernels/common/BuildBegin.inl"
#include "kernels/common/VectorMath.inl"
#include "kernels/oscillators/OscillatorSupport.inl"

namespace
{
// One cycle of the fixed-point phase is 2^32; its top 13 bits index the table, the low 19 are
// the fraction.
constexpr double kFixedToCycles = 2.3283064370807974e-10; // 1/4294967295, so 0xFFFFFFFF is 1.0
constexpr float kFractionScale = 1.9073486e-6f;           // 2^-19

// The fraction of a cycle of v (whole cycles dropped toward zero, so -0.25 stays -0.25) in
// fixed point. A value that is not finite counts as 0: it must not reach the conversion.
inline uint32_t ToFixed(double v)
{
    if (!__builtin_isfinite(v))
        return 0;
    const double fraction = v - __builtin_trunc(v);
    return uint32_t(int64_t(fraction * 4294967295.0));
}

inline VU LaneIndexU()
{
    VU v;
    for (int l = 0; l < kFloatLanes; ++l)
        v[l] = uint32_t(l);
    return v;
}

inline VF FixedToPhase(VU p)
{
    using VDW = Vec<double, kFloatLanes>;
    return __builtin_convertvector(__builtin_convertvector(p, VDW) * kFixedToCycles, VF);
}

inline VF FixedFraction(VU p)
{
    return __builtin_convertvector((VI)(p & 0x7FFFFu), VF) * kFractionScale;
}

template <bool kCubic>
double Oscillate(const WavetableRef* table, float* out, double start, double increment, int32_t count)
{
    const float* t = table->entries;
    uint32_t p = ToFixed(start);
    const uint32_t d = ToFixed(increment);
    int32_t i = 0;
    // The baseline's linear oscillator runs sample by sample.
    if constexpr (kCubic || kFusedMultiplyAdd)
    {
        const VU lanes = LaneIndexU() * d;
        const uint32_t advance = uint32_t(kFloatLanes) * d;
        for (; i + kFloatLanes <= count; i += kFloatLanes, p += advance)
        {
            const VU phase = p + lanes;
            const VI k = (VI)(phase >> 19);
            const VF f = FixedFraction(phase);
            const VF y0 = Gather<VF>(t, k);
            const VF y1 = Gather<VF>(t, (k + 1) & kTableMask);
            if constexpr (kCubic)
            {
                const VF ym1 = Gather<VF>(t, (k - 1) & kTableMask);
                const VF y2 = Gather<VF>(t, (k + 2) & kTableMask);
                Store(out + i, CubicBlock(ym1, y0, y1, y2, f));
            }
            else
                Store(out + i, Fma(y1 - y0, f, y0));
        }
    }
    for (; i < count; ++i, p += d)
    {
        const uint32_t k = p >> 19;
        const float f = float(p & 0x7FFFFu) * kFractionScale;
        if constexpr (kCubic)
            out[i] = CubicSingle(t[int32_t(k) - 1], t[k], t[k + 1], t[k + 2], f);
        else
            out[i] = Fma(t[k + 1] - t[k], f, t[k]);
    }
    return double(p) * kFixedToCycles;
}
} // namespace

void WavetableReadLinear(const WavetableRef* table, float* out, const float* phases, int32_t count)
{
    ReadPass(table->entries, out, phases, count, false);
}

void WavetableReadCubic(const WavetableRef* table, float* out, const float* phases, int32_t count)
{
    ReadPass(table->entries, out, phases, count, true);
}

double PhaseRamp(float* out, double start, double increment, int32_t count)
{
    uint32_t p = ToFixed(start);
    const uint32_t d = ToFixed(increment);
    // Four vectors per step in the wide builds; integer steps are exact, so every build
    // writes the same values.
    constexpr int kUnroll = kFusedMultiplyAdd ? 4 : 1;
    constexpr int kStep = kUnroll * kFloatLanes;
    const VU lanes = LaneIndexU() * d;
    int32_t i = 0;
    for (; i + kStep <= count; i += kStep, p += uint32_t(kStep) * d)
        for (int u = 0; u < kUnroll; ++u)
            Store(out + i + u * kFloatLanes, FixedToPhase(p + uint32_t(u * kFloatLanes) * d + lanes));
    for (; i < count; ++i, p += d)
        out[i] = float(double(p) * kFixedToCycles);
    // Rounded through float: the next phase can be exactly 1.0.
    return double(float(p) * 2.3283064e-10f);
}

double WavetableOscillatorLinear(const WavetableRef* table, float* out, double start, double increment,
                                 int32_t count)
{
    return Oscillate<false>(table, out, start, increment, count);
}

double WavetableOscillatorCubic(const WavetableRef* table, float* out, double start, double increment,
                                int32_t count)
{
    return Oscillate<true>(table, out, start, increment, count);
}

#include "kernels/common/BuildEnd.inl"
