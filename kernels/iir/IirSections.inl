// Body of the double IIR section kernels, compiled once per instruction-set build.
// Baseline: two samples per step straight from the coefficients. Wide builds: four samples
// per step through the block matrices, every output clamped to +-100000.
#include "kernels/iir/IirSections.h"
#include "kernels/iir/IirSupport.h"

#include "kernels/common/BuildBegin.inl"

static constexpr double kClampLimit = 100000.0;

struct SectionCoefficients
{
    double b0, a1, b1, a2, b2;
};

static inline SectionCoefficients ReadCoefficients(const BiquadRecord& filter)
{
    return {filter.b0, filter.c1, filter.b1, filter.c2, filter.b2};
}

static inline bool IsFinite(double v)
{
    return __builtin_isfinite(v);
}

static inline double Clamp(double v)
{
    return Max(Min(v, kClampLimit), -kClampLimit);
}

// The section's matrix lives at the first 32-byte boundary of its room; a pointer anywhere
// else (for instance into the object this one was copied from) means "not built".
static inline double* SectionMatrixAddress(BiquadRecord& filter)
{
    const auto room = reinterpret_cast<uintptr_t>(filter.matrixRoom);
    return reinterpret_cast<double*>((room + 31) & ~uintptr_t(31));
}

static inline bool SectionNeedsMatrix(BiquadRecord& filter)
{
    return filter.changed || filter.blockMatrix != SectionMatrixAddress(filter) ||
           filter.matrixVersion != filter.version;
}

// One sample of a section. A non-finite result (from a NaN or infinite input, state or
// coefficient) resets the state and gives 0. The y1 term comes last: it is the only one that
// waits for the previous sample.
template <bool kClamp>
static inline double SectionStep(const SectionCoefficients& c, double x, double& y1, double& x1, double& y2,
                                 double& x2)
{
    double y = Fma(c.a1, y1, Fma(c.a2, y2, Fma(c.b2, x2, Fma(c.b1, x1, c.b0 * x))));
    if (!IsFinite(y))
    {
        y1 = x1 = y2 = x2 = 0.0;
        return 0.0;
    }
    if (kClamp)
        y = Clamp(y);
    y2 = y1;
    x2 = x1;
    y1 = y;
    x1 = x;
    return y;
}

// One sample of a fourth-order section over its state (x1..x4, y1..y4).
template <bool kClamp> static inline double FourthStep(const MBiquadCascadeBlock& k, double x, double* s)
{
    const double sum = ((k.B0 * x + k.A1 * s[4]) + (k.B2 * s[1] + k.A3 * s[6])) +
                       ((k.B1 * s[0] + k.A2 * s[5]) + (k.B3 * s[2] + k.B4 * s[3]));
    double y = Fma(k.A4, s[7], sum);
    if (!IsFinite(y))
    {
        for (int i = 0; i < 8; ++i)
            s[i] = 0.0;
        return 0.0;
    }
    if (kClamp)
        y = Clamp(y);
    s[3] = s[2];
    s[2] = s[1];
    s[1] = s[0];
    s[0] = x;
    s[7] = s[6];
    s[6] = s[5];
    s[5] = s[4];
    s[4] = y;
    return y;
}

// A state that holds half of a merged pair's history starts over from silence.
static inline void TakeSectionLayout(MBiquadState* state)
{
    if (state->layout != MBiquadState::kSection)
        *state = MBiquadState{};
}

static inline double OnePoleStep(double x, double k, double p, double& y)
{
    const double v = Fma(x, k, y * p);
    y = IsFinite(v) ? v : 0.0;
    return y;
}

void BuildBiquadBlockMatrix(BiquadRecord* filter)
{
    if (filter->changed)
    {
        ++filter->version;
        filter->changed = false;
    }
    double* m = SectionMatrixAddress(*filter);
    const double a1 = filter->c1, a2 = filter->c2;
    const double a1a1 = a1 * a1;
    const double h2 = Fma(a1, a1, a2);
    const double h3 = Fma(a1 * a2, 2.0, a1a1 * a1);
    const double h4 = Fma(a2, Fma(a1a1, 3.0, a2), a1a1 * a1a1);
    const double columns[24] = {a2,  a1 * a2, h2 * a2, h3 * a2, // y2
                                a1,  h2,      h3,      h4,      // y1
                                1.0, a1,      h2,      h3,      // w0
                                0.0, 1.0,     a1,      h2,      // w1
                                0.0, 0.0,     1.0,     a1,      // w2
                                0.0, 0.0,     0.0,     1.0};    // w3
    std::memcpy(m, columns, sizeof columns);
    filter->blockMatrix = m;
    filter->matrixVersion = filter->version;
}

void BuildFourthOrderBlockMatrix(MBiquadCascadeBlock* block)
{
    block->changed = false;
    const auto room = reinterpret_cast<uintptr_t>(block->matrixRoom);
    double* r = reinterpret_cast<double*>((room + 31) & ~uintptr_t(31));
    const double b[9] = {block->B0, block->B1, block->B2, block->B3, block->B4, 0.0, 0.0, 0.0, 0.0};
    const double a[9] = {0.0, block->A1, block->A2, block->A3, block->A4, 0.0, 0.0, 0.0, 0.0};
    // Impulse response of the recursive part over four steps.
    const double h1 = a[1];
    const double h2 = Fma(a[1], h1, a[2]);
    const double h3 = Fma(a[1], h2, Fma(a[2], h1, a[3]));
    const double h[4] = {1.0, h1, h2, h3};
    for (int k = 0; k < 4; ++k)
    {
        for (int i = 1; i <= 4; ++i)
        {
            double fromX = 0.0, fromY = 0.0;
            for (int m = k; m >= 0; --m)
            {
                fromX = Fma(h[m], b[i + k - m], fromX);
                fromY = Fma(h[m], a[i + k - m], fromY);
            }
            r[(i - 1) * 4 + k] = fromX; // x[n-i]
            r[(7 + i) * 4 + k] = fromY; // y[n-i]
        }
        for (int j = 0; j < 4; ++j)
        {
            double v = 0.0;
            for (int m = k - j; m >= 0; --m)
                v = Fma(h[m], b[k - j - m], v);
            r[(4 + j) * 4 + k] = v; // x[n+j]
        }
    }
    block->blockMatrix = r;
}

void MergeBiquadPair(MBiquadCascadeBlock* block, const BiquadRecord* first, const BiquadRecord* second)
{
    const SectionCoefficients f = ReadCoefficients(*first), g = ReadCoefficients(*second);
    block->B0 = g.b0 * f.b0;
    block->B1 = Fma(g.b1, f.b0, g.b0 * f.b1);
    block->B2 = Fma(g.b2, f.b0, Fma(g.b1, f.b1, g.b0 * f.b2));
    block->B3 = Fma(g.b2, f.b1, g.b1 * f.b2);
    block->B4 = g.b2 * f.b2;
    // The denominators 1 - a1 z^-1 - a2 z^-2 multiplied, in the added convention.
    block->A1 = g.a1 + f.a1;
    block->A2 = Fma(-g.a1, f.a1, g.a2 + f.a2);
    block->A3 = Fma(-g.a2, f.a1, -(g.a1 * f.a2));
    block->A4 = g.a2 * -f.a2;
    block->changed = true;
}

#if defined(__AVX2__)

typedef double V4 __attribute__((vector_size(32)));
typedef float V4F __attribute__((vector_size(16)));

static inline V4 Load4(const double* p)
{
    V4 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
static inline void Store4(double* p, V4 v)
{
    std::memcpy(p, &v, sizeof v);
}
static inline void Store4(float* p, V4 v)
{
    const V4F f = __builtin_convertvector(v, V4F);
    std::memcpy(p, &f, sizeof f);
}
static inline V4 Splat4(double x)
{
    return V4{} + x;
}
static inline V4 Fma4(V4 a, V4 b, V4 c)
{
    return (V4)_mm256_fmadd_pd((__m256d)a, (__m256d)b, (__m256d)c);
}
static inline bool AllFinite4(V4 v)
{
    const __m256d d = (__m256d)(v - v); // 0 where finite, NaN where not
    return _mm256_movemask_pd(_mm256_cmp_pd(d, d, _CMP_ORD_Q)) == 0xF;
}
// True when every lane is finite and within the clamp limits, so clamping changes nothing.
// Tested off the recursion's critical path: the common case feeds the unclamped values back.
static inline bool AllWithinLimit4(V4 v)
{
    const __m256d magnitude = _mm256_andnot_pd(_mm256_set1_pd(-0.0), (__m256d)v);
    return _mm256_movemask_pd(_mm256_cmp_pd(magnitude, _mm256_set1_pd(kClampLimit), _CMP_LE_OQ)) == 0xF;
}
template <int kLane> static inline V4 Broadcast4(V4 v)
{
    return (V4)_mm256_permute4x64_pd((__m256d)v, kLane * 0x55);
}

// Groups of four samples of one section through its block matrix. `xs` has the two inputs
// before it readable at xs[-2], xs[-1] (normally the state's x2, x1). A group whose results are
// not all finite and within +-100000 is redone sample by sample (clamping and resetting as the
// per-sample step does), and so is the group after it, whose input history in `xs` may no
// longer match a reset state.
template <typename T>
static void SectionBlock(const SectionCoefficients& c, const double* matrix, const double* xs, T* out,
                         int32_t groups, double& y1, double& x1, double& y2, double& x2)
{
    const V4 m0 = Load4(matrix), m1 = Load4(matrix + 4), m2 = Load4(matrix + 8), m3 = Load4(matrix + 12),
             m4 = Load4(matrix + 16), m5 = Load4(matrix + 20);
    const V4 vb0 = Splat4(c.b0), vb1 = Splat4(c.b1), vb2 = Splat4(c.b2);
    // A history in `xs` that differs from the state (after a reset) starts sample by sample.
    bool slow = !(xs[-1] == x1 && xs[-2] == x2);
    V4 previous = {0.0, 0.0, y2, y1}; // last group's outputs: lanes 2 and 3 are y2 and y1
    bool vectorState = false;         // previous (not y1, y2) holds the output history
    for (int32_t g = 0; g < groups; ++g, xs += 4, out += 4)
    {
        if (!slow)
        {
            const V4 w = Fma4(vb2, Load4(xs - 2), Fma4(vb1, Load4(xs - 1), vb0 * Load4(xs)));
            V4 y = Fma4(m3, Splat4(w[1]), m2 * Splat4(w[0]));
            y = Fma4(m5, Splat4(w[3]), Fma4(m4, Splat4(w[2]), y));
            y = Fma4(m1, Broadcast4<3>(previous), Fma4(m0, Broadcast4<2>(previous), y));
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
        previous = V4{0.0, 0.0, y2, y1};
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
        iirsupport::BuildBiquadBlockMatrix(filter);
    TakeSectionLayout(state);
    const SectionCoefficients c = ReadCoefficients(*filter);
    double y1 = state->y1, x1 = state->x1, y2 = state->y2, x2 = state->x2;
    const int32_t groups = count / 4;
    if (groups > 0)
    {
        // The first group reads its input history from the state.
        const double head[6] = {x2, x1, input[0], input[1], input[2], input[3]};
        SectionBlock(c, filter->blockMatrix, head + 2, output, 1, y1, x1, y2, x2);
        SectionBlock(c, filter->blockMatrix, input + 4, output + 4, groups - 1, y1, x1, y2, x2);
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
            iirsupport::BuildBiquadBlockMatrix(filter);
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
            SectionBlock(c, filter->blockMatrix, xs, output + done, len / 4, y1, x1, y2, x2);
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
    const V4 w0 = {k, p * k, p2 * k, p3 * k}, w1 = {0.0, k, p * k, p2 * k}, w2 = {0.0, 0.0, k, p * k},
             w3 = {0.0, 0.0, 0.0, k}, wy = {p, p2, p3, p4};
    int32_t i = 0;
    for (; i + 4 <= count; i += 4)
    {
        V4 v = Splat4(double(input[i])) * w0;
        v = Fma4(Splat4(double(input[i + 1])), w1, v);
        v = Fma4(Splat4(double(input[i + 2])), w2, v);
        v = Fma4(Splat4(double(input[i + 3])), w3, v);
        v = Fma4(Splat4(y), wy, v);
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
            iirsupport::BuildFourthOrderBlockMatrix(block);
        block->lock.UnlockExclusive();
        useMatrix = true;
    }
    if (useMatrix)
    {
        const double* r = block->blockMatrix;
        V4 m[12];
        for (int j = 0; j < 12; ++j)
            m[j] = Load4(r + 4 * j);
        V4 previous = {s[7], s[6], s[5], s[4]}; // outputs of the last group, oldest first
        for (int32_t g = 0; g < groups; ++g)
        {
            double* d = data + 4 * g;
            V4 p = Fma4(m[5], Splat4(d[1]), m[4] * Splat4(d[0]));
            p = Fma4(m[7], Splat4(d[3]), Fma4(m[6], Splat4(d[2]), p));
            p = Fma4(m[1], Splat4(s[1]), Fma4(m[0], Splat4(s[0]), p));
            p = Fma4(m[3], Splat4(s[3]), Fma4(m[2], Splat4(s[2]), p));
            const V4 older = Fma4(m[10], Broadcast4<1>(previous), Fma4(m[11], Broadcast4<0>(previous), p));
            const V4 newer = Fma4(m[8], Broadcast4<3>(previous), m[9] * Broadcast4<2>(previous));
            const V4 y = older + newer;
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
                previous = V4{s[7], s[6], s[5], s[4]};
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

#else // baseline build

typedef double V2 __attribute__((vector_size(16)));

// Two samples per step: z1 is formed from the inputs and the state directly, without
// waiting for z0. Only the last sample of an odd count is clamped.
template <typename T>
static void SectionPairs(const SectionCoefficients& c, MBiquadState* state, const T* input, T* output,
                         int32_t count)
{
    TakeSectionLayout(state);
    double y1 = state->y1, x1 = state->x1, y2 = state->y2, x2 = state->x2;
    const V2 k0 = {c.b0, Fma(c.a1, c.b0, c.b1)}, k1 = {0.0, c.b0}, kx1 = {c.b1, Fma(c.a1, c.b1, c.b2)},
             kx2 = {c.b2, c.a1 * c.b2}, ky1 = {c.a1, Fma(c.a1, c.a1, c.a2)}, ky2 = {c.a2, c.a1 * c.a2};
    int32_t i = 0;
    for (; i + 2 <= count; i += 2)
    {
        const double u0 = double(input[i]), u1 = double(input[i + 1]);
        const V2 z = ((k0 * u0 + k1 * u1) + (kx1 * x1 + kx2 * x2)) + (ky2 * y2 + ky1 * y1);
        if (IsFinite(z[0]) && IsFinite(z[1]))
        {
            output[i] = T(z[0]);
            output[i + 1] = T(z[1]);
            y2 = z[0];
            y1 = z[1];
            x2 = u0;
            x1 = u1;
        }
        else
        {
            output[i] = T(SectionStep<false>(c, u0, y1, x1, y2, x2));
            output[i + 1] = T(SectionStep<false>(c, u1, y1, x1, y2, x2));
        }
    }
    if (i < count)
        output[i] = T(SectionStep<true>(c, double(input[i]), y1, x1, y2, x2));
    *state = MBiquadState{y1, x1, y2, x2};
}

void ProcessBiquadDouble(BiquadRecord* filter, MBiquadState* state, const double* input, double* output,
                         int32_t count)
{
    if (count > 0)
        SectionPairs(ReadCoefficients(*filter), state, input, output, count);
}

void ProcessBiquadFloat(BiquadRecord* filter, MBiquadState* state, const float* input, float* output,
                        int32_t count)
{
    if (count > 0)
        SectionPairs(ReadCoefficients(*filter), state, input, output, count);
}

double ProcessOnePoleFloat(float* output, const float* input, int32_t count, double k, double p, double y)
{
    int32_t i = 0;
    const double pk = p * k, p2 = p * p;
    for (; i + 2 <= count; i += 2)
    {
        const double u0 = input[i], u1 = input[i + 1];
        const double v0 = k * u0 + p * y;
        const double v1 = (k * u1 + pk * u0) + p2 * y;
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
    }
    if (i < count)
        output[i] = float(OnePoleStep(double(input[i]), k, p, y));
    return y;
}

// Sample by sample from the weights: no matrix, no lock, no clamp.
void ProcessFourthOrderDouble(MBiquadCascadeBlock* block, FourthOrderState* state, double* data,
                              int32_t count)
{
    if (count <= 0)
        return;
    double s[8];
    std::memcpy(s, state, sizeof s);
    for (int32_t i = 0; i < count; ++i)
        data[i] = FourthStep<false>(*block, data[i], s);
    std::memcpy(state, s, sizeof s);
}

#endif

#include "kernels/common/BuildEnd.inl"
