// What the product plays first and what it plays again, through the libraries as a host loads
// them: a change made while no audio plays (before the first block after a set-up or an
// activation, asleep on silence; a host's load included) plays from the first sample (no
// glide, bypass included), while audio plays every change glides, a host's load too; a rate
// change reaches every filter as a fresh instance at that rate has it; two renders of one range
// are identical whatever played before, with what a host does between two exports in between;
// the low-pass switched on again while playing meets the audio without a click.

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

// The largest move from one sample to the next in [from, to) of any channel.
double LargestStep(const Audio& audio, size_t from, size_t to)
{
    double largest = 0;
    for (const auto& channel : audio)
        for (size_t i = std::max<size_t>(from, 1); i < to && i < channel.size(); ++i)
            largest = std::max(largest, double(std::fabs(channel[i] - channel[i - 1])));
    return largest;
}

double Peak(const Audio& audio)
{
    double peak = 0;
    for (const auto& channel : audio)
        for (float s : channel)
            peak = std::max(peak, double(std::fabs(s)));
    return peak;
}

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
        // Loaded again while playing, it changes nothing: dry all along.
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
    for (const Entry& entry : Entries())
    {
        SCOPED_TRACE(entry.name);
        auto steady = Open(entry);
        const uint32_t row = Row(steady->Scan(), "LP ON");
        const size_t from = size_t(kRate / 4), blocks = bass[0].size() / size_t(kBlock);
        const double steadyStep = LargestStep(Play(*steady, bass), from, bass[0].size());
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
            const double step = LargestStep(out, on * size_t(kBlock), on * size_t(kBlock) + 2048);
            largest = std::max(largest, step);
            EXPECT_LE(step, 3 * steadyStep) << "switched on at block " << on;
        }
        RecordProperty(std::string(entry.name) + "_lp_on_step",
                       std::to_string(largest) + " / steady " + std::to_string(steadyStep));
        std::printf("%s: largest step after LP ON %.5f, steady %.5f\n", entry.name, largest, steadyStep);
    }
}

namespace
{
using Values = std::vector<std::pair<const char*, double>>;

const Values kTopMacros = {{"Input", 1}, {"Cure", 1}, {"Saturation", 1}, {"Sub", 1}, {"Output", 1}};
// The top settings but one of the pair whose glide together rises above both ends: the input's
// gain climbing into the equalizer while Cure holds it, which the equalizer's matching follows
// only over its own time.
const Values kTopButInput = {{"Cure", 1}, {"Saturation", 1}, {"Sub", 1}, {"Output", 1}};
const Values kTopButCure = {{"Input", 1}, {"Saturation", 1}, {"Sub", 1}, {"Output", 1}};

// The state of a fresh instance given the values (and the bypass, which only the VST3 offers a
// host: the state is made through it, as both formats load one chunk). Empty when the bypass
// is asked for and no format offers it.
std::vector<uint8_t> StateWith(const Values& values, bool bypassed = false)
{
    auto maker = Open(Entries().back());
    SetMacros(*maker, values);
    if (bypassed && !maker->SetBypass(true))
        return {};
    return maker->SaveState();
}

Audio Silence(double seconds)
{
    return Audio(2, std::vector<float>(size_t(seconds * kRate)));
}

// Samples [from, to) of every channel.
Audio Slice(const Audio& audio, size_t from, size_t to)
{
    Audio part;
    for (const auto& channel : audio)
        part.emplace_back(channel.begin() + long(from), channel.begin() + long(to));
    return part;
}

Audio Joined(const Audio& a, const Audio& b)
{
    Audio whole = a;
    for (size_t c = 0; c < whole.size(); ++c)
        whole[c].insert(whole[c].end(), b[c].begin(), b[c].end());
    return whole;
}

// The transport stopped for a while: silence, the position standing.
void StandStill(MPluginHost& host, double seconds)
{
    const int64_t position = host.samplePosition;
    const double ppq = host.ppq;
    host.playing = false;
    Play(host, Silence(seconds));
    host.playing = true;
    host.samplePosition = position;
    host.ppq = ppq;
}
} // namespace

// The largest difference of two renders of one length.
double LargestDifference(const Audio& a, const Audio& b)
{
    double largest = 0;
    for (size_t c = 0; c < a.size(); ++c)
        for (size_t i = 0; i < a[c].size(); ++i)
            largest = std::max(largest, double(std::fabs(a[c][i] - b[c][i])));
    return largest;
}

// Two renders alike within float noise (-120 dB of the louder's peak): what the filters held
// when the plug-in fell asleep (residues far below -160 dB) stays in them, so the samples after
// a sleep may differ from a fresh instance's in their last bits.
void ExpectAlike(const Audio& played, const Audio& expected)
{
    const double noise = 1e-6 * std::max({1.0, Peak(played), Peak(expected)});
    EXPECT_LE(LargestDifference(played, expected), noise) << FirstDifference(played, expected);
}

// A change made while no audio plays sounds from the first sample that plays: the output is
// what a fresh instance given the same change before its first block plays (after an activation
// sample for sample; after a sleep within float noise).
// No audio plays while the plug-in sleeps (the transport stopped after a session played) and
// after an activation before the first block. The changes come by every road a host has: its
// generic controls, its bypass, a state load and its preset box.
TEST(ProductFirstSamples, AChangeWhileNoAudioPlaysSoundsFromTheFirstSample)
{
    const Audio bass = Tones(kRate, 0.5, {{55, 0.25}, {110, 0.25}, {3000, 0.05}});
    const std::vector<uint8_t> top = StateWith(kTopMacros), defaults = StateWith({});
    const std::vector<uint8_t> bypassed = StateWith({}, true);
    Values defaultValues;
    {
        auto fresh = Open(Entries().front());
        const MHostPluginInfo info = fresh->Scan();
        for (const auto& [name, value] : kTopMacros)
            defaultValues.push_back({name, fresh->GetParameter(Row(info, name))});
    }
    struct Change
    {
        const char* name;
        std::function<bool(MPluginHost&)> apply; // false: the format offers no such road
    };
    // The host's generic controls setting values.
    const auto setting = [](const Values& values) {
        return [values](MPluginHost& h) { return SetMacros(h, values), true; };
    };
    const Change changes[] = {
        {"the macros to their defaults by the host's controls", setting(defaultValues)},
        {"Input, Sub and Output moved", setting({{"Input", 0.2}, {"Sub", 0.9}, {"Output", 0.3}})},
        {"Cure alone", setting({{"Cure", 0.1}})},
        {"Saturation alone", setting({{"Saturation", 0.1}})},
        {"the host's bypass", [](MPluginHost& h) { return h.SetBypass(true); }},
        {"a state load", [&](MPluginHost& h) { return h.LoadState(defaults); }},
        {"a bypassed preset from the host's preset box",
         [&](MPluginHost& h) { return !bypassed.empty() && h.LoadPreset(bypassed); }},
    };
    // Where no audio plays: a session opened with the transport stopped (the set-up leaves the
    // plug-in to sleep at its first silent block), a plug-in that fell asleep after playing (two
    // seconds of silence), and an activation before its first block. An asleep change comes
    // soon after the sleep began, while the last block that played is recent.
    struct Quiet
    {
        const char* name;
        bool played;
        double before, after; // seconds standing still around the change; -1: an activation
    };
    const Quiet quiets[] = {{"opened still", false, 0.5, 1.5},
                            {"asleep after playing", true, 2.2, 0.5},
                            {"activated", true, -1, 0}};
    for (const Entry& entry : Entries())
        for (const Quiet& quiet : quiets)
            for (const Change& change : changes)
            {
                SCOPED_TRACE(std::string(entry.name) + ", " + quiet.name + ": " + change.name);
                auto fresh = Open(entry);
                ASSERT_TRUE(fresh->LoadState(top));
                if (!change.apply(*fresh))
                    continue;
                const Audio expected = Play(*fresh, bass);

                auto live = Open(entry);
                AudioThreadCount count(*live);
                ASSERT_TRUE(live->LoadState(top));
                if (quiet.played)
                    Play(*live, bass);
                if (quiet.before < 0)
                    ASSERT_TRUE(live->Setup(kRate, kBlock, 2));
                else
                    StandStill(*live, quiet.before);
                ASSERT_TRUE(change.apply(*live));
                StandStill(*live, quiet.after);
                const Audio played = Play(*live, bass);
                if (quiet.before < 0)
                {
                    const std::string difference = FirstDifference(played, expected);
                    EXPECT_TRUE(difference.empty()) << difference;
                }
                else
                    ExpectAlike(played, expected);
                if (thrumwell::test::AllocationCountingAvailable())
                {
                    EXPECT_EQ(count.allocations, 0);
                    EXPECT_EQ(count.waits, 0);
                }
            }
}

namespace
{
// A host's load while audio plays: from one state to another, as a state or a preset.
struct HostLoad
{
    const char* name;
    std::vector<uint8_t> from, to;
    bool preset; // through the host's preset box, else as a state
};

// Each load made while a bass plays, through both formats: no sample moves more than three
// times the steady renders' largest step, none rises above the louder steady render by more
// than 0.5 dB, and once the glide is over the loaded values play. The sub-octave's phase
// follows what the sub heard before, and the peak of the bass with its sub-octave follows that
// phase (by 0.35 dB here): a jump or a settle at the load overshoots by far more (+28 dB).
void ExpectLoadsGlide(const std::vector<HostLoad>& loads)
{
    const Audio bass = Tones(kRate, 1.5, {{55, 0.25}, {110, 0.25}, {3000, 0.05}});
    const size_t from = size_t(kRate / 4), n = bass[0].size();
    for (const Entry& entry : Entries())
        for (const HostLoad& load : loads)
        {
            SCOPED_TRACE(std::string(entry.name) + ": " + load.name);
            if (load.from.empty() || load.to.empty())
                continue; // no format offers the host a bypass
            const auto steadyRender = [&](const std::vector<uint8_t>& state) {
                auto steady = Open(entry);
                EXPECT_TRUE(steady->LoadState(state));
                return Play(*steady, bass);
            };
            const Audio before = steadyRender(load.from), after = steadyRender(load.to);
            const double steadyStep = std::max(LargestStep(before, from, n), LargestStep(after, from, n));
            const double steadyPeak = std::max(Peak(Slice(before, from, n)), Peak(Slice(after, from, n)));

            // Loaded at four points of the bass's period, so one of them meets it near its peak.
            double largest = 0;
            for (const size_t blocks : {0, 3, 7, 10})
            {
                const size_t switchAt = (size_t(kRate * 0.75) / size_t(kBlock) + blocks) * size_t(kBlock);
                auto live = Open(entry);
                ASSERT_TRUE(live->LoadState(load.from));
                const Audio first = Play(*live, Slice(bass, 0, switchAt));
                ASSERT_TRUE(load.preset ? live->LoadPreset(load.to) : live->LoadState(load.to));
                const Audio played = Joined(first, Play(*live, Slice(bass, switchAt, n)));
                const double step = LargestStep(played, from, n);
                largest = std::max(largest, step);
                EXPECT_LE(step, 3 * steadyStep)
                    << "loaded at " << switchAt << "; the steady step is " << steadyStep;
                EXPECT_LE(Peak(Slice(played, from, n)), steadyPeak * 1.06) << "loaded at " << switchAt;
                const size_t end = n - size_t(kRate / 4);
                EXPECT_NEAR(ToneLevel(played, kRate, 3000, end), ToneLevel(after, kRate, 3000, end), 0.1);
            }
            ::testing::Test::RecordProperty(std::string(entry.name) + "_" + load.name,
                                            std::to_string(largest / steadyStep) + "x the steady step");
        }
}

// A range rendered with automation at its first block after the transport stood still for three
// seconds, once by a fresh instance and once after a loud passage with the values `before`:
// the two renders are alike, also when the host sent the range's values while it stood (as it
// does when it locates).
void ExpectRendersAlikeAfterSilence(const Values& before)
{
    const Audio range = BassLine(0.5, 0.4), loud = BassLine(1, 0.9);
    const Values rangeValues = {
        {"Input", 0.7}, {"Sub", 0.8}, {"Output", 0.6}, {"Cure", 0.7}, {"Saturation", 0.3}};
    const auto automation = [](MPluginHost& host, const Values& values) {
        const MHostPluginInfo info = host.Scan();
        std::vector<MHostAutomation> points;
        for (const auto& [name, value] : values)
            points.push_back({Row(info, name), 0, value});
        return points;
    };
    for (const Entry& entry : Entries())
        for (const bool sentWhileStill : {false, true})
        {
            SCOPED_TRACE(std::string(entry.name) + (sentWhileStill ? ", values sent while still" : ""));
            const auto render = [&](MPluginHost& host) {
                const std::vector<MHostAutomation> points = automation(host, rangeValues);
                StandStill(host, 3);
                if (sentWhileStill)
                {
                    host.playing = false;
                    Play(host, Silence(double(kBlock) / kRate), size_t(kBlock), points);
                    host.playing = true;
                }
                host.samplePosition = 0;
                host.ppq = 0;
                return Play(host, range, size_t(kBlock), points);
            };
            auto fresh = Open(entry);
            const Audio expected = render(*fresh);
            auto host = Open(entry);
            AudioThreadCount count(*host);
            Play(*host, loud, size_t(kBlock), automation(*host, before));
            ExpectAlike(render(*host), expected);
            if (thrumwell::test::AllocationCountingAvailable())
            {
                EXPECT_EQ(count.allocations, 0);
                EXPECT_EQ(count.waits, 0);
            }
        }
}
} // namespace

// A host's load while audio plays (a state, a pick in its preset box) glides as our own preset
// panel's does, into a bypassed preset and out of a bypassed state too.
TEST(ProductFirstSamples, AHostLoadWhileAudioPlaysGlides)
{
    const std::vector<uint8_t> top = StateWith(kTopButInput), defaults = StateWith({});
    const std::vector<uint8_t> topButCure = StateWith(kTopButCure);
    const std::vector<uint8_t> bypassed = StateWith({}, true);
    ExpectLoadsGlide({
        {"the top settings to the defaults", top, defaults, false},
        {"the defaults to the top settings, a preset", defaults, top, true},
        {"the top settings into a bypassed preset", top, bypassed, true},
        {"a bypassed state to the top settings", bypassed, top, false},
        {"Saturation at its top to the defaults", StateWith({{"Saturation", 1}}), defaults, true},
        {"Cure at its top to the defaults", StateWith({{"Cure", 1}}), defaults, false},
        {"the top settings but Cure to the defaults", topButCure, defaults, false},
        {"the defaults to the top settings but Cure, a preset", defaults, topButCure, true},
    });
}

TEST(ProductFirstSamples, AutomationAtARendersStartAfterSilenceRendersAlike)
{
    ExpectRendersAlikeAfterSilence(
        {{"Input", 0.1}, {"Output", 1}, {"Cure", 0.2}, {"Saturation", 0.9}, {"Sub", 0.1}});
}
