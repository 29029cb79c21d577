// The test host's editor session itself, on an Xvfb server without and with a reparenting
// window manager (openbox): what the user-path tests read of the screen must name the windows a
// user sees, whichever desktop runs. The "plug-in" here is a stand-in whose editor and windows
// are plain X windows of a connection of its own, so a fault found is the session's.

#include "MEditorSession.h"
#include "support/HostXErrors.h"
#include "support/WindowManager.h"
#include "support/Xvfb.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>

extern "C" int _XDefaultError(Display*, XErrorEvent*);

namespace
{
using thrumwell::test::HostXErrors;

// A plug-in with an editor of 400 x 300 and nothing else: its editor is a window of its own
// connection inside the host's, as a plug-in embeds one.
class StandInHost : public MPluginHost
{
public:
    ~StandInHost() override { CloseEditor(); }
    bool Open(const std::string&, std::string&) override { return true; }
    MHostPluginInfo Scan() override { return {}; }
    bool Setup(double, int32_t, int32_t) override { return true; }
    void Process(const std::vector<std::vector<float>>&, std::vector<std::vector<float>>&,
                 const std::vector<MHostMIDI>&, const std::vector<MHostAutomation>&) override
    {}
    std::vector<uint8_t> SaveState() override { return {}; }
    bool LoadState(const std::vector<uint8_t>&) override { return false; }
    double GetParameter(uint32_t) override { return 0; }
    void SetParameter(uint32_t, double) override {}
    std::string GetParameterText(uint32_t) override { return {}; }
    bool SetBypass(bool) override { return false; }
    int32_t CanDo(const std::string&) override { return 0; }
    void Close() override {}
    bool GetEditorSize(int32_t& width, int32_t& height) override
    {
        width = 400, height = 300;
        return true;
    }
    bool OpenEditor(uintptr_t parent) override
    {
        display = XOpenDisplay(nullptr);
        if (!display)
            return false;
        editor = XCreateSimpleWindow(display, Window(parent), 0, 0, 400, 300, 0, 0, 0x336699);
        XSelectInput(display, editor, ButtonPressMask | KeyPressMask);
        XMapWindow(display, editor);
        XSync(display, False);
        return true;
    }
    void CloseEditor() override
    {
        if (!display)
            return;
        ++closes;
        XCloseDisplay(display);
        display = nullptr;
        editor = 0;
    }

    void IdleEditor() override
    {
        if (idle)
            idle();
    }
    // The Escape presses that reached the editor since the last call.
    int32_t TakeEscapes()
    {
        int32_t count = 0;
        XEvent event;
        while (display && XCheckTypedWindowEvent(display, editor, KeyPress, &event))
            count += XLookupKeysym(&event.xkey, 0) == XK_Escape;
        return count;
    }

    Display* display = nullptr;
    Window editor = 0;
    int32_t closes = 0;
    std::function<void()> idle; // the editor's part of each turn of the host's loop
};

bool WaitFor(const std::function<bool()>& condition, int32_t boundMs = 10000)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(boundMs);
    while (!condition())
    {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

bool Viewable(Display* d, uintptr_t w)
{
    XWindowAttributes a{};
    return XGetWindowAttributes(d, Window(w), &a) && a.map_state == IsViewable;
}

// Param: whether openbox runs on the server.
class HostSessionX11 : public ::testing::TestWithParam<bool>
{
protected:
    void SetUp() override
    {
        server = std::make_unique<thrumwell::test::Xvfb>();
        ASSERT_FALSE(server->Name().empty()) << "Xvfb did not start (scripts/setup-deps installs it)";
        setenv("DISPLAY", server->Name().c_str(), 1);
        if (GetParam())
        {
            manager = std::make_unique<thrumwell::test::WindowManager>(server->Name());
            ASSERT_TRUE(manager->Running()) << manager->Error();
        }
        user = XOpenDisplay(nullptr);
        ASSERT_NE(user, nullptr);
        session = std::make_unique<MEditorSession>(host);
        std::string error;
        ASSERT_TRUE(session->Open(error)) << error;
    }
    void TearDown() override
    {
        session.reset();
        if (user)
            XCloseDisplay(user);
        manager.reset();
        server.reset();
        unsetenv("DISPLAY");
    }
    // Pumps the host's loop until the condition holds (bounded).
    bool PumpUntil(const std::function<bool()>& condition)
    {
        for (int32_t i = 0; i < 2000; ++i)
        {
            if (condition())
                return true;
            session->Pump(5);
        }
        return condition();
    }
    // A top-level window of the plug-in's (its own connection, as its dialogs and menus are).
    Window MakeWindow(int32_t x, int32_t y, int32_t w, int32_t h, bool overrideRedirect)
    {
        XSetWindowAttributes attributes{};
        attributes.override_redirect = overrideRedirect;
        attributes.background_pixel = 0x808080;
        return XCreateWindow(host.display, DefaultRootWindow(host.display), x, y, unsigned(w), unsigned(h), 0,
                             CopyFromParent, InputOutput, CopyFromParent, CWOverrideRedirect | CWBackPixel,
                             &attributes);
    }
    void SetType(Window w, const char* type)
    {
        const Atom atom = XInternAtom(host.display, type, False);
        XChangeProperty(host.display, w, XInternAtom(host.display, "_NET_WM_WINDOW_TYPE", False), XA_ATOM, 32,
                        PropModeReplace, reinterpret_cast<const unsigned char*>(&atom), 1);
    }

    StandInHost host;
    std::unique_ptr<thrumwell::test::Xvfb> server;
    std::unique_ptr<thrumwell::test::WindowManager> manager;
    std::unique_ptr<MEditorSession> session;
    Display* user = nullptr; // the test's own view of the server
};
} // namespace

// The host's window is a managed top-level one at the screen's top-left, and a click at host
// window pixels reaches the editor where the frame put it.
TEST_P(HostSessionX11, TheHostWindowIsATopLevelClientAtTheTopLeftThatTakesClicks)
{
    EXPECT_EQ(session->WindowManagerRuns(), GetParam());
    const uintptr_t client = session->GetHostClientWindow();
    EXPECT_EQ(client, session->window);
    EXPECT_TRUE(Viewable(user, client));
    const MScreenWindow top = session->GetHostTopLevel(), h = session->GetHostWindow();
    EXPECT_EQ(top.frameX, 0) << "placed where the position hint says";
    EXPECT_EQ(top.frameY, 0);
    EXPECT_EQ(h.width, 400);
    EXPECT_EQ(h.height, 300);
    char* name = nullptr;
    ASSERT_TRUE(XFetchName(user, Window(client), &name) && name);
    EXPECT_STREQ(name, "Host");
    XFree(name);
    if (GetParam())
    {
        EXPECT_NE(top.frame, client) << "framed by the window manager";
        EXPECT_GT(h.y, 0) << "below the frame's title bar, in root pixels";
    }
    else
    {
        EXPECT_EQ(h.x, 0);
        EXPECT_EQ(h.y, 0);
    }

    XButtonEvent pressed{};
    session->Click(30, 20);
    EXPECT_TRUE(PumpUntil([&] {
        XEvent event;
        while (XCheckTypedWindowEvent(host.display, host.editor, ButtonPress, &event))
            pressed = event.xbutton;
        return pressed.window != 0;
    })) << "the click did not reach the editor";
    EXPECT_EQ(pressed.x, 30);
    EXPECT_EQ(pressed.y, 20);
}

// The plug-in's dialog is reported by its client window (the one with WM_STATE under a manager)
// with its hints, a menu as the override-redirect window it is; neither the host's frame nor
// the manager's own windows count as new, a window not yet mapped does.
TEST_P(HostSessionX11, TopLevelWindowsAreTheClientsAUserSees)
{
    Display* p = host.display;
    const Window dialog = MakeWindow(300, 200, 240, 160, false);
    XStoreName(p, dialog, "Box");
    XSetTransientForHint(p, dialog, Window(session->GetHostClientWindow()));
    SetType(dialog, "_NET_WM_WINDOW_TYPE_DIALOG");
    XSizeHints hints{};
    hints.flags = PPosition | PMinSize | PMaxSize;
    hints.x = 300, hints.y = 200;
    hints.min_width = hints.max_width = 240;
    hints.min_height = hints.max_height = 160;
    XSetWMNormalHints(p, dialog, &hints);
    const Window menu = MakeWindow(50, 60, 120, 80, true);
    SetType(menu, "_NET_WM_WINDOW_TYPE_POPUP_MENU");
    XMapWindow(p, dialog);
    XMapRaised(p, menu);
    XSync(p, False);

    std::vector<MScreenWindow> windows;
    ASSERT_TRUE(WaitFor([&] {
        windows = session->GetTopLevelWindows();
        return windows.size() == 2 && Viewable(user, dialog);
    })) << windows.size()
        << " windows" << [&] {
               std::string all;
               for (const MScreenWindow& w : windows)
                   all += " " + std::to_string(w.id) + " '" + w.title + "' frame " + std::to_string(w.frame) +
                          " at " + std::to_string(w.x) + "," + std::to_string(w.y) + " " +
                          std::to_string(w.width) + "x" + std::to_string(w.height) +
                          (w.overrideRedirect ? " override-redirect" : "");
               return all;
           }();
    const auto find = [&](Window w) {
        for (const MScreenWindow& s : windows)
            if (s.id == uintptr_t(w))
                return s;
        ADD_FAILURE() << "window " << w << " is not reported by its own id";
        return MScreenWindow{};
    };
    const MScreenWindow box = find(dialog), popup = find(menu);
    EXPECT_EQ(box.title, "Box");
    EXPECT_FALSE(box.overrideRedirect);
    EXPECT_EQ(box.transientFor, session->GetHostClientWindow());
    EXPECT_EQ(box.type, "_NET_WM_WINDOW_TYPE_DIALOG");
    EXPECT_TRUE(box.hasPosition);
    EXPECT_EQ(box.minWidth, 240);
    EXPECT_EQ(box.maxHeight, 160);
    EXPECT_EQ(box.width, 240);
    EXPECT_EQ(box.height, 160);
    EXPECT_EQ(box.frameX, 300) << "placed where the position hint says";
    EXPECT_EQ(box.frameY, 200);
    EXPECT_GE(box.x, box.frameX) << "the client inside its frame, in root pixels";
    EXPECT_GE(box.y, box.frameY);
    EXPECT_LE(box.x + box.width, box.frameX + box.frameWidth);
    EXPECT_LE(box.y + box.height, box.frameY + box.frameHeight);
    EXPECT_EQ(box.frame != box.id, GetParam()) << "framed only by a window manager";
    EXPECT_TRUE(popup.overrideRedirect);
    EXPECT_EQ(popup.frame, popup.id);
    EXPECT_EQ(popup.type, "_NET_WM_WINDOW_TYPE_POPUP_MENU");
    EXPECT_FALSE(popup.hasPosition);
    EXPECT_EQ(popup.x, 50);
    EXPECT_EQ(popup.y, 60);
    EXPECT_TRUE(session->IsAbove(dialog, session->GetHostClientWindow()));
    EXPECT_FALSE(session->IsAbove(session->GetHostClientWindow(), dialog));
    EXPECT_TRUE(session->IsAbove(menu, dialog));

    EXPECT_EQ(session->CountNewTopLevelWindows(), 2);
    const Window unmapped = MakeWindow(0, 0, 10, 10, false);
    XSync(p, False);
    EXPECT_EQ(session->CountNewTopLevelWindows(), 3) << "a window of the plug-in, mapped or not";
    for (Window w : {dialog, menu, unmapped})
        XDestroyWindow(p, w);
    XSync(p, False);
    EXPECT_TRUE(WaitFor([&] { return session->CountNewTopLevelWindows() == 0; }));
    EXPECT_TRUE(session->GetTopLevelWindows().empty());
}

// A host that hides its window keeps the editor: nothing reaches the plug-in, and the window
// comes back where it was.
TEST_P(HostSessionX11, HidingTheHostWindowKeepsTheEditor)
{
    const uintptr_t client = session->GetHostClientWindow();
    session->HideHostWindow();
    EXPECT_FALSE(Viewable(user, client));
    EXPECT_EQ(host.closes, 0);
    EXPECT_EQ(session->CountChildren(), 1) << "the editor's window stays in the host's";
    const int64_t turns = session->turns;
    session->Pump(50);
    EXPECT_GT(session->turns, turns);
    session->ShowHostWindow();
    EXPECT_TRUE(Viewable(user, client));
    EXPECT_TRUE(Viewable(user, host.editor));
    const MScreenWindow top = session->GetHostTopLevel();
    EXPECT_EQ(top.frameX, 0);
    EXPECT_EQ(top.frameY, 0);
    EXPECT_EQ(host.closes, 0);
}

// A late host says yes at once and resizes later; a newer request replaces a waiting one, so
// the window never takes the older size.
TEST_P(HostSessionX11, ALateHostAnswersAtOnceAndResizesLater)
{
    session->resizeDelayMs = 300;
    int32_t w = 600, h = 400;
    ASSERT_TRUE(host.resizeEditorWindow(w, h));
    EXPECT_EQ(w, 600) << "answered with the size asked";
    EXPECT_EQ(h, 400);
    session->Pump(20);
    EXPECT_EQ(session->width, 400) << "resized before its time";
    const auto asked = std::chrono::steady_clock::now();
    w = 500, h = 350;
    ASSERT_TRUE(host.resizeEditorWindow(w, h));
    bool older = false;
    EXPECT_TRUE(PumpUntil([&] {
        older = older || session->width == 600;
        return session->width != 400;
    }));
    EXPECT_GE(std::chrono::steady_clock::now() - asked, std::chrono::milliseconds(300));
    EXPECT_FALSE(older) << "the replaced request was applied";
    EXPECT_EQ(session->width, 500);
    EXPECT_EQ(session->height, 350);
    EXPECT_TRUE(PumpUntil([&] {
        const MScreenWindow now = session->GetHostWindow();
        return now.width == 500 && now.height == 350;
    })) << "the window has the size granted";
}

// The walk's watchdog presses Escape for the user only when a turn holds the host's loop as a
// modal loop does, for seconds: a slow turn (one that opens a window the user waits for, under
// a sanitizer on a busy machine) keeps its window, and a loop waiting for Escape gets it.
TEST_P(HostSessionX11, TheWalkPressesEscapeOnlyForATurnThatHoldsTheLoop)
{
    struct Case
    {
        const char* what;
        bool modal; // the turn waits for Escape; otherwise it takes 1.5 s and returns
        int32_t escapes;
    } cases[] = {{"a slow turn", false, 0}, {"a modal loop", true, 1}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::atomic<bool> hold{false}, holding{false};
        int32_t escapes = 0;
        host.idle = [&] {
            if (!hold.exchange(false))
                return;
            holding = true;
            const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(c.modal ? 60 : 0) +
                             std::chrono::milliseconds(1500);
            while (std::chrono::steady_clock::now() < end && !(c.modal && escapes > 0))
            {
                escapes += host.TakeEscapes();
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        };
        session->Walk([&] {
            session->MoveTo(200, 150); // keys go to the editor under the pointer
            // The next turn holds; the user's part returns while it does.
            hold = true;
            WaitFor([&] { return holding.load(); });
        });
        escapes += host.TakeEscapes();
        host.idle = nullptr;
        EXPECT_TRUE(holding) << "the turn did not run";
        EXPECT_EQ(escapes, c.escapes);
    }
}

// Whatever handler was set before, a failed request of the session's (a window gone) never
// ends the process, and a host's own handler stays.
TEST_P(HostSessionX11, XErrorsNeverEndTheProcessAndTheHostsHandlerStays)
{
    session.reset();
    struct Case
    {
        const char* what;
        XErrorHandler before;
    } cases[] = {{"no handler set", nullptr}, {"the host's handler", &HostXErrors::Handler}};
    const XErrorHandler outside = XSetErrorHandler(&HostXErrors::Handler);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        XSetErrorHandler(c.before);
        HostXErrors::Count() = 0;
        {
            MEditorSession other(host);
            std::string error;
            ASSERT_TRUE(other.OpenWindow(error)) << error;
            EXPECT_FALSE(other.IsAbove(0x7ffffff0, other.GetHostClientWindow())) << "a window that is gone";
            const XErrorHandler now = XSetErrorHandler(&HostXErrors::Handler);
            XSetErrorHandler(now);
            EXPECT_NE(now, &_XDefaultError) << "Xlib's own handler ends the process at the next error";
            if (c.before)
            {
                EXPECT_EQ(now, c.before);
                EXPECT_GT(HostXErrors::Count(), 0) << "the host's handler saw the error";
            }
        }
    }
    XSetErrorHandler(outside);
}

INSTANTIATE_TEST_SUITE_P(Desktops, HostSessionX11, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& p) {
                             return p.param ? std::string("Openbox") : std::string("NoWindowManager");
                         });
