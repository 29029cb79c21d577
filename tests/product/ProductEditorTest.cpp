// The product's editor on the headless window system: its size and the placement of the
// definition's twelve items at every scale, the rendering against reviewed goldens, bypass
// hiding the meters, the root kept across closes, and a knob drag that reaches the macro, the
// host (one begin/end pair) and the audio, without the audio thread allocating meanwhile.

#include "ProductTestSupport.h"
#include "gui/editor/EditorFixture.h"

#include "core/memory/MBuffer.h"
#include "graphics/raster/MBitmap.h"
#include "graphics/text/MFont.h"
#include "gui/controls/image/MImageKnob.h"
#include "gui/controls/image/MImageSwitch.h"
#include "gui/controls/values/MValueControl.h"
#include "gui/editor/MEditorGUI.h"
#include "gui/editor/MEditorRender.h"
#include "gui/editor/MEditorRootControl.h"
#include "gui/editor/MPluginEditor.h"
#include "gui/editor/MSkinControls.h"
#include "plugin/MAudioPluginInterface.h"
#include "storage/module/MModule.h"
#include "storage/settings/MGUIOptions.h"
#include "support/AllocationCounter.h"
#include "windowing/framework/MInputEvent.h"
#include "windowing/headless/MWindowSystemHeadless.h"

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <future>
#include <string>
#include <thread>
#include <vector>

namespace
{
using ProductEditor = editortest::EditorTest;

MSkinControl* Control(MPluginEditor& editor, const char* target)
{
    return dynamic_cast<MSkinControl*>(editor.FindControl(MString::FromCString(target)));
}

// Every channel of every pixel within tolerance; returns the count of pixels outside.
int64_t Differences(const MBitmap& a, const MBitmap& b, int32_t tolerance)
{
    int64_t n = 0;
    for (int32_t y = 0; y < a.GetHeight(); ++y)
        for (int32_t x = 0; x < a.GetWidth(); ++x)
        {
            const MColor p = a.Pixel(x, y), q = b.Pixel(x, y);
            n += std::abs(p.r - q.r) > tolerance || std::abs(p.g - q.g) > tolerance ||
                 std::abs(p.b - q.b) > tolerance;
        }
    return n;
}
} // namespace

TEST_F(ProductEditor, OpensAtItsSizeWithTheItemsPlacedAtEveryScale)
{
    MPluginEditor& editor = Editor();
    int32_t w = 0, h = 0;
    ASSERT_TRUE(plugin->GetEditorSize(w, h));
    EXPECT_EQ(w, 800);
    EXPECT_EQ(h, 640);
    ASSERT_EQ(editor.placements.size(), 12u);
    EXPECT_EQ(editor.GetReferenceSize().width, 1600);
    struct Case
    {
        int32_t width, height;
        double scale;
    } cases[] = {{800, 640, 0.5}, {1200, 960, 0.75}, {1000, 800, 0.625}, {1600, 1280, 1.0}};
    for (const Case& c : cases)
    {
        // Asked for by width alone: the aspect of the background decides the height.
        int32_t width = c.width, height = 1;
        ASSERT_TRUE(plugin->ResizeEditor(width, height));
        EXPECT_EQ(width, c.width);
        EXPECT_EQ(height, c.height);
        EXPECT_DOUBLE_EQ(editor.placementScale[0], c.scale);
        for (const MPluginEditor::Placement& p : editor.placements)
        {
            EXPECT_EQ(p.control->position.x, std::lrint(p.rect.left * c.scale)) << Str(p.control->GetId());
            EXPECT_EQ(p.control->position.y, std::lrint(p.rect.top * c.scale)) << Str(p.control->GetId());
            EXPECT_EQ(p.control->GetEffectiveSize().width,
                      std::lrint((p.rect.right - p.rect.left + 1) * c.scale));
            ASSERT_NE(p.scaleTarget, nullptr);
            EXPECT_DOUBLE_EQ(p.scaleTarget[0], c.scale);
        }
        EXPECT_EQ(plugin->storedEditorWidth, c.width) << "the stored size follows at display scale 1";
    }
    // The kinds the definition asks for: the image controls on the macros' rows.
    for (const char* knob : {"1", "2", "3", "4", "5"})
    {
        auto* control = dynamic_cast<MImageKnob*>(editor.FindControl(MString::FromCString(knob)));
        ASSERT_NE(control, nullptr) << knob;
        EXPECT_EQ(control->parameter, &plugin->GetMacros()[knob[0] - '1'].row);
    }
    EXPECT_NE(dynamic_cast<MImageSwitch*>(editor.FindControl(MString("6"))), nullptr);
    for (const char* meter : {"7", "8"})
        EXPECT_TRUE(editor.FindControl(MString::FromCString(meter))->Is(MControl::InputTransparent)) << meter;
    EXPECT_EQ(Control(editor, "presets")->GetKind(), MSkinControl::Text);
    EXPECT_EQ(Str(Control(editor, "presets")->text), "INIT");
    // The host asks which parameter lies under a point (VST3's parameter finder): at 100 %
    // again, the Sub knob's centre and an empty spot.
    int32_t width = 800, height = 0;
    ASSERT_TRUE(plugin->ResizeEditor(width, height));
    EXPECT_EQ(plugin->FindEditorParameter(580, 369), plugin->FindParameterIndex(&plugin->GetMacros()[3].row));
    EXPECT_EQ(plugin->FindEditorParameter(20, 620), -1);
}

TEST_F(ProductEditor, RendersAsTheReviewedGoldens)
{
    struct Case
    {
        const char* file;
        double scale;
        bool bypass;
    } cases[] = {
        {"editor_100.png", 1.0, false}, {"editor_150.png", 1.5, false}, {"editor_bypass.png", 1.0, true}};
    for (const Case& c : cases)
    {
        MPluginEditor& editor = Editor();
        if (plugin->IsBypassed() != c.bypass)
            plugin->ToggleBypass();
        editor.Refresh();
        int32_t width = int32_t(std::lrint(800 * c.scale)), height = 0;
        ASSERT_TRUE(plugin->ResizeEditor(width, height));
        MBitmap rendered;
        MRenderEditor(editor, rendered);
        ASSERT_EQ(rendered.GetWidth(), int32_t(std::lrint(800 * c.scale)));
        ASSERT_EQ(rendered.GetHeight(), int32_t(std::lrint(640 * c.scale)));
        const std::string path = std::string(THRUMWELL_TEST_DATA) + "/product/" + c.file;
        if (std::getenv("THRUMWELL_UPDATE_GOLDENS"))
        {
            rendered.SavePNG(MString::FromCString(path.c_str()));
            continue;
        }
        MBitmap golden;
        golden.LoadPNG(MString::FromCString(path.c_str()));
        ASSERT_EQ(golden.GetWidth(), rendered.GetWidth()) << c.file;
        ASSERT_EQ(golden.GetHeight(), rendered.GetHeight()) << c.file;
        EXPECT_EQ(Differences(golden, rendered, 2), 0) << c.file;
    }
}

// The preset name is painted also where the definition's font family is missing from the
// machine: the text falls back to the system's sans face instead of leaving the box empty.
TEST_F(ProductEditor, ThePresetNameShowsWithoutItsFontFamily)
{
    for (const char* family : {"roboto", "No Such Family"})
    {
        MPluginEditor& editor = Editor();
        editor.ClearGUI();
        MXMLItem layout;
        editortest::ParseXML(
            layout, std::string(R"(<plugin><control target="presets" pos="584,30" size="455,39" font=")") +
                        family + R"(" color="EEEEEE" fontheight="24"/></plugin>)");
        editor.BuildGUI(&layout);
        MSkinControl* name = Control(editor, "presets");
        ASSERT_NE(name, nullptr);
        EXPECT_EQ(Str(name->text), "INIT");
        MBitmap shown, blank;
        MRenderEditor(editor, shown);
        name->text = MString();
        MRenderEditor(editor, blank);
        EXPECT_GT(Differences(shown, blank, 40), 50) << family << ": the name is painted";
    }
}

TEST_F(ProductEditor, BypassHidesTheMetersAndTheSwitchShowsIt)
{
    MPluginEditor& editor = Editor();
    MControl* meter = editor.FindControl(MString("7"));
    MSkinControl* bypass = Control(editor, "bypass");
    EXPECT_TRUE(meter->Is(MControl::Visible));
    // A click on the bypass control goes through the plug-in's own road.
    MEventPayload payload;
    payload.sender = bypass;
    bypass->clickEvent.ExecuteImmediately(&payload);
    EXPECT_TRUE(plugin->IsBypassed());
    EXPECT_FALSE(meter->Is(MControl::Visible));
    EXPECT_FALSE(editor.FindControl(MString("8"))->Is(MControl::Visible));
    EXPECT_TRUE(editor.FindControl(MString("1"))->Is(MControl::Visible)) << "only what hides on bypass";
    EXPECT_EQ(bypass->state, 1.0);
    plugin->ToggleBypass();
    editor.Refresh();
    EXPECT_TRUE(meter->Is(MControl::Visible));
    EXPECT_EQ(bypass->state, 0.0);
}

// The IN and OUT meters follow the levels the audio thread sets on their macros: a -12 dBFS
// sine lights more than silence does, the two differ from the resting half, and the timer's
// step repaints only the meters. The audio thread, on its own, neither allocates meanwhile.
TEST_F(ProductEditor, TheMetersFollowTheAudioAndRepaintOnlyThemselves)
{
    ASSERT_TRUE(plugin->CreateEditor());
    MWindowSystemHeadless& system = System();
    const MNativeHandle parent = OpenInHostWindow();
    ASSERT_NE(parent, 0u);
    MPluginEditor& editor = Editor();
    // Each meter strip has 16 segments.
    const int32_t segments = 16;
    MValueControl* meters[2] = {dynamic_cast<MValueControl*>(editor.FindControl(MString("7"))),
                                dynamic_cast<MValueControl*>(editor.FindControl(MString("8")))};
    ASSERT_TRUE(meters[0] && meters[1] && meters[0]->GetValue() && meters[1]->GetValue());
    MRect area{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
    for (MValueControl* meter : meters)
    {
        const MSize size = meter->GetEffectiveSize();
        area = MRect{std::min(area.left, meter->position.x), std::min(area.top, meter->position.y),
                     std::max(area.right, meter->position.x + size.width - 1),
                     std::max(area.bottom, meter->position.y + size.height - 1)};
    }

    std::vector<float> in(2 * 512), out(2 * 512);
    float* ins[2] = {in.data(), in.data() + 512};
    float* outs[2] = {out.data(), out.data() + 512};
    // Blocks on the audio thread, then the editor's timer step; the segments each meter lights.
    auto play = [&](double amplitude, int blocks) {
        for (size_t i = 0; i < 512; ++i)
            in[i] = in[512 + i] = float(amplitude * std::sin(2 * M_PI * 100.0 * double(i) / 48000.0));
        std::atomic<int64_t> allocations{0};
        std::thread audio([&] {
            host.ProcessAudio(ins, outs, 512);
            thrumwell::test::AllocationCounter counter;
            for (int b = 1; b < blocks; ++b)
                host.ProcessAudio(ins, outs, 512);
            allocations = counter.Allocations();
        });
        audio.join();
        if (thrumwell::test::AllocationCountingAvailable())
        {
            EXPECT_EQ(allocations.load(), 0);
        }
        system.Pump();
        editor.dirtyRect = MRect{0, 0, -1, -1};
        editor.Refresh();
        std::vector<int32_t> lit;
        for (MValueControl* meter : meters)
            lit.push_back(int32_t(std::lround(meter->GetValue()->GetNormalized() * segments)));
        return lit;
    };
    const std::vector<int32_t> loud = play(std::pow(10.0, -12.0 / 20.0), 80);
    const MRect dirty = editor.dirtyRect;
    ASSERT_FALSE(dirty.IsEmpty()) << "the meters moved and were repainted";
    EXPECT_GE(dirty.left, area.left);
    EXPECT_GE(dirty.top, area.top);
    EXPECT_LE(dirty.right, area.right);
    EXPECT_LE(dirty.bottom, area.bottom) << "only the meters are repainted";
    const std::vector<int32_t> quiet = play(0.0, 200);
    for (size_t k = 0; k < 2; ++k)
    {
        EXPECT_GT(loud[k], quiet[k]) << "meter " << k << " falls back at silence";
        EXPECT_GT(loud[k], 0);
        EXPECT_LT(loud[k], segments);
        EXPECT_NE(quiet[k], segments / 2) << "meter " << k << " is not stuck at half";
    }
    plugin->CloseEditor();
    system.DestroyForeignWindow(parent);
}

namespace
{
// A second instance beside the fixture's, as the fixture makes it.
struct SecondInstance
{
    SecondInstance()
    {
        plugin = new CustomPlugin(MInstanceDescriptor{nullptr, "Thrumwell", "Effects"});
        host.AttachPlugin(plugin, "VST3");
        host.SetSampleRate(48000);
        host.SetChannelCounts(2, 2);
        host.UpdateSetup(false);
    }
    editortest::EditHost host;
    CustomPlugin* plugin = nullptr;
};

// Every module's in and out meters, then the two meter macros ("Meter In", "Meter Out").
std::vector<double> MeterReadings(CustomPlugin& plugin)
{
    std::vector<double> readings;
    for (int32_t i = 0; i < plugin.GetProcessorListCount(); ++i)
    {
        const MAudioPluginWithFX::Processor& p = plugin.GetProcessorAt(i);
        for (double v : {p.meterIn.value.GetNumber(), p.meterInDB.value.GetNumber(),
                         p.meterOut.value.GetNumber(), p.meterOutDB.value.GetNumber()})
            readings.push_back(v);
    }
    readings.push_back(plugin.GetMacros()[6].GetValue());
    readings.push_back(plugin.GetMacros()[7].GetValue());
    return readings;
}

// The same noise blocks (their level changing from block to block) into two instances, which
// must sound the same; after each block, check runs.
struct TwoInstancePlayer
{
    static constexpr int32_t n = 64;
    std::vector<float> in = std::vector<float>(2 * n), out = std::vector<float>(2 * n);
    float* ins[2] = {in.data(), in.data() + n};
    float* outs[2] = {out.data(), out.data() + n};
    uint32_t seed = 1;
    int block = 0;
    template <class Check>
    void Play(MAudioPluginInterface& a, MAudioPluginInterface& b, int blocks, Check check)
    {
        for (int k = 0; k < blocks; ++k, ++block)
        {
            const float level = 0.05f + 0.9f * float((block * 7) % 11) / 10.0f;
            for (float& x : in)
            {
                seed = seed * 1664525u + 1013904223u;
                x = level * (float(seed >> 8) / float(1u << 23) - 1.0f);
            }
            const std::vector<float> source = in;
            a.ProcessAudio(ins, outs, n);
            const std::vector<float> first = out;
            in = source;
            b.ProcessAudio(ins, outs, n);
            ASSERT_EQ(out, first) << "block " << block;
            check();
        }
    }
};
} // namespace

// With the editor showing from the start, every module meter and both meter macros move
// block by block exactly as in an instance whose meters are read throughout.
TEST_F(ProductEditor, MetersMoveAsEverWhileTheEditorShows)
{
    SecondInstance reference;
    reference.plugin->GetMacros().AddMeterReader();
    ASSERT_TRUE(plugin->CreateEditor());
    MWindowSystemHeadless& system = System();
    const MNativeHandle parent = system.CreateForeignWindow(MRect{0, 0, 799, 639}, 0, true);
    ASSERT_TRUE(plugin->OpenEditor(parent));
    ASSERT_TRUE(plugin->GetMacros().MetersFollowed());
    MValueControl* shown = dynamic_cast<MValueControl*>(Editor().FindControl(MString("8")));
    ASSERT_TRUE(shown && shown->GetValue());
    const std::vector<double> first = MeterReadings(*plugin);
    TwoInstancePlayer player;
    player.Play(reference.host, host, 40, [&] {
        ASSERT_EQ(MeterReadings(*plugin), MeterReadings(*reference.plugin)) << "block " << player.block;
    });
    EXPECT_NE(MeterReadings(*plugin), first) << "the meters moved";
    Editor().Refresh();
    EXPECT_EQ(shown->GetValue()->GetNormalized(), reference.plugin->GetMacros()[7].GetValue());
    plugin->CloseEditor();
    system.DestroyForeignWindow(parent);
}

// While nothing shows the meters the blocks leave the module meters and the meter macros
// alone (the sound and the state stay the same). An editor that opens shows them at their
// first readings, as a new instance does, and from its first block on they move as in an
// instance whose meters were restarted at that block; so after every closing. The audio
// thread allocates nothing while the editor opens and closes beside it.
TEST_F(ProductEditor, MetersNobodyShowsCostNoBlockWorkAndStartAfreshWhenShown)
{
    SecondInstance reference;
    ProductMacroSet& followed = reference.plugin->GetMacros();
    ProductMacroSet& alone = plugin->GetMacros();
    followed.AddMeterReader();
    EXPECT_FALSE(alone.MetersFollowed()) << "no editor, and no macro reads a meter";
    const std::vector<double> first = MeterReadings(*plugin);
    ASSERT_EQ(first, MeterReadings(*reference.plugin));
    TwoInstancePlayer player;
    player.Play(reference.host, host, 40, [&] {
        ASSERT_EQ(MeterReadings(*plugin), first) << "no block fed an unread meter, block " << player.block;
    });
    EXPECT_NE(MeterReadings(*reference.plugin), first) << "the read meters moved";
    MBuffer saved, expected;
    ASSERT_TRUE(reference.host.GetChunk(expected));
    ASSERT_TRUE(host.GetChunk(saved));
    ASSERT_EQ(saved.GetSize(), expected.GetSize());
    EXPECT_EQ(std::memcmp(saved.GetData(), expected.GetData(), size_t(saved.GetSize())), 0)
        << "the same state";

    ASSERT_TRUE(plugin->CreateEditor());
    MWindowSystemHeadless& system = System();
    const MNativeHandle parent = system.CreateForeignWindow(MRect{0, 0, 799, 639}, 0, true);
    MValueControl* shown = dynamic_cast<MValueControl*>(Editor().FindControl(MString("8")));
    ASSERT_TRUE(shown && shown->GetValue());
    for (int round = 0; round < 3; ++round)
    {
        ASSERT_TRUE(plugin->OpenEditor(parent));
        EXPECT_TRUE(alone.MetersFollowed());
        EXPECT_EQ(MeterReadings(*plugin), first) << "round " << round << ": the first readings, not old ones";
        EXPECT_EQ(shown->GetValue()->GetNormalized(), first.back()) << "the first paint shows them";
        // The reference's meters start again at the same block.
        followed.RemoveMeterReader();
        followed.AddMeterReader();
        player.Play(reference.host, host, 25, [&] {
            ASSERT_EQ(MeterReadings(*plugin), MeterReadings(*reference.plugin))
                << "round " << round << ", block " << player.block;
        });
        EXPECT_NE(MeterReadings(*plugin), first);
        plugin->CloseEditor();
        EXPECT_FALSE(alone.MetersFollowed());
        const std::vector<double> closed = MeterReadings(*plugin);
        player.Play(reference.host, host, 10, [&] { ASSERT_EQ(MeterReadings(*plugin), closed); });
    }

    // While the editor shows, the blocks only try the meter macros' locks: held elsewhere, they
    // hold up no block.
    ASSERT_TRUE(plugin->OpenEditor(parent));
    std::future<void> blocks;
    {
        std::lock_guard<MTableLock> in(alone[6].lock), out(alone[7].lock);
        blocks = std::async(std::launch::async, [&] {
            for (int b = 0; b < 50; ++b)
                host.ProcessAudio(player.ins, player.outs, player.n);
        });
        EXPECT_EQ(blocks.wait_for(std::chrono::seconds(10)), std::future_status::ready) << "a block waited";
    }
    blocks.get();
    plugin->CloseEditor();

    // Readers come and go beside the audio thread.
    std::atomic<bool> stop{false};
    std::atomic<int64_t> allocations{0};
    std::atomic<int> blocksPlayed{0};
    std::thread audio([&] {
        host.ProcessAudio(player.ins, player.outs, player.n);
        thrumwell::test::AllocationCounter counter;
        while (!stop.load() || blocksPlayed.load() < 200)
        {
            host.ProcessAudio(player.ins, player.outs, player.n);
            ++blocksPlayed;
        }
        allocations = counter.Allocations();
    });
    for (int i = 0; i < 20; ++i)
    {
        ASSERT_TRUE(plugin->OpenEditor(parent));
        plugin->CloseEditor();
    }
    stop = true;
    audio.join();
    if (thrumwell::test::AllocationCountingAvailable())
    {
        EXPECT_EQ(allocations.load(), 0);
    }
    system.DestroyForeignWindow(parent);
}

TEST_F(ProductEditor, ClosingKeepsTheRootAndReopeningReusesIt)
{
    ASSERT_TRUE(plugin->CreateEditor());
    MWindowSystemHeadless& system = System();
    const MNativeHandle parent = system.CreateForeignWindow(MRect{0, 0, 799, 639}, 0, true);
    ASSERT_TRUE(plugin->OpenEditor(parent));
    MEditorRoot* root = plugin->GetEditorRoot();
    MPluginEditor& editor = Editor();
    const editortest::TestMacro link{editor, 3};
    link.Set(0.25);
    std::vector<MControl*> controls;
    for (const MPluginEditor::Placement& placement : editor.placements)
        controls.push_back(placement.control);
    const size_t windowsOpen = system.windows.size();
    for (int i = 0; i < 5; ++i)
    {
        plugin->CloseEditor();
        EXPECT_FALSE(root->HasNativeWindow());
        EXPECT_FALSE(plugin->IsEditorOpen());
        EXPECT_EQ(system.windows.size(), windowsOpen - 1) << "the native window went";
        ASSERT_TRUE(plugin->OpenEditor(parent));
        EXPECT_EQ(plugin->GetEditorRoot(), root);
        EXPECT_TRUE(plugin->IsEditorOpen());
        EXPECT_EQ(system.windows.size(), windowsOpen);
    }
    ASSERT_EQ(editor.placements.size(), controls.size());
    for (size_t i = 0; i < controls.size(); ++i)
        EXPECT_EQ(editor.placements[i].control, controls[i]) << "the controls are the same objects";
    EXPECT_NEAR(link.GetValue(), 0.25, 1e-9);
    plugin->CloseEditor();
    plugin->CloseEditor(); // a second close does nothing
    system.DestroyForeignWindow(parent);
}

TEST_F(ProductEditor, AKnobDragMovesTheMacroTellsTheHostAndChangesTheAudio)
{
    ASSERT_TRUE(plugin->CreateEditor());
    MWindowSystemHeadless& system = System();
    const MNativeHandle parent = system.CreateForeignWindow(MRect{0, 0, 799, 639}, 0, true);
    ASSERT_TRUE(plugin->OpenEditor(parent));
    MPluginEditor& editor = Editor();
    system.Pump();
    // The Sub knob (macro 4) at (1119, 696) of the reference image, 85 pixels: its centre in the
    // window at scale 0.5.
    const int32_t x = std::lrint((1119 + 42) * 0.5), y = std::lrint((696 + 42) * 0.5);
    const editortest::TestMacro link{editor, 3};
    const double before = link.GetValue();
    const int32_t row = plugin->FindParameterIndex(&plugin->GetMacros()[3].row);

    std::vector<float> in(2 * 512), out(2 * 512);
    for (size_t i = 0; i < 512; ++i)
        in[i] = in[512 + i] = float(0.5 * std::sin(2 * M_PI * 41.2 * double(i) / 48000.0));
    float* ins[2] = {in.data(), in.data() + 512};
    float* outs[2] = {out.data(), out.data() + 512};
    auto energy = [&] {
        double e = 0;
        for (int block = 0; block < 40; ++block)
        {
            host.ProcessAudio(ins, outs, 512);
            if (block >= 30)
                for (float v : out)
                    e += double(v) * v;
        }
        return e;
    };
    const double quiet = energy();

    // Audio runs on its own thread while the knob is dragged and the editor closes and opens.
    std::atomic<bool> run{true};
    std::atomic<int64_t> allocations{0};
    std::thread audio([&] {
        std::vector<float> i2(in), o2(out);
        float* a[2] = {i2.data(), i2.data() + 512};
        float* b[2] = {o2.data(), o2.data() + 512};
        host.ProcessAudio(a, b, 512);
        thrumwell::test::AllocationCounter counter;
        while (run.load())
            host.ProcessAudio(a, b, 512);
        allocations = counter.Allocations();
    });
    MControl* window = &editor;
    system.InjectMove(window, x, y);
    system.InjectButton(window, 0, true, x, y);
    system.Pump();
    for (int step = 1; step <= 10; ++step)
    {
        system.InjectMove(window, x, y - step * 2);
        system.Pump();
    }
    system.InjectButton(window, 0, false, x, y - 20);
    system.Pump();
    for (int i = 0; i < 3; ++i)
    {
        plugin->CloseEditor();
        ASSERT_TRUE(plugin->OpenEditor(parent));
        system.Pump();
    }
    run = false;
    audio.join();
    if (thrumwell::test::AllocationCountingAvailable())
    {
        EXPECT_EQ(allocations.load(), 0) << "the audio thread allocated while the editor was used";
    }

    // Up by 20 pixels: the macro rises, short of its end.
    EXPECT_GT(link.GetValue(), before + 0.05);
    EXPECT_LT(link.GetValue(), 0.999);
    ASSERT_GE(host.calls.size(), 3u);
    EXPECT_EQ(host.calls.front(), "begin " + std::to_string(row));
    EXPECT_EQ(host.calls.back(), "end " + std::to_string(row));
    int begins = 0, ends = 0;
    for (const std::string& call : host.calls)
    {
        begins += call.rfind("begin", 0) == 0;
        ends += call.rfind("end", 0) == 0;
        if (call.rfind("perform", 0) == 0)
        {
            EXPECT_EQ(call, "perform " + std::to_string(row));
        }
    }
    EXPECT_EQ(begins, 1);
    EXPECT_EQ(ends, 1);
    // The Sub macro adds the sub-bass generator's output: more energy below the input's note.
    const double loud = energy();
    EXPECT_NE(loud, quiet);
    system.DestroyForeignWindow(parent);
}

// A host that saves and loads the state on a thread of its own while it answers a gesture of
// the editor, and waits for that thread there (as a host that holds its lock around setState
// does): the editor's idle, where the drag runs, calls the host only after letting go of what
// a save or a load waits for.
TEST_F(ProductEditor, AGestureMayWaitForASaveAndALoadOnAnotherThread)
{
    ASSERT_TRUE(plugin->CreateEditor());
    const MNativeHandle parent = OpenInHostWindow();
    ASSERT_NE(parent, 0u);
    MWindowSystemHeadless& system = System();
    MPluginEditor& editor = Editor();
    const std::thread::id gui = std::this_thread::get_id();
    int32_t answered = 0, stuck = 0;
    std::vector<std::future<bool>> late; // a stuck job ends once the editor lets go
    host.onGesture = [&] {
        // Only the GUI thread's gestures; a load ends open gestures on its own thread.
        if (std::this_thread::get_id() != gui || stuck > 0)
            return;
        auto job = std::async(std::launch::async, [&] {
            MBuffer chunk;
            return host.GetChunk(chunk) && host.LoadSettings(chunk.GetData(), chunk.GetSize());
        });
        if (job.wait_for(std::chrono::seconds(1)) != std::future_status::ready)
        {
            ++stuck;
            late.push_back(std::move(job));
            return;
        }
        EXPECT_TRUE(job.get());
        ++answered;
    };
    // The Sub knob, dragged up by 20 pixels with every step delivered by the editor's idle.
    const int32_t x = std::lrint((1119 + 42) * 0.5), y = std::lrint((696 + 42) * 0.5);
    MControl* window = &editor;
    system.InjectMove(window, x, y);
    system.InjectButton(window, 0, true, x, y);
    plugin->IdleEditor();
    for (int step = 1; step <= 10; ++step)
    {
        system.InjectMove(window, x, y - step * 2);
        plugin->IdleEditor();
    }
    system.InjectButton(window, 0, false, x, y - 20);
    plugin->IdleEditor();
    host.onGesture = nullptr;
    for (auto& job : late)
        job.wait();

    EXPECT_EQ(stuck, 0) << "a gesture was sent while the editor held what a load waits for";
    EXPECT_GE(answered, 3); // the drag's begin, values and end
    plugin->CloseEditor();
    system.DestroyForeignWindow(parent);
}

namespace
{
std::string StoredEditorSize(CustomPlugin& plugin)
{
    MXMLItem tree(MString("Thrumwellsettings"));
    MStoreContext context{MStoreContext::Save, &tree};
    EXPECT_TRUE(plugin.StoreLock(context, true, true));
    return Str(tree.GetAttributeText(MXMLKey(MString("EditorSize2")), MString()));
}

void LoadEditorSize(CustomPlugin& plugin, const char* text)
{
    MXMLItem tree(MString("Thrumwellsettings"));
    tree.SetAttributeText(MXMLKey(MString("EditorSize2")), MString::FromCString(text));
    MStoreContext context{0, &tree};
    EXPECT_TRUE(plugin.StoreLock(context, true, true));
}
} // namespace

// Every zoom row of the menu, with the editor open in a host window: the host is asked for the
// size, the editor's window takes it whole (200 % shrunk to the work area at its aspect) and
// the state stores it.
TEST_F(ProductEditor, ZoomRowsAskTheHostAndTheStateStoresTheSize)
{
    ASSERT_TRUE(plugin->CreateEditor());
    MWindowSystemHeadless& system = System();
    const MNativeHandle parent = OpenInHostWindow();
    ASSERT_NE(parent, 0u);
    MPluginEditor& editor = Editor();
    struct Row
    {
        int32_t code, width, height;
    } rows[] = {{3, 1200, 960}, {0, 400, 320}, {4, 1300, 1040}, {1, 600, 480}, {2, 800, 640}};
    for (const Row& row : rows)
    {
        host.sizes.clear();
        editor.OnMenuCommand(MPluginEditor::MenuSize50 + row.code);
        system.Pump();
        ASSERT_FALSE(host.sizes.empty()) << "row " << row.code << ": the host was not asked";
        EXPECT_EQ(host.sizes.back(), std::make_pair(row.width, row.height)) << row.code;
        const MWindowSystemHeadless::Window* window = system.FindWindow(&editor);
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(window->bounds.Width(), row.width) << row.code;
        EXPECT_EQ(window->bounds.Height(), row.height) << row.code;
        EXPECT_EQ(editor.imageRect.Width(), row.width) << "nothing cropped";
        int32_t w = 0, h = 0;
        ASSERT_TRUE(plugin->GetEditorSize(w, h));
        EXPECT_EQ(std::make_pair(w, h), std::make_pair(row.width, row.height));
        EXPECT_EQ(StoredEditorSize(*plugin), std::to_string(row.width) + "," + std::to_string(row.height));
    }
    plugin->CloseEditor();
    system.DestroyForeignWindow(parent);
}

// A stored size from a state opens the editor at that size, never below its minimum (half the
// natural size), also when the state comes after the editor was first made; a state loaded
// while the editor shows resizes it and asks the host.
TEST_F(ProductEditor, AStoredSizeOpensTheEditorAtLeastAtItsMinimum)
{
    struct Case
    {
        const char* stored;
        int32_t width, height;
    } cases[] = {{"1,1", 400, 320},
                 {"10,10", 400, 320},
                 {"1200;960", 1200, 960},
                 {"300,800", 400, 320},
                 {"1000,800", 1000, 800}};
    for (const Case& c : cases)
    {
        LoadEditorSize(*plugin, c.stored);
        ASSERT_TRUE(plugin->CreateEditor()); // the first case's size is the first build's
        const MNativeHandle parent = OpenInHostWindow();
        ASSERT_NE(parent, 0u) << c.stored;
        int32_t w = 0, h = 0;
        ASSERT_TRUE(plugin->GetEditorSize(w, h));
        EXPECT_EQ(w, c.width) << c.stored;
        EXPECT_EQ(h, c.height) << c.stored;
        plugin->CloseEditor();
        System().DestroyForeignWindow(parent);
    }
    const MNativeHandle parent = OpenInHostWindow();
    host.sizes.clear();
    LoadEditorSize(*plugin, "1200,960");
    Editor().Refresh();
    System().Pump();
    ASSERT_FALSE(host.sizes.empty());
    EXPECT_EQ(host.sizes.back(), std::make_pair(1200, 960));
    plugin->CloseEditor();
    System().DestroyForeignWindow(parent);
}

// A host asks the size before it opens: the answer is the open's, a stored size from a state
// included, and no root is left behind for the instance's end on whatever thread.
TEST_F(ProductEditor, ASizeQueryBeforeTheOpenLeavesNoRoot)
{
    const char* stored[] = {nullptr, "1000,800", "300,800", nullptr};
    for (const char* text : stored)
    {
        if (text)
            LoadEditorSize(*plugin, text);
        int32_t w = 0, h = 0, again = 0, againH = 0;
        ASSERT_TRUE(plugin->GetEditorSize(w, h));
        ASSERT_TRUE(plugin->GetEditorSize(again, againH));
        EXPECT_EQ(plugin->GetEditorRoot(), nullptr);
        EXPECT_EQ(std::make_pair(again, againH), std::make_pair(w, h));
        ASSERT_TRUE(plugin->CreateEditor()); // the window system comes with a root
        const MNativeHandle parent = OpenInHostWindow();
        ASSERT_NE(parent, 0u);
        int32_t openW = 0, openH = 0;
        ASSERT_TRUE(plugin->GetEditorSize(openW, openH));
        EXPECT_EQ(std::make_pair(openW, openH), std::make_pair(w, h)) << (text ? text : "none stored");
        plugin->CloseEditor();
        System().DestroyForeignWindow(parent);
        plugin->DestroyPluginWindow();
    }
}

TEST_F(ProductEditor, ResizingReportsToTheHostOnceAndKeepsTheAspect)
{
    ASSERT_TRUE(plugin->CreateEditor());
    MWindowSystemHeadless& system = System();
    const MNativeHandle parent = system.CreateForeignWindow(MRect{0, 0, 799, 639}, 0, true);
    ASSERT_TRUE(plugin->OpenEditor(parent));
    // A host that asks first is given the nearest zoom step, at the background's aspect.
    struct Ask
    {
        int32_t width, height, expectedWidth, expectedHeight;
    } asks[] = {{1100, 0, 1200, 960},
                {900, 900, 800, 640},
                {700, 1, 600, 480},
                {100, 100, 400, 320},
                {5000, 4000, 1600, 1280}};
    for (const Ask& a : asks)
    {
        int32_t w = a.width, h = a.height;
        ASSERT_TRUE(plugin->ConstrainEditorSize(w, h));
        EXPECT_EQ(w, a.expectedWidth) << a.width;
        EXPECT_EQ(h, a.expectedHeight) << a.width;
    }
    int32_t w = 0, h = 0;
    host.sizes.clear();
    w = 1000, h = 800;
    ASSERT_TRUE(plugin->ResizeEditor(w, h));
    ASSERT_TRUE(plugin->ResizeEditor(w, h));
    int reported = 0;
    for (const auto& s : host.sizes)
        reported += s == std::make_pair(1000, 800);
    EXPECT_EQ(reported, 1);
    plugin->CloseEditor();
    system.DestroyForeignWindow(parent);
}

// A click leaves the bypass switch as it is: a focus mark would be drawn round it in the style's
// colour, and one in the skin's accent reads as bypass on. Focus moved by the keyboard shows a
// mark, and that one is not the on state's colour. What the window shows is checked, the
// switch's box along its edge, where the mark lies.
TEST_F(ProductEditor, AClickedSwitchShowsNoFocusMarkAndTheKeyboardsIsNotItsOnColour)
{
    ASSERT_TRUE(plugin->CreateEditor());
    MWindowSystemHeadless& system = System();
    const MNativeHandle parent = OpenInHostWindow();
    ASSERT_NE(parent, 0u);
    MPluginEditor& editor = Editor();
    MControl* bypass = editor.FindControl(MString("bypass"));
    ASSERT_NE(bypass, nullptr);
    const MPoint at = bypass->windowPosition;
    const MSize size = bypass->GetEffectiveSize();
    const int32_t edge = 3;
    // The pixels of the box as shown, the pointer away (no hover look); with onlyEdge those of
    // its edge.
    const auto shown = [&](bool onlyEdge) {
        system.InjectMove(&editor, 790, 630);
        system.Pump();
        editor.FlushInvalidation();
        system.Pump();
        const MBitmap& front = system.FindWindow(&editor)->front;
        std::vector<MColor> pixels;
        for (int32_t y = 0; y < size.height; ++y)
            for (int32_t x = 0; x < size.width; ++x)
                if (!onlyEdge || x < edge || y < edge || x >= size.width - edge || y >= size.height - edge)
                    pixels.push_back(front.Pixel(at.x + x, at.y + y));
        return pixels;
    };
    const auto shownEdge = [&] { return shown(true); };
    const auto click = [&](MPoint p) {
        system.InjectMove(&editor, p.x, p.y);
        system.InjectButton(&editor, 0, true, p.x, p.y);
        system.InjectButton(&editor, 0, false, p.x, p.y);
        system.Pump();
    };
    const auto arrow = [&](int32_t key) {
        EXPECT_TRUE(plugin->HandleEditorKey(MInputEvent::KeyDown, key, 0));
        plugin->HandleEditorKey(MInputEvent::KeyUp, key, 0);
    };
    const MPoint centre{at.x + size.width / 2, at.y + size.height / 2};
    const auto differing = [](const std::vector<MColor>& a, const std::vector<MColor>& b) {
        std::vector<MColor> out;
        for (size_t i = 0; i < a.size(); ++i)
            if (std::abs(a[i].r - b[i].r) > 2 || std::abs(a[i].g - b[i].g) > 2 ||
                std::abs(a[i].b - b[i].b) > 2)
                out.push_back(a[i]);
        return out;
    };

    const std::vector<MColor> restBox = shown(false), rest = shownEdge();
    click(centre);
    ASSERT_TRUE(plugin->IsBypassed());
    ASSERT_TRUE(bypass->HasFocus());
    // The on state's colour: the most saturated of what the on state lights.
    uint8_t onHue = 0, best = 0;
    for (const MColor& c : differing(shown(false), restBox))
    {
        uint8_t h = 0, sat = 0, v = 0;
        MColor::ToHSV(c, h, sat, v);
        if (sat > best)
            best = sat, onHue = h;
    }
    ASSERT_GT(best, 128) << "the on state lights a colour";
    const auto onColoured = [&](const std::vector<MColor>& pixels) {
        int32_t n = 0;
        for (const MColor& c : pixels)
        {
            uint8_t h = 0, sat = 0, v = 0;
            MColor::ToHSV(c, h, sat, v);
            n += sat > 64 && std::min<int32_t>(uint8_t(h - onHue), uint8_t(onHue - h)) < 12;
        }
        return n;
    };

    click(centre);
    ASSERT_FALSE(plugin->IsBypassed());
    ASSERT_TRUE(bypass->HasFocus());
    const std::vector<MColor> clicked = shownEdge();
    EXPECT_EQ(onColoured(differing(clicked, rest)), 0)
        << "off and focused by the click, it shows the on colour";
    EXPECT_TRUE(differing(clicked, rest).empty()) << "a click leaves no mark";

    // Away along the tab ring and back: the keyboard's focus shows.
    arrow(MVirtualKey::Right);
    arrow(MVirtualKey::Left);
    ASSERT_TRUE(bypass->HasFocus());
    const std::vector<MColor> keyed = differing(shownEdge(), rest);
    EXPECT_GT(int32_t(keyed.size()), size.width) << "the keyboard's focus is marked";
    EXPECT_EQ(onColoured(keyed), 0) << "the mark is not the on state's colour";
    // A click where nothing takes the focus takes the mark off again.
    click(MPoint{20, 620});
    EXPECT_TRUE(differing(shownEdge(), rest).empty());

    plugin->CloseEditor();
    system.DestroyForeignWindow(parent);
}
