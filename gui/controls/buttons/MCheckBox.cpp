/*
 * Keeps a box's state as 0, 1 or 2 and routes user changes through Toggle or ResetOrMenu, which
 * apply the new state, run the group rule and then raise changeEvent. ApplyState is the shared
 * middle step: it stores, repaints and calls RadioRule but raises no event, so a description can
 * change the state quietly. A group and its boxes point at each other, and the rule writes the
 * other members' states directly. PaintLook has to run before PaintContent, because it records in
 * m_markPainted whether the mark is already drawn.
 */
#include "gui/controls/buttons/MCheckBox.h"

#include "gui/controls/caption/MDefaultValueMenu.h"

#include "core/errors/MException.h"
#include "graphics/drawing/MDrawer.h"
#include "gui/styles/MTexturedStyle.h"
#include "storage/settings/MXMLItem.h"
#include "windowing/framework/MInputEvent.h"

namespace
{
const MVariant* Key(const MXMLItem& node, const char* name)
{
    return node.FindValue(MXMLKey(MString::FromCString(name)));
}
} // namespace

MCheckBox::MCheckBox(MControl* parent, const MString& id, const MCaptionRef& caption,
                     const MBoolBinding& state)
    : MCaptionControl(parent, id, caption)
{
    controlType = kType;
    SetFlag(ShowsHover, true);
    captionAlpha = 180;
    m_state.Assign(state);
    *m_state.Place() = Normalise(int8_t(m_state.Get()));
    // Taken after the normalisation, so the default is in 0..2 too; it stays the initial state
    // unless a description names another.
    defaultState = m_state.Get();
    m_state.changed = 1;
}

// Only the low byte counts: -1 becomes 255 and gives 1, 5 gives 2, and 256 wraps to 0.
uint8_t MCheckBox::Normalise(int64_t value)
{
    const uint8_t byte = uint8_t(value);
    if (byte >= 128)
        return 1;
    return byte >= 2 ? 2 : byte;
}

void MCheckBox::ReadDescription(MXMLItem& node)
{
    MCaptionControl::ReadDescription(node);
    if (const MVariant* v = Key(node, "threestate"))
        boxFlags = v->ToBool() ? uint8_t(boxFlags | ThreeState) : uint8_t(boxFlags & ~ThreeState);
    if (const MVariant* v = Key(node, "default"))
        defaultState = Normalise(v->ToInt());
    if (const MVariant* v = Key(node, "check"))
    {
        m_state.changed = 1;
        const uint8_t value = Normalise(v->ToInt());
        if (value != m_state.Get())
        {
            ApplyState(value);
        }
    }
    if (const MVariant* v = Key(node, "radiobutton"))
        boxFlags = v->ToBool() ? uint8_t(boxFlags | RadioButton) : uint8_t(boxFlags & ~RadioButton);
}

void MCheckBox::ApplyState(uint8_t state)
{
    m_state.Set(state);
    Invalidate();
    RadioRule();
}

// Whatever state a grouped box was just given, it ends at 1 and the other members at 0. Toggling a
// grouped box that is on therefore stores 0 first and gets its 1 back here. The others are written
// through m_state, not ApplyState, which would run their own rule and make them current instead.
void MCheckBox::RadioRule()
{
    if (!group)
        return;
    for (MCheckBox* member : group->m_members)
    {
        const uint8_t want = member == this ? 1 : 0;
        if (member->m_state.Get() != want)
        {
            member->m_state.Set(want);
            member->Invalidate();
        }
    }
    group->m_current = this;
}

void MCheckBox::SetState(const MBoolBinding& state)
{
    if (m_state.Assign(state))
    {
        Invalidate();
        RadioRule();
    }
}

void MCheckBox::Toggle()
{
    const uint8_t state = m_state.Get();
    // Three-state boxes go 0, 1, 2 and back to 0; a two-state box goes to 0 from 2 as well as from
    // 1.
    const uint8_t next = (boxFlags & ThreeState) ? uint8_t((state + 1) % 3) : uint8_t(state == 0 ? 1 : 0);
    m_state.changed = 1;
    if (next != state)
        ApplyState(next);
    MEventPayload payload{nullptr, this};
    // Raised last, so a handler that calls GetState reads the state after the group rule.
    changeEvent.ExecuteImmediately(&payload);
}

void MCheckBox::ResetOrMenu(const MInputEvent* event)
{
    if (event)
    {
        // Ctrl has to be the only modifier: Ctrl+Shift opens the menu just as a plain right click
        // does. The menu entry calls back with a null event, which skips this test and resets.
        const uint8_t mods = event->state & (MInputEvent::Ctrl | MInputEvent::Alt | MInputEvent::Shift);
        if (mods != MInputEvent::Ctrl)
        {
            MDefaultValueMenu::Show(this, [this] { ResetOrMenu(nullptr); });
            return;
        }
    }
    // A box already at its default raises no changeEvent.
    if (m_state.Get() == defaultState)
        return;
    ApplyState(defaultState);
    MEventPayload payload{nullptr, this};
    changeEvent.ExecuteImmediately(&payload);
}

MCaptionRef MCheckBox::GetStateCaption(int32_t state) const
{
    if (state < 0 || state > 2)
        throw MException(MString(), MString("Invalid checkbox state to get image to."), 0);
    // A state without a caption of its own gives an empty reference, not an error.
    return m_captionSet[state] ? m_captions[state] : MCaptionRef{};
}

void MCheckBox::SetStateCaption(int32_t state, const MCaptionRef& caption)
{
    if (state < 0 || state > 2)
        throw MException(MString(), MString("Invalid checkbox state to get image to."), 0);
    m_captions[state] = caption;
    // Storing a null caption marks the state as having none.
    m_captionSet[state] = caption.Get() != nullptr;
    Invalidate();
}

int32_t MCheckBox::OnEvent(MInputEvent& event)
{
    switch (event.type)
    {
    case MInputEvent::LeftDown:
        // A press outside the visible part toggles nothing, yet it still returns 1 and does not
        // reach the base class.
        if (ContainsVisible(MPoint{event.x, event.y}))
            Toggle();
        return 1;
    case MInputEvent::RightUp:
        ResetOrMenu(&event);
        return 1;
    case MInputEvent::KeyDown:
        if (event.key != MVirtualKey::Return)
            break;
        Toggle();
        return 1;
    case MInputEvent::KeyUp:
        // The toggle happened on the press; the release only returns 1 so that the base class does
        // not see half a keystroke.
        if (event.key != MVirtualKey::Return)
            break;
        return 1;
    default:
        break;
    }
    return MCaptionControl::OnEvent(event);
}

int32_t MCheckBox::GetCursor(MPoint, MCursorImage**)
{
    return CursorLink;
}

bool MCheckBox::SaveState(MXMLItem& node)
{
    MCaptionControl::SaveState(node);
    node.SetAttributeInt(MXMLKey(MString("check")), m_state.Get());
    return true;
}

void MCheckBox::LoadState(MXMLItem& node)
{
    // A stored state outside 0..2 would make every paint throw: it is normalised like the
    // constructor's.
    const MVariant* v = Key(node, "check");
    // A node without the key puts the box back to its default. Loading raises no changeEvent.
    m_state.Set(v ? Normalise(v->ToInt()) : defaultState);
}

void MCheckBox::LoadDefaultState()
{
    m_state.Set(defaultState);
}

// --- MCheckBoxGroup ---

void MCheckBoxGroup::Add(MCheckBox* box)
{
    m_members.push_back(box);
    box->group = this;
    // The first box that joins switched on becomes current, and boxes added after it are switched
    // off. While all members are off the group has no current box.
    if (m_current)
        box->m_state.Set(0);
    else if (box->m_state.Get() != 0)
        m_current = box;
}

void MCheckBoxGroup::Clear()
{
    m_members.clear();
    m_members.shrink_to_fit();
    m_current = nullptr;
}

bool MCheckBox::PaintLook(MDrawer& drawer)
{
    // Cleared on each paint, since a mark drawn by an earlier look must not suppress the icon now.
    m_markPainted = false;
    auto* style = dynamic_cast<MTexturedStyle*>(GetStyleInstance());
    if (!style)
        return MCaptionControl::PaintLook(drawer);
    // Membership in a group gives the radio form even without the RadioButton flag.
    const bool radio = (boxFlags & RadioButton) != 0 || group != nullptr;
    return style->PaintCheckBoxLook(this, drawer, MTexturedStyle::CheckValue{true, GetState(), radio},
                                    &m_markPainted);
}

void MCheckBox::PaintContent(MDrawer& drawer)
{
    // The style's mark image of the state, where its look has one, stands for the check icon.
    auto* style = dynamic_cast<MTexturedStyle*>(GetStyleInstance());
    if (style && !m_markPainted)
    {
        const MSize size = GetEffectiveSize();
        style->PaintCheckIcon(this, drawer, GetState(), MRect{0, 0, size.height - 1, size.height - 1});
    }
    MCaptionControl::PaintContent(drawer);
}
