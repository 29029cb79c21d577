#pragma once
// Entry panels that values add to their value-entry dialog, below its edit field: the
// note-to-frequency window (a piano, the tuning of A4, octave buttons) for frequencies, the
// piano-only note window for note numbers and the tempo panel (note lengths at the host's
// tempo, tapped intervals) for milliseconds. They only read and write the dialog's edit text.

#include "gui/framework/control/MControl.h"
#include "params/values/MIntegerValues.h"

#include <cstdint>

class MButton;
class MEditDialog;
class MEdit;
class MNoteToFrequencyPiano;
class MLogValue;
class MPiano;
class MSelector;
class MValueButton;
class MValue;

// The frequency an edit text holds: a number (comma as decimal point allowed, none: 0), times
// 1000 when it mentions "kHz", clamped to 1e-5..20000.
double MEditedFrequency(const MString& text);
// The nearest key (ties to even) of a frequency at a tuning of A4, clamped to 0..127.
int32_t MFrequencyToKey(double frequency, double tuning);
double MKeyToFrequency(int32_t key, double tuning);
// Four decimals in fixed notation.
MString MFrequencyText(double frequency);
// Whether a frequency range gets the note-to-frequency window.
bool MWantsNoteToFrequency(double minimum, double maximum);

// Adds the entry panel a value asks for to its value-entry dialog: frequencies in the audible
// range get the note-to-frequency window, times the tempo panel, anything else none. Returns
// the panel (owned by the dialog) or null.
MControl* MCreateEntryPanel(MEditDialog& dialog, MValue& value);

class MNoteToFrequencyWindow : public MControl
{
public:
    explicit MNoteToFrequencyWindow(MEditDialog& dialog);

    void LoadState(MXMLItem& node) override;
    double GetEditedFrequency() const;
    void OnKeyChanged(MTwoValueEventPayload* payload);
    void OnOctave(MEventPayload* payload);
    // The tuning of A4 in 400..480 Hz (440 in each new dialog); it applies from the next key.
    void SetTuning(double hertz);
    double GetTuning() const { return m_tuning; }
    MValueButton* GetTuningButton() const { return m_tuningButton; }

    MPiano* GetPiano() const { return m_piano; }
    MButton* GetOctaveButton(bool up) const { return up ? m_up : m_down; }

private:
    void SelectEditedKey();

    MEditDialog& m_dialog;
    MEdit& m_edit;
    MPiano* m_piano = nullptr;
    MButton* m_down = nullptr;
    MButton* m_up = nullptr;
    MValueButton* m_tuningButton = nullptr;
    double m_tuning = 440.0;
};

class MNoteNumberWindow : public MControl
{
public:
    explicit MNoteNumberWindow(MEditDialog& dialog);
    MPiano* GetPiano() const { return m_piano; }

private:
    MPiano* m_piano = nullptr;
    MNoteToFrequencyPiano* m_link = nullptr;
};

class MTempoPanel : public MControl
{
public:
    static constexpr int32_t kChoices = 39;
    static constexpr int32_t kQuarter = 16;

    explicit MTempoPanel(MEditDialog& dialog);

    static const char* ChoiceText(int32_t index);
    // The length in milliseconds of a choice at a tempo; negative when there is none (no
    // choice, or a tempo that is not a positive finite number).
    static double NoteLength(int32_t choice, double tempo);

    void OnSyncChanged(MEventPayload* payload);
    void OnTap(MEventPayload* payload);
    // Selects a choice as the user does (the change reaches OnSyncChanged).
    void SelectChoice(int32_t index);
    int32_t GetChoice() const;

    MButton* GetTapButton() const { return m_tap; }
    MSelector* GetSelector() const { return m_selector; }

private:
    MEdit& m_edit;
    MSelector* m_selector = nullptr; // owns the sync value
    MButton* m_tap = nullptr;
    int64_t m_lastTap = 0;
    int64_t m_firstTap = 0;
    int32_t m_count = 0;
};
