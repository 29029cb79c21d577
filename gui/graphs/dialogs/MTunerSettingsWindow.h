#pragma once

// The window a tuner display opens on a right click to edit the tuner settings and keep them as
// presets: the preset bar, the base frequency knob, the single-note tuner's detection mode and
// accuracy, the poly-tuner's eight string notes, and a Close button. Each change reaches the
// tuners at once (mode and range, block size, string frequencies).

#include "gui/framework/control/MControl.h"
#include "plugin/presets/MPresetManager.h"

#include <vector>

class MButton;
class MCheckBox;
class MKnob;
class MPresetBar;
class MSwitcher;
class MTunerDisplay;
class MValueButton;
struct MPointEventPayload;

class MTunerSettingsWindow : public MControl
{
public:
    explicit MTunerSettingsWindow(MTunerDisplay* display);
    ~MTunerSettingsWindow() override;

    // After a preset load: range, stabilisation and mode to the detector, block size, strings.
    void ApplySettings();

    MKnob* GetBaseFrequencyKnob() const { return m_base; }
    MSwitcher* GetModeSwitcher() const { return m_mode; }
    MCheckBox* GetHighAccuracyBox() const { return m_accuracy; }
    MValueButton* GetNoteButton(int32_t slot) const { return m_notes[size_t(slot)]; }
    MPresetManager& GetPresetManager() { return m_presets; }
    MPresetBar* GetPresetBar() const { return m_presetBar; }

private:
    void OnModeChanged(MEventPayload* payload);
    void OnAccuracyChanged(MEventPayload* payload);
    void OnNoteChanged(MEventPayload* payload);
    void OnClose(MPointEventPayload* payload);

    MTunerDisplay* m_display;
    MPresetManager m_presets;
    MKnob* m_base = nullptr;
    MSwitcher* m_mode = nullptr;
    MCheckBox* m_accuracy = nullptr;
    uint8_t m_highAccuracy = 0; // the check box's state, kept in step with the settings
    std::vector<MValueButton*> m_notes;
    MPresetBar* m_presetBar = nullptr;
};
