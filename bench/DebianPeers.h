#pragma once

// The product's peers from Debian, equalizers with an X11 editor that a Linux user would put on
// a track instead (scripts/setup-deps installs their packages), each loaded through the test
// host in the format its package ships: DPF's 3BandEQ (dpf-plugins-vst), lsp's stereo parametric
// equalizer x16 (lsp-plugins-vst), IEM's MultiEQ (iem-plugin-suite-vst) and ZamEQ2 (zam-plugins,
// its VST3 bundle, whose controller is a class of its own). "The peers' median" of a figure is
// the median of the four, taken in each round, so one peer's outlier (lsp's busy editor idle)
// moves it no more than any other.

#include "AnchorRatio.h"
#include "ProcessFigures.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <vector>

namespace thrumwell::bench
{
struct Peer
{
    const char* name;
    const char* path;
    bool vst3;
    const char* package;
};

inline const std::vector<Peer>& DebianPeers()
{
    static const std::vector<Peer> peers{
        {"dpf", "/usr/lib/vst/3BandEQ-vst.so", false, "dpf-plugins-vst"},
        {"lsp", "/usr/lib/vst/lsp-plugins/para-equalizer-x16-stereo.so", false, "lsp-plugins-vst"},
        {"iem", "/usr/lib/x86_64-linux-gnu/iem-plugin-suite/vst/libMultiEQ.so", false,
         "iem-plugin-suite-vst"},
        {"zam", "/usr/lib/vst3/ZamEQ2.vst3", true, "zam-plugins"},
    };
    return peers;
}

// Measures a peer with measure(path, vst3) (a fresh process each time, true on success). A
// process of a peer's that fails (IEM's now and then, in its teardown) is measured again, up to
// twice, and counted in `retries`; false, with the benchmark failed, when the peer never
// measures: it is not installed or does not run.
template <class Measure>
bool MeasurePeer(benchmark::State& state, const Peer& peer, Measure&& measure, int& retries)
{
    for (int attempt = 0; attempt < 3; ++attempt)
    {
        if (measure(peer.path, peer.vst3))
            return true;
        ++retries;
    }
    state.SkipWithError(
        (std::string("peer ") + peer.name + " does not run: scripts/setup-deps installs " + peer.package)
            .c_str());
    return false;
}

// The median of an even count is the mean of the middle two.
inline double TrueMedian(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// One figure over the rounds: ours and the peers' median of each round, and the ratio per round.
// Reported as <name> (ours' median), peers_<name> (median of the rounds' peer medians),
// <name>_ratio (median of the rounds' ratios) with its spread <name>_ratio_min / _max.
struct RoundFigure
{
    std::vector<double> ours, peers, ratios;

    void Add(double oursValue, const std::vector<double>& peerValues)
    {
        const double median = TrueMedian(peerValues);
        ours.push_back(oursValue);
        peers.push_back(median);
        ratios.push_back(median != 0 ? oursValue / median : 0);
    }
    void Report(benchmark::State& state, const std::string& name, double scale = 1) const
    {
        state.counters[name] = TrueMedian(ours) * scale;
        state.counters["peers_" + name] = TrueMedian(peers) * scale;
        ReportRatioSpread(state, ratios, name + "_ratio");
    }
};
} // namespace thrumwell::bench
