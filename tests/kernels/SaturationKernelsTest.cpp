/*
 * Checks the saturation kernels of the SSE2, AVX2 and AVX-512 builds against double-precision
 * references and fixed values. MakeRecord turns a type and an amount into the record a kernel
 * reads, KernelOf fetches the kernel through the selector, and the output is compared with
 * ReferenceVector for the four variants without memory or with MeanOfCurve for the anti-aliased
 * one. The anti-aliased kernels carry a SaturationHistory from one call to the next, so blocks
 * must be fed in order and a new signal needs a fresh history. Other tests need no reference: they
 * check symmetry, continuity, periodicity, silence, or equal bits between two ways of running the
 * same signal.
 */
#include "KernelTestSupport.h"

#include "kernels/saturation/SaturationKernels.h"

#include <cmath>

namespace
{

using namespace kerneltest;

// The order matters. The values index kVariantNames and the columns of the expected selector
// table, and tests use ranges such as variant >= kKnee and variant <= kKneeFold.
enum Variant
{
    kPlain,
    kFold,
    kKnee,
    kKneeFold,
    kAntialiased
};
const char* const kVariantNames[5] = {"plain", "Fold", "Knee", "KneeFold", "Antialiased"};
// Indexed by group number, in the same order as the rows of the selector table and the entries of
// kShapes.
const char* const kGroupNames[7] = {"Sine", "Polynomial",    "Parabola",  "Rational",
                                    "Tanh", "CubicRational", "Arctangent"};

std::string Where(KernelBuild build, int group, int variant)
{
    return BuildName(build) + " " + kGroupNames[group] + " " + kVariantNames[variant];
}

// The group is passed as the type, which works because types 0 to 6 map to the groups of the same
// number. The selector takes the anti-aliased, knee and fold flags and then the type, so kKneeFold
// becomes select(0, 1, 1, group).
SaturationBlockKernel KernelOf(KernelBuild build, int group, int variant)
{
    const auto select = SelectSaturationKernel.Build(build);
    if (variant == kAntialiased)
        return select(1, 0, 0, group);
    // The anti-aliased variant has already returned, so variant >= kKnee means kKnee or kKneeFold
    // here.
    return select(0, variant >= kKnee, variant == kFold || variant == kKneeFold, group);
}

// The record the shaper's set-up stores for a type, from the set-up formulas.
SaturationShaperRecord MakeRecord(int type, double amount, bool antiAliased, float mix = 1.0f,
                                  float bias = 0.0f)
{
    // Both tables are indexed by type, and types 7 and 8 repeat the entries of 1 and 6. Input
    // scale times output scale times the curve's slope at zero is 1, which lets a knee join its
    // straight part without a corner. The parabola has slope 2 at zero, hence 1.0 with 0.5, while
    // the others pair a scale with its reciprocal.
    static const float kIn[9] = {
        1.5707963705062866f, 1.1941919326782227f, 1.0f, 1.0f, 3.1415927410125732f, 3.0f, 6.2831854820251465f,
        1.1941919326782227f, 6.2831854820251465f};
    static const float kOut[9] = {0.6366197466850281f,
                                  0.8373863697052002f,
                                  0.5f,
                                  1.0f,
                                  0.31830987334251404f,
                                  0.3333333432674408f,
                                  0.15915493667125702f,
                                  0.8373863697052002f,
                                  0.15915493667125702f};
    SaturationShaperRecord r;
    r.mix = mix;
    r.bias = bias;
    r.type = type;
    r.amount = float(amount);
    r.antiAliased = antiAliased;
    float k = 1.0f, l = 1.0f;
    r.foldScale = 1.0f;
    // The amount is the knee point A. The curve is squeezed into the remaining width 1 - A by
    // stretching its input by k = 1 / (1 - A) and shrinking its output by l = 1 - A. An amount of
    // 0.5 gives k = 2 and l = 0.5, and an amount near zero leaves both at 1.
    if (amount > 1e-8)
    {
        // Close to 1 the division would blow up, so k falls back to 1. The fold scale below has
        // its own cap at 100000.
        k = amount >= 0.9999999999 ? 1.0f : float(1.0 / (1.0 - amount));
        l = float(1.0 - amount);
        r.foldScale = std::min(k, 100000.0f);
    }
    r.inputScale = kIn[type] * k;
    r.outputScale = kOut[type] * l;
    // The distance from the knee to |x| = 1, and that distance in the curve's input units. The
    // switch evaluates the curve there to find its height at the edge before the gain.
    const float w = float(1.0 - amount);
    const float v = w * r.inputScale;
    const float so = r.outputScale;
    switch (type)
    {
    case 0:
        r.rawEdgeValue = std::sin(v) * so;
        break;
    case 1:
    case 7: {
        // Factored form of v - 0.15 v^2 - 0.15 v^3, evaluated in float like the rest of the
        // record.
        const float q = (v * v) * 0.15f;
        r.rawEdgeValue = (v - (q * v + q)) * so;
        break;
    }
    case 2:
        r.rawEdgeValue = (1.0f - (v - 1.0f) * (v - 1.0f)) * so;
        break;
    case 3:
        // The rational curve takes its numerator from the unscaled w and leaves the output scale
        // out; ValueD follows the same rule.
        r.rawEdgeValue = w / (v * v + 1.0f);
        break;
    case 4:
        r.rawEdgeValue = std::tanh(v) * so;
        break;
    case 5:
        r.rawEdgeValue = ((v * v + 27.0f) * (v * so)) / ((v * v) * 9.0f + 27.0f);
        break;
    default:
        r.rawEdgeValue = std::atan(v) * so;
        break;
    }
    // Normalises the shape so that it reaches 1 at |x| = 1, where knee plus curve add up to amount
    // + rawEdgeValue. For the sine at amount 0.5 the raw edge is 0.6366 * 0.5 = 0.3183, so the
    // gain is 1 / 0.8183 = 1.222 and an input of 0.25 gives 0.3055.
    r.gain = 1.0f / (r.amount + r.rawEdgeValue);
    // The anti-aliased reference multiplies the bare curve's mean by the gain alone, so the output
    // scale has to be part of the gain.
    if (antiAliased)
        r.gain *= r.outputScale;
    r.edgeValue = 1.0f;
    return r;
}

// The group's curve in double on the scaled magnitude m.
double CurveD(int group, double m)
{
    // Expects m >= 0, since the polynomial and the parabola are not odd as written here. Group 3
    // has no case and would fall through to the arctangent, so callers handle it first.
    switch (group)
    {
    case 0:
        return std::sin(m);
    case 1:
        return m - 0.15 * m * m - 0.15 * m * m * m;
    case 2:
        return 1.0 - (m - 1.0) * (m - 1.0);
    case 4:
        return std::tanh(m);
    case 5:
        return m * (m * m + 27.0) / (9.0 * m * m + 27.0);
    default:
        return std::atan(m);
    }
}

// The curve for magnitude w with an output factor (the rational group scales its numerator by
// nothing but the factor).
double ValueD(int group, const SaturationShaperRecord& r, double w, double factor)
{
    if (group == 3)
        return factor * w / (1.0 + (w * r.inputScale) * (w * r.inputScale));
    return CurveD(group, w * r.inputScale) * factor;
}

// Folds a magnitude into 0..1 as a triangle of period 2: even whole parts keep the fraction and
// odd ones mirror it. So 1.25 gives 0.75, 2 gives 0 and 2.5 gives 0.5. The argument must not be
// negative, as a negative fraction would pass through.
double FoldD(double u)
{
    const double n = std::trunc(u);
    const double f = u - n;
    return std::fmod(n, 2.0) != 0.0 ? 1.0 - f : f;
}

// Blends the dry input x with the shaped value s. The bias adds the square of the smaller of |s -
// x| and |s|, which has the same sign for positive and negative inputs and so breaks the symmetry.
// With x = 0.5, s = 0.75, mix 0.5 and bias 0.8, g is 0.25 and the result is 0.5 + (0.25 + 0.05) *
// 0.5 = 0.65. With s = 0 the term vanishes, so silence stays silent.
double MixD(double x, double s, double mix, double bias, bool biasTerm)
{
    const double g = std::min(std::fabs(s - x), std::fabs(s));
    return x + (s - x + (biasTerm ? g * g * bias : 0.0)) * mix;
}

// A vectorised kernel's output for one sample, in double from the record's fields.
double ReferenceVector(int group, int variant, const SaturationShaperRecord& r, float xf)
{
    const double x = xf, a = std::fabs(x), A = r.amount, G = r.gain;
    const double outFactor = group == 3 ? 1.0 : double(r.outputScale);
    // Without a knee the gain can go straight into the factor. With one it must wait until A has
    // been added, because it scales the sum.
    const double plainFactor = group == 3 ? G : double(r.outputScale) * G;
    double v;
    switch (variant)
    {
    case kPlain:
        v = a < 1.0 ? ValueD(group, r, a, plainFactor) : r.edgeValue;
        break;
    case kKnee:
        // Linear with slope G up to the knee, then the curve of the distance past it on top of A.
        // For the sine at A = 0.5, an input of 0.75 gives sin(0.25 * pi) * 0.3183 + 0.5 = 0.7251,
        // and times 1.222 that is 0.8861. From 1 on the edge value holds.
        v = a < A ? G * a : a < 1.0 ? (ValueD(group, r, a - A, outFactor) + A) * G : r.edgeValue;
        break;
    case kFold:
        v = ValueD(group, r, FoldD(a), plainFactor);
        break;
    default:
        // The distance past the knee is measured in units of 1 - A, folded and scaled back, so the
        // shape runs between the knee and 1 and never returns to the linear part. At A = 0.5 an
        // input of 1.25 gives 0.75 * 2 = 1.5, folded to 0.5, which is a distance of 0.25 and the
        // same output as 0.75.
        v = a < A ? G * a : (ValueD(group, r, FoldD((a - A) * r.foldScale) * (1.0 - A), outFactor) + A) * G;
        break;
    }
    const double s = x < 0.0 ? -v : v;
    // These variants apply the bias only above 1e-8, so a negative one has no effect. The
    // anti-aliased reference applies it whatever its sign.
    return MixD(x, s, r.mix, r.bias, double(r.bias) > 1e-8);
}

// The anti-aliased curve in the scaled input d, held at its edge value beyond the edge.
struct AntialiasedShape
{
    double scale, edge;
};
// One entry per group: the scaled input that |x| = 1 maps to at amount 0, and the bare curve's
// value there. The rational curve, for instance, has 1 / (1 + 1) = 0.5 at its edge.
const AntialiasedShape kShapes[7] = {{M_PI / 2, 1.0},
                                     {1.1941918983186133, 0.7248232177119183},
                                     {1.0, 1.0},
                                     {1.0, 0.5},
                                     {M_PI, std::tanh(M_PI)},
                                     {3.0, 1.0},
                                     {2 * M_PI, std::atan(2 * M_PI)}};

// Takes signed input, unlike CurveD, because a step of the signal may cross zero.
double HeldCurve(int group, double d)
{
    const AntialiasedShape& sh = kShapes[group];
    if (std::fabs(d) > sh.scale)
        return std::copysign(sh.edge, d);
    if (group == 3)
        return d / (1.0 + d * d);
    // Writing d * |d| for the square keeps these two curves odd. CurveD's formulas would be wrong
    // for negative d, whereas the curves reached below are odd already.
    if (group == 1 || group == 2)
        return group == 1 ? d - 0.15 * d * std::fabs(d) - 0.15 * d * d * d : 2.0 * d - d * std::fabs(d);
    return CurveD(group, d);
}

// Composite Simpson rule with weights 1, 4, 2, ..., 4, 1. It needs an even number of intervals, so
// n must stay even if it is changed.
double SimpsonD(int group, double lo, double hi)
{
    const int n = 400;
    const double h = (hi - lo) / n;
    double sum = HeldCurve(group, lo) + HeldCurve(group, hi);
    for (int i = 1; i < n; ++i)
        sum += HeldCurve(group, lo + i * h) * (i % 2 ? 4.0 : 2.0);
    return sum * h / 3.0;
}

// The mean of the held curve over [d0, d1] by numerical integration, split at the edges;
// the curve at the midpoint for a step too small to divide by.
double MeanOfCurve(int group, double d0, double d1)
{
    // Matches the limit case of the mean: as the step shrinks, the mean tends to the curve's
    // value, while the quotient below would become 0 / 0.
    if (std::fabs(d1 - d0) <= 1e-10)
        return HeldCurve(group, 0.5 * (d0 + d1));
    const double lo = std::min(d0, d1), hi = std::max(d0, d1);
    const double e = kShapes[group].scale;
    // Holds at most both ends and the two edges. The curve has a corner or a bend where the hold
    // begins, and Simpson's rule loses accuracy across one, so each smooth piece is integrated by
    // itself. Trying -e before e keeps the points ascending.
    double points[4] = {lo, 0, 0, hi};
    int count = 1;
    for (double p : {-e, e})
        if (p > lo && p < hi)
            points[count++] = p;
    points[count++] = hi;
    double integral = 0.0;
    for (int i = 0; i + 1 < count; ++i)
        integral += SimpsonD(group, points[i], points[i + 1]);
    // Dividing by hi - lo makes the mean independent of the direction of the step.
    return integral / (hi - lo);
}

std::vector<float> RandomSignal(std::mt19937& rng, int count, float range)
{
    std::uniform_real_distribution<float> dist(-range, range);
    std::vector<float> x(count);
    for (auto& v : x)
        v = dist(rng);
    return x;
}

// Absolute up to |x| = 1 and relative above, because the dry input enters the mix and its float
// rounding grows with its size.
double Tolerance(double x)
{
    return 1e-5 * std::max(1.0, std::fabs(x));
}

} // namespace

// Compares function pointers only and runs no kernel, so it can look at the tables of all three
// builds whatever the processor supports.
TEST(SaturationSelector, TableOfEveryBuild)
{
// Expands to the table of one build's namespace: a row for each group, with its columns in the
// order of Variant.
#define SATURATION_EXPECTED(ns)                                                                              \
    {                                                                                                        \
        {ns::SaturateSine, ns::SaturateSineFold, ns::SaturateSineKnee, ns::SaturateSineKneeFold,             \
         ns::SaturateSineAntialiased},                                                                       \
            {ns::SaturatePolynomial, ns::SaturatePolynomialFold, ns::SaturatePolynomialKnee,                 \
             ns::SaturatePolynomialKneeFold, ns::SaturatePolynomialAntialiased},                             \
            {ns::SaturateParabola, ns::SaturateParabolaFold, ns::SaturateParabolaKnee,                       \
             ns::SaturateParabolaKneeFold, ns::SaturateParabolaAntialiased},                                 \
            {ns::SaturateRational, ns::SaturateRationalFold, ns::SaturateRationalKnee,                       \
             ns::SaturateRationalKneeFold, ns::SaturateRationalAntialiased},                                 \
            {ns::SaturateTanh, ns::SaturateTanhFold, ns::SaturateTanhKnee, ns::SaturateTanhKneeFold,         \
             ns::SaturateTanhAntialiased},                                                                   \
            {ns::SaturateCubicRational, ns::SaturateCubicRationalFold, ns::SaturateCubicRationalKnee,        \
             ns::SaturateCubicRationalKneeFold, ns::SaturateCubicRationalAntialiased},                       \
            {ns::SaturateArctangent, ns::SaturateArctangentFold, ns::SaturateArctangentKnee,                 \
             ns::SaturateArctangentKneeFold, ns::SaturateArctangentAntialiased},                             \
    }
    // The first index is the number cast to KernelBuild in the loop below, so the rows must follow
    // that enum's order.
    const SaturationBlockKernel expected[3][7][5] = {
        SATURATION_EXPECTED(kernel_sse2),
        SATURATION_EXPECTED(kernel_avx2),
        SATURATION_EXPECTED(kernel_avx512),
    };
#undef SATURATION_EXPECTED
    // Nine types share seven curves: type 7 uses the polynomial kernels and type 8 the arctangent
    // ones.
    const int groupOfType[9] = {0, 1, 2, 3, 4, 5, 6, 1, 6};
    // Flags arrive as bytes and any nonzero value counts as set, so 2 and 255 must select the same
    // kernel as 1.
    const uint8_t flagBytes[] = {0, 1, 2, 255};
    for (int b = 0; b < 3; ++b)
    {
        const auto select = SelectSaturationKernel.Build(KernelBuild(b));
        for (int32_t type : {-1000, -3, -1, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 12, 100, 255})
            for (uint8_t aa : flagBytes)
                for (uint8_t knee : flagBytes)
                    for (uint8_t fold : flagBytes)
                    {
                        const SaturationBlockKernel got = select(aa, knee, fold, type);
                        if (type < 0 || type > 8)
                        {
                            EXPECT_EQ(got, nullptr) << b << " type " << type;
                            continue;
                        }
                        // Anti-aliasing overrides the other two flags. Without it they act as two
                        // bits: knee 2 and fold 255 give 2 + 1 = 3, which is kKneeFold.
                        const int variant = aa ? 4 : (knee ? 2 : 0) + (fold ? 1 : 0);
                        EXPECT_EQ(got, expected[b][groupOfType[type]][variant])
                            << b << " type " << type << " flags " << int(aa) << int(knee) << int(fold);
                    }
    }
    // The slot reaches the selector of the bound build and passes its result on.
    EXPECT_EQ(SelectSaturationKernel(0, 1, 0, 4),
              SelectSaturationKernel.Build(CurrentKernelBuild())(0, 1, 0, 4));
    EXPECT_EQ(SelectSaturationKernel(0, 0, 0, 9), nullptr);
}

KERNEL_BUILD_TEST_SUITE(SaturationKernels);

// Checks fixed outputs that do not come from the reference functions, so a mistake shared by
// kernel and reference would still show here.
TEST_P(SaturationKernels, ValueTablesOfEveryGroup)
{
    const KernelBuild build = GetParam();
    struct Case
    {
        int group, variant;
        double amount;
        float x, y;
    };
    // For the cubic rational at amount 0.25 the raw edge is 0.3333 * 0.75 = 0.25, so the gain is 1
    // / (0.25 + 0.25) = 2. That is why 0.2 gives 0.4 and the knee point 0.25 gives 0.5.
    const Case cases[] = {
        {0, kPlain, 0, 0.5f, 0.70710677f},
        {0, kPlain, 0, -0.25f, -0.38268346f},
        {0, kPlain, 0, 1.0f, 1.0f},
        {0, kPlain, 0, 2.0f, 1.0f},
        {0, kPlain, 0, 0.0f, 0.0f},
        {0, kKnee, 0.5, 0.25f, 0.30550772f},
        {0, kKnee, 0.5, 0.5f, 0.61101544f},
        {0, kKnee, 0.5, 0.75f, 0.886069f},
        {0, kKnee, 0.5, -0.75f, -0.886069f},
        {0, kKnee, 0.5, 1.0f, 1.0f},
        {0, kFold, 0, 1.5f, 0.70710677f},
        {0, kFold, 0, 2.0f, 0.0f},
        {0, kFold, 0, 2.5f, 0.70710677f},
        {0, kFold, 0, 3.0f, 1.0f},
        {0, kFold, 0, -1.5f, -0.70710677f},
        {0, kKneeFold, 0.5, 0.75f, 0.886069f},
        {0, kKneeFold, 0.5, 1.0f, 0.99999994f},
        {0, kKneeFold, 0.5, 1.25f, 0.886069f},
        {0, kKneeFold, 0.5, 1.5f, 0.61101544f},
        {0, kKneeFold, 0.5, 2.0f, 0.99999994f},
        {1, kPlain, 0, 0.5f, 0.70594543f},
        {1, kPlain, 0, -0.5f, -0.70594543f},
        {1, kPlain, 0, 0.25f, 0.38793853f},
        {1, kPlain, 0, 2.0f, 1.0f},
        {1, kKnee, 0.5, 0.25f, 0.31114706f},
        {1, kKnee, 0.5, 0.5f, 0.62229413f},
        {1, kKnee, 0.5, 0.75f, 0.88893384f},
        {1, kKnee, 0.5, 1.0f, 1.0f},
        {1, kFold, 0, 1.0f, 1.0f},
        {1, kFold, 0, 1.5f, 0.70594543f},
        {1, kFold, 0, 2.0f, 0.0f},
        {1, kFold, 0, 3.0f, 1.0f},
        {2, kPlain, 0, 0.5f, 0.75f},
        {2, kPlain, 0, -0.25f, -0.4375f},
        {2, kPlain, 0, 2.0f, 1.0f},
        {2, kKneeFold, 0.5, 1.5f, 0.6666667f},
        {2, kKneeFold, 0.5, 1.25f, 0.9166667f},
        {2, kFold, 0, 1.5f, 0.75f},
        {3, kPlain, 0, 0.5f, 0.8f},
        {3, kPlain, 0, -0.25f, -0.47058824f},
        {3, kPlain, 0, 2.0f, 1.0f},
        {3, kKnee, 0.5, 0.25f, 0.33333334f},
        {3, kKnee, 0.5, 0.75f, 0.93333334f},
        {3, kKnee, 0.5, 1.0f, 1.0f},
        {3, kKneeFold, 0.5, 1.25f, 0.93333334f},
        {3, kKneeFold, 0.5, 1.5f, 0.6666667f},
        {4, kPlain, 0, 0.5f, 0.9205842f},
        {4, kPlain, 0, 2.0f, 1.0f},
        {4, kPlain, 0, -2.0f, -1.0f},
        {4, kFold, 0, 1.25f, 0.98586862f},
        {5, kPlain, 0, 0.5f, 0.9285714f},
        {5, kPlain, 0, -0.25f, -0.6447368f},
        {5, kPlain, 0, 2.0f, 1.0f},
        {5, kKnee, 0.25, 0.2f, 0.4f},
        {5, kKnee, 0.25, 0.25f, 0.5f},
        {5, kKnee, 0.25, 0.625f, 0.9642857f},
        {5, kKnee, 0.25, 1.0f, 1.0f},
        {5, kKneeFold, 0.25, 1.375f, 0.9642857f},
        {5, kKneeFold, 0.25, 1.75f, 0.5f},
        {5, kFold, 0, 1.5f, 0.9285714f},
        {6, kPlain, 0, 0.25f, 0.7104809f},
        {6, kPlain, 0, 0.5f, 0.8936011f},
        {6, kPlain, 0, -0.5f, -0.8936011f},
        {6, kPlain, 0, 0.75f, 0.9637121f},
        {6, kPlain, 0, 2.0f, 1.0f},
        {6, kKnee, 0.5, 0.25f, 0.40820315f},
        {6, kKnee, 0.5, 0.5f, 0.81640631f},
        {6, kKnee, 0.5, 0.75f, 0.9804659f},
        {6, kKnee, 0.5, 1.0f, 1.0f},
        {6, kFold, 0, 2.5f, 0.8936011f},
    };
    for (const Case& c : cases)
    {
        const SaturationShaperRecord r = MakeRecord(c.group, c.amount, false);
        // 23 copies: every vector width of the build and the one-at-a-time samples.
        std::vector<float> in(23, c.x), out(23, 9.0f);
        KernelOf(build, c.group, c.variant)(&r, nullptr, in.data(), out.data(), 23);
        const float tolerance = 2e-6f;
        for (int i = 0; i < 23; ++i)
            ASSERT_NEAR(out[i], c.y, tolerance)
                << Where(build, c.group, c.variant) << " x=" << c.x << " i=" << i;
    }
}

// The record and the input are drawn once per count and then shared by the builds, so their
// outputs can be compared with one another as well as with the reference.
TEST_P(SaturationKernels, EveryKernelMatchesDoubleReferenceOverTheCounts)
{
    std::mt19937 rng(11);
    std::uniform_int_distribution<int> pick(0, 1000);
    const float biases[] = {0.0f, 1e-8f, -0.5f, 0.7f, 2.0f};
    const double amounts[] = {0.25, 0.5, 0.8};
    for (int group = 0; group < 7; ++group)
        for (int variant = kPlain; variant <= kKneeFold; ++variant)
            for (int32_t count : Counts())
            {
                const bool knee = variant == kKnee || variant == kKneeFold;
                // Variants without a knee need amount 0: their formula never adds the amount, yet
                // the gain divides by amount plus edge and would no longer bring the edge to 1.
                const double amount = knee ? amounts[pick(rng) % 3] : 0.0;
                const float mix = pick(rng) % 3 == 0 ? 1.0f : float(pick(rng)) / 1000.0f;
                SaturationShaperRecord r = MakeRecord(group, amount, false, mix, biases[pick(rng) % 5]);
                Guarded<float> in(count, 1 + pick(rng) % 7);
                in.FillRandom(rng, -4.0, 4.0);
                // Filled by the SSE2 pass and read by the later ones, so that pass has to come
                // first.
                std::vector<float> sse2Result;
                for (KernelBuild build : kerneltest::BaselineThen(GetParam()))
                {
                    const SaturationBlockKernel kernel = KernelOf(build, group, variant);
                    Guarded<float> out(count, 3), inPlace(count, 2);
                    std::memcpy(inPlace.data(), in.data(), sizeof(float) * size_t(in.size()));
                    kernel(&r, nullptr, in.data(), out.data(), count);
                    // Reading and writing the same buffer must give the same bits as separate
                    // buffers, which fails if a kernel reads an input again after storing its
                    // output.
                    kernel(&r, nullptr, inPlace.data(), inPlace.data(), count);
                    const std::string where = Where(build, group, variant) + " n=" + std::to_string(count);
                    ASSERT_TRUE(out.GuardsIntact()) << where;
                    ASSERT_TRUE(inPlace.GuardsIntact()) << where;
                    for (int32_t i = 0; i < out.size(); ++i)
                    {
                        const double expected = ReferenceVector(group, variant, r, in[i]);
                        ASSERT_NEAR(out[i], expected, Tolerance(in[i]))
                            << where << " i=" << i << " x=" << in[i];
                        ASSERT_EQ(inPlace[i], out[i]) << where << " i=" << i;
                    }
                    if (build == KernelBuild::SSE2)
                        sse2Result.assign(out.data(), out.data() + out.size());
                    else
                        for (int32_t i = 0; i < out.size(); ++i)
                            ASSERT_NEAR(out[i], sse2Result[i], Tolerance(in[i]))
                                << where << " vs SSE2, i=" << i;
                }
            }
}

TEST_P(SaturationKernels, CountZeroOrLessTouchesNothing)
{
    const KernelBuild build = GetParam();
    for (int group = 0; group < 7; ++group)
        for (int variant = kPlain; variant <= kAntialiased; ++variant)
            for (int32_t count : {0, -1, -5})
            {
                const SaturationShaperRecord r = MakeRecord(group, variant >= kKnee ? 0.5 : 0.0, false);
                // Three different values, all exact in binary, so a cleared, swapped or rewritten
                // field is caught by plain equality.
                SaturationHistory history{0.25, 0.5, 0.75};
                float in[4] = {0.5f, 0.5f, 0.5f, 0.5f}, out[4] = {7, 7, 7, 7};
                KernelOf(build, group, variant)(&r, &history, in, out, count);
                for (float v : out)
                    EXPECT_EQ(v, 7.0f) << Where(build, group, variant);
                EXPECT_EQ(history.previousInput, 0.25);
                EXPECT_EQ(history.previousIntegral, 0.5);
                EXPECT_EQ(history.previousSlope, 0.75);
            }
}

TEST_P(SaturationKernels, CurvesAreOddWithoutBias)
{
    const KernelBuild build = GetParam();
    std::mt19937 rng(5);
    for (int group = 0; group < 7; ++group)
        for (int variant = kPlain; variant <= kKneeFold; ++variant)
        {
            const SaturationShaperRecord r = MakeRecord(group, variant >= kKnee ? 0.3 : 0.0, false);
            std::vector<float> x = RandomSignal(rng, 37, 3.5f), negated(x.size()), y(x.size()), yn(x.size());
            for (size_t i = 0; i < x.size(); ++i)
                negated[i] = -x[i];
            const auto kernel = KernelOf(build, group, variant);
            kernel(&r, nullptr, x.data(), y.data(), 37);
            kernel(&r, nullptr, negated.data(), yn.data(), 37);
            for (size_t i = 0; i < x.size(); ++i)
                ASSERT_EQ(yn[i], -y[i]) << Where(build, group, variant) << " x=" << x[i];
            // A negative zero takes the positive branch and gives zero.
            float zeros[5] = {-0.0f, 0.0f, -0.0f, -0.0f, -0.0f}, out[5];
            kernel(&r, nullptr, zeros, out, 5);
            // The comparison accepts a zero of either sign.
            for (float v : out)
                ASSERT_EQ(v, 0.0f) << Where(build, group, variant);
        }
}

TEST_P(SaturationKernels, KneeIsContinuousAtItsPointAndFoldRepeats)
{
    const KernelBuild build = GetParam();
    for (int group = 0; group < 7; ++group)
    {
        for (int variant : {kKnee, kKneeFold})
            for (double amount : {0.2, 0.5, 0.9})
            {
                const SaturationShaperRecord r = MakeRecord(group, amount, false);
                const float a = r.amount, eps = 1e-4f;
                // Entries 0 to 2 lie just below, at and just above the knee, entries 3 to 5 mirror
                // them, and the rest are filler.
                float in[9] = {a - eps, a, a + eps, -(a - eps), -a, -(a + eps), a, a, a}, out[9];
                KernelOf(build, group, variant)(&r, nullptr, in, out, 9);
                const std::string where = Where(build, group, variant) + " A=" + std::to_string(amount);
                EXPECT_NEAR(out[1], a * r.gain, 1e-6) << where;
                // Slope G on both sides of the knee point.
                EXPECT_NEAR(out[1] - out[0], r.gain * eps, 2e-3 * r.gain * eps + 1e-6) << where;
                // On the curve's side the slope is G only at the knee itself, so the tolerance
                // leaves a little room for the bend over eps and for float rounding.
                EXPECT_NEAR(out[2] - out[1], r.gain * eps, 2e-3 * r.gain * eps + 1e-6) << where;
                EXPECT_EQ(out[4], -out[1]) << where;
            }
        // The fold's period is 2, and 2 (1 - A) past the knee.
        const SaturationShaperRecord plain = MakeRecord(group, 0.0, false);
        const SaturationShaperRecord knee = MakeRecord(group, 0.25, false);
        std::vector<float> x(40), shifted(40), kneeShifted(40), y(40), ys(40), yk(40), yks(40);
        for (int i = 0; i < 40; ++i)
        {
            // Starts at 0.25, the knee point of the second record. Below the knee the output is a
            // straight line that does not repeat, so an earlier start would fail the shifted
            // comparison.
            x[i] = 0.25f + 0.02f * float(i);
            shifted[i] = x[i] + 2.0f;
            // At A = 0.25 the folded width is 0.75, and there and back makes 1.5.
            kneeShifted[i] = x[i] + 1.5f;
        }
        const auto fold = KernelOf(build, group, kFold), kneeFold = KernelOf(build, group, kKneeFold);
        fold(&plain, nullptr, x.data(), y.data(), 40);
        fold(&plain, nullptr, shifted.data(), ys.data(), 40);
        kneeFold(&knee, nullptr, x.data(), yk.data(), 40);
        kneeFold(&knee, nullptr, kneeShifted.data(), yks.data(), 40);
        for (int i = 0; i < 40; ++i)
        {
            // Shifted inputs move by 2 (1.5) but the output adds (1 - mix) x = 0 at mix 1.
            EXPECT_NEAR(ys[i], y[i], 2e-5) << Where(build, group, kFold) << " x=" << x[i];
            EXPECT_NEAR(yks[i], yk[i], 2e-5) << Where(build, group, kKneeFold) << " x=" << x[i];
        }
    }
}

// Runs the anti-aliased kernel over x from history (fresh) and compares every output with the
// curve's mean over its step, mixed as the record says (tolerance relative above |x| = 1).
void ExpectMeansOfTheCurve(KernelBuild build, int group, const SaturationShaperRecord& r,
                           const std::vector<float>& x, float mix, float bias, SaturationHistory& history,
                           const std::string& what)
{
    std::vector<float> y(x.size());
    KernelOf(build, group, kAntialiased)(&r, &history, x.data(), y.data(), int32_t(x.size()));
    // Matches the zero input that a fresh history stands for. A history already used would make
    // the first expected step wrong.
    double previous = 0.0;
    for (size_t i = 0; i < x.size(); ++i)
    {
        const double d = double(x[i]) * kShapes[group].scale;
        const float s = float(MeanOfCurve(group, previous, d)) * r.gain;
        previous = d;
        // A failed assertion leaves only this helper, so the calling test goes on with its next
        // checks.
        ASSERT_NEAR(y[i], MixD(x[i], s, mix, bias, true), 2e-6 * std::max(1.0, std::fabs(double(x[i]))))
            << Where(build, group, kAntialiased) << " " << what << " i=" << i;
    }
}

KERNEL_BUILD_TEST_SUITE(SaturationAntialiased);

TEST_P(SaturationAntialiased, EveryBuildGivesTheMeanOfTheCurveOverEachStep)
{
    const KernelBuild build = GetParam();
    std::mt19937 rng(3);
    for (int group = 0; group < 7; ++group)
    {
        // Varies by group so that full and partial mix and both signs of bias occur. The negative
        // bias matters because here it is not dropped.
        const float mix = group % 2 ? 1.0f : 0.6f, bias = group % 3 == 0 ? -0.4f : 0.8f;
        const SaturationShaperRecord r = MakeRecord(group, 0.0, true, mix, bias);
        std::vector<float> x = RandomSignal(rng, 301, 2.5f);
        for (int i = 50; i < 60; ++i)
            x[i] = x[49]; // a held input
        for (int i = 100; i < 120; ++i)
            x[i] = 0.01f * float(i - 100) + 0.9f; // small steps across the edge
        SaturationHistory history;
        ExpectMeansOfTheCurve(build, group, r, x, mix, bias, history, "");
        // The history keeps the last input already scaled, in double. The kernel must form that
        // product in double too, or the exact comparison fails.
        EXPECT_EQ(history.previousInput, double(x.back()) * kShapes[group].scale);
    }
}

TEST_P(SaturationAntialiased, FirstStepsFromAClearedHistory)
{
    const KernelBuild build = GetParam();
    struct Case
    {
        int group;
        std::vector<float> x, y;
    };
    // These follow from integrals in closed form. A sine stepping from 0 to its edge averages 2 /
    // pi = 0.6366. The rational curve averages ln(2) / 2 over 0..1, and its gain of 2 makes that
    // 0.6931; the step from 1 to -1 then averages to 0 because the curve is odd.
    const Case cases[] = {
        {0, {1.0f}, {0.63661975f}},
        {0, {0.5f}, {0.37292323f}},
        {0, {2.0f, 3.0f}, {0.0f, 1.0f}},
        {1, {1.0f}, {0.6372969f}},
        {2, {1.0f, 2.0f, 3.0f}, {0.6666667f, 0.0f, 1.0f}},
        {3, {1.0f, 3.0f, 3.0f}, {0.6931472f, 1.0f, 1.0f}},
        {3, {1.0f, -1.0f}, {0.6931472f, 0.0f}},
        {4, {1.5f, 2.0f}, {0.0f, 1.0f}},
        {5, {1.0f, 2.0f}, {0.7827975f, 1.0f}},
        {6, {1.0f}, {0.79157454f}},
        // A tiny first sample after a reset stays tiny (no offset in the antiderivative at 0).
        {5, {4e-11f}, {0.0f}},
    };
    for (const Case& c : cases)
    {
        const SaturationShaperRecord r = MakeRecord(c.group, 0.0, true);
        SaturationHistory history;
        std::vector<float> y(c.x.size());
        KernelOf(build, c.group, kAntialiased)(&r, &history, c.x.data(), y.data(), int32_t(y.size()));
        for (size_t i = 0; i < y.size(); ++i)
        {
            // A zero in any place but the last means "not checked", while a zero in last place is
            // a real expectation.
            if (c.y[i] == 0.0f && i + 1 < y.size())
                continue; // an intermediate step whose value the case does not fix
            EXPECT_NEAR(y[i], c.y[i], 2e-6) << Where(build, c.group, kAntialiased) << " i=" << i;
        }
    }
}

// Inputs near the largest float: the steps between them never overflow to infinities or NaN
// (the dry input swamps the shaped value there), and the step back from one is the held edge.
TEST_P(SaturationAntialiased, HugeInputsGiveTheHeldEdge)
{
    const KernelBuild build = GetParam();
    const float x[] = {0.5f, 1e38f, 3e38f, -3e38f, -3e38f, 0.25f};
    // The step from -3e38 to 0.25 lies almost wholly beyond the negative edge, so its mean is -1
    // after the gain. The first entry is filler, which is why the loop starts at 1.
    const float expected[] = {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, -1.0f};
    for (int group = 0; group < 7; ++group)
    {
        const SaturationShaperRecord r = MakeRecord(group, 0.0, true);
        SaturationHistory history;
        float y[6];
        KernelOf(build, group, kAntialiased)(&r, &history, x, y, 6);
        for (int i = 1; i < 6; ++i)
            EXPECT_NEAR(y[i], expected[i], 1e-6) << Where(build, group, kAntialiased) << " i=" << i;
    }
}

// One call over the whole signal and many calls over random parts of 1 to 41 samples must agree to
// the bit, in the outputs and in the final histories. This keeps the result independent of where a
// sample falls within a vector or a block.
TEST_P(SaturationAntialiased, HistoryContinuesAcrossAnySplitOfABlock)
{
    const KernelBuild build = GetParam();
    std::mt19937 rng(17);
    for (int group = 0; group < 7; ++group)
    {
        const SaturationShaperRecord r = MakeRecord(group, 0.0, true, 0.9f, 0.3f);
        const auto kernel = KernelOf(build, group, kAntialiased);
        // Longer than the kernels' pieces, with held stretches (steps too small to divide by).
        const int n = 700;
        std::vector<float> x = RandomSignal(rng, n, 1.8f), whole(n), split(n);
        // Held at x[299] for 20 samples, then one step to zero and held there, so the small-step
        // path is entered and left in mid-signal.
        for (int i = 300; i < 340; ++i)
            x[i] = i < 320 ? x[299] : 0.0f;
        SaturationHistory h1, h2;
        kernel(&r, &h1, x.data(), whole.data(), n);
        for (int start = 0; start < n;)
        {
            const int part = std::min(n - start, 1 + int(rng() % 41));
            kernel(&r, &h2, x.data() + start, split.data() + start, part);
            start += part;
        }
        for (int i = 0; i < n; ++i)
            ASSERT_EQ(split[i], whole[i]) << Where(build, group, kAntialiased) << " i=" << i;
        EXPECT_EQ(h1.previousInput, h2.previousInput);
        EXPECT_EQ(h1.previousIntegral, h2.previousIntegral);
        EXPECT_EQ(h1.previousSlope, h2.previousSlope);
    }
}

TEST_P(SaturationAntialiased, SilenceAfterAnySignalGivesSilence)
{
    const KernelBuild build = GetParam();
    std::mt19937 rng(23);
    for (int group = 0; group < 7; ++group)
        for (float range : {0.5f, 3.0f})
        {
            const SaturationShaperRecord r = MakeRecord(group, 0.0, true, 1.0f, 0.5f);
            std::vector<float> x = RandomSignal(rng, 64, range);
            // Appends 16 zeros after the 64 random samples; the first of them is index 64.
            x.resize(80, 0.0f);
            std::vector<float> y(x.size());
            SaturationHistory history;
            KernelOf(build, group, kAntialiased)(&r, &history, x.data(), y.data(), int32_t(x.size()));
            // The first zero still averages the step down to it; from the second on, silence.
            for (size_t i = 65; i < y.size(); ++i)
                ASSERT_EQ(y[i], 0.0f) << Where(build, group, kAntialiased) << " i=" << i;
            // A held input gives the curve's own value, as the plain kernel does.
            const SaturationShaperRecord plain = MakeRecord(group, 0.0, false);
            const SaturationShaperRecord unbiased = MakeRecord(group, 0.0, true);
            float held[3] = {0.4f, 0.4f, 0.4f}, aa[3], reference[1];
            // The history continues from the silence above, so the first held sample still
            // averages the step from 0 to 0.4. Later ones have no step, and the last is compared.
            KernelOf(build, group, kAntialiased)(&unbiased, &history, held, aa, 3);
            KernelOf(build, group, kPlain)(&plain, nullptr, held, reference, 1);
            EXPECT_NEAR(aa[2], reference[0], 2e-6) << Where(build, group, kAntialiased);
        }
}

// Random walks of steps from far below to far above the curve's width: a closed form that
// cancels for small steps shows here first.
TEST_P(SaturationAntialiased, EveryStepSizeGivesTheMeanOfTheCurve)
{
    const KernelBuild build = GetParam();
    for (int group = 0; group < 7; ++group)
    {
        const SaturationShaperRecord r = MakeRecord(group, 0.0, true, 1.0f, 0.0f);
        for (double stepSize : {1e-7, 1e-5, 1e-3, 1e-2, 0.1, 1.0, 3.0})
        {
            // Seeded anew for each step size, so the walks draw the same random numbers and differ
            // in scale.
            std::mt19937 rng(7);
            std::uniform_real_distribution<double> dist(-1.0, 1.0);
            std::vector<float> x(400);
            double v = 0.0;
            for (auto& s : x)
            {
                v += dist(rng) * stepSize;
                // The limit lies beyond the edge at 1, so larger steps also cross into the held
                // part. A value of 1.35 becomes 2.6 - 1.35 = 1.25.
                if (std::fabs(v) > 1.3) // reflected back inside +-1.3
                    v = std::copysign(2.6, v) - v;
                s = float(v);
            }
            // A new history for each walk, as the helper assumes a previous input of zero.
            SaturationHistory history;
            ExpectMeansOfTheCurve(build, group, r, x, 1.0f, 0.0f, history,
                                  "step " + std::to_string(stepSize));
        }
    }
}

// The AVX-512 build's own anti-aliased sine and rational kernels (built from the same source
// with 8 double lanes) give the AVX2 build's bits exactly, held stretches, huge inputs,
// histories and any split of a block included: so the build keeps them rather than the AVX2
// ones, being faster (bench_saturation, AntialiasedAVX512BesideAVX2).
TEST(SaturationAntialiasedBuilds, AVX512SineAndRationalGiveTheAVX2Bits)
{
    if (!IsRunnable(KernelBuild::AVX512))
        GTEST_SKIP() << "no AVX-512";
    std::mt19937 rng(29);
    for (int group : {0, 3})
        for (float bias : {0.0f, 0.3f})
        {
            const SaturationShaperRecord r = MakeRecord(group, 0.0, true, 0.9f, bias);
            const auto wide = KernelOf(KernelBuild::AVX2, group, kAntialiased);
            const auto widest = KernelOf(KernelBuild::AVX512, group, kAntialiased);
            const int n = 4099;
            std::vector<float> x = RandomSignal(rng, n, 1.8f), a(n), b(n);
            for (int i = 300; i < 340; ++i)
                x[i] = i < 320 ? x[299] : 0.0f;
            // Alternates between 1e30 and -3e4, so the steps are huge in both directions.
            for (int i = 1000; i < 1010; ++i)
                x[i] = i % 2 ? 1e30f : -3e4f;
            // Creeps upward by about 1e-7 per sample, near the limit of float resolution, to
            // exercise very small steps that are not exactly zero.
            for (int i = 2000; i < 2100; ++i)
                x[i] = x[1999] + 1e-7f * float(i - 2000);
            SaturationHistory h1, h2;
            for (int start = 0; start < n;)
            {
                // Both kernels get the same parts, 1 to 67 samples long, each with its own
                // history. Rounding that differed in one part would carry into the next, so the
                // histories are compared at the end as well.
                const int part = std::min(n - start, 1 + int(rng() % 67));
                wide(&r, &h1, x.data() + start, a.data() + start, part);
                widest(&r, &h2, x.data() + start, b.data() + start, part);
                start += part;
            }
            for (int i = 0; i < n; ++i)
                ASSERT_EQ(a[i], b[i]) << kGroupNames[group] << " bias " << bias << " i=" << i;
            EXPECT_EQ(h1.previousInput, h2.previousInput);
            EXPECT_EQ(h1.previousIntegral, h2.previousIntegral);
            EXPECT_EQ(h1.previousSlope, h2.previousSlope);
        }
}
