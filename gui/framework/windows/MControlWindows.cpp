// Top-level windows: the native window of a window control, owners and owned windows, showing
// (non-modally and modally), hiding and closing, activation and modality.

#include "core/errors/MException.h"
#include "graphics/raster/MBitmap.h"
#include "gui/framework/control/MControl.h"
#include "gui/framework/control/MControlSystem.h"
#include "gui/framework/painting/MWindowPainter.h"
#include "gui/framework/services/MGUIServices.h"
#include "windowing/manager/MWindows.h"
#include "windowing/system/MWindowSystem.h"

#include "windowing/styles/MStyleBase.h"

#include <algorithm>

namespace
{
// Makes the native window with a painter; the framework paints such windows whole.
void MakeNative(MControl* control, int32_t windowFlags, bool plugIn)
{
    // The base flags are filled in before CreateNativeWindow, so that they already hold when the
    // native window comes into being.
    control->Set(MControlBase::HResizable, control->Is(MControl::ResizableX));
    control->Set(MControlBase::VResizable, control->Is(MControl::ResizableY));
    control->Set(MControlBase::DrawnCaption, control->GetCaptionType() != 0);
    // Of windowFlags only the lowest bit counts here: 5 passes true, 4 passes false.
    control->MControlBase::CreateNativeWindow((windowFlags & 1) != 0, plugIn);
    // The desktop draws a plain dialog's title bar: a drawn one would be a second.
    if (!plugIn && control->Has(MControlBase::DesktopCaption) &&
        MWindows::Instance.load()->windowSystem->DesktopDecorates())
        control->SetCaptionType(0);
    control->SetFlag(MControl::PluginWindow, plugIn);
    // A control that brought its own painter keeps it, and its OpenGLWindow flag stays as it was.
    if (!control->GetPainter())
    {
        control->SetPainter(std::make_unique<MWindowPainter>());
        control->SetFlag(MControl::OpenGLWindow, true);
    }
}

// Empty, background-less and menu controls keep their type when they become windows; every other
// type turns into TypeWindow.
void BecomeWindowType(MControl* control)
{
    if (control->controlType != MControl::TypeEmpty && control->controlType != MControl::TypeNoBackground &&
        control->controlType != MControl::TypeMenu)
        control->controlType = MControl::TypeWindow;
}
} // namespace

// Has to run before MakeNative, which copies the ResizableX and ResizableY set here into the base.
// Without ResizableRequest the two axes keep what they had, so a window may be resizable in one
// direction only.
void MControl::PrepareAsWindow()
{
    SetFlag(Movable, true);
    if (Is(ResizableRequest))
    {
        SetFlag(ResizableX, true);
        SetFlag(ResizableY, true);
    }
    SetFlag(TabStop, false);
    SetFlag(ShownAsWindow, false);
    BecomeWindowType(this);
}

// Detaches the control from its parent and makes it a top-level window, still hidden. The owner
// may be a control inside a window: its window is what counts, and one that is not native or is
// the Root gives no owner at all.
void MControl::CreateWindow(MControl* owner, const MString& title, int32_t windowFlags, MPoint at,
                            MSize wanted, bool plugIn)
{
    MControl* ownerWindow = nullptr;
    if (owner && owner->m_window->IsNative() && !owner->m_window->Is(Root))
    {
        ownerWindow = owner->m_window;
        // Taken before SetOwner runs: that one hands over the owner's style unscaled, but only to
        // a window that has none yet.
        if (ownerWindow->style)
            style = ownerWindow->style->GetScaledInstance(ownerWindow);
    }
    if (m_parent)
        SetParent(nullptr);
    PrepareAsWindow();
    // Type 0 would mean no drawn caption, so it is replaced before MakeNative looks at it.
    // MakeNative may still go back to 0 where the desktop decorates the window.
    if (m_captionType == 0)
        m_captionType = 3;
    // One positive coordinate is enough to count as a placement: (10, -5) is used, while (0, 0)
    // leaves both position and size alone and ignores the wanted size.
    if (at.x > 0 || at.y > 0)
    {
        position = at;
        // Only the width decides whether a size was given. Neither side ends below 1: without a
        // style, 300 by 0 becomes 300 by 1.
        if (wanted.width >= 2)
        {
            MStyleBase* own = GetStyle();
            size = MSize{std::max(1, own ? own->Scale(wanted.width) : wanted.width),
                         std::max(1, own ? own->Scale(wanted.height) : wanted.height)};
        }
    }
    CreateNativeWindow(title, windowFlags, position, size, ownerWindow, plugIn);
}

// Caption, position and size are stored first, so the native window is made with them in place.
// The owner comes after, because SetOwner tells the window system only about a control that is
// already native.
void MControl::CreateNativeWindow(const MString& title, int32_t windowFlags, MPoint at, MSize wanted,
                                  MControl* ownerWindow, bool plugIn)
{
    caption = title;
    position = at;
    size = wanted;
    MakeNative(this, windowFlags, plugIn);
    m_owner = nullptr;
    SetOwner(ownerWindow);
    // The window starts hidden; ShowNative sets the flag again.
    SetFlag(Visible, false);
}

// Unlike CreateWindow this leaves parent, owner, position and size alone. It returns false,
// changing nothing, when the control is native already.
bool MControl::MakeNativeWindow(int32_t windowFlags, bool plugIn)
{
    if (IsNative())
        return false;
    PrepareAsWindow();
    MakeNative(this, windowFlags, plugIn);
    SetFlag(Visible, false);
    return true;
}

// Keeps both ends of the link in step: m_owner here and the m_owned list of the owner's window.
// Passing a control inside the owner window is fine, since its m_window is taken; null releases
// the window from its owner.
void MControl::SetOwner(MControl* owner)
{
    MControl* next = owner ? owner->m_window : nullptr;
    if (next == m_owner)
        return;
    if (m_owner)
    {
        // Leaves the old owner's list before m_owner changes, because that pointer is the way to
        // the list.
        auto& list = m_owner->m_owned;
        list.erase(std::remove(list.begin(), list.end(), this), list.end());
    }
    m_owner = next;
    MWindows* manager = MControlManager();
    if (next && manager)
    {
        // The new owner lists this window only if the manager knows it. m_owner is set either way,
        // so the link can exist in one direction only.
        bool known = false;
        for (int32_t i = 0; i < manager->windowList.GetCount() && !known; ++i)
            known = manager->windowList[i] == next;
        if (known)
            next->m_owned.push_back(this);
    }
    if (next && next->style && !style)
        style = next->style;
    // A native child lives inside its owner; any other owned window stays above the owner's
    // top-level window as its dialog.
    if (IsNative())
        if (MWindowSystem* system = MControlSystem())
            system->SetOwnerWindow(this, next, Is(ChildOfOwner));
}

// Cuts the links in both directions, so that neither the owner nor the owned windows keep a
// pointer to this control. Owned windows survive without an owner, except that those waiting in an
// asynchronous run are abandoned, which may delete them.
void MControl::ForgetOwnerLinks()
{
    SetFlag(AutoSaveState, false);
    if (m_owner)
    {
        auto& list = m_owner->m_owned;
        list.erase(std::remove(list.begin(), list.end(), this), list.end());
        m_owner = nullptr;
    }
    std::vector<MControl*> waiting;
    for (MControl* owned : m_owned)
    {
        owned->m_owner = nullptr;
        if (owned->m_asyncRun)
            waiting.push_back(owned);
    }
    // Emptied before the abandoning starts: by then no list here holds a window that may delete
    // itself, and the loop runs over its own copy.
    m_owned.clear();
    for (MControl* owned : waiting)
        owned->AbandonAsyncRun();
}

// A host of 0 clears EmbeddedWindow. The flag follows the argument even when the control is not
// native and the window system is not told.
void MControl::SetHostWindow(uintptr_t hostWindow)
{
    if (IsNative())
        if (MWindowSystem* system = MControlSystem())
            system->SetHostWindow(this, hostWindow);
    SetFlag(EmbeddedWindow, hostWindow != 0);
}

// ---- showing ----

void MControl::ShowNative()
{
    if (!IsNative())
        return;
    MWindowSystem* system = MControlSystem();
    // WindowShown lasts longer than Visible: OnHide leaves it set on owned windows that go down
    // with their owner, and the loop further down uses it to bring them back.
    SetFlag(WindowShown, true);
    SetFlag(Visible, true);
    // The window system's size limits follow what the window allows now: a box that turned
    // its resizing off after it was made keeps one size.
    if (!Is(ResizableRequest))
    {
        Set(HResizable, Is(ResizableX));
        Set(VResizable, Is(ResizableY));
    }
    {
        const bool laidOut = Is(LaidOut);
        SetFlag(LaidOut, false);
        // An empty rectangle says nothing about the place, so position then stays as it is.
        // LaidOut is off during the update and gets its former value back afterwards.
        const MRect bounds = system->GetBounds(this);
        if (!bounds.IsEmpty())
            position = MPoint{bounds.left, bounds.top};
        SetFlag(LaidOut, laidOut);
    }
    UpdateLayout();
    // A window that already has a focus keeps it. Otherwise the tab chain is walked once, ending
    // at null or back at this window, and the first control able to take the focus gets it.
    if (!m_focus)
    {
        if (!m_nextTab)
            BuildTabOrder();
        for (MControl* c = m_nextTab; c && c != this; c = c->m_nextTab)
            if (c->CanTakeFocus())
            {
                c->SetFocus();
                break;
            }
    }
    system->Show(this);
    // Iterates over a copy, since showing and activating windows may change m_owned meanwhile.
    for (MControl* owned : std::vector<MControl*>(m_owned))
        if (owned->Is(WindowShown))
            owned->ShowNative();
    // Comes last, when the owned windows are up again, because activation may pass on to the
    // innermost of them.
    ActivateWindow();
}

void MControl::Show()
{
    // ShownAsWindow together with ShownNonModally marks a non-modal window; EndModal and Close
    // tell the two kinds apart by this pair.
    SetFlag(ShownAsWindow, true);
    SetFlag(ShownNonModally, true);
    const bool closes = Is(CloseOnDeactivation);
    // Held off while the window comes up, so that activation changes caused by showing it cannot
    // close it at once; the old value returns afterwards.
    SetFlag(CloseOnDeactivation, false);
    modalResult = 0;
    ShowNative();
    SetFlag(CloseOnDeactivation, closes);
}

// Start shared by ShowModal and ShowAsync. ShownAsWindow without ShownNonModally is what later
// sends EndModal and Close to the window system's modal loop instead of to Hide.
void MControl::BeginModalRun()
{
    BeforeModalRun();
    SetFlag(ShownAsWindow, true);
    SetFlag(ShownNonModally, false);
    const bool closes = Is(CloseOnDeactivation);
    SetFlag(CloseOnDeactivation, false);
    modalResult = 0;
    ShowNative();
    SetFlag(CloseOnDeactivation, closes);
    Set(Modal, true);
    // Popup records that this modal window is one that closes on deactivation.
    Set(Popup, closes);
}

// Calls OnHide rather than Hide, so a modal run ends without posting closedEvent.
void MControl::EndModalRun()
{
    Set(Modal, false);
    Set(AsyncModal, false);
    SetFlag(WindowShown, false);
    // Must be cleared before the owner is activated: FindShownOwnedWindow would otherwise still
    // take this window for a shown one and could pass the activation back to it.
    SetFlag(ShownAsWindow, false);
    OnHide();
    if (m_owner)
    {
        m_owner->modalResult = 0;
        // The key that ended the run (Return on the box) is still down: its release is no
        // key of the window that gets the input back.
        if (MWindowSystem* system = m_owner->m_window && m_owner->m_window->IsNative() ? MControlSystem() : nullptr)
            system->ReturnInput(m_owner->m_window);
        m_owner->ActivateWindow();
    }
}

// Blocks until the window system leaves its loop. A control without a native window answers 2, the
// value used for cancelling throughout.
int32_t MControl::ShowModal()
{
    if (!IsNative())
        return 2;
    MWindowSystem* system = MControlSystem();
    BeginModalRun();
    try
    {
        system->RunModalLoop(this);
    }
    catch (...)
    {
        Set(Modal, false);
        throw;
    }
    EndModalRun();
    // The window system ends a run closed by the desktop without a result; for the control
    // that is one more way of cancelling.
    return GetModalRunResult();
}

// Returns at once; the answer comes later through OnAsyncModalEnd. A second call during a pending
// run is answered with 2, and the first run goes on.
void MControl::ShowAsync(std::function<void(int32_t)> done, bool deleteWhenDone)
{
    MWindowSystem* system = IsNative() ? MControlSystem() : nullptr;
    if (!system || m_asyncRun)
    {
        // Nothing can be shown (or it is shown already): cancelled at once.
        if (done)
            done(2);
        // With a run pending the window is not deleted, even if this call asked for it, because
        // the first run still needs it.
        if (deleteWhenDone && !m_asyncRun)
            delete this;
        return;
    }
    // A non-null m_asyncRun marks the run as pending, from here until OnAsyncModalEnd or
    // AbandonAsyncRun takes it.
    m_asyncRun = std::make_unique<AsyncRun>(AsyncRun{std::move(done), deleteWhenDone});
    BeginModalRun();
    Set(AsyncModal, true);
    system->BeginAsyncModal(this);
}

void MControl::OnAsyncModalEnd()
{
    if (!m_asyncRun)
        return;
    EndModalRun();
    const int32_t result = GetModalRunResult();
    // Taken out of the member before done is called, so done may start a new ShowAsync on the same
    // window, and a repeated end finds nothing to do.
    const std::unique_ptr<AsyncRun> run = std::move(m_asyncRun);
    const MControlWatch self = Watch();
    // The window goes after its answer (done may still read it), also when done throws.
    struct DeleteAfter
    {
        // The watch tells whether done has already deleted the window, which would otherwise be
        // deleted twice. This object is declared after the watch and so is destroyed before it,
        // keeping the reference valid.
        const MControlWatch& self;
        bool on;
        ~DeleteAfter()
        {
            if (on && self)
                delete self.Get();
        }
    } after{self, run->deleteWhenDone};
    if (run->done)
        run->done(result);
}

// Drops the pending run without ever calling done. The control may delete itself here, so a caller
// must not touch it afterwards.
void MControl::AbandonAsyncRun()
{
    const std::unique_ptr<AsyncRun> run = std::move(m_asyncRun);
    if (!run)
        return;
    Set(Modal, false);
    Set(AsyncModal, false);
    SetFlag(ShownAsWindow, false);
    if (Is(Visible))
        OnHide();
    if (run->deleteWhenDone)
        delete this;
}

void MControl::CloseOwnedWindows()
{
    for (MControl* owned : std::vector<MControl*>(m_owned))
    {
        // Unlinked by hand first: once abandoned, the window may be gone and can no longer be
        // asked for anything.
        if (owned->m_asyncRun)
        {
            auto& list = m_owned;
            list.erase(std::remove(list.begin(), list.end(), owned), list.end());
            owned->m_owner = nullptr;
            owned->AbandonAsyncRun();
        }
        else if (owned->Is(Visible))
            owned->Close();
    }
}

// All watches of one control share a single token holding its address, made on the first call.
MControlWatch MControl::Watch()
{
    if (!m_watchToken)
        m_watchToken = std::make_shared<MControl*>(this);
    return MControlWatch(m_watchToken);
}

void MControl::EndModal(int32_t result)
{
    if (!IsNative())
        return;
    // In a modal run this only asks the loop to end with the result; the hiding follows in
    // EndModalRun once the loop has returned.
    if (Is(ShownAsWindow) && !Is(ShownNonModally))
    {
        if (MWindowSystem* system = MControlSystem())
            system->EndModalLoop(this, result);
        return;
    }
    modalResult = result;
    Hide();
}

// Owned windows close first, innermost before outer. A modal window merely has its loop ended with
// 2, while others are hidden directly, a shown one with 2 as its result.
void MControl::Close()
{
    for (MControl* owned : std::vector<MControl*>(m_owned))
        owned->Close();
    if (Is(ShownAsWindow) && !Is(ShownNonModally))
    {
        if (IsNative())
            if (MWindowSystem* system = MControlSystem())
                system->EndModalLoop(this, 2);
        return;
    }
    if (Is(ShownAsWindow))
    {
        if (!IsNative())
            return;
        modalResult = 2;
    }
    Hide();
}

void MControl::Hide()
{
    // Owned windows are hidden even when this one is not visible itself.
    for (MControl* owned : std::vector<MControl*>(m_owned))
        owned->Hide();
    if (!Is(Visible))
        return;
    OnHide();
    // Also keeps the window from coming back when its owner is shown again.
    SetFlag(WindowShown, false);
    if (m_owner)
        m_owner->ActivateWindow();
    OnClosed();
}

void MControl::OnHide()
{
    if (!IsNative())
        return;
    SetFlag(ShownAsWindow, false);
    // With SaveOnlyWhenAccepted, results 0 and 1 save the state and 2, the cancelling one, does
    // not. The callers therefore set modalResult before they hide the window.
    if (IsWindow() && Is(AutoSaveState) && (!Is(SaveOnlyWhenAccepted) || modalResult < 2))
        SaveWindowStateFile();
    for (MControl* owned : std::vector<MControl*>(m_owned))
        if (owned->Is(Visible))
            owned->OnHide();
    ReleaseMouseCapture();
    MControlBase::Hide();
    SetFlag(Visible, false);
    NotifyHidden();
}

void MControl::OnClosed()
{
    MEventPayload payload;
    payload.sender = this;
    closedEvent.Post(nullptr, payload);
}

void MControl::RequestClose()
{
    if (!Is(AskBeforeClosing))
    {
        Close();
        return;
    }
    // The answer may arrive after the window is gone, so the callback holds a watch instead of a
    // bare pointer.
    const MControlWatch self = Watch();
    GetServices().AskQuestion(this, MString("Are you sure you want to close the application?"), true,
                              [self](bool yes) {
                                  if (yes && self)
                                      self.Get()->Close();
                              });
}

// ---- services ----

namespace
{
// Fallback for controls whose chain has no services; the pointer is borrowed and not deleted here.
MGUIServices* g_rootServices = nullptr;
}

void MControl::SetRootServices(MGUIServices* services)
{
    g_rootServices = services;
}

MGUIServices* MControl::GetRootServices()
{
    return g_rootServices;
}

// The nearest services win: parents are asked first, then the control's window, then the window's
// owner, and finally the root services. Throws when none of them exist.
MGUIServices& MControl::GetServices()
{
    for (MControl* at = this; at;)
    {
        if (at->m_services)
            return *at->m_services;
        at = at->m_parent ? at->m_parent : at->m_window != at ? at->m_window : at->m_owner;
    }
    if (!g_rootServices)
        throw MException(MString(), MString("The GUI services are not installed."));
    return *g_rootServices;
}

// ---- activation and modality ----

MControl* MControl::FindShownOwnedWindow() const
{
    // Depth first, in the order of m_owned. A window that is not shown, or has no area, is passed
    // over, yet the windows it owns are still searched.
    for (MControl* owned : m_owned)
    {
        const MSize current = owned->GetEffectiveSize();
        if (owned->Is(ShownAsWindow) && current.width > 0 && current.height > 0 && owned->IsVisibleInTree())
            return owned;
        if (MControl* deeper = owned->FindShownOwnedWindow())
            return deeper;
    }
    return nullptr;
}

// Climbs to the nearest shown window, then follows shown owned windows down to the last. If A owns
// B and B owns C, all shown, A and B both get C, while C gets null.
MControl* MControl::FindInnermostShownWindow()
{
    MControl* at = m_window;
    while (at->m_owner && !at->Is(ShownAsWindow))
        at = at->m_owner;
    MControl* innermost = nullptr;
    for (MControl* next = at->FindShownOwnedWindow(); next; next = next->FindShownOwnedWindow())
        innermost = next;
    return innermost;
}

// In such a chain only the last window takes input. ShownAsWindow alone decides, so a window
// opened with Show holds back its owner just as a modal one does.
bool MControl::IsInputAllowed()
{
    MControl* innermost = FindInnermostShownWindow();
    return !innermost || innermost == m_window;
}

void MControl::ActivateWindow()
{
    MControl* win = m_window;
    MWindowSystem* system = MControlSystem();
    if (!win->IsNative() || !system)
        return;
    // The owner hears that it lost the activation, and to which window, before this one is made
    // active.
    if (MControl* owner = win->m_owner)
    {
        MInputEvent lost;
        lost.target = owner;
        lost.type = MInputEvent::Activation;
        lost.activated = false;
        lost.other = win;
        owner->DispatchEvent(lost);
        owner->ClearHover();
    }
    win->ClearHover();
    MControl* innermost = win->FindInnermostShownWindow();
    // The activation goes to the window on top of the chain; this one gets neither the
    // notification nor the active flags.
    if (innermost && innermost != win)
    {
        system->Activate(innermost);
        return;
    }
    system->Activate(win);
    MInputEvent note;
    note.target = win;
    note.type = MInputEvent::Notification;
    note.code = 1;
    win->OnEvent(note);
    win->SetFlag(ActiveWindow, true);
    win->Set(Activated, true);
}

// Handles an activation that has already happened natively, so it only sets the flags and sends no
// notification, unless a window further in has to take over.
void MControl::OnNativeActivated()
{
    MControl* win = m_window;
    MControl* innermost = win->FindInnermostShownWindow();
    if (innermost && innermost != win)
    {
        if (MWindowSystem* system = MControlSystem())
            system->Activate(innermost);
        return;
    }
    win->SetFlag(ActiveWindow, true);
    win->Set(Activated, true);
}

// Indirect ownership counts too, but a window does not own itself.
bool MControl::OwnsWindow(const MControlBase* other) const
{
    for (const MControl* owned : m_owned)
        if (owned == other || owned->OwnsWindow(other))
            return true;
    return false;
}

// ---- caption panel actions ----

void MControl::OnCollapseButton()
{
    SetCollapsed(!collapsed);
}

void MControl::OnMinimizeButton()
{
    MWindowSystem* system = MControlSystem();
    if (!IsNative() || !system || !CanMinimize())
        return;
    // A shown dialog takes its owners down with it. The walk goes on through windows shown as such
    // and ends after the first that is not.
    for (MControl* w = this; w; w = w->Is(ShownAsWindow) ? w->m_owner : nullptr)
    {
        system->CaptureMouse(w, false);
        system->Minimize(w);
    }
    resizeMode = 0;
    SetFlag(Moving, false);
}

void MControl::OnMaximizeButton()
{
    if (!IsResizable(false))
        return;
    if (IsMaximized())
        RestoreWindow();
    else
        MaximizeWindow();
}

void MControl::OnCloseButton()
{
    RequestClose();
}

void MControl::OnCaptionPanelRightClick(MTwoValueEventPayload*)
{
    MWindowSystem* system = MControlSystem();
    if (!m_window || !m_window->IsNative() || !system)
        return;
    const uint8_t keys = system->GetButtonsAndModifiers();
    constexpr uint8_t kCtrlShift = MInputEvent::Ctrl | MInputEvent::Shift;
    // Both keys must be down; testing for a non-zero result would accept either one alone. Adding
    // Alt saves the control structure instead of a screenshot.
    if ((keys & kCtrlShift) != kCtrlShift)
        return;
    if (keys & MInputEvent::Alt)
        SaveControlStructure();
    else
        GetServices().SaveScreenshot(m_window);
}

void MControl::WriteManualPage(MManualContext& context, const MString& id, int32_t placement)
{
    // Both flags stay off afterwards: losing activation must not close the window while its page
    // is written, and closing it must not save its state.
    SetFlag(CloseOnDeactivation, false);
    SetFlag(AutoSaveState, false);
    ShowNative();
    struct Closer
    {
        MControl* window;
        // Closes the window on the way out, also when writing the page throws.
        ~Closer() { window->Close(); }
    } closer{this};
    GetServices().WriteManualPage(this, context, id, placement);
}

// Returns whether target holds a picture. The reason goes to why only on failure, and why may be
// null.
bool MControl::TakeScreenshot(MBitmap& target, MString* why)
{
    const char* failure = nullptr;
    MWindowSystem* system = MControlSystem();
    if (!system)
        failure = "The screenshot could not be taken: no window system runs.";
    else if (!m_window || !system->GetNativeHandle(m_window))
        failure = "The screenshot could not be taken: the window is not on the screen.";
    else
    {
        struct Mode
        {
            // Tied to the scope, so that the screenshot mode ends even if reading the pixels
            // throws.
            Mode() { MWindows::BeginScreenShotMode(); }
            ~Mode() { MWindows::EndScreenShotMode(); }
        } mode;
        if (!system->GetScreenShot(m_window, target))
            failure = "The screenshot could not be taken: the window's pixels could not be read back.";
        else if (target.GetWidth() <= 0 || target.GetHeight() <= 0)
            failure = "The screenshot could not be taken: the window shows no pixels (it has no size or was "
                      "never shown).";
    }
    if (failure && why)
        *why = MString::FromCString(failure);
    return !failure;
}
