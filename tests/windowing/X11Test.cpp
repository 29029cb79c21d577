// The X11 window system under an Xvfb server that the test starts itself: a window embedded
// into a foreign parent window, resized by the host, its pixels read back with XGetImage and
// compared with the headless rendering of the same content, XTest clicks and keys, and a host
// that destroys its window first.

#include "WindowingFixture.h"
#include "support/Xvfb.h"

#include "storage/settings/MGUIOptions.h"
#include "windowing/gl/MOpenGLShared.h"
#include "windowing/x11/MWindowSystemX11.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

using namespace thrumwell::test;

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
    XSync(host, False);
    ASSERT_TRUE(PumpUntil([&] { return window->size == MSize{160, 100} && window->paints.size() >= 2; }));
    XSync(host, False);
    ExpectSamePixels(MSize{160, 100});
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
    XSync(host, False);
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

TEST_F(X11Test, HostDestroyingItsWindowFirstIsNotFatal)
{
    Embed(MSize{100, 80});
    XDestroyWindow(host, parent);
    XSync(host, False);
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
    XSync(host, False);
    EXPECT_DOUBLE_EQ(system->ReadScreenDPI(), 144.0);
    XDeleteProperty(host, DefaultRootWindow(host), XInternAtom(host, "RESOURCE_MANAGER", False));
    XSync(host, False);
}

// A window with an OpenGL context on the X server (EGL on the X11 display): what the server
// shows is the frame the drawer drew.
TEST_F(X11Test, OpenGLWindowShowsItsFrame)
{
    MInstallOpenGLRenderer();
    MGUIOptions::enable = 1;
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
