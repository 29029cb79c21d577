// The vector vocabulary every kernel family uses, included by BuildBegin.inl inside the build
// namespace. Each operation is a template over the GCC vector types (and, where it makes sense,
// float and double), so a build can run the same code at its native width (VF, VD) and at the
// narrower widths of its tails (F4, F8, D2, D4, ...). Being defined in the build namespace,
// each build gets its own copy.

template <typename T, int kCount> struct VectorOf
{
    typedef T type __attribute__((vector_size(kCount * sizeof(T))));
};
// A vector of kCount lanes of T.
template <typename T, int kCount> using Vec = typename VectorOf<T, kCount>::type;

// Native vectors of this build.
using VF = Vec<float, kFloatLanes>;
using VD = Vec<double, kDoubleLanes>;
using VI = Vec<int32_t, kFloatLanes>;
using VL = Vec<int64_t, kDoubleLanes>;
using VU = Vec<uint32_t, kFloatLanes>;
using VUL = Vec<uint64_t, kDoubleLanes>;

// Fixed widths, for tails and for kernels that step at a width of their own.
using F4 = Vec<float, 4>;
using F8 = Vec<float, 8>;
using F16 = Vec<float, 16>;
using I4 = Vec<int32_t, 4>;
using I8 = Vec<int32_t, 8>;
using I16 = Vec<int32_t, 16>;
using D2 = Vec<double, 2>;
using D4 = Vec<double, 4>;
using L4 = Vec<int64_t, 4>;
using L8 = Vec<int64_t, 8>;

// The lane type and count of a vector (a scalar counts as one lane of itself).
template <typename V> using LaneOf = std::remove_cvref_t<decltype(V{}[0])>;
template <typename V> inline constexpr int kLanes = int(sizeof(V) / sizeof(LaneOf<V>));
template <> inline constexpr int kLanes<float> = 1;
template <> inline constexpr int kLanes<double> = 1;

// The signed integer vector of a comparison of V (int32 lanes for floats, int64 for doubles).
template <typename V> using LaneInt = decltype(V{} < V{});

// Every lane x. x - 0 keeps the sign of a zero (0 + -0 would give +0), so a splatted -0 is
// the -0 the scalar tail sees. Works for scalars too.
template <typename V, typename S> static inline V Splat(S x)
{
    if constexpr (std::is_arithmetic_v<V>)
        return V(x) - V(0);
    else
        return LaneOf<V>(x) - V{};
}

// Unaligned loads and stores.
template <typename V> static inline V Load(const LaneOf<V>* p)
{
    V v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
template <typename V> static inline void Store(LaneOf<V>* p, V v)
{
    std::memcpy(p, &v, sizeof v);
}

// x's lanes rearranged by a pattern fixed at compile time: lane i of the result is lane pick(i)
// of x, or, given two vectors, of a then b (b's lanes numbered from kLanes<V>). A fixed pattern
// becomes one shuffle instruction where the target has one (an in-lane vpermilps, vmovsldup, ...),
// and compiles with clang as well as g++.
template <auto pick, typename V> static inline V Permute(V x)
{
    return [&]<size_t... I>(std::index_sequence<I...>)
    {
        return V(__builtin_shufflevector(x, x, pick(int(I))...));
    }
    (std::make_index_sequence<size_t(kLanes<V>)>{});
}
template <auto pick, typename V> static inline V Permute(V a, V b)
{
    return [&]<size_t... I>(std::index_sequence<I...>)
    {
        return V(__builtin_shufflevector(a, b, pick(int(I))...));
    }
    (std::make_index_sequence<size_t(kLanes<V>)>{});
}

// x as a value the compiler cannot look through: a product passed through it is rounded on its
// own, so no optimisation level can fuse it into the sum that follows (g++ 12 at -O3 turns paired
// scalar products and sums into vfmaddsub despite -ffp-contract=off).
template <typename T> static inline T Opaque(T x)
{
    __asm__("" : "+x"(x));
    return x;
}

// a*b + c: one rounding in the wide builds (any float or double vector, or a scalar), two in
// the baseline build.
template <typename V> static inline V Fma(V a, V b, V c)
{
    if constexpr (!kFusedMultiplyAdd)
        return a * b + c;
    else if constexpr (std::is_same_v<V, float>)
        return __builtin_fmaf(a, b, c);
    else if constexpr (std::is_same_v<V, double>)
        return __builtin_fma(a, b, c);
#if defined(__FMA__)
    else if constexpr (sizeof(V) == 16 && sizeof(a[0]) == 4)
        return (V)_mm_fmadd_ps((__m128)a, (__m128)b, (__m128)c);
    else if constexpr (sizeof(V) == 16)
        return (V)_mm_fmadd_pd((__m128d)a, (__m128d)b, (__m128d)c);
    else if constexpr (sizeof(V) == 32 && sizeof(a[0]) == 4)
        return (V)_mm256_fmadd_ps((__m256)a, (__m256)b, (__m256)c);
    else if constexpr (sizeof(V) == 32)
        return (V)_mm256_fmadd_pd((__m256d)a, (__m256d)b, (__m256d)c);
#endif
#if defined(__AVX512F__)
    else if constexpr (sizeof(V) == 64 && sizeof(a[0]) == 4)
        return (V)_mm512_fmadd_ps((__m512)a, (__m512)b, (__m512)c);
    else if constexpr (sizeof(V) == 64)
        return (V)_mm512_fmadd_pd((__m512d)a, (__m512d)b, (__m512d)c);
#endif
    else
        return a * b + c;
}

// Minimum and maximum with the processor's operand order: the second operand is returned
// when either is NaN (as MINPS/MAXPS do). Vectors or scalars.
template <typename V> static inline V Min(V a, V b)
{
    return a < b ? a : b;
}
template <typename V> static inline V Max(V a, V b)
{
    return a > b ? a : b;
}

// The AVX-512 intrinsics below use their masked forms with a named pass-through operand: the
// plain forms trip a false uninitialised-value warning in the compiler's headers.

// Reciprocal estimate of float lanes (12 bits; 14 at 16 lanes).
template <typename V> static inline V Rcp(V v)
{
    if constexpr (sizeof(V) == 16)
        return (V)_mm_rcp_ps((__m128)v);
#if defined(__AVX__)
    else if constexpr (sizeof(V) == 32)
        return (V)_mm256_rcp_ps((__m256)v);
#endif
#if defined(__AVX512F__)
    else if constexpr (sizeof(V) == 64)
        return (V)_mm512_maskz_rcp14_ps(0xFFFF, (__m512)v);
#endif
}

// Lanes converted to int32 by truncation (float lanes to LaneInt<V>, double lanes to as many
// int32 lanes); a lane out of range (or infinite or NaN) gives INT32_MIN, as the processor's
// conversion does. Scalars convert the same way.
template <typename V> static inline auto TruncToInt(V x)
{
    if constexpr (sizeof(x[0]) == 4)
    {
        if constexpr (sizeof(V) == 16)
            return (LaneInt<V>)_mm_cvttps_epi32((__m128)x);
#if defined(__AVX__)
        else if constexpr (sizeof(V) == 32)
            return (LaneInt<V>)_mm256_cvttps_epi32((__m256)x);
#endif
#if defined(__AVX512F__)
        else if constexpr (sizeof(V) == 64)
            return (LaneInt<V>)_mm512_maskz_cvttps_epi32(0xFFFF, (__m512)x);
#endif
    }
    else
    {
        using R = Vec<int32_t, kLanes<V>>;
        if constexpr (sizeof(V) == 16)
        {
            const __m128i r = _mm_cvttpd_epi32((__m128d)x);
            R v;
            std::memcpy(&v, &r, sizeof v);
            return v;
        }
#if defined(__AVX__)
        else if constexpr (sizeof(V) == 32)
            return (R)_mm256_cvttpd_epi32((__m256d)x);
#endif
#if defined(__AVX512F__)
        else if constexpr (sizeof(V) == 64)
            return (R)_mm512_maskz_cvttpd_epi32(0xFF, (__m512d)x);
#endif
    }
}
static inline int32_t TruncToInt(float x)
{
    return _mm_cvttss_si32(_mm_set_ss(x));
}
static inline int32_t TruncToInt(double x)
{
    return _mm_cvttsd_si32(_mm_set_sd(x));
}

// Float lanes rounded to the nearest int32 (ties to even).
template <typename V> static inline LaneInt<V> RoundToInt(V x)
{
    if constexpr (sizeof(V) == 16)
        return (LaneInt<V>)_mm_cvtps_epi32((__m128)x);
#if defined(__AVX__)
    else if constexpr (sizeof(V) == 32)
        return (LaneInt<V>)_mm256_cvtps_epi32((__m256)x);
#endif
#if defined(__AVX512F__)
    else if constexpr (sizeof(V) == 64)
        return (LaneInt<V>)_mm512_maskz_cvtps_epi32(0xFFFF, (__m512)x);
#endif
}

// |x| by clearing the sign bit, float or double lanes.
template <typename V> static inline V Abs(V x)
{
    if constexpr (std::is_same_v<V, float>)
        return __builtin_fabsf(x);
    else if constexpr (std::is_same_v<V, double>)
        return __builtin_fabs(x);
    else if constexpr (sizeof(x[0]) == 4)
        return (V)((LaneInt<V>)x & 0x7FFFFFFF);
    else
        return (V)((LaneInt<V>)x & 0x7FFFFFFFFFFFFFFF);
}

// True when any lane of a comparison mask is set.
template <typename M> static inline bool Any(M mask)
{
    if constexpr (sizeof(M) == 16)
        return _mm_movemask_ps((__m128)mask) != 0;
#if defined(__AVX__)
    else if constexpr (sizeof(M) == 32)
        return _mm256_movemask_ps((__m256)mask) != 0;
#endif
#if defined(__AVX512F__)
    else if constexpr (sizeof(M) == 64)
        return _mm512_test_epi32_mask((__m512i)mask, (__m512i)mask) != 0;
#endif
    else
    {
        for (int i = 0; i < int(sizeof(M) / 4); ++i)
            if (mask[i])
                return true;
        return false;
    }
}
