/*
 * Checks a level meter from single records up to metering with a host: smoothing, peak hold, block
 * feeding, history rings and refused calls. Samples enter through Input or Process, are gathered
 * into steps of the host's length while a history is kept, and reach Analyze, where RecordingMeter
 * copies what arrives before handing it on. MeterFixture joins such a meter to a host with a step
 * of 4, so the expected analyses and write positions follow from the sample counts. Tests of bare
 * records set and read their fields directly and need no host.
 */
#include "support/AllocationCounter.h"

#include "core/errors/MException.h"
#include "core/events/MEvent.h"
#include "core/text/MString.h"
#include "modules/shared/MForwardEventSource.h"
#include "modules/shared/MLevelMeter.h"
#include "modules/shared/MMeterHost.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{

// Per-sample factor, about 0.9961, of a record that was never given a time constant.
// SetTimeConstant follows another rule, exp(-10 / t), so setting 256 would not give this value.
const double kFreshCoefficient = std::exp(-1.0 / 256.0);

// Exposes the records and keeps what every analysis saw.
class RecordingMeter : public MMultiChannelLevelMeter
{
public:
    struct Analysis
    {
        // Tells a call without any blocks from one where a single channel's block is null; both
        // leave null pointers and empty sample lists.
        bool hadBlocks;
        std::vector<std::vector<float>> samples; // per channel; empty for a null block
        // For comparing addresses only: the memory behind them belongs to the caller and may have
        // been refilled since.
        std::vector<const float*> pointers;
    };

    // Records first and calls the base class last, so a call that the base class refuses with an
    // exception is recorded too.
    void Analyze(float** blocks, int32_t count, int32_t channels) override
    {
        Analysis a{blocks != nullptr, {}, {}};
        for (int32_t c = 0; c < channels; ++c)
        {
            const float* block = blocks ? blocks[c] : nullptr;
            a.pointers.push_back(block);
            a.samples.push_back(block ? std::vector<float>(block, block + count) : std::vector<float>());
        }
        analyses.push_back(a);
        MMultiChannelLevelMeter::Analyze(blocks, count, channels);
    }

    MLevelMeterChannel& Record(int32_t channel) { return GetChannelRecord(channel); }
    MLevelMeterChannel& Overall() { return GetOverallRecord(); }

    std::vector<Analysis> analyses;
};

// Gives the values in storage order, not in time order; after a wrap the oldest value sits at the
// write position.
std::vector<float> History(const MLevelMeterChannel& record)
{
    return std::vector<float>(record.history.begin(), record.history.end());
}

// Writes the fields directly, past Update and the floor value, so a test can start from any ring
// state. The write position is not checked against the number of values.
void SetHistory(MLevelMeterChannel& record, const std::vector<float>& values, int32_t writePosition)
{
    record.history.SetCount(int32_t(values.size()));
    for (size_t i = 0; i < values.size(); ++i)
        record.history[int32_t(i)] = values[i];
    record.writePosition = writePosition;
}

struct MeterFixture : ::testing::Test
{
    void SetUp() override
    {
        // A step of 4 keeps the counts easy to work by hand. Registering matters as well, because
        // Input throws while the meter has no host.
        host.SetHistoryStep(4);
        host.Register(&meter);
    }

    // Declared before the meter, so the meter is destroyed first, while the host it is registered
    // with still exists.
    MMeterHost host;
    RecordingMeter meter;
};

// --- Set-up ---

TEST(LevelMeterChannel, FreshRecordSmoothsWithTimeConstant256)
{
    MLevelMeterChannel record;
    EXPECT_DOUBLE_EQ(record.releaseCoefficient, kFreshCoefficient);
    EXPECT_DOUBLE_EQ(record.releaseStep, 1.0 - kFreshCoefficient);
    EXPECT_EQ(record.holdLength, 256);
    EXPECT_EQ(record.squaredLevel, 0.0);
    EXPECT_EQ(record.maximum, 0.0);
    EXPECT_EQ(record.GetHistoryLength(), 0);

    // A level of 1 falls to exp(-n/256) of its square after n silent samples.
    record.Update(1.0, 1);
    // The decay acts on the square, so the level itself falls half as fast in the exponent: after
    // 10 samples it is exp(-10/512), about 0.981.
    record.Update(0.0, 10);
    EXPECT_NEAR(record.squaredLevel, std::exp(-10.0 / 256.0), 1e-12);
}

TEST(MultiChannelLevelMeter, SetupCoefficientsAndWindow)
{
    // Expected rule: the coefficient is exp(-10 / t) and the hold is twice t with the fraction cut
    // off, so 256.7 gives 513.4 and then 513.
    struct Case
    {
        double t;
        double coefficient;
        int32_t hold;
    } cases[] = {
        {0.0, 0.0, 0},
        {5e-10, 0.0, 0}, // |0.1 t| below 1e-10 counts as no smoothing
        {100.0, std::exp(-0.1), 200},
        {256.7, std::exp(-10.0 / 256.7), 513},
        {1e300, std::exp(-1e-299), INT32_MAX}, // hold window clamped, not overflowed
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.t);
        RecordingMeter meter;
        meter.Setup(3, c.t);
        EXPECT_EQ(meter.GetTimeConstant(), c.t);
        // Index -1 stands for the overall record, so one loop body checks it together with the
        // channels.
        for (int32_t i = -1; i < 3; ++i)
        {
            MLevelMeterChannel& r = i < 0 ? meter.Overall() : meter.Record(i);
            EXPECT_DOUBLE_EQ(r.releaseCoefficient, c.coefficient);
            EXPECT_DOUBLE_EQ(r.releaseStep, 1.0 - c.coefficient);
            EXPECT_EQ(r.holdLength, c.hold);
        }
    }
}

TEST(MultiChannelLevelMeter, SetupResizesRecords)
{
    RecordingMeter meter;
    meter.Setup(0, 50.0);
    EXPECT_EQ(meter.GetChannelCount(), 0);
    EXPECT_EQ(meter.GetChannelRecordCapacity(), 0);
    EXPECT_EQ(meter.GetTemporaryMaximum(), 0.0);

    // A negative channel count is treated as zero rather than refused.
    meter.Setup(-2, 50.0);
    EXPECT_EQ(meter.GetChannelCount(), 0);

    meter.Setup(5, 50.0);
    // Five records take a capacity of 8 and three take 4, so a smaller set-up also gives memory
    // back.
    EXPECT_EQ(meter.GetChannelRecordCapacity(), 8);
    for (int32_t i = 0; i < 5; ++i)
    {
        SetHistory(meter.Record(i), {1, 2, 3}, 0);
        meter.SetChannelLevel(i, 0.5);
    }

    meter.Setup(3, 100.0);
    EXPECT_EQ(meter.GetChannelCount(), 3);
    EXPECT_EQ(meter.GetChannelRecordCapacity(), 4);
    // Kept records keep their values (a history with write position 0 stays).
    EXPECT_EQ(meter.GetChannelMaximum(2), 0.5);
    EXPECT_EQ(meter.Record(2).GetHistoryLength(), 3);
    EXPECT_THROW(meter.GetChannelLevel(3), MException);

    // Entries 3 and 4 were freed: growing again gives fresh records with the new constant.
    meter.Setup(5, 100.0);
    for (int32_t i = 3; i < 5; ++i)
    {
        EXPECT_EQ(meter.Record(i).GetHistoryLength(), 0);
        EXPECT_EQ(meter.GetChannelMaximum(i), 0.0);
        EXPECT_EQ(meter.GetChannelLevel(i), 0.0);
        EXPECT_DOUBLE_EQ(meter.Record(i).releaseCoefficient, std::exp(-0.1));
        EXPECT_EQ(meter.Record(i).holdLength, 200);
    }

    // Records that have been written to lose their history on set-up.
    SetHistory(meter.Record(0), {1, 2, 3}, 1);
    SetHistory(meter.Overall(), {1, 2}, 1);
    meter.Setup(5, 100.0);
    EXPECT_EQ(meter.Record(0).GetHistoryLength(), 0);
    EXPECT_EQ(meter.Record(0).writePosition, 0);
    EXPECT_EQ(meter.GetHistoryLength(), 0);
    // Record 1 still has write position 0 from the first loop, so its three values outlast each
    // Setup since then.
    EXPECT_EQ(meter.Record(1).GetHistoryLength(), 3);
}

// --- Reset and history clearing ---

TEST(MultiChannelLevelMeter, ResetAndClearHistoryAreIndependent)
{
    RecordingMeter meter;
    meter.Setup(2, 10.0);
    meter.SetFloorValue(-1.0f);
    for (int32_t i = -1; i < 2; ++i)
    {
        MLevelMeterChannel& r = i < 0 ? meter.Overall() : meter.Record(i);
        SetHistory(r, {1, 2, 3}, 2);
        r.Update(0.8, 4);
    }

    // Reset touches levels and hold only. The three history values and write position 2 must come
    // through unchanged, even though the floor is now -1.
    meter.Reset();
    for (int32_t i = -1; i < 2; ++i)
    {
        MLevelMeterChannel& r = i < 0 ? meter.Overall() : meter.Record(i);
        EXPECT_EQ(r.maximum, -1.0);
        EXPECT_EQ(r.squaredLevel, 0.0);
        EXPECT_EQ(r.temporaryMaximum, 0.0);
        EXPECT_EQ(r.holdCounter, 0);
        EXPECT_EQ(History(r), (std::vector<float>{1, 2, 3}));
        EXPECT_EQ(r.writePosition, 2);
        // Puts levels back, so the checks after ClearHistory can tell kept values from cleared
        // ones: a maximum of 0.8 and a square of 0.64.
        r.Update(0.8, 4);
    }

    meter.ClearHistory();
    for (int32_t i = -1; i < 2; ++i)
    {
        MLevelMeterChannel& r = i < 0 ? meter.Overall() : meter.Record(i);
        EXPECT_EQ(History(r), (std::vector<float>{-1, -1, -1}));
        EXPECT_EQ(r.writePosition, 0);
        EXPECT_EQ(r.maximum, 0.8);
        EXPECT_DOUBLE_EQ(r.squaredLevel, 0.64);
    }
}

TEST(MultiChannelLevelMeter, MaximumStartsAtFloorAfterReset)
{
    RecordingMeter meter;
    meter.Setup(1, 10.0);
    meter.SetFloorValue(-1.0f);
    meter.SetLevel(0.5);
    meter.Reset();
    EXPECT_EQ(meter.GetMaximum(), -1.0);
    // The maximum compares signed values: -2 lies below the floor of -1 and is passed over, while
    // -0.5 lies above it and is taken.
    meter.SetLevel(-2.0);
    EXPECT_EQ(meter.GetMaximum(), -1.0);
    // SetLevel returns the squared level, 0.25. The sign is lost there, so GetLevel gives 0.5
    // although the maximum keeps -0.5.
    EXPECT_EQ(meter.SetLevel(-0.5), 0.25);
    EXPECT_EQ(meter.GetMaximum(), -0.5);
    EXPECT_EQ(meter.GetLevel(), 0.5);
}

// --- Ballistics and hold ---

TEST(LevelMeterChannel, BallisticsAndHold)
{
    MLevelMeterChannel r;
    r.SetTimeConstant(10.0); // c = exp(-1), hold 20 samples
    const double c = std::exp(-1.0);
    // Each row starts from the state the row before left, so their order matters. In row two 0.25
    // * exp(-1) = 0.092 beats 0.2 squared, 0.04, and the decayed square stays. Four samples later
    // 0.092 * exp(-4) = 0.0017 is below 0.04 and the input wins. The hold counter runs 1, 5, then
    // 5 + 15 = 20, which reaches the hold length, so the held 0.5 gives way to 0.1.
    struct Step
    {
        double x;
        int32_t n;
        double squared;
        double temporaryMaximum;
        int32_t holdCounter;
        double maximum;
    } steps[] = {
        {0.5, 4, 0.25, 0.5, 0, 0.5},     // new peak taken at once
        {0.2, 1, 0.25 * c, 0.5, 1, 0.5}, // the decayed level is still louder
        {0.2, 4, 0.04, 0.5, 5, 0.5},     // decayed below the new value
        {0.1, 15, 0.01, 0.1, 0, 0.5},    // hold ran out: replaced
        {0.3, 1, 0.09, 0.3, 0, 0.5},     // above the held value
        {0.9, 2, 0.81, 0.9, 0, 0.9},
    };
    for (const Step& s : steps)
    {
        SCOPED_TRACE(s.x);
        r.Update(s.x, s.n);
        EXPECT_NEAR(r.squaredLevel, s.squared, 1e-15);
        EXPECT_EQ(r.temporaryMaximum, s.temporaryMaximum);
        EXPECT_EQ(r.holdCounter, s.holdCounter);
        EXPECT_EQ(r.maximum, s.maximum);
    }
}

// --- Feeding ---

TEST_F(MeterFixture, WithoutHistoryEveryBlockIsAnalysedWhole)
{
    meter.Setup(2, 10.0);
    float left[3] = {0.1f, 0.7f, -0.2f}, right[3] = {0.3f, 0.2f, 0.1f};
    // Channels arrive one call at a time, and the analysis waits for the last one, index 1, so
    // this first call must record nothing.
    meter.Input(0, left, 3);
    EXPECT_TRUE(meter.analyses.empty());
    meter.Input(1, right, 3);
    ASSERT_EQ(meter.analyses.size(), 1u);
    EXPECT_EQ(meter.analyses[0].samples[0], (std::vector<float>{0.1f, 0.7f, -0.2f}));
    EXPECT_FLOAT_EQ(float(meter.GetChannelLevel(0)), 0.7f);
    EXPECT_FLOAT_EQ(float(meter.GetChannelLevel(1)), 0.3f);
    EXPECT_FLOAT_EQ(float(meter.GetLevel()), 0.7f);
    EXPECT_FLOAT_EQ(float(meter.GetMaximum()), 0.7f);
    // The last step reads 4, equal to the host's step, although the block had 3 samples. With no
    // history there is nothing to push, so the write position stays 0.
    EXPECT_EQ(meter.GetLastStep(), 4);
    EXPECT_EQ(meter.Overall().writePosition, 0);
}

TEST_F(MeterFixture, StepOfFourFromBlocksOfThree)
{
    meter.Setup(1, 10.0);
    meter.SetHistoryLength(3);
    // Trace for a step of 4: the first block leaves 3 samples waiting, the second makes 6, so one
    // step is analysed and 2 wait, the third makes 5, so one more is analysed and 0.9 waits.
    float samples[9];
    for (int i = 0; i < 9; ++i)
        samples[i] = float(i + 1) / 10.0f;
    meter.Input(0, samples, 3);
    EXPECT_TRUE(meter.analyses.empty());
    meter.Input(0, samples + 3, 3);
    ASSERT_EQ(meter.analyses.size(), 1u);
    EXPECT_EQ(meter.analyses[0].samples[0], (std::vector<float>{0.1f, 0.2f, 0.3f, 0.4f}));
    meter.Input(0, samples + 6, 3);
    ASSERT_EQ(meter.analyses.size(), 2u);
    EXPECT_EQ(meter.analyses[1].samples[0], (std::vector<float>{0.5f, 0.6f, 0.7f, 0.8f}));

    MFloatBuffer history;
    int32_t position = -1;
    meter.GetHistory(history, position);
    // Two steps were pushed, with peaks 0.4 and 0.8. The next write goes to index 2, which still
    // holds its initial 0.
    EXPECT_EQ(position, 2);
    ASSERT_EQ(history.GetCount(), 3);
    EXPECT_FLOAT_EQ(history[0], 0.4f);
    EXPECT_FLOAT_EQ(history[1], 0.8f);
    EXPECT_EQ(history[2], 0.0f);
}

TEST_F(MeterFixture, WholeStepIsAnalysedInPlace)
{
    meter.Setup(2, 10.0);
    meter.SetHistoryLength(4);
    float left[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    float right[8] = {-1, -2, -3, -4, -5, -6, -7, -8};
    float* blocks[2] = {left, right};
    meter.Process(blocks, 8, 2);
    ASSERT_EQ(meter.analyses.size(), 2u);
    // Equal addresses show that no copy was made: nothing was waiting and 8 samples are two whole
    // steps, the second starting 4 samples in.
    EXPECT_EQ(meter.analyses[0].pointers[0], left);
    EXPECT_EQ(meter.analyses[1].pointers[1], right + 4);
    // Samples are not rectified: a negative block has a negative peak.
    EXPECT_EQ(meter.GetChannelLevel(1), 5.0);
    EXPECT_EQ(meter.GetChannelMaximum(1), 0.0); // a fresh maximum starts at 0
    EXPECT_EQ(meter.GetLevel(), 8.0);
    EXPECT_EQ(meter.Overall().writePosition, 2);
}

TEST_F(MeterFixture, MissingSamplesCountAsFloor)
{
    meter.Setup(2, 10.0);
    meter.SetFloorValue(0.25f);
    meter.SetHistoryLength(2);
    float left[2] = {0.9f, 0.9f};
    meter.Input(0, left, 2);
    meter.Input(1, nullptr, 2); // the last channel without samples: no blocks at all
    meter.Input(0, left, 2);
    meter.Input(1, nullptr, 2);
    ASSERT_EQ(meter.analyses.size(), 1u);
    // Channel 0 was fed 0.9 both times, yet its samples are the floor: a last channel without
    // samples turns the whole round into floor. Two rounds of 2 fill the one step of 4.
    EXPECT_EQ(meter.analyses[0].samples[0], (std::vector<float>{0.25f, 0.25f, 0.25f, 0.25f}));
    EXPECT_EQ(meter.GetChannelLevel(1), 0.25);

    // A channel other than the last fed without samples is floor, not its previous block.
    RecordingMeter pair;
    host.Register(&pair);
    pair.Setup(2, 10.0);
    pair.SetFloorValue(0.25f);
    float right[2] = {0.5f, 0.5f};
    pair.Input(0, left, 2);
    pair.Input(1, right, 2);
    pair.Input(0, nullptr, 2);
    pair.Input(1, right, 2);
    // No history length was set on this meter, so each round of 2 samples is analysed at once,
    // without waiting for 4.
    ASSERT_EQ(pair.analyses.size(), 2u);
    EXPECT_EQ(pair.analyses[1].samples[0], (std::vector<float>{0.25f, 0.25f}));
    EXPECT_EQ(pair.GetChannelLevel(0), 0.25);
    EXPECT_EQ(pair.GetChannelLevel(1), 0.5);

    // Without a history the whole block goes on without blocks; the peak is the floor.
    RecordingMeter plain;
    host.Register(&plain);
    plain.Setup(1, 10.0);
    plain.SetFloorValue(0.125f);
    plain.Input(0, nullptr, 5);
    ASSERT_EQ(plain.analyses.size(), 1u);
    EXPECT_FALSE(plain.analyses[0].hadBlocks);
    EXPECT_EQ(plain.GetLevel(), 0.125);
    // A block of no samples peaks at 0, not at the floor of 0.125.
    EXPECT_EQ(plain.GetBlockPeak(0, left, 0), 0.0f);
}

TEST_F(MeterFixture, ShrinkingStepMidwayStartsTheStepOver)
{
    meter.Setup(1, 10.0);
    meter.SetHistoryLength(4);
    host.SetHistoryStep(8);
    float samples[6] = {1, 2, 3, 4, 5, 6};
    meter.Input(0, samples, 6);
    host.SetHistoryStep(2);
    // Six samples were waiting for a step of 8 and are already more than the new step of 2. They
    // are dropped, and these four make the steps 1 2 and 3 4.
    meter.Input(0, samples, 4);
    ASSERT_EQ(meter.analyses.size(), 2u);
    EXPECT_EQ(meter.analyses[0].samples[0], (std::vector<float>{1, 2}));
    EXPECT_EQ(meter.analyses[1].samples[0], (std::vector<float>{3, 4}));
}

TEST_F(MeterFixture, TemporaryMaximumNeverNegative)
{
    meter.Setup(2, 10.0);
    EXPECT_EQ(meter.GetTemporaryMaximum(), 0.0);
    meter.Record(0).temporaryMaximum = -3.0;
    meter.Record(1).temporaryMaximum = -1.0;
    // The meter-wide value is the largest of the channels but starts from 0, so -3 and -1 give 0.
    // The query for a single channel returns its own -1.
    EXPECT_EQ(meter.GetTemporaryMaximum(), 0.0);
    EXPECT_EQ(meter.GetCurrentMaximum(), 0.0);
    EXPECT_EQ(meter.GetChannelCurrentMaximum(1), -1.0);
    meter.Record(1).temporaryMaximum = 0.5;
    EXPECT_EQ(meter.GetTemporaryMaximum(), 0.5);

    MLevelMeter single;
    single.Setup(2, 10.0);
    // A plain MLevelMeter answers -1 to the per-channel queries, even for channel 0 and after a
    // set-up for two channels.
    EXPECT_EQ(single.GetChannelLevel(0), -1.0);
    EXPECT_EQ(single.GetChannelTemporaryMaximum(0), -1.0);
    EXPECT_EQ(single.GetChannelMaximum(0), -1.0);
}

TEST_F(MeterFixture, FeedingAllocatesNothingOnceSetUp)
{
    if (!thrumwell::test::AllocationCountingAvailable())
        GTEST_SKIP() << "allocation counting is not available in this build";
    // The recording meter allocates in its Analyze; count a plain one.
    MMultiChannelLevelMeter plainMeter;
    host.Register(&plainMeter);
    plainMeter.Setup(2, 10.0);
    plainMeter.SetHistoryLength(16);
    std::vector<float> samples(512, 0.5f);
    // Feeds the largest block used below once before counting begins, so buffers that grow on
    // first use have reached their size.
    plainMeter.Input(0, samples.data(), 512);
    plainMeter.Input(1, samples.data(), 512);

    thrumwell::test::AllocationCounter counter;
    // Mixes sizes that break the step of 4 (7, 33, 1) with multiples of it, and feeds each size
    // both with and without samples for the last channel.
    for (int32_t size : {7, 512, 33, 1, 256})
    {
        plainMeter.Input(0, samples.data(), size);
        plainMeter.Input(1, nullptr, size);
        plainMeter.Input(0, samples.data(), size);
        plainMeter.Input(1, samples.data(), size);
    }
    EXPECT_EQ(counter.Allocations(), 0);
    EXPECT_EQ(counter.Frees(), 0);
}

TEST(LevelMeter, BadCallsThrow)
{
    RecordingMeter meter;
    meter.Setup(2, 10.0);
    float samples[4] = {};
    // The step length and the history mode are set on the host, so feeding and the history calls
    // are refused until the meter is registered.
    EXPECT_THROW(meter.Input(0, samples, 4), MException); // no host
    MFloatBuffer history;
    int32_t position = 0;
    EXPECT_THROW(meter.GetHistory(history, position), MException);
    EXPECT_THROW(meter.SetHistoryLength(4), MException);

    MMeterHost host;
    host.Register(&meter);
    EXPECT_EQ(meter.GetHost(), &host);
    EXPECT_THROW(meter.Input(2, samples, 4), MException);
    EXPECT_THROW(meter.Input(-1, samples, 4), MException);
    // Three blocks for a meter set up with two channels: both Process and a direct Analyze must
    // refuse the count.
    float* blocks[3] = {samples, samples, samples};
    EXPECT_THROW(meter.Process(blocks, 4, 3), MException);
    EXPECT_THROW(meter.Analyze(blocks, 4, 3), MException);
    EXPECT_THROW(meter.SetChannelLevel(2, 1.0), MException);
    EXPECT_THROW(meter.GetChannelMaximum(-1), MException);
}

TEST(MeterHost, RegistrationFollowsLifetimes)
{
    MMeterHost host;
    {
        MMultiChannelLevelMeter meter;
        host.Register(&meter);
        // Registering the same meter twice must not list it twice.
        host.Register(&meter);
        EXPECT_EQ(host.GetMeterCount(), 1);
    }
    EXPECT_EQ(host.GetMeterCount(), 0);

    MMultiChannelLevelMeter meter;
    {
        MMeterHost shortLived;
        shortLived.Register(&meter);
        host.Register(&meter); // moves
        EXPECT_EQ(shortLived.GetMeterCount(), 0);
        // Moves the meter back, so the host about to be destroyed is the one it is registered
        // with. That host has to clear the meter's pointer, which would otherwise dangle.
        shortLived.Register(&meter);
    }
    EXPECT_EQ(meter.GetHost(), nullptr);
    EXPECT_EQ(host.GetMeterCount(), 0);
    host.SetHistoryStep(0);
    // A step of 0 is raised to 1.
    EXPECT_EQ(host.GetHistoryStep(), 1);
}

// --- History ring ---

TEST(LevelMeterChannel, ResizeHistory)
{
    // A ring is unrolled into time order with the newest value last, missing values are filled in
    // at the front, and writing resumes at 0, the oldest slot. A linear history keeps its values
    // at their indices, grows at the end, and keeps its write position while that fits: 3 stays in
    // a length of 6 but falls to 0 in a length of 2. An unchanged length leaves even a rotated
    // ring alone.
    struct Case
    {
        const char* name;
        std::vector<float> before;
        int32_t writePosition;
        bool linear;
        int32_t length;
        std::vector<float> after;
        int32_t writeAfter;
    } cases[] = {
        {"ring grow", {1, 2, 3, 4}, 0, false, 6, {0, 0, 1, 2, 3, 4}, 0},
        {"ring shrink", {1, 2, 3, 4}, 0, false, 2, {3, 4}, 0},
        // write position 2: oldest is 3, so time order is 3 4 1 2
        {"ring rotated grow", {1, 2, 3, 4}, 2, false, 5, {0, 3, 4, 1, 2}, 0},
        {"ring rotated shrink", {1, 2, 3, 4}, 2, false, 3, {4, 1, 2}, 0},
        {"ring from empty", {}, 0, false, 3, {0, 0, 0}, 0},
        {"ring to empty", {1, 2}, 1, false, 0, {}, 0},
        {"linear grow", {1, 2, 3, 4}, 3, true, 6, {1, 2, 3, 4, 0, 0}, 3},
        {"linear shrink", {1, 2, 3, 4}, 3, true, 2, {1, 2}, 0},
        {"same length", {1, 2, 3}, 2, false, 3, {1, 2, 3}, 2},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        MLevelMeterChannel r;
        SetHistory(r, c.before, c.writePosition);
        r.ResizeHistory(c.length, c.linear, 0.0f);
        EXPECT_EQ(History(r), c.after);
        EXPECT_EQ(r.writePosition, c.writeAfter);
        if (c.length == 0)
        {
            // An empty history must also release its memory, not just set its count to 0.
            EXPECT_EQ(r.history.GetCapacity(), 0);
        }
    }
}

TEST(LevelMeterChannel, SetHistoryPosition)
{
    // The ring is rotated so that time order survives the new write position: from 1 to 2 it turns
    // right by one, from 1 to 0 left by one. Position 4 equals the length, so the values go but
    // the position is still stored. Position -1 leaves both as they are.
    struct Case
    {
        int32_t position;
        std::vector<float> after;
        int32_t writeAfter;
    } cases[] = {
        {2, {4, 1, 2, 3}, 2}, // the value at the write position (2) moves to index 2
        {1, {1, 2, 3, 4}, 1},  {0, {2, 3, 4, 1}, 0}, {4, {}, 4}, // at or beyond the length: discarded
        {-1, {1, 2, 3, 4}, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.position);
        MLevelMeterChannel r;
        SetHistory(r, {1, 2, 3, 4}, 1);
        // A half-gathered step belongs to the old position, so it is dropped in each case, -1
        // included.
        r.pending = 7;
        r.SetHistoryPosition(c.position);
        EXPECT_EQ(History(r), c.after);
        EXPECT_EQ(r.writePosition, c.writeAfter);
        EXPECT_EQ(r.pending, 0);
    }
}

TEST_F(MeterFixture, HistoryRingWrapsAndPositionsEveryRecord)
{
    meter.Setup(2, 10.0);
    meter.SetHistoryLength(3);
    float samples[4] = {0.5f, 0.5f, 0.5f, 0.5f};
    for (int i = 0; i < 4; ++i)
    {
        // The other samples are 0.5, so the peak is 0.5 in each round. The wrap therefore shows in
        // the write position, 4 mod 3 = 1, and not in the values.
        samples[0] = float(i + 1) / 10.0f;
        meter.Input(0, samples, 4);
        meter.Input(1, samples, 4);
    }
    // Four pushes into three values: the fourth overwrote the first.
    EXPECT_EQ(History(meter.Overall()), (std::vector<float>{0.5f, 0.5f, 0.5f}));
    EXPECT_EQ(meter.Overall().writePosition, 1);

    SetHistory(meter.Record(1), {7, 8, 9}, 1);
    meter.Overall().pending = 3;
    meter.SetHistoryPosition(0);
    EXPECT_EQ(meter.Overall().writePosition, 0);
    // Channel records are rotated along with the overall one: 7 8 9 with write position 1 turns
    // left by one to reach position 0.
    EXPECT_EQ(History(meter.Record(1)), (std::vector<float>{8, 9, 7}));
    EXPECT_EQ(meter.Record(1).writePosition, 0);
    EXPECT_EQ(meter.Overall().pending, 0);

    // A position equal to the length of 3 discards the history of the channels as well as the
    // overall one.
    meter.SetHistoryPosition(3);
    EXPECT_EQ(meter.GetHistoryLength(), 0);
    EXPECT_EQ(meter.Record(1).GetHistoryLength(), 0);
}

TEST_F(MeterFixture, LinearHistoryReportsPositionToHost)
{
    host.SetLinearHistory(true);
    meter.Setup(1, 10.0);
    // Has to come before SetHistoryLength, which fills the new slots with the floor value set at
    // that time.
    meter.SetFloorValue(-1.0f);
    meter.SetHistoryLength(4);
    EXPECT_EQ(History(meter.Overall()), (std::vector<float>{-1, -1, -1, -1}));
    float samples[8] = {0.5f, 0, 0, 0, 0.25f, 0, 0, 0};
    meter.Input(0, samples, 8);
    MFloatBuffer history;
    int32_t position = -1;
    meter.GetHistory(history, position);
    // In linear mode the caller is given position 0, and the real write position, 2 after two
    // steps, goes to the host instead.
    EXPECT_EQ(position, 0);
    EXPECT_EQ(host.GetReportedPosition(), 2);
    EXPECT_EQ(history[0], 0.5f);
    EXPECT_EQ(history[1], 0.25f);
    EXPECT_EQ(history[2], -1.0f);
}

// --- Texts and the source forwarder ---

TEST(LevelMeter, FormatValue)
{
    MMultiChannelLevelMeter meter;
    MString text;
    // The flag chooses the wording for a level of 0, which has no finite dB value.
    meter.FormatValue(text, 0.0, true);
    EXPECT_TRUE(text == "silence");
    meter.FormatValue(text, 0.0, false);
    EXPECT_TRUE(text == "-inf");
    meter.FormatValue(text, 1.0, true);
    EXPECT_TRUE(text == "0.00 dB");
    EXPECT_FALSE(meter.HasSourceSettings());
    EXPECT_TRUE(meter.SupportsMaximum());
}

struct SourceSink : MEventSourceTarget
{
    bool SetSource(void* s) override
    {
        source = s;
        return true;
    }
    void* source = nullptr;
};

TEST(ForwardEventSource, HandsTheSenderToTheTarget)
{
    SourceSink sink;
    int sender = 0;
    MEventPayload payload;
    payload.sender = &sender;
    EXPECT_TRUE(ForwardEventSource(&sink, &payload));
    EXPECT_EQ(sink.source, &sender);
    // Either pointer being null gives false, without a call to the target.
    EXPECT_FALSE(ForwardEventSource(nullptr, &payload));
    EXPECT_FALSE(ForwardEventSource(&sink, nullptr));
}

} // namespace
