#pragma once

// Turns the level of an audio sample into a graph's curve: the portion between the start and
// the end time is cut into blocks of "Detail" seconds, each block's peak (first channel) becomes
// one point, scaled so that the loudest block reaches the top of the Y range. Every change of a
// marker or of Detail analyses again and replaces all points.

#include "audio/sample/MAudioSample.h"

#include <cstdint>

class MEnvelopeGraph;

struct MSampleLevelSettings
{
    double startTime = 0.0; // seconds
    double endTime = 1.0;
    double detail = 0.01; // seconds per point, 0.0001 .. 1
};

// Replaces the graph's points; a sample without channels or samples changes nothing. Returns
// the number of points made.
int32_t AnalyseSampleLevels(MEnvelopeGraph& graph, const MAudioSample& sample, const MSampleLevelSettings& settings);

class MSampleLevelAnalyzer
{
public:
    static constexpr double kMinDetail = 0.0001, kMaxDetail = 1.0;

    explicit MSampleLevelAnalyzer(MEnvelopeGraph& graph) : m_graph(graph) {}
    // Change of a marker or of Detail (clamped into its range).
    void SetStart(double seconds);
    void SetEnd(double seconds);
    void SetDetail(double seconds);
    void OnSettingChange() { Analyse(); }
    int32_t Analyse() { return AnalyseSampleLevels(m_graph, sample, settings); }

    MAudioSample sample;
    MSampleLevelSettings settings;

private:
    MEnvelopeGraph& m_graph;
};
