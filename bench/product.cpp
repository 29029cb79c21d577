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

// The product and the anchor's two effects, opened for blocks of frames.
struct Chains
{
    std::unique_ptr<MPluginHost> product, equalizer, compressor;
    std::vector<std::vector<float>> mid;

    // False, with the state skipped and the reason given, when one does not load.
    bool Open(benchmark::State& state, int32_t frames)
    {
        product = ::Open(MMakeVST3Host(), THRUMWELL_PRODUCT_VST3, frames);
        equalizer = ::Open(MMakeVST2Host(), kEqualizer, frames);
        compressor = ::Open(MMakeVST2Host(), kCompressor, frames);
        mid.assign(2, std::vector<float>(size_t(frames)));
        if (product && equalizer && compressor)
            return true;
        state.SkipWithError(product ? "anchor missing: scripts/setup-deps installs lsp-plugins-vst"
                                    : "the product's VST3 bundle does not load");
        return false;
    }
    void Anchor(const std::vector<std::vector<float>>& in, std::vector<std::vector<float>>& out)
    {
        equalizer->Process(in, mid, {}, {});
        compressor->Process(mid, out, {}, {});
    }
};

// range(0): frames per block.
void ProductChain(benchmark::State& state)
{
    const int32_t frames = int32_t(state.range(0));
    Chains chains;
    if (!chains.Open(state, frames))
        return;
    MPluginHost* const product = chains.product.get();
    const auto in = Signal(frames);
    std::vector<std::vector<float>> out(2, std::vector<float>(size_t(frames)));
    const auto ours = [&] { product->Process(in, out, {}, {}); };
    for (auto _ : state)
        ours();
    const auto anchor = [&] { chains.Anchor(in, out); };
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

// The floor the biquad sections set: the sections the default chain runs (twelve double
// sections and four float ones over every piece of up to 256 frames, counted in the product
// with probes on the kernels), run alone through the same kernel slots on the same signal,
// beside the whole product and the anchor in one run. floor_ratio: the sections / the anchor;
// outside_ratio: (the product - the sections) / the anchor, what everything else may cost at
// most for the product to reach a given ratio. range(0): frames per block.
void ProductBiquadFloor(benchmark::State& state)
{
    const int32_t frames = int32_t(state.range(0));
    Chains chains;
    if (!chains.Open(state, frames))
        return;
    MPluginHost* const product = chains.product.get();
    constexpr int32_t kPiece = 256, kDoubleSections = 12, kFloatSections = 4;
    // A low-pass at 150 Hz (Q 0.707): bounded, as the product's split and slope sections are.
    const double w = 2 * M_PI * 150 / kRate, alpha = std::sin(w) / (2 * 0.707), a0 = 1 + alpha;
    std::vector<BiquadRecord> sections(kDoubleSections + kFloatSections);
    for (BiquadRecord& f : sections)
    {
        f.b0 = f.b2 = (1 - std::cos(w)) / 2 / a0;
        f.b1 = (1 - std::cos(w)) / a0;
        f.c1 = 2 * std::cos(w) / a0;
        f.c2 = -(1 - alpha) / a0;
        f.changed = true;
    }
    std::vector<MBiquadState> states(sections.size());
    const auto in = Signal(frames);
    std::vector<double> wide(in[0].begin(), in[0].end()), a(kPiece), b(kPiece);
    std::vector<float> narrow(kPiece);
    const auto filters = [&] {
        for (int32_t done = 0; done < frames; done += kPiece)
        {
            const int32_t n = std::min(kPiece, frames - done);
            const double* from = wide.data() + done;
            double* to = a.data();
            for (int32_t k = 0; k < kDoubleSections; ++k)
            {
                ProcessBiquadDouble(&sections[size_t(k)], &states[size_t(k)], from, to, n);
                from = to;
                to = to == a.data() ? b.data() : a.data();
            }
            const float* source = in[0].data() + done;
            for (int32_t k = kDoubleSections; k < kDoubleSections + kFloatSections; ++k)
            {
                ProcessBiquadFloat(&sections[size_t(k)], &states[size_t(k)], source, narrow.data(), n);
                source = narrow.data();
            }
        }
        benchmark::DoNotOptimize(narrow.data());
        benchmark::DoNotOptimize(a.data());
    };
    std::vector<std::vector<float>> out(2, std::vector<float>(size_t(frames)));
    const auto ours = [&] { product->Process(in, out, {}, {}); };
    const auto anchor = [&] { chains.Anchor(in, out); };
    for (auto _ : state)
        filters();
    ReportAnchorRatio(state, filters, anchor);
    const double floorNs = state.counters["ours_ns"], floorAnchor = state.counters["anchor_ns"];
    ReportAnchorRatio(state, ours, anchor);
    const double productNs = state.counters["ours_ns"], anchorNs = state.counters["anchor_ns"];
    state.counters["floor_ns"] = floorNs;
    state.counters["floor_ratio"] = floorNs / floorAnchor;
    state.counters["product_ns"] = productNs;
    state.counters["product_ratio"] = productNs / anchorNs;
    state.counters["outside_ratio"] = (productNs - floorNs) / anchorNs;
    state.counters.erase("ours_ns");
    state.counters.erase("ratio");
}
BENCHMARK(ProductBiquadFloor)
    ->Name(
        "Product default chain's biquad sections alone, beside the product and the anchor, frames per block")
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
