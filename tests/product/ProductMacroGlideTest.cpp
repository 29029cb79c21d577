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
                const MacroValues& high, const std::vector<GlideChange>& changes)
{
    const size_t n = in[0].size(), blocks = n / size_t(kBlock);
    Audio out(2, std::vector<float>(n));
    Audio blockIn(2, std::vector<float>(size_t(kBlock))), blockOut(2, std::vector<float>(size_t(kBlock)));
    std::vector<MHostAutomation> automation;
    automation.reserve(rows.size());
    for (size_t b = 0; b < blocks; ++b)
    {
        for (int c = 0; c < 2; ++c)
            std::copy_n(in[size_t(c)].begin() + long(b * size_t(kBlock)), kBlock, blockIn[size_t(c)].begin());
        automation.clear();
        for (const GlideChange& change : changes)
            if (change.block == b)
                for (size_t r = 0; r < rows.size(); ++r)
                    automation.push_back({rows[r], change.offset, (change.up ? high : low)[r].second});
        host.Process(blockIn, blockOut, {}, automation);
        host.samplePosition += kBlock;
        for (int c = 0; c < 2; ++c)
            std::copy_n(blockOut[size_t(c)].begin(), kBlock,
                        out[size_t(c)].begin() + long(b * size_t(kBlock)));
    }
    return out;
}

std::unique_ptr<MPluginHost> OpenWith(const Entry& entry, const MacroValues& values)
{
    auto host = Open(entry);
    const MHostPluginInfo info = host->Scan();
    for (const auto& [name, value] : values)
        host->SetParameter(Row(info, name), value);
    return host;
}
} // namespace

TEST(ProductMacroGlide, EveryMacroMovedWhilePlayingGlidesWithoutAStepOrOvershoot)
{
    struct Case
    {
        const char* name;
        MacroValues low, high;
    };
    // Input and Output about their defaults (their whole range is +-30 dB or more), the
    // others over their whole range; Cure also with the other macros at their top.
    const Case cases[] = {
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
    // A band swept under the bass turns its partials' phases, and with them the crest of the
    // mix, while the compressor's share fades faster than the band moves: the peak may pass
    // the steady renders' by a little (1 dB), not by the several dB a jump gives.
    constexpr double kPeakMargin = 1.12;
    const Audio bass = GlideBass(double((kFirst + std::size(shifts) * kApart + 20) * size_t(kBlock)) / kRate);
    const Audio steadyBass = GlideBass(0.6);
    const size_t settled = size_t(kFirst * size_t(kBlock));

    for (const Entry& entry : Entries())
        for (const Case& c : cases)
        {
            SCOPED_TRACE(std::string(entry.name) + " " + c.name);
            GlideMeasure steady;
            for (const MacroValues* values : {&c.low, &c.high})
            {
                auto host = OpenWith(entry, *values);
                const GlideMeasure m =
                    MeasureGlide(PlayMoves(*host, steadyBass, {}, {}, {}, {}), settled, steadyBass[0].size());
                steady.step = std::max(steady.step, m.step);
                steady.peak = std::max(steady.peak, m.peak);
            }
            auto host = OpenWith(entry, c.low);
            const MHostPluginInfo info = host->Scan();
            std::vector<uint32_t> rows;
            for (const auto& value : c.low)
                rows.push_back(Row(info, value.first));
            // The glides run on the audio thread without allocating or waiting.
            int64_t allocations = 0, waits = 0;
            host->processWrapper = [&](const std::function<void()>& call) {
                thrumwell::test::AllocationCounter counter;
                call();
                allocations += counter.Allocations();
                waits += counter.Waits();
            };
            const Audio out = PlayMoves(*host, bass, rows, c.low, c.high, changes);
            host->processWrapper = nullptr;
            if (thrumwell::test::AllocationCountingAvailable())
            {
                EXPECT_EQ(allocations, 0);
                EXPECT_EQ(waits, 0);
            }
            double worstStep = 0, worstPeak = 0;
            for (const GlideChange& change : changes)
            {
                const size_t at = change.block * size_t(kBlock);
                // Up to the next move, whatever its shift.
                const GlideMeasure m = MeasureGlide(out, at, at + (kApart - 12) * size_t(kBlock));
                worstStep = std::max(worstStep, m.step / steady.step);
                worstPeak = std::max(worstPeak, m.peak / steady.peak);
                EXPECT_LE(m.step, 3 * steady.step)
                    << (change.up ? "up" : "down") << " at block " << change.block << " +" << change.offset;
                EXPECT_LE(m.peak, kPeakMargin * steady.peak)
                    << (change.up ? "up" : "down") << " at block " << change.block << " +" << change.offset;
            }
            RecordProperty(std::string(entry.name) + " " + c.name,
                           "step " + std::to_string(worstStep) + "x, peak " + std::to_string(worstPeak) + "x");
            std::printf("%s %-28s largest step %.2fx, peak %.3fx of the steady renders'\n", entry.name, c.name,
                        worstStep, worstPeak);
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
