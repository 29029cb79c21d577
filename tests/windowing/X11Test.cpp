// The X11 window system under an Xvfb server that the test starts itself: a window embedded
// into a foreign parent window, resized by the host, its pixels read back with XGetImage and
// compared with the headless rendering of the same content, XTest clicks and keys, a host
// that destroys its window first, and work areas per monitor (and without RandR).

#include "WindowingFixture.h"
#include "support/Xvfb.h"

#include "core/encoding/MTextCodec.h"
#include "storage/settings/MClipboard.h"
#include "storage/settings/MGUIOptions.h"
#include "storage/settings/MXMLItem.h"
#include "windowing/gl/MOpenGLShared.h"
#include "windowing/x11/MWindowSystemX11.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xrandr.h>
#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <optional>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

using namespace thrumwell::test;

namespace
{
std::string Utf8(const MString& text)
{
    const MBuffer bytes = MTextToUTF8(text, false);
    return std::string(reinterpret_cast<const char*>(bytes.GetData()), size_t(bytes.GetSize()));
}
} // namespace

namespace
{
class X11Test : public ::testing::Test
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
        ASSERT_FALSE(server->Name().empty()) << "Xvfb did not start (scripts/setup-deps installs it)";
        MGUIOptions::ResetToBuiltIn();
        host = XOpenDisplay(server->Name().c_str());
        ASSERT_NE(host, nullptr);
        module = std::make_unique<MWindowsModule>(MString("X11 Test"));
        system = new MWindowSystemX11(server->Name().c_str());
        module->InitGUISubsystem(nullptr, nullptr, system);
        parent = XCreateSimpleWindow(host, DefaultRootWindow(host), 50, 40, 300, 200, 0, 0, 0x404040);
        XMapWindow(host, parent);
        XSync(host, False);
    }
    void TearDown() override
    {
        window.reset();
        module.reset();
        if (host)
            XCloseDisplay(host);
        MSetWindowRendererFactory(nullptr);
        MGUIOptions::ResetToBuiltIn();
    }

    // Our connection's requests, then the host's: the server orders requests per client only,
    // so what the host reads must wait for what ours has sent.
    void SyncConnections()
    {
        XSync(static_cast<Display*>(system->GetNativeDisplay()), False);
        XSync(host, False);
    }

    // Pumps the window system until the condition holds (at most two seconds).
    bool PumpUntil(const std::function<bool()>& done)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        while (std::chrono::steady_clock::now() < end)
        {
            XSync(host, False);
            system->ProcessPendingMessages();
            if (done())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return done();
    }

    void Embed(MSize size)
    {
        window = std::make_unique<TestWindow>(module.get());
        window->size = size;
        window->CreateNativeWindow(false, true);
        system->SetHostWindow(window.get(), parent);
        system->Show(window.get());
        // Drawing before the server shows the window is lost; one paint once it is viewable.
        const Window ours = Window(system->GetNativeHandle(window.get()));
        ASSERT_TRUE(PumpUntil([&] {
            XWindowAttributes attributes{};
            return XGetWindowAttributes(host, ours, &attributes) && attributes.map_state == IsViewable;
        }));
        const size_t painted = window->paints.size();
        system->InvalidateWindowRect(window.get(), nullptr);
        ASSERT_TRUE(PumpUntil([&] { return window->paints.size() > painted; }));
        XSync(host, False);
    }

    // The same content painted by the headless window system.
    static MBitmap HeadlessRendering(MSize size)
    {
        MWindowsModule headlessModule(MString("Headless Twin"));
        auto* headless = new MWindowSystemHeadless();
        MWindows* manager = MWindows::Instance.load();
        MWindowSystem* saved = manager->windowSystem;
        manager->windowSystem = nullptr;
        manager->SetWindowSystem(headless);
        TestWindow twin(&headlessModule);
        twin.size = size;
        twin.CreateNativeWindow(false, false);
        MBitmap shot;
        headless->GetScreenShot(&twin, shot);
        twin.DestroyNativeWindow();
        manager->windowSystem = saved;
        delete headless;
        return shot;
    }

    // Pixels of our window as the server has them, compared with the headless picture.
    void ExpectSamePixels(MSize size)
    {
        // Our connection's drawing must have reached the server before the host reads it back:
        // the server orders requests per client only.
        XSync(static_cast<Display*>(system->GetNativeDisplay()), False);
        const Window ours = Window(system->GetNativeHandle(window.get()));
        XImage* image =
            XGetImage(host, ours, 0, 0, unsigned(size.width), unsigned(size.height), AllPlanes, ZPixmap);
        ASSERT_NE(image, nullptr);
        const MBitmap expected = HeadlessRendering(size);
        int32_t differing = 0;
        for (int32_t y = 0; y < size.height; ++y)
            for (int32_t x = 0; x < size.width; ++x)
            {
                const unsigned long pixel = XGetPixel(image, x, y);
                const MColor& want = expected.Pixel(x, y);
                const unsigned long rgb = (unsigned long)want.r << 16 | (unsigned long)want.g << 8 | want.b;
                differing += (pixel & 0xFFFFFF) != rgb ? 1 : 0;
            }
        XDestroyImage(image);
        EXPECT_EQ(differing, 0) << size.width << "x" << size.height;
    }

    static Xvfb* server;
    Display* host = nullptr;
    Window parent = 0;
    std::unique_ptr<MWindowsModule> module;
    MWindowSystemX11* system = nullptr;
    std::unique_ptr<TestWindow> window;
};
Xvfb* X11Test::server = nullptr;
} // namespace

TEST_F(X11Test, EmbeddedWindowPaintsAsHeadlessAndFollowsTheHost)
{
    Embed(MSize{120, 90});
    const Window ours = Window(system->GetNativeHandle(window.get()));
    Window rootReturn = 0, parentReturn = 0, *children = nullptr;
    unsigned int count = 0;
    ASSERT_TRUE(XQueryTree(host, ours, &rootReturn, &parentReturn, &children, &count));
    if (children)
        XFree(children);
    EXPECT_EQ(parentReturn, parent);
    int x = -1, y = -1;
    Window child = 0;
    XTranslateCoordinates(host, ours, parent, 0, 0, &x, &y, &child);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
    ExpectSamePixels(MSize{120, 90});

    // The host resizes the editor's window.
    XResizeWindow(host, ours, 160, 100);
    SyncConnections();
    ASSERT_TRUE(PumpUntil([&] { return window->size == MSize{160, 100} && window->paints.size() >= 2; }));
    SyncConnections();
    ExpectSamePixels(MSize{160, 100});
}

// While meters move, each repaint sends the server its image and nothing else; the drop
// target's property follows the window's files flag only when it changes.
TEST_F(X11Test, ARepaintSendsOnlyItsImageAndTheDropPropertyOnlyWhenItChanges)
{
    Embed(MSize{120, 90});
    auto* display = static_cast<Display*>(system->GetNativeDisplay());
    ASSERT_NE(display, nullptr);
    const Window ours = Window(system->GetNativeHandle(window.get()));
    const Atom aware = XInternAtom(host, "XdndAware", False);
    const auto repaint = [&] {
        const size_t painted = window->paints.size();
        const unsigned long before = XNextRequest(display);
        const MRect cells{10, 10, 30, 20};
        system->InvalidateWindowRect(window.get(), &cells);
        EXPECT_TRUE(PumpUntil([&] { return window->paints.size() > painted; }));
        return XNextRequest(display) - before;
    };
    const auto hasProperty = [&] {
        SyncConnections();
        int count = 0;
        Atom* atoms = XListProperties(host, ours, &count);
        const bool found = atoms && std::find(atoms, atoms + count, aware) != atoms + count;
        if (atoms)
            XFree(atoms);
        return found;
    };
    repaint();
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(repaint(), 1u) << "the image only";
    EXPECT_FALSE(hasProperty());
    window->Set(MControlBase::AcceptsFiles, true);
    repaint();
    EXPECT_TRUE(hasProperty()) << "set when the window takes files";
    EXPECT_EQ(repaint(), 1u);
    window->Set(MControlBase::AcceptsFiles, false);
    repaint();
    EXPECT_FALSE(hasProperty()) << "removed when it no longer does";
}

TEST_F(X11Test, XTestClicksAndKeysReachTheWindow)
{
    Embed(MSize{120, 90});
    MGUIOptions::enablePluginKeyboardInput = true;
    system->Activate(window.get());
    ASSERT_TRUE(PumpUntil([&] { return window->Has(MControlBase::Activated); }));
    window->events.clear();
    XTestFakeMotionEvent(host, 0, 50 + 10, 40 + 12, CurrentTime);
    XTestFakeButtonEvent(host, 1, True, CurrentTime);
    XTestFakeButtonEvent(host, 1, False, CurrentTime);
    const KeyCode a = XKeysymToKeycode(host, XK_a);
    XTestFakeKeyEvent(host, a, True, CurrentTime);
    XTestFakeKeyEvent(host, a, False, CurrentTime);
    SyncConnections();
    auto seen = [&](int32_t type) {
        for (const SeenEvent& e : window->events)
            if (e.type == type)
                return true;
        return false;
    };
    ASSERT_TRUE(PumpUntil([&] { return seen(MInputEvent::KeyUp); }));
    std::vector<SeenEvent> interesting;
    for (const SeenEvent& e : window->events)
        if (e.type != MInputEvent::Move)
            interesting.push_back(e);
    ASSERT_EQ(interesting.size(), 5u);
    EXPECT_EQ(interesting[0].type, MInputEvent::LeftDown);
    EXPECT_EQ(interesting[0].x, 10);
    EXPECT_EQ(interesting[0].y, 12);
    EXPECT_EQ(interesting[0].state, MInputEvent::LeftButton);
    EXPECT_EQ(interesting[1].type, MInputEvent::LeftUp);
    EXPECT_EQ(interesting[2].type, MInputEvent::KeyDown);
    EXPECT_EQ(interesting[2].key, 'A');
    EXPECT_EQ(interesting[3].type, MInputEvent::Character);
    EXPECT_EQ(interesting[3].character, u'a');
    EXPECT_EQ(interesting[4].type, MInputEvent::KeyUp);
}

// An idle call reads the connection only when it has data or a request went out since the
// last read: events that came in with a reply (read off the socket by the reply's wait) are
// taken by the next idle call all the same, and an idle call with nothing pending sends nothing.
TEST_F(X11Test, IdleCallsTakeEventsThatCameWithAReply)
{
    Embed(MSize{120, 90});
    auto* display = static_cast<Display*>(system->GetNativeDisplay());
    ASSERT_NE(display, nullptr);
    system->ProcessPendingMessages();
    const unsigned long idle = XNextRequest(display);
    for (int i = 0; i < 3; ++i)
        system->ProcessPendingMessages();
    EXPECT_EQ(XNextRequest(display), idle) << "an idle call with nothing pending made a request";
    window->events.clear();
    XTestFakeMotionEvent(host, 0, 50 + 10, 40 + 12, CurrentTime);
    XTestFakeButtonEvent(host, 1, True, CurrentTime);
    XTestFakeButtonEvent(host, 1, False, CurrentTime);
    SyncConnections();
    XSync(display, False); // the press and release come ahead of the reply
    pollfd connection{ConnectionNumber(display), POLLIN, 0};
    ASSERT_EQ(poll(&connection, 1, 0), 0) << "the events should wait in Xlib, not on the socket";
    system->ProcessPendingMessages();
    const auto seen = [&](int32_t type) {
        return std::any_of(window->events.begin(), window->events.end(),
                           [&](const SeenEvent& e) { return e.type == type; });
    };
    EXPECT_TRUE(seen(MInputEvent::LeftDown));
    EXPECT_TRUE(seen(MInputEvent::LeftUp));
}

TEST_F(X11Test, HostDestroyingItsWindowFirstIsNotFatal)
{
    Embed(MSize{100, 80});
    XDestroyWindow(host, parent);
    SyncConnections();
    PumpUntil([&] { return !system->IsVisible(window.get()); });
    EXPECT_FALSE(system->IsVisible(window.get()));
    system->InvalidateWindowRect(window.get(), nullptr);
    system->SetBounds(window.get(), MRect{0, 0, 49, 49});
    system->ProcessPendingMessages();
    window->DestroyNativeWindow();
    SUCCEED();
}

TEST_F(X11Test, ScaleFromTheDesktopSettings)
{
    // No XSETTINGS and no resources on a bare server: 96 dpi.
    EXPECT_DOUBLE_EQ(system->ReadScreenDPI(), 96.0);
    const char* resources = "Xft.dpi:\t144\n";
    XChangeProperty(host, DefaultRootWindow(host), XInternAtom(host, "RESOURCE_MANAGER", False), XA_STRING, 8,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(resources),
                    int(strlen(resources)));
    SyncConnections();
    EXPECT_DOUBLE_EQ(system->ReadScreenDPI(), 144.0);
    XDeleteProperty(host, DefaultRootWindow(host), XInternAtom(host, "RESOURCE_MANAGER", False));
    SyncConnections();
}

namespace
{
// A second X client on its own thread: owns the CLIPBOARD with a text, or asks the owner for
// it, as another application would.
class OtherClient
{
public:
    explicit OtherClient(const std::string& display)
    {
        m_display = XOpenDisplay(display.c_str());
        m_window = XCreateSimpleWindow(m_display, DefaultRootWindow(m_display), 0, 0, 1, 1, 0, 0, 0);
        m_clipboard = XInternAtom(m_display, "CLIPBOARD", False);
        m_utf8 = XInternAtom(m_display, "UTF8_STRING", False);
        m_property = XInternAtom(m_display, "OTHER_CLIENT", False);
    }
    ~OtherClient()
    {
        Stop();
        XDestroyWindow(m_display, m_window);
        XCloseDisplay(m_display);
    }
    // Owns the selection and serves it as UTF8_STRING until stopped.
    void Own(Atom selection, const std::string& utf8)
    {
        XSetSelectionOwner(m_display, selection, m_window, CurrentTime);
        XSync(m_display, False);
        m_running = true;
        m_thread = std::thread([this, utf8] {
            while (m_running)
            {
                while (XPending(m_display))
                {
                    XEvent event;
                    XNextEvent(m_display, &event);
                    if (event.type != SelectionRequest)
                        continue;
                    XSelectionEvent reply{};
                    reply.type = SelectionNotify;
                    reply.requestor = event.xselectionrequest.requestor;
                    reply.selection = event.xselectionrequest.selection;
                    reply.target = event.xselectionrequest.target;
                    reply.time = event.xselectionrequest.time;
                    if (event.xselectionrequest.target == m_utf8)
                    {
                        XChangeProperty(m_display, reply.requestor, event.xselectionrequest.property, m_utf8, 8,
                                        PropModeReplace, reinterpret_cast<const unsigned char*>(utf8.data()),
                                        int(utf8.size()));
                        reply.property = event.xselectionrequest.property;
                    }
                    XSendEvent(m_display, reply.requestor, False, NoEventMask, reinterpret_cast<XEvent*>(&reply));
                    XFlush(m_display);
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        });
    }
    void Stop()
    {
        m_running = false;
        if (m_thread.joinable())
            m_thread.join();
    }
    // Asks the owner of the selection for UTF8_STRING; the pump lets our window system answer.
    std::string Read(Atom selection, const std::function<void()>& pump)
    {
        XConvertSelection(m_display, selection, m_utf8, m_property, m_window, CurrentTime);
        XFlush(m_display);
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        XEvent event;
        while (std::chrono::steady_clock::now() < end)
        {
            pump();
            if (XCheckTypedWindowEvent(m_display, m_window, SelectionNotify, &event))
            {
                if (event.xselection.property == 0)
                    return "<refused>";
                Atom type = 0;
                int bits = 0;
                unsigned long count = 0, after = 0;
                unsigned char* data = nullptr;
                XGetWindowProperty(m_display, m_window, m_property, 0, 1 << 20, True, AnyPropertyType, &type, &bits,
                                   &count, &after, &data);
                std::string text(reinterpret_cast<const char*>(data), count);
                XFree(data);
                return text;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return "<no answer>";
    }

private:
    Display* m_display = nullptr;
    Window m_window = 0;
    Atom m_clipboard = 0, m_utf8 = 0, m_property = 0;
    std::atomic<bool> m_running{false};
    std::thread m_thread;
};
} // namespace

TEST_F(X11Test, ClipboardTextTravelsThroughTheSelections)
{
    OtherClient other(server->Name());
    const Atom clipboard = XInternAtom(host, "CLIPBOARD", False);
    auto pump = [&] { system->ProcessPendingMessages(); };

    // Copied here, pasted by another application from CLIPBOARD and from PRIMARY.
    const std::string copied = "Gr\xC3\xBC\xC3\x9F" "e \xE2\x99\xAA\r\nline";
    MClipboard::SetText(MTextFromUTF8(copied.data(), int64_t(copied.size())));
    EXPECT_EQ(other.Read(clipboard, pump), copied);
    EXPECT_EQ(other.Read(XA_PRIMARY, pump), copied);
    // Read back here without a round trip; the line end is cleaned as for any text.
    EXPECT_EQ(Utf8(MClipboard::GetText()), "Gr\xC3\xBC\xC3\x9F" "e \xE2\x99\xAA\n\nline");

    // Copied by another application, pasted here; settings trees too.
    other.Own(clipboard, "von au\xC3\x9F" "en");
    EXPECT_EQ(Utf8(MClipboard::GetText()), "von au\xC3\x9F" "en");
    other.Stop();
    MXMLItem tree(MString("Preset"));
    tree.SetAttributeText(MXMLKey(MString("name")), MTextFromUTF8("W\xC3\xA4rme", 6));
    MClipboard::CopySettings(tree, true);
    MXMLItem pasted(MString("Other"));
    MClipboard::PasteSettings(pasted);
    EXPECT_EQ(pasted.Compare(tree), 0);
}

// A window with an OpenGL context on the X server (EGL on the X11 display): what the server
// shows is the frame the drawer drew.
// "Enable" 1 draws into a framebuffer and copies it; 2 (the built-in value) draws into the
// window's back buffer directly.
class X11OpenGLTest : public X11Test, public ::testing::WithParamInterface<int32_t>
{
};

TEST_P(X11OpenGLTest, OpenGLWindowShowsItsFrame)
{
    MInstallOpenGLRenderer();
    MGUIOptions::enable = GetParam();
    Embed(MSize{120, 90});
    MWindowRecord* record = MWindowRecord::Find(window.get());
    ASSERT_NE(record, nullptr);
    ASSERT_NE(record->renderer, nullptr) << "EGL on the X display gave no context";
    MBitmap frame;
    ASSERT_TRUE(record->renderer->GetScreenShot(frame));
    EXPECT_EQ(frame.Pixel(60, 45).Word() & 0xFFFFFF, window->fill.Word() & 0xFFFFFF);
    const Window ours = Window(system->GetNativeHandle(window.get()));
    XImage* image = XGetImage(host, ours, 0, 0, 120, 90, AllPlanes, ZPixmap);
    ASSERT_NE(image, nullptr);
    int32_t differing = 0;
    for (int32_t y = 0; y < 90; ++y)
        for (int32_t x = 0; x < 120; ++x)
        {
            const MColor& want = frame.Pixel(x, y);
            const unsigned long rgb = (unsigned long)want.r << 16 | (unsigned long)want.g << 8 | want.b;
            differing += (XGetPixel(image, x, y) & 0xFFFFFF) != rgb ? 1 : 0;
        }
    XDestroyImage(image);
    EXPECT_EQ(differing, 0);
    window.reset();
    module.reset();
    MSetWindowRendererFactory(nullptr);
    EXPECT_EQ(GetOpenGLShared().display, nullptr);
}

INSTANTIATE_TEST_SUITE_P(EnableModes, X11OpenGLTest, ::testing::Values(1, 2));

namespace
{
// The desktop's panels as a desktop announces them: one work-area rectangle per virtual desktop.
void SetDesktopWorkAreas(Display* display, const std::vector<long>& rectangles, long current)
{
    const Window root = DefaultRootWindow(display);
    XChangeProperty(display, root, XInternAtom(display, "_NET_WORKAREA", False), XA_CARDINAL, 32,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(rectangles.data()),
                    int(rectangles.size()));
    XChangeProperty(display, root, XInternAtom(display, "_NET_CURRENT_DESKTOP", False), XA_CARDINAL, 32,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(&current), 1);
    XSync(display, False);
}

void ClearDesktopWorkAreas(Display* display)
{
    XDeleteProperty(display, DefaultRootWindow(display), XInternAtom(display, "_NET_WORKAREA", False));
    XDeleteProperty(display, DefaultRootWindow(display), XInternAtom(display, "_NET_CURRENT_DESKTOP", False));
    XSync(display, False);
}
} // namespace

// Two monitors side by side on the 1024x768 screen (the left one takes over the server's only
// output, the right one is logical), the right one primary, and a 30-pixel panel along the top
// of the desktop on the second virtual desktop, which is the current one.
TEST_F(X11Test, WorkAreasArePerMonitor)
{
    const Window root = DefaultRootWindow(host);
    EXPECT_EQ(system->GetWorkAreaAt(nullptr), (MRect{0, 0, 1023, 767})) << "the server's own monitor";
    XRRScreenResources* resources = XRRGetScreenResources(host, root);
    ASSERT_TRUE(resources && resources->noutput >= 1);
    XRRMonitorInfo* monitor = XRRAllocateMonitor(host, 1);
    const Atom left = XInternAtom(host, "THRUMWELL-LEFT", False),
               right = XInternAtom(host, "THRUMWELL-RIGHT", False);
    *monitor = XRRMonitorInfo{left, False, False, 1, 0, 0, 512, 768, 160, 240, monitor->outputs};
    monitor->outputs[0] = resources->outputs[0];
    XRRSetMonitor(host, root, monitor);
    *monitor = XRRMonitorInfo{right, True, False, 0, 512, 0, 512, 768, 160, 240, monitor->outputs};
    XRRSetMonitor(host, root, monitor);
    XFree(monitor);
    XRRFreeScreenResources(resources);
    SetDesktopWorkAreas(host, {0, 0, 1024, 768, 0, 30, 1024, 738}, 1);

    const MRect leftArea{0, 30, 511, 767}, rightArea{512, 30, 1023, 767};
    const struct
    {
        std::optional<MPoint> point;
        MRect expected;
    } cases[] = {
        {std::nullopt, rightArea}, // the primary monitor, not the one at (0, 0)
        {MPoint{100, 400}, leftArea},   {MPoint{511, 0}, leftArea}, // last column of the left monitor
        {MPoint{512, 0}, rightArea},                                // first column of the right one
        {MPoint{-300, 10}, leftArea},                               // off the desktop: the nearest monitor
        {MPoint{5000, -40}, rightArea},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.point ? std::to_string(c.point->x) + "," + std::to_string(c.point->y) : "primary");
        EXPECT_EQ(system->GetWorkAreaAt(c.point ? &*c.point : nullptr), c.expected);
    }

    // A window answers with the monitor its centre is on.
    Embed(MSize{100, 80});
    EXPECT_EQ(system->GetWorkArea(window.get()), leftArea);
    XMoveWindow(host, parent, 700, 300);
    SyncConnections();
    EXPECT_EQ(system->GetWorkArea(window.get()), rightArea);

    XRRDeleteMonitor(host, root, left);
    XRRDeleteMonitor(host, root, right);
    ClearDesktopWorkAreas(host);
    EXPECT_EQ(system->GetWorkAreaAt(nullptr), (MRect{0, 0, 1023, 767}));
}

// Without RandR the window system answers with the one screen: the desktop's work area of the
// current virtual desktop, else the whole screen.
TEST(X11WithoutRandR, WorkAreaIsTheScreens)
{
    Xvfb bare({"-extension", "RANDR"});
    ASSERT_FALSE(bare.Name().empty());
    Display* display = XOpenDisplay(bare.Name().c_str());
    ASSERT_NE(display, nullptr);
    int event = 0, error = 0;
    ASSERT_FALSE(XRRQueryExtension(display, &event, &error)) << "the server still has RandR";
    MWindowsModule module(MString("X11 Without RandR"));
    auto* system = new MWindowSystemX11(bare.Name().c_str());
    module.InitGUISubsystem(nullptr, nullptr, system);
    const MPoint far{900, 700};
    EXPECT_EQ(system->GetWorkAreaAt(nullptr), (MRect{0, 0, 1023, 767}));
    SetDesktopWorkAreas(display, {40, 0, 984, 768}, 0);
    EXPECT_EQ(system->GetWorkAreaAt(nullptr), (MRect{40, 0, 1023, 767}));
    EXPECT_EQ(system->GetWorkAreaAt(&far), (MRect{40, 0, 1023, 767}));
    // A current desktop beyond the listed ones leaves the whole screen.
    SetDesktopWorkAreas(display, {40, 0, 984, 768}, 3);
    EXPECT_EQ(system->GetWorkAreaAt(&far), (MRect{0, 0, 1023, 767}));
    XCloseDisplay(display);
}

namespace
{
// A window property of 32-bit items as the X server holds it (empty when absent).
std::vector<unsigned long> Property32(Display* display, Window window, const char* name, Atom type)
{
    Atom actual = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::vector<unsigned long> out;
    if (XGetWindowProperty(display, window, XInternAtom(display, name, False), 0, 64, False, type, &actual,
                           &format, &count, &after, &data) == Success &&
        data)
    {
        if (format == 32)
            out.assign(reinterpret_cast<unsigned long*>(data),
                       reinterpret_cast<unsigned long*>(data) + count);
        XFree(data);
    }
    return out;
}
} // namespace

// Where a window manager runs (the root names its check window, which names itself), a window
// that draws its own title bar asks it for no decorations and a plain dialog for its frame; a
// root property left behind by a window manager that is gone, or none, asks for nothing.
TEST_F(X11Test, WindowsAskForDecorationsOnlyWhereAWindowManagerRuns)
{
    const Atom check = XInternAtom(host, "_NET_SUPPORTING_WM_CHECK", False);
    const Atom motif = XInternAtom(host, "_MOTIF_WM_HINTS", False);
    const Window root = DefaultRootWindow(host);
    const Window manager = XCreateSimpleWindow(host, root, 0, 0, 1, 1, 0, 0, 0);
    auto name = [&](Window on, Window named) {
        const long value = long(named);
        XChangeProperty(host, on, check, XA_WINDOW, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&value), 1);
    };
    const struct
    {
        const char* what;
        bool rootNames, managerNamesItself;
    } cases[] = {{"no window manager", false, false},
                 {"a stale root property", true, false},
                 {"a window manager", true, true}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        XDeleteProperty(host, root, check);
        XDeleteProperty(host, manager, check);
        if (c.rootNames)
            name(root, manager);
        if (c.managerNamesItself)
            name(manager, manager);
        SyncConnections();
        const bool runs = c.rootNames && c.managerNamesItself;
        EXPECT_EQ(system->DesktopDecorates(), runs);

        TestWindow drawn(module.get()), dialog(module.get()), bare(module.get()), embedded(module.get()),
            sizable(module.get()), owned(module.get()), turnedFixed(module.get());
        drawn.Set(MControlBase::DrawnCaption, true);
        for (TestWindow* w : {&dialog, &sizable, &owned, &turnedFixed})
            w->Set(MControlBase::DesktopCaption, true);
        for (TestWindow* w : {&sizable, &owned, &turnedFixed})
            w->Set(MControlBase::HResizable, true);
        embedded.Set(MControlBase::DrawnCaption, true);
        for (TestWindow* w : {&drawn, &dialog, &bare, &sizable, &owned, &turnedFixed})
            w->CreateNativeWindow(false, false);
        // A resizable dialog of another window; a window that turns its resizing off once made.
        system->SetOwnerWindow(&owned, &bare, false);
        turnedFixed.Set(MControlBase::HResizable, false);
        system->SetBounds(&turnedFixed, MRect{10, 10, 209, 109});
        embedded.CreateNativeWindow(false, true);
        SyncConnections();
        auto hints = [&](TestWindow& w) {
            return Property32(host, Window(system->GetNativeHandle(&w)), "_MOTIF_WM_HINTS", motif);
        };
        // flags (decorations given), functions, decorations, input mode, status
        using Hints = std::vector<unsigned long>;
        EXPECT_EQ(hints(drawn), (runs ? Hints{2, 0, 0, 0, 0} : Hints{}));
        // A dialog of one size: move and close only (flags give functions and decorations).
        EXPECT_EQ(hints(dialog), (runs ? Hints{3, 4 | 32, 1, 0, 0} : Hints{}));
        EXPECT_EQ(hints(sizable), (runs ? Hints{2, 0, 1, 0, 0} : Hints{}));
        // A dialog that can be resized: resize, move and close, never minimize or maximize.
        EXPECT_EQ(hints(owned), (runs ? Hints{3, 2 | 4 | 32, 1, 0, 0} : Hints{}));
        EXPECT_EQ(hints(turnedFixed), (runs ? Hints{3, 4 | 32, 1, 0, 0} : Hints{}));
        EXPECT_TRUE(hints(bare).empty());
        EXPECT_TRUE(hints(embedded).empty());
        for (TestWindow* w : {&drawn, &dialog, &bare, &embedded, &sizable, &owned, &turnedFixed})
            system->DestroyNativeWindow(w);
    }
    XDeleteProperty(host, root, check);
    XDestroyWindow(host, manager);
    SyncConnections();
}

// A box or value entry of an editor in a host's window is the dialog of the host's top-level
// window, as the X server tells anyone who asks; a box of one of our own windows is that
// window's dialog; every window names its class.
TEST_F(X11Test, OwnedWindowsAreDialogsOfTheTopLevelWindowAndNameTheirClass)
{
    // The host's socket inside its top-level window; the editor embedded there.
    const Window socket = XCreateSimpleWindow(host, parent, 10, 10, 200, 150, 0, 0, 0x202020);
    XMapWindow(host, socket);
    SyncConnections();
    TestWindow editor(module.get());
    editor.size = MSize{200, 150};
    editor.CreateNativeWindow(false, true);
    system->SetHostWindow(&editor, socket);

    TestWindow box(module.get()), own(module.get()), ownBox(module.get());
    for (TestWindow* w : {&box, &own, &ownBox})
    {
        w->size = MSize{120, 60};
        w->CreateNativeWindow(false, false);
    }
    system->SetOwnerWindow(&box, &editor, false);
    system->SetOwnerWindow(&ownBox, &own, false);
    SyncConnections();

    const Window boxWindow = Window(system->GetNativeHandle(&box));
    const Window ownWindow = Window(system->GetNativeHandle(&own));
    const Window ownBoxWindow = Window(system->GetNativeHandle(&ownBox));
    const Atom dialog = XInternAtom(host, "_NET_WM_WINDOW_TYPE_DIALOG", False);
    EXPECT_EQ(Property32(host, boxWindow, "WM_TRANSIENT_FOR", XA_WINDOW),
              (std::vector<unsigned long>{parent}));
    EXPECT_EQ(Property32(host, boxWindow, "_NET_WM_WINDOW_TYPE", XA_ATOM),
              (std::vector<unsigned long>{dialog}));
    EXPECT_EQ(Property32(host, ownBoxWindow, "WM_TRANSIENT_FOR", XA_WINDOW),
              (std::vector<unsigned long>{ownWindow}));
    EXPECT_TRUE(Property32(host, ownWindow, "WM_TRANSIENT_FOR", XA_WINDOW).empty());
    EXPECT_TRUE(Property32(host, ownWindow, "_NET_WM_WINDOW_TYPE", XA_ATOM).empty());

    // No owner any more: an ordinary top-level window again.
    system->SetOwnerWindow(&ownBox, nullptr, false);
    SyncConnections();
    EXPECT_TRUE(Property32(host, ownBoxWindow, "WM_TRANSIENT_FOR", XA_WINDOW).empty());

    for (Window w : {boxWindow, ownWindow, Window(system->GetNativeHandle(&editor))})
    {
        XClassHint hint{};
        ASSERT_TRUE(XGetClassHint(host, w, &hint));
        EXPECT_STREQ(hint.res_name, "thrumwell");
        EXPECT_STREQ(hint.res_class, "Thrumwell");
        XFree(hint.res_name);
        XFree(hint.res_class);
    }
    for (TestWindow* w : {&box, &own, &ownBox, &editor})
        system->DestroyNativeWindow(w);
}

// Under a reparenting window manager the host's top-level window sits in the desktop's frame:
// a box names the host's client window (the one the desktop marks with WM_STATE), not the
// frame, and watches that window.
TEST_F(X11Test, BoxesNameTheHostsClientWindowNotTheDesktopsFrame)
{
    const Window root = DefaultRootWindow(host);
    const Atom wmState = XInternAtom(host, "WM_STATE", False);
    const Window frame = XCreateSimpleWindow(host, root, 0, 0, 400, 300, 0, 0, 0);
    XMapWindow(host, frame);
    XReparentWindow(host, parent, frame, 0, 20);
    const long state[2] = {1, 0}; // NormalState, no icon
    XChangeProperty(host, parent, wmState, wmState, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(state), 2);
    const Window socket = XCreateSimpleWindow(host, parent, 10, 10, 200, 150, 0, 0, 0x202020);
    XMapWindow(host, socket);
    SyncConnections();
    TestWindow editor(module.get()), box(module.get());
    editor.size = MSize{200, 150};
    editor.CreateNativeWindow(false, true);
    system->SetHostWindow(&editor, socket);
    box.size = MSize{120, 60};
    box.CreateNativeWindow(false, false);
    system->SetOwnerWindow(&box, &editor, false);
    SyncConnections();
    EXPECT_EQ(Property32(host, Window(system->GetNativeHandle(&box)), "WM_TRANSIENT_FOR", XA_WINDOW),
              (std::vector<unsigned long>{parent}));
    EXPECT_EQ(system->GetHostMainWindow(), 0u) << "found for the box, not cached for the keys yet";
    for (TestWindow* w : {&box, &editor})
        system->DestroyNativeWindow(w);
    XDestroyWindow(host, frame);
    SyncConnections();
}

// The desktop lays a window out by its size hints: a window of one size says that size (not
// its minimum), a resizable one its minimum, and a window the program placed says where.
TEST_F(X11Test, SizeHintsAgreeWithTheWindowAndSayWhereItWasPlaced)
{
    TestWindow fixed(module.get()), resizable(module.get());
    fixed.minimalSize = resizable.minimalSize = MSize{190, 150};
    resizable.Set(MControlBase::HResizable, true);
    resizable.Set(MControlBase::VResizable, true);
    resizable.maximalSize = MSize{1000, 900};
    for (TestWindow* w : {&fixed, &resizable})
    {
        w->size = MSize{1, 1};
        w->CreateNativeWindow(false, false);
        system->SetBounds(w, MRect{300, 200, 300 + 327 - 1, 200 + 150 - 1});
    }
    SyncConnections();
    auto hints = [&](TestWindow& w) {
        XSizeHints h{};
        long supplied = 0;
        EXPECT_TRUE(XGetWMNormalHints(host, Window(system->GetNativeHandle(&w)), &h, &supplied));
        return h;
    };
    const XSizeHints f = hints(fixed), r = hints(resizable);
    EXPECT_EQ(f.min_width, 327);
    EXPECT_EQ(f.max_width, 327);
    EXPECT_EQ(f.min_height, 150);
    EXPECT_EQ(f.max_height, 150);
    EXPECT_EQ(r.min_width, 190);
    EXPECT_EQ(r.max_width, 1000);
    for (const XSizeHints& h : {f, r})
    {
        EXPECT_TRUE(h.flags & USPosition);
        EXPECT_TRUE(h.flags & PPosition);
        EXPECT_TRUE(h.flags & PWinGravity);
        EXPECT_EQ(h.win_gravity, StaticGravity) << "the place is the window's, not its frame's";
        EXPECT_EQ(h.x, 300);
        EXPECT_EQ(h.y, 200);
    }
    for (TestWindow* w : {&fixed, &resizable})
        system->DestroyNativeWindow(w);
}

namespace
{
// Whether another client can take the pointer (or the keyboard): not while ours holds it.
bool PointerFree(Display* other)
{
    const int got = XGrabPointer(other, DefaultRootWindow(other), False, ButtonPressMask, GrabModeAsync,
                                 GrabModeAsync, None, None, CurrentTime);
    XUngrabPointer(other, CurrentTime);
    XSync(other, False);
    return got == GrabSuccess;
}

bool KeyboardFree(Display* other)
{
    const int got = XGrabKeyboard(other, DefaultRootWindow(other), False, GrabModeAsync, GrabModeAsync, CurrentTime);
    XUngrabKeyboard(other, CurrentTime);
    XSync(other, False);
    return got == GrabSuccess;
}
} // namespace

// A menu opens where the program puts it whatever the desktop does with dialogs: no window
// manager takes it (override-redirect, the popup-menu type), it holds the pointer and the keys
// while open (keys reach it wherever the pointer is), a press outside it deactivates it, and
// hiding it lets both go.
TEST_F(X11Test, MenusAreUnmanagedPopupsThatHoldThePointerAndTheKeysWhileOpen)
{
    TestWindow menu(module.get());
    menu.Set(MControlBase::MenuWindow, true);
    menu.size = MSize{1, 1};
    menu.CreateNativeWindow(false, false);
    system->SetBounds(&menu, MRect{400, 300, 400 + 150 - 1, 300 + 100 - 1});
    const Window w = Window(system->GetNativeHandle(&menu));
    EXPECT_TRUE(PointerFree(host));
    system->Show(&menu);
    XSync(static_cast<Display*>(system->GetNativeDisplay()), False);
    XWindowAttributes a{};
    ASSERT_TRUE(XGetWindowAttributes(host, w, &a));
    EXPECT_TRUE(a.override_redirect);
    EXPECT_EQ(a.map_state, IsViewable);
    EXPECT_EQ(a.x, 400);
    EXPECT_EQ(a.y, 300);
    EXPECT_EQ(Property32(host, w, "_NET_WM_WINDOW_TYPE", XA_ATOM),
              (std::vector<unsigned long>{XInternAtom(host, "_NET_WM_WINDOW_TYPE_POPUP_MENU", False)}));
    EXPECT_FALSE(PointerFree(host)) << "the open menu holds the pointer";
    EXPECT_FALSE(KeyboardFree(host)) << "and the keyboard";

    // Keys with the pointer far from the menu still reach it; a press there deactivates it.
    menu.events.clear();
    XTestFakeMotionEvent(host, 0, 20, 20, CurrentTime);
    const KeyCode down = XKeysymToKeycode(host, XK_Down);
    XTestFakeKeyEvent(host, down, True, CurrentTime);
    XTestFakeKeyEvent(host, down, False, CurrentTime);
    SyncConnections();
    auto seen = [&](int32_t type, bool activated = false) {
        return std::any_of(menu.events.begin(), menu.events.end(), [&](const SeenEvent& e) {
            return e.type == type && (type != MInputEvent::Activation || e.activated == activated);
        });
    };
    EXPECT_TRUE(PumpUntil([&] { return seen(MInputEvent::KeyUp); })) << "the key reached the menu";
    menu.events.clear();
    XTestFakeButtonEvent(host, 1, True, CurrentTime);
    XTestFakeButtonEvent(host, 1, False, CurrentTime);
    SyncConnections();
    EXPECT_TRUE(PumpUntil([&] { return seen(MInputEvent::Activation, false); })) << "a press outside";
    EXPECT_FALSE(seen(MInputEvent::LeftDown)) << "the press outside is no click in the menu";

    system->Hide(&menu);
    XSync(static_cast<Display*>(system->GetNativeDisplay()), False);
    EXPECT_TRUE(PointerFree(host));
    EXPECT_TRUE(KeyboardFree(host));
    system->DestroyNativeWindow(&menu);
}

// A host may hide its window and keep the editor in it: the editor's boxes hide with it and
// come back with it, still waiting for their answer; an open menu closes.
TEST_F(X11Test, OwnedWindowsHideAndShowWithTheHostsWindow)
{
    const Window socket = XCreateSimpleWindow(host, parent, 10, 10, 200, 150, 0, 0, 0x202020);
    XMapWindow(host, socket);
    SyncConnections();
    TestWindow editor(module.get()), box(module.get()), menu(module.get()), other(module.get());
    editor.size = MSize{200, 150};
    editor.CreateNativeWindow(false, true);
    system->SetHostWindow(&editor, socket);
    system->Show(&editor);
    menu.Set(MControlBase::MenuWindow, true);
    for (TestWindow* w : {&box, &menu, &other})
    {
        w->size = MSize{120, 60};
        w->CreateNativeWindow(false, false);
    }
    system->SetOwnerWindow(&box, &editor, false);
    system->SetOwnerWindow(&menu, &editor, false);
    system->Show(&box);
    system->Show(&other);
    auto viewable = [&](TestWindow& w) {
        SyncConnections();
        XWindowAttributes a{};
        return XGetWindowAttributes(host, Window(system->GetNativeHandle(&w)), &a) && a.map_state == IsViewable;
    };
    ASSERT_TRUE(PumpUntil([&] { return viewable(box) && viewable(other); }));

    XUnmapWindow(host, parent);
    SyncConnections();
    EXPECT_TRUE(PumpUntil([&] { return !viewable(box); })) << "the box goes with the host's window";
    EXPECT_TRUE(viewable(other)) << "a window of no host stays";
    // A box opened while the host's window is hidden waits for it too.
    system->Show(&menu);
    system->Hide(&menu);
    TestWindow late(module.get());
    late.size = MSize{120, 60};
    late.CreateNativeWindow(false, false);
    system->SetOwnerWindow(&late, &editor, false);
    system->Show(&late);
    system->ProcessPendingMessages();
    EXPECT_FALSE(viewable(late));

    XMapWindow(host, parent);
    SyncConnections();
    EXPECT_TRUE(PumpUntil([&] { return viewable(box) && viewable(late); })) << "back with the host's window";
    EXPECT_FALSE(viewable(menu)) << "hidden by the program, so not shown again";

    // An open menu closes when the host's window hides, and stays closed.
    system->Show(&menu);
    ASSERT_TRUE(PumpUntil([&] { return viewable(menu); }));
    XUnmapWindow(host, parent);
    SyncConnections();
    EXPECT_TRUE(PumpUntil([&] { return !viewable(menu) && !viewable(box); }));
    XMapWindow(host, parent);
    SyncConnections();
    EXPECT_TRUE(PumpUntil([&] { return viewable(box); }));
    EXPECT_FALSE(viewable(menu));
    for (TestWindow* w : {&box, &menu, &other, &late, &editor})
        system->DestroyNativeWindow(w);
}

// A host may embed the editor in a bare top-level window of its own and move that window into
// its own window later (Ardour with a VST2 editor): the boxes opened before and after then name
// the host's window, hide and show with it, and come back above it when it is raised again.
TEST_F(X11Test, OwnedWindowsFollowTheHostsWindowTheEditorWasMovedInto)
{
    const Window root = DefaultRootWindow(host);
    const Window bare = XCreateSimpleWindow(host, root, 0, 0, 200, 150, 0, 0, 0x202020);
    SyncConnections();
    TestWindow editor(module.get()), early(module.get()), late(module.get());
    editor.size = MSize{200, 150};
    editor.CreateNativeWindow(false, true);
    system->SetHostWindow(&editor, bare);
    system->Show(&editor);
    for (TestWindow* w : {&early, &late})
    {
        w->size = MSize{120, 60};
        w->CreateNativeWindow(false, false);
    }
    system->SetOwnerWindow(&early, &editor, false);
    system->Show(&early);
    const auto transientFor = [&](TestWindow& w) {
        SyncConnections();
        return Property32(host, Window(system->GetNativeHandle(&w)), "WM_TRANSIENT_FOR", XA_WINDOW);
    };
    const auto viewable = [&](TestWindow& w) {
        SyncConnections();
        XWindowAttributes a{};
        return XGetWindowAttributes(host, Window(system->GetNativeHandle(&w)), &a) &&
               a.map_state == IsViewable;
    };
    ASSERT_TRUE(PumpUntil([&] { return viewable(early); }));
    EXPECT_EQ(transientFor(early), (std::vector<unsigned long>{bare}));

    // Into the host's window, as a socket takes it.
    const Window socket = XCreateSimpleWindow(host, parent, 10, 10, 200, 150, 0, 0, 0);
    XMapWindow(host, socket);
    XReparentWindow(host, bare, socket, 0, 0);
    XMapWindow(host, bare);
    SyncConnections();
    EXPECT_TRUE(PumpUntil([&] { return transientFor(early) == std::vector<unsigned long>{parent}; }))
        << "the box names the window its editor is in now";
    system->SetOwnerWindow(&late, &editor, false);
    system->Show(&late);
    EXPECT_EQ(transientFor(late), (std::vector<unsigned long>{parent}));

    XUnmapWindow(host, parent);
    SyncConnections();
    EXPECT_TRUE(PumpUntil([&] { return !viewable(early) && !viewable(late); }))
        << "hidden with the host's window";
    XMapRaised(host, parent);
    SyncConnections();
    EXPECT_TRUE(PumpUntil([&] { return viewable(early) && viewable(late); })) << "back with it";
    SyncConnections();
    Window rootReturn = 0, parentReturn = 0, *children = nullptr;
    unsigned int count = 0;
    ASSERT_TRUE(XQueryTree(host, root, &rootReturn, &parentReturn, &children, &count));
    const std::vector<Window> stack(children, children + count);
    XFree(children);
    const auto at = [&](Window w) { return std::find(stack.begin(), stack.end(), w) - stack.begin(); };
    EXPECT_GT(at(Window(system->GetNativeHandle(&early))), at(parent)) << "above the raised host window";
    EXPECT_GT(at(Window(system->GetNativeHandle(&late))), at(Window(system->GetNativeHandle(&early))))
        << "in the order they had";
    for (TestWindow* w : {&early, &late, &editor})
        system->DestroyNativeWindow(w);
    XDestroyWindow(host, socket);
    SyncConnections();
}

// Return pressed in a menu that goes on the press, released over another program's window,
// then a box: the box's first Return is the user's (the release ended the hold wherever it
// went). Released over the box instead, it is the tail of the press and the box ignores it.
TEST_F(X11Test, AKeyReleasedOverAnotherProgramIsNotHeldForTheNextWindow)
{
    const KeyCode enter = XKeysymToKeycode(host, XK_Return);
    for (const bool releasedElsewhere : {true, false})
    {
        SCOPED_TRACE(releasedElsewhere ? "released over the host" : "released over the box");
        TestWindow menu(module.get()), box(module.get());
        menu.size = MSize{100, 60};
        box.size = MSize{140, 80};
        menu.CreateNativeWindow(false, false);
        box.CreateNativeWindow(false, false);
        system->SetBounds(&menu, MRect{500, 100, 599, 159});
        system->SetBounds(&box, MRect{500, 300, 639, 379});
        menu.handles = [&](const MInputEvent& e) {
            if (e.type == MInputEvent::KeyDown && e.key == MVirtualKey::Return)
            {
                system->DestroyNativeWindow(&menu);
                system->Show(&box);
            }
            return true;
        };
        system->Show(&menu);
        const Window menuWindow = Window(system->GetNativeHandle(&menu));
        auto viewable = [&](Window w) {
            SyncConnections();
            XWindowAttributes a{};
            return XGetWindowAttributes(host, w, &a) && a.map_state == IsViewable;
        };
        ASSERT_TRUE(PumpUntil([&] { return viewable(menuWindow); }));
        XSetInputFocus(host, menuWindow, RevertToPointerRoot, CurrentTime);
        XTestFakeKeyEvent(host, enter, True, CurrentTime);
        SyncConnections();
        const Window boxWindow = Window(system->GetNativeHandle(&box));
        ASSERT_TRUE(PumpUntil([&] { return viewable(boxWindow); }));
        XSetInputFocus(host, releasedElsewhere ? parent : boxWindow, RevertToPointerRoot, CurrentTime);
        XTestFakeKeyEvent(host, enter, False, CurrentTime);
        SyncConnections();
        system->ProcessPendingMessages();
        XSetInputFocus(host, boxWindow, RevertToPointerRoot, CurrentTime);
        XTestFakeKeyEvent(host, enter, True, CurrentTime);
        XTestFakeKeyEvent(host, enter, False, CurrentTime);
        SyncConnections();
        auto returns = [&](int32_t type) {
            return std::count_if(box.events.begin(), box.events.end(), [&](const SeenEvent& e) {
                return e.type == type && e.key == MVirtualKey::Return;
            });
        };
        EXPECT_TRUE(PumpUntil([&] { return returns(MInputEvent::KeyDown) == 1; })) << "the user's Return";
        EXPECT_TRUE(PumpUntil([&] { return returns(MInputEvent::KeyUp) == 1; })) << "and its release, once";
        system->DestroyNativeWindow(&box);
    }
}

// A window manager takes a window's moves before it shows (its configure requests go to the
// manager, which applies them in its own time): until the window shows, it is where it was asked
// to be, not where the server still has it, or a layout pass would put it back there; and the
// manager's late echo of an older size is not a size the window was given.
TEST_F(X11Test, AWindowNotShownYetIsWhereItWasAskedToBeWhileAWindowManagerHoldsTheMove)
{
    const Window root = DefaultRootWindow(host);
    XSelectInput(host, root, SubstructureRedirectMask); // a manager that answers nothing
    SyncConnections();
    TestWindow box(module.get());
    box.size = MSize{1, 1};
    box.CreateNativeWindow(false, false);
    const MRect asked{476, 410, 476 + 213 - 1, 410 + 214 - 1};
    system->SetBounds(&box, asked);
    XSync(static_cast<Display*>(system->GetNativeDisplay()), False);
    XWindowAttributes a{};
    ASSERT_TRUE(XGetWindowAttributes(host, Window(system->GetNativeHandle(&box)), &a));
    EXPECT_EQ(a.x, 0) << "the manager holds the move";
    EXPECT_EQ(system->GetBounds(&box), asked);

    // A second size, then the manager applies the held requests one by one: the echo of the
    // first arrives after the second was asked, and must not take the window back to it.
    const MRect wider{476, 410, 476 + 327 - 1, 410 + 214 - 1};
    system->SetBounds(&box, wider);
    box.size = MSize{327, 214};
    XSync(static_cast<Display*>(system->GetNativeDisplay()), False);
    SyncConnections();
    int applied = 0;
    while (XPending(host))
    {
        XEvent request;
        XNextEvent(host, &request);
        if (request.type != ConfigureRequest)
            continue;
        const XConfigureRequestEvent& r = request.xconfigurerequest;
        XWindowChanges changes{r.x, r.y, r.width, r.height, r.border_width, r.above, r.detail};
        XConfigureWindow(host, r.window, unsigned(r.value_mask), &changes);
        SyncConnections();
        ++applied;
        system->ProcessPendingMessages();
        EXPECT_EQ(box.size, (MSize{327, 214})) << "after the manager applied request " << applied;
    }
    EXPECT_GE(applied, 2);
    XSelectInput(host, root, NoEventMask);
    SyncConnections();
    system->DestroyNativeWindow(&box);
}
