// The window system's painting: invalid areas and their repaint.

#include "windowing/system/MNativeWindowSystem.h"

#include "core/errors/MException.h"
#include "core/text/MStringArray.h"
#include "platform/MPlatformClock.h"
#include "platform/MPlatformProcess.h"
#include "platform/MPlatformTimers.h"
#include "storage/files/MFile.h"
#include "storage/module/MModule.h"
#include "storage/settings/MGUIOptions.h"
#include "windowing/framework/MControlBase.h"
#include "windowing/framework/MInputEvent.h"
#include "windowing/manager/MWindows.h"
#include "windowing/styles/MStyleBase.h"
#include "windowing/system/MCursorImage.h"
#include "windowing/system/MWindowRecord.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

// ---- painting ----

void MNativeWindowSystem::InvalidateWindowRect(MControlBase* control, const MRect* rect)
{
    MControlBase* win = control->GetWindow();
    MWindowRecord* record = MWindowRecord::Find(win);
    if (!record || !record->handle)
        return;
    // Edges are inclusive, so an 800 x 600 window gives {0, 0, 799, 599}, and a request for {790,
    // 0, 900, 20} is cut to {790, 0, 799, 20}. Nothing is painted here: the area only joins
    // updateRect, from which MakePaintMessage later makes a paint.
    const MSize size = win->GetCurrentSize();
    const MRect whole{0, 0, size.width - 1, size.height - 1};
    const MRect area = rect ? MIntersectRect(*rect, whole) : whole;
    // In manual mode one small area that is not empty is enough to mark the whole window.
    if (!area.IsEmpty())
        record->updateRect = MUnionRect(record->updateRect, MWindows::manualMode != 0 ? whole : area);
}

void MNativeWindowSystem::UpdateNow(MControlBase* control)
{
    MMessageLoopCounter scope(*this, false);
    MWindowRecord* record = MWindowRecord::Find(control->GetWindow());
    if (!record || !record->handle || record->updateRect.IsEmpty())
        return;
    // The message goes straight to WindowProc and not through the queue, so the paint is done on
    // return, yet still under the GUI lock and the message filter. A window held back by the
    // filter keeps its area.
    MNativeMessage message;
    message.type = MNativeMessage::Paint;
    message.window = record->handle;
    WindowProc(message);
}

void MNativeWindowSystem::Paint(MControlBase* win, MRect paintRect)
{
    MWindowRecord* record = MWindowRecord::Find(win);
    if (!record || paintRect.IsEmpty())
        return;
    const MSize size = win->GetCurrentSize();
    // With a renderer, paintRect serves only for the empty test above: the frame is begun at full
    // size, and EndFrame presents it without NativePresent.
    if (record->renderer)
    {
        record->renderer->BeginFrame(size.width, size.height, 1.0, 1.0);
        // Nothing of the last frame survives (no framebuffer, or a new one): paint everything.
        if (win->Has(MControlBase::WholeRepaint))
        {
            win->InvalidateWindow();
            // Painted now: left pending, it would ask for the next frame and the next.
            win->dirtyRect = MRect{};
        }
        win->PerformPaintDispatch();
        record->renderer->EndFrame();
        return;
    }
    if (record->backBitmap.GetWidth() != size.width || record->backBitmap.GetHeight() != size.height)
    {
        // A resize drag asks for a new size at every step: the block is kept while it holds it.
        record->backBitmap.SetSizeReusingBlock(size);
        record->backBitmap.Fill(MColor::FromRGBA(255, 255, 255, 255));
        win->InvalidateWindow();
        // The white fill has replaced the old pixels, so presenting only the area first asked for
        // would leave the rest of the window out of step with the bitmap.
        paintRect = MRect{0, 0, size.width - 1, size.height - 1};
    }
    win->PerformPaintDispatch();
    // The controls draw into the back bitmap first; only then is the area copied to the window,
    // clipped to the size read at the start.
    NativePresent(record->handle, record->backBitmap,
                  MIntersectRect(paintRect, MRect{0, 0, size.width - 1, size.height - 1}));
}

void MNativeWindowSystem::PresentBitmap(MNativeHandle window, const MBitmap& bitmap)
{
    NativePresent(window, bitmap, MRect{0, 0, bitmap.GetWidth() - 1, bitmap.GetHeight() - 1});
}

MDrawer* MNativeWindowSystem::GetDrawer(MControlBase* win)
{
    MWindowRecord* record = MWindowRecord::Find(win);
    if (!record)
        return nullptr;
    MDrawer* drawer = record->renderer ? record->renderer->GetDrawer() : &record->softwareDrawer;
    // The full clip is set again at each call, so a caller does not inherit the clip of an earlier
    // drawing. The drawer belongs to the record or its renderer; the caller must not delete it.
    drawer->SetClipRect(MRect{0, 0, drawer->GetWidth() - 1, drawer->GetHeight() - 1});
    return drawer;
}

bool MNativeWindowSystem::GetScreenShot(MControlBase* win, MBitmap& out)
{
    MWindowRecord* record = MWindowRecord::Find(win);
    if (!record)
        return false;
    win->RepaintNow();
    win->RepaintNow();
    if (record->renderer)
        return record->renderer->GetScreenShot(out);
    out.Assign(record->backBitmap);
    // Makes the software path keep the promise the renderer gives for its screenshots: alpha 255
    // everywhere.
    out.SetAlpha(255);
    return true;
}

void MNativeWindowSystem::HandlePaint(const MNativeMessage& message, MControlBase* win)
{
    MWindowRecord* record = MWindowRecord::Find(win);
    if (!record || record->updateRect.IsEmpty())
        return;
    MLockGuard paint(m_paintLock);
    // Taking the area validates it, as the start of a paint does.
    const MRect area = record->updateRect;
    // Cleared before Paint, not after: an area invalidated while the controls draw then stays in
    // updateRect and brings another paint, where a later clear would lose it.
    record->updateRect = MRect{};
    Paint(win, area);
    NativeAcceptFiles(message.window, win->Has(MControlBase::AcceptsFiles));
}
