#pragma once

// The layers that show one spectrum analyzer in a graph editor: its eight curve views (moving
// average, long-term average, decaying peak and peak hold, each of channel states 0 and 1), the
// comparison view over its stored reference spectrum and its sonogram. The analyzer's refresh
// hands its stored layer switches and looks to them (RefreshLooks); the GUI timer fetches the
// spectra of the shown curves (Update) before they are painted. The editor the layers are added
// to shows the analyzer's frequency grid on its X axis; the refresh puts the value axes that
// follow "ResolutiondB" (capability flags 0x10 and 0x20) on [ResolutiondB, 0] with the dB grid,
// and hands over "AxisColor" and "GridColor".
//
// THREADS. GUI thread, like the settings of an analyzer its display owns; the sonogram also
// takes spectra from the analysis on the audio thread (see Sonogram).

#include "audio/analysis/MSpectrumAnalyzer.h"
#include "gui/graphs/analysis/MSpectrumView.h"
#include "gui/graphs/analysis/Sonogram.h"
#include "gui/graphs/grid/MGraphGrid.h"

#include <cstdint>
#include <memory>

class MGraphEditor;

class MSpectrumAnalyzerLayers final : public MSpectrumAnalyzerDisplay
{
public:
    // The analyzer outlives the layers; it hands its refreshes here until the layers go.
    explicit MSpectrumAnalyzerLayers(MSpectrumAnalyzer& analyzer);
    ~MSpectrumAnalyzerLayers();
    MSpectrumAnalyzerLayers(const MSpectrumAnalyzerLayers&) = delete;
    MSpectrumAnalyzerLayers& operator=(const MSpectrumAnalyzerLayers&) = delete;

    // Every layer into the editor, the curves over the comparison over the sonogram; the
    // editor takes the frequency grid and the refreshes' axes (it outlives the layers).
    void AddTo(MGraphEditor& editor);
    void RefreshLooks() override;
    // Fetches the spectra of the shown curves; true when anything shown moves with the audio.
    bool Update();

    MSpectrumChannelView& View(int32_t kind, int32_t state) { return m_views[2 * kind + state]; }
    MSpectrumComparisonView comparison;
    Sonogram sonogram;
    // 20 Hz to 20 kHz over the display's logarithmic axis; the dB grid of the value axes.
    const std::unique_ptr<MGraphGrid> frequencyGrid;
    MGraphGrid levelGrid;

private:
    void Bind(MSpectrumDisplay& display);
    void RefreshAxes();

    MSpectrumAnalyzer& m_analyzer;
    MSpectrumChannelView m_views[MSpectrumAnalyzer::kLayers];
    MGraphEditor* m_editor = nullptr;
    // The floor the dB grid was built for (none yet: above any floor).
    int32_t m_gridFloor = 1;
};
