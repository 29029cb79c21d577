#pragma once

// The note picker's link between its piano keyboard and the text field of the control that
// opened it: a click on the piano writes "<note> (<name>)" into the field, and loading the
// panel's state (and opening it) selects the key the field names. The keyboard and the field
// are the standard controls; the panel reaches them through the two small interfaces below.

#include "gui/framework/control/MControl.h"

// The text field of the opening control.
class MNoteTextField
{
public:
    virtual ~MNoteTextField() = default;
    virtual MString GetNoteText() const = 0;
    virtual void SetNoteText(const MString& text) = 0;
};

// The piano keyboard: a control with a selected key whose clicks are the control's click event.
class MPianoKeys : public MControl
{
public:
    using MControl::MControl;
    virtual int32_t GetSelectedKey() const = 0;
    // Selects the key as the piano's own value, telling its listeners.
    virtual void SetSelectedKey(int32_t key) = 0;
    // Brings the selected key into view whenever the piano is placed.
    virtual void SetShowSelectedKey(bool on) = 0;
};

class MNoteToFrequencyPiano : public MControl
{
public:
    // piano: a child of the panel (id "Piano"); both references stay the caller's.
    MNoteToFrequencyPiano(MControl* parent, MNoteTextField* owner, MPianoKeys* piano);

    void OnPianoClick(MTwoValueEventPayload* payload);
    // Reads the field as a decimal integer (optional '-', digits up to the first other
    // character, none: 0), clamps it to 0..127 and selects that key.
    void SyncFromText();
    void LoadState(MXMLItem& node) override;

    // The key a field text names.
    static int32_t KeyFromText(const MString& text);

private:
    MNoteTextField* m_owner;
    MPianoKeys* m_piano;
};
