/*
 * Ties parameters to controls through the control's 16-slot tag table, and keeps small integers
 * there too. AttachControl enters two tags, the parameter's address and an owned ParameterLink
 * that carries events in both directions; the lookup functions find them again by tag. The other
 * functions are thin handlers that pass a click or a load on to the preset manager or the control.
 */
#include "gui/graphs/generator/MGeneratorControlHandlers.h"

#include "gui/framework/control/MControl.h"
#include "params/MParameter.h"
#include "plugin/presets/MPresetManager.h"

namespace
{
constexpr uint32_t kLinkTag = uint32_t('P') | uint32_t('L') << 8 | uint32_t('N') << 16 | uint32_t('K') << 24;

// The connections of one linked control; the control's tag table owns it, so they go with the
// control.
class ParameterLink : public MTaggedObject, public MEventTarget
{
public:
    ParameterLink(MParameter* p, MControl* c) : parameter(p), control(c) {}

    void OnControlChanged(MEventPayload*) { parameter->Update(true, false, true); }
    void OnDisplayUpdate(MEventPayload*) { control->Actualise(); }
    void OnControlInput(MInputEventPayload* payload)
    {
        // Listeners get the parameter as the sender instead of the control, with the event of the
        // original payload.
        MInputEventPayload forwarded;
        forwarded.sender = parameter;
        forwarded.event = payload->event;
        inputEvent.ExecuteImmediately(&forwarded);
    }

    MParameter* parameter;
    MControl* control;
    MEventOf<MInputEventPayload> inputEvent;
};

ParameterLink* FindLink(const MControl& control)
{
    // ParameterLink has two bases, so the untyped pointer becomes an MTaggedObject first and a
    // link second; a direct cast would rely on both addresses being equal.
    return static_cast<ParameterLink*>(static_cast<MTaggedObject*>(control.tags.Find(kLinkTag)));
}

// The tag's slot search: from the home slot on, the first slot that holds the tag or is free.
int32_t ClaimSlot(MControl& control, uint32_t tag, uint32_t kind, void* pointer)
{
    auto& tags = control.tags;
    const int32_t start = tags.StartIndex(tag);
    for (int32_t i = 0; i < 16; ++i)
    {
        // The mask wraps the search around the table: from home slot 14 it goes on to 15, 0, 1.
        const int32_t index = (start + i) & 15;
        const uint32_t held = tags.GetTag(index);
        if (held == tag)
        {
            // The entry is made anew because kind and pointer may differ from the ones held.
            tags.Forget(tag);
            return tags.Insert(tag, kind, pointer);
        }
        if (held == tags.kFree)
            return tags.Insert(tag, kind, pointer);
    }
    return -1;
}
} // namespace

bool AttachControl(MParameter& parameter, MControl& control, uint8_t linkFlags)
{
    // The tag first, so that its slot follows the search alone; the link takes any free slot.
    if (ClaimSlot(control, kParameterTag, kParameterTagKind, &parameter) < 0)
        return false;
    ParameterLink* link = FindLink(control);
    // A control follows one parameter: removing the old link ends its connections, while a link to
    // the same parameter is kept.
    if (link && link->parameter != &parameter)
    {
        control.tags.Remove(kLinkTag);
        link = nullptr;
    }
    if (!link)
    {
        link = new ParameterLink(&parameter, &control);
        if (control.tags.InsertOwned(kLinkTag, link) < 0)
        {
            // The table did not take the link, so it still has to be deleted here.
            delete link;
            return false;
        }
    }
    if (linkFlags & LinkNotifyOnChange)
        control.changeEvent.Connect(link, &ParameterLink::OnControlChanged);
    if (linkFlags & LinkWantsInput)
        control.rawInputEvent.Connect(link, &ParameterLink::OnControlInput);
    parameter.guiUpdateEvent().Connect(link, &ParameterLink::OnDisplayUpdate);
    return true;
}

MParameter* LinkedParameter(const MControl& control)
{
    const int32_t slot = ParameterTagSlot(control);
    return slot < 0 ? nullptr : static_cast<MParameter*>(control.tags.Find(kParameterTag));
}

int32_t ParameterTagSlot(const MControl& control)
{
    return control.tags.FindIndex(kParameterTag);
}

MEventOf<MInputEventPayload>* LinkedInputEvent(const MControl& control)
{
    ParameterLink* link = FindLink(control);
    return link ? &link->inputEvent : nullptr;
}

bool OnPresetsButton(MPresetManager& presets, MParameterView* control, uint8_t keyState)
{
    if (!presets.IsActive())
        return false;
    if (keyState & MInputEvent::Ctrl)
        return presets.LoadRandomPreset(control);
    presets.ShowPresetWindow(control);
    return true;
}

bool OnRandomizeButton(MPresetManager& presets)
{
    presets.Randomize();
    return true;
}

void MRelayoutAndNotify::Handle(MEventPayload*)
{
    m_target->Relayout();
    // Built with the control as the sender; listeners run after the re-layout and see the new
    // positions.
    MEventPayload payload{nullptr, m_target};
    try
    {
        m_target->changeEvent.ExecuteImmediately(&payload);
    }
    catch (...)
    {
        // A failing listener does not undo the re-layout; the change was shown.
    }
}

void SetUserTag(MControl& control, uint32_t tag, int64_t value)
{
    // The number itself travels in the pointer's bits, so nothing is allocated and its range is
    // that of intptr_t.
    ClaimSlot(control, tag, 0, reinterpret_cast<void*>(intptr_t(value)));
}

int64_t GetUserTag(const MControl& control, uint32_t tag, int64_t fallback)
{
    const int32_t index = control.tags.FindIndex(tag);
    // Presence is judged by the slot, since a stored 0 reads back as a null pointer.
    return index < 0 ? fallback : int64_t(reinterpret_cast<intptr_t>(control.tags.Find(tag)));
}
