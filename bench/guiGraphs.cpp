// A 600 x 300 graph editor whose X axis is a time grid of 36,001 marks (36 s in steps of 1 ms,
// labelled by the 0.1 s scale) painted through the software drawer, fully zoomed out and zoomed
// to a tenth (goal: under 2 ms a paint), against the anchor, memcpy of the window's pixels.

#include "AnchorRatio.h"
#include "graphics/drawer/MDrawerToMBitmap.h"
#include "graphics/raster/MBitmap.h"
#include "graphics/text/MFont.h"
#include "gui/controls/scrolling/MZoomer.h"
#include "gui/framework/painting/MControlDrawer.h"
#include "gui/graphs/editor/MGraphEditor.h"
#include "gui/graphs/grid/MGraphGrid.h"
#include "gui/styles/MTexturedStyle.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace
{
void PaintTimeGrid(benchmark::State& state, double viewStart, double viewLength)
{
    MFont::InitializeLibrary();
    {
        MTexturedStyle style;
        style.ReadElements(nullptr);
        auto root = MControl::CreateRoot(nullptr);
        MControl window(root.get(), MString("W"));
        window.style = &style;
        window.size = MSize{600, 300};
        auto* editor = new MGraphEditor(&window, MString("graph"));
        editor->size = window.size;
        editor->UpdatePosition();
        MGraphGrid grid;
        grid.SetTimeMarks(0.0, 36.0, 0.1);
        editor->gridX = &grid;
        editor->GetZoomerX()->SetView(0.0, 1.0, viewStart, viewLength, false);
        editor->OnZoomerChanged();

        MBitmap target(window.size), copy(window.size);
        MDrawerToMBitmap drawer(&target);
        drawer.SetClipRect(MRect{0, 0, 599, 299});
        auto paint = [&]
        {
            MControlDrawer control(&drawer, MPoint{}, editor->size, editor, 1, 0);
            control.SetClipRect(MRect{0, 0, 599, 299});
            editor->PaintContent(control);
        };
        const size_t bytes = size_t(600) * 300 * 4;
        auto anchor = [&]
        {
            std::memcpy(copy.GetPixels(), target.GetPixels(), bytes);
            benchmark::DoNotOptimize(copy.GetPixels());
        };
        for (auto _ : state)
            paint();
        state.counters["marks"] = grid.GetMarkCount();
        ReportAnchorRatio(state, paint, anchor);
    }
    MFont::ShutdownLibrary();
}

void BM_TimeGridFullView(benchmark::State& state)
{
    PaintTimeGrid(state, 0.0, 1.0);
}
void BM_TimeGridZoomedToATenth(benchmark::State& state)
{
    PaintTimeGrid(state, 0.45, 0.1);
}
} // namespace

BENCHMARK(BM_TimeGridFullView)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TimeGridZoomedToATenth)->Unit(benchmark::kMillisecond);
