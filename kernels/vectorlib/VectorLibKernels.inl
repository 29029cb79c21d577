// Body of the vector library's kernels, compiled once per instruction-set build.
#include "kernels/common/BuildBegin.inl"
#include "kernels/common/VectorMath.inl"

namespace
{

// Main steps take kUnroll vectors, then single vectors, then single elements. Each step reads
// all it needs at i before it writes, so an output may be one of the inputs.
#if defined(__AVX2__)
constexpr int kUnroll = 4;
#else
constexpr int kUnroll = 2;
#endif

// step: the elements one vector call covers (kFloatLanes floats, or kFloatLanes / 2 complex
// pairs).
template <int step = kFloatLanes, typename Vector, typename Scalar>
inline void Walk(int32_t count, Vector vector, Scalar scalar)
{
    int32_t i = 0;
    for (; i + kUnroll * step <= count; i += kUnroll * step)
        for (int u = 0; u < kUnroll; ++u)
            vector(i + u * step);
    for (; i + step <= count; i += step)
        vector(i);
    for (; i < count; ++i)
        scalar(i);
}

// kDoubleLanes floats from p widened to doubles.
inline VD WidenToDouble(const float* p)
{
#if defined(__AVX512F__)
    return (VD)_mm512_mask_cvtps_pd(_mm512_setzero_pd(), 0xFF, _mm256_loadu_ps(p));
#elif defined(__AVX__)
    return (VD)_mm256_cvtps_pd(_mm_loadu_ps(p));
#else
    return (VD)_mm_cvtps_pd(_mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p))));
#endif
}

// max(lo, min(hi, v)) by the processor's instructions, whose second operand is returned for a
// NaN: a NaN passes. (The AVX-512 intrinsics in their masked forms, see VectorMath.inl.)
inline VF ClampPassingNaN(VF v, VF lo, VF hi)
{
#if defined(__AVX512F__)
    const __m512 zero = _mm512_setzero_ps();
    return (VF)_mm512_mask_min_ps(zero, 0xFFFF, (__m512)hi,
                                  _mm512_mask_max_ps(zero, 0xFFFF, (__m512)lo, (__m512)v));
#elif defined(__AVX__)
    return (VF)_mm256_min_ps((__m256)hi, _mm256_max_ps((__m256)lo, (__m256)v));
#else
    return (VF)_mm_min_ps((__m128)hi, _mm_max_ps((__m128)lo, (__m128)v));
#endif
}

constexpr float kFloatMax = 3.40282347e38f;

// Lane permutations with the lanes fixed at compile time (the only form every compiler
// takes): lane i of the result is lane Lanes::At(i) of a:b, a's lanes first.
template <class Lanes, size_t... I> inline VF PermuteLanes(VF a, VF b, std::index_sequence<I...>)
{
    return __builtin_shufflevector(a, b, Lanes::At(int(I))...);
}
template <class Lanes> inline VF Permute(VF a, VF b = VF{})
{
    return PermuteLanes<Lanes>(a, b, std::make_index_sequence<kFloatLanes>{});
}
// Of interleaved complex pairs: each pair's real part twice, its imaginary part twice, the
// pair swapped.
struct RealLanes
{
    static constexpr int At(int i) { return i & ~1; }
};
struct ImaginaryLanes
{
    static constexpr int At(int i) { return i | 1; }
};
struct SwappedLanes
{
    static constexpr int At(int i) { return i ^ 1; }
};

// -0 in the real lanes, to negate them by xor.
struct PairLanes
{
    VU realSigns;
};
inline PairLanes MakePairLanes()
{
    PairLanes p;
    for (int i = 0; i < kFloatLanes; ++i)
        p.realSigns[i] = (i & 1) ? 0u : 0x80000000u;
    return p;
}

} // namespace

void VectorLibAdd(float* dst, const float* a, const float* b, int32_t count)
{
    Walk(
        count, [=](int32_t i) { Store(dst + i, Load<VF>(a + i) + Load<VF>(b + i)); },
        [=](int32_t i) { dst[i] = a[i] + b[i]; });
}

void VectorLibMultiply(float* dst, const float* a, const float* b, int32_t count)
{
    Walk(
        count, [=](int32_t i) { Store(dst + i, Load<VF>(a + i) * Load<VF>(b + i)); },
        [=](int32_t i) { dst[i] = a[i] * b[i]; });
}

void VectorLibMultiplyConstant(float* dst, const float* src, float c, int32_t count)
{
    const VF k = Splat<VF>(c);
    Walk(
        count, [=](int32_t i) { Store(dst + i, Load<VF>(src + i) * k); },
        [=](int32_t i) { dst[i] = src[i] * c; });
}

void VectorLibFloatToDouble(double* dst, const float* src, int32_t count)
{
    Walk(
        count,
        [=](int32_t i) {
            Store(dst + i, WidenToDouble(src + i));
            Store(dst + i + kDoubleLanes, WidenToDouble(src + i + kDoubleLanes));
        },
        [=](int32_t i) { dst[i] = double(src[i]); });
}

// Rounding first and saturating the floats after gives the same values as saturating the
// doubles (a double that rounds beyond the largest float lies beyond it), with half the work.
void VectorLibDoubleToFloat(float* dst, const double* src, int32_t count)
{
    const VF lo = Splat<VF>(-kFloatMax), hi = Splat<VF>(kFloatMax);
    Walk(
        count,
        [=](int32_t i) {
            const VF rounded = ToFloatPair(Load<VD>(src + i), Load<VD>(src + i + kDoubleLanes));
            Store(dst + i, ClampPassingNaN(rounded, lo, hi));
        },
        [=](int32_t i) {
            const double v = src[i];
            dst[i] = v > double(kFloatMax) ? kFloatMax : v < -double(kFloatMax) ? -kFloatMax : float(v);
        });
}

// kFloatLanes / 2 pairs a vector: (ar br, ai br) plus (ai bi, ar bi) with its real lane negated.
// x + -y is x - y to the bit and the sums are the scalar's with their terms swapped, so every
// build gives the baseline loop's bits.
inline VF ComplexProduct(VF x, VF y, const PairLanes& lanes)
{
    const VF direct = x * Permute<RealLanes>(y);
    const VF crossed = Permute<SwappedLanes>(x) * Permute<ImaginaryLanes>(y);
    return direct + VF(VU(crossed) ^ lanes.realSigns);
}

inline void ComplexProduct(const float* a, const float* b, int32_t k, float& re, float& im)
{
    const float ar = a[2 * k], ai = a[2 * k + 1], br = b[2 * k], bi = b[2 * k + 1];
    const float pr = ar * br, qr = ai * bi, pi = ar * bi, qi = ai * br;
    re = pr - qr;
    im = pi + qi;
}

void VectorLibComplexMultiply(float* dst, const float* a, const float* b, int32_t count)
{
    const PairLanes lanes = MakePairLanes();
    Walk<kFloatLanes / 2>(
        count,
        [=](int32_t k) { Store(dst + 2 * k, ComplexProduct(Load<VF>(a + 2 * k), Load<VF>(b + 2 * k), lanes)); },
        [=](int32_t k) { ComplexProduct(a, b, k, dst[2 * k], dst[2 * k + 1]); });
}

// dst + (a b + c d): the two products first, as the complex multiply rounds them.
void VectorLibComplexMultiplyAddPair(float* dst, const float* a, const float* b, const float* c,
                                     const float* d, int32_t count)
{
    const PairLanes lanes = MakePairLanes();
    Walk<kFloatLanes / 2>(
        count,
        [=](int32_t k) {
            const VF ab = ComplexProduct(Load<VF>(a + 2 * k), Load<VF>(b + 2 * k), lanes);
            const VF cd = ComplexProduct(Load<VF>(c + 2 * k), Load<VF>(d + 2 * k), lanes);
            Store(dst + 2 * k, Load<VF>(dst + 2 * k) + (ab + cd));
        },
        [=](int32_t k) {
            float abr, abi, cdr, cdi;
            ComplexProduct(a, b, k, abr, abi);
            ComplexProduct(c, d, k, cdr, cdi);
            dst[2 * k] += abr + cdr;
            dst[2 * k + 1] += abi + cdi;
        });
}

// dst[k] = conj(src[count - 1 - k]): each vector of pairs read from the mirrored place, its
// pairs reversed and its imaginary lanes negated.
void VectorLibComplexConjugateReverse(float* dst, const float* src, int32_t count)
{
    struct Reversed
    {
        static constexpr int At(int i) { return (kFloatLanes - 2 - (i & ~1)) + (i & 1); }
    };
    VU imaginarySigns;
    for (int i = 0; i < kFloatLanes; ++i)
        imaginarySigns[i] = (i & 1) ? 0x80000000u : 0u;
    constexpr int32_t kPairs = kFloatLanes / 2;
    Walk<kPairs>(
        count,
        [=](int32_t k) {
            const VF x = Load<VF>(src + 2 * (count - k - kPairs));
            Store(dst + 2 * k, VF(VU(Permute<Reversed>(x)) ^ imaginarySigns));
        },
        [=](int32_t k) {
            dst[2 * k] = src[2 * (count - 1 - k)];
            dst[2 * k + 1] = -src[2 * (count - 1 - k) + 1];
        });
}

void VectorLibSubtract(float* dst, const float* a, const float* b, int32_t count)
{
    Walk(
        count, [=](int32_t i) { Store(dst + i, Load<VF>(a + i) - Load<VF>(b + i)); },
        [=](int32_t i) { dst[i] = a[i] - b[i]; });
}

// kFloatLanes pairs a step: both vectors squared, then the squares of the real lanes added to
// those of the imaginary lanes (the scalar's order). Squaring before the lanes are gathered
// leaves no product next to the sum, so no build can fuse them. In place the step writes below
// what it reads, so dst may be src.
void VectorLibComplexPower(float* dst, const float* src, int32_t count)
{
    struct Evens
    {
        static constexpr int At(int i) { return 2 * i; }
    };
    struct Odds
    {
        static constexpr int At(int i) { return 2 * i + 1; }
    };
    Walk(
        count,
        [=](int32_t k) {
            const VF x = Load<VF>(src + 2 * k), y = Load<VF>(src + 2 * k + kFloatLanes);
            const VF xx = x * x, yy = y * y;
            Store(dst + k, Permute<Evens>(xx, yy) + Permute<Odds>(xx, yy));
        },
        [=](int32_t k) {
            const float re = src[2 * k], im = src[2 * k + 1];
            const float rr = re * re, ii = im * im;
            dst[k] = rr + ii;
        });
}

// Max(level, x) is level > x ? level : x, the scalar test: a NaN fails it and stays.
void VectorLibThresholdBelow(float* dst, float level, int32_t count)
{
    const VF l = Splat<VF>(level);
    Walk(
        count, [=](int32_t i) { Store(dst + i, Max(l, Load<VF>(dst + i))); },
        [=](int32_t i) {
            if (dst[i] < level)
                dst[i] = level;
        });
}

void VectorLibAddConstant(float* dst, const float* src, float c, int32_t count)
{
    const VF k = Splat<VF>(c);
    Walk(
        count, [=](int32_t i) { Store(dst + i, Load<VF>(src + i) + k); },
        [=](int32_t i) { dst[i] = src[i] + c; });
}

// Max(b, a) is b > a ? b : a, the scalar's a < b ? b : a to the bit (zeros and NaNs included).
void VectorLibElementMaximum(float* dst, const float* a, const float* b, int32_t count)
{
    Walk(
        count, [=](int32_t i) { Store(dst + i, Max(Load<VF>(b + i), Load<VF>(a + i))); },
        [=](int32_t i) { dst[i] = a[i] < b[i] ? b[i] : a[i]; });
}

// Each lane keeps its largest value: Max(x, best) keeps best for a NaN x. Maxima are exact, so
// only a zero can tell the order apart: the first element equal to the largest is the answer, and
// for a zero that one is looked up.
float VectorLibMaximum(const float* src, int32_t count)
{
    const float lowest = -__builtin_inff();
    VF best = Splat<VF>(lowest);
    VI seen = VI{} != VI{};
    float tail = lowest;
    bool any = false;
    Walk(
        count,
        [&](int32_t i) {
            const VF x = Load<VF>(src + i);
            best = Max(x, best);
            seen |= x == x;
        },
        [&](int32_t i) {
            const float x = src[i];
            if (x == x)
            {
                tail = Max(x, tail);
                any = true;
            }
        });
    if (!any && !Any(seen))
        return 0.0f;
    float result = tail;
    for (int l = 0; l < kFloatLanes; ++l)
        result = Max(best[l], result);
    if (result == 0.0f)
        for (int32_t i = 0; i < count; ++i)
            if (src[i] == 0.0f)
                return src[i];
    return result;
}

#include "kernels/common/BuildEnd.inl"
