// Instances and libraries coming and going, as hosts open and scan plug-ins.

#include "BatteryCases.h"

#include <atomic>
#include <filesystem>
#include <thread>

namespace battery
{
namespace
{
constexpr int kInARow = 200;
constexpr int kAtOnce = 8;
constexpr int kLoads = 50;
constexpr int kRaceRounds = 25;
// The library's unload gives back all it took but this much (glibc keeps some of its own).
constexpr int64_t kUnloadTolerance = 1 << 20;

// One short session: set up, a few blocks, closed; the output checked.
void Session(const std::string& library, int32_t blocks, int32_t block = 512)
{
    auto host = Open(library, 48000, block);
    const Audio out = Run(*host, BassLine(48000, double(blocks * block) / 48000), block);
    CheckFinite(out, "output");
    host->Close();
}

// A copy of the library under another name: a second library of the same build, which the
// loader keeps apart from the first (as two plug-ins on one framework are).
std::string CopyOf(const std::string& library, const std::string& work)
{
    namespace fs = std::filesystem;
    if (!MIsVST3Path(library))
    {
        const std::string copy = work + "/Partner.so";
        fs::copy_file(library, copy, fs::copy_options::overwrite_existing);
        return copy;
    }
    const std::string bundle = work + "/Partner.vst3";
    fs::create_directories(bundle + "/Contents/x86_64-linux");
    fs::copy_file(MPluginBinaryPath(library), bundle + "/Contents/x86_64-linux/Partner.so",
                  fs::copy_options::overwrite_existing);
    return bundle;
}
} // namespace

std::string InstancesInARow(const Context& context)
{
    LibraryHold hold(context.library);
    const auto start = std::chrono::steady_clock::now();
    int64_t heapAfterFirst = 0;
    for (int i = 0; i < kInARow; ++i)
    {
        Session(context.library, 4);
        if (i == 9)
            heapAfterFirst = HeapBytes();
    }
    const int64_t growth = HeapBytes() - heapAfterFirst;
    Check(context.sanitized || growth < kUnloadTolerance,
          Format("the heap grew by %lld bytes over %d instances", (long long)growth, kInARow - 10));
    return Format("%d instances, %.0f ms each, heap %+lld bytes after the first 10", kInARow,
                  Seconds(start) * 1000 / kInARow, (long long)growth);
}

std::string InstancesAtOnce(const Context& context)
{
    LibraryHold hold(context.library);
    const Audio in = BassLine(48000, 1);
    std::vector<Audio> outs(kAtOnce);
    std::atomic<int> opened{0};
    OnThreads(kAtOnce, [&](int t) {
        auto host = Open(context.library);
        // All open before any processes: the instances share the library's state.
        opened.fetch_add(1);
        while (opened.load() < kAtOnce)
            std::this_thread::yield();
        outs[size_t(t)] = Run(*host, in, 512);
        host->Close();
    });
    for (int t = 0; t < kAtOnce; ++t)
    {
        CheckFinite(outs[size_t(t)], Format("instance %d", t));
        Check(outs[size_t(t)] == outs[0],
              Format("instance %d sounds unlike instance 0 (largest difference %g)", t,
                     MaxDifference(outs[size_t(t)], outs[0])));
    }
    return Format("%d instances opened, processed and closed on %d threads, outputs identical", kAtOnce,
                  kAtOnce);
}

std::string LoadAndUnload(const Context& context)
{
    Check(!IsLoaded(context.library), "the library is loaded before the first round");
    int64_t afterFirst = 0, heapAfterFirst = 0;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kLoads; ++i)
    {
        {
            auto host = Open(context.library);
            Run(*host, BassLine(48000, 0.05), 512);
            Check(!host->SaveState().empty(), "no state");
            host->Close();
        }
        Check(!IsLoaded(context.library), Format("the library stays loaded after round %d", i + 1));
        if (i == 0)
        {
            afterFirst = ResidentBytes();
            heapAfterFirst = HeapBytes();
        }
    }
    const int64_t growth = ResidentBytes() - afterFirst, heapGrowth = HeapBytes() - heapAfterFirst;
    Check(context.sanitized || growth < kUnloadTolerance,
          Format("resident memory grew by %lld bytes over %d loads (%lld a load; the heap by %lld a load)",
                 (long long)growth, kLoads - 1, (long long)growth / (kLoads - 1),
                 (long long)heapGrowth / (kLoads - 1)));
    return Format("%d loads, %.0f ms each, resident memory %+lld bytes after the first (heap %+lld)", kLoads,
                  Seconds(start) * 1000 / kLoads, (long long)growth, (long long)heapGrowth);
}

std::string CreateWhileReleasing(const Context& context)
{
    // The library stays loaded (as in a host), and each thread's instance is often the only one.
    LibraryHold hold(context.library);
    OnThreads(2, [&](int) {
        for (int round = 0; round < kRaceRounds; ++round)
            Session(context.library, 8);
    });
    return Format("2 threads, %d rounds each of create, set up, 8 blocks, release", kRaceRounds);
}

std::string TwoLibrariesAtOnce(const Context& context)
{
    const std::string partner =
        context.partner.empty() ? CopyOf(context.library, context.work) : context.partner;
    const std::string libraries[2] = {context.library, partner};
    LibraryHold holdOne(libraries[0]), holdOther(libraries[1]);
    OnThreads(2, [&](int t) {
        for (int round = 0; round < kRaceRounds; ++round)
            Session(libraries[t], 8);
    });
    return Format("with %s, %d rounds on two threads", context.partner.empty() ? "a copy" : partner.c_str(),
                  kRaceRounds);
}
} // namespace battery
