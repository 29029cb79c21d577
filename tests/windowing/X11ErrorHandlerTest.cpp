// The X error handler is the process's, shared with the host: the window system swallows the
// errors of its own connection only, hands the host's errors to the host's handler, and puts
// that handler back when it goes (the plug-in library may be unloaded right after).

#include "support/Xvfb.h"

#include "windowing/x11/MWindowSystemX11.h"

// Before Xlib, whose macros collide with the framework's names.
#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <memory>

namespace
{
int g_hostErrors = 0;

int HostErrorHandler(Display*, XErrorEvent*)
{
    ++g_hostErrors;
    return 0;
}

// A request on a window that does not exist: BadWindow, reported once the display syncs.
void ProvokeError(Display* display)
{
    XMapWindow(display, Window(0x7ffffff0));
    XSync(display, False);
}
} // namespace

TEST(X11ErrorHandler, HostErrorsReachTheHostsHandlerBeforeAndAfterTheWindowSystem)
{
    thrumwell::test::Xvfb server;
    ASSERT_FALSE(server.Name().empty()) << "Xvfb did not start (scripts/setup-deps installs it)";
    Display* host = XOpenDisplay(server.Name().c_str());
    ASSERT_NE(host, nullptr);
    const XErrorHandler before = XSetErrorHandler(&HostErrorHandler);
    g_hostErrors = 0;
    for (int round = 0; round < 2; ++round)
    {
        {
            auto first = std::make_unique<MWindowSystemX11>(server.Name().c_str());
            auto second = std::make_unique<MWindowSystemX11>(server.Name().c_str());
            ProvokeError(host);
            EXPECT_EQ(g_hostErrors, 2 * round + 1) << "the host's error went elsewhere";
            ProvokeError(static_cast<Display*>(first->GetNativeDisplay()));
            first.reset();
            ProvokeError(static_cast<Display*>(second->GetNativeDisplay()));
            EXPECT_EQ(g_hostErrors, 2 * round + 1) << "our own errors reached the host";
        }
        EXPECT_EQ(XSetErrorHandler(&HostErrorHandler), &HostErrorHandler)
            << "the host's handler was not restored";
        ProvokeError(host);
        EXPECT_EQ(g_hostErrors, 2 * round + 2);
    }
    XSetErrorHandler(before);
    XCloseDisplay(host);
}
