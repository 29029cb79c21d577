// The product's default chain through its VST3 entry (loaded with dlopen by the offline test
// host), 48 kHz stereo in blocks of 64 and 512 samples, as ns per frame and as the share of one core that
// real-time playback takes. Anchor in the same run: a comparable chain of independent VST2
// effects from Debian (lsp-plugins-vst: the stereo parametric equalizer x16, then the stereo
// compressor, both in their default state) through the same host, fed the same signal in the same
// blocks. Both run on the benchmark's thread (no hand-over to the host's audio thread), so the ratio
// compares the plug-ins and not the host. ProductChain times them in tight loops (warm caches);
// ProductChainAtHostPace hands the blocks over in real time, as a host does.

#include "AnchorRatio.h"
#include "MPluginHost.h"
#include "kernels/iir/IirSections.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace
{
constexpr double kRate = 48000;
const char* const kEqualizer = "/usr/lib/vst/lsp-plugins/para-equalizer-x16-stereo.so";
const char* const kCompressor = "/usr/lib/vst/lsp-plugins/compressor-stereo.so";

std::unique_ptr<MPluginHost> Open(std::unique_ptr<MPluginHost> host, const std::string& path, int32_t frames)
{
    std::string error;
    host->audioOnCallingThread = true;
    if (!host->Open(path, error) || !host->Setup(kRate, frames, 2))
        return nullptr;
    return host;
}

// A bass-like test signal: 55 Hz and its octave, at -12 dBFS.
std::vector<std::vector<float>> Signal(int32_t frames)
{
    std::vector<std::vector<float>> in(2, std::vector<float>(size_t(frames)));
    for (int32_t i = 0; i < frames; ++i)
        in[0][size_t(i)] = in[1][size_t(i)] =
            float(0.125 * std::sin(2 * M_PI * 55 * i / kRate) + 0.125 * std::sin(2 * M_PI * 110 * i / kRate));
    return in;
}

// The anchor: lsp's equalizer, then its compressor, through the same host.
struct AnchorChain
{
    explicit AnchorChain(int32_t frames)
        : equalizer(Open(MMakeVST2Host(), kEqualizer, frames)),
          compressor(Open(MMakeVST2Host(), kCompressor, frames)), mid(2, std::vector<float>(size_t(frames))),
          out(mid)
    {}
    bool Opened() const { return equalizer && compressor; }
    void Process(const std::vector<std::vector<float>>& in)
    {
        equalizer->Process(in, mid, {}, {});
        compressor->Process(mid, out, {}, {});
    }

    std::unique_ptr<MPluginHost> equalizer, compressor;
    std::vector<std::vector<float>> mid, out;
};

// False, with the benchmark failed, when ours or the anchor did not load.
bool BothOpened(benchmark::State& state, const MPluginHost* product, const AnchorChain& anchor)
{
    if (product && anchor.Opened())
        return true;
    state.SkipWithError(product ? "anchor missing: scripts/setup-deps installs lsp-plugins-vst"
                                : "the product's VST3 bundle does not load");
    return false;
}

// range(0): frames per block.
void ProductChain(benchmark::State& state)
{
    const int32_t frames = int32_t(state.range(0));
    auto product = Open(MMakeVST3Host(), THRUMWELL_PRODUCT_VST3, frames);
    AnchorChain anchorChain(frames);
    if (!BothOpened(state, product.get(), anchorChain))
        return;
    const auto in = Signal(frames);
    std::vector<std::vector<float>> out(2, std::vector<float>(size_t(frames)));
    const auto ours = [&] { product->Process(in, out, {}, {}); };
    for (auto _ : state)
        ours();
    const auto anchor = [&] { anchorChain.Process(in); };
    ReportAnchorRatio(state, ours, anchor);
    // ns per frame and the share of one core at 48 kHz, for ours and the anchor.
    const double oursFrame = state.counters["ours_ns"] / frames,
                 anchorFrame = state.counters["anchor_ns"] / frames;
    state.counters["ours_ns_frame"] = oursFrame;
    state.counters["anchor_ns_frame"] = anchorFrame;
    state.counters["ours_core_pct"] = oursFrame * kRate * 1e-9 * 100;
    state.counters["anchor_core_pct"] = anchorFrame * kRate * 1e-9 * 100;
    ReportMachineLoad(state);
}
BENCHMARK(ProductChain)
    ->Name("Product default chain via VST3, 48 kHz stereo, frames per block (anchor: lsp EQ + compressor via "
           "VST2)")
    ->Arg(64)
    ->Arg(512)
    ->Unit(benchmark::kMicrosecond);

// Both chains handed their blocks at the host's pace: one block every frames / 48 kHz, the
// thread sleeping in between as a host's audio thread waits for its device, so each block finds
// the caches the rest of the machine left it. A round plays 0.25 s of blocks through ours, then
// 0.25 s through the anchor (the same signal, blocks and host); "ratio" is the median over the
// rounds of ours / anchor (mean block time), with its spread. range(0): frames per block.
void ProductChainAtHostPace(benchmark::State& state)
{
    using Clock = std::chrono::steady_clock;
    const int32_t frames = int32_t(state.range(0));
    auto product = Open(MMakeVST3Host(), THRUMWELL_PRODUCT_VST3, frames);
    AnchorChain anchorChain(frames);
    if (!BothOpened(state, product.get(), anchorChain))
        return;
    const auto in = Signal(frames);
    std::vector<std::vector<float>> out(2, std::vector<float>(size_t(frames)));
    const auto period =
        std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(frames / kRate));
    const int32_t blocks = std::max(1, int32_t(0.25 * kRate / frames));
    // Mean ns a block takes over `blocks` blocks handed over in real time.
    const auto paced = [&](auto&& block) {
        double total = 0;
        Clock::time_point due = Clock::now();
        for (int32_t b = 0; b < blocks; ++b)
        {
            due += period;
            const Clock::time_point t0 = Clock::now();
            block();
            total += std::chrono::duration<double, std::nano>(Clock::now() - t0).count();
            std::this_thread::sleep_until(due);
        }
        return total / blocks;
    };
    constexpr int kRounds = 9;
    std::vector<double> oursTimes, anchorTimes, ratios;
    for (auto _ : state)
        for (int round = 0; round < kRounds; ++round)
        {
            oursTimes.push_back(paced([&] { product->Process(in, out, {}, {}); }));
            anchorTimes.push_back(paced([&] { anchorChain.Process(in); }));
            ratios.push_back(oursTimes.back() / anchorTimes.back());
        }
    state.counters["ours_ns"] = MedianOf(oursTimes);
    state.counters["anchor_ns"] = MedianOf(anchorTimes);
    ReportRatioSpread(state, ratios);
    ReportMachineLoad(state);
}
BENCHMARK(ProductChainAtHostPace)
    ->Name("Product default chain via VST3 at the host's pace, frames per block (anchor: lsp EQ + compressor "
           "via VST2)")
    ->Arg(64)
    ->Arg(512)
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

// A host saving and restoring the instance's state, as it does on a project save and an undo:
// the product's VST3 getState then setState of its default state, against lsp's equalizer and
// compressor (the anchor chain, both in their default state) each saving and loading its chunk
// (effGetChunk, effSetChunk) through the same host, run alternately (ReportAnchorRatio). Goal:
// ratio at or below 1.
void ProductStateCycle(benchmark::State& state)
{
    auto product = Open(MMakeVST3Host(), THRUMWELL_PRODUCT_VST3, 512);
    AnchorChain anchorChain(512);
    if (!BothOpened(state, product.get(), anchorChain))
        return;
    bool loaded = true;
    const auto ours = [&] { loaded = product->LoadState(product->SaveState()) && loaded; };
    const auto anchor = [&] {
        loaded = anchorChain.equalizer->LoadState(anchorChain.equalizer->SaveState()) && loaded;
        loaded = anchorChain.compressor->LoadState(anchorChain.compressor->SaveState()) && loaded;
    };
    for (auto _ : state)
        ours();
    ReportAnchorRatio(state, ours, anchor);
    if (!loaded)
        state.SkipWithError("a state did not load back");
    state.counters["ours_bytes"] = double(product->SaveState().size());
    state.counters["anchor_bytes"] =
        double(anchorChain.equalizer->SaveState().size() + anchorChain.compressor->SaveState().size());
}
BENCHMARK(ProductStateCycle)
    ->Name("Product state saved and loaded via VST3 (anchor: lsp EQ + compressor chunks via VST2)")
    ->Unit(benchmark::kMicrosecond);

// What each block costs beyond its frames, ours and the anchor's: both chains at 64 and at 512
// frames per block, the four timed in turn (medians of 21 rounds), each split by a straight
// line through its two sizes into a fixed part per block and a part per frame. "fixed_ns" and
// "anchor_fixed_ns" are the fixed parts, "fixed_module_ns" ours per hosted module of the default
// chain; "ratio" is ours / anchor at 64 frames.
void ProductPerBlockFloor(benchmark::State& state)
{
    constexpr int32_t kSmall = 64, kLarge = 512;
    // The default chain: utility, bass split, equalizer, dynamics, crossover, saturator, ratio, utility.
    constexpr int32_t kModules = 8;
    auto small = Open(MMakeVST3Host(), THRUMWELL_PRODUCT_VST3, kSmall);
    auto large = Open(MMakeVST3Host(), THRUMWELL_PRODUCT_VST3, kLarge);
    AnchorChain anchorSmall(kSmall), anchorLarge(kLarge);
    if (!small || !large || !anchorSmall.Opened() || !anchorLarge.Opened())
    {
        state.SkipWithError("the product's VST3 bundle or the anchor (lsp-plugins-vst) does not load");
        return;
    }
    const auto inSmall = Signal(kSmall), inLarge = Signal(kLarge);
    std::vector<std::vector<float>> outSmall(2, std::vector<float>(kSmall)),
        outLarge(2, std::vector<float>(kLarge));
    const auto oursSmall = [&] { small->Process(inSmall, outSmall, {}, {}); };
    const auto oursLarge = [&] { large->Process(inLarge, outLarge, {}, {}); };
    // Each batch about 0.2 ms of the small chain; the large one takes as many blocks of its own.
    double median[4] = {};
    for (auto _ : state)
    {
        const int64_t calls = CallsPerBatch(oursSmall), largeCalls = std::max<int64_t>(calls / 8, 1);
        const auto theirsSmall = [&] { anchorSmall.Process(inSmall); };
        const auto theirsLarge = [&] { anchorLarge.Process(inLarge); };
        constexpr int kRounds = 21;
        std::vector<double> times[4];
        for (int round = 0; round < kRounds; ++round)
        {
            times[0].push_back(TimeBatch(oursSmall, calls));
            times[1].push_back(TimeBatch(oursLarge, largeCalls));
            times[2].push_back(TimeBatch(theirsSmall, calls));
            times[3].push_back(TimeBatch(theirsLarge, largeCalls));
        }
        for (int k = 0; k < 4; ++k)
            median[k] = MedianOf(times[k]);
    }
    const auto split = [](double t1, double t2, double& fixed, double& perFrame) {
        perFrame = (t2 - t1) / double(kLarge - kSmall);
        fixed = t1 - perFrame * kSmall;
    };
    double fixed = 0, perFrame = 0, anchorFixed = 0, anchorPerFrame = 0;
    split(median[0], median[1], fixed, perFrame);
    split(median[2], median[3], anchorFixed, anchorPerFrame);
    state.counters["ours_ns"] = median[0];
    state.counters["anchor_ns"] = median[2];
    state.counters["ratio"] = median[0] / median[2];
    state.counters["fixed_ns"] = fixed;
    state.counters["fixed_module_ns"] = fixed / kModules;
    state.counters["frame_ns"] = perFrame;
    state.counters["anchor_fixed_ns"] = anchorFixed;
    state.counters["anchor_frame_ns"] = anchorPerFrame;
    ReportMachineLoad(state);
}
BENCHMARK(ProductPerBlockFloor)
    ->Name("Product default chain via VST3, fixed cost per block (anchor: lsp EQ + compressor via VST2)")
    ->Iterations(1)
    ->Unit(benchmark::kMicrosecond);

// The floor the product's filters set: the second-order sections its default chain runs per
// block (the bass split: both bands of both channels, two sections each; the crossover: the
// two bands of both channels, one section each; the equalizer: both channels, two sections
// each, in its chunks of 256), through the lane kernel alone, against the whole anchor chain.
// "ratio" is the share of the anchor's time these sections take. range(0): frames per block.
void ProductSectionFloor(benchmark::State& state)
{
    const int32_t frames = int32_t(state.range(0));
    AnchorChain anchorChain(frames);
    if (!anchorChain.Opened())
    {
        state.SkipWithError("anchor missing: scripts/setup-deps installs lsp-plugins-vst");
        return;
    }
    const auto in = Signal(frames);
    // Stable sections (poles of radius 0.9 and below); the kernel's time does not depend on them.
    constexpr int32_t kSections = 4 * 2 + 4 * 1 + 2 * 2;
    std::vector<BiquadRecord> sections(kSections);
    std::vector<MBiquadState> states(kSections);
    for (int32_t i = 0; i < kSections; ++i)
    {
        const double r = 0.9 - 0.05 * (i % 4), theta = 0.1 + 0.3 * i;
        sections[size_t(i)].b0 = 0.2;
        sections[size_t(i)].b1 = 0.1;
        sections[size_t(i)].b2 = 0.05;
        sections[size_t(i)].c1 = 2 * r * std::cos(theta);
        sections[size_t(i)].c2 = -r * r;
    }
    std::vector<BiquadRecord*> filters;
    std::vector<MBiquadState*> memories;
    for (int32_t i = 0; i < kSections; ++i)
    {
        filters.push_back(&sections[size_t(i)]);
        memories.push_back(&states[size_t(i)]);
    }
    std::vector<float> low(size_t(2 * frames)), bands(size_t(4 * frames));
    // lanes, sections per lane, first section
    const auto set = [&](int32_t lanes, int32_t perLane, int32_t first, const float* const* from,
                         float* const* to) {
        BiquadLanes l;
        l.laneCount = lanes;
        for (int32_t i = 0; i < lanes; ++i)
        {
            l.sectionCounts[i] = perLane;
            l.filters[i] = filters.data() + first + i * perLane;
            l.states[i] = memories.data() + first + i * perLane;
            l.inputs[i] = from[i];
            l.outputs[i] = to[i];
        }
        return l;
    };
    std::vector<std::vector<float>> channels = in;
    const float* split[4] = {channels[0].data(), channels[1].data(), channels[0].data(), channels[1].data()};
    float* splitOut[4] = {low.data(), low.data() + frames, channels[0].data(), channels[1].data()};
    const float* cross[4] = {channels[0].data(), channels[1].data(), channels[0].data(), channels[1].data()};
    float* crossOut[4] = {bands.data(), bands.data() + frames, bands.data() + 2 * frames,
                          bands.data() + 3 * frames};
    float* eq[2] = {channels[0].data(), channels[1].data()};
    const BiquadLanes bass = set(4, 2, 0, split, splitOut), crossover = set(4, 1, 8, cross, crossOut);
    const auto ours = [&] {
        for (size_t c = 0; c < 2; ++c)
            std::copy(in[c].begin(), in[c].end(), channels[c].begin());
        ProcessBiquadLanes(&bass, frames);
        ProcessBiquadLanes(&crossover, frames);
        for (int32_t done = 0; done < frames; done += 256)
        {
            const float* from[2] = {eq[0] + done, eq[1] + done};
            float* to[2] = {eq[0] + done, eq[1] + done};
            const BiquadLanes band = set(2, 2, 12, from, to);
            ProcessBiquadLanes(&band, std::min(256, frames - done));
        }
        benchmark::DoNotOptimize(channels[0].data());
    };
    for (auto _ : state)
        ReportAnchorRatio(state, ours, [&] { anchorChain.Process(in); });
}
BENCHMARK(ProductSectionFloor)
    ->Name("Product default chain's filter sections alone, frames per block (anchor: lsp EQ + compressor via "
           "VST2)")
    ->Arg(64)
    ->Arg(512)
    ->Unit(benchmark::kMicrosecond);

// This build's product against another build of it (a bundle named by the environment variable
// THRUMWELL_BENCH_BEFORE_VST3, say one built from an earlier commit) in the same run: "ratio"
// is this build / the other. Registered only when the variable is set. range(0): frames per block.
void ProductAgainstEarlierBuild(benchmark::State& state)
{
    const int32_t frames = int32_t(state.range(0));
    const char* before = std::getenv("THRUMWELL_BENCH_BEFORE_VST3");
    auto after = Open(MMakeVST3Host(), THRUMWELL_PRODUCT_VST3, frames);
    auto earlier = Open(MMakeVST3Host(), before, frames);
    if (!after || !earlier)
    {
        state.SkipWithError("a product bundle does not load");
        return;
    }
    const auto in = Signal(frames);
    std::vector<std::vector<float>> out(2, std::vector<float>(size_t(frames))), other = out;
    // How far the two builds' sounds lie apart: the first 48000 frames from both, side by side.
    double difference = 0, peak = 0;
    for (int32_t done = 0; done < 48000; done += frames)
    {
        after->Process(in, out, {}, {});
        earlier->Process(in, other, {}, {});
        for (size_t c = 0; c < out.size(); ++c)
            for (size_t i = 0; i < size_t(frames); ++i)
            {
                difference = std::max(difference, double(std::fabs(out[c][i] - other[c][i])));
                peak = std::max(peak, double(std::fabs(other[c][i])));
            }
    }
    state.counters["max_difference"] = difference;
    state.counters["peak"] = peak;
    const auto ours = [&] { after->Process(in, out, {}, {}); };
    for (auto _ : state)
        ours();
    ReportAnchorRatio(state, ours, [&] { earlier->Process(in, other, {}, {}); });
}
[[maybe_unused]] const bool g_againstEarlierBuild = [] {
    const char* before = std::getenv("THRUMWELL_BENCH_BEFORE_VST3");
    if (before && *before)
        benchmark::RegisterBenchmark(
            "Product default chain via VST3, this build against an earlier one, frames "
            "per block",
            ProductAgainstEarlierBuild)
            ->Arg(64)
            ->Arg(512)
            ->Unit(benchmark::kMicrosecond);
    return true;
}();
} // namespace
