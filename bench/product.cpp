// The product's default chain through its VST3 entry (loaded with dlopen by the offline test
// host), 48 kHz stereo in blocks of 64 and 512 samples, as ns per frame and as the share of one core that
// real-time playback takes. Anchor in the same run: a comparable chain of independent VST2
// effects from Debian (lsp-plugins-vst: the stereo parametric equalizer x16, then the stereo
// compressor, both in their default state) through the same host, fed the same signal in the same
// blocks. Both run on the benchmark's thread (no hand-over to the host's audio thread), so the ratio
// compares the plug-ins and not the host. ProductChain times them in tight loops (warm caches);
// ProductChainAtHostPace hands the blocks over in real time, as a host does.

#include "AnchorRatio.h"
#include "HostPace.h"
#include "MPluginHost.h"
#include "kernels/iir/IirSections.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace
{
constexpr double kRate = 48000;
const char* const kEqualizer = "/usr/lib/vst/lsp-plugins/para-equalizer-x16-stereo.so";
const char* const kCompressor = "/usr/lib/vst/lsp-plugins/compressor-stereo.so";

// The product's bundle: this build's, or the one THRUMWELL_BENCH_PRODUCT_VST3 names (a build with
// debug lines for a profiler, say).
std::string ProductBundle()
{
    const char* other = std::getenv("THRUMWELL_BENCH_PRODUCT_VST3");
    return other && *other ? other : THRUMWELL_PRODUCT_VST3;
}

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
    auto product = Open(MMakeVST3Host(), ProductBundle(), frames);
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

// Both chains handed their blocks at the host's pace (MHostPace), without (range(1) 0) and
// with (1) the sweep between blocks: the same for both chains. A round plays 0.25 s of blocks
// through ours, then 0.25 s through the anchor (the same signal, blocks and host); a round's
// figure is its median block time, and "ratio" is the median over the rounds of ours / anchor,
// with its spread. "floor_ns": the same pace copying the block's input to its output, what any
// plug-in pays to touch its buffers cold. range(0): frames per block.
void ProductChainAtHostPace(benchmark::State& state)
{
    const int32_t frames = int32_t(state.range(0));
    auto product = Open(MMakeVST3Host(), ProductBundle(), frames);
    AnchorChain anchorChain(frames);
    if (!BothOpened(state, product.get(), anchorChain))
        return;
    const auto in = Signal(frames);
    std::vector<std::vector<float>> out(2, std::vector<float>(size_t(frames)));
    MHostPace pace(frames, state.range(1) != 0 ? MSweep::LevelTwo : MSweep::None);
    const auto copy = [&] {
        for (size_t c = 0; c < in.size(); ++c)
            std::copy(in[c].begin(), in[c].end(), out[c].begin());
        benchmark::ClobberMemory();
    };
    constexpr int kRounds = 9;
    std::vector<double> oursTimes, anchorTimes, ratios, floorTimes;
    for (auto _ : state)
        for (int round = 0; round < kRounds; ++round)
        {
            floorTimes.push_back(pace.Median(copy));
            oursTimes.push_back(pace.Median([&] { product->Process(in, out, {}, {}); }));
            anchorTimes.push_back(pace.Median([&] { anchorChain.Process(in); }));
            ratios.push_back(oursTimes.back() / anchorTimes.back());
        }
    state.counters["ours_ns"] = MedianOf(oursTimes);
    state.counters["anchor_ns"] = MedianOf(anchorTimes);
    state.counters["floor_ns"] = MedianOf(floorTimes);
    ReportRatioSpread(state, ratios);
    ReportMachineLoad(state);
}
BENCHMARK(ProductChainAtHostPace)
    ->Name("Product default chain via VST3 at the host's pace, frames per block, caches swept between blocks "
           "(anchor: lsp EQ + compressor via VST2)")
    ->ArgsProduct({{64, 512}, {0, 1}})
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

// Where a block's time at the host's pace goes, for ours and the anchor alike: each chain's
// block at the pace (MHostPace, no sweep: at 512 frames the wait alone leaves the core's caches
// and branch predictors cold), then the same block right after an untimed block of a second
// instance of the same chain (its code, branch history and shared data warm, its own data cold),
// then right after an untimed block of its own (everything warm; what is left is the core's
// slower vector work after a wait).
// A round plays 0.25 s of blocks each way for ours, then for the anchor; counters are medians
// over the rounds. "cold_part_ratio": ours / the anchor's of what the cold start adds
// (cold - after own). range(0): frames per block.
void ProductChainColdParts(benchmark::State& state)
{
    const int32_t frames = int32_t(state.range(0));
    auto product = Open(MMakeVST3Host(), ProductBundle(), frames);
    auto second = Open(MMakeVST3Host(), ProductBundle(), frames);
    AnchorChain anchorChain(frames), anchorSecond(frames);
    if (!BothOpened(state, product.get(), anchorChain) || !BothOpened(state, second.get(), anchorSecond))
        return;
    const auto in = Signal(frames);
    std::vector<std::vector<float>> out(2, std::vector<float>(size_t(frames))), spare = out;
    MHostPace pace(frames, MSweep::None);
    const auto ours = [&] { product->Process(in, out, {}, {}); };
    const auto oursOther = [&] { second->Process(in, spare, {}, {}); };
    const auto anchor = [&] { anchorChain.Process(in); };
    const auto anchorOther = [&] { anchorSecond.Process(in); };
    constexpr int kRounds = 7;
    std::vector<double> times[6], ratios;
    for (auto _ : state)
        for (int round = 0; round < kRounds; ++round)
        {
            times[0].push_back(pace.Median(ours));
            times[1].push_back(pace.Median(oursOther, ours));
            times[2].push_back(pace.Median(ours, ours));
            times[3].push_back(pace.Median(anchor));
            times[4].push_back(pace.Median(anchorOther, anchor));
            times[5].push_back(pace.Median(anchor, anchor));
            ratios.push_back((times[0].back() - times[2].back()) / (times[3].back() - times[5].back()));
        }
    const char* const names[6] = {"ours_ns", "ours_after_other_ns", "ours_after_own_ns",
                                  "anchor_ns", "anchor_after_other_ns", "anchor_after_own_ns"};
    for (int i = 0; i < 6; ++i)
        state.counters[names[i]] = MedianOf(times[i]);
    ReportRatioSpread(state, ratios, "cold_part_ratio");
    ReportMachineLoad(state);
}
BENCHMARK(ProductChainColdParts)
    ->Name("Product default chain via VST3 at the host's pace, where the cold block's time goes, frames per block "
           "(anchor: lsp EQ + compressor via VST2)")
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
    auto product = Open(MMakeVST3Host(), ProductBundle(), 512);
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

// What each block costs beyond its frames, ours and the anchor's: both chains at every power of
// two from 16 to 4,096 frames per block (an instance of each per size), all timed in turn
// (medians of 15 rounds, each batch about 0.2 ms of ours), each chain's block times fitted by
// least squares with a straight line in the frames: a fixed part per block and a part per
// frame. "fixed_ns" and "anchor_fixed_ns" are the fixed parts, "fixed_ratio" ours / anchor,
// "fixed_module_ns" ours per hosted module of the default chain, the "_even" counters the fit
// with even weights; "ratio" is ours / anchor at 64 frames.
void ProductPerBlockFloor(benchmark::State& state)
{
    // The default chain: utility, bass split, equalizer, dynamics, crossover, saturator, ratio, utility.
    constexpr int32_t kModules = 8;
    struct Size
    {
        int32_t frames;
        std::unique_ptr<MPluginHost> ours;
        std::unique_ptr<AnchorChain> anchor;
        std::vector<std::vector<float>> in, out;
        double median[2];
    };
    std::vector<Size> sizes;
    for (int32_t frames = 16; frames <= 4096; frames *= 2)
    {
        Size& size = sizes.emplace_back();
        size.frames = frames;
        size.ours = Open(MMakeVST3Host(), ProductBundle(), frames);
        size.anchor = std::make_unique<AnchorChain>(frames);
        if (!size.ours || !size.anchor->Opened())
        {
            state.SkipWithError("the product's VST3 bundle or the anchor (lsp-plugins-vst) does not load");
            return;
        }
        size.in = Signal(frames);
        size.out = size.in;
    }
    for (auto _ : state)
    {
        std::vector<std::function<void()>> calls[2];
        std::vector<int64_t> counts[2];
        for (Size& size : sizes)
        {
            calls[0].push_back([&size] { size.ours->Process(size.in, size.out, {}, {}); });
            calls[1].push_back([&size] { size.anchor->Process(size.in); });
        }
        // As many calls of each size as take about 0.2 ms of ours.
        for (size_t k = 0; k < sizes.size(); ++k)
            counts[0].push_back(CallsPerBatch(calls[0][k]));
        counts[1] = counts[0];
        constexpr int kRounds = 15;
        std::vector<std::vector<double>> times[2];
        times[0].resize(sizes.size());
        times[1].resize(sizes.size());
        for (int round = 0; round < kRounds; ++round)
            for (size_t k = 0; k < sizes.size(); ++k)
                for (int c = 0; c < 2; ++c)
                    times[c][k].push_back(TimeBatch(calls[c][k], counts[c][k]));
        for (size_t k = 0; k < sizes.size(); ++k)
            for (int c = 0; c < 2; ++c)
                sizes[k].median[c] = MedianOf(times[c][k]);
    }
    // Least squares: time = fixed + perFrame * frames, each size weighted by `weight` of its time.
    const auto fit = [&](int c, double (*weight)(double), double& fixed, double& perFrame) {
        double n = 0, sx = 0, sy = 0, sxx = 0, sxy = 0;
        for (const Size& size : sizes)
        {
            const double x = size.frames, y = size.median[c], w = weight(y);
            n += w;
            sx += w * x;
            sy += w * y;
            sxx += w * x * x;
            sxy += w * x * y;
        }
        perFrame = (n * sxy - sx * sy) / (n * sxx - sx * sx);
        fixed = (sy - perFrame * sx) / n;
    };
    // Each size's residual taken relative to its time: the long blocks, whose noise is larger in
    // nanoseconds, would otherwise decide the fixed part alone (even weights are reported too).
    const auto relative = [](double y) { return 1 / (y * y); };
    const auto even = [](double) { return 1.0; };
    double fixed = 0, perFrame = 0, anchorFixed = 0, anchorPerFrame = 0, evenFixed = 0, evenAnchorFixed = 0,
           unused = 0;
    fit(0, relative, fixed, perFrame);
    fit(1, relative, anchorFixed, anchorPerFrame);
    fit(0, even, evenFixed, unused);
    fit(1, even, evenAnchorFixed, unused);
    const Size& at64 = sizes[2];
    state.counters["ours_ns"] = at64.median[0];
    state.counters["anchor_ns"] = at64.median[1];
    state.counters["ratio"] = at64.median[0] / at64.median[1];
    state.counters["fixed_ns"] = fixed;
    state.counters["fixed_module_ns"] = fixed / kModules;
    state.counters["frame_ns"] = perFrame;
    state.counters["anchor_fixed_ns"] = anchorFixed;
    state.counters["anchor_frame_ns"] = anchorPerFrame;
    state.counters["fixed_ratio"] = fixed / anchorFixed;
    state.counters["fixed_even_ns"] = evenFixed;
    state.counters["anchor_fixed_even_ns"] = evenAnchorFixed;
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
// "ratio" is the share of the anchor's time these sections take in tight loops, "cold_ratio"
// at the host's pace. range(0): frames per block.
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
    const auto anchor = [&] { anchorChain.Process(in); };
    for (auto _ : state)
        ReportAnchorRatio(state, ours, anchor);
    // The same at the host's pace with the caches swept between blocks (MHostPace), rounds of
    // the sections and of the anchor in turn: what the filters and the buffers alone cost a
    // cold block ("cold_ns"; "cold_ratio" their share of the anchor's cold block).
    MHostPace pace(frames, MSweep::LevelTwo);
    std::vector<double> cold, anchorCold, coldRatios;
    for (int round = 0; round < 5; ++round)
    {
        cold.push_back(pace.Median(ours));
        anchorCold.push_back(pace.Median(anchor));
        coldRatios.push_back(cold.back() / anchorCold.back());
    }
    state.counters["cold_ns"] = MedianOf(cold);
    state.counters["cold_anchor_ns"] = MedianOf(anchorCold);
    state.counters["cold_ratio"] = MedianOf(coldRatios);
}
BENCHMARK(ProductSectionFloor)
    ->Name("Product default chain's filter sections alone, frames per block (anchor: lsp EQ + compressor via "
           "VST2)")
    ->Arg(64)
    ->Arg(512)
    ->Unit(benchmark::kMicrosecond);

// This build's product against another build of it (a bundle named by the environment variable
// THRUMWELL_BENCH_BEFORE_VST3, say one built from an earlier commit) in the same run: "ratio"
// is this build / the other. Registered only when the variable is set. range(0): frames per block;
// range(1): 0 in tight loops, 1 at the host's pace with the caches swept between blocks.
void ProductAgainstEarlierBuild(benchmark::State& state)
{
    const int32_t frames = int32_t(state.range(0));
    const char* before = std::getenv("THRUMWELL_BENCH_BEFORE_VST3");
    auto after = Open(MMakeVST3Host(), ProductBundle(), frames);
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
    const auto theirs = [&] { earlier->Process(in, other, {}, {}); };
    if (state.range(1) == 0)
    {
        for (auto _ : state)
            ours();
        ReportAnchorRatio(state, ours, theirs);
        return;
    }
    // At the host's pace with the sweep between blocks, as ProductChainAtHostPace.
    MHostPace pace(frames, MSweep::LevelTwo);
    std::vector<double> ratios;
    for (auto _ : state)
        for (int round = 0; round < 15; ++round)
        {
            const double oursTime = pace.Median(ours);
            ratios.push_back(oursTime / pace.Median(theirs));
        }
    ReportRatioSpread(state, ratios);
}
[[maybe_unused]] const bool g_againstEarlierBuild = [] {
    const char* before = std::getenv("THRUMWELL_BENCH_BEFORE_VST3");
    if (before && *before)
        benchmark::RegisterBenchmark(
            "Product default chain via VST3, this build against an earlier one, frames "
            "per block",
            ProductAgainstEarlierBuild)
            ->ArgsProduct({{64, 512}, {0, 1}})
            ->Unit(benchmark::kMicrosecond);
    return true;
}();
} // namespace
