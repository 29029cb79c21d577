// The file list over a folder of 10,000 files: SetDirectory until the rows are in the list
// (listed on the worker, sorted in natural order, handed to the list), against the anchor, a
// bare readdir of the same folder and a std::sort of the names. A second run reports how long
// the GUI thread is held: the SetDirectory call itself and the delivery of the rows. A third,
// over 100,000 files, reports the GUI thread's CPU time per event (rows arriving, a re-layout)
// against the anchor, measuring every row's caption once (what each event used to cost).

#include "AnchorRatio.h"
#include "BenchFolder.h"
#include "core/events/MEvent.h"
#include "gui/browsers/files/MFileListBox.h"
#include "gui/controls/MStandardControls.h"
#include "gui/controls/lists/MListItem.h"
#include "gui/framework/control/MControl.h"
#include "windowing/headless/MWindowSystemHeadless.h"
#include "windowing/module/MWindowsModule.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <dirent.h>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace
{
struct Gui
{
    Gui()
    {
        module = std::make_unique<MWindowsModule>(MString("Bench"));
        system = new MWindowSystemHeadless();
        module->InitGUISubsystem(nullptr, nullptr, system);
        root = MControl::CreateRoot(module.get());
        MStandardControls::Install();
        window = new MControl(root.get(), MString("W"));
        window->CreateWindow(nullptr, MString("W"), 0, MPoint{0, 0}, MSize{600, 400}, false);
        list = new MFileListBox(window, MString("FileList"), true);
    }
    ~Gui()
    {
        delete window;
        root.reset();
        MEventQueue::Global().ExecutePendingEvents();
        module.reset();
    }
    std::unique_ptr<MWindowsModule> module;
    MWindowSystemHeadless* system = nullptr;
    std::unique_ptr<MControl> root;
    MControl* window = nullptr;
    MFileListBox* list = nullptr;
};

void BM_ListTenThousandFiles(benchmark::State& state)
{
    BenchFolder folder("files", BenchFolder::Files, 10000, "take", ".wav");
    Gui gui;
    const MString path = MString::FromCString(folder.path.c_str());
    const auto ours = [&] {
        gui.list->SetDirectory(path, nullptr);
        gui.list->WaitForListing(60000);
        benchmark::DoNotOptimize(gui.list->GetCount());
    };
    const auto anchor = [&] {
        std::vector<std::string> names;
        if (DIR* dir = opendir(folder.path.c_str()))
        {
            while (dirent* entry = readdir(dir))
                if (entry->d_name[0] != '.')
                    names.emplace_back(entry->d_name);
            closedir(dir);
        }
        std::sort(names.begin(), names.end());
        benchmark::DoNotOptimize(names.data());
    };
    for (auto _ : state)
        ours();
    state.counters["rows"] = gui.list->GetCount();
    ReportAnchorRatio(state, ours, anchor);
}
BENCHMARK(BM_ListTenThousandFiles)->Unit(benchmark::kMillisecond)->Iterations(5);

// The longest single hold of the GUI thread per listing: SetDirectory (which waits at most
// listingWaitMilliseconds) and each drain of the pending events until the rows are shown.
void BM_GuiThreadHold(benchmark::State& state)
{
    BenchFolder folder("files", BenchFolder::Files, 10000, "take", ".wav");
    Gui gui;
    const MString path = MString::FromCString(folder.path.c_str());
    using Clock = std::chrono::steady_clock;
    double longest = 0, setDirectory = 0, delivery = 0;
    for (auto _ : state)
    {
        Clock::time_point t0 = Clock::now();
        gui.list->SetDirectory(path, nullptr);
        const double call = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
        setDirectory = std::max(setDirectory, call);
        longest = std::max(longest, call);
        while (gui.list->GetCount() == 0)
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            t0 = Clock::now();
            MEventQueue::Global().ExecutePendingEvents();
            const double drain = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
            delivery = std::max(delivery, drain);
            longest = std::max(longest, drain);
        }
    }
    state.counters["setdirectory_ms"] = setDirectory;
    state.counters["delivery_ms"] = delivery;
    state.counters["longest_hold_ms"] = longest;
}
BENCHMARK(BM_GuiThreadHold)->Unit(benchmark::kMillisecond)->Iterations(5);

// CPU time of the calling (GUI) thread, in milliseconds.
double ThreadMilliseconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) * 1e-6;
}

void BM_HundredThousandFilesGuiCpu(benchmark::State& state)
{
    BenchFolder folder("files100k", BenchFolder::Files, 100000, "take", ".wav");
    Gui gui;
    const MString path = MString::FromCString(folder.path.c_str());
    // The anchor: every row's caption measured once, as each event used to do.
    const auto measureAll = [&] {
        int32_t widest = 0;
        for (int32_t i = 0; i < gui.list->GetCount(); ++i)
        {
            MCaptionRef caption = gui.list->GetRow(i)->GetCaption(gui.list, 0);
            widest = std::max(widest, MMeasureCaptionSize(gui.list, caption).width);
        }
        benchmark::DoNotOptimize(widest);
    };
    std::vector<double> delivery, relayout, anchor;
    for (auto _ : state)
    {
        // The GUI thread's share only: the listing runs on the worker, the waits block.
        double t0 = ThreadMilliseconds();
        gui.list->SetDirectory(path, nullptr);
        gui.list->WaitForListing(60000); // the rows arrive and are laid out
        delivery.push_back(ThreadMilliseconds() - t0);
        t0 = ThreadMilliseconds();
        gui.list->UpdatePosition();
        relayout.push_back(ThreadMilliseconds() - t0);
        t0 = ThreadMilliseconds();
        measureAll();
        anchor.push_back(ThreadMilliseconds() - t0);
    }
    state.counters["rows"] = gui.list->GetCount();
    state.counters["delivery_cpu_ms"] = MedianOf(delivery);
    state.counters["relayout_cpu_ms"] = MedianOf(relayout);
    state.counters["anchor_cpu_ms"] = MedianOf(anchor);
    state.counters["ratio"] = MedianOf(relayout) / MedianOf(anchor);
}
BENCHMARK(BM_HundredThousandFilesGuiCpu)->Unit(benchmark::kMillisecond)->Iterations(3);
} // namespace
