/*
 * Turns the loudness of an audio sample into envelope points. Loading a file fills the sample,
 * analyses it at once and then shows it with a start and an end marker. The analysis takes the
 * peak of each block between the markers, scales the peaks so that the loudest reaches the top of
 * the Y range, and replaces the graph's points. The markers and the setters write into the shared
 * settings first and then report a setting change.
 */
#include "gui/graphs/dialogs/MSampleLevelAnalyzer.h"

#include "core/text/MFormatter.h"
#include "core/threads/MLock.h"
#include "gui/framework/popup/MPopupWindow.h"
#include "gui/framework/services/MGUIServices.h"
#include "gui/graphs/editor/MGraphEditor.h"
#include "gui/graphs/envelope/MEnvelopeGraph.h"
#include "gui/graphs/envelope/MEnvelopeReplace.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
// Rounds a time to a sample index within 0..length - 1; length must be at least 1. At a rate of
// 44100, 0.5 seconds gives 22050.
int64_t SampleIndex(double seconds, double rate, int64_t length)
{
    const double v = std::nearbyint(seconds * rate);
    // The clamp keeps a huge time within what the integer cast can hold, and a NaN or infinite one
    // becomes 0.
    int64_t i = std::isfinite(v) ? int64_t(std::clamp(v, -1e15, 1e15)) : 0;
    i = std::min(i, length - 1);
    return i < 1 ? 0 : i;
}
} // namespace

int32_t AnalyseSampleLevels(MEnvelopeGraph& graph, const MAudioSample& sample,
                            const MSampleLevelSettings& settings, bool* stopped)
{
    if (stopped)
        *stopped = false;
    const int64_t length = sample.GetLength();
    // An empty sample leaves the graph as it is and gives 0 points.
    if (sample.GetChannelCount() < 1 || length < 1)
        return 0;
    const double rate = sample.GetSampleRate();
    const double detail = std::clamp(settings.detail, MSampleLevelAnalyzer::kMinDetail, MSampleLevelAnalyzer::kMaxDetail);
    // At least one sample a block, or the loop would never end.
    const int64_t block = std::max<int64_t>(1, int64_t(std::nearbyint(detail * rate)));
    const int64_t start = SampleIndex(settings.startTime, rate, length);
    const int64_t end = SampleIndex(settings.endTime, rate, length);
    double minX, maxX, minY, maxY;
    {
        MLockGuard guard(graph.GetEnvelopeLock(), true, MLockGuard::Shared);
        graph.GetRange(minX, maxX, minY, maxY);
    }
    const float* data = sample.GetChannel(0);
    std::vector<MEnvelopeNewPoint> points;
    // When end is not after start the loop below does not run, so this factor goes unused even if
    // it is infinite.
    const double r = 1.0 / double(end - start);
    float peak = 0;
    // A negative limit would turn into a huge size_t, so it counts as 0.
    const size_t cap = size_t(std::max(graph.maximumPoints, 0));
    for (int64_t t = start; t < end; t += block)
    {
        // Tested before a block is added, so a curve that fills the limit exactly does not count
        // as stopped.
        if (points.size() >= cap)
        {
            if (stopped)
                *stopped = true;
            break;
        }
        // The final block may run past end, but not past the sample's data.
        const int64_t n = std::min(length - t, block);
        float level = 0;
        for (int64_t k = 0; k < n; ++k)
            level = std::max(level, std::fabs(data[t + k]));
        // A point sits at the start of its block: 1000 samples in blocks of 250 over an X range of
        // 0..1 give 0, 0.25, 0.5 and 0.75. Y holds the raw level for now, as the overall peak is
        // known only after the loop.
        points.push_back({double(t - start) * (maxX - minX) * r + minX, double(level)});
        peak = std::max(peak, level);
    }
    // With a peak of 0.5 and a Y range of 0..1 the scale is 2, so a level of 0.25 ends at 0.5. The
    // lower limit avoids dividing by zero for silence, which puts all points on minY.
    const double scale = (maxY - minY) * (1.0 / std::max(double(peak), 1e-10));
    for (MEnvelopeNewPoint& p : points)
        p.y = p.y * scale + minY;
    ReplaceEnvelopePoints(graph, points);
    return int32_t(points.size());
}

MSampleLevelAnalyzer::MSampleLevelAnalyzer(MControl* owner, MEnvelopeGraph& graph)
    : MControl(MGuiRoot(owner->guiModule), MString("SampleLevelAnalyzer")), m_graph(graph)
{
    CreateWindow(owner, MString("Convert audio level into graph"), 1, MPoint{}, MSize{1, 1}, false);
    auto* load = new MButton(this, MString("File"), MCaptionRef(MString("Load file"), 24));
    load->SetHelp(MString("<name>Load file</name> button lets you select an audio file to analyse."));
    load->onClick.Connect(this, &MSampleLevelAnalyzer::OnLoadClick);
    m_percentGrid.SetPercentMarks(0, 100, 20);
    m_timeGrid.SetTimeMarks(0.0, 0.0, 0.1);
    m_sampleGraph = new MGraphEditor(this, MString("Sample"));
    m_sampleGraph->SetCaption(MString("Sample"), 1);
    m_sampleGraph->minimalClientSize = MSize{250, 150};
    m_sampleGraph->SetXFormatter(&MGraphEditor::FormatMilliseconds);
    m_sampleGraph->gridX = &m_timeGrid;
    m_sampleGraph->gridY = &m_percentGrid;
    m_sampleGraph->SetHelp(MString("<name>Sample graph</name> shows the analyzed sample and contains a position "
                                   "marks which control the portion of the audio to be analyzed."));
    // Each marker points straight at a field of settings, so the handler needs no value from the
    // event.
    auto marker = [&](MGraphValueMarkerX& m, double* value, const char* name, double position, uint8_t side)
    {
        m.value = value;
        m.name = MString::FromCString(name);
        m.colorIndex = 2;
        m.tagPosition = position;
        m.tagSide = side;
        m.valueChangedEvent.Connect(this, &MSampleLevelAnalyzer::OnMarkerChanged);
    };
    marker(m_start, &settings.startTime, "Start", 0.0, 1);
    marker(m_end, &settings.endTime, "End", 1.0, 255);
    m_sampleGraph->AddGraph(&m_start, true);
    m_sampleGraph->AddGraph(&m_end, true);
    m_sampleGraph->AddGraph(&m_waveform, true);
    m_sampleGraph->axisYMin = -1;
    m_sampleGraph->axisYMax = 1;
    SetClientControl(m_sampleGraph);
    // The graph stays hidden until UpdateSampleView finds audio to show.
    m_sampleGraph->SetVisible(false);
}

MSampleLevelAnalyzer::~MSampleLevelAnalyzer()
{
    // The layer only points to the sample, so the pointer is cleared before the members are
    // destroyed.
    m_waveform.sample = nullptr;
}

int32_t MSampleLevelAnalyzer::Analyse()
{
    bool stopped = false;
    const int32_t made = AnalyseSampleLevels(m_graph, sample, settings, &stopped);
    // Said where the user looks, not in a box on every marker move.
    notice =
        stopped
            ? MFormatter(MString("Only the first {0} points were taken: the curve holds at most {1} points."))
                  .Arg(made)
                  .Arg(m_graph.maximumPoints)
                  .GetResult()
            : MString();
    MString caption("Sample");
    // The caption is rebuilt from scratch each time, so an old notice disappears once the points
    // fit again.
    if (!notice.IsEmpty())
    {
        caption.Append(" - ");
        caption.Append(notice);
    }
    m_sampleGraph->SetCaption(caption, 1);
    return made;
}

void MSampleLevelAnalyzer::OnMarkerChanged(MEventPayload*)
{
    OnSettingChange();
}

void MSampleLevelAnalyzer::OnLoadClick(MPointEventPayload*)
{
    OnLoadFile();
}

void MSampleLevelAnalyzer::OnLoadFile()
{
    // The previous sample goes first: a cancelled load leaves none.
    sample.Free();
    // The layer must let go of the freed sample at once, since a repaint can come before the load
    // ends.
    m_waveform.sample = nullptr;
    m_waveform.options |= MGraphWaveformLayer::Dirty;
    // The callback may run after the window is gone; the watch lets it find out before it touches
    // any member.
    const MControlWatch watch = Watch();
    GetServices().LoadAudio(this, MString(), MString(),
                            [this, watch](MAudioSample& loaded, const MString& path) {
                                if (!watch)
                                    return;
                                // The sample must hold the new buffers before the layer points to
                                // it and Analyse reads it.
                                sample.TakeBuffers(loaded);
                                loadedPath = path;
                                m_waveform.sample = &sample;
                                m_waveform.options |= MGraphWaveformLayer::Dirty;
                                m_sampleGraph->Invalidate();
                                Analyse();
                                UpdateSampleView();
                            });
}

void MSampleLevelAnalyzer::UpdateSampleView()
{
    // The duration is computed only for a loaded sample: 88200 samples at 44100 make 2 seconds,
    // which limits the axis and both markers.
    const bool loaded = sample.GetChannelCount() > 0 && sample.GetLength() > 0;
    m_sampleGraph->SetVisible(loaded);
    if (loaded)
    {
        m_waveform.sample = &sample;
        m_waveform.options |= MGraphWaveformLayer::Dirty;
        const double duration = sample.GetLength() / sample.GetSampleRate();
        m_sampleGraph->axisXMin = 0;
        m_sampleGraph->axisXMax = duration;
        m_start.xMax = m_end.xMax = duration;
        m_timeGrid.SetTimeMarks(0.0, duration, 0.1);
        m_start.UpdateView(*m_sampleGraph);
        m_end.UpdateView(*m_sampleGraph);
    }
    // Showing or hiding the graph changes the space the window needs, so this runs in both cases.
    UpdateMinimalSize();
    Relayout();
}

void MSampleLevelAnalyzer::SetStart(double seconds)
{
    // The time is stored as given; SampleIndex limits it to the sample during the analysis.
    settings.startTime = seconds;
    OnSettingChange();
}

void MSampleLevelAnalyzer::SetEnd(double seconds)
{
    settings.endTime = seconds;
    OnSettingChange();
}

void MSampleLevelAnalyzer::SetDetail(double seconds)
{
    // The stored detail is limited here, and AnalyseSampleLevels limits it again for callers that
    // pass their own settings.
    settings.detail = std::clamp(seconds, kMinDetail, kMaxDetail);
    OnSettingChange();
}

void RunSampleLevelAnalyzer(MControl* owner, MEnvelopeGraph& graph)
{
    // Shown without a loop of its own; it deletes itself when it ends (or when owner goes).
    (new MSampleLevelAnalyzer(owner, graph))->ShowAsync(nullptr, true);
}
