#pragma once

// The advanced settings window of a signal generator: the global switches (normalisation,
// inversion, crossfading, position display, interpolation across the wrap), the custom sample
// (load, clear, depth), the shape operations, seven added harmonics with their phases, the
// post-processing stage and the two transformation curves. Every control is bound to the
// generator's edited settings themselves, so the window never holds a copy; values outside a
// control's range are pulled in when the window is built. Changes reach the generator's
// per-setting events (which keep its parameters in step) and the window's change event, which
// the generator editor answers by committing and rendering (or posting one render request).
// The window's presets hold the generator's shape section. GUI thread only.

#include "gui/framework/control/MControl.h"
#include "plugin/presets/MPresetClient.h"
#include "plugin/presets/MPresetManager.h"

#include <vector>

class MEnvelopeEditor;
class MSignalGenerator;
struct MPointEventPayload;
struct MValueEventPayload;

class MSignalGeneratorAdvancedWindow : public MControl, public MPresetClient
{
public:
    MSignalGeneratorAdvancedWindow(MSignalGenerator* generator, MControl* editor);
    ~MSignalGeneratorAdvancedWindow() override;

    bool SavePreset(MXMLItem& preset, int32_t index, MParameterView* parent, bool quiet,
                    const MString& name) override;
    bool LoadPreset(MXMLItem& preset, MParameterView* control) override;

    // A switch, the fundamental or a curve changed: commit and render.
    void OnSettingChanged(MEventPayload* payload = nullptr);
    void OnLoadSample(MPointEventPayload* payload = nullptr);
    void OnClearSample(MPointEventPayload* payload = nullptr);
    // A level or phase button of harmonics 2 to 8: the generator's harmonic event.
    void OnHarmonicChanged(MEventPayload* payload);

    const std::vector<MControl*>& GetCustomSampleControls() const { return m_customSampleControls; }
    const std::vector<MControl*>& GetHarmonicButtons() const { return m_harmonicButtons; }
    MPresetManager& GetPresetManager() { return m_presets; }
    MEnvelopeEditor* GetAmplitudeEditor() const { return m_amplitude; }

private:
    // Commit and render, the custom-sample controls, relayout, the window's change posted.
    void Refresh();
    void OnPositionChanged(MEventPayload* payload);
    void OnShapeRefresh(MEventPayload* payload);
    // The post-processing panel's caption switches.
    void ApplyPostEnable();
    void OnPostSwitch(MValueEventPayload* payload);

    MSignalGenerator& m_generator;
    MControl* m_editor;
    std::vector<MControl*> m_customSampleControls;
    std::vector<MControl*> m_harmonicButtons; // level and phase per harmonic, in tag order
    MPresetManager m_presets;
    MEnvelopeEditor* m_amplitude = nullptr;
    MControl* m_post = nullptr;
    uint8_t m_showPosition = 0;
};
