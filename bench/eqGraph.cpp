// The EQ shape's stage rebuild at its largest, 32 bands of 17 stages each (goal: under 50 us,
// no allocation after the first), against memcpy of the sections it designs; and one response
// curve of that shape painted at 1000 columns (goal: under 2 ms), against memcpy of the window.

#include "AnchorRatio.h"
#include "GraphEditorRig.h"
#include "dsp/filters/MEqBandStages.h"
#include "dsp/filters/MEqShape.h"
#include "gui/graphs/eq/EqShapeGraph.h"
#include "support/AllocationCounter.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace
{
// Peaks whose 16 harmonics a semitone apart all stay far below Nyquist: 17 stages a band.
void FullShape(MEqShape& eq)
{
    eq.bandCount = 32;
    eq.sampleRate = 48000;
    eq.SyncBandObjects(false);
    for (int32_t i = 0; i < 32; ++i)
    {
        MEqBandSet& b = *eq.bands[size_t(i)];
        b.enabled = true;
        b.type = i % 4;
        b.frequency = std::log10(30.0 + 40 * i);
        b.gain = 3 + i % 7;
        b.harmonicsDepth = 0.99;
        b.harmonicsSemitones = 1;
    }
    eq.SnapAllBands();
}

void BM_StageRebuild32x17(benchmark::State& state)
{
    MEqShape eq;
    FullShape(eq);
    eq.MarkChanged();
    eq.TryUpdateFilters();
    EqShapeGraph probe;
    probe.owner = &eq;
    probe.Refresh();
    const int32_t sections = probe.usedCount;
    std::vector<MEqBandSection> from(size_t(eq.GetSectionCapacity())), to(from.size());
    const size_t bytes = size_t(sections) * sizeof(MEqBandSection);
    auto rebuild = [&] {
        eq.MarkChanged();
        eq.TryUpdateFilters();
    };
    auto anchor = [&] {
        std::memcpy(static_cast<void*>(to.data()), from.data(), bytes);
        benchmark::DoNotOptimize(to.data());
    };
    thrumwell::test::AllocationCounter counter;
    for (auto _ : state)
        rebuild();
    state.counters["allocations"] = double(counter.Allocations());
    state.counters["sections"] = sections;
    ReportAnchorRatio(state, rebuild, anchor);
}

void BM_ResponsePaint1000Columns(benchmark::State& state)
{
    GraphEditorRig rig(MSize{1012, 300});
    MGraphEditor& editor = *rig.editor;
    editor.HideZoomersAndAxes();
    editor.UpdatePosition();
    MEqShape eq;
    FullShape(eq);
    EqShapeGraphCurve curve;
    curve.owner = &eq;
    editor.AddGraph(&curve, false);
    editor.UpdateGraphArea();
    curve.UpdateView(editor);
    auto paint = [&] { rig.PaintWith([&](MControlDrawer& control) { curve.Paint(editor, control); }); };
    auto anchor = [&] { rig.Anchor(); };
    for (auto _ : state)
        paint();
    state.counters["columns"] = curve.GetCurve().GetCount();
    state.counters["stages"] = curve.usedCount;
    ReportAnchorRatio(state, paint, anchor);
    editor.DetachLayer(&curve);
}
} // namespace

BENCHMARK(BM_StageRebuild32x17)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ResponsePaint1000Columns)->Unit(benchmark::kMillisecond);
