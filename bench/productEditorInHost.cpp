// What a user waits for and pays when a host opens the plug-in's editor, against Debian's four
// peer equalizers with an X11 editor (DebianPeers.h: DPF 3BandEQ, lsp para-equalizer x16, IEM
// MultiEQ through VST2, ZamEQ2 through VST3), all through the same host (MEditorSession) on an
// Xvfb the benchmark starts, each at its own default state and size:
//  - open_ms: from the host asking for the editor (VST3 createView, VST2 effEditGetRect and
//    effEditOpen) until the host window shows pixels the editor painted (more than one
//    colour: a window's background fill is one), watched by a thread of its own;
//  - added_MB: resident memory the open editor added, 0.5 s after its first paint;
//  - idle_cpu: process CPU time per second of wall time over 2.5 s with the editor open and no
//    input, the host turning its GUI loop as it does (MEditorSession::Pump): a turn is the
//    editor's idle (VST2 effEditIdle; VST3 one poll of the descriptors the editor registered
//    with the run loop and its due timers), then the host's own X events if its connection
//    has any, then a wait of 5 ms on that connection; nothing pending makes no X request and
//    no allocation. idle_bare_cpu is the floor: the same process set-up (our VST3 bundle
//    loaded and set up) and the same loop around the host window without a plug-in view;
//    idle_bare_cpu_ratio is that floor against the median peer, and idle_share (_vst2) the
//    editor's own part, (ours - bare) against (median peer - bare), in the same round;
//  - playing_cpu: the same with audio playing through the host in real time (48 kHz, blocks of
//    512 on the host's audio thread) and a signal whose level sweeps up and down in both
//    channels, so that meters keep moving: process CPU time outside the audio thread per second
//    over 3 s (after 0.5 s of playing), the plug-in's process calls made on that thread itself;
//    playing_server_cpu the X server's CPU time per second over the same span (the server is
//    this benchmark's own: only the editor draws on it). Ours runs through VST3 and, for the
//    _vst2 figures, through VST2.
// Every measurement runs in a fresh process (fork) with the plug-in loaded and set up first. A
// round measures ours and each peer once; ratio = ours / the median of the four peers in the same
// round; the medians over the rounds are reported, the ratios with their spread (min, max).

#include "DebianPeers.h"
#include "MEditorSession.h"
#include "MPluginHost.h"
#include "ProcessFigures.h"
#include "tests/support/Xvfb.h"

#include <benchmark/benchmark.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <dirent.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace
{
using thrumwell::bench::Median;
using thrumwell::bench::ResidentKb;
using Clock = std::chrono::steady_clock;

struct Sample
{
    double openMs = 0, addedKb = 0, idleCpu = 0, playCpu = 0, playServerCpu = 0;
};

// CPU time of every thread of the process (the plug-in's own included), in seconds.
double CpuSeconds()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    const auto s = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) * 1e-6; };
    return s(u.ru_utime) + s(u.ru_stime);
}

// CPU time of every thread of another process (the X server), in seconds, from the scheduler's
// nanosecond figures: the tick-counted ones are too coarse for a server that works a few ms a
// second.
double ProcessCpuSeconds(pid_t pid)
{
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    double total = 0;
    if (DIR* dir = opendir(tasks.c_str()))
    {
        while (const dirent* entry = readdir(dir))
        {
            if (entry->d_name[0] == '.')
                continue;
            if (FILE* f = std::fopen((tasks + "/" + entry->d_name + "/schedstat").c_str(), "r"))
            {
                unsigned long long ns = 0;
                if (std::fscanf(f, "%llu", &ns) == 1)
                    total += double(ns) * 1e-9;
                std::fclose(f);
            }
        }
        closedir(dir);
    }
    return total;
}

// Both channels' level sweeps between about -26 and -6 dBFS, a cycle in 1.25 s, the right one a
// quarter cycle behind: every meter keeps moving, up and down, as with music.
float MovingSignal(int64_t frame, int32_t channel)
{
    constexpr double kRate = 48000, kTwoPi = 6.283185307179586;
    const double t = double(frame) / kRate;
    const double sweep = 0.5 - 0.5 * std::cos(kTwoPi * (0.8 * t - 0.25 * channel));
    return float((0.05 + 0.45 * sweep) * std::sin(kTwoPi * 440.0 * t));
}

int IgnoreXError(Display*, XErrorEvent*)
{
    return 0;
}

unsigned CountChildren(Display* d, Window w)
{
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(d, w, &root, &parent, &children, &count))
        return 0;
    if (children)
        XFree(children);
    return count;
}

// True when the window (the host's, with the editor inside) shows more than one colour. Read
// in strips of rows so that the probe's buffers stay small and reused: its memory must not
// count as the editor's.
bool ShowsPaint(Display* d, Window w)
{
    XWindowAttributes a{};
    if (!XGetWindowAttributes(d, w, &a) || a.map_state != IsViewable)
        return false;
    constexpr int kStrip = 8;
    bool first = true;
    uint32_t background = 0;
    for (int y = 0; y < a.height; y += kStrip)
    {
        const int rows = std::min(kStrip, a.height - y);
        XImage* image = XGetImage(d, w, 0, y, unsigned(a.width), unsigned(rows), AllPlanes, ZPixmap);
        if (!image)
            return false;
        bool painted = false;
        if (image->bits_per_pixel == 32)
            for (int r = 0; r < rows && !painted; ++r)
            {
                const auto* row = reinterpret_cast<const uint32_t*>(image->data + r * image->bytes_per_line);
                for (int x = 0; x < a.width && !painted; ++x)
                {
                    const uint32_t p = row[x] & 0xffffffu;
                    if (first)
                        background = p, first = false;
                    painted = p != background;
                }
            }
        XDestroyImage(image);
        if (painted)
            return true;
    }
    return false;
}

// Watches, on a connection and thread of its own, for the host's window and for the first
// paint inside it.
class PaintProbe
{
public:
    PaintProbe() : m_display(XOpenDisplay(nullptr))
    {
        if (!m_display)
            return;
        m_baseline = MListTopLevelWindows(m_display);
        m_thread = std::thread([this] { Run(); });
    }
    ~PaintProbe()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
        if (m_display)
            XCloseDisplay(m_display);
    }
    bool Started() const { return m_display != nullptr; }
    // When the first paint showed (steady clock ticks), 0 until then.
    int64_t PaintedAt() const { return m_painted; }

private:
    void Run()
    {
        uintptr_t host = 0;
        while (!m_stop && !m_painted)
        {
            // The host's window is the new top-level one with the editor inside it; a plug-in
            // may make top-level windows of its own.
            if (!host)
                for (uintptr_t w : MListTopLevelWindows(m_display))
                    if (std::find(m_baseline.begin(), m_baseline.end(), w) == m_baseline.end() &&
                        CountChildren(m_display, Window(w)) > 0)
                        host = w;
            if (host && ShowsPaint(m_display, Window(host)))
                m_painted = Clock::now().time_since_epoch().count();
            else
                std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
    }
    Display* m_display;
    std::vector<uintptr_t> m_baseline;
    std::atomic<bool> m_stop{false};
    std::atomic<int64_t> m_painted{0};
    std::thread m_thread;
};

// Process CPU time per second of wall time while the host's loop turns for the milliseconds.
double CpuWhilePumping(MEditorSession& session, int32_t milliseconds)
{
    const double cpu0 = CpuSeconds();
    const auto w0 = Clock::now();
    session.Pump(milliseconds);
    return (CpuSeconds() - cpu0) / std::chrono::duration<double>(Clock::now() - w0).count();
}

// The floor of idle_cpu: the host window and its loop, the plug-in loaded but no view.
bool MeasureBare(Sample& out)
{
    return thrumwell::bench::MeasureInChild(out, [&](Sample& s) {
        XInitThreads();
        XSetErrorHandler(&IgnoreXError);
        std::unique_ptr<MPluginHost> host = MMakeVST3Host();
        host->audioOnCallingThread = true;
        std::string error;
        bool ok = host->Open(THRUMWELL_PRODUCT_VST3, error) && host->Setup(48000, 512, 2);
        if (ok)
        {
            MEditorSession session(*host);
            ok = session.OpenWindow(error);
            if (ok)
            {
                session.Pump(500);
                s.idleCpu = CpuWhilePumping(session, 2500);
            }
        }
        if (!ok)
            std::fprintf(stderr, "bare host: %s\n", error.c_str());
        return ok;
    });
}

bool Measure(const std::string& path, bool vst3, pid_t server, Sample& out)
{
    return thrumwell::bench::MeasureInChild(out, [&](Sample& s) {
        XInitThreads();
        XSetErrorHandler(&IgnoreXError);
        std::unique_ptr<MPluginHost> host = vst3 ? MMakeVST3Host() : MMakeVST2Host();
        // The playing session's thread is the host's audio thread, as in a host (no hand-over
        // to a thread of the test host's own, whose time would count as outside audio).
        host->audioOnCallingThread = true;
        std::string error;
        bool ok = host->Open(path, error) && host->Setup(48000, 512, 2);
        if (ok)
        {
            MEditorSession session(*host);
            auto probe = std::make_unique<PaintProbe>();
            ok = probe->Started();
            const double rss0 = ResidentKb();
            const auto t0 = Clock::now();
            ok = ok && session.Open(error);
            // The host keeps turning its loop until the first paint shows (10 s at most).
            for (int i = 0; ok && !probe->PaintedAt() && i < 2000; ++i)
                session.Pump(5);
            ok = ok && probe->PaintedAt() != 0;
            if (ok)
            {
                const auto painted = Clock::time_point(Clock::duration(probe->PaintedAt()));
                s.openMs = std::chrono::duration<double, std::milli>(painted - t0).count();
                session.Pump(500);
                s.addedKb = ResidentKb() - rss0;
                // The probe's thread stops before the idle figure: its reads would count.
                probe.reset();
                s.idleCpu = CpuWhilePumping(session, 2500);
                session.StartAudio(48000, 512, &MovingSignal);
                session.Pump(500);
                const double play0 = CpuSeconds(), audio0 = double(session.audioCpuNs) * 1e-9;
                const double server0 = ProcessCpuSeconds(server);
                const auto p0 = Clock::now();
                session.Pump(3000);
                const double audio1 = double(session.audioCpuNs) * 1e-9;
                const double play1 = CpuSeconds(), server1 = ProcessCpuSeconds(server);
                const double playWall = std::chrono::duration<double>(Clock::now() - p0).count();
                session.StopAudio();
                s.playCpu = ((play1 - play0) - (audio1 - audio0)) / playWall;
                s.playServerCpu = (server1 - server0) / playWall;
            }
        }
        if (!ok)
            std::fprintf(stderr, "%s: %s\n", path.c_str(), error.empty() ? "no paint showed" : error.c_str());
        return ok;
    });
}

void ProductEditorInHost(benchmark::State& state)
{
    // A screen large enough for the largest editor, so that every pixel is on it.
    thrumwell::test::Xvfb server({"-screen", "0", "2560x1600x24"});
    if (server.Name().empty())
    {
        state.SkipWithError("Xvfb did not start");
        return;
    }
    // The server goes with this benchmark: the display the program had comes back after it, so
    // a later benchmark's plug-ins (IEM's connect at load) do not meet a server that is gone.
    struct RestoreDisplay
    {
        const char* had = std::getenv("DISPLAY");
        std::string before = had ? had : "";
        ~RestoreDisplay() { had ? setenv("DISPLAY", before.c_str(), 1) : unsetenv("DISPLAY"); }
    } restore;
    setenv("DISPLAY", server.Name().c_str(), 1);
    using thrumwell::bench::DebianPeers;
    using thrumwell::bench::RoundFigure;
    constexpr int kRounds = 5;
    RoundFigure open, added, idle, playing, playingServer, idleVst2, playingVst2, playingServerVst2, idleBare,
        idleShare, idleShareVst2;
    int retries = 0;
    std::vector<std::vector<double>> peerOpen(DebianPeers().size()), peerAdded(peerOpen), peerIdle(peerOpen),
        peerPlaying(peerOpen), peerServer(peerOpen);
    const pid_t xserver = server.Pid();
    for (auto _ : state)
        for (int round = 0; round < kRounds; ++round)
        {
            Sample ours, oursVst2, bare;
            if (!Measure(THRUMWELL_PRODUCT_VST3, true, xserver, ours))
            {
                state.SkipWithError("the product's editor does not open through the VST3 bundle");
                return;
            }
            if (!Measure(THRUMWELL_PRODUCT_VST2, false, xserver, oursVst2))
            {
                state.SkipWithError("the product's editor does not open through the VST2 library");
                return;
            }
            if (!MeasureBare(bare))
            {
                state.SkipWithError("the host window did not open");
                return;
            }
            std::vector<double> o, a, i, pl, ps;
            for (size_t p = 0; p < DebianPeers().size(); ++p)
            {
                const auto& peer = DebianPeers()[p];
                Sample s;
                if (!MeasurePeer(
                        state, peer,
                        [&](const char* path, bool vst3) { return Measure(path, vst3, xserver, s); },
                        retries))
                    return;
                o.push_back(s.openMs);
                a.push_back(s.addedKb);
                i.push_back(s.idleCpu);
                pl.push_back(s.playCpu);
                ps.push_back(s.playServerCpu);
                peerOpen[p].push_back(s.openMs);
                peerAdded[p].push_back(s.addedKb);
                peerIdle[p].push_back(s.idleCpu);
                peerPlaying[p].push_back(s.playCpu);
                peerServer[p].push_back(s.playServerCpu);
            }
            open.Add(ours.openMs, o);
            added.Add(ours.addedKb, a);
            idle.Add(ours.idleCpu, i);
            playing.Add(ours.playCpu, pl);
            playingServer.Add(ours.playServerCpu, ps);
            idleVst2.Add(oursVst2.idleCpu, i);
            idleBare.Add(bare.idleCpu, i);
            std::vector<double> iAboveBare = i;
            for (double& v : iAboveBare)
                v -= bare.idleCpu;
            idleShare.Add(ours.idleCpu - bare.idleCpu, iAboveBare);
            idleShareVst2.Add(oursVst2.idleCpu - bare.idleCpu, iAboveBare);
            playingVst2.Add(oursVst2.playCpu, pl);
            playingServerVst2.Add(oursVst2.playServerCpu, ps);
        }
    open.Report(state, "open_ms");
    added.Report(state, "added_MB", 1.0 / 1024);
    idle.Report(state, "idle_cpu");
    playing.Report(state, "playing_cpu");
    playingServer.Report(state, "playing_server_cpu");
    idleVst2.Report(state, "idle_cpu_vst2");
    idleBare.Report(state, "idle_bare_cpu");
    idleShare.Report(state, "idle_share");
    idleShareVst2.Report(state, "idle_share_vst2");
    playingVst2.Report(state, "playing_cpu_vst2");
    playingServerVst2.Report(state, "playing_server_cpu_vst2");
    state.counters["peer_retries"] = retries;
    for (size_t p = 0; p < DebianPeers().size(); ++p)
    {
        const std::string name = DebianPeers()[p].name;
        state.counters[name + "_open_ms"] = Median(peerOpen[p]);
        state.counters[name + "_added_MB"] = Median(peerAdded[p]) / 1024;
        state.counters[name + "_idle_cpu"] = Median(peerIdle[p]);
        state.counters[name + "_playing_cpu"] = Median(peerPlaying[p]);
        state.counters[name + "_playing_server_cpu"] = Median(peerServer[p]);
    }
}
BENCHMARK(ProductEditorInHost)->Iterations(1)->Unit(benchmark::kSecond);
} // namespace
