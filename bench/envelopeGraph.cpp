// A 100,000-line CSV file imported into an envelope graph (replacing its points; goal: under
// 200 ms, the curve's lock held under 1 ms of it), against the anchor: the same file read with
// fread and every line parsed with strtod into a vector. "lock_max_us" is the longest single
// hold of the curve's exclusive lock over all imports.
//
// One paint of an envelope graph at its maximum point count (a noisy curve, 1000 columns; goal:
// under one frame, 16 ms), against memcpy of the window's pixels.

#include "AnchorRatio.h"
#include "GraphEditorRig.h"
#include "core/threads/MLock.h"
#include "gui/graphs/envelope/MEnvelopeCSV.h"
#include "gui/graphs/envelope/MEnvelopeGraph.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
class TimedLock : public MLock
{
public:
    bool Acquire(bool wait, int32_t mode, bool patient) override
    {
        const bool got = m_lock.Acquire(wait, mode, patient);
        if (got && m_depth++ == 0)
            m_since = std::chrono::steady_clock::now();
        return got;
    }
    void Release(int32_t mode) override
    {
        if (--m_depth == 0)
            longest = std::max(longest, std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() -
                                                                                   m_since)
                                            .count());
        m_lock.Release(mode);
    }
    double longest = 0;

private:
    MCriticalSection m_lock;
    int32_t m_depth = 0;
    std::chrono::steady_clock::time_point m_since;
};

std::string WriteFile(int32_t lines)
{
    const std::string path = "/tmp/thrumwell-envelope-bench-" + std::to_string(getpid()) + ".csv";
    FILE* f = std::fopen(path.c_str(), "wb");
    for (int32_t i = 0; i < lines; ++i)
        std::fprintf(f, "%.6f;%.6f\r\n", double(i) / lines, 0.5 + 0.4 * ((i * 7919) % 1000) / 1000.0);
    std::fclose(f);
    return path;
}

void BM_ImportCSV100k(benchmark::State& state)
{
    const std::string path = WriteFile(100000);
    MEnvelopeGraph graph;
    TimedLock lock;
    graph.GetEnvelope()->lock = &lock;
    const MString file = MString::FromCString(path.c_str());
    std::vector<std::pair<double, double>> parsed;
    auto ours = [&] { benchmark::DoNotOptimize(ImportEnvelopeCSV(graph, file, true)); };
    auto anchor = [&]
    {
        FILE* f = std::fopen(path.c_str(), "rb");
        std::fseek(f, 0, SEEK_END);
        std::string text(size_t(std::ftell(f)), '\0');
        std::fseek(f, 0, SEEK_SET);
        benchmark::DoNotOptimize(std::fread(text.data(), 1, text.size(), f));
        std::fclose(f);
        parsed.clear();
        const char* at = text.c_str();
        while (*at)
        {
            char* end = nullptr;
            const double x = std::strtod(at, &end);
            const double y = std::strtod(end + 1, &end);
            parsed.emplace_back(x, y);
            at = end;
            while (*at == '\r' || *at == '\n')
                ++at;
        }
        benchmark::DoNotOptimize(parsed.data());
    };
    for (auto _ : state)
        ours();
    state.counters["points"] = graph.GetEnvelope()->GetPointCount();
    ReportAnchorRatio(state, ours, anchor);
    state.counters["lock_max_us"] = lock.longest;
    graph.GetEnvelope()->lock = nullptr;
    std::remove(path.c_str());
}

void BM_PaintAtMaximum(benchmark::State& state)
{
    GraphEditorRig rig(MSize{1012, 300});
    MGraphEditor& editor = *rig.editor;
    editor.HideZoomersAndAxes();
    editor.UpdatePosition();
    MEnvelope curve;
    const int32_t n = MEnvelopeGraph::kDefaultMaximumPoints;
    curve.ReservePoints(n);
    for (int32_t i = 0; i < n; ++i)
        curve.AddPoint(MEnvelopePoint(double(i) / (n - 1), 0.5 + 0.45 * std::sin(i * 0.7), 0));
    curve.Update();
    MEnvelopeGraph graph;
    graph.SetEnvelope(&curve, false);
    editor.AddGraph(&graph, false);
    editor.UpdateGraphArea();
    graph.UpdateView(editor);
    auto paint = [&] { rig.PaintWith([&](MControlDrawer& control) { graph.Paint(editor, control); }); };
    auto anchor = [&] { rig.Anchor(); };
    for (auto _ : state)
        paint();
    state.counters["points"] = curve.GetPointCount();
    state.counters["frame_ms"] = 16;
    ReportAnchorRatio(state, paint, anchor);
    editor.DetachLayer(&graph);
}
} // namespace

BENCHMARK(BM_ImportCSV100k)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PaintAtMaximum)->Unit(benchmark::kMillisecond);
