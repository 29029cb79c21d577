// The button rows of dialogs: built from the standard controls' push button, which the
// services make.

#include "core/errors/MException.h"
#include "gui/framework/control/MControl.h"
#include "gui/framework/layout/MSideLayouts.h"
#include "gui/framework/services/MGUIServices.h"

#include <algorithm>
#include <memory>

namespace
{
MString CaptionOr(const MString& caption, const char* fallback)
{
    return caption.IsEmpty() ? MString::FromCString(fallback) : caption;
}
} // namespace

// The button joins the layout added last, so the row has to be begun first. Without a layout it is
// only created and returned.
MControl* MControl::AddDialogButton(const MString& caption, int32_t result, bool isDefault)
{
    MControl* button = GetServices().DialogButton(this, caption, result, isDefault);
    button->minimalClientSize.height = 24;
    if (isDefault)
    {
        button->SetFont(1);
        if (m_window)
            m_window->AddWindowListener(button);
    }
    if (!m_layouts.empty())
        m_layouts.back()->Add(button);
    return button;
}

void MControl::BeginButtonRow()
{
    // Called for its exception alone: missing services then fail before a layout has been added.
    GetServices();
    AddLayout(std::make_unique<MSideLayout>(this, MSideLayout::Bottom));
}

// Moves the row's layout from the end to the front: A, B, Row becomes Row, A, B. It must follow
// the last button, since AddDialogButton fills the layout at the back.
void MControl::EndButtonRow()
{
    if (m_layouts.size() > 1)
        std::rotate(m_layouts.begin(), m_layouts.end() - 1, m_layouts.end());
}

// Returns the cancel button; the other one comes through okButton, which may be null. A
// defaultChoice of 0 marks Ok, 1 marks Cancel, and other values mark neither.
MControl* MControl::AddOkCancelButtons(int32_t defaultChoice, MControl** okButton, const MString& okCaption,
                                       const MString& cancelCaption)
{
    BeginButtonRow();
    MControl* ok = AddDialogButton(CaptionOr(okCaption, "Ok"), 1, defaultChoice == 0);
    MControl* cancel = AddDialogButton(CaptionOr(cancelCaption, "Cancel"), 2, defaultChoice == 1);
    EndButtonRow();
    if (okButton)
        *okButton = ok;
    return cancel;
}

MControl* MControl::AddCloseButton(const MString& closeCaption)
{
    BeginButtonRow();
    MControl* close = AddDialogButton(CaptionOr(closeCaption, "Close"), 1, true);
    EndButtonRow();
    return close;
}
