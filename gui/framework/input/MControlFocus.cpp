// The keyboard focus.

#include "gui/framework/control/MControl.h"
#include "gui/framework/control/MControlSystem.h"
#include "gui/framework/input/MControlInputGeometry.h"

#include "storage/settings/MGUIOptions.h"
#include "windowing/module/MWindowsModule.h"
#include "windowing/styles/MStyleBase.h"

#include <algorithm>

using namespace MControlInputGeometry;

// ---- focus ----

bool MControl::IsShownInTree() const
{
    const MSize current = GetEffectiveSize();
    return current.width > 0 && current.height > 0 && IsVisibleInTree();
}

bool MControl::CanTakeFocus() const
{
    if (!Is(TabStop) || !IsEnabledInTree() || !Is(AcceptsInputFlag))
        return false;
    // A hidden control never takes the focus; a window not shown yet gives its first focus.
    for (const MControl* c = this; c && c != m_window; c = c->m_parent)
        if (!c->Is(Visible))
            return false;
    if (IsShownInTree())
        return true;
    if (!m_window->IsNative())
        return true;
    MWindowSystem* system = MControlSystem();
    return system && !system->IsVisible(m_window);
}

bool MControl::SetFocus()
{
    // A window is activated before the refusal test below, so it comes to the front even when the
    // focus itself does not change.
    if (IsWindow())
        ActivateWindow();
    MControl* win = m_window;
    // False means nothing changed: the control already has the focus or may not take it, and the
    // old focus stays as it was.
    if (win->m_focus == this || !CanTakeFocus())
        return false;
    MControl* old = win->m_focus;
    // Each ancestor's m_focusPath points one step towards the focused control; key events follow
    // that chain. The old chain is cut before the new one is laid because both may share
    // ancestors, which would otherwise end up null.
    for (MControl* c = old; c && c != win && c->m_parent; c = c->m_parent)
        c->m_parent->m_focusPath = nullptr;
    win->m_focus = this;
    m_focusPath = nullptr;
    for (MControl* c = this; c != win && c->m_parent; c = c->m_parent)
        c->m_parent->m_focusPath = c;
    // The links already show the new state when FocusLost and FocusGained are handled, so a
    // handler that looks up the focus finds the new control.
    if (old)
    {
        MInputEvent lost;
        lost.target = win;
        lost.type = MInputEvent::FocusLost;
        old->DispatchEvent(lost);
    }
    MInputEvent gained;
    gained.target = win;
    gained.type = MInputEvent::FocusGained;
    DispatchEvent(gained);
    return true;
}

void MControl::ShowFocusCues(bool shown)
{
    MControl* win = m_window;
    if (win->m_focusCuesHidden == !shown)
        return;
    win->m_focusCuesHidden = !shown;
    if (MControl* focus = win->m_focus; focus && !focus->Is(SubElement))
        focus->Invalidate();
}

// Walks the tab ring from this control and skips the ones that refuse the focus. The ring is built
// on first use. Coming back round to the start, or reaching a missing link, ends in SetFocus on
// this control.
void MControl::FocusAlongRing(bool forward)
{
    if (!m_nextTab)
        m_window->BuildTabOrder();
    for (MControl* c = forward ? m_nextTab : m_prevTab; c && c != this;
         c = forward ? c->m_nextTab : c->m_prevTab)
        if (c->CanTakeFocus())
        {
            c->SetFocus();
            return;
        }
    SetFocus();
}

void MControl::FocusNext()
{
    FocusAlongRing(true);
}

void MControl::FocusPrevious()
{
    FocusAlongRing(false);
}

void MControl::ShowHelpWindow(int32_t mode, MControl* control)
{
    if (MWindowsModule* module = m_window->guiModule)
        module->ShowHelp(mode, control);
}
