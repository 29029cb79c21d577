/*
 * Gives controls their shared behaviour: native window lifetime, modal running, pointer queries,
 * repaint and rescaling. A control acts either as its own window or as a part of the one
 * GetWindow() returns, and requests to the platform go through the window system held by the
 * MWindows instance. Repainting takes two steps: the invalidating methods only collect an area in
 * the window's dirtyRect, and FlushInvalidation later hands it to the window system. Event
 * handlers here are neutral defaults that consume nothing.
 */
#include "windowing/framework/MControlBase.h"

#include "storage/settings/MGUIOptions.h"
#include "windowing/framework/MInputEvent.h"
#include "windowing/manager/MWindows.h"
#include "windowing/module/MWindowsModule.h"
#include "windowing/system/MWindowSystem.h"

#include <algorithm>

namespace
{
// Null when the manager is absent or has no window system, so most callers test it first.
MWindowSystem* System()
{
    MWindows* manager = MWindows::Instance.load();
    return manager ? manager->windowSystem : nullptr;
}

// With step 8, 101 becomes (101 + 7) / 8 * 8 = 104 and 104 stays; a step below 2 leaves the value
// alone.
int32_t RoundUp(int32_t value, int32_t step)
{
    return step >= 2 ? (value + step - 1) / step * step : value;
}
} // namespace

MControlBase::MControlBase() = default;

MControlBase::~MControlBase()
{
    if (MWindows* manager = MWindows::Instance.load())
        manager->RemovePending(this);
    if (IsNative())
        DestroyNativeWindow();
}

// Collapsing swaps the height but never narrows: 300 by 200 with a collapsed size of 120 by 24
// gives 300 by 24.
MSize MControlBase::GetCurrentSize() const
{
    if (!collapsed)
        return size;
    return MSize{std::max(size.width, collapsedSize.width), collapsedSize.height};
}

// Requires a live manager with a window system. The stored size is adjusted too, at least 16 each
// way before rounding up to the step, so a step of 10 makes the smallest side 20.
void MControlBase::CreateNativeWindow(bool taskbar, bool embedded)
{
    MWindows* manager = MWindows::Instance.load();
    const int32_t step = manager->sizeStep;
    size.width = RoundUp(std::max(size.width, int32_t(16)), step);
    size.height = RoundUp(std::max(size.height, int32_t(16)), step);
    // Set before the creation call, so code running inside it already finds the control native.
    flags |= NativeFlag;
    manager->windowSystem->CreateWindow(this, caption, taskbar, position, size, embedded);
    Set(Embedded, embedded);
    manager->windowList.Add(this);
}

void MControlBase::DestroyNativeWindow()
{
    if (!IsNative())
        return;
    // Cleared first, so a nested call returns at once and the teardown runs once.
    flags &= uint8_t(~NativeFlag);
    MWindows* manager = MWindows::Instance.load();
    if (!manager)
        return;
    for (int32_t i = 0; i < manager->windowList.GetCount(); ++i)
        if (manager->windowList[i] == this)
        {
            manager->windowList.RemoveAt(i);
            break;
        }
    if (manager->windowSystem)
        manager->windowSystem->DestroyNativeWindow(this);
}

int32_t MControlBase::ShowModal()
{
    // The exclusive window is set aside while the loop runs and put back afterwards, which lets
    // modal runs nest.
    MWindowsModule* module = guiModule;
    MControlBase* exclusive = module ? module->exclusiveWindow : nullptr;
    if (module)
        module->exclusiveWindow = nullptr;
    modalResult = 0;
    // Set before showing, because Close() reads this flag to choose between ending the loop and
    // hiding.
    Set(Modal, true);
    MWindowSystem* system = System();
    system->Show(this);
    system->RunModalLoop(this);
    Set(Modal, false);
    if (module)
        module->exclusiveWindow = exclusive;
    return modalResult;
}

void MControlBase::Hide()
{
    MWindows* manager = MWindows::Instance.load();
    if (!manager || !manager->windowSystem)
        return;
    manager->windowSystem->Hide(this);
    // Asked after hiding, so that this window's new state counts.
    if (manager->quitWhenLastWindowHidden && !manager->AnyWindowVisible())
        manager->windowSystem->QuitMessageLoop();
}

// Destroys nothing: the native window and the control both outlive it.
void MControlBase::Close()
{
    MWindowSystem* system = System();
    if (!system)
        return;
    if (Has(Modal))
        system->EndModalLoop(this, 2);
    else
        Hide();
}

MPoint MControlBase::GetMousePositionInWindow()
{
    MWindowSystem* system = System();
    MControlBase* win = GetWindow();
    return system && win->IsNative() ? system->GetPointerPosInWindow(win) : MPoint{};
}

uint8_t MControlBase::GetKeyState()
{
    MWindowSystem* system = System();
    return system && GetWindow()->IsNative() ? system->GetButtonsAndModifiers() : 0;
}

void MControlBase::SetMousePosition(MPoint point)
{
    if (MGUIOptions::tabletMode.load())
        return;
    if (MWindowSystem* system = System())
    {
        // A child's point is shifted by its position: (5, 5) in a control at (40, 10) becomes (45,
        // 15).
        MControlBase* win = GetWindow();
        if (win != this)
            point = MPoint{point.x + position.x, point.y + position.y};
        system->SetPointerPos(win, point);
    }
}

void MControlBase::FlushInvalidation()
{
    MWindowSystem* system = System();
    if (!system || !IsNative() || dirtyRect.IsEmpty())
        return;
    const MSize current = GetCurrentSize();
    const MRect whole{0, 0, current.width - 1, current.height - 1};
    const MRect rect = Has(WholeRepaint) ? whole : dirtyRect;
    // Emptied before the call, so an area invalidated during it is kept for the next flush.
    dirtyRect = MRect{};
    system->InvalidateWindowRect(this, &rect);
}

void MControlBase::RepaintNow()
{
    Invalidate();
    MControlBase* win = GetWindow();
    MWindowSystem* system = System();
    if (system && win->IsNative())
    {
        win->FlushInvalidation();
        system->UpdateNow(win);
    }
}

int32_t MControlBase::DispatchEvent(MInputEvent&)
{
    return 0;
}

int32_t MControlBase::HandleEvent(MInputEvent& event, bool offerToWindow)
{
    return offerToWindow ? GetWindow()->DispatchEvent(event) : 0;
}

MControlBase* MControlBase::FindControlAt(MPoint point, bool)
{
    const MSize current = GetCurrentSize();
    return point.x >= 0 && point.y >= 0 && point.x < current.width && point.y < current.height ? this : nullptr;
}

bool MControlBase::DropFiles(const MStringArray&)
{
    return false;
}

// The stored size can exceed the native one when the window is made smaller than minimalSize.
void MControlBase::OnNativeResize(int32_t width, int32_t height)
{
    size = MSize{std::max(width, minimalSize.width), std::max(height, minimalSize.height)};
    InvalidateWindow();
}

void MControlBase::OnDPIChanged(double oldScale, double newScale)
{
    if (oldScale <= 0.0)
        return;
    const double ratio = newScale / oldScale;
    // Adding 0.5 before truncation rounds to nearest: 301 at ratio 1.5 is 451.5, stored as 452.
    size = MSize{int32_t(size.width * ratio + 0.5), int32_t(size.height * ratio + 0.5)};
    if (MWindowSystem* system = System())
    {
        const MRect bounds = system->GetBounds(this);
        if (!bounds.IsEmpty())
            position = MPoint{bounds.left, bounds.top};
    }
    InvalidateWindow();
}

// The window's style wins over the module's default; null if neither exists.
MStyleBase* MControlBase::GetStyle()
{
    MControlBase* win = GetWindow();
    if (win->style)
        return win->style;
    return guiModule ? guiModule->defaultStyle : nullptr;
}

void MControlBase::Invalidate()
{
    MControlBase* win = GetWindow();
    const MSize current = GetCurrentSize();
    const MPoint origin = win == this ? MPoint{} : position;
    win->dirtyRect = MUnionRect(win->dirtyRect, MRect{origin.x, origin.y, origin.x + current.width - 1,
                                                      origin.y + current.height - 1});
}

void MControlBase::InvalidateWindow()
{
    // Overwrites the collected area instead of merging, as the whole window covers it. Right and
    // bottom are inclusive, hence the minus one.
    MControlBase* win = GetWindow();
    const MSize current = win->GetCurrentSize();
    win->dirtyRect = MRect{0, 0, current.width - 1, current.height - 1};
}
