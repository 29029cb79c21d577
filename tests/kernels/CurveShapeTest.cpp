// Curve-shape evaluators: every kernel in every build against the double reference of its
// formula, over the count table, misaligned, in place, with guards; ramp and input forms,
// float and double twins and the builds against each other; the shapes' edge values.
#include "CurveShapeCases.h"
#include "KernelTestSupport.h"

#include "kernels/KernelSlotNumbers.h"
#include "kernels/curves/CurveShapes.h"

#include <cmath>

using namespace curvetest;
using kerneltest::BuildName;
using kerneltest::Counts;
using kerneltest::Guarded;

namespace
{

// Allowed distance from the reference interval: a few units of the float (double)
// rounding of the terms that make up the value.
double Tolerance(const Ref& r, Arith arith)
{
    // The slack scales with r.mag, the size of the terms, because terms that cancel leave a small
    // value carrying their full rounding. With mag 1 it is about 4.8e-7 for Single and 1.8e-15 for
    // Double; the tiny constants keep it above zero when mag is 0.
    return arith == Arith::Single ? 8 * 0x1p-24 * r.mag + 1e-30 : 16 * 0x1p-53 * r.mag + 1e-300;
}

::testing::AssertionResult Matches(double got, const Ref& r, Arith arith)
{
    // A NaN lower bound marks an input whose right answer is NaN. Otherwise both comparisons must
    // hold, and since they are false for a NaN, an unexpected NaN fails here too.
    if (std::isnan(r.lo) ? std::isnan(got)
                         : (got >= r.lo - Tolerance(r, arith) && got <= r.hi + Tolerance(r, arith)))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "got " << got << ", expected [" << r.lo << ", " << r.hi << "] +- " << Tolerance(r, arith);
}

// Dyadic ramps: every position is exact whichever way a build accumulates it, so the
// discontinuous shapes have one right answer per element.
constexpr double kRampStart = -0.5;
// Position i is (i - 64) / 128, which float and double hold exactly while i - 64 fits in 24 bits.
// Element 64 lies on 0 and element 192 on 1, so jumps at such positions are hit precisely.
constexpr double kRampStep = 1.0 / 128;

std::string Where(const ShapeCase& c, KernelBuild build, int32_t count)
{
    return c.name + " " + BuildName(build) + " n=" + std::to_string(count);
}

} // namespace

KERNEL_BUILD_TEST_SUITE(CurveShapeBuilds);

// The reference is evaluated at in[i], the float already stored, so rounding a random position to
// float is not charged to the kernel; Matches sees the error of the evaluation itself.
TEST_P(CurveShapeBuilds, FloatInputKernelsMatchReference)
{
    const KernelBuild build = GetParam();
    // The fixed seed repeats the same inputs, but one generator serves the whole loop nest: adding
    // a case or a count shifts the inputs of those that follow.
    std::mt19937 rng(11);
    for (const ShapeCase& c : AllCases())
        for (int32_t count : Counts())
        {
            Guarded<float> in(count, 1), out(count, 3);
            // The range spills over [0, 1] on both sides, so clamping and further periods of the
            // repeating shapes are sampled too.
            in.FillRandom(rng, -0.5, 2.5);
            c.input->Build(build)(c.block.data(), out.data(), in.data(), count);
            for (int32_t i = 0; i < out.size(); ++i)
                ASSERT_TRUE(Matches(out[i], c.reference(c.block.data(), in[i], Arith::Single), Arith::Single))
                    << Where(c, build, count) << " x=" << in[i] << " i=" << i;
            ASSERT_TRUE(out.GuardsIntact()) << Where(c, build, count);
            ASSERT_TRUE(in.GuardsIntact()) << Where(c, build, count);
        }
}

TEST_P(CurveShapeBuilds, DoubleInputKernelsMatchReference)
{
    const KernelBuild build = GetParam();
    std::mt19937 rng(12);
    for (const ShapeCase& c : AllCases())
        for (int32_t count : Counts())
        {
            Guarded<double> in(count, 1), out(count, 3);
            in.FillRandom(rng, -0.5, 2.5);
            c.inputDouble->Build(build)(c.block.data(), out.data(), in.data(), count);
            for (int32_t i = 0; i < out.size(); ++i)
                ASSERT_TRUE(Matches(out[i], c.reference(c.block.data(), in[i], Arith::Double), Arith::Double))
                    << Where(c, build, count) << " x=" << in[i] << " i=" << i;
            ASSERT_TRUE(out.GuardsIntact()) << Where(c, build, count);
        }
}

TEST_P(CurveShapeBuilds, RampKernelsMatchReference)
{
    const KernelBuild build = GetParam();
    for (const ShapeCase& c : AllCases())
    {
        // The two-part shapes come without ramp kernels, and a null ramp stands for both twins:
        // rampDouble is used below without a check of its own.
        if (!c.ramp)
            continue;
        for (int32_t count : Counts())
        {
            Guarded<float> out(count, 3);
            Guarded<double> outDouble(count, 1);
            // Start and step are passed as doubles to the float kernel too; whether its positions
            // are rounded to float depends on the shape, which c.floatRampPositions records.
            c.ramp->Build(build)(c.block.data(), out.data(), kRampStart, kRampStep, count);
            c.rampDouble->Build(build)(c.block.data(), outDouble.data(), kRampStart, kRampStep, count);
            for (int32_t i = 0; i < out.size(); ++i)
            {
                // Multiplying gives the same x that repeated adding reaches, as neither rounds for
                // these constants. With rounding, an element next to a jump could land on the
                // other level.
                const double x = kRampStart + i * kRampStep;
                ASSERT_TRUE(Matches(out[i], c.reference(c.block.data(), x, Arith::Single), Arith::Single))
                    << Where(c, build, count) << " float x=" << x;
                ASSERT_TRUE(
                    Matches(outDouble[i], c.reference(c.block.data(), x, Arith::Double), Arith::Double))
                    << Where(c, build, count) << " double x=" << x;
            }
            ASSERT_TRUE(out.GuardsIntact()) << Where(c, build, count);
            ASSERT_TRUE(outDouble.GuardsIntact()) << Where(c, build, count);
        }
    }
}

// A step that is no binary fraction: the accumulated positions drift from start + i * step
// by rounding only, which the smooth shapes turn into a bounded value error.
TEST_P(CurveShapeBuilds, RampsWithInexactStepStayWithinAccumulatedRounding)
{
    const KernelBuild build = GetParam();
    const double start = 0.1, step = 0.0037;
    const int32_t count = 1025;
    for (const ShapeCase& c : AllCases())
    {
        // Shapes with jumps are left out because a position off by one rounding can fall on the
        // other side of a jump, where the error is the height of the jump and no drift bound
        // covers it.
        if (!c.ramp || !c.continuous)
            continue;
        {
            std::vector<float> out(count);
            std::vector<double> outDouble(count);
            c.ramp->Build(build)(c.block.data(), out.data(), start, step, count);
            c.rampDouble->Build(build)(c.block.data(), outDouble.data(), start, step, count);
            for (int32_t i = 0; i < count; ++i)
            {
                const double x = start + i * step;
                // Allows for i additions, plus four spare, that round by at most 2^-52 of the
                // largest position reached. At i = 1000 this is 1004 * 2.2e-16 * 3.8, about
                // 8.5e-13.
                const double drift = (i + 4) * 0x1p-52 * (std::fabs(start) + i * std::fabs(step));
                for (Arith arith : {Arith::Single, Arith::Double})
                {
                    // Starts as an empty interval, low end at +infinity and high end at -infinity,
                    // so the first fmin and fmax replace both ends.
                    Ref r{INFINITY, -INFINITY, 0};
                    for (double xx : {x - drift, x, x + drift})
                    {
                        // The cast comes after the drift is added: a tiny drift can tip the
                        // position to the neighbouring float, which moves it far more than the
                        // drift itself.
                        const double position =
                            arith == Arith::Single && c.floatRampPositions ? float(xx) : xx;
                        const Ref one = c.reference(c.block.data(), position, arith);
                        r = {std::fmin(r.lo, one.lo), std::fmax(r.hi, one.hi), std::fmax(r.mag, one.mag)};
                    }
                    const double got = arith == Arith::Single ? out[i] : outDouble[i];
                    ASSERT_TRUE(Matches(got, r, arith)) << Where(c, build, count) << " i=" << i;
                }
            }
        }
    }
}

TEST_P(CurveShapeBuilds, InPlaceEqualsSeparateArrays)
{
    const KernelBuild build = GetParam();
    std::mt19937 rng(13);
    const int32_t count = 77;
    for (const ShapeCase& c : AllCases())
    {
        Guarded<float> in(count), separate(count), inPlace(count);
        in.FillRandom(rng, -0.5, 2.5);
        std::copy(in.data(), in.data() + count, inPlace.data());
        c.input->Build(build)(c.block.data(), separate.data(), in.data(), count);
        c.input->Build(build)(c.block.data(), inPlace.data(), inPlace.data(), count);
        // Compares bits instead of values: NaN results count as equal when their bits match, and
        // 0.0 against -0.0 counts as a difference.
        EXPECT_EQ(0, std::memcmp(separate.data(), inPlace.data(), sizeof(float) * count))
            << c.name << " " << BuildName(build);

        Guarded<double> inD(count), separateD(count), inPlaceD(count);
        inD.FillRandom(rng, -0.5, 2.5);
        std::copy(inD.data(), inD.data() + count, inPlaceD.data());
        c.inputDouble->Build(build)(c.block.data(), separateD.data(), inD.data(), count);
        c.inputDouble->Build(build)(c.block.data(), inPlaceD.data(), inPlaceD.data(), count);
        EXPECT_EQ(0, std::memcmp(separateD.data(), inPlaceD.data(), sizeof(double) * count))
            << c.name << " " << BuildName(build) << " double";
    }
}

// The ramp kernels that round their positions to float compute exactly what the input
// kernel computes on those floats; the others (double positions) agree to rounding.
TEST_P(CurveShapeBuilds, RampAndInputFormsAgree)
{
    const KernelBuild build = GetParam();
    for (const ShapeCase& c : AllCases())
    {
        if (!c.ramp)
            continue;
        for (int32_t count : {3, 16, 37, 512})
        {
            std::vector<float> positions(count), fromRamp(count), fromInput(count);
            std::vector<double> positionsD(count), fromRampD(count), fromInputD(count);
            for (int32_t i = 0; i < count; ++i)
            {
                positionsD[i] = kRampStart + i * kRampStep;
                positions[i] = float(positionsD[i]);
            }
            c.ramp->Build(build)(c.block.data(), fromRamp.data(), kRampStart, kRampStep, count);
            c.input->Build(build)(c.block.data(), fromInput.data(), positions.data(), count);
            c.rampDouble->Build(build)(c.block.data(), fromRampD.data(), kRampStart, kRampStep, count);
            c.inputDouble->Build(build)(c.block.data(), fromInputD.data(), positionsD.data(), count);
            for (int32_t i = 0; i < count; ++i)
            {
                const Ref r = c.reference(c.block.data(), positionsD[i], Arith::Single);
                // Equality is demanded where the ramp works on float positions, as the input
                // kernel does. With double positions the two round differently, and as both may be
                // off by one tolerance in opposite directions, the slack is doubled.
                if (c.floatRampPositions)
                    ASSERT_EQ(fromRamp[i], fromInput[i]) << Where(c, build, count) << " i=" << i;
                else
                    ASSERT_NEAR(fromRamp[i], fromInput[i], 2 * Tolerance(r, Arith::Single))
                        << Where(c, build, count) << " i=" << i;
                const Ref rd = c.reference(c.block.data(), positionsD[i], Arith::Double);
                // The width rd.hi - rd.lo is added because two results that both lie in the
                // reference interval may still sit at its opposite ends.
                ASSERT_NEAR(fromRampD[i], fromInputD[i], 2 * Tolerance(rd, Arith::Double) + (rd.hi - rd.lo))
                    << Where(c, build, count) << " double i=" << i;
            }
        }
    }
}

// Float and double twins evaluate the same shape: they differ by the float twin's
// rounding (of fields, positions and arithmetic) only.
TEST_P(CurveShapeBuilds, FloatAndDoubleTwinsAgree)
{
    const KernelBuild build = GetParam();
    const int32_t count = 515;
    for (const ShapeCase& c : AllCases())
    {
        std::vector<float> positions(count), single(count);
        std::vector<double> positionsD(count), twin(count);
        for (int32_t i = 0; i < count; ++i)
        {
            positionsD[i] = kRampStart + i * kRampStep;
            positions[i] = float(positionsD[i]);
        }
        c.input->Build(build)(c.block.data(), single.data(), positions.data(), count);
        c.inputDouble->Build(build)(c.block.data(), twin.data(), positionsD.data(), count);
        for (int32_t i = 0; i < count; ++i)
        {
            const Ref r = c.reference(c.block.data(), positionsD[i], Arith::Single);
            const Ref rd = c.reference(c.block.data(), positionsD[i], Arith::Double);
            // Rounding a field to float moves it by up to 2^-24 of its size. With r.mag and the
            // twin's value both 1 the allowance is 2 * 2^-24 * 2, about 2.4e-7, on top of the
            // arithmetic tolerance.
            const double fieldRounding =
                2 * 0x1p-24 * (r.mag + std::fabs(twin[i])); // fields rounded to float
            ASSERT_NEAR(single[i], twin[i],
                        Tolerance(r, Arith::Single) + fieldRounding + (r.hi - r.lo) + (rd.hi - rd.lo))
                << Where(c, build, count) << " x=" << positionsD[i];
        }
    }
}

TEST_P(CurveShapeBuilds, WideBuildsAgreeWithBaseline)
{
    const KernelBuild build = GetParam();
    const int32_t count = 1031;
    std::mt19937 rng(14);
    for (const ShapeCase& c : AllCases())
    {
        std::vector<float> in(count);
        std::vector<double> inD(count);
        std::uniform_real_distribution<double> dist(-0.5, 2.5);
        // The chained assignment hands the rounded float on to inD, so both twins work at the same
        // position, one that float holds exactly.
        for (int32_t i = 0; i < count; ++i)
            inD[i] = in[i] = float(dist(rng));
        std::vector<float> base(count);
        std::vector<double> baseD(count);
        c.input->Build(KernelBuild::SSE2)(c.block.data(), base.data(), in.data(), count);
        c.inputDouble->Build(KernelBuild::SSE2)(c.block.data(), baseD.data(), inD.data(), count);
        {
            std::vector<float> wide(count);
            std::vector<double> wideD(count);
            c.input->Build(build)(c.block.data(), wide.data(), in.data(), count);
            c.inputDouble->Build(build)(c.block.data(), wideD.data(), inD.data(), count);
            for (int32_t i = 0; i < count; ++i)
            {
                const Ref r = c.reference(c.block.data(), in[i], Arith::Single);
                const Ref rd = c.reference(c.block.data(), inD[i], Arith::Double);
                ASSERT_NEAR(wide[i], base[i], 2 * Tolerance(r, Arith::Single) + (r.hi - r.lo))
                    << Where(c, build, count) << " x=" << in[i];
                ASSERT_NEAR(wideD[i], baseD[i], 2 * Tolerance(rd, Arith::Double) + (rd.hi - rd.lo))
                    << Where(c, build, count) << " double x=" << inD[i];
            }
        }
    }
}

namespace
{
// One shape at one position with a known answer. The kernel pointers refer to kernel objects
// defined elsewhere and own nothing; a row gives both twins of the ramp form or neither.
struct Edge
{
    const char* what;
    // Holds the fields as doubles for both twins. The kernels get a pointer without a length, so a
    // row with too few fields would make them read past the end.
    std::vector<double> block;
    CurveInputKernel* input;
    CurveInputKernelDouble* inputDouble;
    CurveRampKernel* ramp; // null for the two-part shapes
    CurveRampKernelDouble* rampDouble;
    double x;
    double expected;
    double tolerance; // relative to max(|expected|, 1); 0: exact (float twin: the float of expected)
};

// Evaluates x in one build through both forms and both twins, in a block long enough to
// reach the vector loops, their narrower steps and the scalar tail.
void CheckEdge(const Edge& e, KernelBuild build)
{
    const int32_t count = 16 + 8 + 4 + 3;
    const double slackD = e.tolerance * std::fmax(std::fabs(e.expected), 1.0);
    // A zero tolerance demands equality from the float twin too. Otherwise its slack is at least 4
    // * 2^-24, about 2.4e-7 for values up to 1, because a tolerance such as 1e-15 is beyond float.
    const double slackF =
        e.tolerance == 0 ? 0 : std::fmax(slackD, 4 * 0x1p-24 * std::fmax(std::fabs(e.expected), 1.0));
    // An exact row compares with what float can hold: for 0.1 the float twin must return 0.1f,
    // which is about 0.1000000015 as a double.
    const double expectedF = e.tolerance == 0 ? double(float(e.expected)) : e.expected;
    std::vector<float> in(count, float(e.x)), out(count);
    std::vector<double> inD(count, e.x), outD(count);
    e.input->Build(build)(e.block.data(), out.data(), in.data(), count);
    e.inputDouble->Build(build)(e.block.data(), outD.data(), inD.data(), count);
    for (int32_t i = 0; i < count; ++i)
    {
        EXPECT_NEAR(out[i], expectedF, slackF) << e.what << " float " << BuildName(build) << " i=" << i;
        EXPECT_NEAR(outD[i], e.expected, slackD) << e.what << " double " << BuildName(build) << " i=" << i;
    }
    if (!e.ramp)
        return;
    // Step 0 keeps the ramp standing on x, so the expected values of the input form apply
    // unchanged. Shapes that fill their positions first take their tiny-step path here.
    e.ramp->Build(build)(e.block.data(), out.data(), e.x, 0.0, count);
    e.rampDouble->Build(build)(e.block.data(), outD.data(), e.x, 0.0, count);
    for (int32_t i = 0; i < count; ++i)
    {
        EXPECT_NEAR(out[i], expectedF, slackF) << e.what << " float ramp " << BuildName(build) << " i=" << i;
        EXPECT_NEAR(outD[i], e.expected, slackD)
            << e.what << " double ramp " << BuildName(build) << " i=" << i;
    }
}
} // namespace

TEST_P(CurveShapeBuilds, EdgeValues)
{
    const double E = std::exp(1.2);
    // Fields 2 and 3 are the start value 0.25 and the range 0.5, so b = 0 gives 0.25 and b = 1
    // gives 0.75. A position beyond 1 gives 0.75, and so does a negative one: it does not fall
    // back to the start value.
    const std::vector<double> power = {0.0, 1.0, 0.25, 0.5, E, 1 / E};
    const std::vector<double> straightPower = {0.0, 1.0, 0.25, 0.5, 1.0, 1.0};
    // The position is scaled by 4, truncated and multiplied by 0.25: 0.99 gives trunc(3.96) = 3
    // and so 0.75, while -0.1 gives trunc(-0.4) = 0 and so 0.0, where a floor would give -0.25.
    const std::vector<double> stairs = {1.0, 0.0, 0.0, 0.25, 4.0, 0.25};
    // Base 1 and height 0.5 with u = x: -0.5 truncates to 0 and gives 1.0, -1.5 truncates to -1
    // and gives 0.5, 2.7 truncates to 2 and gives 2.0. The step around zero is therefore two units
    // wide.
    const std::vector<double> stairsAroundZero = {0.0, 0.0, 1.0, 1.0, 1.0, 0.5};
    // The level follows the parity of the truncated position: 0.999 and 2.0 (even) give 0.3, 1.0
    // and 1.5 (odd) give 0.8. Truncation also makes -0.5 even and -1.5 odd, where a floor would
    // swap their levels.
    const std::vector<double> pulse = {0.0, 0.0, 0.3, 0.8, 1.0, 1.0};
    // The value is 0.1 + 0.9 times the fraction above the floor. Here negative positions are
    // floored, not truncated: u = -0.25 has the fraction 0.75 and gives 0.775.
    const std::vector<double> saw = {0.0, 0.0, 0.1, 0.9, 1.0};
    const std::vector<double> triangle = {0.0, 0.0, 0.1, 0.9, 0.0, 1.0};
    // The two rows fit 0.5 - 0.4 * cos(3 * (x - 0.25)): at x = 0.25 the cosine is 1 and the value
    // 0.1; pi / 3 further on the angle is pi and the value 0.9.
    const std::vector<double> sine = {0.0, 0.25, 0.5, 0.4, 0.0, 3.0};
    // With these fields t = 0.8 / 0.6 - sqrt(0.64 - 0.6 * x) / 0.6 and the value is 0.6 * t^2 +
    // 0.4 * t. At x = 1 the root is 0.2, so t = 1. At x = 2 the radicand is -0.56; taken as 0 it
    // leaves t = 4 / 3 and the value 1.6.
    const std::vector<double> bezier = {0.6, 0.4, 0.0, 0.0, 0.0, 0.8 / 0.6, 0.64, -0.6, -1 / 0.6};
    const std::vector<double> quarticUp = QuarticBlock(0.0, 0.0, 1.0, 1.0, 1.0);    // y = x^4
    const std::vector<double> quarticDown = QuarticBlock(0.0, 0.0, 1.0, 1.0, -1.0); // y = 1 - (1 - x)^4
    // Constant parts make the choice at the knot visible: x = 0.5 must already give 2, so the knot
    // belongs to the second part.
    const std::vector<double> splitQuartic =
        Joined({0, 0, 0, 0, 0, 1.0}, {0, 0, 0, 0, 0, 2.0}, 0.5); // constant parts 1 and 2
    const std::vector<double> splitPower = Joined({0, 1, 1.0, 0, 1, 1}, {0, 1, 2.0, 0, 1, 1}, 0.5);
    const double pi = 3.141592653589793;

    // Rows are positional: name, block, the input pair, the ramp pair, then x, expected value and
    // tolerance. The cubic's fields run from the highest power down, so at x = 2 it is 1 * 8 - 2 *
    // 4 + 0.5 * 2 + 0.25 = 1.25.
    const Edge edges[] = {
        {"linear",
         {0.0, 0.5, 2.0},
         &EvaluateLinear,
         &EvaluateLinearDouble,
         &EvaluateLinearRamp,
         &EvaluateLinearRampDouble,
         1.0,
         2.5,
         0},
        {"quadratic a1 0.1 keeps its rounding",
         {0.0, 0.1, 0.0},
         &EvaluateQuadratic,
         &EvaluateQuadraticDouble,
         &EvaluateQuadraticRamp,
         &EvaluateQuadraticRampDouble,
         1.0,
         0.1,
         0},
        {"bezier start", bezier, &EvaluateQuadraticBezier, &EvaluateQuadraticBezierDouble,
         &EvaluateQuadraticBezierRamp, &EvaluateQuadraticBezierRampDouble, 0.0, 0.0, 1e-14},
        {"bezier end", bezier, &EvaluateQuadraticBezier, &EvaluateQuadraticBezierDouble,
         &EvaluateQuadraticBezierRamp, &EvaluateQuadraticBezierRampDouble, 1.0, 1.0, 1e-7},
        {"bezier negative radicand", bezier, &EvaluateQuadraticBezier, &EvaluateQuadraticBezierDouble,
         &EvaluateQuadraticBezierRamp, &EvaluateQuadraticBezierRampDouble, 2.0, 1.6, 1e-14},
        {"cubic",
         {1.0, -2.0, 0.5, 0.25},
         &EvaluateCubic,
         &EvaluateCubicDouble,
         &EvaluateCubicRamp,
         &EvaluateCubicRampDouble,
         2.0,
         1.25,
         0},
        {"quartic up start", quarticUp, &EvaluateQuartic, &EvaluateQuarticDouble, &EvaluateQuarticRamp,
         &EvaluateQuarticRampDouble, 0.0, 0.0, 0},
        {"quartic up middle", quarticUp, &EvaluateQuartic, &EvaluateQuarticDouble, &EvaluateQuarticRamp,
         &EvaluateQuarticRampDouble, 0.5, 0.0625, 0},
        {"quartic up end", quarticUp, &EvaluateQuartic, &EvaluateQuarticDouble, &EvaluateQuarticRamp,
         &EvaluateQuarticRampDouble, 1.0, 1.0, 1e-15},
        {"quartic down middle", quarticDown, &EvaluateQuartic, &EvaluateQuarticDouble, &EvaluateQuarticRamp,
         &EvaluateQuarticRampDouble, 0.5, 0.9375, 1e-15},
        {"split quartic at knot", splitQuartic, &EvaluateSplitQuartic, &EvaluateSplitQuarticDouble, nullptr,
         nullptr, 0.5, 2.0, 0},
        {"split quartic below knot", splitQuartic, &EvaluateSplitQuartic, &EvaluateSplitQuarticDouble,
         nullptr, nullptr, 0.25, 1.0, 0},
        {"power b=0", power, &EvaluatePowerCurve, &EvaluatePowerCurveDouble, &EvaluatePowerCurveRamp,
         &EvaluatePowerCurveRampDouble, 0.0, 0.25, 0},
        {"power b=1", power, &EvaluatePowerCurve, &EvaluatePowerCurveDouble, &EvaluatePowerCurveRamp,
         &EvaluatePowerCurveRampDouble, 1.0, 0.75, 0},
        {"power b=2 clamps", power, &EvaluatePowerCurve, &EvaluatePowerCurveDouble, &EvaluatePowerCurveRamp,
         &EvaluatePowerCurveRampDouble, 2.0, 0.75, 0},
        {"power negative base clamps", power, &EvaluatePowerCurve, &EvaluatePowerCurveDouble,
         &EvaluatePowerCurveRamp, &EvaluatePowerCurveRampDouble, -0.5, 0.75, 0},
        {"power exponent 1 is the line", straightPower, &EvaluatePowerCurve, &EvaluatePowerCurveDouble,
         &EvaluatePowerCurveRamp, &EvaluatePowerCurveRampDouble, 0.5, 0.5, 1e-6},
        {"split power at knot", splitPower, &EvaluateSplitPowerCurve, &EvaluateSplitPowerCurveDouble, nullptr,
         nullptr, 0.5, 2.0, 0},
        {"split power below knot", splitPower, &EvaluateSplitPowerCurve, &EvaluateSplitPowerCurveDouble,
         nullptr, nullptr, 0.4, 1.0, 0},
        {"stairs 0.99", stairs, &EvaluateStair, &EvaluateStairDouble, &EvaluateStairRamp,
         &EvaluateStairRampDouble, 0.99, 0.75, 0},
        {"stairs truncate toward zero", stairs, &EvaluateStair, &EvaluateStairDouble, &EvaluateStairRamp,
         &EvaluateStairRampDouble, -0.1, 0.0, 0},
        {"stairs u=-0.5", stairsAroundZero, &EvaluateStair, &EvaluateStairDouble, &EvaluateStairRamp,
         &EvaluateStairRampDouble, -0.5, 1.0, 0},
        {"stairs u=-1.5", stairsAroundZero, &EvaluateStair, &EvaluateStairDouble, &EvaluateStairRamp,
         &EvaluateStairRampDouble, -1.5, 0.5, 0},
        {"stairs u=2.7", stairsAroundZero, &EvaluateStair, &EvaluateStairDouble, &EvaluateStairRamp,
         &EvaluateStairRampDouble, 2.7, 2.0, 0},
        {"pulse 0.999", pulse, &EvaluatePulse, &EvaluatePulseDouble, &EvaluatePulseRamp,
         &EvaluatePulseRampDouble, 0.999, 0.3, 0},
        {"pulse 1.0", pulse, &EvaluatePulse, &EvaluatePulseDouble, &EvaluatePulseRamp,
         &EvaluatePulseRampDouble, 1.0, 0.8, 0},
        {"pulse 1.5", pulse, &EvaluatePulse, &EvaluatePulseDouble, &EvaluatePulseRamp,
         &EvaluatePulseRampDouble, 1.5, 0.8, 0},
        {"pulse 2.0", pulse, &EvaluatePulse, &EvaluatePulseDouble, &EvaluatePulseRamp,
         &EvaluatePulseRampDouble, 2.0, 0.3, 0},
        {"pulse -0.5", pulse, &EvaluatePulse, &EvaluatePulseDouble, &EvaluatePulseRamp,
         &EvaluatePulseRampDouble, -0.5, 0.3, 0},
        {"pulse -1.5", pulse, &EvaluatePulse, &EvaluatePulseDouble, &EvaluatePulseRamp,
         &EvaluatePulseRampDouble, -1.5, 0.8, 0},
        {"saw start", saw, &EvaluateSawtooth, &EvaluateSawtoothDouble, &EvaluateSawtoothRamp,
         &EvaluateSawtoothRampDouble, 0.0, 0.1, 0},
        {"saw u=-0.25", saw, &EvaluateSawtooth, &EvaluateSawtoothDouble, &EvaluateSawtoothRamp,
         &EvaluateSawtoothRampDouble, -0.25, 0.1 + 0.75 * 0.9, 1e-15},
        {"triangle start", triangle, &EvaluateTriangle, &EvaluateTriangleDouble, &EvaluateTriangleRamp,
         &EvaluateTriangleRampDouble, 0.0, 0.1, 0},
        {"triangle quarter", triangle, &EvaluateTriangle, &EvaluateTriangleDouble, &EvaluateTriangleRamp,
         &EvaluateTriangleRampDouble, 0.25, 0.1 + 0.45, 1e-15},
        {"triangle peak", triangle, &EvaluateTriangle, &EvaluateTriangleDouble, &EvaluateTriangleRamp,
         &EvaluateTriangleRampDouble, 0.5, 1.0, 1e-15},
        {"sine start", sine, &EvaluateSine, &EvaluateSineDouble, &EvaluateSineRamp, &EvaluateSineRampDouble,
         0.25, 0.1, 1e-15},
        {"sine end after half a wave", sine, &EvaluateSine, &EvaluateSineDouble, &EvaluateSineRamp,
         &EvaluateSineRampDouble, 0.25 + pi / 3, 0.9, 1e-6},
    };
    for (const Edge& e : edges)
        CheckEdge(e, GetParam());
}

// Twins that differ beyond precision: the double quadratic and pulse use the stored
// doubles as they are.
TEST_P(CurveShapeBuilds, DoubleTwinsUseStoredFieldsUnrounded)
{
    const KernelBuild build = GetParam();
    const double quadratic[] = {0.0, 0.1, 0.0};
    const double pulse[] = {0.0, 0.0, 0.1, 0.7, 1.0, 1.0};
    double x[3] = {1.0, 1.0, 1.0}, out[3];
    // A field rounded to float on the way would come back as about 0.1000000015 and fail the exact
    // comparison below.
    EvaluateQuadraticDouble.Build(build)(quadratic, out, x, 3);
    EXPECT_EQ(out[2], 0.1) << BuildName(build);
    x[0] = 0.2;
    EvaluatePulseDouble.Build(build)(pulse, out, x, 1);
    EXPECT_EQ(out[0], 0.1) << BuildName(build);
    float xf = 1.0f, outF;
    EvaluateQuadratic.Build(build)(quadratic, &outF, &xf, 1);
    EXPECT_EQ(outF, 0.1f) << BuildName(build);
}

// Power, stair and sine ramps fill their positions first; a step below 1e-10 (or NaN)
// fills float(start) (double twin: start) instead, and the shape is evaluated there.
TEST_P(CurveShapeBuilds, FillRampsWithTinyStepEvaluateAtStart)
{
    const KernelBuild build = GetParam();
    const int32_t count = 37;
    const double start = 0.3;
    for (const ShapeCase& c : AllCases())
    {
        if (c.name != "PowerCurve" && c.name != "Stair" && c.name != "Sine")
            continue;
        // The sign of a tiny step must not matter, and a NaN must take the same path although
        // ordered comparisons with it are false.
        for (double step : {1e-12, -1e-12, std::nan("")})
        {
            std::vector<float> fromRamp(count), positions(count, float(start)), expected(count);
            c.ramp->Build(build)(c.block.data(), fromRamp.data(), start, step, count);
            c.input->Build(build)(c.block.data(), expected.data(), positions.data(), count);
            EXPECT_EQ(fromRamp, expected) << c.name << " " << BuildName(build) << " step " << step;

            std::vector<double> fromRampD(count), positionsD(count, start), expectedD(count);
            c.rampDouble->Build(build)(c.block.data(), fromRampD.data(), start, step, count);
            c.inputDouble->Build(build)(c.block.data(), expectedD.data(), positionsD.data(), count);
            // Stepping by 1e-12 for real would move the last of the 37 double positions by
            // 3.6e-11, so exact equality tells a constant fill from a very flat ramp in the smooth
            // shapes.
            EXPECT_EQ(fromRampD, expectedD) << c.name << " " << BuildName(build) << " double step " << step;
        }
    }
}

TEST(CurveShape, SlotsHaveTheirNumbersAndBindings)
{
    // The kernel list must be in slot order, as the expected number just counts up from 84; a
    // kernel inserted in the middle shifts the later ones and fails here.
    int32_t expected = 84;
    std::vector<std::pair<int32_t, int32_t>> numbers;
// Applied to the entries of the kernel list, this pairs the number stored in the kernel object
// with the constant of the same name in kernel_slot. The other three arguments are unused.
#define CURVE_SLOT_NUMBER(name, result, arguments, binding)                                                  \
    numbers.emplace_back(name.number, kernel_slot::name);
    THRUMWELL_CURVE_KERNELS(CURVE_SLOT_NUMBER)
#undef CURVE_SLOT_NUMBER
    for (auto [actual, listed] : numbers)
    {
        // The first 24 kernels cover 84 to 107; counting then skips 108 to 115 and resumes at 116.
        if (expected == 108)
            expected = 116; // the double vector operations sit in between
        EXPECT_EQ(actual, expected);
        EXPECT_EQ(actual, listed);
        ++expected;
    }
    // The linear input kernels only hand over to scale-and-offset: AVX-512 takes AVX2.
    EXPECT_EQ(EvaluateLinear.Build(KernelBuild::AVX512), &kernel_avx2::EvaluateLinear);
    EXPECT_EQ(EvaluateLinearDouble.Build(KernelBuild::AVX512), &kernel_avx2::EvaluateLinearDouble);
    EXPECT_EQ(EvaluateLinear.Build(KernelBuild::SSE2), &kernel_sse2::EvaluateLinear);
    EXPECT_EQ(EvaluateSine.Build(KernelBuild::AVX512), &kernel_avx512::EvaluateSine);
    EXPECT_EQ(EvaluateSineDouble.Build(KernelBuild::AVX2), &kernel_avx2::EvaluateSineDouble);

    // First call through the slot binds the current build and computes.
    const double block[] = {0.0, 0.25, 0.5, 0.4, 0.0, 3.0};
    float out[5];
    // The call has to come before the check of Bound(), as binding happens on first use. Step 0
    // holds the ramp at 0.25, where this block gives 0.5 - 0.4 = 0.1.
    EvaluateSineRamp(block, out, 0.25, 0.0, 5);
    EXPECT_EQ(EvaluateSineRamp.Bound(), EvaluateSineRamp.Build(CurrentKernelBuild()));
    EXPECT_NEAR(out[4], 0.1, 1e-6);
}

// The sawtooth's fraction u - floor(u) in every build against the library floor, over the
// awkward arguments of a floor emulation: signed zeros, tiny and huge magnitudes, halves
// near the end of the exact-integer range, infinities.
TEST_P(CurveShapeBuilds, SawtoothFloorMatchesLibraryFloor)
{
    const KernelBuild build = GetParam();
    // 8388607.5 is 2^23 - 0.5, the last half a float can hold, and 4503599627370495.5 is 2^52 -
    // 0.5, the same for double. Finite values beyond these are whole, so their fraction must be 0.
    const double values[] = {-0.0,
                             0.0,
                             -1e-30,
                             1e-40,
                             -0.5,
                             -1.0,
                             -1.5,
                             2.75,
                             8388607.5,
                             -8388607.5,
                             8388608.0,
                             1e10,
                             -1e10,
                             4503599627370495.5,
                             -4503599627370495.5,
                             9007199254740993.0,
                             1e300,
                             -1e300,
                             INFINITY,
                             -INFINITY};
    const int32_t count = int32_t(std::size(values));
    const double block[] = {0.0, 0.0, 0.0, 1.0, 1.0}; // value = u - floor(u), u = x
    // The conversion to float changes some arguments: 4503599627370495.5 becomes 2^52, and 1e300
    // is beyond the float range. The expected values below are therefore taken from the converted
    // elements.
    std::vector<float> in(values, values + count), out(count);
    std::vector<double> inD(values, values + count), outD(count);
    EvaluateSawtooth.Build(build)(block, out.data(), in.data(), count);
    EvaluateSawtoothDouble.Build(build)(block, outD.data(), inD.data(), count);
    for (int32_t i = 0; i < count; ++i)
    {
        // Computed in float, like the kernel's value. For -1e-30 the floor is -1 and the
        // difference rounds to 1.0, so the fraction can reach 1 and a result held below 1 would
        // fail.
        const float expected = in[i] - std::floor(in[i]);
        const double expectedD = inD[i] - std::floor(inD[i]);
        // Infinity minus infinity is NaN, and NaN is unequal to itself, so these arguments need a
        // check of their own.
        if (std::isnan(expected))
            EXPECT_TRUE(std::isnan(out[i])) << BuildName(build) << " " << in[i];
        else
            EXPECT_EQ(out[i], expected) << BuildName(build) << " " << in[i];
        if (std::isnan(expectedD))
            EXPECT_TRUE(std::isnan(outD[i])) << BuildName(build) << " " << inD[i];
        else
            EXPECT_EQ(outD[i], expectedD) << BuildName(build) << " " << inD[i];
    }
}
