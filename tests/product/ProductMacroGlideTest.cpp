// Every macro moved while a bass plays, through the libraries as a host loads them: one macro or
// the five at once, up and down, at a block's first sample and inside blocks, at several points
// of the waveform. Around each move the output moves no more from sample to sample than three
// times what the steady renders at either end do, and it rises hardly above the louder of them.

#include "ProductHostSupport.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

using namespace producthost;

namespace
{
using MacroValues = std::vector<std::pair<const char*, double>>;

// A bass with its harmonics on both channels: the lows the macros shape.
Audio GlideBass(double seconds)
{
    const size_t n = size_t(seconds * kRate);
    Audio audio(2, std::vector<float>(n));
    const double parts[][2] = {{55, 0.3}, {110, 0.15}, {165, 0.1}, {220, 0.05}};
    for (size_t i = 0; i < n; ++i)
    {
        double s = 0;
        for (const auto& p : parts)
            s += p[1] * std::sin(2 * M_PI * p[0] * double(i) / kRate);
        audio[0][i] = audio[1][i] = float(s);
    }
    return audio;
}

struct GlideMeasure
{
    double step = 0, peak = 0;
};

GlideMeasure MeasureGlide(const Audio& audio, size_t from, size_t to)
{
    GlideMeasure m;
    for (const auto& channel : audio)
        for (size_t i = std::max<size_t>(from, 1); i < to && i < channel.size(); ++i)
        {
            m.step = std::max(m.step, double(std::fabs(channel[i] - channel[i - 1])));
            m.peak = std::max(m.peak, double(std::fabs(channel[i])));
        }
    return m;
}

// One move: when (block and sample offset in it) and which way.
struct GlideChange
{
    size_t block;
    int32_t offset;
    bool up;
};

// Plays the bass in host blocks, the macros at low before the first block; each change sets
// every macro of the case to its high or low value at its offset.
Audio PlayMoves(MPluginHost& host, const Audio& in, const std::vector<uint32_t>& rows, const MacroValues& low,
                const MacroValues& high, const std::vector<GlideChange>& changes, int32_t block = kBlock)
{
    const size_t n = in[0].size(), blocks = n / size_t(block);
    Audio out(2, std::vector<float>(n));
    Audio blockIn(2, std::vector<float>(size_t(block))), blockOut(2, std::vector<float>(size_t(block)));
    std::vector<MHostAutomation> automation;
    automation.reserve(rows.size());
    for (size_t b = 0; b < blocks; ++b)
    {
        for (int c = 0; c < 2; ++c)
            std::copy_n(in[size_t(c)].begin() + long(b * size_t(block)), block, blockIn[size_t(c)].begin());
        automation.clear();
        for (const GlideChange& change : changes)
            if (change.block == b)
                for (size_t r = 0; r < rows.size(); ++r)
                    automation.push_back({rows[r], change.offset, (change.up ? high : low)[r].second});
        host.Process(blockIn, blockOut, {}, automation);
        host.samplePosition += block;
        for (int c = 0; c < 2; ++c)
            std::copy_n(blockOut[size_t(c)].begin(), block, out[size_t(c)].begin() + long(b * size_t(block)));
    }
    return out;
}

std::unique_ptr<MPluginHost> OpenWith(const Entry& entry, const MacroValues& values, int32_t block = kBlock)
{
    auto host = Open(entry);
    if (block != kBlock)
    {
        EXPECT_TRUE(host->Setup(kRate, block, 2));
    }
    const MHostPluginInfo info = host->Scan();
    for (const auto& [name, value] : values)
        host->SetParameter(Row(info, name), value);
    return host;
}

// One case of moves: the macros that move between their low and high values.
struct MacroCase
{
    const char* name;
    MacroValues low, high;
};

struct MoveRun
{
    const Audio& in; // what plays, the moves among it
    std::vector<GlideChange> changes;
    size_t window;         // samples from each move's block on that are measured
    const Audio& steadyIn; // what the steady renders play, measured from steadyFrom on
    size_t steadyFrom;
    double peakMargin;
    int32_t block = kBlock;
};

// Plays the moves of the case through the entry and checks every one against the steady
// renders of the case's two ends (`also`: values that stand throughout): no sample moves more
// than three times their largest step, none rises above the louder of them by more than the
// margin; the glides run on the audio thread without allocating or waiting. The worst of the
// moves, as ratios to the steady renders'.
GlideMeasure ExpectMovesGlide(const Entry& entry, const MacroCase& c, const MacroValues& also,
                              const MoveRun& run)
{
    MacroValues low = c.low, high = c.high;
    low.insert(low.end(), also.begin(), also.end());
    high.insert(high.end(), also.begin(), also.end());
    GlideMeasure steady;
    const size_t steadyTo = run.steadyIn[0].size() / size_t(run.block) * size_t(run.block);
    for (const MacroValues* values : {&low, &high})
    {
        auto host = OpenWith(entry, *values, run.block);
        const GlideMeasure m =
            MeasureGlide(PlayMoves(*host, run.steadyIn, {}, {}, {}, {}, run.block), run.steadyFrom, steadyTo);
        steady.step = std::max(steady.step, m.step);
        steady.peak = std::max(steady.peak, m.peak);
    }
    auto host = OpenWith(entry, low, run.block);
    const MHostPluginInfo info = host->Scan();
    std::vector<uint32_t> rows;
    for (const auto& value : c.low)
        rows.push_back(Row(info, value.first));
    int64_t allocations = 0, waits = 0;
    host->processWrapper = [&](const std::function<void()>& call) {
        thrumwell::test::AllocationCounter counter;
        call();
        allocations += counter.Allocations();
        waits += counter.Waits();
    };
    const Audio out = PlayMoves(*host, run.in, rows, c.low, c.high, run.changes, run.block);
    host->processWrapper = nullptr;
    if (thrumwell::test::AllocationCountingAvailable())
    {
        EXPECT_EQ(allocations, 0);
        EXPECT_EQ(waits, 0);
    }
    GlideMeasure worst;
    for (const GlideChange& change : run.changes)
    {
        const size_t at = change.block * size_t(run.block);
        const GlideMeasure m = MeasureGlide(out, at, at + run.window);
        worst.step = std::max(worst.step, m.step / steady.step);
        worst.peak = std::max(worst.peak, m.peak / steady.peak);
        EXPECT_LE(m.step, 3 * steady.step)
            << (change.up ? "up" : "down") << " at sample " << at << " +" << change.offset;
        EXPECT_LE(m.peak, run.peakMargin * steady.peak)
            << (change.up ? "up" : "down") << " at sample " << at << " +" << change.offset;
    }
    return worst;
}
} // namespace

TEST(ProductMacroGlide, EveryMacroMovedWhilePlayingGlidesWithoutAStepOrOvershoot)
{
    // Input and Output about their defaults (their whole range is +-30 dB or more), the
    // others over their whole range; Cure also with the other macros at their top.
    const MacroCase cases[] = {
        {"Input", {{"Input", 0.4}}, {{"Input", 0.6}}},
        {"Cure", {{"Cure", 0}}, {{"Cure", 1}}},
        {"Saturation", {{"Saturation", 0}}, {{"Saturation", 1}}},
        {"Sub", {{"Sub", 0}}, {{"Sub", 1}}},
        {"Output", {{"Output", 0.45}}, {{"Output", 0.6}}},
        {"Cure, the others at the top",
         {{"Cure", 0}, {"Saturation", 1}, {"Sub", 1}},
         {{"Cure", 1}, {"Saturation", 1}, {"Sub", 1}}},
        {"all five",
         {{"Input", 0.4}, {"Cure", 0}, {"Saturation", 0}, {"Sub", 0}, {"Output", 0.45}},
         {{"Input", 0.6}, {"Cure", 1}, {"Saturation", 1}, {"Sub", 1}, {"Output", 0.6}}},
    };
    // Moves 0.2 s apart, up and down in turn, each at another point of the 55 Hz period and of
    // its block (a block edge and inside).
    constexpr size_t kFirst = 60, kApart = 150;
    const size_t shifts[] = {0, 3, 7, 10, 2, 5, 9, 12};
    const int32_t offsets[] = {0, 23, 0, 47, 63, 0, 31, 9};
    std::vector<GlideChange> changes;
    for (size_t j = 0; j < std::size(shifts); ++j)
        changes.push_back({kFirst + j * kApart + shifts[j], offsets[j], j % 2 == 0});
    const Audio bass = GlideBass(double((kFirst + std::size(shifts) * kApart + 20) * size_t(kBlock)) / kRate);
    const Audio steadyBass = GlideBass(0.6);
    // A band swept under the bass turns its partials' phases, and with them the crest of the
    // mix, while the compressor's share fades faster than the band moves: the peak may pass
    // the steady renders' by a little (1 dB), not by the several dB a jump gives. Each move is
    // measured up to the next, whatever its shift.
    const MoveRun run{bass, changes, (kApart - 12) * size_t(kBlock), steadyBass, kFirst * size_t(kBlock),
                      1.12};

    for (const Entry& entry : Entries())
        for (const MacroCase& c : cases)
        {
            SCOPED_TRACE(std::string(entry.name) + " " + c.name);
            const GlideMeasure worst = ExpectMovesGlide(entry, c, {}, run);
            RecordProperty(std::string(entry.name) + " " + c.name, "step " + std::to_string(worst.step) +
                                                                       "x, peak " +
                                                                       std::to_string(worst.peak) + "x");
            std::printf("%s %-28s largest step %.2fx, peak %.3fx of the steady renders'\n", entry.name,
                        c.name, worst.step, worst.peak);
        }
}

// A macro stepped at once while a bass plays, the first step soon after the plug-in woke from a
// sleep on silence (a session whose region starts after a pause, a bass line with rests) and
// others while it plays on: each macro alone and Input with each other one, the low-pass on and
// off, at a block's first sample and inside it, in a host's blocks of 1,024 and in short ones,
// every wake at another point of the bass's period. A level left settled by the wake jumped at
// the first step instead of gliding (and the low-pass rang with it). Around each step the output
// moves no more from sample to sample than three times what the steady renders at either end
// do, and rises no more than 0.5 dB above the louder of them (1 dB where Cure sweeps a band, as
// above).
TEST(ProductMacroGlide, AStepSoonAfterAWakeGlidesAsOneWhilePlaying)
{
    const MacroCase cases[] = {
        {"Input", {{"Input", 0.5}}, {{"Input", 0.62}}},
        {"Cure", {{"Cure", 0}}, {{"Cure", 1}}},
        {"Saturation", {{"Saturation", 0}}, {{"Saturation", 1}}},
        {"Sub", {{"Sub", 0}}, {{"Sub", 1}}},
        {"Output", {{"Output", 0.54}}, {{"Output", 0.62}}},
        {"Input and Cure", {{"Input", 0.5}, {"Cure", 0}}, {{"Input", 0.62}, {"Cure", 0.5}}},
        {"Input and Saturation",
         {{"Input", 0.5}, {"Saturation", 0}},
         {{"Input", 0.62}, {"Saturation", 0.096}}},
        {"Input and Sub", {{"Input", 0.5}, {"Sub", 0}}, {{"Input", 0.62}, {"Sub", 0.5}}},
        {"Input and Output", {{"Input", 0.5}, {"Output", 0.54}}, {{"Input", 0.62}, {"Output", 0.6}}},
    };
    // Each wake: silence long enough to fall asleep, then the bass; the steps of a wake follow it
    // by 0.2 s and then 0.25 s apart. Up then down, up alone, down then up, down alone: every
    // direction comes right after a wake and while playing on. The silences differ by a part of
    // the bass's period, so each wake meets the blocks at another point of it.
    struct Wake
    {
        double silence;
        std::vector<bool> steps; // up or down, in turn
        bool insideABlock;       // a third of the way into their blocks, else at their first sample
    };
    const Wake wakes[] = {{2.5, {true, false}, false},
                          {2.5037, {true}, true},
                          {2.5071, {false, true}, false},
                          {2.5112, {false}, true}};
    const Audio bass = GlideBass(0.7), steadyBass = GlideBass(0.6);
    for (const int32_t block : {1024, 64})
    {
        Audio in(2);
        std::vector<GlideChange> changes;
        for (const Wake& wake : wakes)
        {
            const size_t start = in[0].size() + size_t(wake.silence * kRate);
            for (size_t c = 0; c < 2; ++c)
            {
                in[c].resize(start, 0.0f);
                in[c].insert(in[c].end(), bass[c].begin(), bass[c].end());
            }
            for (size_t k = 0; k < wake.steps.size(); ++k)
            {
                const size_t at = start + size_t((0.2 + 0.25 * double(k)) * kRate);
                changes.push_back({at / size_t(block), wake.insideABlock ? block / 3 : 0, wake.steps[k]});
            }
        }
        for (auto& channel : in)
            channel.resize((channel.size() / size_t(block) + 1) * size_t(block), 0.0f);
        for (const MacroCase& c : cases)
        {
            const bool sweepsABand = std::string(c.name).find("Cure") != std::string::npos;
            const MoveRun run{in,
                              changes,
                              size_t(0.2 * kRate),
                              steadyBass,
                              size_t(0.3 * kRate),
                              sweepsABand ? 1.12 : 1.06,
                              block};
            for (const Entry& entry : Entries())
                for (const double lowPass : {1.0, 0.0})
                {
                    SCOPED_TRACE(std::string(entry.name) + ", blocks of " + std::to_string(block) + ", " +
                                 c.name + (lowPass > 0 ? "" : ", LP ON off"));
                    const GlideMeasure worst = ExpectMovesGlide(entry, c, {{"LP ON", lowPass}}, run);
                    std::printf("%s %4d %-22s LP %s largest step %.2fx, peak %.3fx of the steady renders'\n",
                                entry.name, block, c.name, lowPass > 0 ? "on " : "off", worst.step,
                                worst.peak);
                }
        }
    }
}

// A host that moves a macro up and back within one block (two points of a VST3 queue): the
// chain follows the ramp between the points, not only the block's last value, and glides.
#ifdef THRUMWELL_PRODUCT_VST3
TEST(ProductMacroGlide, AMoveAndBackWithinOneBlockIsPlayed)
{
    const Entry entry = Entries().back();
    const Audio bass = GlideBass(0.5);
    auto steady = OpenWith(entry, {{"Cure", 0}});
    const Audio still = PlayMoves(*steady, bass, {}, {}, {}, {});
    auto moved = OpenWith(entry, {{"Cure", 0}});
    const uint32_t row = Row(moved->Scan(), "Cure");
    // Up at sample 16 of block 100, back down at sample 56.
    const size_t blocks = bass[0].size() / size_t(kBlock);
    Audio out(2, std::vector<float>(bass[0].size()));
    Audio in(2, std::vector<float>(size_t(kBlock))), piece(2, std::vector<float>(size_t(kBlock)));
    for (size_t b = 0; b < blocks; ++b)
    {
        for (size_t c = 0; c < 2; ++c)
            std::copy_n(bass[c].begin() + long(b * size_t(kBlock)), kBlock, in[c].begin());
        moved->Process(in, piece, {},
                       b == 100 ? std::vector<MHostAutomation>{{row, 16, 1.0}, {row, 56, 0.0}}
                                : std::vector<MHostAutomation>{});
        for (size_t c = 0; c < 2; ++c)
            std::copy_n(piece[c].begin(), kBlock, out[c].begin() + long(b * size_t(kBlock)));
    }
    const std::string difference = FirstDifference(still, out);
    ASSERT_FALSE(difference.empty());
    for (size_t c = 0; c < 2; ++c)
        for (size_t i = 0; i < 100 * size_t(kBlock); ++i)
            ASSERT_EQ(out[c][i], still[c][i]) << "before the block, sample " << i;
    const GlideMeasure was = MeasureGlide(still, 100 * size_t(kBlock), still[0].size()),
                       is = MeasureGlide(out, 100 * size_t(kBlock), out[0].size());
    EXPECT_LE(is.step, 3 * was.step);
}
#endif
