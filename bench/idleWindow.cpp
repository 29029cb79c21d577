// An idle window under Xvfb: a shown X11 window, the GUI timer at 30 FPS, nothing to repaint.
// Reports the process's CPU share over 10 s of the message loop (goal: under 0.1 % of a core)
// beside the anchor, a bare loop that only waits for a 33 ms timerfd for the same time.

#include "storage/settings/MGUIOptions.h"
#include "support/Xvfb.h"
#include "windowing/framework/MControlBase.h"
#include "windowing/manager/MTimer.h"
#include "windowing/manager/MWindows.h"
#include "windowing/module/MWindowsModule.h"
#include "windowing/system/MWindowSystem.h"
#include "windowing/x11/MWindowSystemX11.h"

#include <benchmark/benchmark.h>

#include <ctime>
#include <poll.h>
#include <sys/timerfd.h>

namespace
{
constexpr int kSeconds = 10;

double CpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

struct Quitter : MTimer
{
    MWindowSystem* system = nullptr;
    void OnTimer() override { system->QuitMessageLoop(); }
};

void BM_IdleWindowCpuShare(benchmark::State& state)
{
    thrumwell::test::Xvfb server;
    if (server.Name().empty())
    {
        state.SkipWithError("Xvfb did not start");
        return;
    }
    MGUIOptions::fps.store(30);
    MWindowsModule module(MString("Idle Bench"));
    auto* system = new MWindowSystemX11(server.Name().c_str());
    module.InitGUISubsystem(nullptr, nullptr, system);
    MControlBase window;
    window.guiModule = &module;
    window.size = MSize{400, 300};
    window.CreateNativeWindow(false, false);
    system->Show(&window);
    for (auto _ : state)
    {
        Quitter quit;
        quit.system = system;
        quit.Start(kSeconds * 1000);
        const double cpu = CpuSeconds();
        system->RunMessageLoop();
        quit.Stop();
        state.counters["cpu_percent"] = (CpuSeconds() - cpu) * 100.0 / kSeconds;
    }
    window.DestroyNativeWindow();

    // The anchor: the least a 30 FPS tick can cost, a wait on a timer and nothing else.
    const int fd = timerfd_create(CLOCK_MONOTONIC, 0);
    itimerspec period{{0, 33000000}, {0, 33000000}};
    timerfd_settime(fd, 0, &period, nullptr);
    const double cpu = CpuSeconds();
    for (int i = 0; i < kSeconds * 30; ++i)
    {
        pollfd p{fd, POLLIN, 0};
        poll(&p, 1, -1);
        uint64_t ticks = 0;
        benchmark::DoNotOptimize(read(fd, &ticks, sizeof ticks));
    }
    close(fd);
    const double anchor = (CpuSeconds() - cpu) * 100.0 / kSeconds;
    state.counters["anchor_cpu_percent"] = anchor;
    state.counters["ratio"] = anchor > 0.0 ? state.counters["cpu_percent"] / anchor : 0.0;
}
BENCHMARK(BM_IdleWindowCpuShare)->Iterations(1)->Unit(benchmark::kMillisecond);
} // namespace

BENCHMARK_MAIN();
