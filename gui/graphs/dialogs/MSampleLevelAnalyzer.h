#pragma once

// Turns the level of an audio sample into a graph's curve: the portion between the start and
// the end time is cut into blocks of "Detail" seconds, each block's peak (first channel) becomes
// one point, scaled so that the loudest block reaches the top of the Y range. Every change of a
// marker or of Detail analyses again and replaces all points.

#include "audio/sample/MAudioSample.h"
#include "gui/controls/buttons/MButton.h"
#include "gui/framework/control/MControl.h"
#include "gui/graphs/grid/MGraphGrid.h"
#include "gui/graphs/layers/MGraphValueMarker.h"
#include "gui/graphs/layers/MGraphWaveformLayer.h"

#include <cstdint>

class MEnvelopeGraph;
class MGraphEditor;

struct MSampleLevelSettings
{
    double startTime = 0.0; // seconds
    double endTime = 1.0;
    double detail = 0.01; // seconds per point, 0.0001 .. 1
};

// Replaces the graph's points; a sample without channels or samples changes nothing. Returns
// the number of points made: never more than the graph's maximum, where the analysis stops
// (stopped, when given, then says so).
int32_t AnalyseSampleLevels(MEnvelopeGraph& graph, const MAudioSample& sample,
                            const MSampleLevelSettings& settings, bool* stopped = nullptr);

// The window: a "Load file" button, the sample's waveform with a start and an end marker, and
// Detail. Loading asks the GUI services for an audio file (a failed load is reported there);
// the sample is taken when the answer comes.
class MSampleLevelAnalyzer : public MControl
{
public:
    static constexpr double kMinDetail = 0.0001, kMaxDetail = 1.0;

    MSampleLevelAnalyzer(MControl* owner, MEnvelopeGraph& graph);
    ~MSampleLevelAnalyzer() override;

    // Change of a marker or of Detail (clamped into its range).
    void SetStart(double seconds);
    void SetEnd(double seconds);
    void SetDetail(double seconds);
    void OnSettingChange() { Analyse(); }
    // Analyses; when the graph's maximum stopped it, notice says how many points were taken
    // and the sample graph's caption shows it.
    int32_t Analyse();
    void OnLoadFile();
    // Shows the sample graph for a loaded sample and fits its ranges, markers and time grid.
    void UpdateSampleView();

    MGraphEditor* GetSampleGraph() const { return m_sampleGraph; }
    MGraphValueMarkerX& GetStartMarker() { return m_start; }
    MGraphValueMarkerX& GetEndMarker() { return m_end; }

    MAudioSample sample;
    MString loadedPath;
    MSampleLevelSettings settings;
    MString notice;

private:
    void OnMarkerChanged(MEventPayload* payload);
    void OnLoadClick(MPointEventPayload* payload);

    MEnvelopeGraph& m_graph;
    MGraphWaveformLayer m_waveform;
    MGraphValueMarkerX m_start, m_end;
    MGraphGrid m_timeGrid, m_percentGrid;
    MGraphEditor* m_sampleGraph = nullptr;
};

// The menu's "Analyse audio": the window, shown modally over owner; returns at once.
void RunSampleLevelAnalyzer(MControl* owner, MEnvelopeGraph& graph);
