#pragma once

// The layers that show one spectrum analyzer in a graph editor: its eight curve views (moving
// average, long-term average, decaying peak and peak hold, each of channel states 0 and 1), the
// comparison view over its stored reference spectrum and its sonogram. The analyzer's refresh
// hands its stored layer switches and looks to them (RefreshLooks); the GUI timer fetches the
// spectra of the shown curves (Update) before they are painted.
//
// THREADS. GUI thread, like the settings of an analyzer its display owns; the sonogram also
// takes spectra from the analysis on the audio thread (see Sonogram).

#include "audio/analysis/MSpectrumAnalyzer.h"
#include "gui/graphs/analysis/MSpectrumView.h"
#include "gui/graphs/analysis/Sonogram.h"

#include <cstdint>

class MGraphEditor;

class MSpectrumAnalyzerLayers final : public MSpectrumAnalyzerDisplay
{
public:
    // The analyzer outlives the layers; it hands its refreshes here until the layers go.
    explicit MSpectrumAnalyzerLayers(MSpectrumAnalyzer& analyzer);
    ~MSpectrumAnalyzerLayers();
    MSpectrumAnalyzerLayers(const MSpectrumAnalyzerLayers&) = delete;
    MSpectrumAnalyzerLayers& operator=(const MSpectrumAnalyzerLayers&) = delete;

    // Every layer into the editor, the curves over the comparison over the sonogram.
    void AddTo(MGraphEditor& editor);
    void RefreshLooks() override;
    // Fetches the spectra of the shown curves; true when anything shown moves with the audio.
    bool Update();

    MSpectrumChannelView& View(int32_t kind, int32_t state) { return m_views[2 * kind + state]; }
    MSpectrumComparisonView comparison;
    Sonogram sonogram;

private:
    void Bind(MSpectrumDisplay& display);

    MSpectrumAnalyzer& m_analyzer;
    MSpectrumChannelView m_views[MSpectrumAnalyzer::kLayers];
};
