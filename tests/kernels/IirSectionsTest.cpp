/*
 * Compares the IIR section kernels with a long double reference, build by build. Random stable
 * sections and signals go through a kernel, and ReferenceChain, or a recursion written out in the
 * test, gives the expected output. Some tests call a slot's Build(build) directly. Others call the
 * slot itself, which runs the build under test only while a ScopedIirBuild holds the bindings.
 * Further tests cover the block matrices, the merging of two sections into a fourth-order block,
 * its lock and ownership, and the restart after non-finite values.
 */
#include "IirTestSupport.h"

#include <cfloat>
#include <thread>

using namespace iirtest;
using kerneltest::BuildName;
using kerneltest::Counts;
using kerneltest::Guarded;

namespace
{

// Largest absolute difference over the first count samples. A count of zero gives 0, so the empty
// runs pass their tolerance check.
long double MaxError(const double* out, const std::vector<long double>& reference, int32_t count)
{
    long double worst = 0;
    for (int32_t i = 0; i < count; ++i)
        worst = std::max(worst, std::fabs((long double)out[i] - reference[i]));
    return worst;
}

// Borrows a record's set-up path to get an allocated cascade block. Both sections are
// pass-through, so callers merge their own coefficients into the block before filtering, and
// release it with std::free.
MBiquadCascadeBlock* NewBlock()
{
    BiquadRecord first, second;
    SetCoefficients(first, 1, 0, 0, 0, 0);
    SetCoefficients(second, 1, 0, 0, 0, 0);
    first.PrepareCascadeBlock();
    MBiquadCascadeBlock* block = first.GetCascadeCoefficients(second, nullptr, nullptr);
    first.cascadeBlock = nullptr; // the caller owns it now
    return block;
}

} // namespace

KERNEL_BUILD_TEST_SUITE(IirSectionBuilds);

TEST_P(IirSectionBuilds, DoubleAndFloatSectionsMatchTheReference)
{
    const KernelBuild build = GetParam();
    std::mt19937 rng(1);
    // The calls below go through the slots, so the binding decides which build runs. It must
    // outlive the loop.
    ScopedIirBuild bind(build);
    for (int32_t count : Counts())
    {
        for (bool firstOrder : {false, true})
        {
            BiquadRecord f;
            RandomSection(f, rng, firstOrder);
            // The kernels get the raw count, negative ones included, while buffers and loops use
            // n. A count of -5 must therefore behave like an empty run.
            const int32_t n = count > 0 ? count : 0;
            const std::vector<double> input = RandomSignal(n, rng);
            const std::vector<long double> reference = ReferenceChain({f}, input);
            const long double scale = Scale(reference, input);

            // Doubles, misaligned output; two calls carry the state.
            Guarded<double> in(count, 1), out(count, 1);
            for (int32_t i = 0; i < n; ++i)
                in[i] = input[i];
            MBiquadState state{};
            const int32_t first = n / 3;
            // With n = 64 this call filters 21 samples and the next one 43, so a state lost
            // between them shows as an error from sample 21 on. For zero or negative counts the
            // raw count goes in here and the second call gets 0.
            ProcessBiquadDouble(&f, &state, in.data(), out.data(), count > 0 ? first : count);
            ProcessBiquadDouble(&f, &state, in.data() + first, out.data() + first, n - first);
            // The tolerance grows with the loudest sample of input or reference, because rounding
            // errors grow with the signal.
            EXPECT_LE(MaxError(out.data(), reference, n), 1e-12L * scale)
                << BuildName(build) << " n=" << count;
            EXPECT_TRUE(in.GuardsIntact() && out.GuardsIntact()) << BuildName(build) << " n=" << count;

            // Floats, in place.
            Guarded<float> x(count, 2);
            for (int32_t i = 0; i < n; ++i)
                x[i] = float(input[i]);
            MBiquadState floatState{};
            ProcessBiquadFloat(&f, &floatState, x.data(), x.data(), count);
            for (int32_t i = 0; i < n; ++i)
                ASSERT_TRUE(FloatOutputMatches(x[i], reference[i], scale))
                    << BuildName(build) << " n=" << count;
            EXPECT_TRUE(x.GuardsIntact());
            if (count <= 0)
            {
                EXPECT_EQ(floatState.y1, 0.0);
                EXPECT_EQ(floatState.x1, 0.0);
            }
            else
            {
                // Exact equality holds because RandomSignal draws float values, so the conversion
                // to float loses nothing. The kernel runs in place, so it must save this input
                // before overwriting it.
                EXPECT_EQ(floatState.x1, input[n - 1]);
            }
        }
    }
}

TEST_P(IirSectionBuilds, ClampsWhereEachBuildClamps)
{
    const KernelBuild build = GetParam();
    // Pass-through section fed 200000: the baseline pair step does not clamp, only an odd
    // last sample; the wide builds clamp everything.
    BiquadRecord f;
    SetCoefficients(f, 1, 0, 0, 0, 0);
    const double in[3] = {200000, 200000, -200000};
    double out[3];
    MBiquadState state{};
    // Three samples make one pair and one odd sample. The baseline thus gives 200000, 200000,
    // -100000 and the wide builds 100000, 100000, -100000.
    ProcessBiquadDouble.Build(build)(&f, &state, in, out, 3);
    if (build == KernelBuild::SSE2)
    {
        EXPECT_EQ(out[0], 200000);
        EXPECT_EQ(out[1], 200000);
    }
    else
    {
        EXPECT_EQ(out[0], 100000);
        EXPECT_EQ(out[1], 100000);
    }
    EXPECT_EQ(out[2], -100000);
    // The state keeps the clamped output, so the feedback continues from the value that was
    // written.
    EXPECT_EQ(state.y1, -100000);

    // Counts below 8 run per sample and leave the matrix alone; 8 builds it.
    BiquadRecord g;
    SetCoefficients(g, 0.5, 0.1, 0, 0.3, -0.2);
    std::vector<float> x(8, 1.0f);
    MBiquadState s{};
    ProcessBiquadFloat.Build(build)(&g, &s, x.data(), x.data(), 7);
    EXPECT_TRUE(g.changed);
    ProcessBiquadFloat.Build(build)(&g, &s, x.data(), x.data(), 8);
    // The wide builds clear the flag when they build the matrix. The baseline leaves it set even
    // at 8 samples.
    EXPECT_EQ(g.changed, build == KernelBuild::SSE2);
}

TEST_P(IirSectionBuilds, OnePoleMatchesTheRecursion)
{
    const KernelBuild build = GetParam();
    std::mt19937 rng(2);
    for (int32_t count : Counts())
    {
        const int32_t n = count > 0 ? count : 0;
        const double p = 0.97, k = 1 - p, y0 = 0.25;
        const std::vector<double> input = RandomSignal(n, rng);
        Guarded<float> x(count, 3);
        for (int32_t i = 0; i < n; ++i)
            x[i] = float(input[i]);
        const double y = ProcessOnePoleFloat.Build(build)(x.data(), x.data(), count, k, p, y0);
        long double r = y0;
        for (int32_t i = 0; i < n; ++i)
        {
            r = k * (long double)input[i] + p * r;
            ASSERT_TRUE(FloatOutputMatches(x[i], r, 1.0L))
                << BuildName(build) << " n=" << count << " i=" << i;
        }
        // The returned value is in double and held to a tighter bound than the float samples. For
        // zero or negative counts r is still y0, so the kernel must return 0.25 unchanged.
        EXPECT_NEAR(y, double(r), 1e-14) << BuildName(build) << " n=" << count;
        EXPECT_TRUE(x.GuardsIntact());
    }
    // Converges to a constant input.
    std::vector<float> ones(4000, 0.75f);
    // The distance to the input shrinks by 0.99 per sample. After 4000 samples about 3e-18 of it
    // is left, far below the tolerance.
    const double y = ProcessOnePoleFloat.Build(build)(ones.data(), ones.data(), 4000, 0.01, 0.99, 0.0);
    EXPECT_NEAR(y, 0.75, 1e-12);
}

TEST_P(IirSectionBuilds, MatricesHoldTheUnrolledRecursions)
{
    const KernelBuild build = GetParam();
    std::mt19937 rng(3);
    BiquadRecord f;
    RandomSection(f, rng, false);
    BuildBiquadBlockMatrix.Build(build)(&f);
    ASSERT_EQ(reinterpret_cast<uintptr_t>(f.blockMatrix) % 32, 0u);
    EXPECT_FALSE(f.changed);
    // Column j: the four outputs of y[k] = w_k + a1 y[k-1] + a2 y[k-2] for unit value j
    // among (y2, y1, w0, w1, w2, w3).
    for (int j = 0; j < 6; ++j)
    {
        // Runs the recursion on a unit vector to get one matrix column. For j = 1 the previous
        // output is 1 and the rest 0, so the column starts with c1, then c1 * c1 + c2.
        long double v[6] = {};
        v[j] = 1;
        long double ym2 = v[0], ym1 = v[1];
        for (int k = 0; k < 4; ++k)
        {
            const long double y = v[2 + k] + f.c1 * ym1 + f.c2 * ym2;
            // The matrix is stored column by column, four outputs each, which makes 24 values.
            EXPECT_NEAR(f.blockMatrix[4 * j + k], double(y), 1e-15) << BuildName(build) << " " << j << k;
            ym2 = ym1;
            ym1 = y;
        }
    }

    // Fourth order: column j gives the outputs for unit value j among
    // (x1..x4, x[n..n+3], y1..y4).
    BiquadRecord g;
    RandomSection(g, rng, false);
    MBiquadCascadeBlock* block = NewBlock();
    MergeBiquadPair.Build(build)(block, &f, &g);
    // Merging marks the block as changed and building its matrix clears the mark, so new
    // coefficients are not run with an old matrix.
    EXPECT_TRUE(block->changed);
    BuildFourthOrderBlockMatrix.Build(build)(block);
    EXPECT_FALSE(block->changed);
    ASSERT_EQ(reinterpret_cast<uintptr_t>(block->blockMatrix) % 32, 0u);
    const long double B[5] = {block->B0, block->B1, block->B2, block->B3, block->B4};
    // The leading 0 lets the index equal the delay in samples. Feedback terms are added, not
    // subtracted, as in the second-order recursion.
    const long double A[5] = {0, block->A1, block->A2, block->A3, block->A4};
    for (int j = 0; j < 12; ++j)
    {
        // For j = 0 the input one step back is 1, at x[3]. The first output is then B1 and the
        // second B2 + A1 * B1.
        long double x[8] = {}, y[8] = {}; // index 4 + t is time t; 3..0 are t = -1..-4
        if (j < 4)
            x[3 - j] = 1;
        else if (j < 8)
            x[4 + (j - 4)] = 1;
        else
            y[3 - (j - 8)] = 1;
        for (int t = 0; t < 4; ++t)
        {
            long double v = 0;
            for (int q = 0; q <= 4; ++q)
                v += B[q] * x[4 + t - q];
            for (int q = 1; q <= 4; ++q)
                v += A[q] * y[4 + t - q];
            y[4 + t] = v;
            EXPECT_NEAR(block->blockMatrix[4 * j + t], double(v), 1e-14) << BuildName(build) << " " << j << t;
        }
    }
    std::free(block);
}

TEST_P(IirSectionBuilds, MergingMultipliesTheTransferFunctions)
{
    const KernelBuild build = GetParam();
    std::mt19937 rng(4);
    BiquadRecord f, g, identity;
    RandomSection(f, rng, false);
    RandomSection(g, rng, false);
    SetCoefficients(identity, 1, 0, 0, 0, 0);
    MBiquadCascadeBlock* block = NewBlock();
    // Multiplying by a pass-through section involves no rounding, so the coefficients must come
    // back exactly, with zeros in the third and fourth order terms.
    MergeBiquadPair.Build(build)(block, &identity, &f);
    EXPECT_EQ(block->B0, f.b0);
    EXPECT_EQ(block->B1, f.b1);
    EXPECT_EQ(block->B2, f.b2);
    EXPECT_EQ(block->B3, 0.0);
    EXPECT_EQ(block->B4, 0.0);
    EXPECT_EQ(block->A1, f.c1);
    EXPECT_EQ(block->A2, f.c2);
    EXPECT_EQ(block->A3, 0.0);
    EXPECT_EQ(block->A4, 0.0);
    MergeBiquadPair.Build(build)(block, &f, &g);
    const double fg[9] = {block->B0, block->B1, block->B2, block->B3, block->B4,
                          block->A1, block->A2, block->A3, block->A4};
    // The order of the factors may change the rounding but not the product, hence a small
    // tolerance instead of equality.
    MergeBiquadPair.Build(build)(block, &g, &f);
    const double gf[9] = {block->B0, block->B1, block->B2, block->B3, block->B4,
                          block->A1, block->A2, block->A3, block->A4};
    for (int i = 0; i < 9; ++i)
        EXPECT_NEAR(fg[i], gf[i], 1e-15) << i;

    // The merged section filters like the two in a row (double paths, 1e-12).
    const std::vector<double> input = RandomSignal(1001, rng);
    const std::vector<long double> reference = ReferenceChain({f, g}, input);
    const long double scale = Scale(reference, input);
    Guarded<double> data(1001, 0);
    for (int32_t i = 0; i < 1001; ++i)
        data[i] = input[i];
    FourthOrderState state{};
    ProcessFourthOrderDouble.Build(build)(block, &state, data.data(), 500);
    // Continues from the state of the first 500 samples. 501 is not a multiple of four, so the run
    // also ends on a partial group of the matrix's four outputs.
    ProcessFourthOrderDouble.Build(build)(block, &state, data.data() + 500, 501);
    EXPECT_LE(MaxError(data.data(), reference, 1001), 1e-12L * scale) << BuildName(build);
    EXPECT_TRUE(data.GuardsIntact());
    // x1 is the newest input and x4 the one three samples earlier. The data is filtered in place,
    // so these must be the inputs, not the outputs that replaced them.
    EXPECT_EQ(state.x1, input[1000]);
    EXPECT_EQ(state.x4, input[997]);
    std::free(block);
}

TEST_P(IirSectionBuilds, FourthOrderNeverWaitsForItsLock)
{
    const KernelBuild build = GetParam();
    std::mt19937 rng(6);
    BiquadRecord f, g;
    RandomSection(f, rng, false);
    RandomSection(g, rng, false);
    MBiquadCascadeBlock* block = NewBlock();
    // The merge leaves the block marked as changed, so its matrix is still due when the kernel
    // finds the lock taken. The output must be right all the same.
    MergeBiquadPair(block, &f, &g);
    const std::vector<double> input = RandomSignal(64, rng);
    const std::vector<long double> reference = ReferenceChain({f, g}, input);
    std::vector<double> data(input);
    FourthOrderState state{};
    ASSERT_TRUE(block->lock.TryLockExclusive()); // another thread is "rebuilding"
    std::thread worker([&] { ProcessFourthOrderDouble.Build(build)(block, &state, data.data(), 64); });
    worker.join(); // would hang if the kernel waited
    // Released after the join, so the lock is held for the worker's whole run.
    block->lock.UnlockExclusive();
    EXPECT_LE(MaxError(data.data(), reference, 64), 1e-12L * Scale(reference, input)) << BuildName(build);
    std::free(block);
}

TEST(IirSection, CascadeCoefficientsFollowChangesAndOwnTheirStates)
{
    std::mt19937 rng(7);
    BiquadRecord f, g;
    RandomSection(f, rng, false);
    RandomSection(g, rng, false);
    MBiquadState s0{1, 2, 3, 4}, s1{5, 6, 7, 8};
    EXPECT_EQ(f.GetCascadeCoefficients(g, &s0, &s1), nullptr); // no block given at set-up
    EXPECT_EQ(s0.y1, 1.0);
    f.PrepareCascadeBlock();
    MBiquadCascadeBlock* block = f.GetCascadeCoefficients(g, &s0, &s1);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(f.cascadeBlock, block);
    // The states held 1 to 8, a sum of 36. Joining a pair clears them, since values from separate
    // filtering mean nothing in the pair layout.
    EXPECT_EQ(s0.y1 + s0.x1 + s0.y2 + s0.x2 + s1.y1 + s1.x1 + s1.y2 + s1.x2, 0.0);
    EXPECT_EQ(s0.layout, MBiquadState::kPairFirst);
    EXPECT_EQ(s1.layout, MBiquadState::kPairSecond);
    // Fetching the pair uses up both sections' change marks and leaves each with its own matrix.
    // The merged block's matrix is still to be built, so its mark stays set.
    EXPECT_FALSE(f.changed);
    EXPECT_FALSE(g.changed);
    EXPECT_NE(f.blockMatrix, nullptr);
    EXPECT_NE(g.blockMatrix, nullptr);
    EXPECT_TRUE(block->changed);

    // No change: the same block, nothing recomputed.
    block->B0 = 12345.0;
    // With the pair layout already set, the call must keep these values instead of clearing them.
    s0 = {1, 2, 3, 4, MBiquadState::kPairFirst};
    EXPECT_EQ(f.GetCascadeCoefficients(g, &s0, &s1), block);
    EXPECT_EQ(block->B0, 12345.0);
    EXPECT_EQ(s0.y1, 1.0);

    // A change merges again without touching the states.
    RandomSection(g, rng, false);
    EXPECT_EQ(f.GetCascadeCoefficients(g, &s0, &s1), block);
    EXPECT_EQ(block->B0, f.b0 * g.b0);
    EXPECT_EQ(s0.y1, 1.0);

    // A change consumed by the section's own matrix first is still seen by the merge.
    RandomSection(f, rng, false);
    // Building the section's matrix clears f.changed, so the merge cannot rely on that flag alone
    // to notice new coefficients.
    BuildBiquadBlockMatrix(&f);
    EXPECT_FALSE(f.changed);
    f.GetCascadeCoefficients(g, &s0, &s1);
    EXPECT_EQ(block->B0, f.b0 * g.b0);

    // A copied section owns no block and never points at the original's matrix.
    BiquadRecord copy = f;
    EXPECT_EQ(copy.cascadeBlock, nullptr);
    std::vector<double> in(8, 1.0), out(8);
    MBiquadState cs{};
    ProcessBiquadDouble(&copy, &cs, in.data(), out.data(), 8);
    if (copy.blockMatrix) // the wide builds filter through a matrix, the baseline without one
    {
        // The pointer must lie within the copy's own bytes. One copied from f would point into f,
        // and would go stale with it.
        EXPECT_GE(reinterpret_cast<uintptr_t>(copy.blockMatrix), reinterpret_cast<uintptr_t>(&copy));
        EXPECT_LT(reinterpret_cast<uintptr_t>(copy.blockMatrix), reinterpret_cast<uintptr_t>(&copy + 1));
    }

    f.ReleaseCascadeBlock();
    EXPECT_EQ(f.cascadeBlock, nullptr);
}

KERNEL_BUILD_TEST_SUITE(IirSectionRegression);

TEST_P(IirSectionRegression, NonFiniteValuesResetEverySectionKernel)
{
    const KernelBuild build = GetParam();
    // One rule in every build: a non-finite input or state gives 0 and a silent restart.
    std::mt19937 rng(8);
    SCOPED_TRACE(BuildName(build));
    BiquadRecord f;
    RandomSection(f, rng, false);
    for (int32_t count : {5, 9, 64})
    {
        for (double bad : {double(NAN), double(INFINITY)})
        {
            const std::vector<double> input = RandomSignal(count, rng);
            const int32_t at = count / 2;
            // The expected restart: the bad sample counts as a 0 fed to a silent filter. For count
            // 5 the bad index is 2, so the sequence is 0, input[3], input[4], and its first result
            // belongs to output 2.
            std::vector<double> after(input.begin() + at + 1, input.end());
            after.insert(after.begin(), 0.0);
            const std::vector<long double> expectAfter = ReferenceChain({f}, after);
            // Samples ahead of the bad one must come out as usual, even where they share a group
            // of four with it, as 0 and 1 do for index 2.
            const std::vector<long double> expectBefore =
                ReferenceChain({f}, std::vector<double>(input.begin(), input.begin() + at));

            std::vector<double> in(input), out(count);
            in[at] = bad;
            MBiquadState s{};
            ProcessBiquadDouble.Build(build)(&f, &s, in.data(), out.data(), count);
            std::vector<float> x(in.begin(), in.end());
            MBiquadState fs{};
            ProcessBiquadFloat.Build(build)(&f, &fs, x.data(), x.data(), count);
            for (int32_t i = 0; i < count; ++i)
            {
                const long double e = i < at ? expectBefore[i] : expectAfter[i - at];
                ASSERT_NEAR(out[i], double(e), 1e-12) << count << " " << i;
                ASSERT_TRUE(FloatOutputMatches(x[i], e, 1.0L)) << count << " " << i;
            }
            // A state that is already non-finite restarts too.
            MBiquadState broken{bad, 0, 0, 0};
            std::vector<double> o2(count);
            ProcessBiquadDouble.Build(build)(&f, &broken, input.data(), o2.data(), count);
            EXPECT_EQ(o2[0], 0.0);
            EXPECT_TRUE(std::isfinite(broken.y1));

            // Fourth order and one-pole.
            MBiquadCascadeBlock* block = NewBlock();
            // Merging the section with itself gives the same response as two copies in a row,
            // which is what the reference chain below computes.
            MergeBiquadPair(block, &f, &f);
            std::vector<double> d(in);
            FourthOrderState fo{};
            ProcessFourthOrderDouble.Build(build)(block, &fo, d.data(), count);
            const std::vector<long double> fourth = ReferenceChain({f, f}, after);
            EXPECT_EQ(d[at], 0.0);
            for (int32_t i = at; i < count; ++i)
                ASSERT_NEAR(d[i], double(fourth[i - at]), 1e-12) << count << " " << i;
            std::free(block);

            std::vector<float> p(in.begin(), in.end());
            // With equal gains of 0.5 a surviving NaN or infinity would stay in the feedback to
            // the end, so a finite return value shows that the recursion restarted.
            const double y = ProcessOnePoleFloat.Build(build)(p.data(), p.data(), count, 0.5, 0.5, 0.0);
            EXPECT_EQ(p[at], 0.0f);
            EXPECT_TRUE(std::isfinite(y));
        }
    }
}
