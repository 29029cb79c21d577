#include "OscillatorTestSupport.h"

#include "core/system/ProcessorLevel.h"
#include "support/AllocationCounter.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

using kerneltest::BuildName;
using kerneltest::Guarded;
using osctest::Wavetable;

namespace
{
const int32_t kCounts[] = {-3, 0, 1, 7, 8, 15, 16, 17, 300, 1000};

// Largest difference from the reference a type may show: float phases and reads against
// double precision, the refined reciprocals and the inline maths of the wide builds.
double Tolerance(int type)
{
    return type == 22 ? 2e-3 : 3e-4;
}

// Near a branch of a warp (types 3, 13, 16, 18, 19, 21, 23) float and double may take different
// sides: a result counts as matching when it matches the reference at a neighbouring phase.
bool MatchesReference(int type, float got, double p, double a, const Wavetable& table, bool cubic)
{
    for (double dp : {0.0, -2e-6, 2e-6})
        if (std::abs(got - osctest::ReferenceShape(type, p + dp, a, table, cubic)) <= Tolerance(type))
            return true;
    return false;
}

std::string Where(KernelBuild build, int type, bool cubic, int32_t shift, int32_t count)
{
    return BuildName(build) + " type " + std::to_string(type) + (cubic ? " cubic" : " linear") + " shift " +
           std::to_string(shift) + " n=" + std::to_string(count);
}
} // namespace

KERNEL_BUILD_TEST_SUITE(OscillatorShapes);

// Every type and build against the double reference over the count table, with misaligned
// arrays, amounts per sample, per pair (the chunks of 256 then take amounts[128] on) and held.
TEST_P(OscillatorShapes, EveryTypeMatchesTheReference)
{
    const KernelBuild build = GetParam();
    const Wavetable table(Wavetable::Smooth, true);
    std::mt19937 rng(30);
    for (int type = 0; type <= 29; ++type)
        for (bool cubic : {false, true})
            for (int32_t shift : {0, 1, 30})
                for (int32_t count : kCounts)
                {
                    Guarded<float> out(count, 1), phases(count, 3), amounts(count > 0 ? count : 1, 2);
                    phases.FillRandom(rng, 0.0, 1.0);
                    amounts.FillRandom(rng, 0.0, 1.0);
                    if (count >= 3)
                    {
                        phases[0] = 0.0f;
                        phases[1] = 0.5f;
                        phases[2] = 1.0f;
                    }
                    osctest::RunShape(build, type, table, out.data(), phases.data(), amounts.data(), shift,
                                      count, cubic);
                    const std::string where = Where(build, type, cubic, shift, count);
                    ASSERT_TRUE(out.GuardsIntact()) << where;
                    for (int32_t i = 0; i < out.size(); ++i)
                        ASSERT_TRUE(
                            MatchesReference(type, out[i], phases[i], amounts[i >> shift], table, cubic))
                            << where << " i=" << i << " p=" << phases[i] << " a=" << amounts[i >> shift]
                            << " got " << out[i] << " want "
                            << osctest::ReferenceShape(type, phases[i], amounts[i >> shift], table, cubic);
                }
}

// Output in the phase array gives the very same samples, for every type that allows it.
TEST_P(OscillatorShapes, InPlaceGivesTheSameSamples)
{
    const KernelBuild build = GetParam();
    const Wavetable table(Wavetable::Smooth, true);
    std::mt19937 rng(31);
    std::vector<float> phases(1000), amounts(1000), apart(1000);
    for (float& p : phases)
        p = std::uniform_real_distribution<float>(0.0f, 1.0f)(rng);
    for (float& a : amounts)
        a = std::uniform_real_distribution<float>(0.0f, 1.0f)(rng);
    for (int type = 0; type <= 29; ++type)
    {
        if (osctest::NeedsSeparatePhases(type))
            continue;
        for (bool cubic : {false, true})
        {
            std::vector<float> inPlace = phases;
            osctest::RunShape(build, type, table, apart.data(), phases.data(), amounts.data(), 0, 1000,
                              cubic);
            osctest::RunShape(build, type, table, inPlace.data(), inPlace.data(), amounts.data(), 0, 1000,
                              cubic);
            ASSERT_EQ(inPlace, apart) << Where(build, type, cubic, 0, 1000);
        }
    }
}

// The kernels run on the audio thread: no type allocates, also across its chunks of 256.
TEST_P(OscillatorShapes, NothingAllocates)
{
    if (!thrumwell::test::AllocationCountingAvailable())
        GTEST_SKIP() << "allocation counting is not available in this build";
    const KernelBuild build = GetParam();
    const Wavetable table(Wavetable::Smooth, true);
    std::vector<float> phases(600), amounts(600, 0.4f), out(600);
    PhaseRamp.Build(build)(phases.data(), 0.1, 1.0 / 600, 600);
    thrumwell::test::AllocationCounter counter;
    for (int type = 0; type <= 29; ++type)
        osctest::RunShape(build, type, table, out.data(), phases.data(), amounts.data(), 0, 600, true);
    WavetableOscillatorCubic.Build(build)(table.Ref(), out.data(), 0.0, 0.01, 600);
    EXPECT_EQ(counter.Allocations(), 0) << BuildName(build);
}

// Through a table whose linear read returns the phase, the warps' fixed points show directly.
TEST_P(OscillatorShapes, WarpIdentityPoints)
{
    const KernelBuild build = GetParam();
    const Wavetable ramp(Wavetable::Ramp, false);
    const struct
    {
        int type;
        float phase, amount;
        double expected;
    } cases[] = {
        {1, 0.01f, 0.0f, 0.5},  {1, 0.99f, 1.0f, 0.5},      {1, 0.75f, 0.5f, 0.75},
        {2, 0.3f, 0.5f, 0.3},   {2, 0.5f, 1.0f, 1 / 256.0}, {2, 0.5f, 0.0f, 1 - 1 / 256.0},
        {3, 0.7f, 1.0f, 0.7},   {3, 0.5f, 0.0f, 0.0},       {4, 0.3f, 0.0f, 0.3},
        {4, 0.03f, 1.0f, 0.48}, {8, 0.3f, 0.0f, 0.3},       {11, 0.5f, 0.9f, 0.5},
        {11, 0.2f, 0.5f, 0.2},  {11, 0.0f, 0.2f, 0.0},      {12, 0.5f, 0.25f, 0.75},
        {12, 0.3f, 1.0f, 0.3},  {13, 0.005f, 0.0f, 0.5},    {13, 0.01f, 0.0f, 0.0},
        {14, 0.5f, 0.3f, 0.0},  {15, 0.25f, 0.5f, 0.5},     {15, 0.5f, 1.0f, 0.0},
        {16, 0.4f, 0.4f, 0.6},  {16, 0.2f, 0.4f, 0.2},      {16, 0.2f, 0.0f, 0.8},
        {23, 0.7f, 0.0f, 0.5},  {23, 0.3f, 0.0f, 0.0},      {23, 0.5f, 1.0f, 51 / 102.0},
    };
    for (const auto& c : cases)
        for (int32_t count : {1, 4, 16})
        {
            std::vector<float> phases(size_t(count), c.phase), out(static_cast<size_t>(count));
            const float amount = c.amount;
            osctest::RunShape(build, c.type, ramp, out.data(), phases.data(), &amount, 30, count, false);
            for (float v : out)
                ASSERT_NEAR(v, c.expected, 2e-5) << BuildName(build) << " type " << c.type << " p=" << c.phase
                                                 << " a=" << c.amount << " n=" << count;
        }
}

// A negative phase reads the table where its fraction of a cycle lies, in blocks and single
// elements alike; the poison around the guards shows any read before the guard entry.
TEST_P(OscillatorShapes, NegativePhasesWrapIntoTheTable)
{
    const KernelBuild build = GetParam();
    const Wavetable table(Wavetable::Smooth, true);
    const float negatives[] = {-0.3f, -5.75f, -1e-3f, -0.99999f, -1234.5678f, -1e-30f, -0.5f};
    for (bool cubic : {false, true})
        for (int32_t count : {1, 3, 7, 16})
        {
            std::vector<float> phases(static_cast<size_t>(count)), out(static_cast<size_t>(count));
            for (int32_t i = 0; i < count; ++i)
                phases[size_t(i)] = negatives[i % 7];
            osctest::RunShape(build, 0, table, out.data(), phases.data(), nullptr, 0, count, cubic);
            for (int32_t i = 0; i < count; ++i)
                ASSERT_NEAR(out[size_t(i)], table.Read(phases[size_t(i)], cubic), 1e-5)
                    << BuildName(build) << " p=" << phases[size_t(i)] << " n=" << count;
        }
    // Held amounts are not clamped: warps that go below zero with them still read the table.
    const float amounts[] = {-0.5f, -0.7f, -3.0f};
    for (int type : {4, 5, 6, 8, 9, 10, 12, 24})
        for (float amount : amounts)
        {
            std::vector<float> phases(19), out(19);
            for (size_t i = 0; i < phases.size(); ++i)
                phases[i] = float(i) / 18.0f;
            osctest::RunShape(build, type, table, out.data(), phases.data(), &amount, 30, 19, true);
            for (size_t i = 0; i < out.size(); ++i)
                ASSERT_TRUE(MatchesReference(type, out[i], phases[i], amount, table, true))
                    << BuildName(build) << " type " << type << " a=" << amount << " i=" << i;
        }
}

// Phases that are not finite give silence, huge ones read at their fraction of a cycle (whole
// floats: entry 0); NaN or huge amounts never reach a conversion (run under UBSan) and leave
// every type whose amount only moves the phase silent or finite.
TEST_P(OscillatorShapes, NonFiniteAndHugeInputsHaveDefinedResults)
{
    const KernelBuild build = GetParam();
    const Wavetable table(Wavetable::Smooth, true);
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float oddPhases[] = {nan, inf, -inf, 1e30f, -1e30f, 3e9f, 16777216.0f, -nan};
    for (bool cubic : {false, true})
        for (int32_t count : {1, 3, 8, 16})
        {
            std::vector<float> phases(static_cast<size_t>(count)), out(static_cast<size_t>(count));
            for (int32_t i = 0; i < count; ++i)
                phases[size_t(i)] = oddPhases[i % 8];
            osctest::RunShape(build, 0, table, out.data(), phases.data(), nullptr, 0, count, cubic);
            for (int32_t i = 0; i < count; ++i)
            {
                const float p = phases[size_t(i)];
                const float expected = std::isfinite(p) ? table.Entry(0) : 0.0f;
                ASSERT_EQ(out[size_t(i)], expected) << BuildName(build) << " p=" << p << " n=" << count;
            }
        }
    const float oddAmounts[] = {nan, inf, -inf, 1e30f, -1e30f};
    std::vector<float> phases(21);
    for (size_t i = 0; i < phases.size(); ++i)
        phases[i] = float(i) / 20.0f;
    for (int type = 1; type <= 29; ++type)
        for (float amount : oddAmounts)
            for (bool cubic : {false, true})
            {
                std::vector<float> out(phases.size());
                osctest::RunShape(build, type, table, out.data(), phases.data(), &amount, 30, 21, cubic);
                // Types whose amount scales, blends or bounds the values pass it on.
                const bool valueBlend = type == 7 || type == 17 || type == 19 || type == 20 || type == 22 ||
                                        type == 25 || type == 26 || type == 27;
                if (valueBlend)
                    continue;
                for (float v : out)
                    ASSERT_TRUE(std::isfinite(v) && std::abs(v) <= 1.0f)
                        << BuildName(build) << " type " << type << " a=" << amount << " got " << v;
            }
}

KERNEL_BUILD_TEST_SUITE(WavetablePhases);

// Fixed-point phases: every build writes the same floats, and the next phase comes back
// rounded through float.
TEST_P(WavetablePhases, PhaseRampWritesTheFixedPointPhases)
{
    const KernelBuild build = GetParam();
    const auto ramp = PhaseRamp.Build(build);
    for (int32_t count : kCounts)
        for (double start : {0.0, 0.25, 2.25, -0.25, 0.9})
            for (double increment : {0.0, 0.25, 0.5, 1.0, 1e-3, 0.3183098861837907})
            {
                Guarded<float> out(count, 1);
                const double next = ramp(out.data(), start, increment, count);
                ASSERT_TRUE(out.GuardsIntact());
                const uint32_t p0 = uint32_t(int64_t((start - std::trunc(start)) * 4294967295.0));
                const uint32_t d = uint32_t(int64_t((increment - std::trunc(increment)) * 4294967295.0));
                for (int32_t i = 0; i < out.size(); ++i)
                    ASSERT_EQ(out[i], float(double(uint32_t(p0 + uint32_t(i) * d)) * 2.3283064370807974e-10))
                        << BuildName(build) << " i=" << i << " n=" << count;
                const uint32_t pn = p0 + uint32_t(std::max(count, 0)) * d;
                ASSERT_EQ(next, double(float(pn) * 2.3283064e-10f)) << BuildName(build) << " n=" << count;
            }
    float out[4];
    EXPECT_EQ(ramp(out, 0.0, 0.25, 4), 1.0);
    EXPECT_EQ(out[3], 0.75f);
    EXPECT_EQ(ramp(out, 0.0, 0.5, 4), 1.0);
    EXPECT_EQ(std::vector<float>(out, out + 4), (std::vector<float>{0.0f, 0.5f, 1.0f, 0.5f}));
}

// The oscillators against the double read at the fixed-point phases, blocks and single
// samples, and the returned phase without float rounding.
TEST_P(WavetablePhases, OscillatorsFollowTheFixedPointPhase)
{
    const KernelBuild build = GetParam();
    const Wavetable table(Wavetable::Smooth, true);
    for (bool cubic : {false, true})
    {
        const auto oscillate = (cubic ? WavetableOscillatorCubic : WavetableOscillatorLinear).Build(build);
        for (int32_t count : kCounts)
            for (double start : {0.0, 0.7, -0.25})
                for (double increment : {0.0, 0.5, 1.0 / 64, 0.0123456, 0.99})
                {
                    Guarded<float> out(count, 3);
                    const double next = oscillate(table.Ref(), out.data(), start, increment, count);
                    ASSERT_TRUE(out.GuardsIntact());
                    const uint32_t p0 = uint32_t(int64_t((start - std::trunc(start)) * 4294967295.0));
                    const uint32_t d = uint32_t(int64_t((increment - std::trunc(increment)) * 4294967295.0));
                    for (int32_t i = 0; i < out.size(); ++i)
                    {
                        const uint32_t p = p0 + uint32_t(i) * d;
                        ASSERT_NEAR(out[i], table.Read(double(p) / 4294967296.0, cubic), 2e-6)
                            << BuildName(build) << (cubic ? " cubic" : " linear") << " i=" << i
                            << " n=" << count;
                    }
                    const uint32_t pn = p0 + uint32_t(std::max(count, 0)) * d;
                    ASSERT_EQ(next, double(pn) * 2.3283064370807974e-10);
                }
    }
    // -0.25 lands near the top of the cycle; increment 0.5 is one unit short of half a cycle.
    float out[3];
    WavetableOscillatorLinear.Build(build)(table.Ref(), out, -0.25, 0.0, 1);
    EXPECT_NEAR(out[0], table.Read(3221225473.0 / 4294967296.0, false), 1e-6);
    EXPECT_EQ(WavetableOscillatorLinear.Build(build)(table.Ref(), out, 0.0, 0.5, 3),
              2147483645.0 * 2.3283064370807974e-10);
    EXPECT_EQ(out[0], table.Entry(0));
    EXPECT_NEAR(out[1], table.Read((4095.0 + 524287.0 / 524288.0) / kWavetableSize, false), 1e-7);
}

// Start phases and increments that are not finite count as 0, huge ones keep their fraction.
TEST_P(WavetablePhases, NonFiniteStartsAndIncrementsCountAsZero)
{
    const KernelBuild build = GetParam();
    const Wavetable table(Wavetable::Smooth, true);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    for (double odd : {nan, inf, -inf, 1e300, -1e300, 9.3e18})
    {
        float ramp[5], osc[5], cubic[5];
        EXPECT_EQ(PhaseRamp.Build(build)(ramp, odd, 0.25, 5), 0.25) << odd;
        EXPECT_EQ(std::vector<float>(ramp, ramp + 5), (std::vector<float>{0.0f, 0.25f, 0.5f, 0.75f, 1.0f}))
            << odd;
        EXPECT_EQ(PhaseRamp.Build(build)(ramp, 0.5, odd, 5), double(float(2147483647u) * 2.3283064e-10f))
            << odd;
        WavetableOscillatorLinear.Build(build)(table.Ref(), osc, 0.0, odd, 5);
        WavetableOscillatorCubic.Build(build)(table.Ref(), cubic, odd, 0.0, 5);
        for (int i = 0; i < 5; ++i)
        {
            EXPECT_EQ(osc[i], table.Entry(0)) << odd;
            EXPECT_EQ(cubic[i], table.Entry(0)) << odd;
        }
    }
}

// With a table whose ends do not join, blocks (neighbours wrapped) and single samples (guard
// entries) differ only in the intervals at the ends; everywhere else every build matches.
TEST_P(WavetablePhases, NonPeriodicTablesDifferOnlyAtTheEnds)
{
    const KernelBuild build = GetParam();
    const Wavetable table(Wavetable::Ramp, false);
    std::mt19937 rng(32);
    for (bool cubic : {false, true})
        for (int32_t count : {3, 17, 300})
        {
            std::vector<float> phases(static_cast<size_t>(count)), out(static_cast<size_t>(count));
            for (float& p : phases)
            {
                // A third of the phases in the intervals at the table ends.
                const float u = std::uniform_real_distribution<float>(0.0f, 1.0f)(rng);
                p = u < 0.33f ? u * 3.0f / 4096.0f : u > 0.67f ? 1.0f - (u - 0.67f) * 3.0f / 4096.0f : u;
            }
            osctest::RunShape(build, 0, table, out.data(), phases.data(), nullptr, 0, count, cubic);
            for (int32_t i = 0; i < count; ++i)
            {
                const int64_t k =
                    int64_t(std::floor(double(phases[size_t(i)]) * kWavetableSize)) % kWavetableSize;
                const bool atEnd = k == kWavetableSize - 1 || (cubic && (k == 0 || k == kWavetableSize - 2));
                if (!atEnd)
                {
                    ASSERT_NEAR(out[size_t(i)], table.Read(phases[size_t(i)], cubic), 1e-6)
                        << BuildName(build) << " p=" << phases[size_t(i)];
                }
            }
        }
    // The largest float below 1: blocks read entries 8191 and 0, single samples the guard.
    const float last = 0.99999994f;
    float blocks[4] = {last, last, last, last}, single[1] = {last};
    WavetableReadLinear.Build(build)(table.Ref(), blocks, blocks, 4);
    WavetableReadLinear.Build(build)(table.Ref(), single, single, 1);
    const double f = double(last) * kWavetableSize - (kWavetableSize - 1);
    EXPECT_NEAR(blocks[0], table.Entry(8191) * (1 - f), 1e-6);
    EXPECT_NEAR(single[0], table.Entry(8191), 1e-6);
}

// The slots hold type + 4 and the three builds; the first call binds the build of the
// processor level, which ctest also caps below AVX2 and AVX-512 (THRUMWELL_MAX_PROCESSOR_LEVEL).
TEST(OscillatorSlots, NumbersAndTheBuildOfTheProcessorLevel)
{
    EXPECT_EQ(WavetableReadLinear.number, 0);
    EXPECT_EQ(WavetableReadCubic.number, 1);
    EXPECT_EQ(PhaseRamp.number, 2);
    EXPECT_EQ(WavetableOscillatorLinear.number, 3);
    EXPECT_EQ(WavetableOscillatorCubic.number, 4);
    for (int type = 1; type <= 29; ++type)
    {
        const OscShapeSlot& slot = *OscShapeSlotOfType(type);
        EXPECT_EQ(slot.number, type + 4);
        EXPECT_NE(slot.Build(KernelBuild::SSE2), slot.Build(KernelBuild::AVX2)) << type;
        EXPECT_NE(slot.Build(KernelBuild::AVX2), slot.Build(KernelBuild::AVX512)) << type;
    }
    EXPECT_EQ(OscShapeSlotOfType(0), nullptr);
    EXPECT_EQ(OscShapeSlotOfType(30), nullptr);
    EXPECT_EQ(PhaseRamp.Build(KernelBuild::AVX2), &kernel_avx2::PhaseRamp);
    EXPECT_EQ(OscShapeQuantize.Build(KernelBuild::AVX512), &kernel_avx512::OscShapeQuantize);

    const int32_t uncapped = ComputeProcessorLevel(HostProcessorIdentification());
    const char* cap = std::getenv("THRUMWELL_MAX_PROCESSOR_LEVEL");
    const int32_t level = cap ? std::min(uncapped, int32_t(std::atoi(cap))) : uncapped;
    const KernelBuild expected = KernelBuildForLevel(level);

    const Wavetable table(Wavetable::Smooth, true);
    float phases[9], out[9];
    const float amount = 0.5f;
    EXPECT_EQ(PhaseRamp(phases, 0.0, 0.1, 9), double(float(uint32_t(9u * 429496729u)) * 2.3283064e-10f));
    WavetableReadCubic(table.Ref(), out, phases, 9);
    OscShapeSelfIndexScaledTwice(table.Ref(), out, phases, &amount, 30, 9, false);
    WavetableOscillatorCubic(table.Ref(), out, 0.0, 0.1, 9);
    EXPECT_EQ(PhaseRamp.Bound(), PhaseRamp.Build(expected));
    EXPECT_EQ(WavetableReadCubic.Bound(), WavetableReadCubic.Build(expected));
    EXPECT_EQ(OscShapeSelfIndexScaledTwice.Bound(), OscShapeSelfIndexScaledTwice.Build(expected));
    EXPECT_EQ(WavetableOscillatorCubic.Bound(), WavetableOscillatorCubic.Build(expected));
}
