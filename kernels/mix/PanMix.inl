// Body of the stereo pan and mix kernels, compiled once per instruction-set build.
#include "kernels/common/BuildBegin.inl"

namespace
{
struct PanGains
{
    float ll, lr, rl, rr;
};

// The balance table; the wide builds form (1 - b) g and (1 + b) g in one fused step.
PanGains BalanceGains(float g, float b)
{
    if (b >= 0.0f)
        return {kFusedMultiplyAdd ? Fma(-b, g, g) : (1.0f - b) * g, 0.0f, b * g, g};
    return {g, -b * g, 0.0f, kFusedMultiplyAdd ? Fma(b, g, g) : (1.0f + b) * g};
}

// The same per lane, the row chosen by each lane's balance sign.
void BalanceGains(VF g, VF b, VF& ll, VF& lr, VF& rl, VF& rr)
{
    const VF zero = {};
    const VF one = Splat<VF>(1.0f);
    const auto positive = b >= zero;
    const VF bg = b * g;
    const VF low = kFusedMultiplyAdd ? Fma(-b, g, g) : (one - b) * g;
    const VF high = kFusedMultiplyAdd ? Fma(b, g, g) : (one + b) * g;
    ll = positive ? low : g;
    lr = positive ? zero : -bg;
    rl = positive ? bg : zero;
    rr = positive ? g : high;
}

VF AbsF(VF v)
{
    return (VF)((VI)v & 0x7FFFFFFF);
}

float AbsF(float v)
{
    return __builtin_fabsf(v);
}

// One output sample from its two (weighted) inputs; every product is formed, so a NaN in
// one input reaches both outputs.
template <bool Add, typename T> T Mix2(T out, T a, T b, T ca, T cb)
{
    if constexpr (Add)
        return Fma(cb, b, Fma(ca, a, out));
    else
        return Fma(cb, b, ca * a);
}

// Fixed coefficients over the block: the walk shared by the plain, edge-gain and width forms.
template <bool Add, bool Weighted>
void PanWalk(float* out0, float* out1, const float* in0, const float* in1, int32_t count, PanGains c,
             const float* gains)
{
    const VF ll = Splat<VF>(c.ll), lr = Splat<VF>(c.lr), rl = Splat<VF>(c.rl), rr = Splat<VF>(c.rr);
    int32_t i = 0;
    for (; i + kFloatLanes <= count; i += kFloatLanes)
    {
        VF a = Load<VF>(in0 + i), b = Load<VF>(in1 + i);
        if constexpr (Weighted)
        {
            const VF w = Load<VF>(gains + i);
            a *= w;
            b *= w;
        }
        VF o0 = {}, o1 = {};
        if constexpr (Add)
        {
            o0 = Load<VF>(out0 + i);
            o1 = Load<VF>(out1 + i);
        }
        Store(out0 + i, Mix2<Add>(o0, a, b, ll, lr));
        Store(out1 + i, Mix2<Add>(o1, a, b, rl, rr));
    }
    for (; i < count; ++i)
    {
        float a = in0[i], b = in1[i];
        if constexpr (Weighted)
        {
            a *= gains[i];
            b *= gains[i];
        }
        const float o0 = Add ? out0[i] : 0.0f, o1 = Add ? out1[i] : 0.0f;
        out0[i] = Mix2<Add>(o0, a, b, c.ll, c.lr);
        out1[i] = Mix2<Add>(o1, a, b, c.rl, c.rr);
    }
}

void PanDispatch(float* out0, float* out1, const float* in0, const float* in1, int32_t count, PanGains c,
                 uint8_t add, const float* gains)
{
    if (add)
        gains ? PanWalk<true, true>(out0, out1, in0, in1, count, c, gains)
              : PanWalk<true, false>(out0, out1, in0, in1, count, c, gains);
    else
        gains ? PanWalk<false, true>(out0, out1, in0, in1, count, c, gains)
              : PanWalk<false, false>(out0, out1, in0, in1, count, c, gains);
}

struct Ramp
{
    float start, step;
};

// One output sample of the ramped forms; with the edge gain the sum is scaled by k first.
template <bool Add, bool Edge, typename T> T RampMix(T out, T a, T b, T ca, T cb, T k)
{
    if constexpr (Edge)
    {
        const T sum = Fma(cb, b, ca * a);
        return Add ? Fma(k, sum, out) : k * sum;
    }
    else
        return Mix2<Add>(out, a, b, ca, cb);
}

// Gain, balance (and edge gain) ramped per sample: lanes start at start + j step and every
// vector step adds lanes * step; the remainder restarts at start + d step.
template <bool Add, bool Weighted, bool Edge>
void PanRampWalk(float* out0, float* out1, const float* in0, const float* in1, int32_t count, Ramp gr,
                 Ramp br, Ramp er, const float* gains)
{
    int32_t i = 0;
    if (count >= kFloatLanes)
    {
        const VF lane = LaneIndexF();
        VF g = Fma(lane, Splat<VF>(gr.step), Splat<VF>(gr.start));
        VF b = Fma(lane, Splat<VF>(br.step), Splat<VF>(br.start));
        VF e = Fma(lane, Splat<VF>(er.step), Splat<VF>(er.start));
        const VF gAdvance = Splat<VF>(gr.step * float(kFloatLanes));
        const VF bAdvance = Splat<VF>(br.step * float(kFloatLanes));
        const VF eAdvance = Splat<VF>(er.step * float(kFloatLanes));
        const VF one = Splat<VF>(1.0f);
        for (; i + kFloatLanes <= count; i += kFloatLanes)
        {
            VF ll, lr, rl, rr;
            BalanceGains(g, b, ll, lr, rl, rr);
            VF k = one;
            if constexpr (Edge)
                k = Fma(e - one, AbsF(b), one);
            VF x0 = Load<VF>(in0 + i), x1 = Load<VF>(in1 + i);
            if constexpr (Weighted)
            {
                const VF w = Load<VF>(gains + i);
                x0 *= w;
                x1 *= w;
            }
            VF o0 = {}, o1 = {};
            if constexpr (Add)
            {
                o0 = Load<VF>(out0 + i);
                o1 = Load<VF>(out1 + i);
            }
            Store(out0 + i, RampMix<Add, Edge>(o0, x0, x1, ll, lr, k));
            Store(out1 + i, RampMix<Add, Edge>(o1, x0, x1, rl, rr, k));
            g += gAdvance;
            b += bAdvance;
            e += eAdvance;
        }
    }
    const float done = float(i);
    float g = Fma(done, gr.step, gr.start);
    float b = Fma(done, br.step, br.start);
    float e = Fma(done, er.step, er.start);
    for (; i < count; ++i)
    {
        const PanGains c = BalanceGains(g, b);
        const float k = Edge ? Fma(e - 1.0f, AbsF(b), 1.0f) : 1.0f;
        float x0 = in0[i], x1 = in1[i];
        if constexpr (Weighted)
        {
            x0 *= gains[i];
            x1 *= gains[i];
        }
        const float o0 = Add ? out0[i] : 0.0f, o1 = Add ? out1[i] : 0.0f;
        out0[i] = RampMix<Add, Edge>(o0, x0, x1, c.ll, c.lr, k);
        out1[i] = RampMix<Add, Edge>(o1, x0, x1, c.rl, c.rr, k);
        g += gr.step;
        b += br.step;
        e += er.step;
    }
}

template <bool Edge>
void PanRampDispatch(float* out0, float* out1, const float* in0, const float* in1, int32_t count, Ramp g,
                     Ramp b, Ramp e, uint8_t add, const float* gains)
{
    if (add)
        gains ? PanRampWalk<true, true, Edge>(out0, out1, in0, in1, count, g, b, e, gains)
              : PanRampWalk<true, false, Edge>(out0, out1, in0, in1, count, g, b, e, gains);
    else
        gains ? PanRampWalk<false, true, Edge>(out0, out1, in0, in1, count, g, b, e, gains)
              : PanRampWalk<false, false, Edge>(out0, out1, in0, in1, count, g, b, e, gains);
}
} // namespace

void PanMix(float* out0, float* out1, const float* in0, const float* in1, int32_t count, float gain,
            float balance, uint8_t add, const float* gains)
{
    if (count <= 0)
        return;
    PanDispatch(out0, out1, in0, in1, count, BalanceGains(gain, balance), add, gains);
}

void PanMixRamped(float* out0, float* out1, const float* in0, const float* in1, int32_t count,
                  float gainStart, float gainStep, float balanceStart, float balanceStep, uint8_t add,
                  const float* gains)
{
    if (count <= 0)
        return;
    PanRampDispatch<false>(out0, out1, in0, in1, count, {gainStart, gainStep}, {balanceStart, balanceStep},
                           {1.0f, 0.0f}, add, gains);
}

void PanMixEdgeGain(float* out0, float* out1, const float* in0, const float* in1, int32_t count, float gain,
                    float balance, float edgeGain, uint8_t add, const float* gains)
{
    if (count <= 0)
        return;
    PanGains c = BalanceGains(gain, balance);
    const float k = Fma(edgeGain - 1.0f, AbsF(balance), 1.0f);
    c = {c.ll * k, c.lr * k, c.rl * k, c.rr * k};
    PanDispatch(out0, out1, in0, in1, count, c, add, gains);
}

void PanMixEdgeGainRamped(float* out0, float* out1, const float* in0, const float* in1, int32_t count,
                          float gainStart, float gainStep, float balanceStart, float balanceStep,
                          float edgeGainStart, float edgeGainStep, uint8_t add, const float* gains)
{
    if (count <= 0)
        return;
    PanRampDispatch<true>(out0, out1, in0, in1, count, {gainStart, gainStep}, {balanceStart, balanceStep},
                          {edgeGainStart, edgeGainStep}, add, gains);
}

void PanMixWidth(float* out0, float* out1, const float* in0, const float* in1, int32_t count, float gain,
                 float balance, float width, uint8_t add, const float* gains)
{
    if (count <= 0)
        return;
    // Width matrix rows (w1, w0) and (w0, w1) of unit length: u ~ 0.5 / sqrt(r) from the
    // processor's reciprocal square root estimate and one halved Newton step.
    const float r = Fma(width * width, 0.5f, 0.5f);
    const float y0 = _mm_cvtss_f32(_mm_rsqrt_ss(_mm_set_ss(r)));
    const float u = (y0 * -0.5f * 0.5f) * Fma(r * y0, y0, -3.0f);
    const float w0 = u * (1.0f - width);
    const float w1 = u * (1.0f + width);
    const PanGains g = BalanceGains(gain, balance);
    const PanGains c = {Fma(g.ll, w1, g.lr * w0), Fma(g.ll, w0, g.lr * w1), Fma(g.rl, w1, g.rr * w0),
                        Fma(g.rl, w0, g.rr * w1)};
    PanDispatch(out0, out1, in0, in1, count, c, add, gains);
}

#include "kernels/common/BuildEnd.inl"
