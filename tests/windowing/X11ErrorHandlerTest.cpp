// The X error handler is the process's, shared with the host: the window system swallows the
// errors of its own connection only, hands the host's errors to the host's handler, and puts
// that handler back when it goes (the plug-in library may be unloaded right after).

// Before Xlib, whose macros collide with the framework's names.
#include "windowing/x11/MWindowSystemX11.h"
#include <gtest/gtest.h>

#include "support/HostXErrors.h"
#include "support/Xvfb.h"

#include <X11/Xlib.h>

#include <memory>

using thrumwell::test::HostXErrors;

TEST(X11ErrorHandler, HostErrorsReachTheHostsHandlerBeforeAndAfterTheWindowSystem)
{
    thrumwell::test::Xvfb server;
    ASSERT_FALSE(server.Name().empty()) << "Xvfb did not start (scripts/setup-deps installs it)";
    Display* host = XOpenDisplay(server.Name().c_str());
    ASSERT_NE(host, nullptr);
    const XErrorHandler before = XSetErrorHandler(&HostXErrors::Handler);
    HostXErrors::Count() = 0;
    for (int round = 0; round < 2; ++round)
    {
        {
            auto first = std::make_unique<MWindowSystemX11>(server.Name().c_str());
            auto second = std::make_unique<MWindowSystemX11>(server.Name().c_str());
            HostXErrors::Provoke(host);
            EXPECT_EQ(HostXErrors::Count(), 2 * round + 1) << "the host's error went elsewhere";
            HostXErrors::Provoke(static_cast<Display*>(first->GetNativeDisplay()));
            first.reset();
            HostXErrors::Provoke(static_cast<Display*>(second->GetNativeDisplay()));
            EXPECT_EQ(HostXErrors::Count(), 2 * round + 1) << "our own errors reached the host";
        }
        EXPECT_EQ(XSetErrorHandler(&HostXErrors::Handler), &HostXErrors::Handler)
            << "the host's handler was not restored";
        HostXErrors::Provoke(host);
        EXPECT_EQ(HostXErrors::Count(), 2 * round + 2);
    }
    XSetErrorHandler(before);
    XCloseDisplay(host);
}
