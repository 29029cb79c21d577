// One search keystroke in the preset window: the search text changes and the window
// recomputes its views (folder captions with their counts, the list of the matching presets
// with their captions measured), at 1,000, 10,000 and 50,000 presets in folders of 50. The
// floor is the scan of the texts where the presets tree holds them (every "preset" item
// walked, its name and information found and tested as stored; goal: a keystroke at or below
// 1.5x it at every size, so that a keystroke grows as the library does). Beside it the plain
// scan: a case-folding substring test of every preset's name and information held as
// std::string, the word folded once and each text's characters through a table, in a plain
// loop; and that scan through std::search with std::tolower on both sides, as this benchmark
// first had it ("ratio_stdsearch"). "key_ms" stands beside "budget_ms", one 60 Hz frame.
// A second run puts 10,000 presets in one folder and reports the GUI thread's CPU time of a
// keystroke and of the window's openings: the process's first on a file as the program keeps
// it, the first that compresses a file of XML presets, one that reads the file again, and one
// on presets held; the openings that read stand beside the file's bytes read into memory.
// THRUMWELL_KEY_TIMES=1 also prints the time and row count of each keystroke of two rounds.

#include "AnchorRatio.h"

#include "core/errors/MException.h"
#include "gui/browsers/dialogs/MPresetWindow.h"
#include "gui/controls/MStandardControls.h"
#include "gui/controls/edit/MEdit.h"
#include "gui/editor/MEditorServices.h"
#include "gui/styles/MTexturedStyle.h"
#include "plugin/presets/MPresetManager.h"
#include "plugin/presets/MPresetManagerKeys.h"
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

// Folders of 50 presets, ten to a top folder (a top folder and 9 sub-folders): 10,000 presets
// make 20 top folders and 200 folders, as a library grows by banks.
void BuildLibrary(MXMLItem& root, std::vector<std::string>& texts, int presets)
{
    int n = 0;
    for (int top = 0; n < presets; ++top)
    {
        MXMLItem* folder = root.AddSubItem(MString("Directory"));
        folder->SetAttributeText(MXMLKey(MString("Name")),
                                 MString::FromCString(("Bank " + std::to_string(top)).c_str()));
        for (int sub = 0; sub < 10 && n < presets; ++sub)
        {
            MXMLItem* into = folder;
            if (sub > 0)
            {
                into = folder->AddSubItem(MString("Directory"));
                into->SetAttributeText(MXMLKey(MString("Name")),
                                       MString::FromCString(("Group " + std::to_string(sub)).c_str()));
            }
            for (int p = 0; p < 50 && n < presets; ++p, ++n)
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

// The scan as first written: both sides folded through std::tolower at every comparison. Kept
// as a second anchor ("stdsearch_ns") so that figures from before stay comparable.
bool ContainsFoldedStdSearch(const std::string& text, const std::string& word)
{
    return std::search(text.begin(), text.end(), word.begin(), word.end(), [](char a, char b) {
               return std::tolower(static_cast<unsigned char>(a)) ==
                      std::tolower(static_cast<unsigned char>(b));
           }) != text.end();
}

// The plain scan done well: the word folded once, each text's characters through a table, the
// first character looked for before the rest is compared. The texts are ASCII, as are the
// typed words, so the table folds as our search does.
struct FoldTable
{
    unsigned char lower[256];
    FoldTable()
    {
        for (int c = 0; c < 256; ++c)
            lower[c] = static_cast<unsigned char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    }
};
const FoldTable kFold;

bool ContainsFolded(const std::string& text, const std::string& folded)
{
    const size_t n = folded.size();
    if (n == 0)
        return true;
    if (text.size() < n)
        return false;
    const auto* t = reinterpret_cast<const unsigned char*>(text.data());
    const auto* w = reinterpret_cast<const unsigned char*>(folded.data());
    for (size_t i = 0, last = text.size() - n; i <= last; ++i)
        if (kFold.lower[t[i]] == w[0])
        {
            size_t k = 1;
            while (k < n && kFold.lower[t[i + k]] == w[k])
                ++k;
            if (k == n)
                return true;
        }
    return false;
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

// The file's bytes read into memory, as the opening reads them: the floor under any parse.
double ReadFileMilliseconds(const std::string& path)
{
    const double t0 = ThreadMilliseconds();
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return 0;
    std::string bytes;
    char block[65536];
    for (size_t got; (got = std::fread(block, 1, sizeof block, file)) > 0;)
        bytes.append(block, got);
    std::fclose(file);
    benchmark::DoNotOptimize(bytes.data());
    return ThreadMilliseconds() - t0;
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
        presets.SaveFile(MString::FromCString(file.c_str()), MXMLItem::Uncompressed);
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

// The process's first opening of the preset window on a file of 10,000 presets in one folder
// as the program keeps it (compressed by an earlier load, here a scratch manager's before any
// window is made): the GUI thread's CPU time ("first_open_cpu_ms") against the file's bytes
// read into memory ("read_file_ms"). Registered first, so that no window was made before it;
// it is the process's first only when it runs first (no filter that skips it). Goal: 30 ms.
void BM_FirstOpenInProcess(benchmark::State& state)
{
    Rig rig(state, BuildOneFolder);
    if (rig.file.empty())
        return;
    {
        MPresetManager scratch;
        scratch.SetPresetDirectory(nullptr, MString(), nullptr, MString::FromCString(rig.file.c_str()));
        scratch.LoadPresets();
    }
    double took = 0, read = 0;
    for (auto _ : state)
    {
        const double t0 = ThreadMilliseconds();
        if (!rig.Open())
            return;
        took = ThreadMilliseconds() - t0;
        read = ReadFileMilliseconds(rig.file);
    }
    state.counters["first_open_cpu_ms"] = took;
    state.counters["read_file_ms"] = read;
}
BENCHMARK(BM_FirstOpenInProcess)->Unit(benchmark::kMillisecond)->Iterations(1);

// Typing "bass", then taking it back: every keystroke recomputes the views.
const char* const kTyped[] = {"b", "ba", "bas", "bass", "bas", "ba", "b", ""};

int32_t CountMatches(const std::vector<std::string>& texts, const std::string& word)
{
    std::string folded = word;
    for (char& c : folded)
        c = char(kFold.lower[static_cast<unsigned char>(c)]);
    int32_t found = 0;
    for (const std::string& text : texts)
        found += ContainsFolded(text, folded) ? 1 : 0;
    return found;
}

// The plain scan of the texts where the presets tree holds them: every "preset" item reached
// by a walk of the tree, its name and information values found and scanned as they are
// stored. What any search reads that keeps no copy of the texts: a measured floor for ours,
// which must also tell whether a remembered text still holds.
bool ContainsFoldedRef(MTextRef text, const std::string& folded)
{
    const int32_t n = int32_t(folded.size());
    for (int32_t i = 0; i + n <= text.Length(); ++i)
    {
        int32_t k = 0;
        while (k < n && text[i + k] < 256 &&
               kFold.lower[text[i + k]] == static_cast<unsigned char>(folded[size_t(k)]))
            ++k;
        if (k == n)
            return true;
    }
    return false;
}

int32_t CountMatchesInTree(MXMLItem& tree, const std::string& word)
{
    std::string folded = word;
    for (char& c : folded)
        c = char(kFold.lower[static_cast<unsigned char>(c)]);
    int32_t found = 0;
    MXMLTreeIterator walk;
    walk.Start(tree);
    while (walk.Next())
    {
        const MXMLItem& item = *walk.GetCurrent();
        if (!(item.GetNameRef().Length() == 6 && MPresetKeys::IsItem(item, "preset")))
            continue;
        const MVariant* name = item.FindValue(MPresetKeys::kName);
        const MVariant* info = item.FindValue(MPresetKeys::kInfo);
        found +=
            (name && name->GetKind() == MVariant::Text && ContainsFoldedRef(name->GetText(), folded)) ||
                    (info && info->GetKind() == MVariant::Text && ContainsFoldedRef(info->GetText(), folded))
                ? 1
                : 0;
    }
    return found;
}

int32_t CountMatchesStdSearch(const std::vector<std::string>& texts, const std::string& word)
{
    int32_t found = 0;
    for (const std::string& text : texts)
        found += ContainsFoldedStdSearch(text, word) ? 1 : 0;
    return found;
}

// One round types the eight keystrokes on each side in turn: ours (the text set, the views
// recomputed), the scan of the texts in the tree and the plain scan, each in the GUI thread's
// CPU time, so that a preemption does not read as a slow keystroke. The ratios are per round,
// their median with the spread ("ratio_tree_scan", "_min", "_max"); "key_ms" is the median
// keystroke with "key_min_ms" and "key_max_ms" over every keystroke of the rounds.
void BM_PresetSearchKeystroke(benchmark::State& state)
{
    const int presets = int(state.range(0));
    Rig rig(state, [presets](MXMLItem& root, std::vector<std::string>& texts) {
        BuildLibrary(root, texts, presets);
    });
    if (rig.file.empty() || !rig.Open())
        return;
    MPresetWindow* window = rig.window.get();
    int32_t rows = 0, treeRows = 0;
    std::vector<double> keys, treeRatios, plainRatios, stdRatios, oursRounds, treeRounds, plainRounds;
    const auto round = [&](auto&& each) {
        const double t0 = ThreadMilliseconds();
        for (const char* typed : kTyped)
            each(typed);
        return (ThreadMilliseconds() - t0) / 8;
    };
    const auto ours = [&](const char* typed) {
        const double t0 = ThreadMilliseconds();
        window->searchEdit->SetText(MString::FromCString(typed));
        window->Actualise();
        keys.push_back(ThreadMilliseconds() - t0);
        rows += window->presetList->GetCount();
    };
    const auto tree = [&](const char* typed) {
        treeRows += CountMatchesInTree(rig.manager.GetPresets(), typed);
    };
    const auto plain = [&](const char* typed) { benchmark::DoNotOptimize(CountMatches(rig.texts, typed)); };
    const auto written = [&](const char* typed) {
        benchmark::DoNotOptimize(CountMatchesStdSearch(rig.texts, typed));
    };
    if (std::getenv("THRUMWELL_KEY_TIMES"))
        for (const char* typed : kTyped)
        {
            ours(typed);
            std::printf("%-5s %7.3f ms %d rows\n", typed, keys.back(), window->presetList->GetCount());
        }
    round(ours); // the views made once before the rounds, as a window open for a while has them
    keys.clear();
    for (auto _ : state)
    {
        const double o = round(ours), t = round(tree), p = round(plain), w = round(written);
        oursRounds.push_back(o);
        treeRounds.push_back(t);
        plainRounds.push_back(p);
        treeRatios.push_back(o / t);
        plainRatios.push_back(o / p);
        stdRatios.push_back(o / w);
    }
    if (std::getenv("THRUMWELL_KEY_TIMES"))
        std::printf("best: ours %.3f tree %.3f ratio %.3f\n",
                    *std::min_element(oursRounds.begin(), oursRounds.end()),
                    *std::min_element(treeRounds.begin(), treeRounds.end()),
                    *std::min_element(oursRounds.begin(), oursRounds.end()) /
                        *std::min_element(treeRounds.begin(), treeRounds.end()));
    ReportRatioSpread(state, treeRatios, "ratio_tree_scan");
    ReportRatioSpread(state, plainRatios, "ratio_plain_scan");
    ReportRatioSpread(state, stdRatios, "ratio_stdsearch");
    state.counters["presets"] = presets;
    state.counters["key_ms"] = MedianOf(keys);
    state.counters["key_min_ms"] = *std::min_element(keys.begin(), keys.end());
    state.counters["key_max_ms"] = *std::max_element(keys.begin(), keys.end());
    state.counters["round_key_ms"] = MedianOf(oursRounds);
    state.counters["tree_scan_ms"] = MedianOf(treeRounds);
    state.counters["plain_scan_ms"] = MedianOf(plainRounds);
    state.counters["budget_ms"] = kFrameMs;
    ReportMachineLoad(state);
    benchmark::DoNotOptimize(rows);
    benchmark::DoNotOptimize(treeRows);
}
BENCHMARK(BM_PresetSearchKeystroke)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(50000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(21);

// 10,000 presets in one folder: the GUI thread's CPU time of a search keystroke (the text
// changes, the views are recomputed) and of the window's opening (made and laid out, then its
// folder of 10,000 shown), each against the anchor, the bare substring search over the same
// 10,000 texts. Three openings are told apart: the process's first ("first_open_compress_ms"),
// which finds the file as written (presets stored as XML) and compresses and rewrites it; an
// opening that reads the file, now as the program keeps it, into a manager that forgot it
// ("open_read_cpu_ms", against "read_file_ms", the file's bytes read into memory); and an
// opening of presets already held ("open_cpu_ms"). Goals: under 4 ms a keystroke
// ("key_cpu_ms") and under 30 ms an opening that reads the file.
void BM_OneFolderGuiCpu(benchmark::State& state)
{
    Rig rig(state, BuildOneFolder);
    if (rig.file.empty())
        return;
    std::vector<double> open, read, readAnchor, shown, key, anchor, stdSearch;
    double first = -1;
    int32_t rows = 0;
    const MString path = MString::FromCString(rig.file.c_str());
    for (auto _ : state)
    {
        // Every other round the manager forgets its presets, so the opening reads the file.
        const bool reads = first < 0 || open.size() >= read.size();
        if (reads && first >= 0)
        {
            rig.window.reset();
            rig.manager.SetPresetDirectory(nullptr, MString(), nullptr, MString());
            rig.manager.SetPresetDirectory(nullptr, MString(), nullptr, path);
        }
        double t0 = ThreadMilliseconds();
        if (!rig.Open())
            return;
        const double took = ThreadMilliseconds() - t0;
        if (first < 0)
            first = took;
        else if (reads)
        {
            read.push_back(took);
            readAnchor.push_back(ReadFileMilliseconds(rig.file));
        }
        else
            open.push_back(took);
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
            t0 = ThreadMilliseconds();
            benchmark::DoNotOptimize(CountMatchesStdSearch(rig.texts, typed));
            stdSearch.push_back(ThreadMilliseconds() - t0);
        }
    }
    if (open.empty() || read.empty())
    {
        state.SkipWithError("give at least three iterations");
        return;
    }
    const double keyMedian = MedianOf(key), anchorMedian = MedianOf(anchor);
    state.counters["first_open_compress_ms"] = first;
    state.counters["open_read_cpu_ms"] = MedianOf(read);
    state.counters["open_read_cpu_max_ms"] = *std::max_element(read.begin(), read.end());
    state.counters["read_file_ms"] = MedianOf(readAnchor);
    state.counters["open_cpu_ms"] = MedianOf(open);
    state.counters["folder_cpu_ms"] = MedianOf(shown);
    state.counters["key_cpu_ms"] = keyMedian;
    state.counters["key_cpu_max_ms"] = *std::max_element(key.begin(), key.end());
    state.counters["anchor_cpu_ms"] = anchorMedian;
    state.counters["key_ratio"] = keyMedian / anchorMedian;
    state.counters["key_ratio_stdsearch"] = keyMedian / MedianOf(stdSearch);
    benchmark::DoNotOptimize(rows);
}
BENCHMARK(BM_OneFolderGuiCpu)->Unit(benchmark::kMillisecond)->Iterations(11);
} // namespace

BENCHMARK_MAIN();
