// Pieces the wavetable and shape kernels of one build share: the block frame, the table reads
// per vector and per element, amounts by shifted index, and division and the transcendental
// functions as each build evaluates them. Include inside the build namespace, after
// kernels/common/VectorMath.inl. Written once for vectors of any width and for single
// elements (V = float), so a kernel's step is one generic lambda.

namespace
{
constexpr int32_t kTableMask = kWavetableSize - 1;

template <typename V> inline constexpr bool kScalar = std::is_same_v<V, float>;

// Vector code outside the SSE2 build uses the inline approximations; the SSE2 build and every
// single element call the library.
template <typename V> inline constexpr bool kInlineMaths = !kScalar<V> && kFusedMultiplyAdd;

template <typename V> inline V K(float x)
{
    return Splat<V>(x);
}
template <typename V> inline V Ld(const float* p)
{
    if constexpr (kScalar<V>)
        return *p;
    else
        return Load<V>(p);
}
inline void St(float* p, float v)
{
    *p = v;
}
template <typename V> inline void St(float* p, V v)
{
    Store(p, v);
}

// Runs body(V{}, i) over 0..count-1: vectors of the build's width while they fit, then one of
// 8 and one of 4 lanes where they fit, then the last count mod 4 elements one at a time
// (V = float). The split is the same in every build: elements past 4*(count/4) are always
// single elements.
template <typename Body> inline void Frame(int32_t count, Body body)
{
    int32_t i = 0;
    for (; i + kFloatLanes <= count; i += kFloatLanes)
        body(VF{}, i);
#if defined(__AVX512F__)
    if (i + 8 <= count)
    {
        body(F8{}, i);
        i += 8;
    }
#endif
#if defined(__AVX2__)
    if (i + 4 <= count)
    {
        body(F4{}, i);
        i += 4;
    }
#endif
    for (; i < count; ++i)
        body(0.0f, i);
}

// The amounts of the elements from `index` on (shift already taken modulo 32).
template <typename V> inline V Amount(const float* amounts, int32_t index, int32_t shift)
{
    if constexpr (kScalar<V>)
        return amounts[index >> shift];
    else
    {
        if (shift == 0)
            return Load<V>(amounts + index);
        V a;
        for (int l = 0; l < kLanes<V>; ++l)
            a[l] = amounts[(index + l) >> shift];
        return a;
    }
}

// Table entries at in-range indices.
template <typename V> inline V Gather(const float* t, LaneInt<V> index)
{
#if defined(__AVX512F__)
    if constexpr (sizeof(V) == 64)
        return (V)_mm512_mask_i32gather_ps(_mm512_setzero_ps(), 0xFFFF, (__m512i)index, t, 4);
#endif
#if defined(__AVX2__)
    if constexpr (sizeof(V) == 32)
        return (V)_mm256_mask_i32gather_ps(_mm256_setzero_ps(), t, (__m256i)index,
                                           _mm256_castsi256_ps(_mm256_set1_epi32(-1)), 4);
    else if constexpr (sizeof(V) == 16)
        return (V)_mm_mask_i32gather_ps(_mm_setzero_ps(), t, (__m128i)index,
                                        _mm_castsi128_ps(_mm_set1_epi32(-1)), 4);
#endif
    V v;
    for (int l = 0; l < kLanes<V>; ++l)
        v[l] = t[index[l]];
    return v;
}

// Catmull-Rom through y-1, y0, y1, y2 at fraction f, in the order of the vector blocks ...
template <typename V> inline V CubicBlock(V ym1, V y0, V y1, V y2, V f)
{
    const V a = Fma(y0 - y1, K<V>(3.0f), y2 - ym1);
    const V b = Fma(K<V>(-0.5f), Fma(y0, K<V>(5.0f), y2), Fma(y1, K<V>(2.0f), ym1));
    const V c = (y1 - ym1) * 0.5f;
    return Fma(Fma(Fma(f * 0.5f, a, b), f, c), f, y0);
}
// ... and of the single elements.
inline float CubicSingle(float ym1, float y0, float y1, float y2, float f)
{
    const float a = Fma(y0 - y1, 3.0f, y2 - ym1);
    const float d = Fma(f, a, -Fma(y0, 5.0f, y2));
    return Fma(Fma(Fma(0.5f, d, Fma(y1, 2.0f, ym1)), f, (y1 - ym1) * 0.5f), f, y0);
}

// A float phase as table index (0..8191) and fraction. x - floor(x) is the exact fraction of
// a cycle of any finite phase, so negative and large phases wrap into the table and never
// reach the conversion out of range; NaN and infinities are not `valid` and read index 0.
template <typename V> struct TablePosition
{
    LaneInt<V> index;
    V fraction;
    LaneInt<V> valid;

    explicit TablePosition(V x)
    {
        using I = LaneInt<V>;
        // Phases within +-2^18 cycles (all but the pathological ones) take the floor by
        // truncation and a step down: the low 13 bits of floor(8192 x) are the same index.
        const V s = x * 8192.0f;
        const I inRange = Abs(s) < K<V>(2147483520.0f);
        if (__builtin_expect(!Any(~inRange), 1))
        {
            I k = TruncToInt(s);
            V kf = __builtin_convertvector(k, V);
            const I down = s < kf;
            k += down;
            kf = down ? kf - 1.0f : kf;
            fraction = s - kf;
            index = k & kTableMask;
            valid = inRange;
            return;
        }
        V w = x - VectorFloor(x);
        valid = w >= K<V>(0.0f);
        w = valid ? w : V{};
        const V ws = w * 8192.0f;
        const I k = TruncToInt(ws);
        fraction = ws - __builtin_convertvector(k, V);
        index = k & kTableMask;
    }
};

// The single elements: the position in double precision, the neighbours from the guard
// entries. Returns the index, or -1 for a phase that is not finite.
inline int32_t SinglePosition(float x, float& fraction)
{
    const float w = x - floorf(x);
    if (!(w >= 0.0f))
        return -1;
    const double s = double(w) * 8192.0;
    const int32_t k = int32_t(s);
    fraction = float(s - double(k));
    return k & kTableMask;
}

template <typename V> inline V ReadLinear(const float* t, V x)
{
    if constexpr (kScalar<V>)
    {
        float f;
        const int32_t i = SinglePosition(x, f);
        return i < 0 ? 0.0f : Fma(t[i + 1] - t[i], f, t[i]);
    }
    else
    {
        const TablePosition<V> at(x);
        const V y0 = Gather<V>(t, at.index);
        const V y1 = Gather<V>(t, (at.index + 1) & kTableMask);
        return at.valid ? Fma(y1 - y0, at.fraction, y0) : V{};
    }
}

template <typename V> inline V ReadCubic(const float* t, V x)
{
    if constexpr (kScalar<V>)
    {
        float f;
        const int32_t i = SinglePosition(x, f);
        return i < 0 ? 0.0f : CubicSingle(t[i - 1], t[i], t[i + 1], t[i + 2], f);
    }
    else
    {
        const TablePosition<V> at(x);
        const V ym1 = Gather<V>(t, (at.index - 1) & kTableMask);
        const V y0 = Gather<V>(t, at.index);
        const V y1 = Gather<V>(t, (at.index + 1) & kTableMask);
        const V y2 = Gather<V>(t, (at.index + 2) & kTableMask);
        return at.valid ? CubicBlock(ym1, y0, y1, y2, at.fraction) : V{};
    }
}

// out[i] = T(phases[i]); out may be phases.
inline void ReadPass(const float* t, float* out, const float* phases, int32_t count, bool cubic)
{
    if (cubic)
        Frame(count, [&](auto v, int32_t i) {
            using V = decltype(v);
            St(out + i, ReadCubic(t, Ld<V>(phases + i)));
        });
    else
        Frame(count, [&](auto v, int32_t i) {
            using V = decltype(v);
            St(out + i, ReadLinear(t, Ld<V>(phases + i)));
        });
}

// x / d: exact for single elements, the reciprocal estimate refined by one Newton step in
// vector code (fused in the wide builds).
template <typename V> inline V Div(V x, V d)
{
    if constexpr (kScalar<V>)
        return x / d;
    else
    {
        const V r = Rcp(d);
        const V q = x * r;
        return Fma(-Fma(d, q, -x), r, q);
    }
}

// A library function lane by lane.
template <typename V, typename Fn> inline V Lanes(V x, Fn fn)
{
    if constexpr (kScalar<V>)
        return fn(x);
    else
    {
        V r;
        for (int l = 0; l < kLanes<V>; ++l)
            r[l] = fn(x[l]);
        return r;
    }
}

template <typename V> inline V Exp(V x)
{
    if constexpr (kInlineMaths<V>)
        return VectorExp(x);
    else
        return Lanes(x, [](float v) { return expf(v); });
}

template <typename V> inline V Pow(V x, V y)
{
    if constexpr (kInlineMaths<V>)
        return VectorPow(x, y);
    else if constexpr (kScalar<V>)
        return powf(x, y);
    else
    {
        V r;
        for (int l = 0; l < kLanes<V>; ++l)
            r[l] = powf(x[l], y[l]);
        return r;
    }
}

// base^d for a constant base, given as its base-2 and natural logarithms.
template <typename V> inline V PowerOf(V d, float log2Base, float lnBase)
{
    if constexpr (kInlineMaths<V>)
        return VectorExp(d * lnBase);
    else
        return Lanes(d * log2Base, [](float v) { return exp2f(v); });
}

template <typename V> inline V Sin(V x)
{
    if constexpr (kInlineMaths<V>)
        return VectorSin(x);
    else
        return Lanes(x, [](float v) { return sinf(v); });
}

template <typename V> inline V Cos(V x)
{
    if constexpr (kInlineMaths<V>)
        return VectorCos(x);
    else
        return Lanes(x, [](float v) { return cosf(v); });
}

} // namespace
