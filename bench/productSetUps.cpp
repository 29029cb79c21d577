// The memory a set-up keeps: one instance set up 1,000 times through the test host, in the cycle
// of tools/host/MSetUpLoop.h (reactivations as Ardour makes them, new rates and block sizes, an
// export's offline set-up), each run in a fresh process. The product through both formats beside
// the compressors a user would pick instead, each through the same loop: lsp's stereo
// compressor (VST2, lsp-plugins-vst) and ZamCompX2 (VST2 and VST3, zam-plugins). Reported: the
// heap after the last set-up less the heap after the first (heap_kept_KB, and per set-up), and
// the resident memory the same way (resident_kept_KB: it follows where the allocator puts the
// blocks a rate change makes again, so it grows with the size of those blocks, not only with
// what a set-up keeps). A plug-in that keeps nothing reads about 0, so the figure beside ours is
// the peers' median and their difference, not a ratio of two zeros.

#include "DebianPeers.h"
#include "MPluginHost.h"
#include "MSetUpLoop.h"
#include "ProcessFigures.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace
{
constexpr int32_t kSetUps = 1000;

struct Kept
{
    double heapKb = 0, heapPerSetUp = 0, residentKb = 0;
};

struct Subject
{
    const char* name;
    const char* path;
    bool vst3;
};

bool Measure(const Subject& subject, Kept& out)
{
    return thrumwell::bench::MeasureInChild(out, [&](Kept& kept) {
        auto host = subject.vst3 ? MMakeVST3Host() : MMakeVST2Host();
        host->vst3ContextRunLoop = true;
        std::string error;
        MSetUpLoopFigures figures;
        if (!host->Open(subject.path, error) || !MRunSetUpLoop(*host, kSetUps, figures))
            return false;
        host->Close();
        kept.heapKb = double(figures.heapAfterLast - figures.heapAfterFirst) / 1024;
        kept.heapPerSetUp = figures.HeapPerSetUp();
        kept.residentKb = double(figures.residentAfterLast - figures.residentAfterFirst) / 1024;
        return true;
    });
}

void ProductSetUpMemory(benchmark::State& state)
{
    const Subject ours[] = {{"vst3", THRUMWELL_PRODUCT_VST3, true}, {"vst2", THRUMWELL_PRODUCT_VST2, false}};
    const Subject peers[] = {{"lsp", "/usr/lib/vst/lsp-plugins/compressor-stereo.so", false},
                             {"zam_vst2", "/usr/lib/vst/ZamCompX2-vst.so", false},
                             {"zam_vst3", "/usr/lib/vst3/ZamCompX2.vst3", true}};
    for (auto _ : state)
    {
        std::vector<double> peerHeap, peerResident;
        for (const Subject& peer : peers)
        {
            Kept kept;
            if (!Measure(peer, kept))
            {
                state.SkipWithError((std::string("peer ") + peer.name + " does not run").c_str());
                return;
            }
            state.counters[std::string(peer.name) + "_heap_kept_KB"] = kept.heapKb;
            peerHeap.push_back(kept.heapKb);
            peerResident.push_back(kept.residentKb);
        }
        const double peersHeap = thrumwell::bench::TrueMedian(peerHeap);
        state.counters["peers_heap_kept_KB"] = peersHeap;
        state.counters["peers_resident_kept_KB"] = thrumwell::bench::TrueMedian(peerResident);
        for (const Subject& subject : ours)
        {
            Kept kept;
            if (!Measure(subject, kept))
            {
                state.SkipWithError((std::string("the product's ") + subject.name + " does not load").c_str());
                return;
            }
            const std::string name = subject.name;
            state.counters[name + "_heap_kept_KB"] = kept.heapKb;
            state.counters[name + "_heap_B_per_setup"] = kept.heapPerSetUp;
            state.counters[name + "_resident_kept_KB"] = kept.residentKb;
            state.counters[name + "_heap_kept_less_peers_KB"] = kept.heapKb - peersHeap;
        }
    }
}
BENCHMARK(ProductSetUpMemory)->Iterations(1)->Unit(benchmark::kSecond);
} // namespace
