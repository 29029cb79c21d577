// The product's default chain through its VST3 entry (loaded with dlopen by the offline test
// host), 48 kHz stereo in blocks of 64 and 512 samples, as ns per frame and as the share of one core that
// real-time playback takes. Anchor in the same run: a comparable chain of independent VST2
// effects from Debian (lsp-plugins-vst: the stereo parametric equalizer, then the stereo
// compressor) through the same host. Both run on the benchmark's thread (no hand-over to the
// host's audio thread), so the ratio compares the plug-ins and not the host.

#include "AnchorRatio.h"
#include "MPluginHost.h"
#include "kernels/iir/IirSections.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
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

// range(0): frames per block.
void ProductChain(benchmark::State& state)
{
    const int32_t frames = int32_t(state.range(0));
    auto product = Open(MMakeVST3Host(), THRUMWELL_PRODUCT_VST3, frames);
    AnchorChain anchorChain(frames);
    if (!product || !anchorChain.Opened())
    {
        state.SkipWithError(product ? "anchor missing: scripts/setup-deps installs lsp-plugins-vst"
                                    : "the product's VST3 bundle does not load");
        return;
    }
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
    // The machine's load while it ran: shared machines make absolute times noisy.
    double load = 0;
    if (getloadavg(&load, 1) == 1)
        state.counters["load_1min"] = load;
}
BENCHMARK(ProductChain)
    ->Name("Product default chain via VST3, 48 kHz stereo, frames per block (anchor: lsp EQ + compressor via "
           "VST2)")
    ->Arg(64)
    ->Arg(512)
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
// is this build / the other. Skipped when the variable is not set. range(0): frames per block.
void ProductAgainstEarlierBuild(benchmark::State& state)
{
    const int32_t frames = int32_t(state.range(0));
    const char* before = std::getenv("THRUMWELL_BENCH_BEFORE_VST3");
    if (!before || !*before)
    {
        state.SkipWithError("THRUMWELL_BENCH_BEFORE_VST3 names no earlier build");
        return;
    }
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
BENCHMARK(ProductAgainstEarlierBuild)
    ->Name("Product default chain via VST3, this build against an earlier one, frames per block")
    ->Arg(64)
    ->Arg(512)
    ->Unit(benchmark::kMicrosecond);
} // namespace
