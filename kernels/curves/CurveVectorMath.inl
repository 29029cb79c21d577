// Inline vector power and sine of the wide builds of the curve shapes, included inside
// the build namespace after CurveKernelSupport.inl. The float routines stand in for the
// shared vector maths of the wide builds until that is available to this family; the
// double routines belong to the double curve shapes.
//
// No table lookups and no division except the double logarithm's rational part; special
// arguments are repaired lane by lane with selects.

#if defined(__AVX2__)

// Round to nearest, ties to even, for |x| below 2^22 (float) or 2^51 (double): adding and
// removing 1.5 * 2^23 (2^52) leaves the rounded value (the kernels never contract this).
static inline VF RoundNearestSmall(VF x)
{
    const VF magic = SplatF(12582912.0f);
    return (x + magic) - magic;
}
static inline VD RoundNearestSmall(VD x)
{
    const VD magic = SplatD(6755399441055744.0);
    return (x + magic) - magic;
}

// e^x per lane; |x| >= 87.3 and infinities go to +inf or 0 by sign, NaN stays.
static inline VF CurveVectorExp(VF x)
{
    const VF n = RoundNearestSmall(x * 1.44269502f);
    VF r = Fma(n, SplatF(-0.693359375f), x);
    r = Fma(n, SplatF(0.000212194442f), r);
    const VF r2 = r * r;
    const VF r4 = r2 * r2;
    const VF s = Fma(r, SplatF(0.166666672f), SplatF(0.5f));
    VF u = Fma(r, SplatF(0.000198412701f), SplatF(0.00138888892f));
    u = Fma(u, r4, s);
    VF v = Fma(r, SplatF(0.00833333377f), SplatF(0.0416666679f));
    v = Fma(v, r2, u);
    const VF p = Fma(v, r2, r);
    const VF scale = (VF)((VU)(n + 8388735.0f) << 23);
    VF y = Fma(p, scale, scale);
    y = x >= 87.3f ? SplatF(__builtin_inff()) : y;
    y = x <= -87.3f ? SplatF(0.0f) : y;
    return x != x ? x : y;
}

// Natural logarithm per lane; zero and subnormals give -inf, negatives and -inf NaN.
static inline VF CurveVectorLog(VF h)
{
    const VU bits = (VU)h;
    const VU field = (bits >> 23) & 0xFFu;
    const VF m = (VF)((bits & 0x007FFFFFu) | 0x3F000000u);
    const VF biased = (VF)(field | 0x4B000000u) - 8388608.0f; // the exponent field as a float
    const VI upper = m > 0.707106769f;
    const VF f = upper ? m - 1.0f : (m - 1.0f) + m;
    const VF e = upper ? biased - 126.0f : biased - 127.0f;
    const VF f2 = f * f;
    const VF f3 = f2 * f;
    const VF f4 = f2 * f2;
    const VF f8 = f4 * f4;
    VF t1 = Fma(f, SplatF(-0.24999994f), SplatF(0.333333313f));
    t1 = Fma(f8, SplatF(0.0703768358f), t1);
    VF t2 = Fma(f, SplatF(-0.166680574f), SplatF(0.200007141f));
    t2 = Fma(t2, f2, t1);
    const VF t3 = Fma(f, SplatF(-0.12420141f), SplatF(0.142493233f));
    VF t4 = Fma(f, SplatF(-0.115146101f), SplatF(0.116769984f));
    t4 = Fma(t4, f2, t3);
    const VF p = Fma(t4, f4, t2);
    VF l = Fma(f2, SplatF(-0.5f), f);
    l = Fma(p, f3, l);
    l = Fma(e, SplatF(-0.000212194442f), l);
    l = Fma(e, SplatF(0.693359375f), l);
    const VF nan = SplatF(__builtin_nanf(""));
    l = h < 1.17549435e-38f ? nan : l;
    l = field == 0u ? SplatF(-__builtin_inff()) : l;
    l = field == 0xFFu ? h : l;
    return h == -__builtin_inff() ? nan : l;
}

static inline VF CurveVectorPow(VF x, VF y)
{
    return CurveVectorExp(y * CurveVectorLog(x));
}

// sin per lane from a reduction by pi/4 in three parts and the two minimax polynomials.
// Finite angles beyond the 32-bit reduction range give 0; infinities and NaN give NaN.
static inline VF CurveVectorSin(VF theta)
{
    const VF x = Abs(theta);
    VI j = TruncToInt(x * 1.2732395f);
    j = (j + 1) & ~1;
    const VF y = ToReal(j);
    const VF r = Fma(y, SplatF(-3.774895e-8f), Fma(y, SplatF(-0.00024187565f), Fma(y, SplatF(-0.78515625f), x)));
    const VF z = r * r;
    const VF c = Fma(z * z, Fma(z * z, SplatF(2.4433157e-5f), Fma(SplatF(-0.0013887316f), z, SplatF(0.041666646f))),
                     Fma(-z, SplatF(0.5f), SplatF(1.0f)));
    const VF s =
        Fma(r * z, Fma(z * z, SplatF(-0.00019515296f), Fma(z, SplatF(0.008332161f), SplatF(-0.16666655f))), r);
    VF result = (j & 2) != 0 ? c : s;
    result = j < 0 ? SplatF(0.0f) : result; // j = INT32_MIN has bit 1 clear: the sine branch
    result = (VF)((VU)result ^ (((VU)theta ^ ((VU)j << 29)) & 0x80000000u));
    return x < __builtin_inff() ? result : theta - theta;
}

// ---- Double precision ----

static inline VD CurveVectorExpDouble(VD t)
{
    const VD n = RoundNearestSmall(t * 1.4426950408889634);
    VD r = Fma(n, SplatD(-0.693145751953125), t);
    r = Fma(n, SplatD(-1.4286068203094173e-06), r);
    const VD r2 = r * r;
    const VD r4 = r2 * r2;
    const VD r8 = r4 * r4;
    const VD a = Fma(r4,
                     Fma(r2, Fma(r, SplatD(0.0001984126984126984), SplatD(0.001388888888888889)),
                         Fma(r, SplatD(0.008333333333333333), SplatD(0.041666666666666664))),
                     Fma(r2, Fma(r, SplatD(0.16666666666666666), SplatD(0.5)), r));
    const VD b = Fma(r2, Fma(r, SplatD(2.505210838544172e-08), SplatD(2.755731922398589e-07)),
                     Fma(r, SplatD(2.7557319223985893e-06), SplatD(2.48015873015873e-05)));
    const VD c = Fma(r, SplatD(1.6059043836821613e-10), SplatD(2.08767569878681e-09));
    const VD e = Fma(r8, Fma(r4, c, b), a);
    const VD scale = (VD)((VUL)(n + 4503599627371519.0) << 52);
    VD y = Fma(e, scale, scale);
    y = t >= 708.39 ? SplatD(__builtin_inf()) : y;
    y = t <= -708.39 ? SplatD(0.0) : y;
    return t != t ? t : y;
}

static inline VD CurveVectorLogDouble(VD v)
{
    const VUL bits = (VUL)v;
    const VUL field = (bits >> 52) & 0x7FFull;
    const VD m = (VD)((bits & 0x000FFFFFFFFFFFFFull) | 0x3FE0000000000000ull);
    const VD biased = (VD)(field | 0x4330000000000000ull) - 0x1p52;
    const VL upper = m > 0.7071067811865476;
    const VD mantissa = upper ? m : m + m;
    const VD z = mantissa - 1.0;
    const VD e = upper ? biased - 1022.0 : biased - 1023.0;
    const VD z2 = z * z;
    const VD z4 = z2 * z2;
    const VD p = Fma(z2, Fma(z, SplatD(4.705791198788817), SplatD(14.498922534161093)),
                     Fma(z4, Fma(z, SplatD(1.0187566380458093e-4), SplatD(0.497494994976747)),
                         Fma(z, SplatD(17.936867850781983), SplatD(7.708387337558854))));
    const VD q = Fma(z2, Fma(z, SplatD(45.227914583753225), SplatD(82.98752669127767)),
                     Fma(z4, mantissa + 10.287358718916746,
                         Fma(z, SplatD(71.15447506185639), SplatD(23.125162012676533))));
    const VD z3 = z2 * z;
    const VD rational = (z3 * p) / q;
    VD l = Fma(e, SplatD(0.693359375),
               Fma(e, SplatD(-0.00021219444005469057), rational) + Fma(z2, SplatD(-0.5), z));
    const VD nan = SplatD(__builtin_nan(""));
    l = v < 2.2250738585072014e-308 ? nan : l;
    l = field == 0ull ? SplatD(-__builtin_inf()) : l;
    l = field == 0x7FFull ? v : l;
    return v == -__builtin_inf() ? nan : l;
}

static inline VD CurveVectorPowDouble(VD x, VD y)
{
    return CurveVectorExpDouble(y * CurveVectorLogDouble(x));
}

static inline VD CurveVectorSinDouble(VD t)
{
    const VD a = Abs(t);
    VIh j32 = TruncToInt(a * 1.2732395447351628);
    j32 = (j32 + 1) & ~1;
    const VD jd = ToReal(j32);
    const VL j = Widen(j32);
    VD r = Fma(jd, SplatD(-0.7853981554508209), a);
    r = Fma(jd, SplatD(-7.946627356147928e-09), r);
    r = Fma(jd, SplatD(-3.061616997868383e-17), r);
    const VD z = r * r;
    const VD z2 = z * z;
    const VD z4 = z2 * z2;
    const VD p = Fma(z2, Fma(z, SplatD(2.7557313621385722e-06), SplatD(-0.0001984126982958954)),
                     Fma(z4, Fma(z, SplatD(1.5896230157654656e-10), SplatD(-2.5050747762857807e-08)),
                         Fma(z, SplatD(0.008333333333322118), SplatD(-0.1666666666666663))));
    const VD s = Fma(z * r, p, r);
    const VD q = Fma(z2, Fma(z, SplatD(-2.755731417929674e-07), SplatD(2.4801587288851704e-05)),
                     Fma(z4, Fma(z, SplatD(-1.1358536521387682e-11), SplatD(2.087570084197473e-09)),
                         Fma(z, SplatD(-0.0013888888888873056), SplatD(0.041666666666666595))));
    const VD c = Fma(z2, q, Fma(z, SplatD(-0.5), SplatD(1.0)));
    VD result = (j & 2) != 0 ? c : s;
    result = j < 0 ? SplatD(0.0) : result;
    result = (VD)((VUL)result ^ (((VUL)t ^ ((VUL)j << 61)) & 0x8000000000000000ull));
    return a < __builtin_inf() ? result : t - t;
}

#endif
