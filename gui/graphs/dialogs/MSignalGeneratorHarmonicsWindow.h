#pragma once

// The harmonics generator window of a signal generator in harmonics mode: the generator knobs
// that shape a random series of harmonics, the post-processor, and the sample analyzer that
// extracts harmonics from one period of an audio file (the sample with a draggable position
// marker, the extracted period, the analysis log). It edits the generator's edited settings in
// place; every change regenerates the edited harmonic tables at once, posts one change of the
// generator and commits unless the generator's parameter set applies changes later.
//
// Files named by presets or stored settings are opened only through the audio loader, which
// takes regular files alone: a FIFO or a device never blocks the GUI thread. A preset whose
// file cannot be loaded keeps its other settings and reports why through the error hook.
// The window's presets hold the generator's sample-analysis section. GUI thread only.

#include "gui/framework/control/MControl.h"
#include "gui/graphs/grid/MGraphGrid.h"
#include "gui/graphs/layers/MGraphValueMarker.h"
#include "gui/graphs/layers/MGraphWaveformLayer.h"
#include "plugin/presets/MPresetClient.h"
#include "plugin/presets/MPresetManager.h"

class MEdit;
class MGraphEditor;
class MKnob;
class MSignalGenerator;
class MSwitcher;
struct MPointEventPayload;

class MSignalGeneratorHarmonicsWindow : public MControl, public MPresetClient
{
public:
    MSignalGeneratorHarmonicsWindow(MSignalGenerator* generator, MControl* editor);
    ~MSignalGeneratorHarmonicsWindow() override;

    bool SavePreset(MXMLItem& preset, int32_t index, MParameterView* parent, bool quiet,
                    const MString& name) override;
    bool LoadPreset(MXMLItem& preset, MParameterView* control) override;
    // The randomizer: fresh settings, no analysed sample.
    void OnPresetRandomized() override;

    void OnGeneratorChanged(MEventPayload* payload = nullptr);
    void OnNewSeed(MPointEventPayload* payload = nullptr);
    void OnAnalysisChanged(MEventPayload* payload = nullptr);
    void OnLoadFile(MPointEventPayload* payload = nullptr);
    // The edited tables again, one posted change of the generator, commit when asked, the log,
    // the period view and the editor.
    void RegenerateHarmonics(bool commit);
    // The analyzer's controls follow whether a sample is loaded.
    void UpdateSampleControls();

    MGraphEditor* GetSampleGraph() const { return m_sampleGraph; }
    MGraphEditor* GetPeriodGraph() const { return m_periodGraph; }
    MKnob* GetRatioKnob() const { return m_ratio; }
    MKnob* GetAveragingKnob() const { return m_averaging; }
    MSwitcher* GetDetectionSwitcher() const { return m_detection; }
    MEdit* GetLog() const { return m_log; }
    MGraphValueMarkerX& GetPositionMarker() { return m_marker; }
    MPresetManager& GetPresetManager() { return m_presets; }

private:
    MKnob* AddGeneratorKnob(MControl* panel, const char* id, const char* caption, const char* help, double* field,
                            double min, double max, double def, int32_t event);
    void OnActualise(MEventPayload* payload);
    bool Deferred() const;

    MSignalGenerator& m_generator;
    MControl* m_editor;
    MGraphWaveformLayer m_sampleLayer, m_periodLayer;
    MGraphValueMarkerX m_marker;
    MGraphGrid m_percentGrid;
    MPresetManager m_presets;
    MGraphEditor* m_sampleGraph = nullptr;
    MGraphEditor* m_periodGraph = nullptr;
    MEdit* m_log = nullptr;
    MKnob* m_ratio = nullptr;
    MKnob* m_averaging = nullptr;
    MSwitcher* m_detection = nullptr;
    MControl* m_detectionLabel = nullptr;
};
