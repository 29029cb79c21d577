#include "gui/controls/dialogs/MInformationViewer.h"

#include "gui/controls/buttons/MButton.h"
#include "gui/framework/layout/MSideLayouts.h"
#include "gui/framework/popup/MPopupWindow.h"

MInformationViewer::MInformationViewer(MControl* owner, const MString& id, const MCaptionRef& text,
                                       const MString& title, bool okCancel)
    : MControl(MGuiRoot(owner->guiModule), id)
{
    Set(DesktopCaption, true);
    CreateWindow(owner, title.IsEmpty() ? MString("Information") : title, 1, MPoint{}, MSize{1, 1}, false);
    m_viewer = new MScrollingText(this, MString("viewer"), text, true);
    m_viewer->controlType = MControl::TypeNoBackground;
    SetClientControl(m_viewer);
    auto buttons = std::make_unique<MSideLayout>(this, MSideLayout::Bottom);
    if (okCancel)
    {
        buttons->Add(MButton::CreateStandard(this, MString("Ok"), MButton::Ok));
        buttons->Add(MButton::CreateStandard(this, MString("Cancel"), MButton::Cancel));
    }
    else
        buttons->Add(MButton::CreateStandard(this, MString("Close"), MButton::Close));
    AddLayout(std::move(buttons));
}
