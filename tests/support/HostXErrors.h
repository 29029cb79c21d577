#pragma once

// A host's own X error handler that counts what it receives, and a request that provokes an
// error (BadWindow, reported once the display syncs): checks that the plug-in's window system
// leaves the host's errors to the host.

#include <X11/Xlib.h>

namespace thrumwell::test
{
struct HostXErrors
{
    static int& Count()
    {
        static int count = 0;
        return count;
    }
    static int Handler(Display*, XErrorEvent*)
    {
        ++Count();
        return 0;
    }
    static void Provoke(Display* display)
    {
        XMapWindow(display, Window(0x7ffffff0));
        XSync(display, False);
    }
};
} // namespace thrumwell::test
