/*
 * Runs the GUI's periodic work and keeps what all windows share: the window system, the registry
 * of styles and the forced cursor. The manager is itself a timer: each tick fires its event, runs
 * queued events, then invalidates the pending controls and flushes all windows, under the GUI
 * lock. Styles are shared by reference count under the instance lock, and a new one is made only
 * when no registered style matches the settings. The pending list has its own lock.
 */
#include "windowing/manager/MWindows.h"

#include "core/errors/MException.h"
#include "platform/MPlatformProcess.h"
#include "storage/module/MModule.h"
#include "storage/resources/MResourceRegistry.h"
#include "storage/settings/MGUIOptions.h"
#include "storage/settings/MXMLItem.h"
#include "windowing/framework/MControlBase.h"
#include "windowing/headless/MWindowSystemHeadless.h"
#include "windowing/options/MGUIOptionsFile.h"
#include "windowing/styles/MStyleBase.h"
#include "windowing/system/MWindowSystem.h"

#include <utility>

std::atomic<MWindows*> MWindows::Instance{nullptr};
int32_t MWindows::manualMode = 0;
void (*MWindows::releaseOpenGL)() = nullptr;

namespace
{
template <typename T> int32_t IndexOf(const MArray<T>& list, T value)
{
    for (int32_t i = 0; i < list.GetCount(); ++i)
        if (list[i] == value)
            return i;
    return -1;
}

MWindowSystem* NewHeadless()
{
    return new MWindowSystemHeadless();
}

std::atomic<MWindows::SystemFactory> g_systemFactory{&NewHeadless};
} // namespace

MCriticalSection& MWindows::GUILock()
{
    return MResourceRegistry::Get().guiModuleLock;
}

MCriticalSection& MWindows::WindowsInstanceLock()
{
    return MResourceRegistry::Get().windowManagerLock;
}

MWindows::SystemFactory MWindows::SetSystemFactory(SystemFactory factory)
{
    // Null puts the headless factory back. The factory in force until now is returned, so a caller
    // can restore it later.
    return g_systemFactory.exchange(factory ? factory : &NewHeadless);
}

MWindows::MWindows()
{
    // The options are loaded first because the timer period is read from them.
    LoadGUIOptions();
    Start(MGUIOptions::TimerPeriod());
}

MWindows::~MWindows()
{
    // GL first: the display it was made on belongs to the window system.
    if (releaseOpenGL)
        releaseOpenGL();
    delete windowSystem;
    windowSystem = nullptr;
    ownWindowSystem = nullptr;
}

// The first system set stays: later calls do nothing. Null asks the factory for one. The manager
// owns the system either way and deletes it in its destructor or when Init fails.
void MWindows::SetWindowSystem(MWindowSystem* system)
{
    if (windowSystem)
        return;
    try
    {
        if (!system)
        {
            if (!ownWindowSystem)
                ownWindowSystem = g_systemFactory.load()();
            system = ownWindowSystem;
        }
        windowSystem = system;
        windowSystem->Init(this);
    }
    catch (const MException&)
    {
        // ownWindowSystem may point to the same object, so both pointers are cleared after the one
        // delete. A later call can then start afresh.
        delete windowSystem;
        windowSystem = nullptr;
        ownWindowSystem = nullptr;
        throw;
    }
}

void MWindows::SaveOptions()
{
    SaveGUIOptions();
    Start(MGUIOptions::TimerPeriod());
}

void MWindows::OnTimer()
{
    // The whole tick is skipped while a warning box is open; pending controls stay listed for a
    // later one.
    if (WarningBoxOpen.load() != 0)
        return;
    try
    {
        MLockGuard gui(GUILock());
        MPlatformSetDenormalsZero();
        MTimer::OnTimer();
        MEventQueue::Global().ExecutePendingEvents();
        MArray<MControlBase*> local;
        {
            // The lock covers only taking over the list, so threads calling AddPending don't wait
            // for the invalidation. Controls added meanwhile are left for the next tick.
            MLockGuard pending(m_pendingLock);
            local = std::move(m_pending);
        }
        for (int32_t i = 0; i < local.GetCount(); ++i)
            local[i]->Invalidate();
        // Comes last, so that invalidations made by the events and the pending controls above go
        // out in the same tick.
        for (int32_t i = 0; i < windowList.GetCount(); ++i)
            windowList[i]->FlushInvalidation();
    }
    catch (const MException&)
    {
    }
    catch (...)
    {
        MTraceSystemException("MWindows::OnTimer");
    }
}

void MWindows::AddStyle(MStyleBase* style)
{
    MLockGuard lock(WindowsInstanceLock());
    style->refCount.fetch_add(1);
    styleRegistry.Add(style);
}

void MWindows::ReleaseStyle(MStyleBase* style)
{
    MLockGuard lock(WindowsInstanceLock());
    // fetch_sub returns the count before the subtraction: from 2 one user remains and the style
    // stays, from 1 it is removed and deleted. The lock spans both steps, so GetStyleInstance
    // can't hand out a style that is about to go.
    if (style->refCount.fetch_sub(1) - 1 > 0)
        return;
    const int32_t index = IndexOf(styleRegistry, style);
    if (index < 0)
        throw MException(MString(), MString("Index out of range."));
    styleRegistry.RemoveAt(index, true);
    delete style;
}

MStyleBase* MWindows::GetStyleInstance(MWindowsModule* module, MXMLItem& settings)
{
    MLockGuard lock(WindowsInstanceLock());
    for (int32_t i = 0; i < styleRegistry.GetCount(); ++i)
        if (styleRegistry[i]->MatchesSettings(settings))
        {
            styleRegistry[i]->refCount.fetch_add(1);
            return styleRegistry[i];
        }
    MStyleBase* style = MNewStyle();
    // AddStyle takes the instance lock already held here, so that lock has to be recursive.
    AddStyle(style);
    try
    {
        style->module = module;
        style->LoadStyle(settings);
        style->ReadElements(module);
    }
    catch (const MException&)
    {
        // Gives back the reference AddStyle took, so a style that failed to load doesn't stay
        // registered for the next match.
        ReleaseStyle(style);
        throw;
    }
    return style;
}

MStyleBase* MWindows::MakeStyleUnique(MStyleBase* style)
{
    // Every window using the style is reset first, even when the style turns out to be unshared
    // and is returned as it is.
    for (int32_t i = 0; i < windowList.GetCount(); ++i)
        if (windowList[i]->GetStyle() == style)
            windowList[i]->ResetForStyleChange();
    MLockGuard lock(WindowsInstanceLock());
    if (style->refCount.load() < 2)
        return style;
    MStyleBase* copy = style->Clone();
    AddStyle(copy);
    // The count was at least 2, so it can't reach 0 here and no delete is needed: from 3 the old
    // style keeps 2 users, and the caller goes on with the copy.
    style->refCount.fetch_sub(1);
    MXMLItem settings(MString("StyleConfiguration"));
    // The settings travel through an XML item, so the copy is loaded the way GetStyleInstance
    // loads a new style: module, settings, then elements.
    style->StoreSettings(settings);
    copy->module = style->module;
    copy->LoadStyle(settings);
    copy->ReadElements(style->module);
    return copy;
}

void MWindows::UpdateStyle(MStyleBase* style)
{
    // Lowered for the length of the layout. Both handlers below swallow their exception, so the
    // matching fetch_add is reached on errors too; an error ends the loop and the remaining
    // windows are not laid out.
    MessagePumpPermission.fetch_sub(1);
    try
    {
        for (int32_t i = 0; i < windowList.GetCount(); ++i)
        {
            MControlBase* window = windowList[i];
            if (window->GetStyle() == style)
                window->RefreshLayout();
            else
                window->Relayout();
        }
    }
    catch (const MException&)
    {
    }
    catch (...)
    {
        MTraceSystemException("MWindows::UpdateStyle");
    }
    MessagePumpPermission.fetch_add(1);
}

void MWindows::AddPending(MControlBase* control)
{
    MLockGuard lock(m_pendingLock);
    m_pending.Add(control);
}

void MWindows::RemovePending(MControlBase* control)
{
    MLockGuard lock(m_pendingLock);
    const int32_t index = IndexOf(m_pending, control);
    if (index >= 0)
        m_pending.RemoveAt(index);
}

bool MWindows::AnyWindowVisible()
{
    for (int32_t i = 0; i < windowList.GetCount(); ++i)
        if (windowList[i]->IsNative() && windowSystem && windowSystem->IsVisible(windowList[i]))
            return true;
    return false;
}

namespace
{
void SetForcedCursor(int32_t kind)
{
    MWindows* manager = MWindows::Instance.load();
    if (!manager)
        return;
    // Stored before the update, and even without a window system, so the value is in place when
    // the foreground control refreshes its cursor.
    manager->forcedCursor = kind;
    if (!manager->windowSystem)
        return;
    if (MControlBase* foreground = manager->windowSystem->GetForegroundControl())
        foreground->UpdateMouseCursor();
}
} // namespace

void MWindows::BeginWaitCursor()
{
    SetForcedCursor(1);
}

// Wait cursors don't nest: one call ends the wait however often BeginWaitCursor ran before.
void MWindows::EndWaitCursor()
{
    SetForcedCursor(-1);
}
