// Inline double-precision vector maths of the wide builds (power, exponential, logarithm,
// sine, arctangent) for the double curve shapes and the anti-aliased saturation kernels,
// included inside the build namespace after BuildBegin.inl: the double twins of
// kernels/common/VectorMath.inl.
//
// No table lookups and no division except the logarithm's rational part; special arguments
// are repaired lane by lane with selects.

#ifndef THRUMWELL_VECTOR_MATH_DOUBLE_INL
#define THRUMWELL_VECTOR_MATH_DOUBLE_INL

#if defined(__AVX2__)

// Round to nearest, ties to even, for |x| below 2^51: adding and removing 1.5 * 2^52 leaves
// the rounded value (the kernels never contract this).
static inline VD RoundNearestSmall(VD x)
{
    const VD magic = Splat<VD>(6755399441055744.0);
    return (x + magic) - magic;
}

static inline VD CurveVectorExpDouble(VD t)
{
    const VD n = RoundNearestSmall(t * 1.4426950408889634);
    VD r = Fma(n, Splat<VD>(-0.693145751953125), t);
    r = Fma(n, Splat<VD>(-1.4286068203094173e-06), r);
    const VD r2 = r * r;
    const VD r4 = r2 * r2;
    const VD r8 = r4 * r4;
    const VD a = Fma(r4,
                     Fma(r2, Fma(r, Splat<VD>(0.0001984126984126984), Splat<VD>(0.001388888888888889)),
                         Fma(r, Splat<VD>(0.008333333333333333), Splat<VD>(0.041666666666666664))),
                     Fma(r2, Fma(r, Splat<VD>(0.16666666666666666), Splat<VD>(0.5)), r));
    const VD b = Fma(r2, Fma(r, Splat<VD>(2.505210838544172e-08), Splat<VD>(2.755731922398589e-07)),
                     Fma(r, Splat<VD>(2.7557319223985893e-06), Splat<VD>(2.48015873015873e-05)));
    const VD c = Fma(r, Splat<VD>(1.6059043836821613e-10), Splat<VD>(2.08767569878681e-09));
    const VD e = Fma(r8, Fma(r4, c, b), a);
    const VD scale = (VD)((VUL)(n + 4503599627371519.0) << 52);
    VD y = Fma(e, scale, scale);
    y = t >= 708.39 ? Splat<VD>(__builtin_inf()) : y;
    y = t <= -708.39 ? Splat<VD>(0.0) : y;
    return t != t ? t : y;
}

// The logarithm's shared core: v split into e and a mantissa around 1 (from sqrt(1/2) to
// sqrt(2)), ln v = e ln 2 + ln(1 + z) with z = mantissa - 1 unless the caller has it exactly.
struct CurveLogParts
{
    VUL field;
    VD z, e;
};
static inline CurveLogParts CurveVectorLogSplit(VD v)
{
    const VUL bits = (VUL)v;
    const VUL field = (bits >> 52) & 0x7FFull;
    const VD m = (VD)((bits & 0x000FFFFFFFFFFFFFull) | 0x3FE0000000000000ull);
    const VD biased = (VD)(field | 0x4330000000000000ull) - 0x1p52;
    const VL upper = m > 0.7071067811865476;
    const VD mantissa = upper ? m : m + m;
    return {field, mantissa - 1.0, upper ? biased - 1022.0 : biased - 1023.0};
}
static inline VD CurveVectorLogCore(VD z, VD e)
{
    const VD z2 = z * z;
    const VD z4 = z2 * z2;
    const VD p = Fma(z2, Fma(z, Splat<VD>(4.705791198788817), Splat<VD>(14.498922534161093)),
                     Fma(z4, Fma(z, Splat<VD>(1.0187566380458093e-4), Splat<VD>(0.497494994976747)),
                         Fma(z, Splat<VD>(17.936867850781983), Splat<VD>(7.708387337558854))));
    const VD q = Fma(z2, Fma(z, Splat<VD>(45.227914583753225), Splat<VD>(82.98752669127767)),
                     Fma(z4, (z + 1.0) + 10.287358718916746,
                         Fma(z, Splat<VD>(71.15447506185639), Splat<VD>(23.125162012676533))));
    const VD z3 = z2 * z;
    const VD rational = (z3 * p) / q;
    return Fma(e, Splat<VD>(0.693359375),
               Fma(e, Splat<VD>(-0.00021219444005469057), rational) + Fma(z2, Splat<VD>(-0.5), z));
}

static inline VD CurveVectorLogDouble(VD v)
{
    const CurveLogParts parts = CurveVectorLogSplit(v);
    VD l = CurveVectorLogCore(parts.z, parts.e);
    const VD nan = Splat<VD>(__builtin_nan(""));
    l = v < 2.2250738585072014e-308 ? nan : l;
    l = parts.field == 0ull ? Splat<VD>(-__builtin_inf()) : l;
    l = parts.field == 0x7FFull ? v : l;
    return v == -__builtin_inf() ? nan : l;
}

// ln(1 + u) for u >= 0 (+inf gives +inf, NaN passes): while 1 + u is below sqrt(2) the reduced
// argument is u itself, so no precision is lost where 1 + u rounds.
static inline VD CurveVectorLogOnePlusDouble(VD u)
{
    const VD w = u + 1.0;
    const CurveLogParts parts = CurveVectorLogSplit(w);
    const VD l = CurveVectorLogCore(parts.e == 0.0 ? u : parts.z, parts.e);
    return parts.field == 0x7FFull ? w : l;
}

static inline VD CurveVectorPowDouble(VD x, VD y)
{
    return CurveVectorExpDouble(y * CurveVectorLogDouble(x));
}

// The sine polynomial for |r| <= pi/4 (no range reduction).
static inline VD CurveVectorSinReducedDouble(VD r)
{
    const VD z = r * r;
    const VD z2 = z * z;
    const VD z4 = z2 * z2;
    const VD p = Fma(z2, Fma(z, Splat<VD>(2.7557313621385722e-06), Splat<VD>(-0.0001984126982958954)),
                     Fma(z4, Fma(z, Splat<VD>(1.5896230157654656e-10), Splat<VD>(-2.5050747762857807e-08)),
                         Fma(z, Splat<VD>(0.008333333333322118), Splat<VD>(-0.1666666666666663))));
    return Fma(z * r, p, r);
}

static inline VD CurveVectorSinDouble(VD t)
{
    const VD a = Abs(t);
    auto j32 = TruncToInt(a * 1.2732395447351628);
    j32 = (j32 + 1) & ~1;
    const VD jd = __builtin_convertvector(j32, VD);
    const VL j = __builtin_convertvector(j32, VL);
    VD r = Fma(jd, Splat<VD>(-0.7853981554508209), a);
    r = Fma(jd, Splat<VD>(-7.946627356147928e-09), r);
    r = Fma(jd, Splat<VD>(-3.061616997868383e-17), r);
    const VD z = r * r;
    const VD z2 = z * z;
    const VD z4 = z2 * z2;
    const VD s = CurveVectorSinReducedDouble(r);
    const VD q = Fma(z2, Fma(z, Splat<VD>(-2.755731417929674e-07), Splat<VD>(2.4801587288851704e-05)),
                     Fma(z4, Fma(z, Splat<VD>(-1.1358536521387682e-11), Splat<VD>(2.087570084197473e-09)),
                         Fma(z, Splat<VD>(-0.0013888888888873056), Splat<VD>(0.041666666666666595))));
    const VD c = Fma(z2, q, Fma(z, Splat<VD>(-0.5), Splat<VD>(1.0)));
    VD result = (j & 2) != 0 ? c : s;
    result = j < 0 ? Splat<VD>(0.0) : result;
    result = (VD)((VUL)result ^ (((VUL)t ^ ((VUL)j << 61)) & 0x8000000000000000ull));
    return a < __builtin_inf() ? result : t - t;
}

// Arctangent per lane (Cephes range reduction at tan(3 pi/8) and 0.66, and its rational
// approximation): within two units in the last place; infinities give +-pi/2, NaN passes.
static inline VD CurveVectorAtanDouble(VD t)
{
    const VD a = Abs(t);
    const VL high = a > 2.414213562373095;
    const VL middle = a > 0.66;
    // The reduced argument: -1/a above tan(3 pi/8), (a - 1)/(a + 1) above 0.66, else a.
    const VD x = (high     ? Splat<VD>(-1.0)
                  : middle ? a - 1.0
                           : a) /
                 (high     ? a
                  : middle ? a + 1.0
                           : Splat<VD>(1.0));
    // pi/2 and pi/4 in two parts each.
    const VD offset = high     ? Splat<VD>(1.5707963267948966)
                      : middle ? Splat<VD>(0.7853981633974483)
                               : Splat<VD>(0.0);
    const VD low = high     ? Splat<VD>(6.123233995736766e-17)
                   : middle ? Splat<VD>(3.061616997868383e-17)
                            : Splat<VD>(0.0);
    const VD z = x * x;
    const VD p = Fma(Fma(Fma(Fma(Splat<VD>(-0.8750608600031904), z, Splat<VD>(-16.157537187333652)), z,
                             Splat<VD>(-75.00855792314705)),
                         z, Splat<VD>(-122.88666844901361)),
                     z, Splat<VD>(-64.85021904942025));
    const VD q = Fma(Fma(Fma(Fma(z + 24.858464901423062, z, Splat<VD>(165.02700983169885)), z,
                             Splat<VD>(432.88106049129027)),
                         z, Splat<VD>(485.3903996359137)),
                     z, Splat<VD>(194.5506571482614));
    const VD result = offset + (Fma(x, z * p / q, x) + low);
    return (VD)((VUL)result | ((VUL)t & 0x8000000000000000ull));
}

#endif

#endif // THRUMWELL_VECTOR_MATH_DOUBLE_INL
