// Single-precision vector maths and small vector helpers of one kernel build. Include it
// inside the build namespace, right after kernels/common/BuildBegin.inl:
//     #include "kernels/common/BuildBegin.inl"
//     #include "kernels/common/VectorMath.inl"
// Every routine is a template over the GCC vector type, so the AVX-512 build can run the
// same routine on its 16-lane vectors and on narrower 8- and 4-lane tails. Being defined in
// the build namespace, each build gets its own copy (no code is shared between builds).
//
// VectorExp, VectorLog, VectorPow, VectorSin and VectorCos are the inline approximations the
// wide builds use in place of expf, logf, powf, sinf and cosf inside whole vector blocks
// (VectorExpMinusOne in place of expm1f).
// They stay within a few units in the last place of the library functions but are not
// bit-identical with them. They compile in the SSE2 build too (with unfused multiply-adds),
// although the SSE2 kernels call the library per element.

#ifndef THRUMWELL_VECTOR_MATH_INL
#define THRUMWELL_VECTOR_MATH_INL

// What a function does with the lanes its approximation does not cover (each function says
// which policies it takes and what they give).
enum class SpecialLanes
{
    Repair, // the function's own results for special arguments (the default)
    Zero,   // the sine: every lane it cannot reduce gives sin 0 (a zero with the lane's sign)
    Leave,  // no repair: the caller overrides those lanes itself and saves the check
};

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
    using I = LaneInt<V>;
    const I big = !(Abs(x) < 8388608.0f);
    V t = __builtin_convertvector(TruncToInt(x), V);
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

// kDoubleLanes floats from p widened to doubles.
static inline VD WidenToDouble(const float* p)
{
#if defined(__AVX512F__)
    return (VD)_mm512_mask_cvtps_pd(_mm512_setzero_pd(), 0xFF, _mm256_loadu_ps(p));
#elif defined(__AVX__)
    return (VD)_mm256_cvtps_pd(_mm_loadu_ps(p));
#else
    return (VD)_mm_cvtps_pd(_mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p))));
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

// Shared part of e^x and e^x - 1: x = n ln2 + r with ln 2 in two parts, p the Taylor series of
// e^r - 1 to r^7/7!, pow2n = 2^n built in the exponent field, so e^x = p pow2n + pow2n. Only
// lanes with |x| < 87.3 give a usable pow2n. Always inlined, so that splitting it out leaves
// the inlining of its callers (and their code) as it was.
template <typename V> __attribute__((always_inline)) static inline void VmExpReduced(V x, V& p, V& pow2n)
{
    using I = LaneInt<V>;
    const V t = x * 1.44269502f;
    // Round to nearest, ties to even (exact for |t| < 2^22, the only lanes that are kept).
    const V n = (t + 12582912.0f) - 12582912.0f;
    V r = Fma(n, Splat<V>(-0.693359375f), x);
    r = Fma(n, Splat<V>(0.000212194442f), r);
    const V r2 = r * r;
    const V r4 = r2 * r2;
    const V s = Fma(r, Splat<V>(0.166666672f), Splat<V>(0.5f));
    V u = Fma(r, Splat<V>(0.000198412701f), Splat<V>(0.00138888892f));
    u = Fma(u, r4, s);
    V v = Fma(r, Splat<V>(0.00833333377f), Splat<V>(0.0416666679f));
    v = Fma(v, r2, u);
    p = Fma(v, r2, r);
    pow2n = (V)((I)(n + 8388735.0f) << 23);
}

// e^x per lane from VmExpReduced. Repair: |x| >= 87.3 and infinities give +inf for a clear sign
// bit and 0 for a set one; a NaN lane returns that NaN. Leave: those lanes hold garbage.
template <SpecialLanes kSpecial = SpecialLanes::Repair, typename V> static inline V VectorExp(V x)
{
    using I = LaneInt<V>;
    V p, pow2n;
    VmExpReduced(x, p, pow2n);
    V y = Fma(p, pow2n, pow2n);
    if constexpr (kSpecial == SpecialLanes::Leave)
        return y;
    const I special = !(Abs(x) < 87.3f);
    if (Any(special))
    {
        const V limit = (V)((I)x < 0 ? I{} : (I)Splat<V>(__builtin_inff()));
        y = special ? (x != x ? x : limit) : y;
    }
    return y;
}

// e^x - 1 per lane from VmExpReduced, for |x| < 87.3 (no repair of other lanes): where x is
// nearer 0 than to +-ln 2 it is the series itself, so it keeps a float's relative precision
// near 0, where e^x - 1 computed from VectorExp would lose it.
template <typename V> static inline V VectorExpMinusOne(V x)
{
    V p, pow2n;
    VmExpReduced(x, p, pow2n);
    return Fma(p, pow2n, pow2n - 1.0f);
}

// Natural logarithm per lane: the mantissa is split at sqrt(1/2) and a polynomial of degree 8
// gives ln(1 + f). Repair: negative numbers and -inf give NaN, +-0 and subnormals -inf, +inf
// itself, a NaN lane that NaN. Leave: those lanes hold garbage.
template <SpecialLanes kSpecial = SpecialLanes::Repair, typename V> static inline V VectorLog(V h)
{
    using I = LaneInt<V>;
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
    V t1 = Fma(f, Splat<V>(-0.24999994f), Splat<V>(0.333333313f));
    t1 = Fma(f8, Splat<V>(0.0703768358f), t1);
    V t2 = Fma(f, Splat<V>(-0.166680574f), Splat<V>(0.200007141f));
    t2 = Fma(t2, f2, t1);
    const V t3 = Fma(f, Splat<V>(-0.12420141f), Splat<V>(0.142493233f));
    V t4 = Fma(f, Splat<V>(-0.115146101f), Splat<V>(0.116769984f));
    t4 = Fma(t4, f2, t3);
    const V poly = Fma(t4, f4, t2);

    V l = Fma(f2, Splat<V>(-0.5f), f);
    l = Fma(poly, f3, l);
    l = Fma(e, Splat<V>(-0.000212194442f), l);
    l = Fma(e, Splat<V>(0.693359375f), l);

    if constexpr (kSpecial == SpecialLanes::Leave)
        return l;
    const I special = (!(h >= 1.17549435e-38f)) | (exponent == 0xFF);
    if (Any(special))
    {
        const V nan = (V)(I{} + 0x7FC00000);
        const V minusInf = Splat<V>(-__builtin_inff());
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

// Shared part of the sine and cosine: octant j (even), reduced angle polynomials s and c. A lane
// whose angle is too large for the reduction, infinite or NaN is special. Repair: when some
// special lane is finite, every special lane gives sin 0 and cos 1, otherwise NaN. Zero: every
// special lane gives sin 0 and cos 1.
template <SpecialLanes kSpecial, typename V> static inline void VmSinCos(V theta, V& s, V& c, LaneInt<V>& j)
{
    using I = LaneInt<V>;
    const V x = Abs(theta);
    j = TruncToInt(x * 1.2732395f);
    j = (j + 1) & ~1;
    const V y = __builtin_convertvector(j, V);
    const V r =
        Fma(y, Splat<V>(-3.774895e-8f), Fma(y, Splat<V>(-0.00024187565f), Fma(y, Splat<V>(-0.78515625f), x)));
    const V z = r * r;
    const V zz = z * z;
    c = Fma(zz, Fma(zz, Splat<V>(2.4433157e-5f), Fma(Splat<V>(-0.0013887316f), z, Splat<V>(0.041666646f))),
            Fma(-z, Splat<V>(0.5f), Splat<V>(1.0f)));
    s = Fma(r * z, Fma(zz, Splat<V>(-0.00019515296f), Fma(z, Splat<V>(0.008332161f), Splat<V>(-0.16666655f))),
            r);

    // j < 0: the angle was too large for the reduction, infinite or NaN.
    const I special = j < 0;
    if (Any(special))
    {
        const I finiteLarge = special & (x < __builtin_inff());
        if (kSpecial == SpecialLanes::Zero || Any(finiteLarge))
        {
            s = special ? V{} : s;
            c = special ? Splat<V>(1.0f) : c;
        }
        else
        {
            const V nan = (V)(I{} + 0x7FC00000);
            s = special ? nan : s;
            c = special ? nan : c;
        }
    }
}

template <SpecialLanes kSpecial = SpecialLanes::Repair, typename V> static inline V VectorSin(V theta)
{
    using I = LaneInt<V>;
    V s, c;
    I j;
    VmSinCos<kSpecial>(theta, s, c, j);
    const V r = (j & 2) != 0 ? c : s;
    const I sign = ((I)theta & int32_t(0x80000000u)) ^ ((j & 4) << 29);
    return (V)((I)r ^ sign);
}

template <SpecialLanes kSpecial = SpecialLanes::Repair, typename V> static inline V VectorCos(V theta)
{
    using I = LaneInt<V>;
    V s, c;
    I j;
    VmSinCos<kSpecial>(theta, s, c, j);
    const V r = (j & 2) != 0 ? s : c;
    const I sign = ((j & 4) << 29) ^ ((j & 2) << 30);
    return (V)((I)r ^ sign);
}

// Hyperbolic tangent per lane: an odd polynomial for |m| <= 0.625, 1 - 2/(e^2|m| + 1) above
// (the reciprocal estimate refined by one Newton step), 1 from 2|m| >= 87.3 on; the sign is
// m's. Rcp gives it float vectors only.
template <typename V> static inline V VectorTanh(V m)
{
    using I = LaneInt<V>;
    const V t = Abs(m);
    const V z = t * t;
    const V z2 = z * z;
    const V z4 = z2 * z2;
    const V p = Fma(z2, Fma(Splat<V>(0.020639088f), z, Splat<V>(-0.053739715f)),
                    Fma(z4, Splat<V>(-0.0057049887f), Fma(Splat<V>(0.13331442f), z, Splat<V>(-0.3333328f))));
    const V small = Fma(t * z, p, t);

    const V twoT = t + t;
    const V w1 = VectorExp<SpecialLanes::Leave>(twoT) + Splat<V>(1.0f);
    const V e0 = Rcp(w1);
    const V q0 = e0 * Splat<V>(-2.0f);
    const V big = Fma(-e0, Fma(q0, w1, Splat<V>(2.0f)), q0) + Splat<V>(1.0f);

    V result = t <= Splat<V>(0.625f) ? small : big;
    result = twoT >= Splat<V>(87.3f) ? Splat<V>(1.0f) : result;
    const I sign = (I)m & (int32_t)0x80000000;
    return (V)((I)result | sign);
}

// The arctangent of qn / qd (both >= 0 after the Cephes range reduction at tan(pi/8) and
// tan(3 pi/8), whose branches notLow and notHigh mark), with the sign bit of `sign`: the
// quotient from the reciprocal estimate and one Newton step, and a polynomial.
template <typename V>
static inline V VmAtanReduced(V qn, V qd, LaneInt<V> notLow, LaneInt<V> notHigh, LaneInt<V> sign)
{
    const V r0 = Rcp(qd);
    const V q = qn * r0;
    const V z = Fma(-r0, Fma(qd, q, -qn), q);
    const V z2 = z * z;
    const V z4 = z2 * z2;
    const V p = Fma(z4, Fma(Splat<V>(0.080537446f), z2, Splat<V>(-0.13877685f)),
                    Fma(Splat<V>(0.19977711f), z2, Splat<V>(-0.3333295f)));
    const V zero = Splat<V>(0.0f);
    const V offset =
        notHigh ? (notLow ? Splat<V>(0.7853981852531433f) : zero) : Splat<V>(1.5707963705062866f);
    const V result = Fma(z2 * z, p, z) + offset;
    return (V)((LaneInt<V>)result | (sign & (int32_t)0x80000000));
}

// Arctangent per lane (Cephes range reduction, the quotient from the reciprocal estimate and
// one Newton step, and a polynomial); the sign is m's.
template <typename V> static inline V VectorAtan(V m)
{
    using I = LaneInt<V>;
    const V t = Abs(m);
    const I notLow = t >= Splat<V>(0.41421357f);
    const I notHigh = t <= Splat<V>(2.4142137f);
    const V zero = Splat<V>(0.0f);
    const V qn = (notLow ? Splat<V>(-1.0f) : zero) + (notHigh ? t : zero);
    const V qd = (notHigh ? Splat<V>(1.0f) : zero) + (notLow ? t : zero);
    return VmAtanReduced(qn, qd, notLow, notHigh, (I)m);
}

// atan(n / d) per lane without the division, for any signs (d = 0 gives +-pi/2, n and d both
// 0 NaN): VectorAtan's reduction applied to |n| and |d|.
template <typename V> static inline V VectorAtanOfRatio(V n, V d)
{
    using I = LaneInt<V>;
    const V an = Abs(n), ad = Abs(d);
    const I notLow = an >= ad * 0.41421357f;
    const I notHigh = an <= ad * 2.4142137f;
    const V zero = Splat<V>(0.0f);
    const V qn = (notLow ? -ad : zero) + (notHigh ? an : zero);
    const V qd = (notHigh ? ad : zero) + (notLow ? an : zero);
    return VmAtanReduced(qn, qd, notLow, notHigh, (I)n ^ (I)d);
}

#endif // THRUMWELL_VECTOR_MATH_INL
