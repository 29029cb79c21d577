// The window system's input: mouse, touch, keyboard, dropped files, cursors and the pointer.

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

// ---- mouse ----

bool MNativeWindowSystem::InputBlocked()
{
    // An end of 0 means that no block is set. Otherwise the block covers start up to but not
    // including end, in the milliseconds of Now(): with 1000 and 1500, input at 1499 is blocked
    // and at 1500 it is not.
    if (!m_manager || m_manager->inputBlockEnd == 0)
        return false;
    const uint64_t now = Now();
    if (now < m_manager->inputBlockEnd && m_manager->inputBlockStart <= now)
        return true;
    // Outside its span the block is cleared in the manager, so later calls return at the first
    // test without reading the clock.
    m_manager->inputBlockEnd = 0;
    return false;
}

// Decides whether a press is the second of a double click and passes it on to HandleMouse as one
// or the other. The type of a plain press equals its button number, 0 to 2.
int64_t MNativeWindowSystem::HandleClick(const MNativeMessage& message, MControlBase* win)
{
    const int32_t button = message.kind;
    // The same window and button, at most 500 ms later and at most 2 pixels off in each direction.
    // After a press at (100, 100) one at (102, 99) counts, one at (103, 100) does not. The times
    // are unsigned, so a message older than the stored press gives a huge difference and does not
    // count either.
    const bool doubled = m_pressWindow == message.window && m_pressButton == button &&
                         message.time - m_pressTime <= uint64_t(kDoubleClickTime) &&
                         std::abs(message.x - m_pressPoint.x) <= kDoubleClickDistance / 2 &&
                         std::abs(message.y - m_pressPoint.y) <= kDoubleClickDistance / 2;
    if (!doubled)
    {
        // Stored before the dispatch, so a press that comes in while the handler still runs is
        // already compared with this one.
        m_pressWindow = message.window;
        m_pressButton = button;
        m_pressTime = message.time;
        m_pressPoint = MPoint{message.x, message.y};
        return HandleMouse(message, win, button, false, true);
    }
    // A third press starts afresh.
    m_pressWindow = 0;
    // A double click that nobody handles (result 0) is sent again as a plain press, so a control
    // that knows only presses sees both clicks. The second call reads position and keys afresh, as
    // the pointer may have moved while the first handler ran.
    const int64_t first = HandleMouse(message, win, MInputEvent::LeftDoubleClick + button, false, true);
    return first ? first : HandleMouse(message, win, button, true, true);
}

// Returns 0 when the window does not take the event, 1 when the input block swallows it, and
// otherwise what DispatchEvent returns. With fromPointer the position and the key state come from
// the window now instead of from the message.
int64_t MNativeWindowSystem::HandleMouse(const MNativeMessage& message, MControlBase* win, int32_t type,
                                         bool fromPointer, bool press)
{
    try
    {
        if (!m_mouseInput || !win->AcceptsInput())
        {
            win->UpdateMouseCursor();
            return 0;
        }
        MPoint point{message.x, message.y};
        // The release of a press this window took goes where the press went, even when the
        // desktop moved the focus in between (a window manager focusing the host's window on
        // the click).
        const int32_t released = type >= MInputEvent::LeftUp && type <= MInputEvent::MiddleUp
                                     ? type - MInputEvent::LeftUp
                                     : -1;
        // Must be read before the slot is cleared below. A release in another window than its
        // press is not an own release and has to pass the activation tests like other input.
        const bool ownRelease = released >= 0 && m_pressedIn[released] == message.window;
        // A release ends the press whichever window it reaches, so an old entry cannot match a
        // later release.
        if (released >= 0)
            m_pressedIn[released] = 0;
        // An in-process drag crosses into windows that are not active.
        bool goOn = ownRelease || win->Has(MControlBase::Activated) || (m_manager && m_manager->dragSource) ||
                    (!MGUIOptions::enablePluginKeyboardInput.load() && win->Has(MControlBase::Embedded));
        if (!goOn)
        {
            // The window is not active: a control with InactiveInput gets the event without
            // activating it. Otherwise a press, or anything at all over a window with
            // ActivateOnHover, activates the window first and then goes on. A plain move over an
            // ordinary inactive window only updates the cursor.
            MControlBase* under = win->FindControlAt(point, true);
            if (under && under->Has(MControlBase::InactiveInput))
                goOn = true;
            else if (press || win->Has(MControlBase::ActivateOnHover))
            {
                win->ActivateWindow();
                goOn = true;
            }
        }
        if (!goOn)
        {
            win->UpdateMouseCursor();
            return 0;
        }
        uint8_t state = message.state;
        if (fromPointer)
        {
            point = win->GetMousePositionInWindow();
            state = win->GetKeyState();
        }
        // Moves pass even during a block. The test stands before the press is recorded, so a
        // blocked press leaves no entry in m_pressedIn and its release gets no special way in.
        if (type != MInputEvent::Move && InputBlocked())
            return 1;
        if (press)
        {
            // Maps both kinds of press to the button: a right press (1) and a right double click
            // (LeftDoubleClick + 1) both give 1. The entry is made before the dispatch, so a
            // release handled inside the handler already finds it.
            const int32_t button = type >= MInputEvent::LeftDoubleClick ? type - MInputEvent::LeftDoubleClick : type;
            if (button >= 0 && button < 3)
                m_pressedIn[button] = message.window;
        }
        MInputEvent event;
        event.target = win;
        event.type = type;
        event.x = point.x;
        event.y = point.y;
        event.state = state;
        event.delta = message.delta;
        return win->DispatchEvent(event);
    }
    catch (const MException&)
    {
        return 0;
    }
    catch (...)
    {
        // An MException ends the event quietly with 0; other exceptions are traced as well.
        // Neither leaves the window procedure.
        MTraceSystemException("WndProcMouse");
        return 0;
    }
}

// ---- touch ----

int64_t MNativeWindowSystem::HandleTouch(const MNativeMessage& message, MControlBase* win)
{
    if (InputBlocked())
        return 0;
    const bool down = message.kind == 0;
    const bool up = message.kind == 2;
    // A pointer that only hovers is ignored. An up is let through without the flag, because its
    // contact slot must still be freed.
    if (!up && !(message.pointerFlags & MNativeMessage::InContact))
        return 0;
    MWindowRecord* record = MWindowRecord::Find(win);
    if (!record)
        return 0;
    const MRect bounds = NativeGetRect(record->handle);
    // Touch messages carry screen positions; the event needs them relative to the window.
    const MPoint point{message.x - bounds.left, message.y - bounds.top};
    // Only the low 16 bits identify the contact: 0x10005 becomes 5. The result is never negative,
    // which keeps it apart from -1, the mark of a free slot.
    const int64_t id = message.pointerId & 0xFFFF;
    const int32_t slot = record->FindContact(id, true);
    int32_t held = 0;
    // Counted before an up frees its slot, so lifting one of two fingers still counts as two held
    // and is not single.
    for (int64_t contact : record->contactIds)
        held += contact >= 0 ? 1 : 0;
    const bool single = held < 2;

    MInputEvent event;
    event.target = win;
    event.x = point.x;
    event.y = point.y;
    event.state = win->GetKeyState();
    event.contact = slot + 1;
    // The lowest button wins when several flags are set, and a touch without a button flag counts
    // as the left button.
    const int32_t button = (message.pointerFlags & MNativeMessage::FirstButton)    ? 0
                           : (message.pointerFlags & MNativeMessage::SecondButton) ? 1
                           : (message.pointerFlags & MNativeMessage::ThirdButton)  ? 2
                                                                                    : 0;
    if (down && single)
        win->SetMousePosition(point);
    // While this is false SetPointerPos refuses to move the pointer, so a control cannot warp it
    // in answer to a touch. The three branches below catch every exception, so the switch is
    // turned on again at the end.
    m_pointerSwitch = false;
    int64_t result = 0;
    if (down)
    {
        try
        {
            MControlBase* target = win->FindControlAt(point, true);
            // The contact stays with the control it went down on: its later updates and its up go
            // there, even when the finger has left that control.
            record->contactTargets[slot] = target;
            record->rightClickMode = false;
            if (target)
            {
                const uint64_t now = Now();
                MStyleBase* style = win->GetStyle();
                if (style)
                    style = style->GetScaledInstance(win);
                const int32_t nearDistance = style ? style->Scale(16) : 16;
                const int32_t farDistance = style ? style->Scale(150) : 150;
                // The absolute difference, as an unsigned subtraction the wrong way round would
                // wrap.
                const uint64_t dt = now > record->lastTapTime ? now - record->lastTapTime : record->lastTapTime - now;
                // Looks for the last tap's contact among those held: -1 means that finger has been
                // lifted, which separates a double tap from a second finger put down beside the
                // first.
                int32_t previous = -1;
                for (int32_t i = 0; i < MWindowRecord::kContacts; ++i)
                    if (record->contactIds[i] == record->lastTapId)
                    {
                        previous = i;
                        break;
                    }
                const double distance = std::hypot(double(point.x - record->lastTapPosition.x),
                                                   double(point.y - record->lastTapPosition.y));
                // A double tap: the last finger is up, at most 399 ms have passed and the new
                // point is closer than 16 scaled pixels.
                if (dt <= 399 && distance < nearDistance && previous == -1)
                {
                    event.type = MInputEvent::LeftDoubleClick + button;
                    result = target->HandleEvent(event, single);
                    // Puts the last tap far into the past, so a third tap starts afresh.
                    record->lastTapTime = 0;
                    if (result == 0)
                    {
                        event.type = MInputEvent::LeftDown + button;
                        result = target->HandleEvent(event, single);
                    }
                }
                else if (dt <= 199 && distance < farDistance && previous >= 0)
                {
                    // A second finger beside a held one makes a right click at the first finger's
                    // place. With the first at (100, 100) and the second 120 ms later at (180,
                    // 100), the distance of 80 is below 150 (unscaled): the left press is ended
                    // with an up and a right press follows, both at (100, 100).
                    event.x = record->lastTapPosition.x;
                    event.y = record->lastTapPosition.y;
                    event.type = MInputEvent::LeftUp;
                    target->HandleEvent(event, false);
                    // The second finger gets no target, so its moves and its up send nothing. The
                    // right button comes up when the first finger lifts, through rightClickMode.
                    record->contactTargets[slot] = nullptr;
                    record->rightClickMode = true;
                    event.type = MInputEvent::RightDown;
                    target->HandleEvent(event, false);
                    record->lastTapTime = 0;
                    result = 1;
                }
                else
                {
                    // An ordinary tap: remembered as the one the next touch is compared with.
                    record->lastTapId = id;
                    record->lastTapPosition = point;
                    record->lastTapTime = now;
                    event.type = MInputEvent::LeftDown + button;
                    result = target->HandleEvent(event, single);
                }
            }
        }
        catch (const MException&)
        {
            result = 0;
        }
        catch (...)
        {
            MTraceSystemException("Touch down");
            result = 0;
        }
    }
    else if (!up)
    {
        try
        {
            if (MControlBase* target = record->contactTargets[slot])
            {
                event.type = MInputEvent::Move;
                result = target->HandleEvent(event, single);
            }
        }
        catch (const MException&)
        {
            result = 0;
        }
        catch (...)
        {
            MTraceSystemException("Touch move");
            result = 0;
        }
    }
    else
    {
        try
        {
            // Freed before the handler runs, so an exception there cannot leave the contact
            // counted as held.
            record->contactIds[slot] = -1;
            if (MControlBase* target = record->contactTargets[slot])
            {
                event.type = record->rightClickMode ? MInputEvent::RightUp : MInputEvent::LeftUp + button;
                result = target->HandleEvent(event, single);
                record->contactTargets[slot] = nullptr;
            }
        }
        catch (const MException&)
        {
            result = 0;
        }
        catch (...)
        {
            MTraceSystemException("Touch up");
            result = 0;
        }
    }
    m_pointerSwitch = true;
    return result;
}

// ---- keyboard ----

int64_t MNativeWindowSystem::HandleKey(const MNativeMessage& message, MControlBase* win, int32_t type,
                                       const char* name)
{
    int64_t result = 0;
    if (!m_keyboardInput)
        return 0;
    // A key held when the window appeared: its repeats (with their characters) and its release
    // are the tail of the press that opened the window, which must not answer it too. A key
    // released anywhere since (another program's window, a window of ours that went) is no
    // longer held: its next press is the user's.
    if (type != MInputEvent::Character)
    {
        const MHeldKey key{message.key, message.nativeCode};
        const auto down = std::find(m_keysDown.begin(), m_keysDown.end(), key);
        // Repeats arrive as further key downs, so a key is added only once. The list is kept
        // before the tail is handled below, and so stays right for keys that are swallowed there.
        if (type == MInputEvent::KeyDown && down == m_keysDown.end())
            m_keysDown.push_back(key);
        else if (type == MInputEvent::KeyUp && down != m_keysDown.end())
            m_keysDown.erase(down);
        // A release ends the key's tail wherever it went: a window that appeared while the key
        // was held takes its next press (the release may reach the window under the pointer).
        if (type == MInputEvent::KeyUp)
            for (const auto& [handle, control] : m_controls)
                if (MWindowRecord* other = MWindowRecord::Find(control); other && control != win)
                {
                    std::erase(other->keysHeldAtShow, key);
                    std::erase(other->keysReleasedSinceShow, key);
                }
    }
    if (MWindowRecord* record = MWindowRecord::Find(win); record && !record->keysHeldAtShow.empty())
    {
        auto& held = record->keysHeldAtShow;
        const MHeldKey key{message.key, message.nativeCode};
        if (type == MInputEvent::Character)
        {
            // Set by a swallowed repeat: the one character that follows it is swallowed too.
            if (m_swallowCharacter)
            {
                m_swallowCharacter = false;
                return 1;
            }
        }
        else if (const auto at = std::find(held.begin(), held.end(), key); at != held.end())
        {
            // Tells a repeat from a new press. If Enter opened this window and is still held, its
            // repeats and then its release return 1 and the next Enter is dispatched. If the
            // release was noted elsewhere first, the next key down already counts as new.
            const bool released = std::erase(record->keysReleasedSinceShow, key) > 0;
            if (type == MInputEvent::KeyUp)
            {
                held.erase(at);
                return 1;
            }
            if (!released)
            {
                // A repeat: still the tail, the key stays held.
                m_swallowCharacter = true;
                return 1;
            }
            held.erase(at); // pressed anew: the user's
        }
    }
    // A message that gets this far cancels a pending swallow, so a repeat without a character
    // cannot cost the user a later one.
    m_swallowCharacter = false;
    try
    {
        const MPoint point = win->GetMousePositionInWindow();
        MInputEvent event;
        event.target = win;
        event.type = type;
        event.x = point.x;
        event.y = point.y;
        event.state = win->GetKeyState();
        if (type == MInputEvent::Character)
            event.character = message.character;
        else
            event.key = message.key;
        result = win->DispatchEvent(event);
        if (result == 0 && MGUIOptions::forwardPluginKeyboardInput.load() &&
            !MGUIOptions::keyboardForwardVeto.load())
        {
            // Only a key nobody handled gets here. The host window is looked up once and kept;
            // when none is found the value stays 0 and the next such key looks again. The result
            // remains 0 after forwarding.
            if (!m_hostMainWindow)
                m_hostMainWindow = NativeFindHostMainWindow(message.window);
            if (m_hostMainWindow && m_hostMainWindow != message.window)
                NativeForwardKey(m_hostMainWindow, message);
        }
    }
    catch (const MException&)
    {
    }
    catch (...)
    {
        const std::string where = std::string("Processing keyboard event ") + name;
        MTraceSystemException(where.c_str());
    }
    return result;
}

// ---- dropped files ----

void MNativeWindowSystem::HandleDropFiles(const MNativeMessage& message, MControlBase* win, int64_t& result)
{
    // A message without a file list still calls DropFiles, with an empty array.
    MStringArray names;
    if (message.files)
        for (const MString& file : *message.files)
        {
            MString name = MFile::GetAbsolutePath(file);
            // A doubled separator becomes one; the search goes on after the one left.
            for (int32_t at = name.Find("//", 0); at >= 0; at = name.Find("//", at + 1))
                name.Replace(at, 2, "/");
            names.Add(name);
        }
    win->DropFiles(names);
    result = 0;
}

// ---- cursors and the pointer ----

void MNativeWindowSystem::SetWindowCursor(MControlBase* win, MCursorImage* image, int32_t kind)
{
    MMessageLoopCounter scope(*this, false);
    MWindowRecord* record = MWindowRecord::Find(win);
    const MNativeHandle handle = record ? record->handle : 0;
    // Kinds 0 to 15 are the backend's own cursors and need no image. Other kinds, and calls before
    // initialisation, use the image below.
    if (m_initialised && kind >= 0 && kind <= 15)
    {
        NativeSetCursor(handle, kind);
        return;
    }
    if (!image)
        return;
    // The cursor is made once per image and found again by its tag. The cast is unchecked and
    // relies on this tag being used for MSystemCursor objects alone.
    auto* cursor = static_cast<MSystemCursor*>(static_cast<MTaggedObject*>(image->tags.Find(MSystemCursor::kTag)));
    if (!cursor)
    {
        // The unique_ptr owns the cursor until the table has taken it. A negative result means it
        // was not taken, and ownership moves to m_overflowCursor instead.
        auto made = std::make_unique<MSystemCursor>(*this, *image);
        cursor = made.get();
        if (image->tags.InsertOwned(MSystemCursor::kTag, cursor) >= 0)
            made.release();
        else
            m_overflowCursor = std::move(made); // a full table: the cursor lives until the next one
    }
    NativeSetCursorHandle(handle, cursor->handle);
}

void MNativeWindowSystem::ForgetCursor(MSystemCursor* cursor)
{
    m_cursors.erase(std::remove(m_cursors.begin(), m_cursors.end(), cursor), m_cursors.end());
}

MSystemCursor::MSystemCursor(MNativeWindowSystem& system, const MCursorImage& image) : owner(&system)
{
    // A negative size becomes 0, as the conversion to size_t would otherwise ask for a huge
    // buffer.
    const int32_t width = std::max(image.bitmap.GetWidth(), int32_t(0));
    const int32_t height = std::max(image.bitmap.GetHeight(), int32_t(0));
    std::vector<uint32_t> colours(size_t(width) * size_t(height), 0);
    std::vector<uint8_t> transparent(size_t(width) * size_t(height), 1);
    for (int32_t x = 0; x < width; ++x)
        for (int32_t y = 0; y < height; ++y)
        {
            const MColor& pixel = image.bitmap.Pixel(x, y);
            const size_t index = size_t(y) * size_t(width) + size_t(x);
            // The mask knows no partial transparency: a pixel is opaque from the threshold on, and
            // below it keeps colour 0 and mask 1. Red 0x12, green 0x34, blue 0x56 gives
            // 0x00123456.
            if (pixel.a >= image.alphaThreshold)
            {
                transparent[index] = 0;
                colours[index] = uint32_t(pixel.r) << 16 | uint32_t(pixel.g) << 8 | pixel.b;
            }
        }
    handle = system.NativeCreateCursor(width, height, colours, transparent, MPoint{image.hotspotX, image.hotspotY});
    // A constructor that throws runs no destructor, so the cursor is registered only after this
    // test and nothing has to be undone.
    if (!handle)
        throw MException(MString(), MString("Could not create system cursor."));
    system.m_cursors.push_back(this);
}

MSystemCursor::~MSystemCursor()
{
    // Without an owner both steps are skipped: there is no list to leave and no backend to destroy
    // the handle with.
    if (owner)
    {
        owner->ForgetCursor(this);
        if (handle)
            owner->NativeDestroyCursor(handle);
    }
}

MPoint MNativeWindowSystem::GetPointerPos()
{
    MMessageLoopCounter scope(*this, false);
    return NativePointer();
}

MPoint MNativeWindowSystem::GetPointerPosInWindow(MControlBase* win)
{
    MMessageLoopCounter scope(*this, false);
    MWindowRecord* record = MWindowRecord::Find(win);
    if (!record || !record->handle)
        return MPoint{};
    const MPoint pointer = NativePointer();
    const MRect bounds = NativeGetRect(record->handle);
    // Negative when the pointer is left of or above the window. A window without a native handle
    // gives (0, 0) above.
    return MPoint{pointer.x - bounds.left, pointer.y - bounds.top};
}

bool MNativeWindowSystem::SetPointerPos(MControlBase* win, const MPoint& point)
{
    // False only while a touch is being handled; a window without a native handle counts as done.
    if (!m_pointerSwitch)
        return false;
    MMessageLoopCounter scope(*this, false);
    MWindowRecord* record = MWindowRecord::Find(win);
    if (!record || !record->handle)
        return true;
    const MRect bounds = NativeGetRect(record->handle);
    const MPoint screen{bounds.left + point.x, bounds.top + point.y};
    // Already there: no jump is made, and the moves waiting in the queue are kept.
    if (NativePointer() == screen)
        return true;
    NativeWarpPointer(screen);
    // The jump must not arrive as a move.
    std::lock_guard<std::mutex> lock(m_queueLock);
    // Removes the waiting moves of all windows, not just this one. The lock is needed because Post
    // may add messages from any thread.
    m_queue.erase(std::remove_if(m_queue.begin(), m_queue.end(),
                                 [](const MNativeMessage& m) {
                                     return m.type == MNativeMessage::Mouse && m.kind == MInputEvent::Move;
                                 }),
                  m_queue.end());
    return true;
}

void MNativeWindowSystem::TrackMouseLeave(MControlBase* win, bool on)
{
    // Only marks the record, without a native call; a window without a record is ignored.
    MWindowRecord* record = MWindowRecord::Find(win);
    if (on && record)
        record->trackLeave = true;
}

uint8_t MNativeWindowSystem::GetButtonsAndModifiers()
{
    return NativeButtonsAndModifiers();
}
