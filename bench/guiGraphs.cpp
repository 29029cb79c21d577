// A 600 x 300 graph editor whose X axis is a time grid of 36,001 marks (36 s in steps of 1 ms,
// labelled by the 0.1 s scale) painted through the software drawer, fully zoomed out and zoomed
// to a tenth (goal: under 2 ms a paint), against the anchor, memcpy of the window's pixels.

#include "AnchorRatio.h"
#include "GraphEditorRig.h"
#include "gui/controls/scrolling/MZoomer.h"
#include "gui/graphs/grid/MGraphGrid.h"

#include <benchmark/benchmark.h>

namespace
{
void PaintTimeGrid(benchmark::State& state, double viewStart, double viewLength)
{
    GraphEditorRig rig(MSize{600, 300});
    MGraphEditor& editor = *rig.editor;
    editor.UpdatePosition();
    MGraphGrid grid;
    grid.SetTimeMarks(0.0, 36.0, 0.1);
    editor.gridX = &grid;
    editor.GetZoomerX()->SetView(0.0, 1.0, viewStart, viewLength, false);
    editor.OnZoomerChanged();
    auto paint = [&] { rig.PaintWith([&](MControlDrawer& control) { editor.PaintContent(control); }); };
    auto anchor = [&] { rig.Anchor(); };
    for (auto _ : state)
        paint();
    state.counters["marks"] = grid.GetMarkCount();
    ReportAnchorRatio(state, paint, anchor);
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
