// Body of the double IIR section kernels for the wide builds: four samples per step through
// the block matrices, every output clamped to +-100000. The baseline build has its own
// algorithm (IirSections_sse2.inl).
#include "kernels/iir/IirSections.h"

#include "kernels/common/BuildBegin.inl"
#include "kernels/iir/IirSectionSteps.inl"

// Four double results stored as doubles, or rounded to floats.
static inline void Store4(double* p, D4 v)
{
    Store(p, v);
}
static inline void Store4(float* p, D4 v)
{
    Store(p, __builtin_convertvector(v, F4));
}
static inline bool AllFinite4(D4 v)
{
    const __m256d d = (__m256d)(v - v); // 0 where finite, NaN where not
    return _mm256_movemask_pd(_mm256_cmp_pd(d, d, _CMP_ORD_Q)) == 0xF;
}
// True when every lane is finite and within the clamp limits, so clamping changes nothing.
// Tested off the recursion's critical path: the common case feeds the unclamped values back.
static inline bool AllWithinLimit4(D4 v)
{
    const __m256d magnitude = _mm256_andnot_pd(_mm256_set1_pd(-0.0), (__m256d)v);
    return _mm256_movemask_pd(_mm256_cmp_pd(magnitude, _mm256_set1_pd(kClampLimit), _CMP_LE_OQ)) == 0xF;
}
template <int kLane> static inline D4 Broadcast4(D4 v)
{
    return (D4)_mm256_permute4x64_pd((__m256d)v, kLane * 0x55);
}

// {x1, v0, v1, v2} and {x2, x1, v0, v1}: a group's inputs shifted by one and two, the history
// in front.
static inline D4 HistoryThen3(D4 v, D4 x1)
{
    return (D4)_mm256_blend_pd(_mm256_permute4x64_pd((__m256d)v, 0x90), (__m256d)x1, 0x1);
}
static inline D4 HistoryThen2(D4 v, double x2, double x1)
{
    return (D4)_mm256_blend_pd(_mm256_permute4x64_pd((__m256d)v, 0x40), _mm256_setr_pd(x2, x1, 0.0, 0.0),
                               0x3);
}

// Groups of four samples of one section through its block matrix. `xs` has the two inputs
// before it readable at xs[-2], xs[-1] (normally the state's x2, x1), unless `headFromState`:
// then the first group takes them from x2, x1 in registers (a vector load over values just
// stored one at a time would stall on store forwarding in every call). A group whose results are
// not all finite and within +-100000 is redone sample by sample (clamping and resetting as the
// per-sample step does), and so is the group after it, whose input history in `xs` may no
// longer match a reset state.
template <typename T>
static void SectionBlock(const SectionCoefficients& c, const double* matrix, const double* xs, T* out,
                         int32_t groups, double& y1, double& x1, double& y2, double& x2, bool headFromState)
{
    const D4 m0 = Load<D4>(matrix), m1 = Load<D4>(matrix + 4), m2 = Load<D4>(matrix + 8),
             m3 = Load<D4>(matrix + 12), m4 = Load<D4>(matrix + 16), m5 = Load<D4>(matrix + 20);
    const D4 vb0 = Splat<D4>(c.b0), vb1 = Splat<D4>(c.b1), vb2 = Splat<D4>(c.b2);
    // A history in `xs` that differs from the state (after a reset) starts sample by sample.
    bool slow = !headFromState && !(xs[-1] == x1 && xs[-2] == x2);
    D4 previous = {0.0, 0.0, y2, y1}; // last group's outputs: lanes 2 and 3 are y2 and y1
    bool vectorState = false;         // previous (not y1, y2) holds the output history
    for (int32_t g = 0; g < groups; ++g, xs += 4, out += 4)
    {
        if (!slow)
        {
            const D4 x0 = Load<D4>(xs);
            D4 xBack1, xBack2;
            if (g == 0 && headFromState)
            {
                xBack1 = HistoryThen3(x0, Splat<D4>(x1));
                xBack2 = HistoryThen2(x0, x2, x1);
            }
            else
            {
                xBack1 = Load<D4>(xs - 1);
                xBack2 = Load<D4>(xs - 2);
            }
            const D4 w = Fma(vb2, xBack2, Fma(vb1, xBack1, vb0 * x0));
            D4 y = Fma(m3, Splat<D4>(w[1]), m2 * Splat<D4>(w[0]));
            y = Fma(m5, Splat<D4>(w[3]), Fma(m4, Splat<D4>(w[2]), y));
            y = Fma(m1, Broadcast4<3>(previous), Fma(m0, Broadcast4<2>(previous), y));
            if (AllWithinLimit4(y))
            {
                Store4(out, y);
                previous = y;
                vectorState = true;
                continue;
            }
            if (vectorState)
            {
                y1 = previous[3];
                y2 = previous[2];
                x1 = xs[-1];
                x2 = xs[-2];
            }
        }
        slow = false;
        for (int j = 0; j < 4; ++j)
        {
            out[j] = T(SectionStep<true>(c, xs[j], y1, x1, y2, x2));
            if (y1 == 0.0 && x1 == 0.0 && y2 == 0.0 && x2 == 0.0)
                slow = true;
        }
        previous = D4{0.0, 0.0, y2, y1};
        vectorState = false;
    }
    if (vectorState)
    {
        y1 = previous[3];
        y2 = previous[2];
        x1 = xs[-1];
        x2 = xs[-2];
    }
}

void ProcessBiquadDouble(BiquadRecord* filter, MBiquadState* state, const double* input, double* output,
                         int32_t count)
{
    if (count <= 0)
        return;
    if (SectionNeedsMatrix(*filter))
        CallSlot<::BuildBiquadBlockMatrix>(filter);
    TakeSectionLayout(state);
    const SectionCoefficients c = ReadCoefficients(*filter);
    double y1 = state->y1, x1 = state->x1, y2 = state->y2, x2 = state->x2;
    const int32_t groups = count / 4;
    if (groups > 0)
    {
        // The first group reads its input history from the state.
        SectionBlock(c, filter->blockMatrix, input, output, groups, y1, x1, y2, x2, true);
    }
    for (int32_t i = groups * 4; i < count; ++i)
        output[i] = SectionStep<true>(c, input[i], y1, x1, y2, x2);
    *state = MBiquadState{y1, x1, y2, x2};
}

void ProcessBiquadFloat(BiquadRecord* filter, MBiquadState* state, const float* input, float* output,
                        int32_t count)
{
    if (count <= 0)
        return;
    TakeSectionLayout(state);
    const SectionCoefficients c = ReadCoefficients(*filter);
    double y1 = state->y1, x1 = state->x1, y2 = state->y2, x2 = state->x2;
    int32_t done = 0;
    if (count >= 8)
    {
        if (SectionNeedsMatrix(*filter))
            CallSlot<::BuildBiquadBlockMatrix>(filter);
        const int32_t blockCount = count & ~3;
        alignas(32) double buffer[4 + 256];
        double* xs = buffer + 4;
        while (done < blockCount)
        {
            const int32_t len = blockCount - done < 256 ? blockCount - done : 256;
            xs[-2] = x2;
            xs[-1] = x1;
            for (int32_t i = 0; i < len; ++i)
                xs[i] = input[done + i];
            SectionBlock(c, filter->blockMatrix, xs, output + done, len / 4, y1, x1, y2, x2, false);
            done += len;
        }
    }
    for (int32_t i = done; i < count; ++i)
        output[i] = float(SectionStep<true>(c, double(input[i]), y1, x1, y2, x2));
    *state = MBiquadState{y1, x1, y2, x2};
}

double ProcessOnePoleFloat(float* output, const float* input, int32_t count, double k, double p, double y)
{
    if (count <= 0)
        return y;
    const double p2 = p * p, p3 = p2 * p, p4 = p3 * p;
    const D4 w0 = {k, p * k, p2 * k, p3 * k}, w1 = {0.0, k, p * k, p2 * k}, w2 = {0.0, 0.0, k, p * k},
             w3 = {0.0, 0.0, 0.0, k}, wy = {p, p2, p3, p4};
    int32_t i = 0;
    for (; i + 4 <= count; i += 4)
    {
        D4 v = Splat<D4>(double(input[i])) * w0;
        v = Fma(Splat<D4>(double(input[i + 1])), w1, v);
        v = Fma(Splat<D4>(double(input[i + 2])), w2, v);
        v = Fma(Splat<D4>(double(input[i + 3])), w3, v);
        v = Fma(Splat<D4>(y), wy, v);
        if (AllFinite4(v))
        {
            Store4(output + i, v);
            y = v[3];
        }
        else
        {
            for (int j = 0; j < 4; ++j)
                output[i + j] = float(OnePoleStep(double(input[i + j]), k, p, y));
        }
    }
    if (i + 2 <= count)
    {
        const double u0 = input[i], u1 = input[i + 1];
        const double v0 = Fma(u0, k, y * p);
        const double v1 = Fma(y, p2, Fma(u1, k, u0 * (p * k)));
        if (IsFinite(v0) && IsFinite(v1))
        {
            output[i] = float(v0);
            output[i + 1] = float(v1);
            y = v1;
        }
        else
        {
            output[i] = float(OnePoleStep(u0, k, p, y));
            output[i + 1] = float(OnePoleStep(u1, k, p, y));
        }
        i += 2;
    }
    if (i < count)
        output[i] = float(OnePoleStep(double(input[i]), k, p, y));
    return y;
}

void ProcessFourthOrderDouble(MBiquadCascadeBlock* block, FourthOrderState* state, double* data,
                              int32_t count)
{
    if (count <= 0)
        return;
    double s[8];
    std::memcpy(s, state, sizeof s);
    const int32_t groups = count / 4;
    // The audio thread never waits: when another thread is rebuilding the matrix, this call
    // filters straight from the weights instead.
    bool useMatrix = false;
    if (groups > 0 && block->lock.TryLockExclusive())
    {
        if (block->changed || !block->blockMatrix)
            CallSlot<::BuildFourthOrderBlockMatrix>(block);
        block->lock.UnlockExclusive();
        useMatrix = true;
    }
    if (useMatrix)
    {
        const double* r = block->blockMatrix;
        D4 m[12];
        for (int j = 0; j < 12; ++j)
            m[j] = Load<D4>(r + 4 * j);
        D4 previous = {s[7], s[6], s[5], s[4]}; // outputs of the last group, oldest first
        for (int32_t g = 0; g < groups; ++g)
        {
            double* d = data + 4 * g;
            D4 p = Fma(m[5], Splat<D4>(d[1]), m[4] * Splat<D4>(d[0]));
            p = Fma(m[7], Splat<D4>(d[3]), Fma(m[6], Splat<D4>(d[2]), p));
            p = Fma(m[1], Splat<D4>(s[1]), Fma(m[0], Splat<D4>(s[0]), p));
            p = Fma(m[3], Splat<D4>(s[3]), Fma(m[2], Splat<D4>(s[2]), p));
            const D4 older = Fma(m[10], Broadcast4<1>(previous), Fma(m[11], Broadcast4<0>(previous), p));
            const D4 newer = Fma(m[8], Broadcast4<3>(previous), m[9] * Broadcast4<2>(previous));
            const D4 y = older + newer;
            if (AllWithinLimit4(y))
            {
                s[3] = d[0];
                s[2] = d[1];
                s[1] = d[2];
                s[0] = d[3];
                Store4(d, y);
                previous = y;
            }
            else
            {
                s[7] = previous[0];
                s[6] = previous[1];
                s[5] = previous[2];
                s[4] = previous[3];
                for (int j = 0; j < 4; ++j)
                    d[j] = FourthStep<true>(*block, d[j], s);
                previous = D4{s[7], s[6], s[5], s[4]};
            }
        }
        s[7] = previous[0];
        s[6] = previous[1];
        s[5] = previous[2];
        s[4] = previous[3];
    }
    for (int32_t i = useMatrix ? groups * 4 : 0; i < count; ++i)
        data[i] = FourthStep<true>(*block, data[i], s);
    std::memcpy(state, s, sizeof s);
}

#include "kernels/iir/IirLaneSteps.inl"

#include "kernels/common/BuildEnd.inl"
