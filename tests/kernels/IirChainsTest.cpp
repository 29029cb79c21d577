#include "IirTestSupport.h"
#include "support/AllocationCounter.h"

#include <cstring>

using namespace iirtest;
using kerneltest::BuildName;
using kerneltest::Guarded;

namespace
{

// Runs `chain` (copied, from silence) over `input` in calls of the given sizes. Merged pairs
// start at even places, or at pairStarts when given.
std::vector<float> RunChain(std::vector<BiquadRecord> filters, const std::vector<double>& input, bool merge,
                            const std::vector<int32_t>& callSizes, bool indirect = false,
                            bool inPlace = false, const std::vector<int32_t>& pairStarts = {})
{
    if (!filters.empty() && filters[0].pairMerging)
    {
        if (pairStarts.empty())
            AllowMerging(filters); // copies own no blocks
        for (int32_t k : pairStarts)
            filters[size_t(k)].PrepareCascadeBlock();
    }
    std::vector<MBiquadState> states(filters.size(), MBiquadState{});
    std::vector<BiquadRecord*> filterPointers;
    std::vector<MBiquadState*> statePointers;
    for (size_t i = 0; i < filters.size(); ++i)
    {
        filterPointers.push_back(&filters[i]);
        statePointers.push_back(&states[i]);
    }
    const int32_t count = int32_t(input.size());
    Guarded<float> in(count, 1), out(count, 3);
    for (int32_t i = 0; i < count; ++i)
        in[i] = float(input[i]);
    float* target = inPlace ? in.data() : out.data();
    int32_t done = 0;
    for (size_t c = 0; done < count; ++c)
    {
        const int32_t size = std::min(callSizes[c % callSizes.size()], count - done);
        if (indirect)
            ProcessBiquadCascadeIndirect(filterPointers.data(), statePointers.data(), int32_t(filters.size()),
                                         in.data() + done, target + done, size, merge);
        else
            ProcessBiquadCascade(filters.data(), states.data(), int32_t(filters.size()), in.data() + done,
                                 target + done, size, merge);
        done += size;
    }
    EXPECT_TRUE(in.GuardsIntact() && out.GuardsIntact());
    ReleaseAll(filters);
    return std::vector<float>(target, target + count);
}

} // namespace

KERNEL_BUILD_TEST_SUITE(IirChain);

TEST_P(IirChain, RandomChainsMatchTheLongDoubleReferenceInEveryBuild)
{
    const KernelBuild build = GetParam();
    std::mt19937 rng(2024);
    const int32_t counts[] = {1, 2, 3, 4, 5, 7, 8, 9, 10, 11, 12, 15, 16, 17, 63, 255, 256, 257, 600, 1000};
    ScopedIirBuild bind(build);
    for (int order = 1; order <= 8; ++order)
    {
        for (int32_t count : counts)
        {
            std::vector<BiquadRecord> chain = RandomChain(order, rng);
            AllowMerging(chain);
            const std::vector<double> input = RandomSignal(count, rng);
            const std::vector<long double> reference = ReferenceChain(chain, input);
            const long double scale = Scale(reference, input);
            const std::vector<float> separate = RunChain(chain, input, false, {count});
            const std::vector<float> merged = RunChain(chain, input, true, {count});
            for (int32_t i = 0; i < count; ++i)
            {
                ASSERT_TRUE(FloatOutputMatches(separate[i], reference[i], scale))
                    << BuildName(build) << " order " << order << " n=" << count << " i=" << i << " "
                    << separate[i] << " vs " << double(reference[i]);
                ASSERT_TRUE(FloatOutputMatches(merged[i], reference[i], scale))
                    << BuildName(build) << " merged order " << order << " n=" << count << " i=" << i << " "
                    << merged[i] << " vs " << double(reference[i]);
            }
        }
    }
}

TEST_P(IirChain, BlockAndPerSamplePathsContinueEachOther)
{
    const KernelBuild build = GetParam();
    // Count 7 runs sample by sample, 8 all in blocks, 10 as 8 + 2, 600 as 256 + 256 + 88;
    // the same samples fed one at a time go sample by sample throughout. Pairs may start at
    // odd places (a chain gathered from stages of odd length): one must not be cut in two by
    // the per-sample groups of four.
    std::mt19937 rng(77);
    ScopedIirBuild bind(build);
    for (const std::vector<int32_t>& pairStarts : {std::vector<int32_t>{}, std::vector<int32_t>{1, 3, 5}})
        for (int32_t count : {7, 8, 10, 600})
        {
            for (bool merge : {false, true})
            {
                // Order 14: seven sections, pairs (1, 2), (3, 4), (5, 6) when odd.
                std::vector<BiquadRecord> chain = RandomChain(pairStarts.empty() ? 7 : 14, rng);
                AllowMerging(chain);
                const std::vector<double> input = RandomSignal(3 * count, rng);
                const std::vector<long double> reference = ReferenceChain(chain, input);
                const long double scale = Scale(reference, input);
                const auto run = [&](const std::vector<int32_t>& callSizes) {
                    return RunChain(chain, input, merge, callSizes, false, false, pairStarts);
                };
                const std::vector<float> blocks = run({count});
                const std::vector<float> single = run({1});
                const std::vector<float> mixed = run({count, 3, 1, count + 5});
                // Seven sections run sample by sample in two groups, the output rounded to float
                // between them; a pair cut in two would restart from silence, far outside that.
                const double relative = pairStarts.empty() ? 1e-12 : 1e-6;
                for (size_t i = 0; i < input.size(); ++i)
                {
                    ASSERT_TRUE(FloatOutputMatches(blocks[i], reference[i], scale, relative))
                        << BuildName(build) << (pairStarts.empty() ? " even pairs " : " odd pairs ") << i;
                    ASSERT_TRUE(FloatOutputMatches(single[i], reference[i], scale, relative))
                        << BuildName(build) << (pairStarts.empty() ? " even pairs " : " odd pairs ") << i;
                    ASSERT_TRUE(FloatOutputMatches(mixed[i], reference[i], scale, relative))
                        << BuildName(build) << (pairStarts.empty() ? " even pairs " : " odd pairs ") << i;
                }
            }
        }
}

TEST_P(IirChain, IndirectAndInPlaceEqualDirect)
{
    const KernelBuild build = GetParam();
    std::mt19937 rng(5);
    ScopedIirBuild bind(build);
    for (bool merge : {false, true})
    {
        std::vector<BiquadRecord> chain = RandomChain(8, rng);
        AllowMerging(chain);
        const std::vector<double> input = RandomSignal(1000, rng);
        const std::vector<float> direct = RunChain(chain, input, merge, {300, 5, 695});
        EXPECT_EQ(direct, RunChain(chain, input, merge, {300, 5, 695}, true)) << BuildName(build);
        EXPECT_EQ(direct, RunChain(chain, input, merge, {300, 5, 695}, false, true)) << BuildName(build);
    }
}

TEST_P(IirChain, EdgeCases)
{
    const KernelBuild build = GetParam();
    ScopedIirBuild bind(build);
    SCOPED_TRACE(BuildName(build));
    // No filters: a copy, or nothing in place; counts <= 0 touch nothing.
    std::vector<float> in = {1, 2, 3, 4, 5}, out(5, 9.0f);
    ProcessBiquadCascade(nullptr, nullptr, 0, in.data(), out.data(), 5, 1);
    EXPECT_EQ(out, in);
    std::vector<BiquadRecord> pass(5);
    for (BiquadRecord& f : pass)
        SetCoefficients(f, 1, 0, 0, 0, 0);
    std::vector<MBiquadState> states(5, MBiquadState{});
    out.assign(5, 9.0f);
    ProcessBiquadCascade(pass.data(), states.data(), 5, in.data(), out.data(), 0, 1);
    ProcessBiquadCascade(pass.data(), states.data(), 5, in.data(), out.data(), -3, 1);
    EXPECT_EQ(out, std::vector<float>(5, 9.0f));

    // Pass-through chains copy inputs within +-100000, merged or not, in every path.
    AllowMerging(pass);
    std::mt19937 rng(3);
    for (int32_t count : {5, 7, 8, 10, 600})
    {
        for (uint8_t merge : {0, 1})
        {
            const std::vector<double> input = RandomSignal(count, rng);
            std::vector<float> x(input.begin(), input.end()), y(count);
            for (float& v : x)
                v *= 5000.0f;
            ProcessBiquadCascade(pass.data(), states.data(), 5, x.data(), y.data(), count, merge);
            EXPECT_EQ(x, y) << count;
        }
    }
    ReleaseAll(pass);

    // Merge requested but not allowed by the first filter: every filter runs alone.
    std::mt19937 rng2(9);
    std::vector<BiquadRecord> chain = RandomChain(6, rng2);
    std::vector<MBiquadState> s(3, MBiquadState{});
    std::vector<float> buffer(64, 0.5f);
    chain[0].PrepareCascadeBlock();
    ProcessBiquadCascade(chain.data(), s.data(), 3, buffer.data(), buffer.data(), 64, 1);
    for (const MBiquadState& state : s)
        EXPECT_EQ(state.layout, MBiquadState::kSection);
    // Allowed: filters 0 and 1 merged, filter 2 alone.
    AllowMerging(chain);
    ProcessBiquadCascade(chain.data(), s.data(), 3, buffer.data(), buffer.data(), 64, 1);
    EXPECT_EQ(s[0].layout, MBiquadState::kPairFirst);
    EXPECT_EQ(s[1].layout, MBiquadState::kPairSecond);
    EXPECT_EQ(s[2].layout, MBiquadState::kSection);
    EXPECT_NE(chain[0].cascadeBlock, nullptr);
    EXPECT_EQ(chain[1].cascadeBlock, nullptr);
    EXPECT_EQ(chain[2].cascadeBlock, nullptr);
    ReleaseAll(chain);
}

TEST_P(IirChain, BuildsAgree)
{
    std::mt19937 rng(11);
    for (bool merge : {false, true})
    {
        std::vector<BiquadRecord> chain = RandomChain(8, rng);
        AllowMerging(chain);
        const std::vector<double> input = RandomSignal(777, rng);
        const std::vector<long double> reference = ReferenceChain(chain, input);
        const long double scale = Scale(reference, input);
        std::vector<std::vector<float>> outputs;
        for (KernelBuild build : kerneltest::BaselineThen(GetParam()))
        {
            ScopedIirBuild bind(build);
            outputs.push_back(RunChain(chain, input, merge, {100, 7, 670}));
        }
        for (size_t b = 1; b < outputs.size(); ++b)
        {
            for (size_t i = 0; i < input.size(); ++i)
            {
                // Both within half an ulp (plus 1e-12) of the reference: at most one ulp apart.
                const float m = std::max(std::fabs(outputs[0][i]), std::fabs(outputs[b][i]));
                ASSERT_LE(std::fabs(outputs[0][i] - outputs[b][i]),
                          (std::nextafter(m, INFINITY) - m) + 2e-12 * double(scale))
                    << b << " " << i;
            }
        }
    }
}

// --- Mended faults -------------------------------------------------------------------------

KERNEL_BUILD_TEST_SUITE(IirChainRegression);

TEST_P(IirChainRegression, MergedPairSeesCoefficientChangesConsumedBySeparateRuns)
{
    const KernelBuild build = GetParam();
    // The wide section kernels used to clear the shared `changed` flag when they rebuilt their
    // own matrix, so a pair merged before kept its old fourth-order weights.
    std::mt19937 rng(31);
    ScopedIirBuild bind(build);
    std::vector<BiquadRecord> chain = RandomChain(4, rng);
    AllowMerging(chain);
    std::vector<MBiquadState> states(2, MBiquadState{});
    std::vector<float> buffer(256, 0.25f);
    ProcessBiquadCascade(chain.data(), states.data(), 2, buffer.data(), buffer.data(), 256, 1);
    RandomSection(chain[0], rng, false); // new coefficients, `changed` set
    ProcessBiquadCascade(chain.data(), states.data(), 2, buffer.data(), buffer.data(), 256, 0);
    ProcessBiquadFloat(&chain[1], &states[1], buffer.data(), buffer.data(), 256);

    // Merged again: the states were last used separately, so they start from silence.
    const std::vector<double> input = RandomSignal(512, rng);
    std::vector<float> x(input.begin(), input.end());
    ProcessBiquadCascade(chain.data(), states.data(), 2, x.data(), x.data(), 512, 1);
    const std::vector<long double> reference = ReferenceChain(chain, input);
    const long double scale = Scale(reference, input);
    for (size_t i = 0; i < input.size(); ++i)
        ASSERT_TRUE(FloatOutputMatches(x[i], reference[i], scale)) << BuildName(build) << " " << i;
    ReleaseAll(chain);
}

TEST_P(IirChainRegression, SwitchingBetweenMergedAndSeparateRestartsFromSilence)
{
    const KernelBuild build = GetParam();
    // States laid out for a merged pair used to be read as two section states (and the other
    // way round). Each channel's states are handled on their own, even when the channels
    // share the sections.
    std::mt19937 rng(41);
    ScopedIirBuild bind(build);
    for (int32_t count : {5, 600})
    {
        std::vector<BiquadRecord> chain = RandomChain(7, rng);
        AllowMerging(chain);
        std::vector<MBiquadState> left(4, MBiquadState{}), right(4, MBiquadState{});
        const std::vector<double> warm = RandomSignal(count, rng);
        std::vector<float> w(warm.begin(), warm.end());
        std::vector<float> scratch(count);
        ProcessBiquadCascade(chain.data(), left.data(), 4, w.data(), scratch.data(), count, 1);
        ProcessBiquadCascade(chain.data(), right.data(), 4, w.data(), scratch.data(), count, 1);

        const std::vector<double> input = RandomSignal(count, rng);
        const std::vector<long double> reference = ReferenceChain(chain, input);
        const long double scale = Scale(reference, input);
        for (uint8_t merge : {0, 1, 0})
        {
            for (auto* states : {&left, &right})
            {
                std::vector<float> x(input.begin(), input.end());
                ProcessBiquadCascade(chain.data(), states->data(), 4, x.data(), x.data(), count, merge);
                for (int32_t i = 0; i < count; ++i)
                    ASSERT_TRUE(FloatOutputMatches(x[i], reference[i], scale))
                        << BuildName(build) << " merge " << int(merge) << " n=" << count << " i=" << i;
            }
        }
        // A chain that drops its last filter runs the former pair's first filter alone, from
        // silence, while the pair before it runs on.
        ProcessBiquadCascade(chain.data(), left.data(), 4, w.data(), scratch.data(), count, 1);
        std::vector<float> x(input.begin(), input.end());
        ProcessBiquadCascade(chain.data(), left.data(), 3, x.data(), x.data(), count, 1);
        std::vector<double> both(warm);
        both.insert(both.end(), input.begin(), input.end());
        const std::vector<long double> head =
            ReferenceChain(std::vector<BiquadRecord>(chain.begin(), chain.begin() + 2), both);
        const std::vector<double> tailInput(head.begin() + count, head.end());
        const std::vector<long double> shortReference = ReferenceChain({chain[2]}, tailInput);
        for (int32_t i = 0; i < count; ++i)
            ASSERT_TRUE(FloatOutputMatches(x[i], shortReference[i], Scale(shortReference, input)))
                << BuildName(build) << " three filters, i=" << i;
        ReleaseAll(chain);
    }
}

TEST_P(IirChainRegression, NonFiniteInputResetsAndOutputsZeroInEveryBuildAndPath)
{
    const KernelBuild build = GetParam();
    // The wide builds used to turn a NaN into +-100000 and the baseline kept it in its state
    // for ever. Now the section that meets it restarts from silence and outputs 0.
    std::mt19937 rng(51);
    ScopedIirBuild bind(build);
    for (int32_t count : {7, 10, 600})
    {
        for (uint8_t merge : {0, 1})
        {
            for (float bad : {NAN, INFINITY, -INFINITY})
            {
                std::vector<BiquadRecord> chain = RandomChain(6, rng);
                AllowMerging(chain);
                const std::vector<double> input = RandomSignal(count, rng);
                const int32_t at = count / 2;
                std::vector<float> x(input.begin(), input.end());
                x[at] = bad;
                std::vector<MBiquadState> states(3, MBiquadState{});
                ProcessBiquadCascade(chain.data(), states.data(), 3, x.data(), x.data(), count, merge);
                // After the bad sample the first section (or merged pair) starts from silence
                // with a zero in place of the bad input; the others run on.
                std::vector<double> patched = input;
                patched[at] = 0.0;
                const std::vector<long double> before = ReferenceChain(chain, input);
                std::vector<BiquadRecord> rest(chain.begin() + (merge ? 2 : 1), chain.end());
                std::vector<BiquadRecord> head(chain.begin(), chain.begin() + (merge ? 2 : 1));
                std::vector<double> headInput(patched);
                std::fill(headInput.begin(), headInput.begin() + at, 0.0);
                std::vector<long double> headAfter = ReferenceChain(head, headInput);
                std::vector<long double> headBefore =
                    ReferenceChain(head, std::vector<double>(input.begin(), input.begin() + at));
                std::vector<double> restInput(count);
                for (int32_t i = 0; i < count; ++i)
                    restInput[i] = double(i < at ? headBefore[i] : headAfter[i]);
                const std::vector<long double> reference = ReferenceChain(rest, restInput);
                const long double scale = Scale(reference, input);
                for (int32_t i = 0; i < count; ++i)
                {
                    ASSERT_TRUE(std::isfinite(x[i])) << BuildName(build) << " i=" << i;
                    ASSERT_TRUE(FloatOutputMatches(x[i], reference[i], scale, 1e-9))
                        << BuildName(build) << " merge " << int(merge) << " n=" << count << " i=" << i << " "
                        << x[i] << " vs " << double(reference[i]);
                }
                for (const MBiquadState& s : states)
                    EXPECT_TRUE(std::isfinite(s.y1 + s.x1 + s.y2 + s.x2));
                ReleaseAll(chain);
            }
        }
    }
}

TEST_P(IirChainRegression, MergedHistoryTravelsWithEveryChannelsStates)
{
    const KernelBuild build = GetParam();
    // A pair used to recognise its merged states by address and remember 16 of them: with 17
    // channels on one chain, or states the owner copies or moves, every block restarted from
    // silence. The layout now lives in the states themselves.
    std::mt19937 rng(61);
    constexpr int32_t kChannels = 17;
    ScopedIirBuild bind(build);
    for (int32_t block : {5, 64})
    {
        std::vector<BiquadRecord> chain = RandomChain(7, rng);
        AllowMerging(chain);
        const int32_t total = 8 * block;
        std::vector<std::vector<double>> inputs;
        for (int32_t c = 0; c < kChannels; ++c)
            inputs.push_back(RandomSignal(total, rng));
        std::vector<std::vector<MBiquadState>> states(kChannels, std::vector<MBiquadState>(4));
        std::vector<std::vector<float>> outputs(kChannels, std::vector<float>(total));
        for (int32_t done = 0; done < total; done += block)
        {
            for (int32_t c = 0; c < kChannels; ++c)
            {
                std::vector<float> x(inputs[c].begin() + done, inputs[c].begin() + done + block);
                ProcessBiquadCascade(chain.data(), states[c].data(), 4, x.data(), x.data(), block, 1);
                std::copy(x.begin(), x.end(), outputs[c].begin() + done);
            }
            // The owner moves every channel's states to new storage between blocks.
            std::vector<std::vector<MBiquadState>> moved;
            for (const std::vector<MBiquadState>& channel : states)
                moved.push_back(std::vector<MBiquadState>(channel));
            states = std::move(moved);
        }
        for (int32_t c = 0; c < kChannels; ++c)
        {
            const std::vector<long double> reference = ReferenceChain(chain, inputs[c]);
            const long double scale = Scale(reference, inputs[c]);
            for (int32_t i = 0; i < total; ++i)
                ASSERT_TRUE(FloatOutputMatches(outputs[c][i], reference[i], scale))
                    << BuildName(build) << " block " << block << " channel " << c << " i=" << i;
        }
    }
}

TEST_P(IirChainRegression, MergedPairsNeverAllocateWhileFiltering)
{
    const KernelBuild build = GetParam();
    // The merged block used to be allocated by the first merged call, on the audio thread. Now
    // set-up gives it; a pair without one runs as two sections, still without allocating.
    if (!thrumwell::test::AllocationCountingAvailable())
        GTEST_SKIP() << "allocation counting is not available in this build";
    std::mt19937 rng(71);
    ScopedIirBuild bind(build);
    for (bool prepared : {true, false})
    {
        std::vector<BiquadRecord> chain = RandomChain(8, rng);
        if (prepared)
            AllowMerging(chain);
        else
            chain[0].pairMerging = true;
        const std::vector<double> input = RandomSignal(600, rng);
        std::vector<float> x(input.begin(), input.end());
        std::vector<MBiquadState> states(4);
        {
            thrumwell::test::AllocationCounter counter;
            for (int32_t done = 0; done < 600; done += 200)
            {
                ProcessBiquadCascade(chain.data(), states.data(), 4, x.data() + done, x.data() + done, 197,
                                     1);
                ProcessBiquadCascade(chain.data(), states.data(), 4, x.data() + done + 197,
                                     x.data() + done + 197, 3, 1);
            }
            EXPECT_EQ(counter.Allocations(), 0) << BuildName(build) << " prepared " << prepared;
        }
        EXPECT_EQ(states[0].layout, prepared ? MBiquadState::kPairFirst : MBiquadState::kSection);
        const std::vector<long double> reference = ReferenceChain(chain, input);
        const long double scale = Scale(reference, input);
        for (size_t i = 0; i < input.size(); ++i)
            ASSERT_TRUE(FloatOutputMatches(x[i], reference[i], scale)) << BuildName(build) << " " << i;
    }
}
