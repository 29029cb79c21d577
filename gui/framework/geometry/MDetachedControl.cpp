/*
 * Turns a child control into a window of its own and later reverses that. Detach first notes the
 * parent, the layout slot or client role, visibility, control type and caption type, then cuts the
 * control loose and creates the window. Restore saves the window's rectangle, destroys the native
 * window and replays those notes. The parent and the layout are kept as plain pointers, so both
 * must stay alive until Restore has run. An MException ends either call without undoing the steps
 * already done.
 */
#include "gui/framework/geometry/MDetachedControl.h"

#include "core/errors/MException.h"
#include "gui/framework/control/MControl.h"
#include "gui/framework/layout/MLayout.h"

#include <algorithm>

void MDetachedControl::Detach(MControl* control, MControl* owner, const MString& title)
{
    try
    {
        // Everything about the old place is read before SetParent(nullptr) takes the control out
        // of it.
        MControl* parent = control->GetParent();
        m_parent = parent;
        m_captionType = control->GetCaptionType();
        m_controlType = control->controlType;
        m_parentLayout = control->GetParentLayout();
        m_layoutIndex = -1;
        if (m_parentLayout)
        {
            const auto& controls = m_parentLayout->GetControls();
            const auto it = std::find(controls.begin(), controls.end(), control);
            if (it != controls.end())
                m_layoutIndex = int32_t(it - controls.begin());
        }
        m_wasVisible = control->Is(MControl::Visible);
        m_wasClient = parent && parent->GetClientControl() == control;
        // The parent gives up its client control first, so it does not go on pointing at a control
        // that has left.
        if (m_wasClient)
            parent->SetClientControl(nullptr);
        MControl* formerWindow = parent ? parent->GetWindowControl() : nullptr;
        control->SetParent(nullptr);
        control->SetFlag(MControl::Visible, true);
        // The 1 x 1 size is only a start; a remembered rectangle, when there is one, replaces it
        // below.
        control->CreateWindow(owner, title.IsEmpty() ? control->GetCaption() : title, 1, MPoint{},
                              MSize{1, 1}, false);
        // Hover and focus are dropped on both sides, as either window could still refer to
        // controls that are now in the other.
        for (MControl* w : {formerWindow, control})
        {
            if (!w)
                continue;
            w->ClearHover();
            w->m_focus = nullptr;
            w->m_focusPath = nullptr;
        }
        if (m_hasRect)
        {
            control->position = MPoint{m_rect.left, m_rect.top};
            // The rectangle is inclusive, so left 100 and right 499 give a width of 400.
            control->ApplyNativeSize(MSize{m_rect.right - m_rect.left + 1, m_rect.bottom - m_rect.top + 1});
            control->ApplyNativeGeometry();
        }
        control->UpdateLayout();
        control->SetFlag(MControl::HelpRoot, true);
        control->SetFlag(MControl::SaveChildStates, false);
        control->ShowNative();
        m_control = control;
        if (formerWindow)
            formerWindow->UpdateLayout();
    }
    catch (const MException&)
    {}
}

void MDetachedControl::Restore()
{
    MControl* control = m_control;
    if (!control)
        return;
    try
    {
        // Read while the native window still exists; the next Detach uses it.
        const MSize current = control->GetEffectiveSize();
        m_rect = MRect{control->position.x, control->position.y, control->position.x + current.width - 1,
                       control->position.y + current.height - 1};
        m_hasRect = true;
        control->OnHide();
        control->ForgetOwnerLinks();
        control->DestroyNativeWindow();
        if (m_parent)
            m_parent->GetWindowControl()->ClearHover();
        control->ClearHover();
        control->SetParent(m_parent);
        control->SetCaptionType(m_captionType);
        control->controlType = m_controlType;
        control->UpdateLayout();
        if (m_parentLayout)
        {
            m_parentLayout->Add(control);
            // Add takes no index, so the control is moved to its former slot afterwards.
            m_parentLayout->MoveControl(control, m_layoutIndex);
        }
        else if (m_wasClient && m_parent)
            m_parent->SetClientControl(control);
        // Detach forced the control visible, so its earlier state is put back here.
        control->SetFlag(MControl::Visible, m_wasVisible);
        MControl* win = control->GetWindowControl();
        // Makes the window work out its minimal size again with the control back inside.
        win->SetFlag(MControl::MinimalSizeValid, false);
        win->UpdateLayout();
        m_control = nullptr;
        m_parent = nullptr;
    }
    catch (const MException&)
    {}
}
