#include "ProductTestSupport.h"

#include "modulation/modulators/MLFOSet.h"

#include "core/errors/MException.h"
#include "core/streams/MMemoryStream.h"
#include "plugin/MAudioPluginInterface.h"
#include "support/AllocationCounter.h"
#include "support/TempDir.h"

#include <atomic>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <limits>
#include <thread>
#include <vector>

using thrumwell::test::AllocationCounter;
using thrumwell::test::AllocationCountingAvailable;

namespace
{
MString Text(const char* text)
{
    return MString::FromCString(text);
}

void SetBank(MXMLItem& state, const char* key, const std::vector<double>& values)
{
    MXMLItem* item = state.AddSubItem(Text(key));
    item->SetValueData(values.data(), int64_t(values.size() * sizeof(double)), true);
}

// The chunk's tree as the host gets it.
void Save(CustomPlugin& plugin, MXMLItem& tree)
{
    tree.SetName(Text("Thrumwellsettings"));
    MStoreContext context{MStoreContext::Save, &tree};
    EXPECT_TRUE(plugin.StoreLock(context, true, true));
}

bool Load(CustomPlugin& plugin, MXMLItem& tree)
{
    MStoreContext context{0, &tree};
    return plugin.StoreLock(context, true, true);
}

// A host thread loading the two states in turn; stop is set after the last load.
std::thread LoadInTurns(CustomPlugin& plugin, MXMLItem (&states)[2], int32_t loads, std::atomic<bool>& stop)
{
    return std::thread([&plugin, &states, loads, &stop] {
        for (int32_t i = 0; i < loads; ++i)
            EXPECT_TRUE(Load(plugin, states[i & 1]));
        stop = true;
    });
}

std::string RunPython(const std::string& arguments)
{
    std::string out;
    FILE* pipe = popen((std::string(THRUMWELL_PYTHON) + " " + arguments).c_str(), "r");
    if (!pipe)
        return out;
    char buffer[512];
    while (fgets(buffer, sizeof buffer, pipe))
        out += buffer;
    EXPECT_EQ(pclose(pipe), 0);
    return out;
}
} // namespace

TEST(ProductState, FreshSaveHoldsExactlyTheProductKeys)
{
    auto plugin = MakeProduct();
    MXMLItem tree;
    Save(*plugin, tree);
    MMemoryStream bytes;
    tree.Save(bytes, true);
    thrumwell::test::TempDir dir;
    const std::string path = dir.Write(
        "state.bin", std::string(reinterpret_cast<const char*>(bytes.GetData()), size_t(bytes.GetSize())));
    // Decoded by an independent reader of the binary form.
    const std::string decoded =
        RunPython(std::string(THRUMWELL_TEST_DATA) + "/product/read_state.py " + path);
    const std::string bank = "count=6 0.5 0.0 0.0 0.0 0.541666666628 1.0";
    // No editor was opened: no size is stored, and the editor opens at its natural size.
    EXPECT_EQ(decoded, "root Thrumwellsettings\n"
                       "attribute PresetNameA=INIT\n"
                       "attribute PresetNameB=INIT\n"
                       "item a " +
                           bank + "\nitem b " + bank + "\n");
}

TEST(ProductState, BanksAreCompletedAndTheCurrentSlotApplies)
{
    auto plugin = MakeProduct();
    ProductMacroSet& macros = plugin->GetMacros();
    // Four stored values: entries 4 and 5 take the macros' current values.
    {
        MXMLItem state(Text("Thrumwellsettings"));
        SetBank(state, "a", {0.1, 0.2, 0.3, 0.4});
        ASSERT_TRUE(Load(*plugin, state));
        const std::vector<double>& a = plugin->GetDefinition().bankValues[0];
        ASSERT_EQ(a.size(), 6u);
        EXPECT_DOUBLE_EQ(a[3], 0.4);
        EXPECT_DOUBLE_EQ(a[4], 0.541666666628);
        EXPECT_DOUBLE_EQ(a[5], 1.0);
        for (int32_t i = 0; i < 4; ++i)
            EXPECT_DOUBLE_EQ(macros[i].GetValue(), 0.1 * (i + 1));
        EXPECT_EQ(plugin->GetDefinition().currentBank, 0);
        EXPECT_EQ(Str(plugin->GetDefinition().presetList.names[0][0]), "") << "an absent name loads empty";
    }
    // Slot B current: bank B applies.
    {
        MXMLItem state(Text("Thrumwellsettings"));
        state.SetAttributeInt(Key("AB"), 1);
        SetBank(state, "a", std::vector<double>(6, 0.25));
        SetBank(state, "b", std::vector<double>(6, 0.75));
        ASSERT_TRUE(Load(*plugin, state));
        EXPECT_EQ(plugin->GetDefinition().currentBank, 1);
        EXPECT_FALSE(plugin->GetDefinition().bankIndicators[0]);
        EXPECT_TRUE(plugin->GetDefinition().bankIndicators[1]);
        EXPECT_DOUBLE_EQ(macros[1].GetValue(), 0.75);
        EXPECT_DOUBLE_EQ(macros[1].row.GetNormalized(), 0.75) << "the host row follows";
    }
}

TEST(ProductState, EditorSizeAndHostileValues)
{
    const double nan = std::numeric_limits<double>::quiet_NaN(),
                 inf = std::numeric_limits<double>::infinity();
    struct Case
    {
        const char* editor;
        int32_t width, height;
    } sizes[] = {
        {"1200;900", 1200, 900}, {"1200,900", 1200, 900},
        {"no numbers", 0, 0},    {"99999,99999", CustomPlugin::kMaxEditorSide, CustomPlugin::kMaxEditorSide},
        {"-5,-7", 0, 0},         {"77777777777777,3", CustomPlugin::kMaxEditorSide, 3}};
    for (const Case& c : sizes)
    {
        auto plugin = MakeProduct();
        MXMLItem state(Text("Thrumwellsettings"));
        state.SetAttributeText(Key("EditorSize2"), Text(c.editor));
        ASSERT_TRUE(Load(*plugin, state));
        EXPECT_EQ(plugin->storedEditorWidth, c.width) << c.editor;
        EXPECT_EQ(plugin->storedEditorHeight, c.height) << c.editor;
    }

    auto plugin = MakeProduct();
    MXMLItem state(Text("Thrumwellsettings"));
    SetBank(state, "a", {nan, inf, -inf, 2.0, -1.0, 0.5});
    ASSERT_TRUE(Load(*plugin, state));
    const std::vector<double>& a = plugin->GetDefinition().bankValues[0];
    ProductMacroSet& macros = plugin->GetMacros();
    EXPECT_DOUBLE_EQ(a[0], macros[0].GetDefault()) << "NaN becomes the default";
    EXPECT_DOUBLE_EQ(a[1], macros[1].GetDefault());
    EXPECT_DOUBLE_EQ(a[2], macros[2].GetDefault());
    for (int32_t i = 0; i < 6; ++i)
    {
        EXPECT_TRUE(std::isfinite(macros[i].GetValue()));
        EXPECT_GE(macros[i].GetValue(), 0.0);
        EXPECT_LE(macros[i].GetValue(), 1.0);
    }
}

TEST(ProductState, OversamplingStepsAreHeldToTheDefinition)
{
    struct Case
    {
        const char* maxOversampling; // null: absent (steps 0..3)
        int32_t stored, step, factor;
    } cases[] = {{"0", 3, 0, 1},      {"0", 20, 0, 1},     {nullptr, 3, 3, 8}, {nullptr, 20, 3, 8},
                 {nullptr, 31, 3, 8}, {nullptr, -1, 0, 1}, {nullptr, 1, 1, 2}, {"4", 3, 2, 4}};
    for (const Case& c : cases)
    {
        auto plugin = MakeProduct(false);
        if (c.maxOversampling)
            plugin->GetDefinition().root.SetAttributeText(Key("maxoversampling"), Text(c.maxOversampling));
        else
            plugin->GetDefinition().root.RemoveAttribute(Key("maxoversampling"));
        plugin->Initialize();
        plugin->sampleRate = 48000;
        plugin->Setup();
        MXMLItem state(Text("Thrumwellsettings"));
        state.SetAttributeInt(Key("Oversampling"), c.stored);
        ASSERT_TRUE(Load(*plugin, state));
        EXPECT_EQ(plugin->GetDefinition().oversamplingChoice, c.step) << c.stored;
        EXPECT_EQ(plugin->GetOversamplingFactor(), c.factor) << c.stored;
        MXMLItem saved;
        Save(*plugin, saved);
        EXPECT_EQ(saved.HasAttribute(Key("Oversampling")), c.step != 0);
    }
}

TEST(ProductState, SaveLoadRoundTrip)
{
    auto plugin = MakeProduct();
    plugin->GetMacros()[3].ApplyValue(0.6, false);
    plugin->SetBypass(true);
    plugin->storedEditorWidth = 1000;
    plugin->storedEditorHeight = 800;
    plugin->GetDefinition().presetList.names[1][0] = Text("Warm");
    plugin->GetDefinition().presetList.folders[0][0] = Text("Bass");
    MXMLItem saved;
    Save(*plugin, saved);

    auto fresh = MakeProduct();
    ASSERT_TRUE(Load(*fresh, saved));
    EXPECT_TRUE(fresh->IsBypassed());
    EXPECT_EQ(fresh->storedEditorWidth, 1000);
    EXPECT_EQ(fresh->storedEditorHeight, 800);
    EXPECT_DOUBLE_EQ(fresh->GetMacros()[3].GetValue(), 0.6);
    EXPECT_EQ(Str(fresh->GetDefinition().presetList.names[1][0]), "Warm");
    EXPECT_EQ(Str(fresh->GetDefinition().presetList.folders[0][0]), "Bass");
    MXMLItem again;
    Save(*fresh, again);
    EXPECT_EQ(again.Compare(saved), 0);
}

// A host saves and restores again and again, and the banks' packed forms are kept for that:
// a changed bank is stored as it is now, and an earlier state loads back whole.
TEST(ProductState, SavesAfterAChangeHoldTheChange)
{
    auto plugin = MakeProduct();
    MXMLItem first, same, changed, restored;
    Save(*plugin, first);
    Save(*plugin, same);
    EXPECT_EQ(same.Compare(first), 0);
    const double before = plugin->GetMacros()[3].GetValue();
    ASSERT_NE(before, 0.6);
    plugin->GetMacros()[3].ApplyValue(0.6, false);
    Save(*plugin, changed);
    EXPECT_NE(changed.Compare(first), 0);
    auto other = MakeProduct();
    ASSERT_TRUE(Load(*other, changed));
    EXPECT_DOUBLE_EQ(other->GetMacros()[3].GetValue(), 0.6);
    ASSERT_TRUE(Load(*plugin, first));
    EXPECT_DOUBLE_EQ(plugin->GetMacros()[3].GetValue(), before);
    Save(*plugin, restored);
    EXPECT_EQ(restored.Compare(first), 0);
}

// A host thread's load against the GUI thread's editor: the editor reads the definition under
// its lock, and a load waits for it, then rewrites the whole of it before the editor looks again.
TEST(ProductState, ALoadOnAHostThreadIsSeenByTheEditorWhole)
{
    auto plugin = MakeProduct();
    const MPluginDefinition& d = plugin->GetDefinition();
    struct Look
    {
        int32_t bank, oversampling;
        double a, b;
        std::string name;
        bool operator==(const Look&) const = default;
    };
    // The shipped definition may allow no oversampling step.
    const Look looks[2] = {{0, 0, 0.25, 0.75, "One"},
                           {1, std::min(1, d.oversamplingChoiceMax), 0.6, 0.4, "Two"}};
    MXMLItem states[2];
    for (int32_t k = 0; k < 2; ++k)
    {
        const Look& l = looks[k];
        states[k].SetName(Text("Thrumwellsettings"));
        states[k].SetAttributeInt(Key("AB"), l.bank);
        states[k].SetAttributeInt(Key("Oversampling"), l.oversampling);
        states[k].SetAttributeText(Key("PresetNameA"), Text(l.name.c_str()));
        SetBank(states[k], "a", std::vector<double>(6, l.a));
        SetBank(states[k], "b", std::vector<double>(6, l.b));
    }
    auto look = [&] {
        MLockGuard gui(plugin->editorLock);
        return Look{d.currentBank, d.oversamplingChoice, d.bankValues[0][0], d.bankValues[1][0],
                    Str(d.presetList.names[0][0])};
    };
    ASSERT_TRUE(Load(*plugin, states[0]));
    ASSERT_EQ(look(), looks[0]);

    // While the editor holds its lock the load does not touch the definition.
    {
        std::atomic<bool> done{false};
        std::thread host;
        {
            MLockGuard gui(plugin->editorLock);
            host = std::thread([&] {
                EXPECT_TRUE(Load(*plugin, states[1]));
                done = true;
            });
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            EXPECT_FALSE(done.load());
            EXPECT_EQ(d.currentBank, 0);
            EXPECT_DOUBLE_EQ(d.bankValues[0][0], 0.25);
        }
        host.join();
        EXPECT_EQ(look(), looks[1]);
    }

    // Loads in a loop beside the editor's reads: every read finds one state whole.
    std::atomic<bool> stop{false};
    std::thread host = LoadInTurns(*plugin, states, 60, stop);
    int32_t halves = 0;
    while (!stop.load())
    {
        const Look seen = look();
        halves += seen == looks[0] || seen == looks[1] ? 0 : 1;
    }
    host.join();
    EXPECT_EQ(halves, 0);
}

// The latency the host asks for, the timer's latency check and a re-setup on the GUI thread,
// beside loads on a host thread, each of which sets the instance up again (and rebuilds what
// the total is computed from): every figure asked is the one the set-ups settle.
TEST(ProductState, LatencyAskedBesideALoadIsTheSettledOne)
{
    auto plugin = MakeProduct();
    MXMLItem states[2];
    for (int32_t k = 0; k < 2; ++k)
    {
        states[k].SetName(Text("Thrumwellsettings"));
        states[k].SetAttributeInt(Key("AB"), k);
    }
    ASSERT_TRUE(Load(*plugin, states[0]));
    const int32_t settled = plugin->GetReportedLatency();

    std::atomic<bool> stop{false};
    std::thread host = LoadInTurns(*plugin, states, 100, stop);
    int32_t strays = 0;
    for (int32_t turn = 0; !stop.load(); ++turn)
    {
        strays += plugin->GetReportedLatency() == settled ? 0 : 1;
        if (turn % 8 == 0)
            plugin->Resetup();
        else
            plugin->UpdateLatency(true, false); // refused while a load holds the modules
    }
    host.join();
    EXPECT_EQ(strays, 0);
    EXPECT_EQ(plugin->GetReportedLatency(), settled);
}

// The hosted modules' modulators: made by nothing but a module state that brings one, which
// then runs; the other modules' stay unmade.
TEST(ProductState, ModuleModulatorsAreMadeByAStateThatBringsThem)
{
    struct Found
    {
        MAudioPlugin* module;
        MLFOSet* set;
    };
    auto plugin = MakeProduct();
    std::vector<Found> found;
    for (int32_t y = 0; y < plugin->GetRowCount(); ++y)
        for (int32_t x = 0; x < plugin->GetLaneCount(); ++x)
            if (auto* cell = plugin->GetCell(x, y))
                for (auto& set : cell->GetModule().controlSets)
                    if (auto* lfos = dynamic_cast<MLFOSet*>(set.get()))
                        found.push_back({&cell->GetModule(), lfos});
    ASSERT_FALSE(found.empty()) << "no module with modulators in the chain";
    for (const Found& f : found)
        EXPECT_FALSE(f.set->IsBuilt()) << Str(f.module->pluginName);

    // A module's own settings with one running modulator linked to its first row, loaded as
    // the chain loads a module.
    MAudioPlugin& module = *found.front().module;
    MXMLItem settings(Text("PluginSettings"));
    {
        MStoreContext save{MStoreContext::Save, &settings};
        MLockGuard processing(module.GetProcessingLock());
        MLockGuard state(module.GetStateLock());
        module.Store(save);
    }
    MXMLItem* lfo = settings.AddSubItem(Text("LFOs"))->AddSubItem(Text("LFO0"));
    lfo->SetAttributeInt(Key("Enabled"), 1);
    lfo->SetAttributeText(Key("Frequency"), Text("3"));
    lfo->AddSubItem(Text("Parameter"))->SetAttributeText(Key("ParameterName"), Text(module.GetRowName(0)));
    {
        MStoreContext load{0, &settings};
        MLockGuard processing(module.GetProcessingLock());
        MLockGuard state(module.GetStateLock());
        module.Store(load);
    }
    MLFOSet& set = *found.front().set;
    ASSERT_TRUE(set.IsBuilt());
    EXPECT_TRUE(set.IsActive());
    EXPECT_EQ(set[0].GetLinkCount(), 1);
    EXPECT_DOUBLE_EQ(set[0].frequency.value.GetNumber(), 3);
    for (size_t i = 1; i < found.size(); ++i)
        EXPECT_FALSE(found[i].set->IsBuilt()) << Str(found[i].module->pluginName);
    MXMLItem again(Text("PluginSettings"));
    MStoreContext save{MStoreContext::Save, &again};
    module.Store(save);
    const MXMLItem* saved = again.FindSubItem(Text("LFOs"));
    ASSERT_NE(saved, nullptr) << "the modulator saves with its module";
    EXPECT_NE(saved->FindSubItem(Text("LFO0")), nullptr);

    std::vector<float> left(512, 0.25f), right(512, 0.25f), outLeft(512), outRight(512);
    float* in[2] = {left.data(), right.data()};
    float* out[2] = {outLeft.data(), outRight.data()};
    MPlaybackInfo record{};
    plugin->ProcessBlock(in, out, 512, record);
    AllocationCounter counter;
    for (int block = 0; block < 8; ++block)
        plugin->ProcessBlock(in, out, 512, record);
    if (AllocationCountingAvailable())
    {
        EXPECT_EQ(counter.Allocations(), 0);
    }
}

namespace
{
// A loud, changing stereo signal through the product, block after block: the detectors, filters
// and delay lines all carry something from one block into the next.
class SignalRun
{
public:
    explicit SignalRun(CustomPlugin& plugin, int64_t frame = 0) : m_plugin(plugin), m_frame(frame) {}
    int64_t Frame() const { return m_frame; }

    std::vector<float> Blocks(int32_t count)
    {
        constexpr int32_t kFrames = 256;
        std::vector<float> left(kFrames), right(kFrames), outLeft(kFrames), outRight(kFrames), result;
        float* in[2] = {left.data(), right.data()};
        float* out[2] = {outLeft.data(), outRight.data()};
        MPlaybackInfo record{};
        for (int32_t b = 0; b < count; ++b)
        {
            for (int32_t i = 0; i < kFrames; ++i, ++m_frame)
            {
                const double t = double(m_frame) / 48000.0;
                const double swell = 0.2 + 0.8 * std::fabs(std::sin(2 * M_PI * 3 * t));
                left[size_t(i)] = float(swell * std::sin(2 * M_PI * 110 * t));
                right[size_t(i)] = float(swell * std::sin(2 * M_PI * 3300 * t + 0.5));
            }
            m_plugin.ProcessBlock(in, out, kFrames, record);
            result.insert(result.end(), outLeft.begin(), outLeft.end());
            result.insert(result.end(), outRight.begin(), outRight.end());
        }
        return result;
    }

private:
    CustomPlugin& m_plugin;
    int64_t m_frame;
};
} // namespace

// A host saving and loading the state (a project save, an undo) mid-playback: a load that
// changes no set-up input leaves the sound going on exactly as without it; one that moves the
// oversampling sets the product up anew, as a fresh instance loading the same state is.
TEST(ProductState, ALoadKeepsTheSoundUnlessItChangesTheSetUp)
{
    auto plugin = MakeProduct(), steady = MakeProduct();
    SignalRun run(*plugin), steadyRun(*steady);
    EXPECT_EQ(run.Blocks(40), steadyRun.Blocks(40));
    MXMLItem same;
    Save(*plugin, same);
    ASSERT_TRUE(Load(*plugin, same));
    const std::vector<float> after = run.Blocks(40);
    EXPECT_EQ(after, steadyRun.Blocks(40)) << "the round trip reset the processing";
    EXPECT_NE(after, std::vector<float>(after.size(), 0.0f));

    // A state that only moves a macro: the processing follows it, nothing is reset. Loaded by
    // the host while audio plays, the value glides in: as the twin that takes the value does.
    plugin->GetMacros()[3].ApplyValue(0.7, false);
    MXMLItem moved;
    Save(*plugin, moved);
    {
        const MAudioPluginInterface::HostCall hostLoads;
        ASSERT_TRUE(Load(*plugin, same));
        ASSERT_TRUE(Load(*plugin, moved));
    }
    steady->GetMacros()[3].ApplyValue(0.7, false);
    EXPECT_EQ(run.Blocks(20), steadyRun.Blocks(20));

    // The oversampling step is a set-up input (a definition that offers steps).
    const auto offering = [] {
        auto product = MakeProduct(false);
        product->GetDefinition().root.RemoveAttribute(Key("maxoversampling"));
        product->Initialize();
        product->hostChannelsPerBus = product->maxChannelCount;
        product->sampleRate = 48000;
        product->Setup();
        return product;
    };
    auto playing = offering(), fresh = offering();
    SignalRun playingRun(*playing);
    playingRun.Blocks(20);
    MXMLItem oversampled;
    Save(*playing, oversampled);
    oversampled.SetAttributeInt(Key("Oversampling"), 1);
    ASSERT_TRUE(Load(*playing, oversampled));
    ASSERT_TRUE(Load(*fresh, oversampled));
    EXPECT_EQ(playing->GetOversamplingFactor(), 2);
    SignalRun freshRun(*fresh, playingRun.Frame());
    EXPECT_EQ(playingRun.Blocks(20), freshRun.Blocks(20)) << "the new oversampling was not set up";
}

namespace
{
// Two presets of the product in the user's preset folder, the macros apart in each; the folder
// goes again with the rig.
struct TwoPresets
{
    explicit TwoPresets(CustomPlugin& plugin) : root(Str(plugin.GetPresetRoot(MString(), false)))
    {
        for (const double v : {0.2, 0.8})
        {
            Macros(plugin, v);
            plugin.SavePresetFile(MString(), Text(v < 0.5 ? "One" : "Two"), MString());
        }
    }
    ~TwoPresets() { thrumwell::test::RemoveTree(root); }
    static void Macros(CustomPlugin& plugin, double v)
    {
        for (int32_t i = 0; i < plugin.GetMacros().GetCount(); ++i)
            if (plugin.GetMacros()[i].Mode == MMultiParameter::Normal)
                plugin.GetMacros()[i].ApplyValue(v + 0.01 * i, false);
    }
    std::string root;
};
} // namespace

// The preset bar's step applies the preset's values to what the blocks compute: after a block,
// every row's processing value is the one the same macro values set by hand give, and not the
// other preset's.
TEST(ProductPresets, ASteppedPresetReachesTheBlocks)
{
    auto plugin = MakeProduct(), steady = MakeProduct();
    TwoPresets presets(*plugin);
    const auto processing = [](CustomPlugin& p) {
        SignalRun(p).Blocks(1);
        std::vector<double> values;
        for (int32_t i = 0; i < p.GetProcessorCount(); ++i)
        {
            MAudioPlugin& module = p.GetProcessor(i).GetModule();
            for (int32_t row = 0; row < module.GetRowCount(); ++row)
                values.push_back(module.GetRow(row).param->GetProcessingNormalized());
        }
        return values;
    };
    ASSERT_EQ(Str(plugin->GetCurrentPresetName(MString())), "Two");
    TwoPresets::Macros(*steady, 0.8);
    const std::vector<double> two = processing(*steady);
    plugin->StepPreset(1, MString());
    ASSERT_EQ(Str(plugin->GetCurrentPresetName(MString())), "One");
    TwoPresets::Macros(*steady, 0.2);
    const std::vector<double> one = processing(*steady), stepped = processing(*plugin);
    ASSERT_EQ(stepped.size(), one.size());
    int32_t moved = 0;
    for (size_t row = 0; row < one.size(); ++row)
    {
        EXPECT_NEAR(stepped[row], one[row], 1e-9) << "row " << row;
        moved += std::fabs(stepped[row] - two[row]) > 1e-3 ? 1 : 0;
    }
    EXPECT_GT(moved, 0) << "the step moved nothing the blocks read";
}

namespace
{
// A bass (55 Hz and its harmonics) on both channels in blocks of 1,024 as Ardour sends them,
// from a pause on: the plug-in falls asleep in the pause and wakes with the bass.
struct BassAfterAPause
{
    static constexpr int32_t kFrames = 1024;
    explicit BassAfterAPause(CustomPlugin& plugin) : plugin(plugin) {}
    // Blocks of the pause (silence, the transport stopped), then of the bass; each block's
    // samples are added to the result, left then right.
    std::vector<float> Play(int32_t pauseBlocks, int32_t bassBlocks)
    {
        std::vector<float> left(kFrames), right(kFrames), outLeft(kFrames), outRight(kFrames), result;
        float* in[2] = {left.data(), right.data()};
        float* out[2] = {outLeft.data(), outRight.data()};
        for (int32_t b = 0; b < pauseBlocks + bassBlocks; ++b)
        {
            const bool bass = b >= pauseBlocks;
            for (int32_t i = 0; i < kFrames; ++i, ++frame)
            {
                const double t = double(frame) / 48000.0;
                double x = 0;
                for (const auto& [hz, amplitude] :
                     {std::pair(55.0, 0.3), {110.0, 0.15}, {165.0, 0.1}, {220.0, 0.05}})
                    x += amplitude * std::sin(2 * M_PI * hz * t);
                left[size_t(i)] = right[size_t(i)] = bass ? float(x) : 0.0f;
            }
            MPlaybackInfo record{};
            record.flags = bass ? MPlaybackInfo::Playing : 0;
            plugin.ProcessBlock(in, out, kFrames, record);
            result.insert(result.end(), outLeft.begin(), outLeft.end());
            result.insert(result.end(), outRight.begin(), outRight.end());
        }
        return result;
    }
    // The largest move from one sample to the next within each channel's block, and the peak.
    static std::pair<double, double> StepAndPeak(const std::vector<float>& blocks)
    {
        double step = 0, peak = 0;
        for (size_t at = 0; at < blocks.size(); at += kFrames)
            for (size_t i = at; i < at + kFrames; ++i)
            {
                // Each channel's block follows the same channel's block two blocks before.
                const size_t previous = i > at ? i - 1 : (at >= 2 * kFrames ? at - kFrames - 1 : i);
                step = std::max(step, double(std::fabs(blocks[i] - blocks[previous])));
                peak = std::max(peak, double(std::fabs(blocks[i])));
            }
        return {step, peak};
    }
    CustomPlugin& plugin;
    int64_t frame = 0;
};
} // namespace

// Input raised through the editor's own roads soon after a wake from a pause (the preset bar
// stepping into a preset with a higher Input, the value entry of the Input knob) glides as a
// host's change does: no sample moves more than three times what the steady renders of the two
// values do, none rises above the louder of them by more than 0.5 dB.
TEST(ProductPresets, InputRaisedByTheEditorSoonAfterAWakeGlides)
{
    const auto input = [](CustomPlugin& p) -> ProductMacro& { return p.GetMacros()[0]; };
    struct Road
    {
        const char* name;
        void (*raise)(CustomPlugin&, ProductMacro&);
    };
    const Road roads[] = {
        {"the preset bar", [](CustomPlugin& p, ProductMacro&) { p.StepPreset(1, MString()); }},
        {"the value entry",
         [](CustomPlugin&, ProductMacro& m) {
             m.row.value.SetNormalized(0.62);
             m.row.Update(true, false, true);
         }},
    };
    for (const Road& road : roads)
    {
        SCOPED_TRACE(road.name);
        auto plugin = MakeProduct();
        // "Two" holds Input at 0.62, "One" at 0.5; the bar's step goes from the current to the next.
        std::string root;
        for (const auto& [name, value] : {std::pair("Two", 0.62), {"One", 0.5}})
        {
            input(*plugin).ApplyValue(value, false);
            plugin->SavePresetFile(MString(), MString::FromCString(name), MString());
            root = Str(plugin->GetPresetRoot(MString(), false));
        }
        ASSERT_EQ(Str(plugin->GetCurrentPresetName(MString())), "One");
        double steadyStep = 0, steadyPeak = 0;
        for (const double value : {0.5, 0.62})
        {
            auto steady = MakeProduct();
            input(*steady).ApplyValue(value, false);
            BassAfterAPause run(*steady);
            run.Play(0, 10);
            const auto [step, peak] = BassAfterAPause::StepAndPeak(run.Play(0, 20));
            steadyStep = std::max(steadyStep, step);
            steadyPeak = std::max(steadyPeak, peak);
        }
        BassAfterAPause run(*plugin);
        run.Play(0, 10);
        run.Play(120, 9);
        road.raise(*plugin, input(*plugin));
        const auto [step, peak] = BassAfterAPause::StepAndPeak(run.Play(0, 20));
        thrumwell::test::RemoveTree(root);
        EXPECT_NEAR(input(*plugin).GetValue(), 0.62, 1e-6);
        EXPECT_LE(step, 3 * steadyStep) << "the steady renders' largest step is " << steadyStep;
        EXPECT_LE(peak, 1.06 * steadyPeak);
    }
}

// Presets stepped on the editor's thread while the host's audio thread runs blocks: the load
// reaches the blocks as a host's state load does, so the audio thread neither allocates nor
// waits for a lock, and (under ThreadSanitizer) no value is written while a block reads it.
TEST(ProductPresets, StepsBesidePlayingAudioNeitherRaceNorMakeTheBlocksWait)
{
    auto plugin = MakeProduct();
    TwoPresets presets(*plugin);
    // The meters run as while the editor shows them; each step's undo entry reads them.
    plugin->GetMacros().AddMeterReader();
    std::atomic<bool> stop{false};
    std::atomic<int64_t> blocks{0}, allocations{0}, waits{0};
    std::thread audio([&] {
        std::vector<float> left(256, 0.25f), right(256, -0.25f), outLeft(256), outRight(256);
        float* in[2] = {left.data(), right.data()};
        float* out[2] = {outLeft.data(), outRight.data()};
        MPlaybackInfo record{};
        plugin->ProcessBlock(in, out, 256, record);
        AllocationCounter counter;
        while (!stop.load())
        {
            plugin->ProcessBlock(in, out, 256, record);
            blocks.fetch_add(1);
        }
        allocations = counter.Allocations();
        waits = counter.Waits();
    });
    // Each step waits until blocks ran after the one before, so every load meets a playing
    // block whatever the machine's load.
    for (int32_t step = 0; step < 40; ++step)
    {
        const int64_t seen = blocks.load();
        while (blocks.load() < seen + 2)
            std::this_thread::yield();
        plugin->StepPreset(1, MString());
    }
    stop = true;
    audio.join();
    plugin->GetMacros().RemoveMeterReader();
    EXPECT_GT(blocks.load(), 80);
    if (AllocationCountingAvailable())
    {
        EXPECT_EQ(allocations.load(), 0);
        EXPECT_EQ(waits.load(), 0);
    }
}
