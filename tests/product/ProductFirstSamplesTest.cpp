// What the product plays first and what it plays again, through the libraries as a host loads
// them: after a set-up, an activation or a state load the output is what the loaded values give
// from the first sample (no glide, bypass included); a rate change reaches every filter as a
// fresh instance at that rate has it; two renders of one range are identical whatever played
// before, with what a host does between two exports in between; the low-pass switched on again
// while playing meets the audio without a click.

#include "ProductHostSupport.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

using namespace producthost;

namespace
{
// Sines of the given frequencies and amplitudes at a rate, on both channels.
Audio Tones(double rate, double seconds, const std::vector<std::pair<double, double>>& tones)
{
    const size_t n = size_t(seconds * rate);
    Audio audio(2, std::vector<float>(n));
    for (size_t i = 0; i < n; ++i)
    {
        double s = 0;
        for (const auto& [hz, amplitude] : tones)
            s += amplitude * std::sin(2 * M_PI * hz * double(i) / rate);
        audio[0][i] = audio[1][i] = float(s);
    }
    return audio;
}

// Plays in through the host in blocks of the given size; automation goes with the first block.
Audio Play(MPluginHost& host, const Audio& in, size_t block = size_t(kBlock),
           const std::vector<MHostAutomation>& automation = {})
{
    const size_t n = in[0].size();
    Audio out(2, std::vector<float>(n));
    Audio blockIn(2), blockOut(2);
    for (size_t at = 0; at < n; at += block)
    {
        const size_t m = std::min(block, n - at);
        for (int c = 0; c < 2; ++c)
        {
            blockIn[size_t(c)].assign(in[size_t(c)].begin() + long(at), in[size_t(c)].begin() + long(at + m));
            blockOut[size_t(c)].assign(m, 0.0f);
        }
        host.Process(blockIn, blockOut, {}, at == 0 ? automation : std::vector<MHostAutomation>{});
        host.samplePosition += int64_t(m);
        for (int c = 0; c < 2; ++c)
            std::copy_n(blockOut[size_t(c)].begin(), m, out[size_t(c)].begin() + long(at));
    }
    return out;
}

// The amplitude in dB of the component at hz in the left channel from sample `from` on (a whole
// number of periods, so a neighbour tone leaks little).
double ToneLevel(const Audio& audio, double rate, double hz, size_t from)
{
    const std::vector<float>& x = audio[0];
    const size_t periods = size_t(double(x.size() - from) * hz / rate);
    const size_t n = size_t(double(periods) * rate / hz);
    double re = 0, im = 0;
    for (size_t i = 0; i < n; ++i)
    {
        const double w = 2 * M_PI * hz * double(i) / rate;
        re += x[from + i] * std::cos(w);
        im += x[from + i] * std::sin(w);
    }
    return 20 * std::log10(2 * std::hypot(re, im) / double(n) + 1e-30);
}

std::unique_ptr<MPluginHost> OpenAt(const Entry& entry, double rate)
{
    auto host = entry.make();
    std::string error;
    EXPECT_TRUE(host->Open(entry.path, error)) << error;
    EXPECT_TRUE(host->Setup(rate, kBlock, 2));
    return host;
}

void SetMacros(MPluginHost& host, const std::vector<std::pair<const char*, double>>& values)
{
    const MHostPluginInfo info = host.Scan();
    for (const auto& [name, value] : values)
        host.SetParameter(Row(info, name), value);
}

const std::vector<std::pair<const char*, double>> kHalfway = {
    {"Cure", 0.5}, {"Saturation", 0.5}, {"Sub", 0.5}};

// Counts what the process calls allocate and wait for while it lives.
struct AudioThreadCount
{
    explicit AudioThreadCount(MPluginHost& host) : host(host)
    {
        host.processWrapper = [this](const std::function<void()>& call) {
            thrumwell::test::AllocationCounter counter;
            call();
            allocations += counter.Allocations();
            waits += counter.Waits();
        };
    }
    ~AudioThreadCount() { host.processWrapper = nullptr; }
    MPluginHost& host;
    int64_t allocations = 0, waits = 0;
};
} // namespace

// A session saved bypassed and opened again: the state comes after the set-up, as every host
// gives it, and the first frame is already the input. The VST2 offers the host no bypass (the
// editor's switch sets it): the state is made through the VST3, as both formats load one chunk.
#ifdef THRUMWELL_PRODUCT_VST3
TEST(ProductFirstSamples, AStateBypassedLoadedAfterTheSetUpPlaysDryFromTheFirstFrame)
{
    const Audio in = BassLine(0.25, 0.5);
    auto saved = Open(Entries().back());
    SetMacros(*saved, {{"Cure", 1}, {"Saturation", 1}, {"Sub", 1}, {"Output", 1}});
    ASSERT_TRUE(saved->SetBypass(true));
    Play(*saved, in);
    const std::vector<uint8_t> state = saved->SaveState();
    ASSERT_FALSE(state.empty());
    for (const Entry& entry : Entries())
    {
        SCOPED_TRACE(entry.name);
        auto opened = Open(entry);
        AudioThreadCount count(*opened);
        ASSERT_TRUE(opened->LoadState(state));
        const std::string difference = FirstDifference(Play(*opened, in), in);
        EXPECT_TRUE(difference.empty()) << difference;
        // Loaded again while playing, it is dry at once as well.
        Play(*opened, in);
        ASSERT_TRUE(opened->LoadState(state));
        const std::string again = FirstDifference(Play(*opened, in), in);
        EXPECT_TRUE(again.empty()) << again;
        if (thrumwell::test::AllocationCountingAvailable())
        {
            EXPECT_EQ(count.allocations, 0);
            EXPECT_EQ(count.waits, 0);
        }
    }
}
#endif

// A rate change on a live instance, as a host makes it (deactivate, set up at the new rate,
// activate) after audio has run: every tone comes out as a fresh instance at the new rate
// plays it.
TEST(ProductFirstSamples, ARateChangeAfterAudioPlaysAsAFreshInstanceAtTheNewRate)
{
    struct Change
    {
        double from, to;
    };
    const Change changes[] = {{48000, 96000}, {96000, 48000}, {192000, 22050}};
    for (const Entry& entry : Entries())
        for (const Change& change : changes)
        {
            SCOPED_TRACE(std::string(entry.name) + " " + std::to_string(int(change.from)) + " -> " +
                         std::to_string(int(change.to)));
            auto live = OpenAt(entry, change.from);
            SetMacros(*live, kHalfway);
            Play(*live, Tones(change.from, 0.2, {{55, 0.25}, {3000, 0.1}}));
            ASSERT_TRUE(live->Setup(change.to, kBlock, 2));
            auto fresh = OpenAt(entry, change.to);
            SetMacros(*fresh, kHalfway);

            // The bass with its sub-octave, and tones low and high; each played by both.
            const Audio bass = Tones(change.to, 1, {{55, 0.25}, {110, 0.25}});
            const Audio tones = Tones(change.to, 1, {{40, 0.2}, {3000, 0.1}, {9000, 0.1}});
            const Audio liveBass = Play(*live, bass), freshBass = Play(*fresh, bass);
            const Audio liveTones = Play(*live, tones), freshTones = Play(*fresh, tones);
            const size_t from = size_t(change.to / 2);
            struct Measure
            {
                double hz;
                const Audio &live, &fresh;
            };
            const Measure measures[] = {{27.5, liveBass, freshBass},   {55, liveBass, freshBass},
                                        {110, liveBass, freshBass},    {40, liveTones, freshTones},
                                        {3000, liveTones, freshTones}, {9000, liveTones, freshTones}};
            for (const Measure& m : measures)
            {
                const double a = ToneLevel(m.live, change.to, m.hz, from),
                             b = ToneLevel(m.fresh, change.to, m.hz, from);
                RecordProperty(std::string(entry.name) + "_" + std::to_string(int(change.to)) + "_" +
                                   std::to_string(m.hz),
                               std::to_string(a) + " / " + std::to_string(b));
                EXPECT_NEAR(a, b, 0.1) << m.hz << " Hz";
            }
            // Started afresh by the activation, the live instance plays the fresh one's samples.
            const std::string difference = FirstDifference(liveBass, freshBass);
            EXPECT_TRUE(difference.empty()) << difference;
        }
}

// What a host does between two exports of one range (a relocation, a flush of no samples, the
// transport parked in silence, a deactivation and activation) leaves nothing of what played
// before: the second render equals the first, sample for sample.
TEST(ProductFirstSamples, TwoRendersOfOneRangeAreIdenticalWhateverPlayedBefore)
{
    const Audio range = BassLine(0.5, 0.4);
    Audio loud = BassLine(1, 0.9);
    for (size_t i = 0; i < loud[0].size(); ++i)
        loud[1][i] = -loud[1][i] * 0.5f;
    const Audio silence(2, std::vector<float>(size_t(kRate * 1.5)));
    for (const Entry& entry : Entries())
    {
        SCOPED_TRACE(entry.name);
        auto host = Open(entry);
        SetMacros(*host, {{"Cure", 0.8}, {"Saturation", 0.7}, {"Sub", 0.6}});
        host->samplePosition = 0;
        const Audio first = Play(*host, range);
        Play(*host, loud);
        Play(*host, silence);
        // The export's relocation and flush, then the deactivation and activation.
        host->samplePosition = 0;
        Audio none(2);
        host->Process(none, none, {}, {});
        ASSERT_TRUE(host->Setup(kRate, kBlock, 2));
        const Audio second = Play(*host, range);
        const std::string difference = FirstDifference(first, second);
        EXPECT_TRUE(difference.empty()) << difference;
    }
}

// "LP ON" switched off and on again while a bass plays, at eight positions a block apart: where
// the low-pass returns the output moves no more from sample to sample than the steady render.
TEST(ProductFirstSamples, TheLowPassSwitchedOnAgainWhilePlayingMeetsTheAudioWithoutAClick)
{
    const Audio bass = Tones(kRate, 1, {{55, 0.25}, {110, 0.25}});
    const auto largestStep = [](const Audio& audio, size_t from, size_t to) {
        double largest = 0;
        for (const auto& channel : audio)
            for (size_t i = std::max<size_t>(from, 1); i < to; ++i)
                largest = std::max(largest, double(std::fabs(channel[i] - channel[i - 1])));
        return largest;
    };
    for (const Entry& entry : Entries())
    {
        SCOPED_TRACE(entry.name);
        auto steady = Open(entry);
        const uint32_t row = Row(steady->Scan(), "LP ON");
        const size_t from = size_t(kRate / 4), blocks = bass[0].size() / size_t(kBlock);
        const double steadyStep = largestStep(Play(*steady, bass), from, bass[0].size());
        double largest = 0;
        for (size_t position = 0; position < 8; ++position)
        {
            auto host = Open(entry);
            const size_t off = from / size_t(kBlock) + 10, on = off + 20 + position;
            Audio out(2, std::vector<float>(bass[0].size()));
            Audio in(2, std::vector<float>(size_t(kBlock))), piece(2, std::vector<float>(size_t(kBlock)));
            for (size_t b = 0; b < blocks; ++b)
            {
                for (int c = 0; c < 2; ++c)
                    std::copy_n(bass[size_t(c)].begin() + long(b * size_t(kBlock)), kBlock,
                                in[size_t(c)].begin());
                std::vector<MHostAutomation> automation;
                if (b == off || b == on)
                    automation.push_back({row, 0, b == on ? 1.0 : 0.0});
                host->Process(in, piece, {}, automation);
                for (int c = 0; c < 2; ++c)
                    std::copy_n(piece[size_t(c)].begin(), kBlock,
                                out[size_t(c)].begin() + long(b * size_t(kBlock)));
            }
            const double step = largestStep(out, on * size_t(kBlock), on * size_t(kBlock) + 2048);
            largest = std::max(largest, step);
            EXPECT_LE(step, 3 * steadyStep) << "switched on at block " << on;
        }
        RecordProperty(std::string(entry.name) + "_lp_on_step",
                       std::to_string(largest) + " / steady " + std::to_string(steadyStep));
        std::printf("%s: largest step after LP ON %.5f, steady %.5f\n", entry.name, largest, steadyStep);
    }
}
