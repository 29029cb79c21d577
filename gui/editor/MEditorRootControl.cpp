#include "gui/editor/MEditorRootControl.h"

#include "gui/editor/MEditorGUI.h"
#include "gui/editor/MPluginEditor.h"
#include "gui/editor/MPluginWindow.h"
#include "params/MParameter.h"
#include "gui/framework/control/MControlSystem.h"
#include "platform/MPlatformClock.h"
#include "windowing/x11/MWindowSystemX11.h"

#include <algorithm>
#include <limits>

MEditorRootControl::~MEditorRootControl()
{
    if (m_window && m_window->IsNative())
        CloseNative();
    m_window.reset();
    MEditorGUI::Release();
}

void MEditorRootControl::GetSize(int32_t& width, int32_t& height)
{
    const MSize size = m_window->GetEffectiveSize();
    width = size.width;
    height = size.height;
}

void MEditorRootControl::SetSize(int32_t width, int32_t height)
{
    // The host's window has this size already: the editor fits its aspect into it, without a
    // zoom step (ConstrainSize gave the host those before it resized). A host may grant a size
    // off that aspect: ConstrainSize keeps one side, so where the other overhangs, the kept
    // side shrinks until it fits.
    // A side of 0 or 1 is not given (a caller that asks by the other side alone).
    const MSize granted{std::max(1, width), std::max(1, height)};
    constexpr int32_t kAny = std::numeric_limits<int32_t>::max();
    const int32_t mostWidth = width > 1 ? width : kAny, mostHeight = height > 1 ? height : kAny;
    const auto fits = [&](const MSize& s) { return s.width <= mostWidth && s.height <= mostHeight; };
    MSize wanted = m_window->ConstrainSize(granted);
    if (!fits(wanted))
    {
        const double shrink =
            std::min(double(std::min(granted.width, mostWidth)) / std::max(1, wanted.width),
                     double(std::min(granted.height, mostHeight)) / std::max(1, wanted.height));
        MSize kept{std::max(1, int32_t(granted.width * shrink)),
                   std::max(1, int32_t(granted.height * shrink))};
        wanted = m_window->ConstrainSize(kept);
        for (int32_t i = 0; i < 4 && !fits(wanted); ++i)
        {
            kept = MSize{std::max(1, kept.width - 1), std::max(1, kept.height - 1)};
            wanted = m_window->ConstrainSize(kept);
        }
        wanted = MSize{std::min(wanted.width, mostWidth), std::min(wanted.height, mostHeight)};
    }
    // The minimum holds where the host's window has room for it: nothing is drawn past it.
    const MSize least{std::max(wanted.width, m_window->minimalSize.width),
                      std::max(wanted.height, m_window->minimalSize.height)};
    if (fits(least))
        wanted = least;
    if (m_window->IsNative())
    {
        // The native window follows, and the host hears the size (once per size).
        m_window->size = wanted;
        m_window->ApplyNativeGeometry();
    }
    else
        m_window->SetSize(wanted.width, wanted.height);
    // A window without a native one is laid out here (the render tool, a size query).
    m_window->UpdateLayout();
}

namespace
{
// How long a host may take to resize its window after it said yes to a size.
constexpr int64_t kHostAnswerMs = 1000;
} // namespace

MEditorRootControl::MEditorRootControl(MPluginWindow* window) : m_window(window)
{
    m_window->onHostWindowResized = [this](MSize host) {
        const bool answered = m_fitPending && host != m_hostSize;
        m_hostSize = host;
        if (answered)
        {
            m_fitPending = false;
            FitInto(host);
        }
    };
}

void MEditorRootControl::FitInto(MSize host)
{
    const MSize current = m_window->GetEffectiveSize();
    if (host.width > 0 && host.height > 0 && (current.width > host.width || current.height > host.height))
        SetSize(host.width, host.height);
}

void MEditorRootControl::FitToHostWindow()
{
    MWindowSystem* system = MControlSystem();
    if (!system || !m_window->IsNative())
        return;
    // A host may say yes to a size and resize its window later. Its window unchanged since
    // last seen means the answer has not come: the editor keeps the size it asked for until
    // the window takes a new size (or the deadline passes), rather than shrinking back to it.
    const MSize host = system->GetHostWindowSize(m_window.get());
    m_fitPending = false;
    if (host == m_hostSize)
    {
        const MSize current = m_window->GetEffectiveSize();
        if (current.width > host.width || current.height > host.height)
        {
            m_fitPending = true;
            m_fitDeadline = MPlatformMilliseconds() + kHostAnswerMs;
        }
        return;
    }
    m_hostSize = host;
    FitInto(host);
}

void MEditorRootControl::ConstrainSize(int32_t& width, int32_t& height)
{
    // A host's resize follows the editor's zoom steps, as the menu's sizes do.
    auto* editor = dynamic_cast<MPluginEditor*>(m_window.get());
    const MSize constrained =
        editor ? editor->SnapToZoomStep(MSize{width, height}) : m_window->ConstrainSize(MSize{width, height});
    width = std::max(constrained.width, m_window->minimalSize.width);
    height = std::max(constrained.height, m_window->minimalSize.height);
}

void MEditorRootControl::RestoreSize()
{
    if (auto* editor = dynamic_cast<MPluginEditor*>(m_window.get()))
        editor->ApplyStoredSize();
}

bool MEditorRootControl::IsResizable()
{
    return m_window->Is(MControl::ResizableX) || m_window->Is(MControl::ResizableY);
}

void MEditorRootControl::CreateNativeWindow(bool topLevel)
{
    if (m_window->IsNative())
        return;
    m_window->MakeNativeWindow(0, !topLevel);
}

bool MEditorRootControl::HasNativeWindow()
{
    return m_window->IsNative();
}

void MEditorRootControl::SetHostWindow(uintptr_t hostWindow)
{
    m_window->SetHostWindow(hostWindow);
    // Where a fit starts from: the size the host's window has now.
    m_fitPending = false;
    MWindowSystem* system = MControlSystem();
    m_hostSize = hostWindow && system && m_window->IsNative() ? system->GetHostWindowSize(m_window.get())
                                                              : MSize{0, 0};
}

void MEditorRootControl::ShowNative()
{
    m_window->ShowNative();
    if (MWindowSystem* system = MControlSystem())
        system->InvalidateWindowRect(m_window.get(), nullptr);
}

void MEditorRootControl::CloseNative()
{
    if (!m_window->IsNative())
        return;
    // A menu, box or dialog still open goes with the editor, its answer with it.
    m_window->CloseOwnedWindows();
    m_window->OnHide();
    m_window->SetHostWindow(0);
    m_window->DestroyNativeWindow();
}

uintptr_t MEditorRootControl::GetNativeWindow()
{
    MWindowSystem* system = MControlSystem();
    return system && m_window->IsNative() ? system->GetNativeHandle(m_window.get()) : 0;
}

void MEditorRootControl::Prepare()
{
    m_window->SetFlag(MControl::MoveToScreenCentre, false);
    m_window->SetFlag(MControl::AutoSaveState, false);
    m_window->SetFlag(MControl::CloseOnEscape, false);
    m_window->SetFocus();
    m_window->BuildTabOrder();
    m_window->Relayout();
}

void MEditorRootControl::Relayout()
{
    if (m_window->IsNative())
        m_window->Relayout();
    else
        m_window->UpdateLayout();
}

void MEditorRootControl::Idle()
{
    MWindowSystem* system = MControlSystem();
    if (system)
        system->ProcessPendingMessages();
    if (m_fitPending && system && m_window->IsNative() && MPlatformMilliseconds() >= m_fitDeadline)
    {
        // No answer in time: the window the host has is the one the editor must fit.
        m_fitPending = false;
        m_hostSize = system->GetHostWindowSize(m_window.get());
        FitInto(m_hostSize);
    }
}

int MEditorRootControl::GetEventDescriptor()
{
    auto* x11 = dynamic_cast<MWindowSystemX11*>(MControlSystem());
    return x11 ? x11->GetConnectionFileDescriptor() : -1;
}

bool MEditorRootControl::HandleKey(int32_t kind, int32_t keyCode, char16_t character)
{
    MInputEvent event;
    event.target = m_window.get();
    event.type = kind;
    if (MWindowSystem* system = MControlSystem())
    {
        const MPoint at = system->GetPointerPosInWindow(m_window.get());
        event.x = at.x;
        event.y = at.y;
        event.state = system->GetButtonsAndModifiers();
    }
    if (kind == MInputEvent::Character)
        event.character = character;
    else
        event.key = keyCode;
    return m_window->HandleEvent(event, true) != 0;
}

int32_t MEditorRootControl::FindParameterAt(int32_t x, int32_t y)
{
    auto* editor = dynamic_cast<MPluginEditor*>(m_window.get());
    MParameter* row = editor ? editor->ParameterAt(MPoint{x, y}) : nullptr;
    return row ? row->hostIndex : -1;
}
