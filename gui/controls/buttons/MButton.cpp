/*
 * Turns mouse and Return key input into clicks and keeps, paints and stores a button's pressed and
 * switched state. Input comes in through OnEvent or, for a default button, OnWindowEvent; both
 * track the press in buttonFlags, and the release leads to Click, which toggles, raises the events
 * and may close the window. The on state lives either in the button's own binding or, for a radio
 * button, in an integer the group shares through a pointer, and IsOn chooses between them.
 * Captions are exchanged and read under the caption lock.
 */
#include "gui/controls/buttons/MButton.h"

#include "graphics/drawing/MDrawer.h"
#include "graphics/raster/MBlendMode.h"
#include "storage/settings/MXMLItem.h"
#include "windowing/framework/MInputEvent.h"
#include "windowing/manager/MWindows.h"
#include "windowing/system/MWindowSystem.h"

#include <utility>

namespace
{
// Gives null when the attribute is absent, which the callers take as "leave the setting as it is".
const MVariant* Key(const MXMLItem& node, const char* name)
{
    return node.FindValue(MXMLKey(MString::FromCString(name)));
}
} // namespace

// --- MButtonBase ---

MButtonBase::MButtonBase(MControl* parent, const MString& id) : MCaptionControl(parent, id, MCaptionRef{})
{}

// The base class resets first, so the onReset handlers already see the default state.
void MButtonBase::ResetToDefault()
{
    MControl::ResetToDefault();
    MEventPayload payload{nullptr, this};
    onReset.ExecuteImmediately(&payload);
}

void MButtonBase::NotifyChange(int64_t value)
{
    // The payload can live on the stack because the handlers run before this function returns.
    MValueEventPayload payload;
    payload.sender = this;
    payload.value = value;
    onNotify.ExecuteImmediately(&payload);
}

// --- MButton ---

MButton::MButton(MControl* parent, const MString& id, const MCaptionRef& caption) : MButtonBase(parent, id)
{
    SetCaptionRef(caption);
    InitState();
}

void MButton::InitState()
{
    // This assignment clears the other flags too. Click toggles only with both Switchable and
    // ToggleOnClick set, so a new button is a plain push button until Switchable is added.
    buttonFlags = ToggleOnClick;
    lookFlags &= uint8_t(~(ButtonColored | StrongColour | DefaultButton));
    SetFlag(ShowsHover, true);
    switched.Assign(MBoolBinding{});
    switched.Set(0);
    m_radioGroup = nullptr;
    radioValue = 0;
    unswitchedValue = -1;
    alternate.Set(0);
    m_nextInGroup = nullptr;
    // Index -1 and alpha 0 both mean "no colour chosen"; PaintLook then falls back to the drawer's
    // colour 1.
    backgroundColorIndex = -1;
    backgroundColor.a = 0;
    pressedLevel = 255;
    highlightAlpha = 255;
    inversion = -1;
    modalValue = 0;
    controlType = kTypeButton;
}

// The result is the position in kNames, ignoring case: "Cancel" matches at index 2 and gives 2.
// The search starts at 1 because "none", empty and unknown texts all give 0, the value with which
// Click leaves the window open. The numbers must agree with kModal in CreateStandard.
int32_t MButton::ParseModalValue(const MString& text)
{
    static const char* const kNames[] = {"none", "ok", "cancel", "yes", "no"};
    if (text.IsEmpty())
        return 0;
    for (int32_t i = 1; i < 5; ++i)
        if (CompareNoCase(text, MString::FromCString(kNames[i])) == 0)
            return i;
    return 0;
}

// The two tables run in parallel and are indexed by type. Close shares the modal value 2 with
// Cancel, and Process has 0, so it does not end a dialog. A type outside 0 to 5 gives a button
// with an empty caption and modal value 0.
MButton* MButton::CreateStandard(MControl* parent, const MString& id, int32_t type)
{
    static const char* const kCaptions[] = {"Ok", "Cancel", "Close", "Yes", "No", "Process"};
    static const int32_t kModal[] = {1, 2, 2, 3, 4, 0};
    constexpr int32_t kProcessIcon = 113;
    auto* button = new MButton(parent, id, MCaptionRef{});
    if (type >= 0 && type <= 5)
    {
        MCaptionRef caption = MCaptionRef::FromText(kCaptions[type], 24);
        if (type == Process)
            caption.MakePrivate().SetIcon(kProcessIcon);
        button->SetCaptionRef(caption);
        button->modalValue = kModal[type];
    }
    // This is a lower bound: a button that already asks for more than 24 keeps its height.
    if (button->minimalClientSize.height < 24)
        button->minimalClientSize.height = 24;
    return button;
}

void MButton::ReadDescription(MXMLItem& node)
{
    MCaptionControl::ReadDescription(node);
    // An attribute that is present sets or clears its bit; an absent one leaves the bit alone, so
    // defaults survive a partial description.
    auto flag = [&](const char* name, uint8_t& bits, uint8_t bit) {
        if (const MVariant* v = Key(node, name))
            bits = v->ToBool() ? uint8_t(bits | bit) : uint8_t(bits & ~bit);
    };
    flag("switchable", buttonFlags, Switchable);
    flag("unswitchable", buttonFlags, Unswitchable);
    flag("buttoncolored", lookFlags, ButtonColored);
    if (const MVariant* v = Key(node, "switched"))
    {
        if (m_radioGroup)
            SetSwitched(v->ToBool());
        else if ((switched.Get() != 0) != v->ToBool())
        {
            switched.Set(v->ToBool() ? 1 : 0);
            Invalidate();
        }
    }
    if (const MVariant* v = Key(node, "switchedvalue"))
        SetRadioValue(v->ToInt());
    if (const MVariant* v = Key(node, "unswitchedvalue"))
        SetUnswitchedValue(v->ToInt());
    if (const MVariant* v = Key(node, "modalvalue"))
        modalValue = ParseModalValue(v->ToString());
    if (const MVariant* v = Key(node, "showbackground"))
        SetShowBackground(v->ToBool());
    // A default button is marked by "default" (a non-zero number).
    if (const MVariant* v = Key(node, "default"))
        if (v->ToInt() != 0)
            SetDefault();
}

// A press does not survive a change of position: the mouse release that follows finds no
// PressedByMouse and does not click. A Return release still can, since that depends on
// m_keyPressSeen.
void MButton::UpdatePosition()
{
    MControl::UpdatePosition();
    buttonFlags &= uint8_t(~(PressedByMouse | PressedByKeyboard));
}

bool MButton::IsOn() const
{
    // In a group the shared value decides and the button's own binding is ignored.
    return m_radioGroup ? *m_radioGroup == radioValue : switched.Get() != 0;
}

uint8_t MButton::GetVisualState() const
{
    // The base class's pressed bit is dropped and worked out anew, so a switched-on button looks
    // pressed even when nobody holds it.
    uint8_t state = MControl::GetVisualState() & uint8_t(~StatePressed);
    if (IsOn() || (buttonFlags & (PressedByMouse | PressedByKeyboard)))
        state |= StatePressed;
    return state;
}

// Needs a non-null m_radioGroup. With the group at 1 and this button's radioValue at 3, the button
// holding 1 is invalidated, the group becomes 3 and this button is invalidated as well. Choosing
// the current button again changes nothing unless it is Unswitchable; the group then takes
// unswitchedValue, by default -1.
void MButton::SelectRadio()
{
    int32_t& g = *m_radioGroup;
    if (g == radioValue)
    {
        if (buttonFlags & Unswitchable)
        {
            g = unswitchedValue;
            Invalidate();
        }
        return;
    }
    // This must run before the group value is overwritten, since the old value identifies the
    // button to repaint. The loop ends at a null link or on coming back to this button, so it
    // handles both an open chain and a ring.
    for (MButton* b = m_nextInGroup; b && b != this; b = b->m_nextInGroup)
        if (b->radioValue == g)
            b->Invalidate();
    g = radioValue;
    Invalidate();
}

void MButton::SetSwitched(bool state)
{
    if (m_radioGroup)
    {
        SelectRadio();
        return;
    }
    if ((switched.Get() != 0) != state)
    {
        switched.Set(state ? 1 : 0);
        Invalidate();
    }
}

// The group value is not touched, so this call alone can switch the button on or off, as IsOn
// compares the two on demand.
void MButton::SetRadioValue(int32_t value)
{
    radioValue = value;
    Invalidate();
}

void MButton::SetUnswitchedValue(int32_t value)
{
    unswitchedValue = value;
    Invalidate();
}

void MButton::SetRadioGroupValue(int32_t* group)
{
    m_radioGroup = group;
    Invalidate();
}

void MButton::SetCaptionSlot(MCaptionRef& slot, const MCaptionRef& caption)
{
    {
        // GetCaption takes the same lock, so a reader sees the slot either before the change or
        // after it with the placement adjusted. The repaint is requested once the lock is
        // released.
        MLockGuard guard(CaptionLock());
        slot = caption;
        OnCaptionChanged(slot);
    }
    Invalidate();
}

void MButton::SetSwitchedCaption(const MCaptionRef& caption)
{
    buttonFlags |= SwitchedCaptionSet;
    SetCaptionSlot(m_switchedCaption, caption);
}

void MButton::SetAlternateCaption(const MCaptionRef& caption)
{
    SetCaptionSlot(m_alternateCaption, caption);
}

void MButton::SetWideCaption(const MCaptionRef& caption)
{
    SetCaptionSlot(m_wideCaption, caption);
}

void MButton::ClearSwitchedCaption()
{
    // The caption stays in its slot; without the flag GetCaption just passes it over.
    buttonFlags &= uint8_t(~SwitchedCaptionSet);
    Invalidate();
}

void MButton::OnCaptionChanged(MCaptionRef& caption)
{
    // Every caption of a button is centred as a block.
    caption.MakePrivate().m_contentPlacement = 0;
}

void MButton::WriteSubWindowManual(MManualContext& context)
{
    RaiseManualEvent(manualEvent, this, context);
}

// The first caption that applies wins: the wide one if it fits, then the alternate, the switched
// and finally the ordinary one. A wide caption of 100 by 20 is used in a space of 120 by 24 but
// not in one of 80 by 24. Without a drawer it cannot be measured and is skipped.
MCaptionRef MButton::GetCaption(MDrawer* drawer, MSize available)
{
    MLockGuard guard(CaptionLock());
    if (drawer && available.width > 0 && (buttonFlags & WideCaptionSet) && m_wideCaption.Get())
    {
        int32_t w = 0, h = 0;
        m_wideCaption.Get()->GetSize(m_wideCaption, *drawer, w, h);
        if (available.width >= w && available.height >= h)
            return m_wideCaption;
    }
    if (alternate.Get())
        return m_alternateCaption;
    if ((buttonFlags & SwitchedCaptionSet) && switched.Get())
        return m_switchedCaption;
    return MCaptionControl::GetCaption(drawer, available);
}

void MButton::SetDefault()
{
    lookFlags |= DefaultButton;
    SetFont(1);
    // Enter that no control of the window takes comes to the default button.
    if (MControl* win = GetWindowControl(); win && win != this)
        win->AddWindowListener(this);
}

void MButton::SetShowBackground(bool show)
{
    controlType = show ? kTypeButton : kTypeNoBackground;
}

// The toggle comes first so that handlers find the new state. With modal value 0 the click is only
// posted. Otherwise the handlers run at once, before the window is closed, and can still work with
// its controls. A root window is never closed.
void MButton::Click(MPoint point)
{
    if ((buttonFlags & Switchable) && (buttonFlags & ToggleOnClick))
    {
        if (m_radioGroup)
            SelectRadio();
        else
        {
            switched.Set(switched.Get() ? 0 : 1);
            Invalidate();
        }
    }
    changeEvent.Post(nullptr, MEventPayload{nullptr, this});
    MPointEventPayload payload;
    payload.sender = this;
    payload.point = point;
    if (modalValue == 0)
    {
        onClick.Post(nullptr, payload);
        return;
    }
    onClick.ExecuteImmediately(&payload);
    MControl* window = GetWindowControl();
    if (!window || window->Is(Root))
        return;
    MWindows* manager = MWindows::Instance.load();
    if (window->IsNative() && window->Has(Modal) && manager && manager->windowSystem)
        manager->windowSystem->EndModalLoop(window, modalValue);
    else
    {
        // The result is stored before hiding, so code that reacts to the hiding can already read
        // it.
        window->modalResult = modalValue;
        window->Hide();
    }
}

// An override that returns false makes OnEvent take the pressed state back, and the following
// release then does not click.
bool MButton::OnMousePress(MPoint point)
{
    (void)point;
    return true;
}

void MButton::OnMouseRelease(MPoint point)
{
    // Letting go outside the visible part of the button cancels the click.
    if (ContainsVisible(point))
        Click(point);
}

void MButton::OnKeyPress(MPoint point)
{
    (void)point;
}

void MButton::OnKeyRelease(MPoint point)
{
    Click(point);
}

// In a laid-out window a press may affect layout as well as appearance. A button that is its own
// window asks for a relayout, a visible one invalidates its layout and repaints, and in other
// cases a repaint is enough.
void MButton::UpdatePressed()
{
    MControl* window = GetWindowControl();
    if (window && window->Is(LaidOut))
    {
        if (window == this)
        {
            RelayoutRequest();
            return;
        }
        if (Is(Visible))
            InvalidateLayout();
    }
    Invalidate();
}

int32_t MButton::OnEvent(MInputEvent& event)
{
    const MPoint point{event.x, event.y};
    switch (event.type)
    {
    case MInputEvent::LeftDown:
    case MInputEvent::LeftDoubleClick: {
        // Ctrl+Alt returns before PressedByMouse is set, so its release does nothing either;
        // Ctrl+Alt+Shift goes on as a normal press.
        const uint8_t mods = event.state & (MInputEvent::Ctrl | MInputEvent::Alt | MInputEvent::Shift);
        // Ctrl+Alt belongs to the host's gestures; with Shift as well the press counts again.
        if ((mods & (MInputEvent::Ctrl | MInputEvent::Alt)) == (MInputEvent::Ctrl | MInputEvent::Alt) &&
            !(mods & MInputEvent::Shift))
            return 1;
        buttonFlags |= PressedByMouse;
        if (!OnMousePress(point))
            buttonFlags &= uint8_t(~PressedByMouse);
        Invalidate();
        return 1;
    }
    case MInputEvent::LeftUp:
        if (buttonFlags & PressedByMouse)
        {
            // The flag is cleared before the click, so handlers see the button released and a
            // second release without a press has no effect.
            buttonFlags &= uint8_t(~PressedByMouse);
            UpdatePressed();
            OnMouseRelease(point);
        }
        return 1;
    case MInputEvent::KeyDown:
        if (event.key != MVirtualKey::Return)
            break;
        buttonFlags |= PressedByKeyboard;
        m_keyPressSeen = true;
        UpdatePressed();
        OnKeyPress(point);
        return 1;
    case MInputEvent::KeyUp:
        if (event.key != MVirtualKey::Return)
            break;
        // UpdatePosition may have cleared this flag since the press, so it governs only the
        // appearance here; the click depends on m_keyPressSeen.
        if (buttonFlags & PressedByKeyboard)
        {
            buttonFlags &= uint8_t(~PressedByKeyboard);
            UpdatePressed();
        }
        // Only a button that saw the press clicks: a release whose press confirmed a text box
        // (or reached another window) is no click of this one.
        if (std::exchange(m_keyPressSeen, false))
            OnKeyRelease(point);
        return 1;
    default:
        break;
    }
    return MButtonBase::OnEvent(event);
}

int32_t MButton::GetCursor(MPoint, MCursorImage**)
{
    return CursorLink;
}

// Handles Return on behalf of the window and reports it as taken with 1; other input gives 0. As
// in OnEvent, a release clicks only if this button saw the press, and the mark is reset before the
// click so that one press gives one click.
int32_t MButton::OnWindowEvent(MInputEvent& event)
{
    if (event.key == MVirtualKey::Return && event.type == MInputEvent::KeyDown)
    {
        OnKeyPress(MPoint{event.x, event.y});
        buttonFlags |= PressedByKeyboard;
        m_keyPressSeen = true;
        UpdatePressed();
        return 1;
    }
    if (event.key == MVirtualKey::Return && event.type == MInputEvent::KeyUp)
    {
        buttonFlags &= uint8_t(~PressedByKeyboard);
        UpdatePressed();
        if (std::exchange(m_keyPressSeen, false))
            OnKeyRelease(MPoint{event.x, event.y});
        return 1;
    }
    return 0;
}

// A button that is neither in a group nor switchable has no state and writes no attribute.
bool MButton::SaveState(MXMLItem& node)
{
    if (m_radioGroup)
        node.SetAttributeInt(MXMLKey(MString("switched")), *m_radioGroup == radioValue ? 1 : 0);
    else if (buttonFlags & Switchable)
        node.SetAttributeInt(MXMLKey(MString("switched")), switched.Get() ? 1 : 0);
    return true;
}

void MButton::LoadState(MXMLItem& node)
{
    const MVariant* v = Key(node, "switched");
    if (m_radioGroup)
    {
        // A stored 0 is ignored: the group value is set by the member that was saved with 1.
        if (v && v->ToInt() != 0)
            SelectRadio();
    }
    else if ((buttonFlags & Switchable) && v)
        SetSwitched(v->ToBool());
}

// With a background the caption control paints the look. Without one, a single translucent
// rectangle shows the state, and nothing is drawn when its alpha comes out as 0.
bool MButton::PaintLook(MDrawer& drawer)
{
    if (controlType != kTypeNoBackground)
    {
        if ((buttonFlags & Switchable) && (lookFlags & ButtonColored))
            colorize = IsOn() ? 0xFF00FF00u : 0xFFFF0000u;
        return MCaptionControl::PaintLook(drawer);
    }
    if (highlightAlpha == 0)
        return true;
    const uint8_t s = GetVisualState();
    const bool pressed = (s & StatePressed) != 0;
    if (pressedLevel == 255)
        backgroundHighlight = pressed;
    MColor c;
    bool fromColour1 = false;
    // A direct colour goes before a colour index, and colour 1 is the last resort. Only that last
    // one is passed through HighlightContrast when pressed.
    if (backgroundColor.a != 0)
        c = backgroundColor;
    else if (backgroundColorIndex != -1)
        c = drawer.GetColor(backgroundColorIndex);
    else
    {
        c = drawer.GetColor(1);
        fromColour1 = true;
    }
    int32_t a = c.a;
    const bool strong = backgroundColor.a != 0 && (lookFlags & StrongColour);
    if (!pressed)
    {
        // With alpha 255 a highlighted button gets 256 * 30 / 256 = 30, or 100 with a strong
        // colour. A strong colour that is not highlighted keeps its full alpha unless
        // FaintHighlight is set.
        if (s & StateHighlighted)
            a = (a + 1) * (strong ? 100 : 30) / 256;
        else if (buttonFlags & FaintHighlight)
            a = (a + 1) * (strong ? 100 : 10) / 256;
        else if (!strong)
            a = 0;
    }
    else
    {
        if (pressedLevel == 0)
            return true;
        // Alpha 255 at pressedLevel 128 gives 128, which the step for colours that are not strong
        // lowers to (128 * 230 + 230) / 256 = 115.
        a = (a + 1) * pressedLevel / 256;
        if (fromColour1)
            c = HighlightContrast(c);
        if (!strong)
            a = (a * 230 + 230) / 256;
    }
    // Adding 1 lets a full alpha of 255 stay 255 under a highlightAlpha of 255, while an alpha of
    // 0 still ends as 255 / 256 = 0.
    const int32_t alpha = (a + 1) * highlightAlpha / 256;
    if (alpha == 0)
        return true;
    c.a = uint8_t(alpha);
    const MSize paint = GetEffectiveSize();
    drawer.FillRectangle(MRect{0, 0, paint.width - 1, paint.height - 1}, c, int32_t(MBlendMode::AlphaBlend));
    return true;
}
