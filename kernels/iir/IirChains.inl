// Body of the second-order filter chains, compiled once per instruction-set build. The
// sections, merges and matrices are reached through their kernel slots.
#include "kernels/iir/IirSections.h"
#include "kernels/vectorlib/VectorLib.h"

#include "kernels/common/BuildBegin.inl"

static constexpr double kChainClamp = 100000.0;
static constexpr int32_t kChunk = 256;

// Sections and states as two arrays of records, or as two arrays of pointers.
struct DirectChain
{
    BiquadRecord* filters;
    MBiquadState* states;
    BiquadRecord& Filter(int32_t i) const { return filters[i]; }
    MBiquadState* State(int32_t i) const { return states + i; }
};
struct IndirectChain
{
    BiquadRecord* const* filters;
    MBiquadState* const* states;
    BiquadRecord& Filter(int32_t i) const { return *filters[i]; }
    MBiquadState* State(int32_t i) const { return states[i]; }
};

// A state's four values in their order (y1 x1 y2 x2), and back.
static inline void ReadHistory(const MBiquadState* state, double* run)
{
    run[0] = state->y1;
    run[1] = state->x1;
    run[2] = state->y2;
    run[3] = state->x2;
}

static inline void WriteHistory(const double* run, MBiquadState* state)
{
    state->y1 = run[0];
    state->x1 = run[1];
    state->y2 = run[2];
    state->x2 = run[3];
}

static inline void GatherPairState(const MBiquadState* first, const MBiquadState* second, double* s)
{
    double run[8];
    ReadHistory(first, run);
    ReadHistory(second, run + 4);
    for (int i = 0; i < 8; ++i)
        s[i] = run[kFourthOrderGather[i]];
}

static inline void ScatterPairState(const double* s, MBiquadState* first, MBiquadState* second)
{
    double run[8];
    for (int i = 0; i < 8; ++i)
        run[i] = s[kFourthOrderScatter[i]];
    WriteHistory(run, first);
    WriteHistory(run + 4, second);
}

static inline double ChainClamp(double v)
{
    return Max(Min(v, kChainClamp), -kChainClamp);
}

static inline float SaturateToFloat(double v)
{
    const double limit = 3.4028234663852886e+38;
    return v > limit ? float(limit) : v < -limit ? float(-limit) : float(v);
}

// Whether sections k and k + 1 run as one merged pair: merging allowed for the chain and a
// block given to the pair's first section at set-up (the kernels never allocate one).
template <class Chain> static inline bool RunsMerged(const Chain& chain, int32_t k, int32_t end, bool merged)
{
    return merged && k + 1 < end && chain.Filter(k).cascadeBlock != nullptr;
}

// A group of two to four sections, one sample at a time. Separate sections clamp their
// output; merged pairs do not.
template <class Chain>
static void PerSampleGroup(const Chain& chain, int32_t first, int32_t size, const float* input, float* output,
                           int32_t count, bool merged)
{
    struct Unit
    {
        const MBiquadCascadeBlock* block; // null: a single section
        double b0, a1, b1, a2, b2;
        double s[8];
    };
    Unit units[4];
    int32_t unitCount = 0;
    for (int32_t i = 0; i < size;)
    {
        Unit& u = units[unitCount++];
        if (RunsMerged(chain, first + i, first + size, merged))
        {
            u.block = chain.Filter(first + i).GetCascadeCoefficients(
                chain.Filter(first + i + 1), chain.State(first + i), chain.State(first + i + 1));
            GatherPairState(chain.State(first + i), chain.State(first + i + 1), u.s);
            i += 2;
        }
        else
        {
            const BiquadRecord& f = chain.Filter(first + i);
            u.block = nullptr;
            u.b0 = f.b0;
            u.a1 = f.c1;
            u.b1 = f.b1;
            u.a2 = f.c2;
            u.b2 = f.b2;
            MBiquadState* state = chain.State(first + i);
            if (state->layout != MBiquadState::kSection)
                *state = MBiquadState{}; // half of a former merged pair: start from silence
            ReadHistory(state, u.s);
            i += 1;
        }
    }

    for (int32_t t = 0; t < count; ++t)
    {
        double x = double(input[t]);
        for (int32_t n = 0; n < unitCount; ++n)
        {
            Unit& u = units[n];
            double* s = u.s;
            if (u.block)
            {
                const MBiquadCascadeBlock& k = *u.block;
                const double sum = ((k.B0 * x + k.A1 * s[4]) + (k.B2 * s[1] + k.A3 * s[6])) +
                                   ((k.B1 * s[0] + k.A2 * s[5]) + (k.B3 * s[2] + k.B4 * s[3]));
                const double y = Fma(k.A4, s[7], sum);
                if (__builtin_isfinite(y))
                {
                    s[3] = s[2];
                    s[2] = s[1];
                    s[1] = s[0];
                    s[0] = x;
                    s[7] = s[6];
                    s[6] = s[5];
                    s[5] = s[4];
                    s[4] = y;
                    x = y;
                }
                else
                {
                    for (int i = 0; i < 8; ++i)
                        s[i] = 0.0;
                    x = 0.0;
                }
            }
            else
            {
                // s: y1 x1 y2 x2
                const double y = Fma(u.a1, s[0], Fma(u.a2, s[2], Fma(u.b2, s[3], Fma(u.b1, s[1], u.b0 * x))));
                if (__builtin_isfinite(y))
                {
                    const double clamped = ChainClamp(y);
                    s[2] = s[0];
                    s[3] = s[1];
                    s[0] = clamped;
                    s[1] = x;
                    x = clamped;
                }
                else
                {
                    s[0] = s[1] = s[2] = s[3] = 0.0;
                    x = 0.0;
                }
            }
        }
        output[t] = SaturateToFloat(x);
    }

    int32_t i = 0;
    for (int32_t n = 0; n < unitCount; ++n)
    {
        if (units[n].block)
        {
            ScatterPairState(units[n].s, chain.State(first + i), chain.State(first + i + 1));
            i += 2;
        }
        else
        {
            WriteHistory(units[n].s, chain.State(first + i));
            i += 1;
        }
    }
}

// The sample-by-sample part of a chain: groups of at most four sections from the front; the
// first group reads the input, the others filter the output in place. A group never ends
// inside a merged pair (one that starts at an odd place), which would run its halves apart
// and start them from silence on every call.
template <class Chain>
static void CascadePerSample(const Chain& chain, int32_t filterCount, const float* input, float* output,
                             int32_t count, bool merged)
{
    if (count <= 0 || filterCount <= 0)
        return;
    for (int32_t g = 0, size = 0; g < filterCount; g += size)
    {
        size = 0;
        while (g + size < filterCount)
        {
            const int32_t unit = RunsMerged(chain, g + size, filterCount, merged) ? 2 : 1;
            if (size + unit > 4)
                break;
            size += unit;
        }
        const float* source = g == 0 ? input : output;
        if (size == 1)
            CallSlot<::ProcessBiquadFloat>(&chain.Filter(g), chain.State(g), source, output, count);
        else
            PerSampleGroup(chain, g, size, source, output, count, merged);
    }
}

template <class Chain>
static void CascadeBody(const Chain& chain, int32_t filterCount, const float* input, float* output,
                        int32_t count, uint8_t merge)
{
    if (count <= 0)
        return;
    if (filterCount <= 0)
    {
        if (input != output)
            VectorCopy(output, input, count);
        return;
    }
    const bool merged = merge != 0 && chain.Filter(0).pairMerging;

    int32_t done = 0;
    if (count >= 8)
    {
        // Two scratch buffers on 32-byte boundaries, each with room in front of it.
        alignas(32) double bufferA[4 + kChunk];
        alignas(32) double bufferB[4 + kChunk];
        double* current = bufferA + 4;
        double* other = bufferB + 4;
        const int32_t blockCount = count & ~3;
        while (done < blockCount)
        {
            const int32_t len = blockCount - done < kChunk ? blockCount - done : kChunk;
            VectorFloatToDouble(current, input + done, len);
            for (int32_t k = 0; k < filterCount;)
            {
                if (RunsMerged(chain, k, filterCount, merged))
                {
                    MBiquadState* s0 = chain.State(k);
                    MBiquadState* s1 = chain.State(k + 1);
                    MBiquadCascadeBlock* block =
                        chain.Filter(k).GetCascadeCoefficients(chain.Filter(k + 1), s0, s1);
                    FourthOrderState fourth;
                    GatherPairState(s0, s1, &fourth.x1);
                    CallSlot<::ProcessFourthOrderDouble>(block, &fourth, current, len);
                    ScatterPairState(&fourth.x1, s0, s1);
                    k += 2;
                    continue;
                }
                CallSlot<::ProcessBiquadDouble>(&chain.Filter(k), chain.State(k), current, other, len);
                double* swap = current;
                current = other;
                other = swap;
                ++k;
            }
            VectorDoubleToFloat(output + done, current, len);
            done += len;
        }
    }
    CascadePerSample(chain, filterCount, input + done, output + done, count - done, merged);
}

void ProcessBiquadCascade(BiquadRecord* filters, MBiquadState* states, int32_t filterCount,
                          const float* input, float* output, int32_t count, uint8_t merge)
{
    CascadeBody(DirectChain{filters, states}, filterCount, input, output, count, merge);
}

void ProcessBiquadCascadeIndirect(BiquadRecord* const* filters, MBiquadState* const* states,
                                  int32_t filterCount, const float* input, float* output, int32_t count,
                                  uint8_t merge)
{
    CascadeBody(IndirectChain{filters, states}, filterCount, input, output, count, merge);
}

#include "kernels/common/BuildEnd.inl"
