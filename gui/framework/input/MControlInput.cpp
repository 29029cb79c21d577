// Input dispatch: hit testing and the routing of pointer, key, focus and activation events
// through the control tree, and the shortcut table (hover, capture and the cursor are in
// MControlPointer.cpp, the keyboard focus in MControlFocus.cpp).

#include "gui/framework/control/MControl.h"
#include "gui/framework/control/MControlSystem.h"
#include "gui/framework/input/MControlInputGeometry.h"

#include "storage/settings/MGUIOptions.h"
#include "windowing/module/MWindowsModule.h"
#include "windowing/styles/MStyleBase.h"

#include <algorithm>

using namespace MControlInputGeometry;

namespace
{
// Relies on the order of the MInputEvent enumerators: a type placed between LeftDown and
// PointerLeft counts as pointer input here.
bool IsPointerEvent(int32_t type)
{
    return type >= MInputEvent::LeftDown && type <= MInputEvent::PointerLeft;
}

// Packs a key event for the shortcut table. PreviewEvent passes phase 1 on the way down the tree,
// the tail of DispatchEvent passes 0 on the way back. Without withButtons the three lowest state
// bits are cleared, so 0x0D becomes 0x08.
MKeyEventPayload KeyPayload(MControl* control, const MInputEvent& event, uint8_t phase, bool withButtons)
{
    MKeyEventPayload payload;
    payload.sender = control;
    payload.key = event.key;
    payload.modifiers = withButtons ? event.state : uint8_t(event.state & ~0x07);
    payload.kind = phase;
    payload.data1 = event.x;
    payload.data2 = event.y;
    return payload;
}
} // namespace

// ---- hit testing ----

namespace
{
// The first control of the range that the pointer hits (window coordinates).
template <class It> MControl* FirstHit(It first, It last, MPoint point, bool enabledOnly)
{
    for (; first != last; ++first)
    {
        // Where children overlap, the one earlier in the range wins.
        MControl* child = *first;
        if (!child->Is(MControl::Visible) || child->Is(MControl::InputTransparent))
            continue;
        // visibleRect is in the child's own coordinates, so the window point is shifted first. For
        // a child at x 100 whose visible columns are 0 to 79, window x 179 hits and 180 misses.
        if (!Inside(child->visibleRect, Minus(point, child->windowPosition)))
            continue;
        if (enabledOnly && !(child->IsEnabledInTree() && child->Is(MControl::AcceptsInputFlag)))
            continue;
        return child;
    }
    return nullptr;
}
} // namespace

MControl* MControl::FindChildAt(MPoint point, bool enabledOnly) const
{
    return FirstHit(m_children.begin(), m_children.end(), point, enabledOnly);
}

// Descends for as long as a child is hit. The result is not null: without a hit it is this
// control, even for a point outside it.
MControlBase* MControl::FindControlAt(MPoint point, bool enabledOnly)
{
    MControl* at = this;
    while (MControl* child = at->FindChildAt(point, enabledOnly))
        at = child;
    return at;
}

// Searches the siblings after this one, which FirstHit would have passed over in its favour.
// SetCursorAt uses it to look behind a control that names no cursor.
MControl* MControl::FindSiblingBelow(MPoint point, bool enabledOnly) const
{
    if (!m_parent)
        return nullptr;
    const auto& siblings = m_parent->m_children;
    const auto it = std::find(siblings.begin(), siblings.end(), this);
    return it == siblings.end() ? nullptr : FirstHit(it + 1, siblings.end(), point, enabledOnly);
}

// Tests against the full size, unlike hit testing, so parts clipped by a parent count as content
// too. The rectangle's edges are inclusive, hence the minus one.
bool MControl::ContentContains(MPoint point) const
{
    const MSize current = GetEffectiveSize();
    return Inside(MRect{0, 0, current.width - 1, current.height - 1}, Minus(point, windowPosition));
}

// ---- routing ----

int32_t MControl::HandleEvent(MInputEvent& event, bool)
{
    return DispatchEvent(event);
}

// A null target counts as unhandled. Pointer coordinates are shifted in place, so the caller's
// event stays changed after the call; other event types pass through untouched.
int32_t MControl::ForwardEvent(MControl* target, MInputEvent& event)
{
    if (!target)
        return 0;
    if (IsPointerEvent(event.type))
    {
        const MPoint here = Plus(windowPosition, m_window->position);
        const MPoint there = Plus(target->windowPosition, target->m_window->position);
        event.x += here.x - there.x;
        event.y += here.y - there.y;
    }
    return target->DispatchEvent(event);
}

namespace
{
// Runs the raw input event; true when a handler swallowed the event.
bool RunRawInput(MControl* control, const MInputEvent& event)
{
    if (control->rawInputEvent.GetHandlerCount() == 0)
        return false;
    // The handler works on a copy: new coordinates in the payload do not reach the dispatch, and
    // setting the type to -1 is its way to swallow the event.
    MInputEventPayload payload;
    payload.sender = control;
    payload.event = event;
    control->rawInputEvent.ExecuteImmediately(&payload);
    return payload.event.type == -1;
}
} // namespace

// Sends an event down the tree by recursion and lets unhandled ones climb back. Each level
// previews, passes the event on and processes it if needed; a nonzero result ends the climb.
// Pointer input follows the hit child or the capture path, keys follow the focus path. Pointer
// coordinates stay relative to the window at each level.
int32_t MControl::DispatchEvent(MInputEvent& event)
{
    const int32_t type = event.type;
    int32_t result = 0;
    if (type >= MInputEvent::LeftDown && type <= MInputEvent::Wheel)
    {
        const MPoint point{event.x, event.y};
        MControl* child = FindChildAt(point, true);
        const bool mayReceive = child && child->IsEnabledInTree() && child->Is(AcceptsInputFlag);
        // Hover is brought up to date before any handler can swallow the event, so the Hovered
        // flags stay in step with the pointer. Repeats skip this.
        if (event.repeat == 0)
            UpdateHover(point, child);
        // The raw handlers see a LeftUp after its processing instead, further down, so that
        // swallowing it cannot leave a control pressed or the mouse captured.
        if (type != MInputEvent::LeftUp && RunRawInput(this, event))
            return 1;
        // A frame drag that takes the event keeps it from the children and from ProcessEvent. The
        // result stays 0, so the tail below still runs.
        if (PreviewEvent(child, event) != 0)
        {
            result = 0;
        }
        else if (m_capturePath)
        {
            result = m_capturePath->DispatchEvent(event);
        }
        else
        {
            // The last control on the capture path handles the event itself; without this test a
            // child under the pointer would take it over.
            const bool captureTarget = m_parent && m_parent->m_capturePath == this;
            bool wentDown = false;
            if (mayReceive && child->IsShownInTree() && !captureTarget)
            {
                result = child->DispatchEvent(event);
                wentDown = true;
            }
            // Pointer events bubble: the parent processes what the child left unhandled.
            if (result == 0)
            {
                bool handles = true;
                MWindows* manager = MControlManager();
                MControl* source = GetDragSource();
                switch (type)
                {
                case MInputEvent::LeftUp:
                    // A release during a drag is a drop. It goes to FinishDragDrop, and this
                    // control does not process it as a LeftUp.
                    if (source)
                    {
                        FinishDragDrop(event);
                        handles = false;
                    }
                    else
                        handles = Is(LeftPressed);
                    break;
                case MInputEvent::RightUp:
                    // A release counts where the same button went down. A press elsewhere that
                    // ends over this control gives no click.
                    handles = Is(RightPressed);
                    break;
                case MInputEvent::MiddleUp:
                    handles = Is(MiddlePressed);
                    break;
                case MInputEvent::Move:
                    if (source)
                        DragOver(source, manager->dragText, Minus(point, windowPosition));
                    break;
                default:
                    break;
                }
                if (handles)
                    result = Is(InputTransparent) ? 0 : ProcessEvent(event);
                // The control that ends the descent sets the cursor. Its ancestors skip this while
                // the event climbs back, or they would overwrite it.
                if (!wentDown && !Is(InputTransparent))
                    SetCursorAt(Minus(point, windowPosition));
            }
        }
        if (type == MInputEvent::LeftUp && RunRawInput(this, event))
            return 1;
    }
    else if (type == MInputEvent::KeyDown || type == MInputEvent::KeyUp || type == MInputEvent::Character)
    {
        // Shortcuts of the preview phase run from the window inwards, so an outer control can take
        // a key before the focused one sees it.
        const int32_t previewed = PreviewEvent(m_focusPath, event);
        if (previewed != 0)
            return previewed;
        // The control at the end of the focus path processes the key. Its ancestors do not, but
        // their shortcuts get a turn in the tail when it returns 0.
        if (m_window->m_focus && m_focusPath)
            result = m_focusPath->DispatchEvent(event);
        else
            result = ProcessEvent(event);
    }
    else
    {
        // Entered, left, focus, activation, hidden and notifications go to this control only.
        if (IsPointerEvent(type) && RunRawInput(this, event))
            return 1;
        result = ProcessEvent(event);
    }

    // The common tail: shortcuts after the children, the window's listeners, the help keys.
    if (result != 0)
        return result;
    int32_t r = 0;
    if (type == MInputEvent::KeyDown)
        r = shortcutEvent.Post(nullptr, KeyPayload(this, event, 0, false)) ? 1 : 0;
    else if (type == MInputEvent::KeyUp)
        r = shortcutEvent.AnyMatches(KeyPayload(this, event, 0, true), true) ? 1 : 0;
    if (IsWindow() && r == 0)
    {
        // A copy, because a listener may add or remove listeners during its call. The first
        // nonzero answer stops the round and keeps the event from OnWindowEvent.
        const std::vector<MControl*> listeners = m_listeners;
        for (MControl* listener : listeners)
            if ((r = listener->OnWindowEvent(event)) != 0)
                break;
        if (r == 0)
            r = OnWindowEvent(event);
    }
    if (IsWindow() && Is(HelpKeys) && type == MInputEvent::KeyDown &&
        (event.key == MVirtualKey::F1 || (event.key == 'H' && (event.state & MInputEvent::Ctrl))))
    {
        // The deepest visible control under the pointer, disabled ones included.
        const MPoint point{event.x, event.y};
        MControl* at = this;
        while (MControl* child = at->FindChildAt(point, false))
            at = child;
        ShowHelpWindow(0, at);
    }
    // Parts of the caption bar let an unhandled press climb to the window, where OnWindowEvent can
    // start a move. This must come before the two tests that stop presses.
    if (Is(CaptionBarPart))
        return r;
    // Stops here so that the parents do not process the press as well and take the focus and the
    // capture from this control.
    if (type == MInputEvent::RightDown || type == MInputEvent::MiddleDown)
        return 1;
    // In a window that moves by its caption alone, a press on other controls must not climb up and
    // begin a move.
    if (type == MInputEvent::LeftDown && m_window->Is(MoveByCaptionOnly))
        return 1;
    return r;
}

// The result of OnEvent does not stop PostProcessEvent, so pressed flags and capture are cleaned
// up even if an override handles the release.
int32_t MControl::ProcessEvent(MInputEvent& event)
{
    PreProcessEvent(event);
    const int32_t result = OnEvent(event);
    PostProcessEvent(event, result);
    return result;
}

namespace
{
void Repaint(MControl* control)
{
    if (control->Is(MControl::ShowsHover) && !control->Is(MControl::SubElement))
        control->Invalidate();
}

void PostPointer(MTwoValueEvent& target, MControl* control, const MInputEvent& event)
{
    MTwoValueEventPayload payload;
    payload.sender = control;
    payload.value1 = event.x;
    payload.value2 = event.y;
    target.Post(nullptr, payload);
}
} // namespace

// Updates the state before OnEvent sees the event. The pressed flags set here are what
// DispatchEvent asks for when the button comes up.
void MControl::PreProcessEvent(MInputEvent& event)
{
    switch (event.type)
    {
    case MInputEvent::LeftDown:
        // Repeated presses leave focus and capture alone but still post pressEvent below, so a
        // held button can fire it again and again.
        if (event.repeat == 0)
        {
            ShowFocusCues(false);
            SetFocus();
        }
        if (Is(Clickable) && ContentContains(MPoint{event.x, event.y}))
            PostPointer(pressEvent, this, event);
        if (event.repeat == 0 && !Is(NoAutoCapture))
            SetMouseCapture();
        SetFlag(LeftPressed, true);
        Repaint(this);
        break;
    case MInputEvent::RightDown:
    case MInputEvent::MiddleDown:
        ShowFocusCues(false);
        SetFocus();
        SetMouseCapture();
        SetFlag(event.type == MInputEvent::RightDown ? RightPressed : MiddlePressed, true);
        Repaint(this);
        break;
    case MInputEvent::LeftDoubleClick:
        if (event.repeat == 0)
            SetMouseCapture();
        // A double click arrives in place of a press. Setting the flag lets the following LeftUp
        // through, which then posts clickEvent as well.
        SetFlag(LeftPressed, true);
        Repaint(this);
        break;
    case MInputEvent::RightDoubleClick:
    case MInputEvent::MiddleDoubleClick:
        SetMouseCapture();
        SetFlag(event.type == MInputEvent::RightDoubleClick ? RightPressed : MiddlePressed, true);
        Repaint(this);
        break;
    case MInputEvent::PointerEntered:
        Repaint(this);
        break;
    case MInputEvent::FocusGained:
    case MInputEvent::FocusLost:
        if (!Is(SubElement))
            Invalidate();
        break;
    case MInputEvent::Activation:
        if (event.activated)
        {
            // SetCursorAt shows a plain arrow in an inactive window, so the flag must be set
            // before the cursor is updated.
            SetFlag(ActiveWindow, true);
            UpdateMouseCursor();
        }
        else
        {
            // The window keeps m_focus while it is inactive, so keys find the same control
            // afterwards. The notice goes straight to OnEvent and passes by dispatch and
            // preprocessing.
            if (MControl* focus = m_window->m_focus)
            {
                MInputEvent lost;
                lost.target = m_window;
                lost.type = MInputEvent::FocusLost;
                focus->OnEvent(lost);
            }
            SetFlag(ActiveWindow, false);
        }
        Invalidate();
        break;
    default:
        break;
    }
}

void MControl::PostProcessEvent(MInputEvent& event, int32_t)
{
    const MPoint point{event.x, event.y};
    switch (event.type)
    {
    case MInputEvent::LeftUp:
    case MInputEvent::RightUp:
    case MInputEvent::MiddleUp: {
        const Flag pressed = event.type == MInputEvent::LeftUp    ? LeftPressed
                             : event.type == MInputEvent::RightUp ? RightPressed
                                                                  : MiddlePressed;
        SetFlag(pressed, false);
        // Flag and capture are cleared even when the release lies outside. The click is posted
        // after that, so its handlers find the mouse free.
        ReleaseMouseCapture();
        Repaint(this);
        // Dragging off the control before letting go cancels the click. A control 80 wide accepts
        // local x 0 to 79.
        if (ContentContains(point))
            PostPointer(event.type == MInputEvent::LeftUp    ? clickEvent
                        : event.type == MInputEvent::RightUp ? rightClickEvent
                                                             : middleClickEvent,
                        this, event);
        break;
    }
    case MInputEvent::LeftDoubleClick:
    case MInputEvent::RightDoubleClick:
    case MInputEvent::MiddleDoubleClick:
        if (ContentContains(point))
            PostPointer(event.type == MInputEvent::LeftDoubleClick    ? doubleClickEvent
                        : event.type == MInputEvent::RightDoubleClick ? rightDoubleClickEvent
                                                                      : middleDoubleClickEvent,
                        this, event);
        break;
    // Leaving drops the pressed state of all three buttons, so a later release here is not
    // processed as a click.
    case MInputEvent::PointerLeft:
        SetFlag(LeftPressed, false);
        SetFlag(MiddlePressed, false);
        SetFlag(RightPressed, false);
        Repaint(this);
        break;
    default:
        break;
    }
}

// Runs at each level before the event goes further down; nonzero keeps it from the children. Frame
// drags belong to the window, so other controls do not test for them.
int32_t MControl::PreviewEvent(MControl*, MInputEvent& event)
{
    switch (event.type)
    {
    case MInputEvent::LeftDown:
    case MInputEvent::RightDown:
    case MInputEvent::MiddleDown:
        // A new press forgets a drag source left from before, or its release would be taken for a
        // drop.
        if (MWindows* manager = MControlManager())
            manager->dragSource = nullptr;
        return 0;
    case MInputEvent::LeftUp:
        return IsWindow() && EndFrameDrag(MPoint{event.x, event.y}) ? 1 : 0;
    case MInputEvent::Move:
        return IsWindow() && TrackFrameDrag(MPoint{event.x, event.y}) ? 1 : 0;
    case MInputEvent::KeyDown:
        UpdateMouseCursor();
        return shortcutEvent.Post(nullptr, KeyPayload(this, event, 1, false)) ? 1 : 0;
    case MInputEvent::KeyUp:
        UpdateMouseCursor();
        return shortcutEvent.AnyMatches(KeyPayload(this, event, 1, true), true) ? 1 : 0;
    default:
        return 0;
    }
}

namespace
{
bool IsArrow(int32_t key)
{
    return key == MVirtualKey::Left || key == MVirtualKey::Up || key == MVirtualKey::Right ||
           key == MVirtualKey::Down;
}
} // namespace

int32_t MControl::OnEvent(MInputEvent& event)
{
    switch (event.type)
    {
    case MInputEvent::RightUp:
        // The default menu is a fallback for controls with a help text: a handler on
        // rightClickEvent replaces it.
        if (!IsWindow() && !m_help.IsEmpty() && rightClickEvent.GetHandlerCount() == 0)
        {
            ShowDefaultContextMenu();
            return 1;
        }
        return 0;
    case MInputEvent::KeyDown:
        if (event.key == MVirtualKey::Tab || IsArrow(event.key))
            ShowFocusCues(true);
        if (event.key == MVirtualKey::Tab)
        {
            if (event.state & MInputEvent::Shift)
                FocusPrevious();
            else
                FocusNext();
            // Tab and the arrows count as handled even if no other control could take the focus,
            // so shortcuts of the later phase do not see them here.
            return 1;
        }
        if (IsArrow(event.key))
        {
            if (event.key == MVirtualKey::Left || event.key == MVirtualKey::Up)
                FocusPrevious();
            else
                FocusNext();
            return 1;
        }
        if (event.key == MVirtualKey::Escape)
        {
            MWindows* manager = MControlManager();
            // Escape undoes one thing at a time: a running drag is cancelled first, and it takes
            // another press to close the window. The source is cleared before DragFinished is
            // told.
            if (manager && manager->dragSource)
            {
                manager->dragSource = nullptr;
                DragFinished(this, manager->dragText, MPoint{}, false);
                return 1;
            }
            if (m_window->Is(CloseOnEscape))
            {
                m_window->RequestClose();
                return 1;
            }
        }
        return 0;
    // Takes the releases of the keys that KeyDown handles above, so they do not climb further as
    // unhandled keys.
    case MInputEvent::KeyUp:
        if (event.key == MVirtualKey::Tab || IsArrow(event.key))
            return 1;
        return event.key == MVirtualKey::Escape && m_window->Is(CloseOnEscape) ? 1 : 0;
    case MInputEvent::Activation:
        // Focus moving on to a window of its own (a submenu) is no click elsewhere.
        if (IsWindow() && !event.activated && Is(CloseOnDeactivation) && Is(ShownAsWindow) &&
            !FindShownOwnedWindow() && !(event.other && OwnsWindow(event.other)))
            EndModal(2);
        // The children are copied because a handler may change the list. Calling OnEvent directly
        // leaves out their preprocessing, which would set ActiveWindow on each of them.
        for (MControl* child : std::vector<MControl*>(m_children))
            child->OnEvent(event);
        return 0;
    default:
        return 0;
    }
}

// The window's own use of a left press that nothing else handled: resizing at the frame comes
// first, then moving. Zero leaves the press unhandled.
int32_t MControl::OnWindowEvent(MInputEvent& event)
{
    if (!IsWindow() || event.type != MInputEvent::LeftDown)
        return 0;
    const MPoint point{event.x, event.y};
    if (!collapsed && IsResizable(false))
    {
        const uint8_t mode = HitTestFrame(point);
        if (mode != 0)
        {
            BeginFrameDrag(point, mode);
            return 1;
        }
    }
    if (Is(Movable) && !Is(EmbeddedWindow) && !Has(Embedded))
    {
        if (Is(MoveByCaptionOnly) && !IsOnCaption(point))
            return 0;
        // PreProcessEvent may have captured the mouse for this same press; that capture has to go
        // before the move begins.
        ReleaseMouseCapture();
        BeginWindowMove(point);
        return 1;
    }
    return 0;
}

bool MControl::IsOnCaption(MPoint point)
{
    MStyleBase* style = GetStyle();
    // Without a style there is no caption, so a window that moves by its caption alone cannot be
    // moved by a press.
    return style && style->IsOnCaption(this, point);
}

void MControl::AddWindowListener(MControl* listener)
{
    if (std::find(m_listeners.begin(), m_listeners.end(), listener) == m_listeners.end())
        m_listeners.push_back(listener);
}

void MControl::RemoveWindowListener(MControl* listener)
{
    // Removing a listener that is not in the list changes nothing.
    m_listeners.erase(std::remove(m_listeners.begin(), m_listeners.end(), listener), m_listeners.end());
}
