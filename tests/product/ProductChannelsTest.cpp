// The channel set-ups a host may ask for, through the product libraries as a host loads them:
// a mono track's one input and one or two outputs must sound as the stereo set-up sounds with
// the same signal on both channels, in either format and whichever way the host tells it.

#include "ProductHostSupport.h"

#include "core/streams/MMemoryStream.h"
#include "storage/settings/MXMLItem.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace producthost;

namespace productchannels
{
constexpr double kSeconds = 3;

// A bass DI: 0.25 sin 55 Hz + 0.25 sin 110 Hz on both channels.
const Audio& BassDI()
{
    static const Audio audio = [] {
        const size_t n = size_t(kSeconds * kRate);
        Audio a(2, std::vector<float>(n));
        for (size_t i = 0; i < n; ++i)
        {
            const double t = double(i) / kRate;
            a[0][i] = a[1][i] =
                float(0.25 * std::sin(2 * M_PI * 55 * t) + 0.25 * std::sin(2 * M_PI * 110 * t));
        }
        return a;
    }();
    return audio;
}

// The level of one tone in dB (1.0 peak = 0 dB) over the last two seconds, 55 whole periods
// of the lowest tone measured.
double ToneDecibels(const std::vector<float>& x, double frequency)
{
    const size_t n = size_t(2 * kRate), from = x.size() - n;
    double re = 0, im = 0;
    for (size_t i = 0; i < n; ++i)
    {
        const double phase = 2 * M_PI * frequency * double(from + i) / kRate;
        re += x[from + i] * std::cos(phase);
        im += x[from + i] * std::sin(phase);
    }
    return 20 * std::log10(2 * std::hypot(re, im) / double(n) + 1e-30);
}

struct Levels
{
    double bass = 0, octave = 0, sub = 0; // 55 Hz, 110 Hz, the sub-octave at 27.5 Hz
};

Levels Measure(const std::vector<float>& x)
{
    return {ToneDecibels(x, 55), ToneDecibels(x, 110), ToneDecibels(x, 27.5)};
}

using PinAnswers = MPluginHost::PinAnswers;

struct ChannelSetUp
{
    const char* name;
    int32_t inputs, outputs;
    bool toldToVST2; // VST2: through effSetSpeakerArrangement, or kept to the host as Ardour does
    bool silentSecondInput = false;
    // The host feeds the plug-in's second input silence and does not say so: the sub-octave,
    // made from the sum of both inputs, comes at half its level.
    bool untoldSilence = false;
    const char* only = nullptr; // the one format that has the set-up
    PinAnswers answers = PinAnswers::None;
    // The resumes before the render; the second comes after a state load, as in Ardour.
    int32_t resumes = 1;
    bool savedEventInputMap = false; // VST3: the mono track's map as saved for an earlier version
};

const ChannelSetUp kSetUps[] = {
    {"mono in, mono out", 1, 1, true},
    {"mono in, stereo out", 1, 2, true},
    {"mono in, mono out, pins filled by the host (strict I/O), no pin answers", 1, 1, false, false, true,
     "VST2"},
    {"mono in, mono out, pins filled by the host, every pin answered connected (Audacity)", 1, 1, false,
     false, true, "VST2", PinAnswers::AllConnected, 2},
    {"mono in, mono out, pins filled by the host, pins answered as Ardour", 1, 1, false, false, false, "VST2",
     PinAnswers::AsArdour, 2},
    // The first resume's answers (every pin unconnected) mean nothing.
    {"mono in, mono out, pins filled by the host, only the first resume answered", 1, 1, false, false, true,
     "VST2", PinAnswers::AsArdour, 1},
    {"mono in, stereo out, pins filled by the host", 1, 2, false, false, false, "VST2"},
    {"mono in, stereo out, pins filled by the host, pins answered as Ardour", 1, 2, false, false, false,
     "VST2", PinAnswers::AsArdour, 2},
    {"stereo, pins answered as Ardour", 2, 2, false, false, false, "VST2", PinAnswers::AsArdour, 2},
    // Ardour's mono track with strict I/O: a stereo input whose second channel it feeds silence.
    {"stereo in with a silent second channel, mono out", 2, 1, true, true},
    {"a mono track's pin map saved with the event input", 1, 2, true, false, false, "VST3", PinAnswers::None,
     1, true},
};

std::unique_ptr<MPluginHost> OpenAs(const Entry& entry, const ChannelSetUp& setUp)
{
    auto host = entry.make();
    std::string error;
    EXPECT_TRUE(host->Open(entry.path, error)) << error;
    host->setupInputs = setUp.inputs;
    host->vst2TellsArrangement = setUp.toldToVST2;
    host->vst2PinAnswers = setUp.answers;
    host->vst3SavedEventInputMap = setUp.savedEventInputMap;
    for (int32_t resume = 0; resume < setUp.resumes; ++resume)
    {
        if (resume > 0)
        {
            EXPECT_TRUE(host->LoadState(host->SaveState()));
        }
        EXPECT_TRUE(host->Setup(kRate, kBlock, setUp.outputs)) << setUp.name;
    }
    return host;
}

// How Sub reaches the instance before the render.
enum class SubRoad
{
    SetByTheHost,   // the host's parameter set (VST3: the controller, then a block without audio)
    ZeroSampleCall, // a process call of 0 samples that carries the change, as VST3 hosts flush
};

// Renders the bass DI (on the first channel alone with silentSecond); the output channels the
// set-up does not have stay NaN.
Audio Render(MPluginHost& host, double sub, SubRoad road = SubRoad::SetByTheHost, bool silentSecond = false)
{
    const uint32_t id = Row(host.Scan(), "Sub");
    if (road == SubRoad::SetByTheHost)
        host.SetParameter(id, sub);
    else
    {
        Audio none(2);
        host.Process(none, none, {}, {{id, 0, sub}});
    }
    const Audio& in = BassDI();
    const size_t n = in[0].size();
    Audio out(2, std::vector<float>(n, NAN));
    for (size_t at = 0; at < n; at += kBlock)
    {
        const size_t m = std::min(size_t(kBlock), n - at);
        Audio blockIn(2, std::vector<float>(m)), blockOut(2, std::vector<float>(m, NAN));
        for (int c = 0; c < (silentSecond ? 1 : 2); ++c)
            std::copy_n(in[size_t(c)].begin() + long(at), m, blockIn[size_t(c)].begin());
        host.Process(blockIn, blockOut, {}, {});
        for (int c = 0; c < 2; ++c)
            std::copy_n(blockOut[size_t(c)].begin(), m, out[size_t(c)].begin() + long(at));
    }
    return out;
}

double MaxDifference(const std::vector<float>& a, const std::vector<float>& b)
{
    double most = 0;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i)
        most = std::max(most, double(std::fabs(a[i] - b[i])));
    return most;
}

TEST(ProductChannels, MonoSetUpsSoundAsStereoOnBothChannels)
{
    for (const Entry& entry : Entries())
    {
        SCOPED_TRACE(entry.name);
        auto stereo = Open(entry);
        const Audio reference = Render(*stereo, 0.5);
        const Levels expected = Measure(reference[0]);
        const Levels right = Measure(reference[1]);
        EXPECT_NEAR(expected.bass, right.bass, 0.01);
        EXPECT_GT(expected.sub, -40) << "the stereo set-up makes a sub-octave";
        for (const ChannelSetUp& setUp : kSetUps)
        {
            if (setUp.only && std::string(entry.name) != setUp.only)
                continue;
            SCOPED_TRACE(setUp.name);
            auto host = OpenAs(entry, setUp);
            const Audio out = Render(*host, 0.5, SubRoad::SetByTheHost, setUp.silentSecondInput);
            for (int32_t c = 0; c < 2; ++c)
            {
                SCOPED_TRACE("channel " + std::to_string(c));
                if (c >= setUp.outputs)
                {
                    EXPECT_TRUE(std::isnan(out[size_t(c)][0])) << "a channel the set-up lacks is written";
                    continue;
                }
                const Levels got = Measure(out[size_t(c)]);
                EXPECT_NEAR(got.bass, expected.bass, 0.5);
                EXPECT_NEAR(got.octave, expected.octave, 0.5);
                if (setUp.untoldSilence)
                {
                    EXPECT_NEAR(got.sub, expected.sub - 6.02, 1.0);
                    continue;
                }
                EXPECT_NEAR(got.sub, expected.sub, 1.0);
                // The mono chain runs the stereo chain's processing on one channel.
                EXPECT_LT(MaxDifference(out[size_t(c)], reference[size_t(c)]), 1e-5);
            }
        }
    }
}

// The product takes no MIDI (no controller links, no note controllers): the VST2 announces no
// MIDI input, so a host gives a mono track's signal to both of its inputs; the VST3 keeps the
// event input every earlier version announced, which the pin maps hosts saved connect.
TEST(ProductChannels, OnlyTheVST3AnnouncesItsEarlierEventInput)
{
    for (const Entry& entry : Entries())
    {
        SCOPED_TRACE(entry.name);
        auto host = Open(entry);
        const MHostPluginInfo info = host->Scan();
        if (std::string(entry.name) == "VST3")
        {
            EXPECT_EQ(info.eventInputs, std::vector<std::string>{"Midi In, 16 channels, main"});
            EXPECT_FALSE(info.midiOut);
            continue;
        }
        EXPECT_FALSE(info.midiIn);
        for (const char* text :
             {"receiveVstEvents", "receiveVstEvent", "receiveVstMidiEvents", "receiveVstMidiEvent"})
        {
            EXPECT_EQ(host->CanDo(text), -1) << text;
        }
    }
}

// The VST2 asks which pins are connected at each resume, inside the host's effMainsChanged
// (an answer, no notification) and never on the audio thread; a track that becomes stereo
// plays both of its inputs again.
TEST(ProductChannels, TheVST2AsksForItsPinsAtEachResume)
{
    const Entry entry = Entries()[0];
    ASSERT_STREQ(entry.name, "VST2");
    const ChannelSetUp strictMono{"", 1, 1, false, false, false, "VST2", PinAnswers::AsArdour, 2};
    auto host = OpenAs(entry, strictMono);
    int32_t asked = 0;
    for (const MHostCall& call : host->TakeCalls())
        if (std::string(call.name) == "audioMasterPinConnected")
        {
            ++asked;
            EXPECT_FALSE(call.audioThread);
            EXPECT_STREQ(call.inside, "effMainsChanged");
        }
    EXPECT_EQ(asked, 4) << "both inputs at both resumes";
    EXPECT_TRUE(host->TakeNestedCalls().empty());

    // Only the left input plays: a mono set-up left behind would put it on both sides.
    host->setupInputs = 2;
    ASSERT_TRUE(host->Setup(kRate, kBlock, 2));
    const Audio stereo = Render(*host, 0.5, SubRoad::SetByTheHost, true);
    const Audio reference = Render(*Open(entry), 0.5, SubRoad::SetByTheHost, true);
    for (size_t c = 0; c < 2; ++c)
        EXPECT_LT(MaxDifference(stereo[c], reference[c]), 1e-5) << "channel " << c;
    EXPECT_LT(Measure(stereo[1]).bass, Measure(stereo[0]).bass - 3) << "the right side has less of the bass";
}

// VST3 hosts flush parameter changes with a process call of no samples while no audio runs.
TEST(ProductChannels, AChangeInAZeroSampleCallReachesTheSound)
{
    for (const Entry& entry : Entries())
    {
        SCOPED_TRACE(entry.name);
        const Levels expected = Measure(Render(*Open(entry), 0.5)[0]);
        const Levels none = Measure(Render(*Open(entry), 0.0)[0]);
        const Levels got = Measure(Render(*Open(entry), 0.5, SubRoad::ZeroSampleCall)[0]);
        EXPECT_GT(expected.sub, none.sub + 20) << "Sub 50 % makes a sub-octave";
        EXPECT_NEAR(got.sub, expected.sub, 1.0);
        EXPECT_NEAR(got.bass, expected.bass, 0.5);
    }
}

// The VST2's one program, as a host's program box lists it: the preset bar's name, the default
// state's until a preset is loaded, then the loaded preset's (a state carries it).
TEST(ProductChannels, TheVST2ProgramCarriesThePresetName)
{
    const Entry entry = Entries()[0];
    ASSERT_STREQ(entry.name, "VST2");
    auto host = Open(entry);
    EXPECT_EQ(host->GetProgramName(), "INIT");

    const std::vector<uint8_t> saved = host->SaveState();
    MMemoryStream in;
    in.Write(saved.data(), int64_t(saved.size()));
    in.Seek(0, 0);
    MXMLItem tree;
    tree.Load(in);
    tree.SetAttributeText(MXMLKey(MString("PresetNameA")), MString("Warm Bass"));
    MMemoryStream out;
    tree.Save(out, true);
    const std::vector<uint8_t> named(out.GetData(), out.GetData() + out.GetSize());
    auto loaded = Open(entry);
    ASSERT_TRUE(loaded->LoadState(named));
    EXPECT_EQ(loaded->GetProgramName(), "Warm Bass");
}
} // namespace productchannels
