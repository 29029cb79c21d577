// One search keystroke in the preset window: the search text changes and the window
// recomputes its views (folder captions with their counts for 200 folders, the list of the
// matching presets among 10,000 with their captions measured). The anchor is the bare search
// itself: a case-folding substring test of every preset's name and information, held as
// std::string, in a plain loop. "ours_ms" stands beside "budget_ms", one 60 Hz frame.
// A second run puts 10,000 presets in one folder and reports the GUI thread's CPU time of a
// keystroke and of the window's opening.
// THRUMWELL_KEY_TIMES=1 also prints the time and row count of each keystroke of two rounds.

#include "AnchorRatio.h"

#include "core/errors/MException.h"
#include "gui/browsers/dialogs/MPresetWindow.h"
#include "gui/controls/MStandardControls.h"
#include "gui/controls/edit/MEdit.h"
#include "gui/editor/MEditorServices.h"
#include "gui/styles/MTexturedStyle.h"
#include "plugin/presets/MPresetManager.h"
#include "storage/settings/MXMLItem.h"
#include "windowing/headless/MWindowSystemHeadless.h"
#include "windowing/module/MWindowsModule.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
constexpr double kFrameMs = 1000.0 / 60.0;
const char* const kWords[] = {"Deep", "Bass", "Lead", "Pad", "Soft", "Warm", "Cold", "Sub", "Growl", "Pluck"};

// 20 top folders of 9 sub-folders each: 200 folders of 50 presets.
void BuildPresets(MXMLItem& root, std::vector<std::string>& texts)
{
    int n = 0;
    for (int top = 0; top < 20; ++top)
    {
        MXMLItem* folder = root.AddSubItem(MString("Directory"));
        folder->SetAttributeText(MXMLKey(MString("Name")),
                                 MString::FromCString(("Bank " + std::to_string(top)).c_str()));
        for (int sub = 0; sub < 10; ++sub)
        {
            MXMLItem* into = folder;
            if (sub > 0)
            {
                into = folder->AddSubItem(MString("Directory"));
                into->SetAttributeText(MXMLKey(MString("Name")),
                                       MString::FromCString(("Group " + std::to_string(sub)).c_str()));
            }
            for (int p = 0; p < 50; ++p, ++n)
            {
                const std::string name =
                    std::string(kWords[n % 10]) + " " + kWords[(n / 10) % 10] + " " + std::to_string(n);
                const std::string info = std::string("by someone, ") + kWords[(n / 100) % 10];
                MXMLItem* preset = into->AddSubItem(MString("preset"));
                preset->SetAttributeText(MXMLKey(MString("name")), MString::FromCString(name.c_str()));
                preset->SetAttributeText(MXMLKey(MString("info")), MString::FromCString(info.c_str()));
                preset->AddSubItem(MString("Gain"))->SetAttributeInt(MXMLKey(MString("v")), n);
                texts.push_back(name + " " + info);
            }
        }
    }
}

bool ContainsFolded(const std::string& text, const std::string& word)
{
    return std::search(text.begin(), text.end(), word.begin(), word.end(), [](char a, char b) {
               return std::tolower(static_cast<unsigned char>(a)) ==
                      std::tolower(static_cast<unsigned char>(b));
           }) != text.end();
}

// CPU time of the calling (GUI) thread, in milliseconds.
double ThreadMilliseconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) * 1e-6;
}

// 10,000 presets in one folder, the case the 200 folders spread out.
void BuildOneFolder(MXMLItem& root, std::vector<std::string>& texts)
{
    MXMLItem* folder = root.AddSubItem(MString("Directory"));
    folder->SetAttributeText(MXMLKey(MString("Name")), MString("All"));
    for (int n = 0; n < 10000; ++n)
    {
        const std::string name =
            std::string(kWords[n % 10]) + " " + kWords[(n / 10) % 10] + " " + std::to_string(n);
        const std::string info = std::string("by someone, ") + kWords[(n / 100) % 10];
        MXMLItem* preset = folder->AddSubItem(MString("preset"));
        preset->SetAttributeText(MXMLKey(MString("name")), MString::FromCString(name.c_str()));
        preset->SetAttributeText(MXMLKey(MString("info")), MString::FromCString(info.c_str()));
        preset->AddSubItem(MString("Gain"))->SetAttributeInt(MXMLKey(MString("v")), n);
        texts.push_back(name + " " + info);
    }
}

// A headless GUI with a presets file built by build; Open() makes the preset window.
struct Rig
{
    template <typename Build> Rig(benchmark::State& state, Build build) : state(state)
    {
        module.InitGUISubsystem(nullptr, nullptr, system);
        root = MControl::CreateRoot(&module);
        MStandardControls::Install();
        // The dialogs' buttons come from the services; the editor's are the product's own.
        MControl::SetRootServices(&MEditorServices::Get());
        style->ReadElements(nullptr);
        owner = new MControl(root.get(), MString("Bench"));
        owner->style = style.get();
        owner->CreateWindow(nullptr, MString("Bench"), 0, MPoint{100, 100}, MSize{400, 300}, false);
        if (!mkdtemp(folder))
        {
            state.SkipWithError("no temporary folder");
            return;
        }
        file = std::string(folder) + "/Bench.presets";
        MXMLItem presets(MString("Presets"));
        build(presets, texts);
        presets.SaveFile(MString::FromCString(file.c_str()), false);
        manager.SetPresetDirectory(nullptr, MString(), nullptr, MString::FromCString(file.c_str()));
    }
    ~Rig()
    {
        window.reset();
        delete owner;
        style.reset();
        root.reset();
        if (!file.empty())
            unlink(file.c_str());
        rmdir(folder);
        MControl::SetRootServices(nullptr);
    }
    bool Open()
    {
        window.reset();
        try
        {
            window = std::make_unique<MPresetWindow>(manager, owner);
        }
        catch (const MException& e)
        {
            std::string text;
            for (int32_t i = 0; i < e.GetMessage().Length(); ++i)
                text.push_back(char(e.GetMessage()[i]));
            state.SkipWithError(text.c_str());
            return false;
        }
        window->Actualise();
        return true;
    }
    benchmark::State& state;
    MWindowsModule module{MString("Browsers Bench")};
    MWindowSystemHeadless* system = new MWindowSystemHeadless();
    std::unique_ptr<MControl> root;
    std::unique_ptr<MTexturedStyle> style = std::make_unique<MTexturedStyle>();
    MControl* owner = nullptr;
    char folder[28] = "/tmp/thrumwell-bench-XXXXXX";
    std::string file;
    std::vector<std::string> texts;
    MPresetManager manager;
    std::unique_ptr<MPresetWindow> window;
};

// Typing "bass", then taking it back: every keystroke recomputes the views.
const char* const kTyped[] = {"b", "ba", "bas", "bass", "bas", "ba", "b", ""};

int32_t CountMatches(const std::vector<std::string>& texts, const std::string& word)
{
    int32_t found = 0;
    for (const std::string& text : texts)
        found += ContainsFolded(text, word) ? 1 : 0;
    return found;
}

void BM_PresetSearchKeystroke(benchmark::State& state)
{
    Rig rig(state, BuildPresets);
    if (rig.file.empty() || !rig.Open())
        return;
    MPresetWindow* window = rig.window.get();
    size_t key = 0;
    int32_t rows = 0;
    const auto ours = [&] {
        window->searchEdit->SetText(MString::FromCString(kTyped[key++ % 8]));
        window->Actualise();
        rows += window->presetList->GetCount();
    };
    const auto anchor = [&] { benchmark::DoNotOptimize(CountMatches(rig.texts, kTyped[key++ % 8])); };
    if (std::getenv("THRUMWELL_KEY_TIMES"))
        for (int round = 0; round < 2; ++round)
            for (int k = 0; k < 8; ++k)
            {
                const auto start = std::chrono::steady_clock::now();
                ours();
                const double ms =
                    std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                        .count();
                std::printf("%-5s %7.2f ms %d rows\n", kTyped[k], ms, window->presetList->GetCount());
            }
    for (auto _ : state)
        ours();
    ReportAnchorRatio(state, ours, anchor);
    state.counters["ours_ms"] = state.counters["ours_ns"] / 1e6;
    state.counters["budget_ms"] = kFrameMs;
    benchmark::DoNotOptimize(rows);
}
BENCHMARK(BM_PresetSearchKeystroke)->Unit(benchmark::kMillisecond)->Iterations(16);

// 10,000 presets in one folder: the GUI thread's CPU time of a search keystroke (the text
// changes, the views are recomputed) and of the window's opening (made and laid out, then its
// folder of 10,000 shown), each
// against the anchor, the bare substring search over the same 10,000 texts. Goals: under
// 4 ms a keystroke ("key_cpu_ms") and under 30 ms an opening ("open_cpu_ms").
void BM_OneFolderGuiCpu(benchmark::State& state)
{
    Rig rig(state, BuildOneFolder);
    if (rig.file.empty())
        return;
    std::vector<double> open, shown, key, anchor;
    int32_t rows = 0;
    for (auto _ : state)
    {
        double t0 = ThreadMilliseconds();
        if (!rig.Open())
            return;
        open.push_back(ThreadMilliseconds() - t0);
        // The folder shown, as a window that opens on it shows it.
        t0 = ThreadMilliseconds();
        MPresetWindow& window = *rig.window;
        window.SelectNode(window.FindFolderNode(window.rootItem, rig.manager.GetPresets().GetFirstSubItem()));
        window.Actualise();
        shown.push_back(ThreadMilliseconds() - t0);
        if (window.presetList->GetCount() != 10000)
        {
            state.SkipWithError("the folder does not show its 10,000 presets");
            return;
        }
        for (const char* typed : kTyped)
        {
            t0 = ThreadMilliseconds();
            rig.window->searchEdit->SetText(MString::FromCString(typed));
            rig.window->Actualise();
            key.push_back(ThreadMilliseconds() - t0);
            rows += rig.window->presetList->GetCount();
            t0 = ThreadMilliseconds();
            benchmark::DoNotOptimize(CountMatches(rig.texts, typed));
            anchor.push_back(ThreadMilliseconds() - t0);
        }
    }
    const double keyMedian = MedianOf(key), anchorMedian = MedianOf(anchor);
    state.counters["open_cpu_ms"] = MedianOf(open);
    state.counters["open_cpu_max_ms"] = *std::max_element(open.begin(), open.end());
    state.counters["folder_cpu_ms"] = MedianOf(shown);
    state.counters["open_and_folder_cpu_ms"] = MedianOf(open) + MedianOf(shown);
    state.counters["key_cpu_ms"] = keyMedian;
    state.counters["key_cpu_max_ms"] = *std::max_element(key.begin(), key.end());
    state.counters["anchor_cpu_ms"] = anchorMedian;
    state.counters["key_ratio"] = keyMedian / anchorMedian;
    state.counters["open_ratio"] = MedianOf(open) / anchorMedian;
    benchmark::DoNotOptimize(rows);
}
BENCHMARK(BM_OneFolderGuiCpu)->Unit(benchmark::kMillisecond)->Iterations(5);
} // namespace

BENCHMARK_MAIN();
