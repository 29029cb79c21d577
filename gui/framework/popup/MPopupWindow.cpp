#include "gui/framework/popup/MPopupWindow.h"

#include "gui/framework/control/MControlSystem.h"
#include "gui/framework/services/MGUIServices.h"
#include "windowing/module/MWindowsModule.h"

#include <algorithm>

MControl* MGuiRoot(MWindowsModule* module)
{
    if (auto* root = dynamic_cast<MControl*>(module->rootControl))
        return root;
    // The module starts with a bare root; popups need one of controls.
    delete module->rootControl;
    MControl* root = MControl::CreateRoot(module).release();
    module->rootControl = root;
    return root;
}

MPopupWindow::MPopupWindow(MControl* owner, const MString& id) : MControl(MGuiRoot(owner->guiModule), id)
{
    // It closes when it loses the focus, as a menu does: the desktop leaves it where it is put.
    Set(MControlBase::MenuWindow, true);
    CreateWindow(owner, MString(), 1, MPoint{}, MSize{1, 1}, false);
    SetFlag(ActivateOnClick, true);
    SetFlag(CloseOnDeactivation, true);
    SetFlag(MoveToScreenCentre, false);
    SetFlag(AutoSaveState, false);
    SetFlag(MoveByCaptionOnly, false);
    SetCaptionType(0);
    Set(ActivateOnHover, false);
    if (Is(LaidOut))
        Relayout();
    controlType = TypeMenu;
}

MPoint MPopupWindow::PlaceAtPointer(MControl* window)
{
    MWindowSystem* system = MControlSystem();
    const MPoint pointer = window->IsNative() && system ? system->GetPointerPos() : MPoint{};
    const MRect work = system ? system->GetWorkAreaAt(&pointer) : MRect{};
    const MSize current = window->GetEffectiveSize();
    MPoint at = pointer;
    if (!work.IsEmpty())
    {
        at.x -= std::max(0, at.x + current.width - 1 - work.right);
        at.y -= std::max(0, at.y + current.height - 1 - work.bottom);
        at.x = std::max(at.x, work.left);
        at.y = std::max(at.y, work.top);
    }
    if (system && window->IsNative())
        system->SetPosition(window, at);
    window->position = at;
    return at;
}

void MPopupWindow::PlaceAtCursor()
{
    UpdateMinimalSize();
    size = MSize{std::max(size.width, minimalSize.width), std::max(size.height, minimalSize.height)};
    PlaceAtPointer(this);
}

void MPopupWindow::ShowAtCursor(std::function<void(int32_t)> done)
{
    PlaceAtCursor();
    ShowAsync(std::move(done), true);
}

void MControl::ShowDefaultContextMenu()
{
    GetServices().ContextMenu(this);
}
