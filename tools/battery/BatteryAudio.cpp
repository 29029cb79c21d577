// Audio as hosts deliver it: any block size, any sample rate, set-ups changed between blocks,
// buffers shared between input and output, extreme levels, bypass and latency.

#include "BatteryCases.h"
#include "MSetUpLoop.h"

#include <algorithm>
#include <cmath>
#include <thread>

namespace battery
{
namespace
{
constexpr int32_t kBlockSizes[] = {1, 2, 3, 17, 64, 511, 4096, 8192};
constexpr double kRates[] = {22050, 44100, 48000, 96000, 192000, 384000};
constexpr int32_t kSetUps = 1000;
// What the heap may differ by after the last set-up from after the first: a set-up that kept a
// few bytes would pass 1,000 of them over it.
constexpr int64_t kSetUpTolerance = 8 << 10;

uint32_t RowNamed(const MHostPluginInfo& info, const std::string& name)
{
    for (size_t i = 0; i < info.parameterNames.size(); ++i)
        if (info.parameterNames[i] == name)
            return info.parameterIds[i];
    throw Skipped("no parameter \"" + name + "\"");
}

// Where the loudest sample of the first channel is.
size_t LoudestAt(const Audio& audio)
{
    const auto& x = audio[0];
    return size_t(
        std::max_element(x.begin(), x.end(), [](float a, float b) { return std::fabs(a) < std::fabs(b); }) -
        x.begin());
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}
} // namespace

std::string AnyBlockSizes(const Context& context)
{
    const double rate = 48000;
    // A quarter second of silence first: the start-up ramps (one step a block) are over by the
    // time the bass comes in, so every sample can be compared.
    Audio in = Silence(size_t(rate / 4));
    const Audio bass = BassLine(rate, 2.75);
    for (size_t c = 0; c < 2; ++c)
        in[c].insert(in[c].end(), bass[c].begin(), bass[c].end());
    // Each fixed size for 8192 frames, then a size that changes on every call.
    std::vector<int32_t> sizes;
    size_t frames = 0;
    for (int32_t size : kBlockSizes)
        for (size_t done = 0; done < 8192; done += size_t(size), frames += size_t(size))
            sizes.push_back(size);
    std::mt19937 random(context.seed);
    while (frames < in[0].size())
    {
        sizes.push_back(int32_t(1 + random() % 8192));
        frames += size_t(sizes.back());
    }
    auto host = Open(context.library, rate, 8192);
    const Audio out = Run(*host, in, [&](int32_t block) { return sizes[size_t(block)]; });
    CheckFinite(out, "output");
    auto reference = Open(context.library, rate, 512);
    const Audio expected = Run(*reference, in, 512);
    const double difference = MaxDifference(out, expected);
    if (difference >= 1e-5)
    {
        // Where it starts, and in blocks of which size.
        size_t first = 0;
        while (std::fabs(out[0][first] - expected[0][first]) < 1e-5 &&
               std::fabs(out[1][first] - expected[1][first]) < 1e-5)
            ++first;
        size_t at = 0, block = 0;
        while (at + size_t(sizes[block]) <= first)
            at += size_t(sizes[block++]);
        throw Failure(
            Format("the output depends on the block sizes: up to %g from 512-frame blocks, from sample %zu "
                   "(in a block of %d)",
                   difference, first, sizes[block]));
    }
    return Format("%zu calls of 1 to 8192 frames; largest difference from 512-frame blocks %.2g",
                  sizes.size(), difference);
}

std::string SampleRates(const Context& context)
{
    // One instance through every rate, set up again between blocks, with alternating block sizes.
    auto host = Open(context.library, 48000, 512);
    std::string seen;
    int32_t round = 0;
    for (double rate : kRates)
    {
        const int32_t block = (round++ % 2) ? 4096 : 256;
        Check(host->Setup(rate, block, 2), Format("the set-up at %.0f Hz was refused", rate));
        const Audio out = Run(*host, BassLine(rate, 0.5), block);
        CheckFinite(out, Format("output at %.0f Hz", rate));
        const double peak = Peak(out);
        Check(peak > 1e-3 && peak < 4, Format("output peak %g at %.0f Hz", peak, rate));
        seen += Format("%s%.0f", seen.empty() ? "" : ", ", rate);
    }
    return seen + " Hz on one instance, set up again between blocks";
}

std::string SetUpsKeepNoMemory(const Context& context)
{
    // Hosts set one instance up again and again (Ardour at every deactivate / activate of a
    // processor and around every export): whatever the set-ups were, the heap after the last is
    // what it was after the first.
    auto host = MIsVST3Path(context.library) ? MMakeVST3Host() : MMakeVST2Host();
    host->vst3ContextRunLoop = true; // its turns take what the set-ups queued for them
    std::string error;
    Check(host->Open(context.library, error), "cannot open " + context.library + ": " + error);
    host->Scan();
    CountProcessCalls(*host);
    MSetUpLoopFigures figures;
    Check(MRunSetUpLoop(*host, kSetUps, figures), "a set-up was refused");
    host->Close();
    const int64_t kept = figures.heapAfterLast - figures.heapAfterFirst;
    Check(context.sanitized || kept < kSetUpTolerance,
          Format("the heap grew by %lld bytes over %d set-ups (%.1f a set-up)", (long long)kept, kSetUps - 1,
                 figures.HeapPerSetUp()));
    return Format("%d set-ups of one instance, heap %+lld bytes after the first (%+.1f a set-up)", kSetUps,
                  (long long)kept, figures.HeapPerSetUp());
}

std::string InPlace(const Context& context)
{
    const Audio in = BassLine(48000, 1);
    auto apart = Open(context.library);
    const Audio expected = Run(*apart, in, 512);
    auto shared = Open(context.library);
    shared->inPlace = true;
    const Audio out = Run(*shared, in, 512);
    CheckFinite(out, "output");
    Check(out == expected,
          Format("in place differs from separate buffers by up to %g", MaxDifference(out, expected)));
    return "identical to separate buffers";
}

std::string ExtremeInput(const Context& context)
{
    const double rate = 48000;
    const int32_t block = 512;
    auto host = Open(context.library, rate, block);
    host->audioOnCallingThread = true; // timed without the hand-over to another thread
    const size_t second = size_t(rate);
    Audio denormal = Silence(second / 2);
    for (size_t i = 0; i < denormal[0].size(); ++i)
        denormal[0][i] = denormal[1][i] = (i % 2 ? 1 : -1) * 1e-40f;
    Audio loud = BassLine(rate, 2);
    for (auto& channel : loud)
        for (float& x : channel)
            x *= 300; // +40 dBFS
    struct Phase
    {
        const char* name;
        Audio in;
        std::vector<double> times;
    } phases[] = {{"silent", Silence(second / 2), {}},
                  {"denormal", denormal, {}},
                  {"loud", loud, {}},
                  {"silent after loud", Silence(8 * second), {}}};
    int64_t denormalsOut = 0;
    for (Phase& phase : phases)
    {
        const size_t n = phase.in[0].size();
        Audio blockIn(2, std::vector<float>(block)), blockOut(2, std::vector<float>(block));
        for (size_t at = 0; at + block <= n; at += block)
        {
            for (int c = 0; c < 2; ++c)
                std::copy_n(phase.in[size_t(c)].begin() + long(at), block, blockIn[size_t(c)].begin());
            const auto start = std::chrono::steady_clock::now();
            host->Process(blockIn, blockOut, {}, {});
            phase.times.push_back(Seconds(start));
            CheckFinite(blockOut, Format("%s input, block at %zu", phase.name, at));
            for (const auto& channel : blockOut)
                for (float x : channel)
                    denormalsOut += std::fpclassify(x) == FP_SUBNORMAL;
        }
    }
    // The last seconds of silence, where the filters' tails have decayed furthest.
    const std::vector<double>& quiet = phases[3].times;
    const double loudCost = Median(phases[2].times);
    const double quietCost = Median(std::vector<double>(quiet.end() - long(quiet.size() / 2), quiet.end()));
    Check(quietCost <= loudCost * 1.5 + 20e-6,
          Format("silence after loud input costs %.1f us a block, the loud input %.1f us (denormals?)",
                 quietCost * 1e6, loudCost * 1e6));
    return Format(
        "finite throughout; a block costs %.1f us loud, %.1f us in the silence after; %lld denormal "
        "output samples",
        loudCost * 1e6, quietCost * 1e6, (long long)denormalsOut);
}

std::string Bypass(const Context& context)
{
    auto host = Open(context.library);
    if (!host->SetBypass(false))
        throw Skipped("the format offers no bypass");
    const uint32_t bypass = RowNamed(host->Scan(), "Bypass");
    const Audio in = BassLine(48000, 2);
    // Switched on every block for the first second, then held on.
    const Audio out = Run(
        *host, in, [](int32_t) { return 512; },
        [&](int32_t b) {
            const bool on = b * 512 < 48000 ? b % 2 == 0 : true;
            return std::vector<MHostAutomation>{{bypass, 0, on ? 1.0 : 0.0}};
        });
    CheckFinite(out, "output");
    const int32_t latency = host->Scan().latency;
    // Held on: the input, delayed by the reported latency.
    double worst = 0;
    for (size_t c = 0; c < 2; ++c)
        for (size_t i = 72000; i < in[0].size(); ++i)
            worst = std::max(worst, double(std::fabs(out[c][i] - in[c][i - size_t(latency)])));
    Check(worst < 1e-6,
          Format("bypassed output is not the input delayed by %d samples (off by up to %g)", latency, worst));
    return Format("switched every block, then the input delayed by the reported %d samples", latency);
}

std::string Latency(const Context& context)
{
    auto host = Open(context.library);
    std::string seen;
    int32_t previous = host->Scan().latency;
    int32_t told = 0, changes = 0;
    host->TakeCalls();
    for (double rate : {44100.0, 48000.0, 96000.0, 192000.0, 48000.0})
    {
        Check(host->Setup(rate, 512, 2), Format("the set-up at %.0f Hz was refused", rate));
        // A click after some silence comes out where the reported latency says.
        Run(*host, Silence(size_t(rate / 10)), 512);
        const int32_t latency = host->Scan().latency;
        Audio click = Silence(size_t(latency) + size_t(rate / 2));
        click[0][0] = click[1][0] = 0.5f;
        const Audio out = Run(*host, click, 512);
        CheckFinite(out, "output");
        // The default state's 20 kHz low-pass moves the peak on by up to two samples at the
        // higher rates.
        const size_t at = LoudestAt(out);
        Check(at >= size_t(latency) && at <= size_t(latency) + 2,
              Format("at %.0f Hz the click comes out at %zu, the reported latency is %d", rate, at, latency));
        for (const MHostCall& call : host->TakeCalls())
            told += std::string(call.name) == "audioMasterIOChanged" ||
                    std::string(call.name) == "restartComponent";
        changes += latency != previous;
        previous = latency;
        seen += Format("%s%d at %.0f Hz", seen.empty() ? "" : ", ", latency, rate);
    }
    return Format("%s; %d changes, the host told %d times", seen.c_str(), changes, told);
}

std::string FreshThreads(const Context& context)
{
    auto host = Open(context.library);
    host->audioOnCallingThread = true;
    const MHostPluginInfo info = host->Scan();
    std::mt19937 random(context.seed);
    const Audio in = BassLine(48000, 512.0 * 24 / 48000);
    for (int32_t b = 0; b < 24; ++b)
    {
        // Each block on a thread that never ran one, automated from that thread.
        Audio blockIn(2, std::vector<float>(512)), blockOut(2, std::vector<float>(512));
        for (int c = 0; c < 2; ++c)
            std::copy_n(in[size_t(c)].begin() + b * 512, 512, blockIn[size_t(c)].begin());
        std::vector<MHostAutomation> automation;
        for (size_t p = 0; p < info.parameterIds.size() && p < 8; ++p)
            automation.push_back({info.parameterIds[p], 0, double(random() % 1000) / 999});
        std::thread([&] { host->Process(blockIn, blockOut, {}, automation); }).join();
        CheckFinite(blockOut, Format("block %d", b));
    }
    if (!context.counting)
        throw Skipped("24 blocks on fresh threads ran, but nothing was counted");
    const Tally tally = ReadTally();
    return Format("24 blocks, each on a new thread; %lld process calls counted in all",
                  (long long)tally.calls);
}

std::string ProcessLevelBetweenBlocks(const Context& context)
{
    // The host's answer to the process level turns between blocks (an offline render and back,
    // as a host that answers it on every call does): the blocks take it without a set-up, so no
    // counted call allocates or waits, and the chain's state goes on as if the level had stood.
    const double rate = 48000;
    const Audio in = BassLine(rate, 512.0 * 48 / rate);
    auto host = Open(context.library, rate, 512);
    int32_t flips = 0;
    const Audio out = Run(*host, in, [&](int32_t block) {
        const bool offline = block % 8 >= 4;
        flips += offline != host->offline;
        host->offline = offline;
        return 512;
    });
    CheckFinite(out, "output");
    auto reference = Open(context.library, rate, 512);
    const double difference = MaxDifference(out, Run(*reference, in, 512));
    Check(difference < 1e-6, Format("the output differs from blocks at one level by up to %g", difference));
    if (!context.counting)
        throw Skipped("the level turned, but nothing was counted");
    return Format("%d turns of the level in 48 blocks, the output as at one level", flips);
}

std::string MonoSetUps(const Context& context)
{
    // A mono track's set-ups (2/1: Ardour's with strict I/O), each block on a thread that never ran one and
    // automated from it in a call of 0 samples before the block; VST2 also as Ardour drives it (pins kept,
    // the host fills the spare input, and tells the silent one at the resume after a state load); VST3
    // also with the pin map Ardour saved for the event input.
    using PinAnswers = MPluginHost::PinAnswers;
    struct SetUp
    {
        const char* name;
        int32_t inputs, outputs;
        bool told;
        PinAnswers answers = PinAnswers::None;
        bool savedMap = false;
    };
    const SetUp setUps[] = {{"1/1", 1, 1, true},
                            {"1/2", 1, 2, true},
                            {"1/1 pins", 1, 1, false},
                            {"1/2 pins", 1, 2, false},
                            {"1/1 pins answered", 1, 1, false, PinAnswers::AsArdour},
                            {"2/1", 2, 1, true},
                            {"1/2 saved map", 1, 2, true, PinAnswers::None, true}};
    const bool vst3 = MIsVST3Path(context.library);
    const Audio in = BassLine(48000, 512.0 * 8 / 48000);
    std::string seen;
    for (const SetUp& s : setUps)
    {
        if (vst3 ? !s.told : s.savedMap)
            continue;
        auto host = Open(context.library);
        host->setupInputs = s.inputs;
        host->vst2TellsArrangement = s.told;
        host->vst2PinAnswers = s.answers;
        host->vst3SavedEventInputMap = s.savedMap;
        Check(host->Setup(48000, 512, s.outputs), Format("the %s set-up was refused", s.name));
        if (s.answers == PinAnswers::AsArdour)
        {
            Check(host->LoadState(host->SaveState()), Format("%s: the state did not load", s.name));
            Check(host->Setup(48000, 512, s.outputs), Format("the %s set-up was refused again", s.name));
        }
        host->audioOnCallingThread = true;
        const MHostPluginInfo info = host->Scan();
        std::mt19937 random(context.seed);
        for (int32_t b = 0; b < 8; ++b)
        {
            Audio blockIn(2, std::vector<float>(512)), blockOut(2, std::vector<float>(512));
            for (int c = 0; c < 2; ++c)
                std::copy_n(in[0].begin() + b * 512, 512, blockIn[size_t(c)].begin());
            std::vector<MHostAutomation> automation;
            for (size_t p = 0; p < info.parameterIds.size() && p < 8; ++p)
                automation.push_back({info.parameterIds[p], 0, double(random() % 1000) / 999});
            // The changes come in a call without samples first, as VST3 hosts flush them.
            Audio none(2);
            std::thread([&] {
                host->Process(none, none, {}, automation);
                host->Process(blockIn, blockOut, {}, {});
            }).join();
            CheckFinite(blockOut, Format("%s, block %d", s.name, b));
            Check(s.outputs < 2 || blockOut[0] == blockOut[1],
                  Format("%s: the two outputs of one input differ in block %d", s.name, b));
        }
        seen += Format("%s%s", seen.empty() ? "" : ", ", s.name);
    }
    if (!context.counting)
        throw Skipped(seen + " ran, but nothing was counted");
    return Format("%s: 8 blocks each, every block on a new thread; %lld process calls counted in all",
                  seen.c_str(), (long long)ReadTally().calls);
}
} // namespace battery
