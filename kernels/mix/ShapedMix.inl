// Body of the ramped dry/wet mix of shaped samples, compiled once per build.
#include "kernels/mix/MixKernels.h"

#include "kernels/common/BuildBegin.inl"
#include "kernels/common/VectorMath.inl"

namespace
{
// (e e b + d) m + x with d = w - x and e = min(|d|, |w|), for one sample or a vector.
template <typename T> static inline T MixShaped(T x, T w, T m, T b)
{
    const T d = w - x;
    const T e = Min(Abs(d), Abs(w));
    return Fma(Fma(e * e, b, d), m, x);
}

// Ramp values start + i step to start + (i + kFloatLanes - 1) step, each formed in double from
// its index (nothing accumulates over a block) and rounded to float.
static inline VF RampAt(int32_t i, VD start, VD step)
{
    const VD index = LaneIndexD() + double(i);
    return ToFloatPair(Fma(index, step, start), Fma(index + double(kDoubleLanes), step, start));
}
} // namespace

void ShapedMixRamped(float* out, const float* dry, const float* shaped, int32_t count, double mixStart,
                     double mixStep, double biasStart, double biasStep)
{
    int32_t i = 0;
    const VD m0 = Splat<VD>(mixStart), dm = Splat<VD>(mixStep), b0 = Splat<VD>(biasStart),
             db = Splat<VD>(biasStep);
    for (; i + kFloatLanes <= count; i += kFloatLanes)
        Store(out + i,
              MixShaped(Load<VF>(dry + i), Load<VF>(shaped + i), RampAt(i, m0, dm), RampAt(i, b0, db)));
    for (; i < count; ++i)
        out[i] = MixShaped(dry[i], shaped[i], float(Fma(double(i), mixStep, mixStart)),
                           float(Fma(double(i), biasStep, biasStart)));
}

#include "kernels/common/BuildEnd.inl"
