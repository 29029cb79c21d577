// 100 knobs and 100 buttons painted with the built-in style at display scale 1.5 through the
// software drawer into one window bitmap (the goal: under 4 ms a paint), against the anchor,
// memcpy of the same window's pixels.

#include "AnchorRatio.h"
#include "graphics/drawer/MDrawerToMBitmap.h"
#include "graphics/raster/MBitmap.h"
#include "graphics/text/MFont.h"
#include "gui/framework/control/MControl.h"
#include "gui/framework/painting/MControlDrawer.h"
#include "gui/styles/MTexturedStyle.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace
{
// The knob position is the control's address modulo 97, divided by 96, so it lies between 0 and 1
// inclusive: remainder 48 gives 0.5. A control keeps its value while it exists, so repeated paints
// draw the same positions, though they may differ from run to run.
MTexturedStyle::KnobValue Value(MControl* control)
{
    MTexturedStyle::KnobValue v;
    v.hasSource = true;
    v.value = double(reinterpret_cast<uintptr_t>(control) % 97) / 96.0;
    v.label = MString("Gain");
    v.text = MString("-6.0 dB");
    return v;
}

void BM_PaintKnobsAndButtons(benchmark::State& state)
{
    MFont::InitializeLibrary();
    {
        // Style, window, bitmap and drawer live in this inner block, so they are destroyed before
        // ShutdownLibrary runs after it.
        MTexturedStyle style;
        style.displayScale = 1.5;
        style.ReadElements(nullptr);
        auto root = MControl::CreateRoot(nullptr);
        MControl window(root.get(), MString("W"));
        window.style = &style;
        const MSize knob{style.ScaleX(110), style.ScaleY(48)}, button{style.ScaleX(60), style.ScaleY(24)};
        const int32_t columns = 10;
        // Ten rows of knobs above ten rows of buttons; the buttons keep the knobs' column spacing.
        MBitmap target(MSize{columns * knob.width, 10 * knob.height + 10 * button.height});
        target.Fill(MColor::FromRGBA(40, 44, 48));
        MDrawerToMBitmap drawer(&target);
        drawer.SetClipRect(MRect{0, 0, target.GetWidth() - 1, target.GetHeight() - 1});
        struct Placed
        {
            MControl* control;
            MPoint at;
        };
        std::vector<Placed> controls;
        for (int32_t i = 0; i < 200; ++i)
        {
            const bool isKnob = i < 100;
            auto* c = new MControl(&window, MString("C"));
            c->controlType = isKnob ? 14 : 8;
            c->size = isKnob ? knob : button;
            // Both kinds count from 0 within their hundred: i = 137 is button 37, which lands in
            // row 3, column 7, below the knob rows.
            const int32_t row = (i % 100) / columns, column = i % columns;
            const MPoint at = isKnob ? MPoint{column * knob.width, row * knob.height}
                                     : MPoint{column * knob.width, 10 * knob.height + row * button.height};
            controls.push_back({c, at});
        }
        const auto paint = [&] {
            for (const Placed& p : controls)
            {
                MControlDrawer d(&drawer, p.at, p.control->size, p.control, 1, 0);
                // The clip is relative to the control, whose position went in as p.at, and its
                // right and bottom edges are inclusive, hence the - 1.
                d.SetClipRect(MRect{0, 0, p.control->size.width - 1, p.control->size.height - 1});
                style.PaintValueLook(p.control, d, Value(p.control));
            }
        };
        // Allocated once outside the anchor, so only the copying is timed.
        std::vector<MColor> copy(size_t(target.GetWidth()) * size_t(target.GetHeight()));
        const auto anchor = [&] {
            std::memcpy(copy.data(), target.GetPixels(), copy.size() * sizeof(MColor));
            benchmark::DoNotOptimize(copy.data());
        };
        for (auto _ : state)
            paint();
        ReportAnchorRatio(state, paint, anchor);
    }
    MFont::ShutdownLibrary();
}
BENCHMARK(BM_PaintKnobsAndButtons)->Unit(benchmark::kMillisecond);
} // namespace

BENCHMARK_MAIN();
