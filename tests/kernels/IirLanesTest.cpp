#include "IirTestSupport.h"
#include "support/AllocationCounter.h"

#include <bit>
#include <cstring>

using namespace iirtest;
using kerneltest::BuildName;
using kerneltest::Guarded;

namespace lanetest
{

// The per-sample step in this build's arithmetic: one rounding per multiply-add in the wide
// builds, two in the baseline.
double StepAdd(double a, double b, double c, bool fused)
{
    if (fused)
        return std::fma(a, b, c);
    volatile double product = a * b;
    return product + c;
}

double PlainStep(const BiquadRecord& f, double x, MBiquadState& s, bool fused)
{
    double y = StepAdd(
        f.c1, s.y1,
        StepAdd(f.c2, s.y2, StepAdd(f.b2, s.x2, StepAdd(f.b1, s.x1, f.b0 * x, fused), fused), fused), fused);
    if (!std::isfinite(y))
    {
        s = MBiquadState{};
        return 0.0;
    }
    y = std::clamp(y, -100000.0, 100000.0);
    s = MBiquadState{y, x, s.y1, s.x1};
    return y;
}

struct Lane
{
    std::vector<BiquadRecord> filters;
    std::vector<MBiquadState> states, plainStates;
    std::vector<BiquadRecord*> filterPointers;
    std::vector<MBiquadState*> statePointers;
    std::vector<float> input;
};

// How one lane of a case differs from a quiet random chain.
enum class Oddity
{
    None,
    NaNInput,      // a NaN in the input: the chain resets and gives 0 there
    LoudInput,     // inputs of 1e6: the first section clamps
    HotInput,      // inputs of 3000: a chunk's magnitudes sum past the limit, far below LoudInput
    Unstable,      // a pole outside the unit circle: the output runs into the clamp
    MergedHistory, // states left in a merged pair's layout: the lane starts from silence
};

struct LaneCase
{
    const char* name;
    int32_t lanes;
    int32_t sections[4];
    Oddity oddity[4];
    int32_t callSize; // 0: random sizes
};

const LaneCase kCases[] = {
    {"one lane, one section", 1, {1}, {}, 0},
    {"two lanes, two sections", 2, {2, 2}, {}, 0},
    {"four lanes, two sections", 4, {2, 2, 2, 2}, {}, 0},
    {"uneven chains and an empty one", 4, {1, 3, 0, 5}, {}, 0},
    {"more sections than held", 3, {17, 2, 4}, {}, 0},
    {"one group, its exact pass in place", 3, {2, 1, 2}, {Oddity::LoudInput, Oddity::NaNInput}, 0},
    {"odd lanes beside quiet ones",
     4,
     {2, 3, 2, 1},
     {Oddity::NaNInput, Oddity::None, Oddity::LoudInput, Oddity::Unstable},
     0},
    {"merged history", 2, {2, 2}, {Oddity::MergedHistory, Oddity::None}, 0},
    {"blocks of one sample", 4, {2, 2, 2, 2}, {Oddity::None, Oddity::Unstable}, 1},
    {"blocks of 61", 4, {3, 1, 2, 2}, {Oddity::LoudInput}, 61},
    {"hot lanes", 4, {2, 2, 1, 2}, {Oddity::HotInput, Oddity::None, Oddity::HotInput}, 0},
    // One group over one chunk (the split's and the equalizer's block), exact passes included.
    {"one group, blocks of 16",
     4,
     {2, 1, 0, 2},
     {Oddity::LoudInput, Oddity::NaNInput, Oddity::None, Oddity::Unstable},
     16},
    {"one group, blocks of 64", 3, {1, 2, 2}, {Oddity::MergedHistory, Oddity::None, Oddity::LoudInput}, 64},
};

void MakeLane(Lane& lane, int32_t sections, Oddity oddity, int32_t total, std::mt19937& rng)
{
    lane.filters = RandomChain(2 * sections, rng);
    if (oddity == Oddity::Unstable && sections > 0)
        SetCoefficients(lane.filters.back(), 0.5, 0.1, 0.0, 1.9, -0.85); // poles beyond 1
    lane.states.assign(size_t(sections), MBiquadState{});
    if (oddity == Oddity::MergedHistory)
        for (MBiquadState& s : lane.states)
            s = MBiquadState{3.0, -2.0, 1.0, 0.5, MBiquadState::kPairFirst};
    lane.plainStates.assign(size_t(sections), MBiquadState{});
    for (size_t i = 0; i < size_t(sections); ++i)
    {
        lane.filterPointers.push_back(&lane.filters[i]);
        lane.statePointers.push_back(&lane.states[i]);
    }
    const std::vector<double> signal = RandomSignal(total, rng);
    lane.input.assign(signal.begin(), signal.end());
    if (oddity == Oddity::NaNInput)
        lane.input[size_t(total / 3)] = NAN;
    if (oddity == Oddity::LoudInput)
        for (int32_t i = total / 4; i < total / 2; ++i)
            lane.input[size_t(i)] = i % 2 ? 1e6f : -1e6f;
    if (oddity == Oddity::HotInput)
        for (int32_t i = total / 4; i < total / 2; ++i)
            lane.input[size_t(i)] = i % 2 ? 3000.0f : -3000.0f;
}

std::vector<float> PlainLane(Lane& lane, bool fused)
{
    std::vector<float> out;
    for (float v : lane.input)
    {
        double x = v;
        for (size_t s = 0; s < lane.filters.size(); ++s)
            x = PlainStep(lane.filters[s], x, lane.plainStates[s], fused);
        out.push_back(float(x));
    }
    return out;
}

uint64_t Bits(double v)
{
    return std::bit_cast<uint64_t>(v);
}

} // namespace lanetest

using namespace lanetest;

KERNEL_BUILD_TEST_SUITE(IirLanes);

// Every lane gives the bits of its own sections stepped one sample at a time, in this build's
// arithmetic, whatever its neighbours hold and however the calls cut the signal.
TEST_P(IirLanes, EachLaneGivesTheBitsOfItsOwnPerSampleSteps)
{
    const KernelBuild build = GetParam();
    const bool fused = build != KernelBuild::SSE2;
    ScopedIirBuild bind(build);
    const int32_t total = 1500;
    for (const LaneCase& c : kCases)
    {
        std::mt19937 rng(uint32_t(c.lanes * 31 + c.sections[0] * 7 + c.callSize));
        Lane lanes[4];
        std::vector<Guarded<float>> inputs, outputs;
        BiquadLanes set;
        // The lanes past the count are never read: poisoned, a read of one faults or runs away.
        for (int32_t l = c.lanes; l < BiquadLanes::kMaxLanes; ++l)
        {
            set.sectionCounts[l] = 1 << 30;
            set.filters[l] = reinterpret_cast<BiquadRecord* const*>(uintptr_t(16));
            set.states[l] = reinterpret_cast<MBiquadState* const*>(uintptr_t(16));
            set.inputs[l] = reinterpret_cast<const float*>(uintptr_t(16));
            set.outputs[l] = reinterpret_cast<float*>(uintptr_t(16));
        }
        set.laneCount = c.lanes;
        for (int32_t l = 0; l < c.lanes; ++l)
        {
            MakeLane(lanes[l], c.sections[l], c.oddity[l], total, rng);
            inputs.emplace_back(total, l + 1);
            outputs.emplace_back(total, 3 - l);
        }
        for (int32_t l = 0; l < c.lanes; ++l)
        {
            std::memcpy(inputs[size_t(l)].data(), lanes[l].input.data(), sizeof(float) * total);
            set.sectionCounts[l] = c.sections[l];
            set.filters[l] = lanes[l].filterPointers.data();
            set.states[l] = lanes[l].statePointers.data();
            set.inputs[l] = inputs[size_t(l)].data();
            set.outputs[l] = outputs[size_t(l)].data();
        }
        for (int32_t done = 0; done < total;)
        {
            const int32_t size = std::min(c.callSize > 0 ? c.callSize : int32_t(rng() % 300), total - done);
            BiquadLanes call = set;
            for (int32_t l = 0; l < c.lanes; ++l)
            {
                call.inputs[l] += done;
                call.outputs[l] += done;
            }
            ProcessBiquadLanes(&call, size);
            done += size;
        }
        for (int32_t l = 0; l < c.lanes; ++l)
        {
            const std::vector<float> expected = PlainLane(lanes[l], fused);
            EXPECT_TRUE(inputs[size_t(l)].GuardsIntact() && outputs[size_t(l)].GuardsIntact()) << c.name;
            for (int32_t i = 0; i < total; ++i)
                ASSERT_EQ(std::bit_cast<uint32_t>(outputs[size_t(l)][size_t(i)]),
                          std::bit_cast<uint32_t>(expected[size_t(i)]))
                    << BuildName(build) << ", " << c.name << ", lane " << l << ", sample " << i << ": "
                    << outputs[size_t(l)][size_t(i)] << " against " << expected[size_t(i)];
            for (size_t s = 0; s < lanes[l].states.size(); ++s)
            {
                const MBiquadState& got = lanes[l].states[s];
                const MBiquadState& want = lanes[l].plainStates[s];
                EXPECT_TRUE(Bits(got.y1) == Bits(want.y1) && Bits(got.x1) == Bits(want.x1) &&
                            Bits(got.y2) == Bits(want.y2) && Bits(got.x2) == Bits(want.x2) &&
                            got.layout == MBiquadState::kSection)
                    << BuildName(build) << ", " << c.name << ", lane " << l << ", section " << s;
            }
        }
    }
}

// Two bands of one channel as a split runs them: both lanes read the channel, the first writes
// elsewhere and the second over the channel itself. Nothing is allocated on the way.
TEST_P(IirLanes, LanesSharingAnInputAndWritingOverItNeverAllocate)
{
    const KernelBuild build = GetParam();
    const bool fused = build != KernelBuild::SSE2;
    ScopedIirBuild bind(build);
    std::mt19937 rng(5);
    const int32_t total = 777;
    Lane lanes[2];
    for (Lane& lane : lanes)
        MakeLane(lane, 2, Oddity::None, total, rng);
    lanes[1].input = lanes[0].input;
    std::vector<float> channel = lanes[0].input;
    std::vector<float> low(static_cast<size_t>(total));
    BiquadLanes set;
    set.laneCount = 2;
    for (int32_t l = 0; l < 2; ++l)
    {
        set.sectionCounts[l] = 2;
        set.filters[l] = lanes[l].filterPointers.data();
        set.states[l] = lanes[l].statePointers.data();
        set.inputs[l] = channel.data();
    }
    set.outputs[0] = low.data();
    set.outputs[1] = channel.data();
    {
        thrumwell::test::AllocationCounter counter;
        for (int32_t done = 0; done < total; done += 100)
        {
            BiquadLanes call = set;
            for (int32_t l = 0; l < 2; ++l)
            {
                call.inputs[l] += done;
                call.outputs[l] += done;
            }
            ProcessBiquadLanes(&call, std::min(100, total - done));
        }
        if (thrumwell::test::AllocationCountingAvailable())
        {
            EXPECT_EQ(counter.Allocations(), 0) << BuildName(build);
        }
    }
    EXPECT_EQ(low, PlainLane(lanes[0], fused)) << BuildName(build);
    EXPECT_EQ(channel, PlainLane(lanes[1], fused)) << BuildName(build);
}
