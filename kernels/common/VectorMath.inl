// Single-precision vector maths and small vector helpers of one kernel build. Include it
// inside the build namespace, right after kernels/common/BuildBegin.inl:
//     #include "kernels/common/BuildBegin.inl"
//     #include "kernels/common/VectorMath.inl"
// Every routine is a template over the GCC vector type, so the AVX-512 build can run the
// same routine on its 16-lane vectors and on narrower 8- and 4-lane tails. Being defined in
// the build namespace, each build gets its own copy (no code is shared between builds).
//
// VectorExp, VectorLog, VectorPow, VectorSin and VectorCos are the inline approximations the
// wide builds use in place of expf, logf, powf, sinf and cosf inside whole vector blocks.
// They stay within a few units in the last place of the library functions but are not
// bit-identical with them. They compile in the SSE2 build too (with unfused multiply-adds),
// although the SSE2 kernels call the library per element.

#ifndef THRUMWELL_VECTOR_MATH_INL
#define THRUMWELL_VECTOR_MATH_INL

// The AVX-512 intrinsics below use their masked forms with a named pass-through operand: the
// plain forms trip a false uninitialised-value warning in the compiler's headers.

// The signed 32-bit integer vector with the lanes of float vector V.
template <typename V> using VmInt = decltype(V{} < V{});

// Broadcast of a float constant into V (keeps the sign of zero).
template <typename V> static inline V VmSplat(float x)
{
    return x - V{};
}

// a*b + c for any float or double vector of this build: one rounding in the wide builds.
template <typename V> static inline V VmFma(V a, V b, V c)
{
    if constexpr (!kFusedMultiplyAdd)
        return a * b + c;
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

// True when any lane of a comparison mask is set.
template <typename M> static inline bool VmAny(M mask)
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

// Float lanes converted to int32 by truncation; a lane out of range (or infinite or NaN)
// gives INT32_MIN, as the processor's conversion does.
template <typename V> static inline VmInt<V> VectorTruncToInt(V x)
{
    if constexpr (sizeof(V) == 16)
        return (VmInt<V>)_mm_cvttps_epi32((__m128)x);
#if defined(__AVX__)
    else if constexpr (sizeof(V) == 32)
        return (VmInt<V>)_mm256_cvttps_epi32((__m256)x);
#endif
#if defined(__AVX512F__)
    else if constexpr (sizeof(V) == 64)
        return (VmInt<V>)_mm512_mask_cvttps_epi32(_mm512_setzero_si512(), 0xFFFF, (__m512)x);
#endif
}

template <typename V> static inline V VmAbs(V x)
{
    using I = VmInt<V>;
    return (V)((I)x & 0x7FFFFFFF);
}

// floor per lane, exactly the library floor for every input (also -0, infinities, NaN).
template <typename V> static inline V VectorFloor(V x)
{
#if defined(__AVX__)
    if constexpr (sizeof(V) == 16)
        return (V)_mm_floor_ps((__m128)x);
    else if constexpr (sizeof(V) == 32)
        return (V)_mm256_floor_ps((__m256)x);
#if defined(__AVX512F__)
    else if constexpr (sizeof(V) == 64)
        return (V)_mm512_mask_roundscale_ps((__m512)x, 0xFFFF, (__m512)x,
                                            _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC);
#endif
#else
    // Baseline: truncate through int32 where that is exact, step down where truncation went
    // up, and keep the sign of x (floor of x has the sign of x, -0 included).
    using I = VmInt<V>;
    const I big = !(VmAbs(x) < 8388608.0f);
    V t = __builtin_convertvector(VectorTruncToInt(x), V);
    t = t > x ? t - 1.0f : t;
    t = (V)((I)t | ((I)x & int32_t(0x80000000u)));
    return big ? x : t;
#endif
}

// Square root per lane (correctly rounded), floats or doubles.
template <typename V> static inline V VectorSqrt(V x)
{
    if constexpr (sizeof(V) == 16 && sizeof(x[0]) == 4)
        return (V)_mm_sqrt_ps((__m128)x);
    else if constexpr (sizeof(V) == 16)
        return (V)_mm_sqrt_pd((__m128d)x);
#if defined(__AVX__)
    else if constexpr (sizeof(V) == 32 && sizeof(x[0]) == 4)
        return (V)_mm256_sqrt_ps((__m256)x);
    else if constexpr (sizeof(V) == 32)
        return (V)_mm256_sqrt_pd((__m256d)x);
#endif
#if defined(__AVX512F__)
    else if constexpr (sizeof(V) == 64 && sizeof(x[0]) == 4)
        return (V)_mm512_mask_sqrt_ps((__m512)x, 0xFFFF, (__m512)x);
    else if constexpr (sizeof(V) == 64)
        return (V)_mm512_mask_sqrt_pd((__m512d)x, 0xFF, (__m512d)x);
#endif
}

// Two double vectors of this build's width rounded to floats and joined into one VF.
static inline VF ToFloatPair(VD lo, VD hi)
{
#if defined(__AVX512F__)
    const __m256 zero = _mm256_setzero_ps();
    return (VF)_mm512_insertf32x8(_mm512_castps256_ps512(_mm512_mask_cvtpd_ps(zero, 0xFF, (__m512d)lo)),
                                  _mm512_mask_cvtpd_ps(zero, 0xFF, (__m512d)hi), 1);
#elif defined(__AVX__)
    return (VF)_mm256_insertf128_ps(_mm256_castps128_ps256(_mm256_cvtpd_ps((__m256d)lo)),
                                    _mm256_cvtpd_ps((__m256d)hi), 1);
#else
    return (VF)_mm_movelh_ps(_mm_cvtpd_ps((__m128d)lo), _mm_cvtpd_ps((__m128d)hi));
#endif
}

// e^x per lane. Range reduction x = n ln2 + r with ln 2 in two parts, Taylor series of e^r - 1
// to r^7/7!, 2^n built in the exponent field. |x| >= 87.3 and infinities give +inf for a clear
// sign bit and 0 for a set one; a NaN lane returns that NaN.
template <typename V> static inline V VectorExp(V x)
{
    using I = VmInt<V>;
    const V t = x * 1.44269502f;
    // Round to nearest, ties to even (exact for |t| < 2^22, the only lanes that are kept).
    const V n = (t + 12582912.0f) - 12582912.0f;
    V r = VmFma(n, VmSplat<V>(-0.693359375f), x);
    r = VmFma(n, VmSplat<V>(0.000212194442f), r);
    const V r2 = r * r;
    const V r4 = r2 * r2;
    const V s = VmFma(r, VmSplat<V>(0.166666672f), VmSplat<V>(0.5f));
    V u = VmFma(r, VmSplat<V>(0.000198412701f), VmSplat<V>(0.00138888892f));
    u = VmFma(u, r4, s);
    V v = VmFma(r, VmSplat<V>(0.00833333377f), VmSplat<V>(0.0416666679f));
    v = VmFma(v, r2, u);
    const V p = VmFma(v, r2, r);
    const V pow2n = (V)((I)(n + 8388735.0f) << 23);
    V y = VmFma(p, pow2n, pow2n);
    const I special = !(VmAbs(x) < 87.3f);
    if (VmAny(special))
    {
        const V limit = (V)((I)x < 0 ? I{} : (I)VmSplat<V>(__builtin_inff()));
        y = special ? (x != x ? x : limit) : y;
    }
    return y;
}

// Natural logarithm per lane: the mantissa is split at sqrt(1/2) and a polynomial of degree 8
// gives ln(1 + f). Negative numbers and -inf give NaN, +-0 and subnormals -inf, +inf itself,
// a NaN lane that NaN.
template <typename V> static inline V VectorLog(V h)
{
    using I = VmInt<V>;
    const I bits = (I)h;
    const I exponent = (bits >> 23) & 0xFF;
    const V m = (V)((bits & 0x007FFFFF) | 0x3F000000);
    V e = __builtin_convertvector(exponent - 127, V);
    const I upper = m > 0.707106769f;
    const V f = upper ? m - 1.0f : (m - 1.0f) + m;
    e = upper ? e + 1.0f : e;

    const V f2 = f * f;
    const V f3 = f2 * f;
    const V f4 = f2 * f2;
    const V f8 = f4 * f4;
    V t1 = VmFma(f, VmSplat<V>(-0.24999994f), VmSplat<V>(0.333333313f));
    t1 = VmFma(f8, VmSplat<V>(0.0703768358f), t1);
    V t2 = VmFma(f, VmSplat<V>(-0.166680574f), VmSplat<V>(0.200007141f));
    t2 = VmFma(t2, f2, t1);
    const V t3 = VmFma(f, VmSplat<V>(-0.12420141f), VmSplat<V>(0.142493233f));
    V t4 = VmFma(f, VmSplat<V>(-0.115146101f), VmSplat<V>(0.116769984f));
    t4 = VmFma(t4, f2, t3);
    const V poly = VmFma(t4, f4, t2);

    V l = VmFma(f2, VmSplat<V>(-0.5f), f);
    l = VmFma(poly, f3, l);
    l = VmFma(e, VmSplat<V>(-0.000212194442f), l);
    l = VmFma(e, VmSplat<V>(0.693359375f), l);

    const I special = (!(h >= 1.17549435e-38f)) | (exponent == 0xFF);
    if (VmAny(special))
    {
        const V nan = (V)(I{} + 0x7FC00000);
        const V minusInf = VmSplat<V>(-__builtin_inff());
        l = h < 1.17549435e-38f ? nan : l;
        l = (bits & 0x7FFFFFFF) < 0x00800000 ? minusInf : l;
        l = exponent == 0xFF ? h : l;
        l = h == minusInf ? nan : l;
    }
    return l;
}

// x^y per lane as VectorExp(y * VectorLog(x)), the product rounded once.
template <typename V> static inline V VectorPow(V x, V y)
{
    return VectorExp(y * VectorLog(x));
}

// Shared part of the sine and cosine: octant j (even), reduced angle polynomials s and c.
template <typename V> static inline void VmSinCos(V theta, V& s, V& c, VmInt<V>& j)
{
    using I = VmInt<V>;
    const V x = VmAbs(theta);
    j = VectorTruncToInt(x * 1.2732395f);
    j = (j + 1) & ~1;
    const V y = __builtin_convertvector(j, V);
    const V r = VmFma(y, VmSplat<V>(-3.774895e-8f),
                      VmFma(y, VmSplat<V>(-0.00024187565f), VmFma(y, VmSplat<V>(-0.78515625f), x)));
    const V z = r * r;
    const V zz = z * z;
    c = VmFma(
        zz,
        VmFma(zz, VmSplat<V>(2.4433157e-5f), VmFma(VmSplat<V>(-0.0013887316f), z, VmSplat<V>(0.041666646f))),
        VmFma(-z, VmSplat<V>(0.5f), VmSplat<V>(1.0f)));
    s = VmFma(
        r * z,
        VmFma(zz, VmSplat<V>(-0.00019515296f), VmFma(z, VmSplat<V>(0.008332161f), VmSplat<V>(-0.16666655f))),
        r);

    // j < 0: the angle was too large for the reduction, infinite or NaN.
    const I special = j < 0;
    if (VmAny(special))
    {
        const I finiteLarge = special & (x < __builtin_inff());
        if (VmAny(finiteLarge))
        {
            s = special ? V{} : s;
            c = special ? VmSplat<V>(1.0f) : c;
        }
        else
        {
            const V nan = (V)(I{} + 0x7FC00000);
            s = special ? nan : s;
            c = special ? nan : c;
        }
    }
}

template <typename V> static inline V VectorSin(V theta)
{
    using I = VmInt<V>;
    V s, c;
    I j;
    VmSinCos(theta, s, c, j);
    const V r = (j & 2) != 0 ? c : s;
    const I sign = ((I)theta & int32_t(0x80000000u)) ^ ((j & 4) << 29);
    return (V)((I)r ^ sign);
}

template <typename V> static inline V VectorCos(V theta)
{
    using I = VmInt<V>;
    V s, c;
    I j;
    VmSinCos(theta, s, c, j);
    const V r = (j & 2) != 0 ? s : c;
    const I sign = ((j & 4) << 29) ^ ((j & 2) << 30);
    return (V)((I)r ^ sign);
}

#endif // THRUMWELL_VECTOR_MATH_INL
