// On the X11 window system under an Xvfb server the test starts itself, driven by XTest: an
// in-process drag from a control of one window to a control of another, files dropped from
// another application, and windows that the desktop moves.

#include "core/encoding/MTextCodec.h"
#include "core/events/MEvent.h"
#include "core/memory/MBuffer.h"
#include "core/text/MStringArray.h"
#include "gui/framework/control/MControl.h"
#include "gui/framework/popup/MPopupWindow.h"
#include "graphics/drawing/MDrawer.h"
#include "windowing/gl/MOpenGLShared.h"
#include "windowing/system/MWindowRecord.h"
#include "windowing/manager/MTimer.h"
#include "storage/settings/MXMLItem.h"
#include "storage/settings/MGUIOptions.h"
#include "support/TextAndStreams.h"
#include "support/Xvfb.h"
#include "windowing/module/MWindowsModule.h"
#include "windowing/x11/MWindowSystemX11.h"

#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

using namespace thrumwell::test;

namespace
{
// The string is built from the buffer's pointer and size, so it needs no terminating zero. The
// buffer is a named local so that its bytes are still alive while they are copied.
std::string Utf8(const MString& text)
{
    const MBuffer bytes = MTextToUTF8(text, false);
    return std::string(reinterpret_cast<const char*>(bytes.GetData()), size_t(bytes.GetSize()));
}
} // namespace

namespace
{
// Starts a drag when the pointer moves with the left button down on it; takes drops.
class DragProbe : public MControl
{
public:
    using MControl::MControl;
    int32_t OnEvent(MInputEvent& event) override
    {
        // The GetDragSource() test keeps the moves that follow from starting a second drag while
        // one is running. A probe with an empty payload never starts one and serves only as a drop
        // target.
        if (event.type == MInputEvent::Move && Is(LeftPressed) && !payload.empty() && !GetDragSource())
            StartDragDrop(MString::FromCString(payload.c_str()));
        return MControl::OnEvent(event);
    }
    bool DragOver(MControl*, const MString&, MPoint) override { return accepts; }
    bool Drop(MControl* source, const MString& text, MPoint) override
    {
        // The text is recorded before the answer is given, so a refused drop also lands in drops.
        drops.push_back(Str(text));
        dropSource = source;
        return accepts;
    }
    void DragFinished(MControl* target, const MString&, MPoint, bool accepted) override
    {
        finishedTarget = target;
        finishedAccepted = accepted;
        // A counter and not a flag, so that a test making several drags can wait for the next end
        // with finished > 1.
        ++finished;
    }
    std::string payload;
    bool accepts = false;
    std::vector<std::string> drops;
    MControl* dropSource = nullptr;
    MControl* finishedTarget = nullptr;
    bool finishedAccepted = false;
    int32_t finished = 0;
};
} // namespace

// Works with two connections to one server: driver plays the user and the desktop, while system
// belongs to the module under test. The server lives for a whole suite; everything else is built
// anew for each test. The method Window() hides Xlib's type of that name inside the fixture, which
// is why the code writes ::Window for the type.
class X11DragTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { server = new Xvfb(); }
    static void TearDownTestSuite()
    {
        delete server;
        server = nullptr;
    }
    void SetUp() override
    {
        // A fatal failure here skips the test body but not TearDown(), which therefore has to cope
        // with a null driver and empty pointers.
        ASSERT_FALSE(server->Name().empty()) << "Xvfb did not start (scripts/setup-deps installs it)";
        MGUIOptions::ResetToBuiltIn();
        driver = XOpenDisplay(server->Name().c_str());
        ASSERT_NE(driver, nullptr);
        module = std::make_unique<MWindowsModule>(MString("X11 Drag Test"));
        system = new MWindowSystemX11(server->Name().c_str());
        module->InitGUISubsystem(nullptr, nullptr, system);
        root = MControl::CreateRoot(module.get());
    }
    void TearDown() override
    {
        // Teardown runs from the inside out: the windows go before the root they were created
        // under, and the queued events are executed while the module still exists.
        windows.clear();
        root.reset();
        MEventQueue::Global().ExecutePendingEvents();
        module.reset();
        if (driver)
            XCloseDisplay(driver);
        // The options are static, so a value set by one test, such as MGUIOptions::enable, would
        // otherwise carry over into the next.
        MGUIOptions::ResetToBuiltIn();
    }
    // Creates a window of 200 by 150 but does not show it. The fixture owns it through windows, so
    // the returned pointer is good only until that list is cleared.
    MControl* Window(const char* id, MPoint at)
    {
        auto* win = new MControl(root.get(), MString::FromCString(id));
        windows.emplace_back(win);
        // Both flags are cleared before CreateWindow() so that neither a stored state nor centring
        // competes with the place the test asks for.
        win->SetFlag(MControl::AutoSaveState, false);
        win->SetFlag(MControl::MoveToScreenCentre, false);
        win->CreateWindow(nullptr, MString::FromCString(id), 1, at, MSize{200, 150}, false);
        win->minimalClientSize = MSize{200, 150};
        return win;
    }
    // Handles messages until the condition holds or three seconds have passed, and returns whether
    // it held. The condition is called on this thread between rounds, so it may look at controls
    // directly.
    bool PumpUntil(const std::function<bool()>& done)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
        while (std::chrono::steady_clock::now() < end)
        {
            // The two connections have no common order. Waiting here until the server has handled
            // the driver's requests lets the events they cause be available to system as early as
            // possible.
            XSync(driver, False);
            system->ProcessPendingMessages();
            if (done())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        // One last look, because the condition may have come true during the final sleep.
        return done();
    }
    // Asks the server over the driver's connection, so the answer does not depend on what the
    // toolkit believes about its window. IsViewable means that the window and all its ancestors
    // are mapped.
    bool Viewable(MControl* win)
    {
        XWindowAttributes attributes{};
        return XGetWindowAttributes(driver, ::Window(system->GetNativeHandle(win)), &attributes) &&
               attributes.map_state == IsViewable;
    }
    void PointerTo(int x, int y)
    {
        // The coordinates are relative to the screen's root window, and -1 stands for the screen
        // the pointer is on.
        XTestFakeMotionEvent(driver, -1, x, y, CurrentTime);
        XSync(driver, False);
        // A move has no result common to all callers that could be waited for, so messages are
        // handled for a fixed ten rounds, at least 30 ms in all.
        for (int i = 0; i < 10; ++i)
        {
            system->ProcessPendingMessages();
            std::this_thread::sleep_for(std::chrono::milliseconds(3));
        }
    }

    static Xvfb* server;
    Display* driver = nullptr;
    std::unique_ptr<MWindowsModule> module;
    MWindowSystemX11* system = nullptr;
    std::unique_ptr<MControl> root;
    std::vector<std::unique_ptr<MControl>> windows;
};
Xvfb* X11DragTest::server = nullptr;

TEST_F(X11DragTest, TextDraggedFromOneWindowDropsOnAnother)
{
    MControl* first = Window("First", MPoint{40, 40});
    MControl* second = Window("Second", MPoint{400, 40});
    auto* source = new DragProbe(first, MString("Source"));
    source->position = MPoint{20, 20};
    source->size = MSize{80, 40};
    source->SetFlag(MControl::TabStop, true);
    source->payload = "preset:Deep";
    auto* target = new DragProbe(second, MString("Target"));
    target->position = MPoint{20, 20};
    target->size = MSize{80, 40};
    target->accepts = true;
    second->Show();
    first->Show();
    ASSERT_TRUE(PumpUntil([&] { return Viewable(first) && Viewable(second); }));
    // Read only after both windows are viewable. The points below are these edges plus an offset
    // into the window.
    const MRect a = system->GetBounds(first);
    const MRect b = system->GetBounds(second);

    // The source covers x 20 to 99 and y 20 to 59 of its window, so the offset (40, 40) is well
    // inside it.
    PointerTo(a.left + 40, a.top + 40);
    XTestFakeButtonEvent(driver, 1, True, CurrentTime);
    XSync(driver, False);
    // The press must have reached the control before the pointer moves, since DragProbe starts a
    // drag only on a move that finds LeftPressed set.
    ASSERT_TRUE(PumpUntil([&] { return source->Is(MControl::LeftPressed); }));
    // Still inside the source, at (60, 45): this move starts the drag. Only then does the pointer
    // leave for the other window.
    PointerTo(a.left + 60, a.top + 45);
    ASSERT_TRUE(PumpUntil([&] { return MControl::GetDragSource() == source; }));
    PointerTo(b.left + 50, b.top + 30);
    XTestFakeButtonEvent(driver, 1, False, CurrentTime);
    XSync(driver, False);
    // DragFinished() is the last thing to wait for; the checks after it read what both probes
    // recorded.
    ASSERT_TRUE(PumpUntil([&] { return source->finished > 0; }));
    EXPECT_EQ(target->drops, (std::vector<std::string>{"preset:Deep"}));
    EXPECT_EQ(target->dropSource, source);
    EXPECT_EQ(source->finishedTarget, target);
    EXPECT_TRUE(source->finishedAccepted);
    EXPECT_EQ(MControl::GetDragSource(), nullptr);

    // A drag let go over a control that refuses ends with the source told so.
    target->accepts = false;
    PointerTo(a.left + 40, a.top + 40);
    XTestFakeButtonEvent(driver, 1, True, CurrentTime);
    XSync(driver, False);
    ASSERT_TRUE(PumpUntil([&] { return source->Is(MControl::LeftPressed); }));
    PointerTo(a.left + 60, a.top + 45);
    ASSERT_TRUE(PumpUntil([&] { return MControl::GetDragSource() == source; }));
    PointerTo(b.left + 50, b.top + 30);
    XTestFakeButtonEvent(driver, 1, False, CurrentTime);
    XSync(driver, False);
    // The first drag left the counter at 1, so only the end of the second one satisfies this.
    ASSERT_TRUE(PumpUntil([&] { return source->finished > 1; }));
    EXPECT_FALSE(source->finishedAccepted);
    // Two, although the second drop was refused: the probe records the text before it answers.
    EXPECT_EQ(target->drops.size(), 2u);
}

namespace
{
// Another application dragging files over one of our windows (Xdnd, as a source), on its own
// connection and thread. With typeList it offers five types, more than the enter message
// holds, through its XdndTypeList.
class XdndSource
{
public:
    XdndSource(const std::string& display, ::Window target, int rootX, int rootY, std::string uriList,
               bool typeList = false)
        : m_typeList(typeList)
    {
        // The thread starts in the constructor's body, when all members are initialised. The
        // arguments are captured by value because the caller's strings may be gone while Run()
        // still uses them.
        m_thread = std::thread([=, this] { Run(display, target, rootX, rootY, uriList); });
    }
    ~XdndSource()
    {
        // The wait is bounded in practice by the three second limit of the loop in Run().
        if (m_thread.joinable())
            m_thread.join();
    }
    // Both answers start at -1 for "not received yet" and then hold 0 or 1. They are atomic
    // because Run() writes them while the test thread reads them.
    std::atomic<int> status{-1};   // the target's accept flag from XdndStatus
    std::atomic<int> finished{-1}; // the accept flag of XdndFinished
    std::atomic<bool> done{false};

private:
    void Run(const std::string& name, ::Window target, int rootX, int rootY, const std::string& uriList)
    {
        // A connection of its own makes this a separate client to the server. Atoms are the same
        // for all clients of a server, so those interned here match the target's.
        Display* d = XOpenDisplay(name.c_str());
        ::Window self = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
        auto atom = [&](const char* n) { return XInternAtom(d, n, False); };
        const Atom uri = atom("text/uri-list");
        // Ownership is taken before any message goes out, because the target fetches the file list
        // by asking the owner of this selection.
        XSetSelectionOwner(d, atom("XdndSelection"), self, CurrentTime);
        auto send = [&](const char* type, long l1, long l2, long l3, long l4) {
            XEvent e{};
            e.xclient.type = ClientMessage;
            e.xclient.window = target;
            e.xclient.message_type = atom(type);
            // With format 32 Xlib takes the data as an array of long, also where a long has 64
            // bits. The first item of each message names the source window.
            e.xclient.format = 32;
            e.xclient.data.l[0] = long(self);
            e.xclient.data.l[1] = l1;
            e.xclient.data.l[2] = l2;
            e.xclient.data.l[3] = l3;
            e.xclient.data.l[4] = l4;
            XSendEvent(d, target, False, NoEventMask, &e);
            XFlush(d);
        };
        if (m_typeList)
        {
            // The file list stands fifth on purpose: the enter message carries only the first
            // three types, so a target that ignores the property would not find it.
            const Atom types[] = {atom("text/plain"), atom("UTF8_STRING"), atom("text/x-moz-url"),
                                  atom("application/x-thrumwell-test"), uri};
            // Set before the enter message, so that it is there when the target reads it. Atom is
            // as wide as long, the item size Xlib expects for format 32, so the array can be
            // passed as it is.
            XChangeProperty(d, self, atom("XdndTypeList"), XA_ATOM, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(types), 5);
            // The top byte carries the protocol version, 5, and bit 0 says that there are more
            // than three types and that XdndTypeList holds them.
            send("XdndEnter", (5L << 24) | 1, long(types[0]), long(types[1]), long(types[2]));
        }
        else
            send("XdndEnter", 5L << 24, long(uri), 0, 0);
        // The root position is packed with x in the upper 16 bits and y in the lower: (150, 140)
        // becomes 0x96008C.
        send("XdndPosition", 0, (long(rootX) << 16) | rootY, CurrentTime, long(atom("XdndActionCopy")));
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
        bool dropped = false;
        while (std::chrono::steady_clock::now() < end && finished < 0)
        {
            while (XPending(d))
            {
                XEvent e;
                XNextEvent(d, &e);
                if (e.type == ClientMessage && e.xclient.message_type == atom("XdndStatus"))
                {
                    status = int(e.xclient.data.l[1] & 1);
                    // The drop goes out once, on the first status; later ones only update the
                    // flag.
                    if (!dropped)
                    {
                        send("XdndDrop", 0, CurrentTime, 0, 0);
                        dropped = true;
                    }
                }
                else if (e.type == ClientMessage && e.xclient.message_type == atom("XdndFinished"))
                    finished = int(e.xclient.data.l[1] & 1);
                else if (e.type == SelectionRequest)
                {
                    // Zeroed, so property stays None unless the data is delivered below. That is
                    // how a selection owner refuses a target type it does not supply.
                    XSelectionEvent reply{};
                    reply.type = SelectionNotify;
                    reply.requestor = e.xselectionrequest.requestor;
                    reply.selection = e.xselectionrequest.selection;
                    reply.target = e.xselectionrequest.target;
                    reply.time = e.xselectionrequest.time;
                    if (e.xselectionrequest.target == uri)
                    {
                        // The data must be on the requestor's window before the notification is
                        // sent, since the notification tells it to read the property.
                        XChangeProperty(
                            d, reply.requestor, e.xselectionrequest.property, uri, 8, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(uriList.data()), int(uriList.size()));
                        reply.property = e.xselectionrequest.property;
                    }
                    XSendEvent(d, reply.requestor, False, NoEventMask, reinterpret_cast<XEvent*>(&reply));
                    XFlush(d);
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        XDestroyWindow(d, self);
        XCloseDisplay(d);
        // Set last, so a test that sees it finds status and finished at their final values. It is
        // also set after a timeout, in which case finished is still -1.
        done = true;
    }
    bool m_typeList;
    std::thread m_thread;
};

class FileTaker : public MControl
{
public:
    using MControl::MControl;
    bool AcceptFiles(const MStringArray& list) override
    {
        for (int32_t i = 0; i < list.GetCount(); ++i)
            files.push_back(Utf8(list[i]));
        return true;
    }
    std::vector<std::string> files;
};
} // namespace

TEST_F(X11DragTest, FilesDroppedFromAnotherApplicationReachTheControl)
{
    MControl* win = Window("Files", MPoint{100, 100});
    auto* taker = new FileTaker(win, MString("Taker"));
    taker->position = MPoint{10, 10};
    taker->size = MSize{120, 80};
    taker->SetFlag(MControl::AcceptsDroppedFiles, true);
    win->PropagateAcceptFiles();
    win->Show();
    ASSERT_TRUE(PumpUntil([&] { return Viewable(win); }));
    win->RepaintNow(); // the paint renews the drop registration
    const MRect bounds = system->GetBounds(win);
    // The pointer really goes to the point that the source will announce. Offset (50, 40) lies
    // inside the taker, which covers x 10 to 129 and y 10 to 89.
    PointerTo(bounds.left + 50, bounds.top + 40);
    const ::Window native = ::Window(system->GetNativeHandle(win));
    // The file list named in the enter message itself, and among five types in the source's list.
    for (bool typeList : {false, true})
    {
        // AcceptFiles() appends, so the second round would otherwise compare against the files of
        // both.
        taker->files.clear();
        // Of the five lines only the two local files may arrive. The comment, the file on another
        // host and the http address are to be left out, and the escapes decoded: %20 to a space,
        // %C3%A4 to two UTF-8 bytes.
        XdndSource source(
            server->Name(), native, bounds.left + 50, bounds.top + 40,
            "file:///tmp/Kick%20One.wav\r\n# comment\r\nfile://otherhost/x.wav\r\nhttp://a/b\r\n"
            "file:///tmp/B%C3%A4sse.wav\r\n",
            typeList);
        // The source runs on its own thread but needs answers from this one, so the wait has to
        // handle messages.
        ASSERT_TRUE(PumpUntil([&] { return source.done.load(); })) << typeList;
        PumpUntil([&] { return !taker->files.empty(); });
        EXPECT_EQ(source.status.load(), 1) << typeList;
        EXPECT_EQ(source.finished.load(), 1) << typeList;
        EXPECT_EQ(taker->files, (std::vector<std::string>{"/tmp/Kick One.wav", "/tmp/B\xC3\xA4sse.wav"}))
            << typeList;
    }
}

using X11GeometryTest = X11DragTest;

TEST_F(X11GeometryTest, AWindowTheDesktopMovedKnowsItsNewPlace)
{
    MControl* win = Window("Moved", MPoint{100, 100});
    win->Show();
    ASSERT_TRUE(PumpUntil([&] { return Viewable(win); }));
    // The move is made over the driver's connection, so the control can learn of it only from the
    // server's report.
    XMoveWindow(driver, ::Window(system->GetNativeHandle(win)), 333, 222);
    ASSERT_TRUE(PumpUntil([&] { return win->position.x == 333 && win->position.y == 222; }))
        << win->position.x << "," << win->position.y;
    MXMLItem state(MString("ControlState"));
    win->SaveState(state);
    EXPECT_EQ(Utf8(state.GetAttributeText(MXMLKey(MString("WindowPos")), MString())), "333,222");

    // Half off the right edge of the 1024 pixels wide screen: fitted from where it really is.
    XMoveWindow(driver, ::Window(system->GetNativeHandle(win)), 924, 222);
    // At 924 only 100 of the window's 200 pixels are on the screen. Waiting for the report
    // matters, because the position is the input of the next call.
    ASSERT_TRUE(PumpUntil([&] { return win->position.x == 924; }));
    win->FitPositionToMonitor(win->position);
    ASSERT_TRUE(PumpUntil([&] { return system->GetBounds(win).left == 1024 - 200; }))
        << system->GetBounds(win).left;
    EXPECT_EQ(system->GetBounds(win).top, 222);
    EXPECT_EQ(win->position.x, 1024 - 200);
}

namespace
{
// Fills its content with one colour.
struct Filled : MControl
{
    Filled(MControl* parent, MSize need) : MControl(parent, MString("Filled")), need(need) {}
    MSize GetContentSize() override { return need; }
    void PaintContent(MDrawer& drawer) override
    {
        // The rectangle includes its right and bottom edges, hence the - 1. The colour (200, 60,
        // 20) is 0xC83C14, the value the popup test counts.
        drawer.FillRectangle(MRect{0, 0, size.width - 1, size.height - 1}, MColor::FromRGBA(200, 60, 20, 255),
                             int32_t(MBlendMode::Copy));
    }
    MSize need;
};

// Runs a check on the GUI thread while a modal loop runs.
struct Probe : MTimer
{
    std::function<void()> check;
    void OnTimer() override { check(); }
};
} // namespace

// A popup opened at the pointer shows its content without the pointer moving over it, drawn by
// the software drawer and by OpenGL.
class X11PopupPaintTest : public X11DragTest, public ::testing::WithParamInterface<int32_t>
{
};

TEST_P(X11PopupPaintTest, APopupIsPaintedWhenItAppears)
{
    // The renderer is installed before the first window of the test is created.
    if (GetParam() != 0)
        MInstallOpenGLRenderer();
    MGUIOptions::enable = GetParam();
    MControl* main = Window("Main", MPoint{100, 100});
    main->Show();
    ASSERT_TRUE(PumpUntil([&] { return Viewable(main); }));
    // The pointer is placed before the popup exists and is not moved again, so no pointer movement
    // can be what causes the painting.
    PointerTo(300, 300);
    auto* popup = new MPopupWindow(main, MString("Menu"));
    windows.emplace_back(popup);
    popup->SetClientControl(new Filled(popup, MSize{120, 40}));
    // A painted value still at -1 in the failure message means that no image was ever read; 0
    // means that one was read without the colour.
    int32_t painted = -1, rounds = 0;
    Probe probe;
    probe.check = [&] {
        const ::Window ours = ::Window(system->GetNativeHandle(popup));
        XWindowAttributes attributes{};
        // Reading the image of a window that is not viewable is an X error, and Xlib's default
        // handler ends the process on it.
        if (XGetWindowAttributes(driver, ours, &attributes) && attributes.map_state == IsViewable)
            if (XImage* image = XGetImage(driver, ours, 0, 0, 120, 40, AllPlanes, ZPixmap))
            {
                // Counted afresh in each round, so the value describes one image; a full one has
                // 120 * 40 = 4800 matching pixels. The mask drops whatever stands above the 24
                // colour bits.
                painted = 0;
                for (int32_t y = 0; y < 40; ++y)
                    for (int32_t x = 0; x < 120; ++x)
                        painted += (XGetPixel(image, x, y) & 0xFFFFFF) == 0xC83C14 ? 1 : 0;
                XDestroyImage(image);
            }
        // Giving up after 201 incomplete rounds ends the modal loop even when the popup is never
        // painted, so the test fails instead of hanging.
        if (painted == 120 * 40 || ++rounds > 200)
            popup->EndModal(2);
    };
    // Started before ShowModal(), which does not return until the check calls EndModal().
    probe.Start(10);
    popup->PlaceAtCursor();
    popup->ShowModal();
    probe.Stop();
    EXPECT_EQ(painted, 120 * 40) << "after " << rounds << " rounds";
    // The windows and the module are destroyed while the renderer factory is still installed.
    windows.clear();
    module.reset();
    MSetWindowRendererFactory(nullptr);
}

// 0 runs without installing the OpenGL renderer; 1 and 2 install it and differ in the value of
// MGUIOptions::enable.
INSTANTIATE_TEST_SUITE_P(Drawers, X11PopupPaintTest, ::testing::Values(0, 1, 2));

TEST_F(X11GeometryTest, ANewPlaceAndSizeTogetherKeepTheSize)
{
    // The desktop reports the move before the resize: that report's old size must not come
    // back as the window's size.
    MControl* win = Window("Placed", MPoint{100, 100});
    win->Show();
    ASSERT_TRUE(PumpUntil([&] { return Viewable(win); }));
    win->position = MPoint{150, 120};
    win->size = MSize{400, 300};
    // The two assignments above change only the fields; this call passes place and size on
    // together.
    win->ApplyNativeGeometry();
    // The edges are inclusive: 150 + 400 - 1 = 549 and 120 + 300 - 1 = 419.
    ASSERT_TRUE(PumpUntil([&] { return system->GetBounds(win) == (MRect{150, 120, 549, 419}); }));
    // The bounds can be right while reports are still on their way, so messages are handled for at
    // least another 100 ms to let a late one do its harm before the size is checked.
    for (int i = 0; i < 20; ++i)
    {
        XSync(driver, False);
        system->ProcessPendingMessages();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(win->size, (MSize{400, 300}));
    EXPECT_EQ(system->GetBounds(win), (MRect{150, 120, 549, 419}));
}
