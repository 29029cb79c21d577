// Instances and libraries coming and going, as hosts open and scan plug-ins, and released on a
// host's worker while a turn of theirs runs on the GUI thread.

#include "BatteryCases.h"

#include <atomic>
#include <cstring>
#include <filesystem>
#include <mutex>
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

// Made and opened, not yet set up; the VST3 host's context offers its run loop, so that
// IdleEditor gives the instance its turns (as effEditIdle does) without an editor.
std::unique_ptr<MPluginHost> Made(const std::string& library)
{
    auto host = MIsVST3Path(library) ? MMakeVST3Host() : MMakeVST2Host();
    host->vst3ContextRunLoop = true;
    return host;
}

void Opened(MPluginHost& host, const std::string& library)
{
    std::string error;
    Check(host.Open(library, error), "cannot open " + library + ": " + error);
    host.Scan();
}

// What a turn tells the host after it loaded a state (VST2, VST3).
bool IsValuesNotice(const char* name)
{
    return std::strcmp(name, "audioMasterUpdateDisplay") == 0 || std::strcmp(name, "restartComponent") == 0;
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
std::string ReleasedInsideItsTurnsCallOut(const Context& context)
{
    // As Ardour: a worker releases the instance holding the host's lock, which the host's
    // callback takes too; here the release comes while the GUI thread's turn waits for that
    // lock inside its call out (the notice of a state load).
    constexpr int kRounds = 20;
    LibraryHold hold(context.library);
    const double bound = context.TimeBound(20);
    for (int round = 0; round < kRounds; ++round)
    {
        auto host = Made(context.library);
        Opened(*host, context.library);
        Check(host->Setup(48000, 256, 2), "the set-up was refused");
        const std::vector<uint8_t> state = host->SaveState();
        Check(!state.empty(), "no state");
        ThreadWaits waits;
        waits.Enlist("the GUI thread");
        std::mutex hostLock; // the host's, as Ardour takes it in its callbacks
        // 1: the turn called out, 2: the worker holds the host's lock, 3: the worker released.
        std::atomic<int> phase{0};
        const std::thread::id gui = std::this_thread::get_id();
        host->notificationHook = [&](const char* name) {
            if (std::this_thread::get_id() != gui || !IsValuesNotice(name) || phase.load() != 0)
                return;
            phase.store(1);
            waits.Await([&] { return phase.load() >= 2; }, bound, "the call out waited for the worker");
            waits.Await([&] { return hostLock.try_lock(); }, bound,
                        "the call out waited for the host's lock");
            hostLock.unlock();
        };
        std::thread worker([&] {
            waits.Enlist("the host's worker");
            waits.Await([&] { return phase.load() >= 1; }, bound,
                        "the worker waited for the turn's call out");
            waits.Await([&] { return hostLock.try_lock(); }, bound, "the worker waited for the host's lock");
            const std::lock_guard<std::mutex> held(hostLock, std::adopt_lock);
            phase.store(2);
            host->Close();
            phase.store(3);
        });
        const bool loaded = host->LoadState(state);
        // Turns until one calls out (the VST3 run loop's timer is due every 100 ms).
        if (loaded)
            waits.Await(
                [&] {
                    host->IdleEditor();
                    return phase.load() != 0;
                },
                bound, "the GUI thread's turns waited for the notice of the load");
        else
            phase.store(1); // the worker closes all the same
        waits.Await([&] { return phase.load() == 3; }, bound, "the GUI thread waited for the release");
        worker.join();
        Check(loaded, "the state did not load");
    }
    return Format("%d instances released by a worker under the host's lock inside their turn's "
                  "call out after a state load",
                  kRounds);
}

std::string ReleasedWhileItsTurnRuns(const Context& context)
{
    // No lock: a worker makes, sets up, plays and loads the instance while the GUI thread turns
    // it, and releases it as soon as the turn after the load calls out, so that the release
    // meets the rest of that turn wherever the threads' timing puts it. The GUI thread turns
    // as a host's idle timer does, every 100 ms: each turn is a whole one, its timer step due
    // (as the VST3 run loop's timer is).
    constexpr int kRounds = 50;
    constexpr auto kIdlePeriod = std::chrono::milliseconds(100);
    LibraryHold hold(context.library);
    const double bound = context.TimeBound(20);
    int64_t turns = 0;
    for (int round = 0; round < kRounds; ++round)
    {
        auto host = Made(context.library);
        ThreadWaits waits;
        waits.Enlist("the GUI thread");
        // 1: open, 2: the load begins, 3: a turn called out after it, 4: the worker is done; 5:
        // the worker failed, the GUI thread stops turning (turning false) before it closes.
        // The host's callback waits for a load on another thread: a notice seen after 2 comes
        // after the load.
        std::atomic<int> phase{0};
        std::atomic<bool> turning{true};
        const std::thread::id gui = std::this_thread::get_id();
        host->notificationHook = [&](const char* name) {
            int loaded = 2;
            if (std::this_thread::get_id() == gui && IsValuesNotice(name))
                phase.compare_exchange_strong(loaded, 3);
        };
        std::string failure;
        std::thread worker([&] {
            waits.Enlist("the host's worker");
            try
            {
                Opened(*host, context.library);
                phase.store(1);
                Check(host->Setup(48000, 256, 2), "the set-up was refused");
                CheckFinite(Run(*host, BassLine(48000, 4 * 256.0 / 48000), 256), "output");
                const std::vector<uint8_t> state = host->SaveState();
                Check(!state.empty(), "no state");
                phase.store(2);
                Check(host->LoadState(state), "the state did not load");
                waits.Await([&] { return phase.load() == 3; }, bound,
                            "the worker waited for a turn's call out after the load");
            }
            catch (const std::exception& e)
            {
                failure = e.what();
                phase.store(5);
                waits.Await([&] { return !turning.load(); }, bound,
                            "the worker waited for the turns to stop");
            }
            host->Close();
            phase.store(4);
        });
        waits.Await([&] { return phase.load() >= 1; }, bound, "the GUI thread waited for the instance");
        for (auto due = std::chrono::steady_clock::now(); phase.load() < 3; std::this_thread::yield())
            if (std::chrono::steady_clock::now() >= due)
            {
                host->IdleEditor();
                ++turns;
                due = std::chrono::steady_clock::now() + kIdlePeriod;
            }
        turning.store(false);
        waits.Await([&] { return phase.load() == 4; }, bound, "the GUI thread waited for the release");
        worker.join();
        Check(failure.empty(), Format("round %d: %s", round + 1, failure.c_str()));
    }
    return Format("%d instances made, set up, played, loaded and released on a worker while the GUI "
                  "thread turned them (%lld turns)",
                  kRounds, (long long)turns);
}
} // namespace battery

namespace battery
{
std::string ReleasedBesideTurnsWithoutAPause(const Context& context)
{
    // Natural timing: the GUI thread turns the run loop without a pause, every timer served each
    // turn, while the host's worker makes the last release (no terminate first). VST2: effEditIdle
    // without a pause beside the worker's effClose, with the idles that took the effect's
    // address before the close going on after it.
    constexpr int kRounds = 400;
    LibraryHold hold(context.library);
    const double bound = context.TimeBound(20);
    int64_t turns = 0;
    for (int round = 0; round < kRounds; ++round)
    {
        auto host = Made(context.library);
        host->vst3EagerRunLoop = true;
        Opened(*host, context.library);
        Check(host->Setup(48000, 256, 2), "the set-up was refused");
        CheckFinite(Run(*host, BassLine(48000, 4 * 256.0 / 48000), 256), "output");
        host->IdleEditor();
        ThreadWaits waits;
        waits.Enlist("the GUI thread");
        std::atomic<int> phase{0}; // 1: the GUI thread turns, 2: released
        std::thread worker([&] {
            waits.Enlist("the host's worker");
            waits.Await([&] { return phase.load() >= 1; }, bound, "the worker waited for the turns");
            host->ReleaseInstance(false);
            phase.store(2);
        });
        phase.store(1);
        waits.Await(
            [&] {
                for (int k = 0; k < 100; ++k, ++turns)
                    host->IdleEditor();
                return phase.load() == 2;
            },
            bound, "the GUI thread waited for the release");
        worker.join();
        host->Close();
        Check(host->runLoopTimers == 0, Format("round %d: %d timers left with the run loop", round + 1,
                                               host->runLoopTimers));
    }
    return Format("%d instances released on a worker while the GUI thread turned them without a pause "
                  "(%lld turns)",
                  kRounds, (long long)turns);
}

std::string TerminatedInsideItsTurnsCallOut(const Context& context)
{
    // The host's worker terminates the instance while the GUI thread's turn is inside its call
    // out on the host's handler (the notice of a state load): the call finishes on a handler
    // that is still the host's, and the turns after it reach nothing of the host.
    if (!MIsVST3Path(context.library))
        throw Skipped("VST2 has no terminate");
    constexpr int kRounds = 20;
    LibraryHold hold(context.library);
    const double bound = context.TimeBound(20);
    for (int round = 0; round < kRounds; ++round)
    {
        auto host = Made(context.library);
        Opened(*host, context.library);
        Check(host->Setup(48000, 256, 2), "the set-up was refused");
        const std::vector<uint8_t> state = host->SaveState();
        Check(!state.empty(), "no state");
        ThreadWaits waits;
        waits.Enlist("the GUI thread");
        std::atomic<int> phase{0}; // 1: the turn called out, 2: terminated
        const std::thread::id gui = std::this_thread::get_id();
        host->notificationHook = [&](const char* name) {
            int idle = 0;
            if (std::this_thread::get_id() != gui || !IsValuesNotice(name) || !phase.compare_exchange_strong(idle, 1))
                return;
            waits.Await([&] { return phase.load() == 2; }, bound, "the call out waited for the terminate");
        };
        Check(host->LoadState(state), "the state did not load");
        std::thread worker([&] {
            waits.Enlist("the host's worker");
            waits.Await([&] { return phase.load() >= 1; }, bound, "the worker waited for the call out");
            host->ReleaseInstance(true);
            phase.store(2);
        });
        waits.Await(
            [&] {
                host->IdleEditor();
                return phase.load() == 2;
            },
            bound, "the GUI thread's turns waited for the terminate");
        worker.join();
        for (int k = 0; k < 3; ++k)
            host->IdleEditor();
        host->Close();
        Check(host->handlerLetGoInsideCalls.load() == 0,
              Format("round %d: the plug-in let the host's handler go while its call was inside it", round + 1));
    }
    return Format("%d instances terminated and released on a worker inside their turn's call out", kRounds);
}
} // namespace battery
