// The product's editor under an Xvfb server the program starts, embedded in a host window as
// a Linux host shows it.
//   BM_EditorPaint/<percent>/<gl>: one full repaint of the window (every control, the
//     background scaled), software drawer or OpenGL on llvmpipe; the anchor is a memcpy of the
//     window's pixels (ratio = ours / memcpy). Goal: under 8 ms in software at 150 %.
//   BM_EditorIdleCpuShare: the GUI thread's CPU share over 10 s with the editor open, its
//     timers served every 16 ms as a host's run loop does and the meters moving with audio
//     on another thread; the anchor is the same loop without an editor. Goal: under 1 % of a
//     core.

#include "AnchorRatio.h"
#include "gui/editor/MEditorRootControl.h"
#include "gui/editor/MPluginEditor.h"
#include "graphics/text/MFont.h"
#include "plugin/MAudioPluginInterface.h"
#include "product/CustomPlugin.h"
#include "storage/settings/MGUIOptions.h"
#include "support/Xvfb.h"
#include "windowing/manager/MWindows.h"
#include "windowing/system/MWindowSystem.h"

#include <X11/Xlib.h>
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <thread>
#include <vector>

namespace
{
struct Session
{
    // A screen that holds the editor at 150 %.
    thrumwell::test::Xvfb server{{"-screen", "0", "1920x1200x24"}};
    Display* display = nullptr;
    Window parent = 0;
    std::unique_ptr<MAudioPluginInterface> host = std::make_unique<MAudioPluginInterface>();
    CustomPlugin* plugin = nullptr;

    bool Start(bool gl)
    {
        if (server.Name().empty())
            return false;
        setenv("DISPLAY", server.Name().c_str(), 1);
        // A home of its own: no options file of the user's decides the drawer.
        char home[] = "/tmp/thrumwell-bench-XXXXXX";
        if (mkdtemp(home))
        {
            setenv("HOME", home, 1);
            unsetenv("XDG_DATA_HOME");
        }
        MGUIOptions::enable = gl ? 1 : 0;
        MFont::InitializeLibrary();
        plugin = new CustomPlugin(MInstanceDescriptor{nullptr, "Thrumwell", "Effects"});
        host->AttachPlugin(plugin, "VST3");
        host->SetSampleRate(48000);
        host->SetChannelCounts(2, 2);
        host->UpdateSetup(false);
        display = XOpenDisplay(server.Name().c_str());
        parent = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1200, 960, 0, 0, 0);
        XMapWindow(display, parent);
        XSync(display, False);
        if (!plugin->OpenEditor(parent))
            return false;
        Pump(300);
        return true;
    }
    void Pump(int milliseconds)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
        while (std::chrono::steady_clock::now() < end)
        {
            plugin->IdleEditor();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    ~Session()
    {
        host.reset(); // the instance and its editor go first
        if (display)
            XCloseDisplay(display);
        MFont::ShutdownLibrary();
    }
};

double ThreadCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

void BM_EditorPaint(benchmark::State& state)
{
    const double scale = double(state.range(0)) / 100.0;
    Session s;
    if (!s.Start(state.range(1) != 0))
    {
        state.SkipWithError("Xvfb or the editor did not start");
        return;
    }
    int32_t width = int32_t(std::lrint(800 * scale)), height = 0;
    s.plugin->ResizeEditor(width, height);
    s.Pump(100);
    auto* root = static_cast<MEditorRootControl*>(s.plugin->GetEditorRoot());
    MControl* window = root->GetWindow();
    MWindowSystem* system = MWindows::Instance.load()->windowSystem;
    std::vector<uint8_t> from(size_t(width) * size_t(height) * 4, 1), to(from.size());
    const auto paint = [&] {
        system->InvalidateWindowRect(window, nullptr);
        system->UpdateNow(window);
        XSync(s.display, False);
    };
    const auto copy = [&] {
        std::memcpy(to.data(), from.data(), from.size());
        benchmark::DoNotOptimize(to.data());
    };
    for (auto _ : state)
        paint();
    ReportAnchorRatio(state, paint, copy);
    state.counters["width"] = width;
}
BENCHMARK(BM_EditorPaint)->Args({100, 0})->Args({150, 0})->Args({100, 1})->Args({150, 1})->Unit(benchmark::kMillisecond);

void BM_EditorIdleCpuShare(benchmark::State& state)
{
    Session s;
    if (!s.Start(false))
    {
        state.SkipWithError("Xvfb or the editor did not start");
        return;
    }
    std::atomic<bool> run{true};
    std::thread audio([&] {
        std::vector<float> in(2 * 512), out(2 * 512);
        for (size_t i = 0; i < 512; ++i)
            in[i] = in[512 + i] = float(0.5 * std::sin(2 * M_PI * 55.0 * double(i) / 48000.0));
        float* ins[2] = {in.data(), in.data() + 512};
        float* outs[2] = {out.data(), out.data() + 512};
        while (run.load())
        {
            s.host->ProcessAudio(ins, outs, 512);
            std::this_thread::sleep_for(std::chrono::microseconds(10667)); // real time
        }
    });
    const auto loop = [&](bool editor) {
        const double cpu = ThreadCpuSeconds();
        const auto start = std::chrono::steady_clock::now();
        while (std::chrono::steady_clock::now() - start < std::chrono::seconds(10))
        {
            if (editor)
                s.plugin->IdleEditor();
            std::this_thread::sleep_for(std::chrono::milliseconds(16));
        }
        return (ThreadCpuSeconds() - cpu) / 10.0;
    };
    double ours = 0, anchor = 0;
    for (auto _ : state)
    {
        ours = loop(true);
        anchor = loop(false);
    }
    run = false;
    audio.join();
    state.counters["ours_percent"] = ours * 100;
    state.counters["anchor_percent"] = anchor * 100;
    state.counters["ratio"] = anchor > 0 ? ours / anchor : 0;
}
BENCHMARK(BM_EditorIdleCpuShare)->Iterations(1)->Unit(benchmark::kSecond);
} // namespace
