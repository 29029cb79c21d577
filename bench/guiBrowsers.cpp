// One search keystroke in the preset window: the search text changes and the window
// recomputes its views (folder captions with their counts for 200 folders, the list of the
// matching presets among 10,000 with their captions measured). The anchor is the bare search
// itself: a case-folding substring test of every preset's name and information, held as
// std::string, in a plain loop. "ours_ms" stands beside "budget_ms", one 60 Hz frame.
// THRUMWELL_KEY_TIMES=1 also prints the time and row count of each keystroke of two rounds.

#include "AnchorRatio.h"

#include "core/errors/MException.h"
#include "gui/browsers/dialogs/MPresetWindow.h"
#include "gui/controls/MStandardControls.h"
#include "gui/controls/edit/MEdit.h"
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

void BM_PresetSearchKeystroke(benchmark::State& state)
{
    MWindowsModule module{MString("Browsers Bench")};
    auto* system = new MWindowSystemHeadless();
    module.InitGUISubsystem(nullptr, nullptr, system);
    std::unique_ptr<MControl> root = MControl::CreateRoot(&module);
    MStandardControls::Install();
    auto style = std::make_unique<MTexturedStyle>();
    style->ReadElements(nullptr);
    auto* owner = new MControl(root.get(), MString("Bench"));
    owner->style = style.get();
    owner->CreateWindow(nullptr, MString("Bench"), 0, MPoint{100, 100}, MSize{400, 300}, false);

    char folder[] = "/tmp/thrumwell-bench-XXXXXX";
    if (!mkdtemp(folder))
    {
        state.SkipWithError("no temporary folder");
        return;
    }
    const std::string file = std::string(folder) + "/Bench.presets";
    std::vector<std::string> texts;
    {
        MXMLItem presets(MString("Presets"));
        BuildPresets(presets, texts);
        presets.SaveFile(MString::FromCString(file.c_str()), false);
    }
    MPresetManager manager;
    manager.SetPresetDirectory(nullptr, MString(), nullptr, MString::FromCString(file.c_str()));
    std::unique_ptr<MPresetWindow> window;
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
        return;
    }
    window->Actualise();

    // Typing "bass", then taking it back: every keystroke recomputes the views.
    const char* const typed[] = {"b", "ba", "bas", "bass", "bas", "ba", "b", ""};
    size_t key = 0;
    int32_t rows = 0;
    const auto ours = [&] {
        window->searchEdit->SetText(MString::FromCString(typed[key++ % 8]));
        window->Actualise();
        rows += window->presetList->GetCount();
    };
    const auto anchor = [&] {
        const std::string word = typed[key++ % 8];
        int32_t found = 0;
        for (const std::string& text : texts)
            found += ContainsFolded(text, word) ? 1 : 0;
        benchmark::DoNotOptimize(found);
    };
    if (std::getenv("THRUMWELL_KEY_TIMES"))
        for (int round = 0; round < 2; ++round)
            for (int k = 0; k < 8; ++k)
            {
                const auto start = std::chrono::steady_clock::now();
                ours();
                const double ms =
                    std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                        .count();
                std::printf("%-5s %7.2f ms %d rows\n", typed[k], ms, window->presetList->GetCount());
            }
    for (auto _ : state)
        ours();
    ReportAnchorRatio(state, ours, anchor);
    state.counters["ours_ms"] = state.counters["ours_ns"] / 1e6;
    state.counters["budget_ms"] = kFrameMs;
    benchmark::DoNotOptimize(rows);

    window.reset();
    delete owner;
    style.reset();
    root.reset();
    unlink(file.c_str());
    rmdir(folder);
}
BENCHMARK(BM_PresetSearchKeystroke)->Unit(benchmark::kMillisecond)->Iterations(16);
} // namespace

BENCHMARK_MAIN();
