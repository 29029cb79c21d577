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

// Walk over complex pairs (two floats each) with the vector steps' stores aligned: the first pairs
// go one by one until dst reaches a vector boundary. A store that splits a cache line costs more
// than the few scalar pairs (std::vector's arrays are only 16-byte aligned, half of the 256-bit
// stores would split). Each pair is computed alone, so where the walk starts changes no bits.
template <typename Vector, typename Scalar>
inline void WalkPairsFromAlignedStore(const float* dst, int32_t count, Vector vector, Scalar scalar)
{
    constexpr uintptr_t kVectorBytes = sizeof(float) * kFloatLanes, kPairBytes = 2 * sizeof(float);
    const uintptr_t past = uintptr_t(dst) % kVectorBytes;
    int32_t first = 0;
    if (past % kPairBytes == 0 && past != 0)
        first = int32_t((kVectorBytes - past) / kPairBytes);
    if (first > count)
        first = count;
    for (int32_t k = 0; k < first; ++k)
        scalar(k);
    Walk<kFloatLanes / 2>(
        count - first, [=](int32_t k) { vector(first + k); }, [=](int32_t k) { scalar(first + k); });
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

// Lane patterns of interleaved complex pairs: each pair's real part twice, its imaginary part
// twice, the pair swapped; the pairs in reverse order; the even and the odd lanes of two vectors.
constexpr int PairReals(int i)
{
    return i & ~1;
}
constexpr int PairImaginaries(int i)
{
    return i | 1;
}
constexpr int PairSwapped(int i)
{
    return i ^ 1;
}
constexpr int PairsReversed(int i)
{
    return (kFloatLanes - 2 - (i & ~1)) + (i & 1);
}
constexpr int EvenLanes(int i)
{
    return 2 * i;
}
constexpr int OddLanes(int i)
{
    return 2 * i + 1;
}

// -0 in the real lanes (or the imaginary ones), to negate them by xor.
inline VU PairSigns(bool imaginaries)
{
    VU signs;
    for (int i = 0; i < kFloatLanes; ++i)
        signs[i] = (i & 1) == int(imaginaries) ? 0x80000000u : 0u;
    return signs;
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

// kFloatLanes / 2 pairs a vector: (ar br, ai br) plus (ai bi, ar bi) with its real lane negated
// (a b), or its imaginary lane (a conj(b)). x + -y is x - y to the bit and the sums are the
// scalar's with their terms swapped at most, so every build gives the baseline loop's bits.
// y's real and imaginary parts duplicated by vmovsldup and vmovshdup where the build has them: with
// the load folded in they cost no shuffle, which leaves one shuffle a vector. The 256-bit builds
// subtract the real lanes with vaddsubps (the same bits as the sign flip and the add, in one
// instruction); 512-bit vectors have no such instruction.
template <bool conjugate> inline VF PairProduct(VF x, VF y)
{
#if defined(__AVX__)
    // x in a register: folded into each of its two uses, its load would run twice.
    asm("" : "+v"(x));
#endif
#if defined(__AVX512F__)
    const VF reals = (VF)_mm512_mask_moveldup_ps((__m512)y, 0xFFFF, (__m512)y);
    const VF imaginaries = (VF)_mm512_mask_movehdup_ps((__m512)y, 0xFFFF, (__m512)y);
#elif defined(__AVX__)
    const VF reals = (VF)_mm256_moveldup_ps((__m256)y), imaginaries = (VF)_mm256_movehdup_ps((__m256)y);
#else
    const VF reals = Permute<PairReals>(y), imaginaries = Permute<PairImaginaries>(y);
#endif
    const VF direct = x * reals;
    const VF crossed = Permute<PairSwapped>(x) * imaginaries;
#if defined(__AVX__) && !defined(__AVX512F__)
    if constexpr (!conjugate)
        return (VF)_mm256_addsub_ps((__m256)direct, (__m256)crossed);
#endif
    return direct + VF(VU(crossed) ^ PairSigns(conjugate));
}

// One pair, each product rounded before it is added (Opaque: see VectorOps.inl).
template <bool conjugate>
inline void PairProduct(const float* a, const float* b, int32_t k, float& re, float& im)
{
    const float ar = a[2 * k], ai = a[2 * k + 1], br = b[2 * k], bi = b[2 * k + 1];
    const float rr = Opaque(ar * br), ii = Opaque(ai * bi), ri = Opaque(ar * bi), ir = Opaque(ai * br);
    re = conjugate ? rr + ii : rr - ii;
    im = conjugate ? ir - ri : ri + ir;
}

template <bool conjugate> inline void PairMultiply(float* dst, const float* a, const float* b, int32_t count)
{
    WalkPairsFromAlignedStore(
        dst, count,
        [=](int32_t k) {
            Store(dst + 2 * k, PairProduct<conjugate>(Load<VF>(a + 2 * k), Load<VF>(b + 2 * k)));
        },
        [=](int32_t k) { PairProduct<conjugate>(a, b, k, dst[2 * k], dst[2 * k + 1]); });
}

void VectorLibComplexMultiply(float* dst, const float* a, const float* b, int32_t count)
{
    PairMultiply<false>(dst, a, b, count);
}

void VectorLibComplexMultiplyConjugate(float* dst, const float* a, const float* b, int32_t count)
{
    PairMultiply<true>(dst, a, b, count);
}

// dst + (a b + c d): the two products first, as the complex multiply rounds them.
void VectorLibComplexMultiplyAddPair(float* dst, const float* a, const float* b, const float* c,
                                     const float* d, int32_t count)
{
    WalkPairsFromAlignedStore(
        dst, count,
        [=](int32_t k) {
            const VF ab = PairProduct<false>(Load<VF>(a + 2 * k), Load<VF>(b + 2 * k));
            const VF cd = PairProduct<false>(Load<VF>(c + 2 * k), Load<VF>(d + 2 * k));
            Store(dst + 2 * k, Load<VF>(dst + 2 * k) + (ab + cd));
        },
        [=](int32_t k) {
            float abr, abi, cdr, cdi;
            PairProduct<false>(a, b, k, abr, abi);
            PairProduct<false>(c, d, k, cdr, cdi);
            dst[2 * k] += abr + cdr;
            dst[2 * k + 1] += abi + cdi;
        });
}

// dst[k] = conj(src[count - 1 - k]): each vector of pairs read from the mirrored place, its
// pairs reversed and its imaginary lanes negated.
void VectorLibComplexConjugateReverse(float* dst, const float* src, int32_t count)
{
    const VU imaginarySigns = PairSigns(true);
    constexpr int32_t kPairs = kFloatLanes / 2;
    Walk<kPairs>(
        count,
        [=](int32_t k) {
            const VF x = Load<VF>(src + 2 * (count - k - kPairs));
            Store(dst + 2 * k, VF(VU(Permute<PairsReversed>(x)) ^ imaginarySigns));
        },
        [=](int32_t k) {
            dst[2 * k] = src[2 * (count - 1 - k)];
            dst[2 * k + 1] = -src[2 * (count - 1 - k) + 1];
        });
}

// kFloatLanes pairs a step, split into their real and imaginary lanes and widened: the squares of
// floats are exact in double, so the sum rounds once, the square root once and the narrowing
// once, the same in every build and in the scalar tail. An infinite part gives infinity whatever
// the other (as hypot). In place the step writes below what it reads, so dst may be src.
template <int kFirst> inline VD WidenLanes(VF v)
{
    return [&]<size_t... I>(std::index_sequence<I...>)
    {
        return __builtin_convertvector(__builtin_shufflevector(v, v, int(kFirst + I)...), VD);
    }
    (std::make_index_sequence<size_t(kDoubleLanes)>{});
}

inline VD PairLength(VD re, VD im)
{
    const VD rr = re * re, ii = im * im;
    return VectorSqrt(rr + ii);
}

void VectorLibComplexMagnitude(float* dst, const float* src, int32_t count)
{
    const VF inf = Splat<VF>(__builtin_inff());
    Walk(
        count,
        [=](int32_t k) {
            const VF x = Load<VF>(src + 2 * k), y = Load<VF>(src + 2 * k + kFloatLanes);
            const VF re = Permute<EvenLanes>(x, y), im = Permute<OddLanes>(x, y);
            const VF length =
                ToFloatPair(PairLength(WidenLanes<0>(re), WidenLanes<0>(im)),
                            PairLength(WidenLanes<kDoubleLanes>(re), WidenLanes<kDoubleLanes>(im)));
            Store(dst + k, ((Abs(re) == inf) | (Abs(im) == inf)) ? inf : length);
        },
        [=](int32_t k) {
            const float re = src[2 * k], im = src[2 * k + 1];
            if (__builtin_fabsf(re) == __builtin_inff() || __builtin_fabsf(im) == __builtin_inff())
                dst[k] = __builtin_inff();
            else
            {
                const double rr = double(re) * double(re), ii = double(im) * double(im);
                dst[k] = float(__builtin_sqrt(rr + ii));
            }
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
    Walk(
        count,
        [=](int32_t k) {
            const VF x = Load<VF>(src + 2 * k), y = Load<VF>(src + 2 * k + kFloatLanes);
            const VF xx = x * x, yy = y * y;
            Store(dst + k, Permute<EvenLanes>(xx, yy) + Permute<OddLanes>(xx, yy));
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

void VectorLibSet(float* dst, float value, int32_t count)
{
    const VF v = Splat<VF>(value);
    Walk(
        count, [=](int32_t i) { Store(dst + i, v); }, [=](int32_t i) { dst[i] = value; });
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
