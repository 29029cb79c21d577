/*
 * Runs the blend kernels, which change each element of x in place by a source and an amount, in
 * the build named by the test parameter. kKernels ties a kernel slot to an operation, Call chooses
 * the constant or the vector signature, and Reference recomputes the same step in double. Random
 * inputs are compared within a tolerance that Reference sizes, while the tabled cases, the min/max
 * call on a single array and the NaN cases have fixed expectations. The random and tabled tests
 * share kKernels, and the table depends on its order.
 */
#include "KernelTestSupport.h"

#include "kernels/mix/MixKernels.h"

#include <cmath>

namespace
{
using kerneltest::BuildName;
using kerneltest::Guarded;

// Add and Subtract apply the amount to the source itself, x + s * a or x - s * a. Max, Min and
// Multiply first form a target and then move x by that share of the distance to it.
enum class Op
{
    Add,
    Subtract,
    Max,
    Min,
    Multiply
};

struct BlendKernel
{
    const char* name;
    Op op;
    // Each row sets exactly one of the two slots. Call tests constant first and otherwise uses
    // vector without a check.
    KernelSlot<BlendConstantFn>* constant;
    KernelSlot<BlendVectorFn>* vector;
};

// DocumentedCasesAsTables picks rows by index, 0 to 8, so inserting or reordering rows changes
// which kernel its cases run.
const BlendKernel kKernels[] = {
    {"BlendAddConstant", Op::Add, &BlendAddConstant, nullptr},
    {"BlendSubtractConstant", Op::Subtract, &BlendSubtractConstant, nullptr},
    {"BlendMaxConstant", Op::Max, &BlendMaxConstant, nullptr},
    {"BlendMinConstant", Op::Min, &BlendMinConstant, nullptr},
    {"BlendMultiplyVector", Op::Multiply, nullptr, &BlendMultiplyVector},
    {"BlendAddVector", Op::Add, nullptr, &BlendAddVector},
    {"BlendSubtractVector", Op::Subtract, nullptr, &BlendSubtractVector},
    {"BlendMaxVector", Op::Max, nullptr, &BlendMaxVector},
    {"BlendMinVector", Op::Min, nullptr, &BlendMinVector},
};

// New x in double and the size of the terms it is made of (for the rounding allowance).
double Reference(Op op, double x, double s, double a, double& scale)
{
    double target = 0;
    switch (op)
    {
    // scale adds the sizes of the terms, not of the result, so the allowance survives
    // cancellation: 2 and -1.999 sum to 0.001 but give a scale of 3.999.
    case Op::Add:
        scale = std::fabs(x) + std::fabs(s * a);
        return x + s * a;
    case Op::Subtract:
        scale = std::fabs(x) + std::fabs(s * a);
        return x - s * a;
    case Op::Max:
        target = s > x ? s : x;
        break;
    case Op::Min:
        target = s < x ? s : x;
        break;
    case Op::Multiply:
        target = x * s;
        break;
    }
    // Amounts outside 0 to 1 extrapolate. For Max with x = 0, s = 1 and a = -0.5 the target is 1
    // and the result -0.5, away from the target.
    scale = std::fabs(x) + std::fabs(target) + std::fabs((target - x) * a);
    return x + (target - x) * a;
}

void Call(const BlendKernel& k, KernelBuild build, float* x, const float* y, int32_t count, float source,
          float amount)
{
    if (k.constant)
        k.constant->Build(build)(x, count, source, amount);
    else
        k.vector->Build(build)(x, y, count, amount);
}

KERNEL_BUILD_TEST_SUITE(Blend);

TEST_P(Blend, EveryBuildMatchesTheReferenceOverCountsAndAmounts)
{
    const KernelBuild build = GetParam();
    std::mt19937 rng(21);
    for (const BlendKernel& k : kKernels)
        for (float amount : {1.0f, 0.5f, 0.0f, -0.25f, 1.5f})
            for (int32_t count : kerneltest::Counts())
                for (bool sameArray : {false, true})
                {
                    // Constant kernels take no source array, so there is nothing to alias.
                    if (sameArray && k.constant)
                        continue;
                    Guarded<float> x(count, 1), y(count, 2);
                    x.FillRandom(rng, -2.0, 2.0);
                    y.FillRandom(rng, -2.0, 2.0);
                    const float source = 0.375f;
                    // Both inputs are copied before the call because the kernel overwrites x, and
                    // with sameArray that overwrites the source too. The reference needs the old
                    // values.
                    const std::vector<float> x0(x.data(), x.data() + x.size());
                    const float* src = sameArray ? x.data() : y.data();
                    const std::vector<float> y0(src, src + x.size());
                    Call(k, build, x.data(), src, count, source, amount);
                    for (int32_t i = 0; i < x.size(); ++i)
                    {
                        double scale = 0;
                        const double s = k.constant ? double(source) : double(y0[i]);
                        const double expected = Reference(k.op, x0[i], s, amount, scale);
                        // The factor is about two float epsilons (1.19e-7 each), relative to the
                        // size of the terms.
                        ASSERT_NEAR(x[i], expected, 2.5e-7 * scale)
                            << k.name << ' ' << BuildName(build) << " a=" << amount << " n=" << count
                            << " i=" << i << (sameArray ? " same array" : "");
                    }
                    ASSERT_TRUE(x.GuardsIntact() && y.GuardsIntact()) << k.name << " n=" << count;
                }
}

TEST_P(Blend, DocumentedCasesAsTables)
{
    const KernelBuild build = GetParam();
    const struct
    {
        const char* name;
        size_t kernel;
        float x, source, amount, expected;
    } table[] = {
        {"add half of 2", 0, 3.0f, 2.0f, 0.5f, 4.0f},
        {"subtract half of 2", 1, 3.0f, 2.0f, 0.5f, 2.0f},
        {"max full", 2, -1.0f, 0.25f, 1.0f, 0.25f},
        {"max half towards larger", 2, 0.0f, 1.0f, 0.5f, 0.5f},
        {"max stays when larger", 2, 2.0f, 1.0f, 0.5f, 2.0f},
        {"min full", 3, 1.0f, -0.5f, 1.0f, -0.5f},
        {"min stays when smaller", 3, -2.0f, 1.0f, 0.5f, -2.0f},
        {"multiply full", 4, 3.0f, 0.5f, 1.0f, 1.5f},
        {"multiply half by zero", 4, 2.0f, 0.0f, 0.5f, 1.0f},
        {"add vector", 5, 1.0f, 4.0f, 0.25f, 2.0f},
        {"subtract vector", 6, 1.0f, 4.0f, 0.25f, 0.0f},
        {"max vector pushed away", 7, 0.0f, 1.0f, -0.5f, -0.5f},
        {"min vector", 8, 0.5f, -0.5f, 0.5f, 0.0f},
        {"zero amount keeps value", 7, 0.7f, 5.0f, 0.0f, 0.7f},
    };
    for (const auto& t : table)
        for (int32_t n : {1, 9, 70})
        {
            // Filling y with the same source lets one row format serve both signatures: constant
            // kernels receive t.source, vector kernels read y.
            std::vector<float> x(n, t.x), y(n, t.source);
            Call(kKernels[t.kernel], build, x.data(), y.data(), n, t.source, t.amount);
            // Equality can be exact because the steps are representable in float, as in 3 + 2 *
            // 0.5 = 4, or the amount is 0.
            for (int32_t i = 0; i < n; ++i)
                ASSERT_EQ(x[i], t.expected) << t.name << ' ' << BuildName(build) << " n=" << n << " i=" << i;
        }
}

TEST_P(Blend, MinAndMaxWithTheSameArrayLeaveItUnchanged)
{
    const KernelBuild build = GetParam();
    std::mt19937 rng(8);
    for (KernelSlot<BlendVectorFn>* slot : {&BlendMinVector, &BlendMaxVector})
    {
        Guarded<float> x(77);
        x.FillRandom(rng);
        const std::vector<float> before(x.data(), x.data() + 77);
        // Value and source are the same element, so the target equals x, the step target - x is 0
        // and the amount has no effect.
        slot->Build(build)(x.data(), x.data(), 77, 0.8f);
        ASSERT_EQ(std::vector<float>(x.data(), x.data() + 77), before) << BuildName(build);
    }
}

// A NaN source: the baseline keeps the value, the wide builds take the other operand.
TEST_P(Blend, NaNSourceOperandDependsOnTheBuild)
{
    const KernelBuild build = GetParam();
    for (int32_t n : {3, 100})
    {
        std::vector<float> x(n, 0.5f), y(n, NAN), c(n, 0.5f);
        BlendMaxVector.Build(build)(x.data(), y.data(), n, 1.0f);
        BlendMinConstant.Build(build)(c.data(), n, NAN, 1.0f);
        for (int32_t i = 0; i < n; ++i)
        {
            // Keeping the value makes the step zero and leaves 0.5; taking the NaN source makes
            // the whole sum NaN.
            if (build == KernelBuild::SSE2)
                ASSERT_TRUE(x[i] == 0.5f && c[i] == 0.5f) << i;
            else
                ASSERT_TRUE(std::isnan(x[i]) && std::isnan(c[i])) << BuildName(build) << ' ' << i;
        }
        // A NaN in the value itself always stays NaN.
        std::vector<float> v(n, NAN);
        // Whichever operand the max picks, x + (target - x) * a still contains the NaN x.
        BlendMaxConstant.Build(build)(v.data(), n, 1.0f, 1.0f);
        ASSERT_TRUE(std::isnan(v[n - 1])) << BuildName(build);
    }
}
} // namespace
