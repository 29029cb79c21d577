// Two interactive costs of the standard controls in the software drawer at display scale 1.5:
// one page of a 10,000-item list box scrolled and repainted, and one keystroke (insert, lines
// rebuilt, repaint) in a multi-line edit holding 100 KB of wrapped text. The anchor is copying
// the pixels of the painted area once (memcpy of the same bytes); "ours_ms" stands beside
// "budget_ms", one 60 Hz frame.

#include "AnchorRatio.h"

#include "graphics/drawer/MDrawerToMBitmap.h"
#include "graphics/raster/MBitmap.h"
#include "gui/controls/edit/MEdit.h"
#include "gui/controls/lists/MListBox.h"
#include "gui/controls/lists/MListItemStores.h"
#include "gui/controls/scrolling/MScrollBar.h"
#include "gui/framework/painting/MControlDrawer.h"
#include "gui/styles/MTexturedStyle.h"
#include "windowing/headless/MWindowSystemHeadless.h"
#include "windowing/module/MWindowsModule.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{
constexpr double kScale = 1.5;
constexpr double kFrameMs = 1000.0 / 60.0;

struct Gui
{
    Gui()
    {
        system = new MWindowSystemHeadless();
        module.InitGUISubsystem(nullptr, nullptr, system);
        root = MControl::CreateRoot(&module);
        style = std::make_unique<MTexturedStyle>();
        style->displayScale = kScale;
        style->ReadElements(nullptr);
        window = new MControl(root.get(), MString("Bench"));
        window->style = style.get();
    }
    ~Gui()
    {
        delete window;
        style.reset();
        root.reset();
    }
    // Paints a control's look and content into the target.
    static void Paint(MControl* control, MBitmap& target)
    {
        MDrawerToMBitmap drawer(&target);
        drawer.SetClipRect(MRect{0, 0, target.GetWidth() - 1, target.GetHeight() - 1});
        MControlDrawer painter(&drawer, MPoint{0, 0}, control->size, control, control->GetVisualState(), 0);
        if (control->PaintLook(painter))
            control->PaintContent(painter);
    }

    MWindowsModule module{MString("Controls Bench")};
    MWindowSystemHeadless* system = nullptr;
    std::unique_ptr<MControl> root;
    std::unique_ptr<MTexturedStyle> style;
    MControl* window = nullptr;
};

template <typename Step> void Report(benchmark::State& state, const char* name, MBitmap& target, Step step)
{
    std::vector<MColor> copy(size_t(target.GetWidth()) * size_t(target.GetHeight()));
    const auto anchor = [&] {
        std::memcpy(copy.data(), target.GetPixels(), copy.size() * sizeof(MColor));
        benchmark::DoNotOptimize(copy.data());
    };
    for (auto _ : state)
        step();
    // A look at what was painted: THRUMWELL_DUMP_PNG=prefix writes <prefix><benchmark>.png.
    if (const char* prefix = std::getenv("THRUMWELL_DUMP_PNG"))
        target.SavePNG(MString::FromCString((std::string(prefix) + name + ".png").c_str()));
    ReportAnchorRatio(state, step, anchor);
    state.counters["ours_ms"] = state.counters["ours_ns"] / 1e6;
    state.counters["budget_ms"] = kFrameMs;
}

void BM_ListScrollAndRepaint(benchmark::State& state)
{
    Gui gui;
    auto* list = new MListBox(gui.window, MString("List"));
    auto* store = new MListItemStore(true);
    for (int32_t i = 0; i < 10000; ++i)
        store->Add(new MListTextItem(MString::FromCString(("Preset " + std::to_string(i) + " - Sub bass").c_str())));
    list->SetItemSource(store, true);
    list->size = MSize{int32_t(300 * kScale), int32_t(400 * kScale)};
    list->UpdatePosition();
    MBitmap target(list->size);
    MScrollBar* bar = list->GetScrollBar();
    int32_t position = 0;
    Report(state, "list", target, [&] {
        position += bar->GetPage();
        if (position > bar->GetMaximum() - bar->GetPage())
            position = 0;
        bar->SetPosition(position, true);
        Gui::Paint(list, target);
    });
}

void BM_KeystrokeIn100KBText(benchmark::State& state)
{
    Gui gui;
    std::string text;
    while (text.size() < 100 * 1024)
        text += "The sub-bass generator adds an octave below the fundamental of the bass. ";
    auto* edit = new MEdit(gui.window, MString("Edit"), MString::FromCString(text.c_str()), false);
    edit->SetMultiLine(true);
    edit->size = MSize{int32_t(500 * kScale), int32_t(300 * kScale)};
    edit->UpdatePosition();
    edit->SetCursorPos(50 * 1024);
    MBitmap target(edit->size);
    bool add = true;
    Report(state, "edit", target, [&] {
        // Type a character, then take it back: the text keeps its size.
        MInputEvent e;
        e.target = edit;
        if (add)
        {
            e.type = MInputEvent::Character;
            e.character = 'x';
        }
        else
        {
            e.type = MInputEvent::KeyDown;
            e.key = MVirtualKey::Back;
        }
        add = !add;
        edit->OnEvent(e);
        edit->ScrollToCaret();
        Gui::Paint(edit, target);
    });
}
} // namespace

BENCHMARK(BM_ListScrollAndRepaint)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_KeystrokeIn100KBText)->Unit(benchmark::kMillisecond)->Iterations(20);
