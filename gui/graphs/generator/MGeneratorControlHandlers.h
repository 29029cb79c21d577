#pragma once

// Small operations that the generator editors share with the plug-in editor and the preset
// bars: the link between a parameter and the control that shows it, the handlers of the
// "Presets" and "Randomize" buttons, a re-layout handler, and the integer user tags that
// buttons carry in their control's tag table.
//
// A linked control holds the tag 'PARA' (the bytes "PARA" read as a little-endian word) with
// kind 1 and the parameter's address; whoever hit-tests an editor for the parameter under the
// pointer reads it back with LinkedParameter. The tag's home slot is 2; a taken slot passes the
// search on upward, wrapping to 0 and 1.

#include "core/events/MEvent.h"

#include <cstdint>

class MControl;
class MParameter;
class MPresetManager;
class MParameterView;

inline constexpr uint32_t kParameterTag = uint32_t('P') | uint32_t('A') << 8 | uint32_t('R') << 16 |
                                          uint32_t('A') << 24;
inline constexpr uint32_t kParameterTagKind = 1;

// What a link forwards besides the display update (the parameter's side of the bargain).
enum MControlLinkFlags : uint8_t
{
    LinkNotifyOnChange = 0x01, // a change of the control updates the parameter and tells the host
    LinkWantsInput = 0x02,     // every input event the control receives reaches the link's inputEvent
};

// Links the control to the parameter: the parameter's GUI update makes the control re-read its
// value (Actualise), the control's change reaches the parameter (with LinkNotifyOnChange), the
// control's input is passed on (with LinkWantsInput), and the control is tagged 'PARA'. Linking
// again reuses the slot that holds 'PARA'; with all 16 slots holding other tags the control stays
// untagged (false). The connections live as long as the control.
bool AttachControl(MParameter& parameter, MControl& control, uint8_t linkFlags = LinkNotifyOnChange);
// The parameter a control was linked to (null: none).
MParameter* LinkedParameter(const MControl& control);
// The slot that holds 'PARA' (-1: none), for callers that inspect the table.
int32_t ParameterTagSlot(const MControl& control);
// The event that receives the control's input under LinkWantsInput (null: not linked so).
MEventOf<struct MInputEventPayload>* LinkedInputEvent(const MControl& control);

// The "Presets" button: nothing (false) for a manager without a presets store; with Ctrl a random
// preset, otherwise the preset window opened or closed.
bool OnPresetsButton(MPresetManager& presets, MParameterView* control, uint8_t keyState);
// The "Randomize" button: a random preset merged from existing ones.
bool OnRandomizeButton(MPresetManager& presets);

// A handler object that re-lays out its control and raises its change event: connect an event to
// Handle (e.g. a preset manager's load events).
class MRelayoutAndNotify : public MEventTarget
{
public:
    explicit MRelayoutAndNotify(MControl* target) : m_target(target) {}
    void Handle(MEventPayload* payload);

private:
    MControl* m_target;
};

// An integer under a tag in the control's tag table (kind 0); a full table drops it.
void SetUserTag(MControl& control, uint32_t tag, int64_t value);
// The value, or fallback when the tag is absent.
int64_t GetUserTag(const MControl& control, uint32_t tag, int64_t fallback = -1);
