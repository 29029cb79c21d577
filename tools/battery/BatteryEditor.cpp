// The editor as hosts drive it, under an Xvfb server each case starts for itself: open while
// other threads save and load the state and automate every parameter, opened, resized and
// closed while host threads make and release other instances, views let go in the wrong
// order, the library unloaded after the editor showed, following values set on the controller
// with no block, and many opens and closes.

#include "BatteryCases.h"
#include "MEditorSession.h"
#include "support/HostXErrors.h"
#include "support/Xvfb.h"

#include <X11/Xlib.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <random>
#include <thread>

namespace battery
{
namespace
{
using thrumwell::test::HostXErrors;

// A sample the plug-in never writes: a block that still holds it somewhere was skipped.
constexpr float kSentinel = 1234.5f;

// The case's own X server; DISPLAY names it for the plug-in. The server starts without the
// battery's preloaded counter (already in this process; the server has no use for it).
struct Server
{
    Server()
    {
        unsetenv("LD_PRELOAD");
        xvfb = std::make_unique<thrumwell::test::Xvfb>();
        Check(!xvfb->Name().empty(), "Xvfb did not start (scripts/setup-deps installs it)");
        setenv("DISPLAY", xvfb->Name().c_str(), 1);
    }
    std::unique_ptr<thrumwell::test::Xvfb> xvfb;
};

void OpenEditor(MEditorSession& session)
{
    std::string error;
    Check(session.Open(error), "the editor did not open: " + error);
}

} // namespace

std::string EditorWithHostThreads(const Context& context)
{
    Server server;
    auto host = Open(context.library, 48000, 256);
    const MHostPluginInfo info = host->Scan();
    const std::vector<uint8_t> state = host->SaveState();
    Check(!state.empty(), "no state");
    MEditorSession session(*host);
    OpenEditor(session);
    std::atomic<bool> stop{false};
    std::atomic<int64_t> blocks{0}, unwritten{0}, saves{0};
    // Each thread's reason is read after the join; the flags stop the others meanwhile.
    std::string audioFailure, stateFailure;
    std::atomic<bool> audioFailed{false}, stateFailed{false};
    // The audio thread: real-time blocks, every parameter automated, the output filled with the
    // sentinel before each block.
    std::thread audio([&] {
        const Audio in = BassLine(48000, 256.0 / 48000);
        Audio out(2, std::vector<float>(256));
        std::vector<MHostAutomation> values;
        const auto period = std::chrono::microseconds(256 * 1000000 / 48000);
        auto due = std::chrono::steady_clock::now();
        for (int64_t b = 0; !stop.load() && !audioFailed.load(); ++b)
        {
            values.clear();
            for (size_t p = 0; p < info.parameterIds.size(); ++p)
                values.push_back({info.parameterIds[p], int32_t((b + int64_t(p)) % 256),
                                  double((b * 7 + int64_t(p)) % 101) / 100});
            for (auto& channel : out)
                std::fill(channel.begin(), channel.end(), kSentinel);
            host->Process(in, out, {}, values);
            bool whole = true;
            for (const auto& channel : out)
                whole = whole && std::find(channel.begin(), channel.end(), kSentinel) == channel.end();
            unwritten.fetch_add(whole ? 0 : 1);
            audioFailure = NonFinite(out);
            audioFailed.store(!audioFailure.empty());
            blocks.fetch_add(1);
            due += period;
            std::this_thread::sleep_until(due);
        }
    });
    // A second host thread saves and loads the state, as hosts autosave off the GUI thread.
    std::thread saver([&] {
        while (!stop.load() && !stateFailed.load())
        {
            if (host->SaveState().empty())
                stateFailure = "a save failed";
            else if (!host->LoadState(state))
                stateFailure = "a load failed";
            stateFailed.store(!stateFailure.empty());
            saves.fetch_add(1);
        }
    });
    // The GUI thread turns the editor's loop and touches every controller value.
    const auto start = std::chrono::steady_clock::now();
    int64_t touches = 0;
    std::string guiFailure;
    while (Seconds(start) < context.TimeBound(3.0) && !audioFailed.load() && !stateFailed.load() &&
           guiFailure.empty())
    {
        session.Pump(5);
        for (size_t p = 0; p < info.parameterIds.size(); ++p, ++touches)
        {
            host->SetControllerValue(info.parameterIds[p], double((touches + int64_t(p)) % 11) / 10);
            const double value = host->GetParameter(info.parameterIds[p]);
            if (!(std::isfinite(value) && value >= 0 && value <= 1))
                guiFailure = Format("parameter %u reads %g", info.parameterIds[p], value);
        }
    }
    stop.store(true);
    audio.join();
    saver.join();
    session.Close();
    Check(guiFailure.empty(), guiFailure);
    Check(audioFailure.empty(), "output: " + audioFailure);
    Check(stateFailure.empty(), stateFailure);
    Check(unwritten.load() == 0, Format("%lld of %lld blocks left output unwritten",
                                        (long long)unwritten.load(), (long long)blocks.load()));
    Check(blocks.load() > 100 && saves.load() > 0, "the threads hardly ran");
    return Format("%lld blocks, every one written, beside %lld saves and loads and %lld controller touches",
                  (long long)blocks.load(), (long long)saves.load(), (long long)touches);
}

namespace
{
// One instance's life on a host thread that also gives it its turns (VST2 idle calls, the VST3
// run loop's timers): made and set up, played, saved and loaded, its oversampling changed and
// set up again, then released, often with its deferred work still queued.
void InstanceLife(const std::string& library, int32_t round)
{
    auto host = Open(library, 48000, 256);
    const MHostPluginInfo info = host->Scan();
    const Audio in = BassLine(48000, 4 * 256.0 / 48000);
    CheckFinite(Run(*host, in, 256), "output");
    host->IdleEditor();
    const std::vector<uint8_t> state = host->SaveState();
    Check(!state.empty() && host->LoadState(state), "a save or a load failed");
    for (size_t p = 0; p < info.parameterNames.size(); ++p)
        if (info.parameterNames[p].find("Oversampling") != std::string::npos)
            host->SetParameter(info.parameterIds[p], round % 2 ? 0.5 : 0.0);
    host->IdleEditor();
    Check(host->Setup(round % 2 ? 44100 : 96000, 256, 2), "a second set-up was refused");
    CheckFinite(Run(*host, in, 256), "output");
    if (round % 3)
        host->IdleEditor();
    host->Close();
}
} // namespace

std::string InstancesBesideAnEditor(const Context& context)
{
    constexpr int kOpens = 12, kLeastRounds = 10;
    Server server;
    // The library stays loaded, as a host keeps a plug-in it uses.
    LibraryHold hold(context.library);
    auto host = Open(context.library, 48000, 256);
    MEditorSession session(*host);
    std::atomic<bool> editorDone{false};
    std::atomic<int64_t> instances{0};
    std::string hostFailure;
    // Instances come and go on two host threads for as long as the editor rounds last.
    std::thread hosts([&] {
        try
        {
            OnThreads(2, [&](int) {
                for (int round = 0; round < kLeastRounds || !editorDone.load(); ++round)
                {
                    InstanceLife(context.library, round);
                    instances.fetch_add(1);
                }
            });
        }
        catch (const std::exception& e)
        {
            hostFailure = e.what();
        }
    });
    // The GUI thread opens, resizes (where the format lets the host) and closes its editor,
    // turning its loop all the while.
    int64_t resizes = 0;
    std::string guiFailure;
    for (int open = 0; open < kOpens && guiFailure.empty(); ++open)
    {
        std::string error;
        if (!session.Open(error))
            guiFailure = "the editor did not open: " + error;
        session.Pump(50);
        int32_t width = 0, height = 0;
        if (guiFailure.empty() && host->GetEditorSize(width, height) && width > 0 &&
            session.Resize(width + (open % 3) * 40, height + (open % 2) * 30))
            ++resizes;
        session.Pump(50);
        session.Close();
    }
    editorDone.store(true);
    hosts.join();
    Check(hostFailure.empty(), hostFailure);
    Check(guiFailure.empty(), guiFailure);
    return Format("%lld instances made, played, saved, loaded, set up again and released on 2 host "
                  "threads beside %d opens and %lld resizes of another editor",
                  (long long)instances.load(), kOpens, (long long)resizes);
}

std::string EditorOpensWithoutChangingTheSound(const Context& context)
{
    Server server;
    // Twins on one audio thread with the same input; one opens its editor while both play.
    auto first = Open(context.library, 48000, 256), second = Open(context.library, 48000, 256);
    first->audioOnCallingThread = second->audioOnCallingThread = true;
    MEditorSession session(*first);
    std::atomic<int32_t> phase{0}; // 1: open the editor, 2: the audio thread is done
    std::string difference;
    std::thread audio([&] {
        const Audio in = BassLine(48000, 4);
        Audio a(2, std::vector<float>(256)), b = a;
        const int32_t blocks = int32_t(in[0].size() / 256);
        for (int32_t n = 0; n < blocks && difference.empty(); ++n)
        {
            Audio slice(2);
            for (size_t c = 0; c < 2; ++c)
                slice[c].assign(in[c].begin() + long(n) * 256, in[c].begin() + long(n + 1) * 256);
            first->Process(slice, a, {}, {});
            second->Process(slice, b, {}, {});
            const double d = MaxDifference(a, b);
            if (d > 1e-5)
                difference = Format("block %d differs by %.1f dBFS", n, 20 * std::log10(d));
            if (n == blocks / 4)
                phase.store(1);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        phase.store(2);
    });
    while (phase.load() == 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    std::string error;
    const bool opened = phase.load() == 1 && session.Open(error);
    while (phase.load() != 2)
        session.Pump(5);
    audio.join();
    session.Close();
    Check(opened, "the editor did not open: " + error);
    Check(difference.empty(), "after the editor opened, " + difference);
    return "the twins stayed equal while one opened its editor";
}

std::string ViewReleasedBeforeRemoved(const Context& context)
{
    if (!MIsVST3Path(context.library))
        throw Skipped("VST2 has no view object");
    Server server;
    auto host = Open(context.library, 48000, 256);
    {
        MEditorSession session(*host);
        OpenEditor(session);
        session.Pump(50);
        Check(host->runLoopTimers > 0, "the view registered no timer");
        Check(host->DropEditorView(), "no view to let go");
        session.Pump(50); // the run loop still holds the view
        host->Close();
    }
    Check(host->runLoopTimers == 0 && host->runLoopHandlers == 0,
          Format("%d timers and %d handlers left with the run loop", host->runLoopTimers,
                 host->runLoopHandlers));
    return "the view went with the component, off the run loop";
}

std::string HostErrorsAfterTheEditor(const Context& context)
{
    Server server;
    Display* display = XOpenDisplay(nullptr);
    Check(display != nullptr, "no X display");
    XSetErrorHandler(&HostXErrors::Handler);
    HostXErrors::Count() = 0;
    auto host = Open(context.library, 48000, 256);
    {
        MEditorSession session(*host);
        OpenEditor(session);
        session.Pump(100);
        HostXErrors::Provoke(display);
        Check(HostXErrors::Count() == 1,
              "the host's error did not reach its handler while the editor was open");
        session.Close();
        host->Close();
    }
    const bool unloaded = !IsLoaded(context.library);
    HostXErrors::Provoke(display);
    Check(HostXErrors::Count() == 2, "the host's error did not reach its handler after the library went");
    XCloseDisplay(display);
    return Format("the host's handler got its errors, with the editor open and after the library was %s",
                  unloaded ? "unloaded" : "released (still loaded)");
}

std::string EditorFollowsTheController(const Context& context)
{
    constexpr int32_t kRounds = 1000, kLeastChanged = 500;
    Server server;
    auto host = Open(context.library, 48000, 256);
    const MHostPluginInfo info = host->Scan();
    MEditorSession session(*host);
    OpenEditor(session);
    std::vector<uint8_t> before, now;
    Check(session.CaptureSettled(before), "no picture of the editor");
    // As a validator's editor automation: every parameter set on the controller (VST3
    // setParamNormalized, VST2 setParameter), round after round, no block between.
    std::mt19937 random(context.seed);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    const auto start = std::chrono::steady_clock::now();
    for (int32_t round = 0; round < kRounds; ++round)
        for (const uint32_t id : info.parameterIds)
            host->SetControllerValue(id, unit(random));
    const double setting = Seconds(start);
    int64_t changed = 0;
    for (const auto waiting = std::chrono::steady_clock::now();
         changed < kLeastChanged && Seconds(waiting) < context.TimeBound(5.0);)
    {
        session.Pump(50);
        Check(session.Capture(now), "no picture of the editor");
        changed = MDifferingPixels(before, now, 2);
    }
    session.Close();
    Check(changed >= kLeastChanged,
          Format("the editor still shows the old values: %lld pixels changed", (long long)changed));
    return Format("%d rounds of %zu values set on the controller in %.2f s, no block: %lld pixels changed",
                  kRounds, info.parameterIds.size(), setting, (long long)changed);
}

std::string EditorOpenedManyTimes(const Context& context)
{
    constexpr int kTimes = 200, kWarm = 20;
    Server server;
    auto host = Open(context.library, 48000, 256);
    MEditorSession session(*host);
    int64_t heapAfterWarm = 0;
    const auto start = std::chrono::steady_clock::now();
    for (int n = 0; n < kTimes; ++n)
    {
        OpenEditor(session);
        session.Close();
        // The host's own records of the plug-in's calls are no growth of the plug-in's.
        host->TakeCalls();
        host->TakeAutomation();
        const int32_t left = session.CountChildren();
        Check(left == 0, Format("%d windows left after close %d", left, n + 1));
        if (n + 1 == kWarm)
            heapAfterWarm = HeapBytes();
    }
    const int64_t growth = HeapBytes() - heapAfterWarm;
    // Nothing should stay behind an open and close; the bound leaves room for the allocator's
    // own bookkeeping (one open's X events left queued for good were ~4.5 KB, 800 KB here).
    Check(context.sanitized || growth < 64 << 10,
          Format("the heap grew by %lld bytes over %d opens", (long long)growth, kTimes - kWarm));
    return Format("%d opens and closes, %.0f ms each, no window left, heap %+lld bytes after the first %d",
                  kTimes, Seconds(start) * 1000 / kTimes, (long long)growth, kWarm);
}
std::string EditorClosedThenReleasedOnAWorker(const Context& context)
{
    // VST2 names no thread for effClose: a host may close the editor on its GUI thread, then
    // automate the instance and close it on a worker while another instance's editor, open on
    // the GUI thread, delivers the parameters' notices there.
    if (MIsVST3Path(context.library))
        throw Skipped("a VST3 host releases on its UI thread");
    constexpr int kRounds = 100;
    Server server;
    LibraryHold hold(context.library);
    auto other = Open(context.library, 48000, 256);
    MEditorSession otherSession(*other);
    OpenEditor(otherSession);
    const double bound = context.TimeBound(20);
    const Audio in = BassLine(48000, 256.0 / 48000);
    for (int round = 0; round < kRounds; ++round)
    {
        auto host = Open(context.library, 48000, 256);
        const MHostPluginInfo info = host->Scan();
        {
            MEditorSession session(*host);
            OpenEditor(session);
            session.Pump(10);
            session.Close();
        }
        ThreadWaits waits;
        waits.Enlist("the GUI thread");
        std::atomic<bool> released{false};
        std::string failure;
        std::thread worker([&] {
            waits.Enlist("the host's worker");
            try
            {
                for (int block = 0; block < 4; ++block)
                {
                    for (size_t p = 0; p < info.parameterIds.size(); ++p)
                        host->SetParameter(info.parameterIds[p],
                                           double((block * 37 + int(p) * 11 + round) % 101) / 100);
                    CheckFinite(Run(*host, in, 256), "output");
                }
            }
            catch (const std::exception& e)
            {
                failure = e.what();
            }
            host->Close();
            released.store(true);
        });
        waits.Await(
            [&] {
                otherSession.Pump(2);
                return released.load();
            },
            bound, "the other editor's loop waited for the release");
        worker.join();
        Check(failure.empty(), Format("round %d: %s", round + 1, failure.c_str()));
    }
    otherSession.Close();
    return Format("%d instances closed their editor, then were automated and released on a worker while "
                  "another editor turned",
                  kRounds);
}
} // namespace battery

namespace battery
{
std::string ReleasedOnAWorkerBesideALockedRunLoop(const Context& context)
{
    // A strictly correct run loop serves its timers under a re-entrant lock of its own, which
    // registerTimer and unregisterTimer take too. The host's own timer, first in a turn, hands
    // the last release to its worker and lets the turn go on once the worker is done or waits
    // for that lock (the instance's end unregistering its timers): the turn then meets the
    // instance's timers, and an open view's, while the instance ends on the worker, or, with a
    // view still showing the editor, waits for the view to go on the GUI thread.
    if (!MIsVST3Path(context.library))
        throw Skipped("VST2 has no run loop");
    struct Row
    {
        bool terminateFirst, viewOpen;
    };
    constexpr Row kRows[] = {{false, false}, {true, false}, {false, true}, {true, true}};
    constexpr int kRounds = 8;
    Server server;
    LibraryHold hold(context.library);
    const double bound = context.TimeBound(20);
    for (const Row& row : kRows)
        for (int round = 0; round < kRounds; ++round)
        {
            const std::string where = Format("%s%s, round %d", row.terminateFirst ? "terminated, " : "",
                                             row.viewOpen ? "view open" : "no view", round + 1);
            auto host = MMakeVST3Host();
            host->vst3ContextRunLoop = host->vst3LockedRunLoop = host->vst3EagerRunLoop = true;
            std::string error;
            Check(host->Open(context.library, error), "cannot open " + context.library + ": " + error);
            host->Scan();
            Check(host->Setup(48000, 256, 2), "the set-up was refused");
            CheckFinite(Run(*host, BassLine(48000, 4 * 256.0 / 48000), 256), "output");
            std::unique_ptr<MEditorSession> session;
            if (row.viewOpen)
            {
                session = std::make_unique<MEditorSession>(*host);
                OpenEditor(*session);
            }
            host->IdleEditor();
            ThreadWaits waits;
            waits.Enlist("the GUI thread");
            std::atomic<int> phase{0}; // 1: handed to the worker, 2: released
            host->runLoopHostTimer = [&] {
                int idle = 0;
                if (!phase.compare_exchange_strong(idle, 1))
                    return;
                waits.Await([&] { return phase.load() == 2 || host->runLoopLockWaiters.load() > 0; }, bound,
                            "the host's timer waited for the worker's release");
            };
            std::thread worker([&] {
                waits.Enlist("the host's worker");
                waits.Await([&] { return phase.load() >= 1; }, bound, "the worker waited for the release");
                host->ReleaseInstance(row.terminateFirst);
                phase.store(2);
            });
            waits.Await(
                [&] {
                    host->IdleEditor();
                    return phase.load() == 2;
                },
                bound, "the run loop waited for the release");
            worker.join();
            host->runLoopHostTimer = nullptr;
            host->IdleEditor();
            if (session)
            {
                // The view shows the editor still: the instance waits for it, its context timer
                // with it, and ends with the editor's root when the GUI thread takes the view off.
                Check(row.terminateFirst || host->runLoopTimers == 1,
                      Format("%s: %d timers with the run loop after the release, where the instance's "
                             "own was to stay until the view went",
                             where.c_str(), host->runLoopTimers));
                session->Close();
                Check(row.terminateFirst || host->lastTimerUnregisterThread.load() == std::this_thread::get_id(),
                      where + ": the instance ended on the worker, its editor's root with it");
            }
            host->Close();
            Check(host->runLoopTimers == 0 && host->runLoopHandlers == 0,
                  Format("%s: %d timers and %d handlers left with the run loop", where.c_str(),
                         host->runLoopTimers, host->runLoopHandlers));
        }
    return Format("%d instances released on a worker while the run loop served their timers under its "
                  "lock (with and without terminate, with and without an open view)",
                  int(std::size(kRows)) * kRounds);
}
} // namespace battery
