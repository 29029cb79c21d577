// The value entry through both plug-in libraries under an Xvfb the test starts: Shift+click on
// the Sub knob of the embedded editor opens the window "Enter new value : Sub", a typed value
// and Return reach the host as one begin, perform, end edit; a double click opens it again.

#include "MEditorSession.h"
#include "ProductHostSupport.h"
#include "ProductTestSupport.h"
#include "ProductX11Suite.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <cstdlib>
#include <functional>
#include <string>

using namespace producthost;

namespace
{
// The fixture keeps an X connection of its own beside the host session. Input goes in through
// XTest, so the server delivers it as real pointer and key events, and results are read back from
// the window tree.
class ProductValueEntryX11 : public ProductX11Suite
{
protected:
    void SetUp() override
    {
        ProductX11Suite::SetUp();
        // A fatal assertion in the base SetUp only leaves that function, so the failure has to be
        // checked here.
        if (HasFatalFailure())
            return;
        // A null name makes Xlib read DISPLAY, which must name a running server by now.
        display = XOpenDisplay(nullptr);
        ASSERT_NE(display, nullptr);
    }
    void TearDown() override
    {
        // TearDown also runs after a failed SetUp, when display may still be null.
        if (display)
            XCloseDisplay(display);
    }
    // Sends one edge, a press or a release. The keysym is reduced to a physical key and its shift
    // level is lost, so the caller must hold Shift for a symbol such as percent.
    void Key(KeySym symbol, bool down)
    {
        XTestFakeKeyEvent(display, XKeysymToKeycode(display, symbol), down ? True : False, 0);
        XFlush(display);
    }
    // A left click at a point of the host window, with Shift held when asked; twice at once
    // makes a double click.
    void Click(MEditorSession& session, int32_t x, int32_t y, bool shift, int32_t clicks)
    {
        int rx = 0, ry = 0;
        Window child = 0;
        // XTest moves the pointer in root coordinates, so the window point is translated first.
        XTranslateCoordinates(display, Window(session.window), DefaultRootWindow(display), x, y, &rx, &ry,
                              &child);
        XTestFakeMotionEvent(display, -1, rx, ry, 0);
        XFlush(display);
        session.Pump(40);
        if (shift)
            Key(XK_Shift_L, true);
        for (int32_t i = 0; i < clicks; ++i)
        {
            XTestFakeButtonEvent(display, 1, True, 0);
            XTestFakeButtonEvent(display, 1, False, 0);
            XFlush(display);
            session.Pump(20);
        }
        // Released only after the last click, so every button event carries Shift; left down, it
        // would alter later input.
        if (shift)
            Key(XK_Shift_L, false);
        session.Pump(200);
    }
    // The first window below the root whose title starts with the text; 0 when none.
    Window FindTitled(const std::string& prefix)
    {
        XSync(display, False);
        const Atom name = XInternAtom(display, "_NET_WM_NAME", False);
        std::function<Window(Window)> walk = [&](Window w) -> Window {
            Atom type = 0;
            int format = 0;
            unsigned long count = 0, after = 0;
            unsigned char* data = nullptr;
            // The length 256 counts 32-bit units, so up to 1024 bytes of title are read. A window
            // without the property still gives Success but no data, hence the second test.
            if (XGetWindowProperty(display, w, name, 0, 256, False, AnyPropertyType, &type, &format, &count,
                                   &after, &data) == Success &&
                data)
            {
                const std::string title(reinterpret_cast<const char*>(data), count);
                XFree(data);
                XWindowAttributes a{};
                // A prefix match: "Enter new value" also finds "Enter new value : Sub". An
                // unmapped window is passed over, so a hidden entry counts as closed.
                if (title.rfind(prefix, 0) == 0 && XGetWindowAttributes(display, w, &a) &&
                    a.map_state == IsViewable)
                    return w;
            }
            Window root = 0, parent = 0, *children = nullptr;
            unsigned n = 0;
            Window found = 0;
            if (XQueryTree(display, w, &root, &parent, &children, &n))
            {
                // Depth first; the search stops at the first hit.
                for (unsigned k = 0; k < n && !found; ++k)
                    found = walk(children[k]);
                if (children)
                    XFree(children);
            }
            return found;
        };
        return walk(DefaultRootWindow(display));
    }
    Display* display = nullptr;
};
} // namespace

TEST_P(ProductValueEntryX11, ShiftClickAndDoubleClickOnAKnobEnterAValueThatReachesTheHost)
{
    auto host = Open(Format());
    const MHostPluginInfo info = host->Scan();
    const uint32_t sub = Row(info, "Sub");
    MEditorSession session(*host);
    std::string error;
    ASSERT_TRUE(session.Open(error)) << error;
    session.Pump(300);
    // Drops what was recorded while the editor opened, so the lists taken later cover the edit
    // alone.
    host->TakeCalls();
    host->TakeAutomation();

    // The Sub knob's centre at the editor's scale 0.5.
    Click(session, 580, 369, true, 1);
    const Window entry = FindTitled("Enter new value");
    ASSERT_NE(entry, 0u) << "Shift+click opened no value entry";
    // The longer title must lead to the same window, which ties the entry to Sub.
    EXPECT_EQ(FindTitled("Enter new value : Sub"), entry);
    // The whole text is selected: typing replaces it; Return confirms.
    XSetInputFocus(display, entry, RevertToParent, CurrentTime);
    // Types 25%, which is 0.25 on the host's normalised scale.
    for (KeySym k : {XK_2, XK_5, XK_percent})
    {
        if (k == XK_percent)
            Key(XK_Shift_L, true);
        Key(k, true);
        Key(k, false);
        if (k == XK_percent)
            Key(XK_Shift_L, false);
        session.Pump(20);
    }
    Key(XK_Return, true);
    Key(XK_Return, false);
    session.Pump(200);
    EXPECT_EQ(FindTitled("Enter new value"), 0u) << "Return closes the entry";
    EXPECT_NEAR(host->GetParameter(sub), 0.25, 1e-6);
    std::vector<std::string> edits;
    for (const MHostCall& call : host->TakeCalls())
    {
        const std::string name = call.name;
        // The first letter is left out so that beginEdit and BeginEdit both match; other calls are
        // ignored.
        if (name.find("eginEdit") != std::string::npos || name.find("ndEdit") != std::string::npos)
            edits.push_back(name);
    }
    // Fatal, because edits[0] is read next.
    ASSERT_EQ(edits.size(), 2u) << "one edit: one begin and one end";
    EXPECT_NE(edits[0].find("eginEdit"), std::string::npos);
    const std::vector<MHostAutomation> performed = host->TakeAutomation();
    ASSERT_FALSE(performed.empty());
    // Only the last performed value is compared, so intermediate ones would be allowed.
    EXPECT_EQ(performed.back().id, sub);
    EXPECT_NEAR(performed.back().value, 0.25, 1e-6);

    // This entry is left open on purpose: closing the session must take it down.
    Click(session, 580, 369, false, 2);
    EXPECT_NE(FindTitled("Enter new value : Sub"), 0u) << "a double click opened no value entry";
    session.Close();
    EXPECT_EQ(FindTitled("Enter new value"), 0u) << "the entry goes with the editor";
}

// The parameter is an index into Entries(), whose name becomes the test suffix.
INSTANTIATE_TEST_SUITE_P(Formats, ProductValueEntryX11, ::testing::Range(0, int(Entries().size())),
                         [](const ::testing::TestParamInfo<int>& p) {
                             return std::string(Entries()[size_t(p.param)].name);
                         });
