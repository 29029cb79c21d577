// The editor walked as a user walks it in a Linux host: both plug-in libraries dlopened by the
// test host, the editor embedded in a host window under an Xvfb server the test starts, input
// through XTest, every step's screen written as a PNG under the build tree
// (build/tests/product/user-path/<format>-<step>.png). Where to click comes from the product
// itself: the same editor built in this process on the headless window system gives the
// placements of the definition's controls, the menu's rows, and the sizes the menu, the boxes
// and the preset panel lay out at, which the X windows must then show.

#include "MEditorSession.h"
#include "ProductTestSupport.h"
#include "ProductX11Suite.h"
#include "gui/editor/EditorFixture.h"
#include "support/AllocationCounter.h"
#include "support/SanitizerBuild.h"

#include "graphics/raster/MBitmap.h"
#include "gui/controls/menus/MPopupMenuList.h"
#include "gui/editor/MEditorRender.h"
#include "gui/editor/dialogs/MPresetPanel.h"
#include "gui/controls/buttons/MButton.h"
#include "gui/elements/dialogs/MMessageBox.h"
#include "storage/settings/MClipboard.h"
#include "windowing/framework/MInputEvent.h"

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <thread>

using namespace producthost;

namespace
{
constexpr int32_t kZooms[] = {50, 75, 100, 150, 200};
// How long a step waits for the window or the change it needs: under ThreadSanitizer on a busy
// machine a dialog takes seconds to map.
constexpr int64_t kEventWaitMs = 15000;
// Times the optimised builds promise a user (a menu painted within 100 ms, a loop that keeps
// its rate). A sanitizer slows every step several-fold: there the tests check the order of what
// happens instead.
constexpr bool kTimesHold = !thrumwell::test::kSanitizerBuild;

struct Rect
{
    int32_t x = 0, y = 0, width = 0, height = 0;
    int32_t CentreX() const { return x + width / 2; }
    int32_t CentreY() const { return y + height / 2; }
    bool Contains(int32_t px, int32_t py) const
    {
        return px >= x && py >= y && px < x + width && py < y + height;
    }
};

// What the product's own editor says, read once from an in-process editor on the headless
// window system: window pixels at 100 % (800 by 640).
struct EditorLayout
{
    std::map<std::string, Rect> controls; // by the definition's target
    std::vector<int32_t> menuCodes;
    std::vector<Rect> menuRows; // inside the menu's window
    int32_t menuWidth = 0, menuHeight = 0;
    std::string errorText;
    int32_t errorWidth = 0, errorHeight = 0;
    int32_t helpWidth = 0, helpHeight = 0;
    int32_t panelWidth = 0, panelHeight = 0; // what the panel's rows need
    Rect panelNew;                           // the preset column's "New" inside the panel
    std::map<int32_t, MBitmap> zoomed;       // the editor rendered at each zoom row's size
    std::map<int32_t, std::pair<int32_t, int32_t>> zoomSizes;
};

// hostFrame: what the host's window (a tool bar) and the desktop's frame add around the editor,
// which the zoom sizes leave free. decorated: a window manager draws the boxes' title bars (so
// the boxes draw none and lay out smaller).
void ReadLayout(EditorLayout& layout, int32_t screenWidth, int32_t screenHeight, MSize hostFrame = {0, 0},
                bool decorated = false)
{
    using namespace editortest;
    MGUIOptions::ResetToBuiltIn();
    MGUIOptions::enable = 0;
    MWindowSystemHeadless::UseFakeClock(100000);
    MEditorGUI::ForceHeadless(true);
    MFont::InitializeLibrary();
    auto* plugin = new CustomPlugin(MInstanceDescriptor{nullptr, "Thrumwell", "Effects"});
    EditHost host;
    host.AttachPlugin(plugin, "VST3");
    host.SetSampleRate(48000);
    host.SetChannelCounts(2, 2);
    host.UpdateSetup(false);
    ASSERT_TRUE(plugin->CreateEditor());
    auto& editor =
        *static_cast<MPluginEditor*>(static_cast<MEditorRootControl*>(plugin->GetEditorRoot())->GetWindow());
    auto& system = *static_cast<MWindowSystemHeadless*>(MEditorGUI::GetSystem());
    system.desktopDecorates = decorated;
    // The X server's screen, so each zoom size is fitted as the editor fits it there.
    system.workArea = MRect{0, 0, screenWidth - 1, screenHeight - 1};
    const MNativeHandle parent = system.CreateForeignWindow(MRect{0, 0, 799, 639}, 0, true);
    ASSERT_TRUE(plugin->OpenEditor(parent));
    system.Pump();

    for (const MPluginEditor::Placement& p : editor.placements)
    {
        const MSize size = p.control->GetEffectiveSize();
        layout.controls[Str(p.control->GetId())] = {p.control->position.x, p.control->position.y, size.width,
                                                    size.height};
    }

    // A window of the editor shows (the call returns at once); hook reads it, then ends it.
    auto whileModal = [&](const std::function<bool(MControl*)>& hook, const std::function<void()>& open) {
        open();
        for (int turns = 0;; ++turns)
        {
            system.Pump();
            MControl* shown = dynamic_cast<MControl*>(system.GetForegroundControl());
            if (shown && hook(shown))
                break;
            if (turns > 2000)
                throw MException(MString(), MString("the window never showed"));
        }
        system.Pump();
    };

    const std::vector<MPluginEditor::MenuItem> items = editor.GetMenuItems();
    for (const MPluginEditor::MenuItem& item : items)
        layout.menuCodes.push_back(item.code);
    whileModal(
        [&](MControl* shown) {
            auto* menu = dynamic_cast<MPopupMenuList*>(shown);
            if (!menu)
                return false;
            const MSize size = menu->GetEffectiveSize();
            layout.menuWidth = size.width;
            layout.menuHeight = size.height;
            for (int32_t i = 0; i < menu->GetCount(); ++i)
            {
                const MRect r = menu->GetItemRect(i);
                layout.menuRows.push_back({r.left, r.top, r.right - r.left + 1, r.bottom - r.top + 1});
            }
            menu->Dismiss();
            return true;
        },
        [&] { editor.OnSettingsMenu(); });

    // An empty clipboard, as the X server's is when nobody owns it.
    MInProcessClipboard empty;
    MClipboardBackend* clipboard = MClipboard::SetBackend(&empty);
    auto readBox = [](int32_t& w, int32_t& h) {
        return [&w, &h](MControl* shown) {
            auto* box = dynamic_cast<MMessageBox*>(shown);
            if (!box)
                return false;
            const MSize size = box->GetEffectiveSize();
            w = size.width;
            h = size.height;
            box->EndModal(1);
            return true;
        };
    };
    // The menu's command throws; the menu reports what it threw in the error box.
    try
    {
        editor.OnMenuCommand(MPluginEditor::MenuPasteSettings);
    }
    catch (const MException& error)
    {
        layout.errorText = Str(error.GetMessage());
    }
    whileModal(readBox(layout.errorWidth, layout.errorHeight),
               [&] { editor.ReportError(MString::FromCString(layout.errorText.c_str())); });
    MClipboard::SetBackend(clipboard);

    const Rect knob = layout.controls["4"];
    whileModal(readBox(layout.helpWidth, layout.helpHeight), [&] {
        MInputEvent f1;
        f1.target = editor.GetWindowControl();
        f1.type = MInputEvent::KeyDown;
        f1.x = knob.CentreX();
        f1.y = knob.CentreY();
        f1.key = MVirtualKey::F1;
        editor.GetWindowControl()->DispatchEvent(f1);
    });

    if (MPresetPanel* panel = editor.TogglePresetPanel())
    {
        system.Pump();
        // Every row of the panel: the farthest corner of any of its visible controls.
        std::function<void(MControl*, int32_t, int32_t)> extent = [&](MControl* c, int32_t ox, int32_t oy) {
            for (MControl* child : c->GetChildren())
            {
                if (!child->Is(MControl::Visible))
                    continue;
                const MSize s = child->GetEffectiveSize();
                const int32_t x = ox + child->position.x, y = oy + child->position.y;
                layout.panelWidth = std::max(layout.panelWidth, x + s.width);
                layout.panelHeight = std::max(layout.panelHeight, y + s.height);
                extent(child, x, y);
            }
        };
        extent(panel, 0, 0);
        const MSize s = panel->minimalSize;
        layout.panelWidth = std::max(layout.panelWidth, s.width);
        layout.panelHeight = std::max(layout.panelHeight, s.height);
        if (MButton* create = panel->GetButton("New"))
        {
            const MSize b = create->GetEffectiveSize();
            layout.panelNew = {create->windowPosition.x, create->windowPosition.y, b.width, b.height};
        }
        editor.ClosePresetPanel();
    }

    // Each zoom row's size as the editor fits it to the screen, and the editor drawn there.
    for (int32_t percent : kZooms)
    {
        int32_t w = 800 * percent / 100, h = 640 * percent / 100;
        const int32_t roomWidth = screenWidth - hostFrame.width, roomHeight = screenHeight - hostFrame.height;
        if (w > roomWidth || h > roomHeight)
        {
            const double fit = std::min(double(roomWidth) / w, double(roomHeight) / h);
            w = std::max(1, int32_t(w * fit));
            h = std::max(1, int32_t(h * fit));
            // The editor keeps its picture's aspect, the width leading.
            if (hostFrame.width > 0 || hostFrame.height > 0)
                h = 640 * w / 800;
        }
        layout.zoomSizes[percent] = {w, h};
        int32_t width = w, height = h;
        plugin->ResizeEditor(width, height);
        MRenderEditor(editor, layout.zoomed[percent]);
    }

    plugin->CloseEditor();
    system.DestroyForeignWindow(parent);
    // The window system goes with the editor's window: its flag is reset first.
    system.desktopDecorates = false;
    plugin->DestroyPluginWindow();
    MWindowSystemHeadless::UseSystemClock();
    MFont::ShutdownLibrary();
    MGUIOptions::ResetToBuiltIn();
    MEditorGUI::ForceHeadless(false);
}

// Pixels further than tolerance from the reference in any channel.
int64_t Differing(const std::vector<uint8_t>& rgba, int32_t width, const MBitmap& reference,
                  int32_t tolerance)
{
    int64_t n = 0;
    for (int32_t y = 0; y < reference.GetHeight(); ++y)
        for (int32_t x = 0; x < reference.GetWidth() && x < width; ++x)
        {
            const uint8_t* p = &rgba[(size_t(y) * size_t(width) + size_t(x)) * 4];
            const MColor q = reference.Pixel(x, y);
            n += std::abs(p[0] - q.r) > tolerance || std::abs(p[1] - q.g) > tolerance ||
                 std::abs(p[2] - q.b) > tolerance;
        }
    return n;
}

// Pixels that stand out from a window's background (its commonest colour): its text.
int64_t Ink(const std::vector<uint8_t>& rgba)
{
    std::map<uint32_t, int64_t> counts;
    for (size_t i = 0; i + 3 < rgba.size(); i += 4)
        ++counts[uint32_t(rgba[i]) << 16 | uint32_t(rgba[i + 1]) << 8 | rgba[i + 2]];
    uint32_t background = 0;
    int64_t most = -1;
    for (const auto& [colour, n] : counts)
        if (n > most)
            most = n, background = colour;
    const int32_t luma = int32_t((background >> 16) + (background >> 8 & 255) + (background & 255));
    int64_t ink = 0;
    for (size_t i = 0; i + 3 < rgba.size(); i += 4)
        ink += std::abs(int32_t(rgba[i] + rgba[i + 1] + rgba[i + 2]) - luma) > 240;
    return ink;
}

class ProductUserPath : public ProductX11Suite
{
protected:
    // Large enough for the editor at 200 % (1600 by 1280).
    static constexpr int32_t kScreenWidth = 1700, kScreenHeight = 1400;

    static void SetUpTestSuite()
    {
        StartServer({"-screen", "0", "1700x1400x24"});
        ReadLayoutFor(kScreenWidth, kScreenHeight, 0);
    }
    // The layout as the X windows must show it: on the server's screen, and where a window
    // manager runs, with its frame around the host's window and its title bars on the boxes.
    static void ReadLayoutFor(int32_t screenWidth, int32_t screenHeight, int32_t toolBar)
    {
        layout = EditorLayout{};
        MSize frame{0, 0};
        if (windowManager)
            MWindowManagerFrame(frame.width, frame.height);
        try
        {
            ReadLayout(layout, screenWidth, screenHeight, MSize{frame.width, frame.height + toolBar},
                       windowManager != nullptr);
        }
        catch (const MException& error)
        {
            ADD_FAILURE() << "the in-process editor: " << Str(error.GetMessage());
            layout.controls.clear();
        }
    }
    void SetUp() override
    {
        ASSERT_FALSE(server->Name().empty()) << "Xvfb did not start (scripts/setup-deps installs it)";
        ASSERT_FALSE(layout.controls.empty()) << "the in-process editor gave no layout";
        UseOpenGL(false); // the software drawer, as the reference pictures are drawn
        host = Open(Format());
        info = host->Scan();
        session = std::make_unique<MEditorSession>(*host);
        session->frameHeight = HostToolBar();
        session->reparentAfterMs = ReparentAfterMs();
        std::string error;
        ASSERT_TRUE(session->Open(error)) << error;
        session->Pump(200);
        guiThread.emplace();
    }
    void TearDown() override
    {
        // This thread is the host's GUI thread: a sync there holds the loop as long as the disk
        // takes, and nothing a user does in these walks saves the user's own data.
        if (guiThread && thrumwell::test::AllocationCountingAvailable())
        {
            EXPECT_EQ(guiThread->Syncs(), 0) << "the host's GUI thread waited for the disk";
        }
        guiThread.reset();
        session.reset();
        host.reset();
    }
    std::optional<thrumwell::test::AllocationCounter> guiThread;
    // Rows the host window has above the editor's (none: the editor's window is all of it).
    virtual int32_t HostToolBar() const { return 0; }
    // A host that opens the editor in a bare window of its own and moves that into the host
    // window this much later (0: the editor opens in the host window).
    virtual int32_t ReparentAfterMs() const { return 0; }
    // Each kind of window of the editor open, the host's window hidden and shown again.
    void HideAndShowEveryKindOfWindow();
    // "Paste settings" with an empty clipboard: the error box, above the host's window.
    void ShowTheErrorBoxOfAnEmptyPaste();
    // The screen around the host window and every window of the plug-in, written as
    // <format>-<step>.png; the pixels of the host window's rectangle are returned.
    std::vector<uint8_t> Shot(const std::string& step)
    {
        MScreenWindow area = session->GetHostWindow();
        int32_t right = area.x + area.width, bottom = area.y + area.height;
        for (const MScreenWindow& w : session->GetTopLevelWindows())
        {
            area.x = std::min(area.x, w.x);
            area.y = std::min(area.y, w.y);
            right = std::max(right, w.x + w.width);
            bottom = std::max(bottom, w.y + w.height);
        }
        std::vector<uint8_t> all;
        session->CaptureScreen(area.x, area.y, right - area.x, bottom - area.y, all);
        // Beside the test program: the build tree (tests run in the source folder).
        const std::filesystem::path folder =
            std::filesystem::read_symlink("/proc/self/exe").parent_path() / "user-path";
        std::filesystem::create_directories(folder);
        const std::string host = ReparentAfterMs() > 0 ? "-bare" : "";
        MWritePNG((folder / (std::string(Format().name) + host + "-" + step + ".png")).string(), all,
                  right - area.x, bottom - area.y);
        const MScreenWindow h = session->GetHostWindow();
        std::vector<uint8_t> hostPixels;
        session->CaptureScreen(h.x, h.y, h.width, h.height, hostPixels);
        return hostPixels;
    }

    // Whether ready() came true within kEventWaitMs, looked at every few milliseconds; on the
    // user's thread (the host's loop turns meanwhile).
    bool WaitUntil(const std::function<bool()>& ready)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kEventWaitMs);
        while (!ready())
        {
            if (std::chrono::steady_clock::now() >= end)
                return false;
            session->Wait(5);
        }
        return true;
    }
    // The plug-in's one new top-level window after an action.
    bool WaitForWindow(MScreenWindow& found)
    {
        return WaitUntil([&] {
            const std::vector<MScreenWindow> windows = session->GetTopLevelWindows();
            if (windows.size() != 1)
                return false;
            found = windows[0];
            return true;
        });
    }

    // The pointer over a window of the plug-in: keys go to the window under it when no window
    // manager gives the focus.
    void PointAt(const MScreenWindow& w)
    {
        const MScreenWindow h = session->GetHostWindow();
        session->MoveTo(w.x + w.width / 2 - h.x, w.y + w.height / 2 - h.y);
    }

    // A point of the editor's background that no control covers, at the editor's size now.
    std::pair<int32_t, int32_t> FreePoint()
    {
        const double scale = session->GetHostWindow().width / 800.0;
        for (int32_t y = 40; y < 600; y += 20)
            for (int32_t x = 20; x < 780; x += 20)
            {
                bool covered = false;
                for (const auto& [target, r] : layout.controls)
                    covered = covered || r.Contains(x, y) || r.Contains(x + 10, y + 10) ||
                              r.Contains(x - 10, y - 10);
                if (!covered)
                    return {int32_t(x * scale), int32_t(y * scale)};
            }
        ADD_FAILURE() << "no free point on the editor";
        return {0, 0};
    }

    int32_t MenuRow(int32_t code) const
    {
        for (size_t i = 0; i < layout.menuCodes.size(); ++i)
            if (layout.menuCodes[i] == code)
                return int32_t(i);
        ADD_FAILURE() << "no menu row for code " << code;
        return 0;
    }

    // On the user's thread: a right-click on the background, then a click on the menu's row of
    // the code.
    // Picks the zoom row of a percentage from the editor's menu, as a user does.
    bool PickZoom(int32_t percent, const std::string& step)
    {
        const int32_t code =
            MPluginEditor::MenuSize50 +
            int32_t(std::find(std::begin(kZooms), std::end(kZooms), percent) - std::begin(kZooms));
        bool chosen = false;
        session->Walk([&] { chosen = PickFromMenu(code, step); });
        return chosen;
    }
    bool PickFromMenu(int32_t code, const std::string& step)
    {
        const auto [x, y] = FreePoint();
        session->Click(x, y, 3);
        MScreenWindow menu;
        if (!WaitForWindow(menu))
            return false;
        session->Wait(50);
        Shot(step);
        const Rect row = layout.menuRows[size_t(MenuRow(code))];
        const MScreenWindow h = session->GetHostWindow();
        session->Click(menu.x + row.CentreX() - h.x, menu.y + row.CentreY() - h.y);
        // The menu goes before what the row opens shows.
        return WaitUntil([&] {
            const std::vector<MScreenWindow> windows = session->GetTopLevelWindows();
            return std::none_of(windows.begin(), windows.end(),
                                [&](const MScreenWindow& w) { return w.id == menu.id; });
        });
    }

    // Double-click or Shift+click on a knob, the value typed into the entry that opens; the
    // entry's title ("" when none opened).
    MScreenWindow EnterValue(const char* target, bool doubleClick, const std::string& typed,
                             const std::string& step)
    {
        const Rect knob = layout.controls[target];
        MScreenWindow entry;
        session->Walk([&] {
            session->Click(knob.CentreX(), knob.CentreY(), 1, doubleClick ? 2 : 1, !doubleClick);
            if (!WaitForWindow(entry))
                return;
            session->Wait(150);
            Shot(step);
            PointAt(entry);
            // Whatever the field holds goes first, selected or not.
            session->PressKey("End");
            for (int i = 0; i < 16; ++i)
                session->PressKey("BackSpace");
            session->Type(typed + "\n");
            session->Wait(100);
        });
        session->Pump(100);
        return entry;
    }

    // No turn of the host's loop since longestIdleMs was reset held it for 500 ms. Under a
    // sanitizer a turn takes what the sanitizer makes of it: there the loop that went on turning
    // while the windows waited for the user (the callers check) is what shows it free.
    void ExpectNoTurnHeld()
    {
        if (kTimesHold)
        {
            EXPECT_LT(session->longestIdleMs.load(), 500) << "one turn of the host's loop was held\n"
                                                          << session->HeldTurnReport();
        }
    }

    // A box, entry or dialog of the editor as the desktop must see it: the dialog of the host's
    // client window (not of a frame around it), placed where the program put it, and with
    // size hints that agree with its size (a window manager lays it out by them).
    void ExpectADialogOfTheHost(const MScreenWindow& w)
    {
        EXPECT_EQ(w.transientFor, session->GetHostClientWindow()) << "WM_TRANSIENT_FOR names the host's window";
        EXPECT_EQ(w.type, "_NET_WM_WINDOW_TYPE_DIALOG");
        EXPECT_FALSE(w.overrideRedirect);
        EXPECT_TRUE(w.hasPosition) << "placed by the program, and says so";
        EXPECT_LE(w.minWidth, w.width);
        EXPECT_LE(w.minHeight, w.height);
        EXPECT_GE(w.maxWidth, w.width);
        EXPECT_GE(w.maxHeight, w.height);
    }

    static inline EditorLayout layout;
    std::unique_ptr<MPluginHost> host;
    MHostPluginInfo info;
    std::unique_ptr<MEditorSession> session;
};
} // namespace

TEST_P(ProductUserPath, OpensTheEditorAtItsSize)
{
    const MScreenWindow h = session->GetHostWindow();
    EXPECT_EQ(h.width, 800);
    EXPECT_EQ(h.height, 640);
    const std::vector<uint8_t> pixels = Shot("open");
    EXPECT_LT(Differing(pixels, h.width, layout.zoomed[100], 2), 800 * 640 / 1000)
        << "the window shows the editor";
}

TEST_P(ProductUserPath, TheRightClickMenuIsPaintedWithin100MsWithoutMovingThePointer)
{
    const std::pair<int32_t, int32_t> point = FreePoint();
    const int32_t x = point.first, y = point.second;
    const MScreenWindow h = session->GetHostWindow();
    std::vector<uint8_t> before;
    session->CaptureScreen(0, 0, kScreenWidth, kScreenHeight, before);
    MScreenWindow menu;
    bool shown = false;
    int64_t changed = 0, total = 0, appearedAfter = 0;
    // The share of the menu's pixels that show it: neither black nor what lay beneath.
    auto painted = [&] {
        changed = total = 0;
        std::vector<uint8_t> now;
        if (!session->CaptureScreen(menu.x, menu.y, menu.width, menu.height, now))
            return false;
        for (int32_t row = 0; row < menu.height; ++row)
            for (int32_t column = 0; column < menu.width; ++column)
            {
                const uint8_t* p = &now[(size_t(row) * size_t(menu.width) + size_t(column)) * 4];
                const uint8_t* q =
                    &before[(size_t(menu.y + row) * size_t(kScreenWidth) + size_t(menu.x + column)) * 4];
                const bool black = p[0] < 8 && p[1] < 8 && p[2] < 8;
                changed += !black && (p[0] != q[0] || p[1] != q[1] || p[2] != q[2]);
                ++total;
            }
        return changed > total * 9 / 10;
    };
    session->Walk([&] {
        session->MoveTo(x, y);
        session->Wait(100);
        session->Button(3, true);
        session->Wait(15);
        session->Button(3, false);
        const auto clicked = std::chrono::steady_clock::now();
        shown = WaitForWindow(menu);
        const auto appeared = std::chrono::steady_clock::now();
        appearedAfter = std::chrono::duration_cast<std::chrono::milliseconds>(appeared - clicked).count();
        if (shown && kTimesHold)
        {
            // What the menu shows 100 ms after the click, the pointer untouched. A loaded
            // machine may take longer to map the window: then 100 ms after it appears.
            const auto limit = std::chrono::milliseconds(100);
            std::this_thread::sleep_until(appeared <= clicked + limit ? clicked + limit : appeared + limit);
            painted();
        }
        else if (shown)
            WaitUntil(painted); // painted while it is open, the pointer untouched
        Shot("menu");
        session->PressKey("Escape");
    });
    ASSERT_TRUE(shown) << "no menu";
    EXPECT_EQ(menu.width, layout.menuWidth);
    EXPECT_EQ(menu.height, layout.menuHeight);
    EXPECT_GT(changed, total * 9 / 10) << "the menu is not painted: black or what lay beneath (it appeared "
                                       << appearedAfter << " ms after the click)";
    EXPECT_NEAR(menu.x, h.x + x, 2) << "the menu opens at the pointer";
    EXPECT_NEAR(menu.y, h.y + y, 2);
    EXPECT_TRUE(menu.overrideRedirect) << "no window manager places or frames a menu";
    EXPECT_EQ(menu.type, "_NET_WM_WINDOW_TYPE_POPUP_MENU");
}

TEST_P(ProductUserPath, EveryZoomRowResizesTheHostWindowAndTheEditorAndIsSaved)
{
    for (int32_t percent : {150, 200, 75, 50, 100})
    {
        SCOPED_TRACE(percent);
        ASSERT_TRUE(PickZoom(percent, "zoom-menu-" + std::to_string(percent)));
        const auto [w, hgt] = layout.zoomSizes[percent];
        for (int i = 0;
             i < 60 && (session->GetHostWindow().width != w || session->GetHostWindow().height != hgt); ++i)
            session->Pump(10);
        session->Pump(100);
        const MScreenWindow h = session->GetHostWindow();
        EXPECT_EQ(h.width, w) << "the host window takes the new size";
        EXPECT_EQ(h.height, hgt);
        const std::vector<uint8_t> pixels = Shot("zoom-" + std::to_string(percent));
        EXPECT_LT(Differing(pixels, h.width, layout.zoomed[percent], 2), int64_t(w) * hgt / 1000)
            << "the editor fills the window at the new size, nothing cropped";

        // The state keeps the size: an instance loaded from it opens its editor there.
        const std::vector<uint8_t> state = host->SaveState();
        auto other = Open(Format());
        ASSERT_TRUE(other->LoadState(state));
        int32_t ow = 0, oh = 0;
        ASSERT_TRUE(other->GetEditorSize(ow, oh));
        EXPECT_EQ(ow, w) << "EditorSize2 is in the state";
        EXPECT_EQ(oh, hgt);
    }
}

// A host that grants less than the editor asks for, and off its aspect (a host window kept
// below a height of its own): the editor takes the largest size of its aspect inside what was
// granted, at the host window's top-left, and its window never reaches past the host's.
TEST_P(ProductUserPath, AnEditorGrantedLessThanItAskedFitsInsideTheHostWindow)
{
    const int32_t most = 700;
    session->mostHeight = most;
    for (int32_t percent : {150, 200, 100})
    {
        SCOPED_TRACE(percent);
        ASSERT_TRUE(PickZoom(percent, "granted-menu-" + std::to_string(percent)));
        session->Pump(400);
        const auto [w, hgt] = layout.zoomSizes[percent];
        const MScreenWindow h = session->GetHostWindow();
        int32_t ew = 0, eh = 0;
        session->GetEditorWindowSize(ew, eh);
        EXPECT_LE(ew, h.width) << "the editor's window inside the host's";
        EXPECT_LE(eh, h.height);
        EXPECT_LE(eh, most);
        EXPECT_NEAR(double(ew) * hgt, double(eh) * w, double(w)) << "the editor's aspect, within a pixel";
        EXPECT_EQ(eh, std::min(hgt, most)) << "the largest size of the aspect that fits";
        Shot("granted-" + std::to_string(percent));
    }
}

TEST_P(ProductUserPath, ThePresetNameOpensThePanelWithEveryRow)
{
    const Rect name = layout.controls["presets"];
    MScreenWindow panel;
    bool shown = false;
    session->Walk([&] {
        session->Click(name.CentreX(), name.CentreY());
        shown = WaitForWindow(panel);
        session->Wait(150);
        Shot("preset-panel");
    });
    ASSERT_TRUE(shown) << "no preset panel";
    EXPECT_GE(panel.width, layout.panelWidth) << "the panel shows every row";
    EXPECT_GE(panel.height, layout.panelHeight) << "the panel shows every row";
    // The name again closes it.
    session->Walk([&] { session->Click(name.CentreX(), name.CentreY()); });
    session->Pump(100);
    EXPECT_TRUE(session->GetTopLevelWindows().empty());
}

// A new window is centred on the work area of its owner's monitor (here the whole screen).
TEST_P(ProductUserPath, PasteWithAnEmptyClipboardShowsTheErrorBoxCentredOnTheEditorsMonitor)
{
    ShowTheErrorBoxOfAnEmptyPaste();
}

void ProductUserPath::ShowTheErrorBoxOfAnEmptyPaste()
{
    ASSERT_FALSE(layout.errorText.empty());
    MScreenWindow box;
    bool shown = false, aboveAfterClick = false;
    std::vector<uint8_t> pixels;
    session->Walk([&] {
        if (!PickFromMenu(MPluginEditor::MenuPasteSettings, "paste-menu"))
            return;
        shown = WaitForWindow(box);
        // Mapped first, painted a moment later: the text is what the step waits for.
        WaitUntil([&] {
            return session->CaptureScreen(box.x, box.y, box.width, box.height, pixels) && Ink(pixels) > 200;
        });
        Shot("paste-error");
        // A click on the host's window keeps the box above it (as the host's dialog).
        const auto [x, y] = FreePoint();
        session->Click(x, y);
        aboveAfterClick = WaitUntil([&] { return session->IsAbove(box.id, session->GetHostClientWindow()); });
        // Back to the box (a window manager gave the focus to the host's window), Return answers.
        const MScreenWindow h = session->GetHostWindow();
        session->Click(box.x + 8 - h.x, box.y + 8 - h.y);
        PointAt(box);
        session->PressKey("Return");
    });
    ASSERT_TRUE(shown) << "no error box";
    EXPECT_TRUE(aboveAfterClick) << "a click on the host's window hid the box under it";
    ExpectADialogOfTheHost(box);
    EXPECT_EQ(box.minWidth, box.width) << "a box of one size says that size";
    EXPECT_EQ(box.maxWidth, box.width);
    EXPECT_EQ(box.minHeight, box.height);
    EXPECT_EQ(box.maxHeight, box.height);
    EXPECT_EQ(box.width, layout.errorWidth) << "the box at its laid-out size";
    EXPECT_EQ(box.height, layout.errorHeight);
    EXPECT_NEAR(box.x + box.width / 2, kScreenWidth / 2, 2) << "centred on the work area";
    EXPECT_NEAR(box.y + box.height / 2, kScreenHeight / 2, 2);
    EXPECT_GT(Ink(pixels), 200) << "no text to read";
    EXPECT_TRUE(session->GetTopLevelWindows().empty()) << "Return ends the box";
}

// The editor is a guest in the host's GUI thread: while its menu, the error box chosen from the
// menu with the keys, or the value entry is open, the host's loop goes on at its rate, a state
// save from another thread does not wait for the user, and the box opened by Enter stays until
// it is answered.
TEST_P(ProductUserPath, TheHostKeepsTurningAndSavingWhileAMenuABoxOrAnEntryIsOpen)
{
    struct Seen
    {
        std::string what;
        bool shown = false, stillOpen = false;
        int64_t turnsPerSecond = 0, saveMs = -1;
    };
    std::vector<Seen> seen;
    // One window of the plug-in open: the loop's turns over a second, then a state save on this
    // thread (not the host's GUI thread), then whether the window is still there.
    auto measure = [&](const char* what) {
        Seen s;
        s.what = what;
        MScreenWindow window;
        s.shown = WaitForWindow(window);
        const int64_t before = session->turns;
        if (kTimesHold)
            session->Wait(1000);
        else
            WaitUntil([&] { return session->turns - before >= 5; }); // the loop goes on
        s.turnsPerSecond = session->turns - before;
        const auto start = std::chrono::steady_clock::now();
        const std::vector<uint8_t> state = host->SaveState();
        s.saveMs =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start)
                .count();
        s.stillOpen = !state.empty() && session->GetTopLevelWindows().size() == 1;
        seen.push_back(s);
        return window;
    };
    const Rect knob = layout.controls["4"];
    bool boxAnswered = false, entryAnswered = false;
    // Whether every window of the plug-in went.
    auto allGone = [&] { return WaitUntil([&] { return session->GetTopLevelWindows().empty(); }); };
    session->longestIdleMs = 0;
    session->Walk([&] {
        const auto [x, y] = FreePoint();
        session->Click(x, y, 3);
        const MScreenWindow menu = measure("menu");
        // The row under the pointer is the current one; Enter chooses it.
        const Rect row = layout.menuRows[size_t(MenuRow(MPluginEditor::MenuPasteSettings))];
        const MScreenWindow h = session->GetHostWindow();
        session->MoveTo(menu.x + row.CentreX() - h.x, menu.y + row.CentreY() - h.y);
        session->Wait(50);
        session->PressKey("Return");
        const MScreenWindow box = measure("the error box opened by Enter");
        PointAt(box);
        session->PressKey("Return");
        boxAnswered = allGone();

        session->Click(knob.CentreX(), knob.CentreY(), 1, 2);
        const MScreenWindow entry = measure("value entry");
        PointAt(entry);
        session->PressKey("Escape");
        entryAnswered = allGone();
    });
    ASSERT_EQ(seen.size(), 3u);
    for (const Seen& s : seen)
    {
        SCOPED_TRACE(s.what);
        std::cout << Format().name << ", " << s.what << " open: the host's loop " << s.turnsPerSecond
                  << " turns in a second, a state save " << s.saveMs << " ms\n";
        EXPECT_TRUE(s.shown);
        EXPECT_GE(s.turnsPerSecond, kTimesHold ? 50 : 5) << "the host's loop stands while the window is open";
        EXPECT_GE(s.saveMs, 0);
        if (kTimesHold)
        {
            EXPECT_LT(s.saveMs, 50) << "a state save waited for the user";
        }
        // The save came back while the window waited for its answer.
        EXPECT_TRUE(s.stillOpen) << "the window closed by itself";
    }
    EXPECT_TRUE(boxAnswered) << "Return answers the box";
    EXPECT_TRUE(entryAnswered) << "Escape closes the entry";
    std::cout << Format().name << ": the longest turn of the host's loop " << session->longestIdleMs.load()
              << " ms\n";
    ExpectNoTurnHeld();
}

// A host may hide its window and keep the editor (a user closing the plug-in's window in
// Ardour): every window of the editor goes with it, nothing of the plug-in stays over the host,
// and when the host shows (and raises) its window again they come back above it with their
// questions still open, answered then by the user; an open menu closes instead. Each is the
// dialog of the host's client window, and under a window manager a box of one size offers
// moving and closing only. The host's loop is never held.
TEST_P(ProductUserPath, WindowsOfTheEditorHideAndComeBackWithTheHostsWindow)
{
    HideAndShowEveryKindOfWindow();
}

void ProductUserPath::HideAndShowEveryKindOfWindow()
{
    const Rect knob = layout.controls["2"], name = layout.controls["presets"];
    struct Case
    {
        const char* what;
        size_t windows;                  // the plug-in's windows once it is open
        std::function<bool()> open;      // on the user's thread
        bool comesBack = true;
    };
    const std::vector<Case> cases = {
        {"the value entry", 1, [&] {
             session->Click(knob.CentreX(), knob.CentreY(), 1, 1, true);
             return true;
         }},
        {"the error box", 1, [&] { return PickFromMenu(MPluginEditor::MenuPasteSettings, "hide-paste-menu"); }},
        {"the screenshot dialog", 1,
         [&] { return PickFromMenu(MPluginEditor::MenuSaveScreenshot, "hide-screenshot-menu"); }},
        {"the new preset's name with the presets panel", 2, [&] {
             session->Click(name.CentreX(), name.CentreY());
             MScreenWindow panel;
             if (!WaitForWindow(panel))
                 return false;
             session->Wait(100);
             const MScreenWindow h = session->GetHostWindow();
             session->Click(panel.x + layout.panelNew.CentreX() - h.x, panel.y + layout.panelNew.CentreY() - h.y);
             return true;
         }},
        {"the menu", 1, [&] {
             const auto [x, y] = FreePoint();
             session->Click(x, y, 3);
             return true;
         }, false},
    };
    const std::set<std::string> dialogs = {"Error", "Create new preset", "Save screenshot"};
    std::set<std::string> dialogsSeen;
    auto windows = [&] { return session->GetTopLevelWindows(); };
    auto waitFor = [&](size_t count) {
        for (int64_t i = 0; i < kEventWaitMs / 10 && windows().size() != count; ++i)
            session->Pump(10);
        return windows().size() == count;
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        bool opened = false;
        session->Walk([&] { opened = c.open(); });
        ASSERT_TRUE(opened);
        ASSERT_TRUE(waitFor(c.windows)) << "not open";
        session->Pump(150);
        std::vector<uintptr_t> before;
        const std::vector<MScreenWindow> open = windows();
        for (const MScreenWindow& w : open)
        {
            SCOPED_TRACE(w.title);
            before.push_back(w.id);
            // A question of the preset panel is the panel's dialog, and the panel the host's.
            const auto owner = std::find_if(open.begin(), open.end(),
                                            [&](const MScreenWindow& o) { return o.id == w.transientFor; });
            EXPECT_EQ(owner == open.end() ? w.transientFor : owner->transientFor,
                      session->GetHostClientWindow())
                << "WM_TRANSIENT_FOR names the host's window";
            if (dialogs.count(w.title))
            {
                dialogsSeen.insert(w.title);
                // flags (functions, decorations), functions, decorations (all): in the desktop's
                // frame, moved and closed, resized only where the box can be, never minimized
                // or maximized.
                const bool resizable = w.minWidth != w.maxWidth || w.minHeight != w.maxHeight;
                if (windowManager)
                {
                    EXPECT_EQ(w.motifHints, (std::vector<long>{3, 0x24 | (resizable ? 2 : 0), 1, 0, 0}));
                }
            }
        }
        Shot(std::string("hide-open-") + std::to_string(&c - cases.data()));
        session->longestIdleMs = 0;
        session->HideHostWindow();
        EXPECT_TRUE(waitFor(0)) << "a window of the plug-in stays on the screen without the host's";
        session->Pump(300);
        EXPECT_TRUE(windows().empty()) << "and stays away";
        session->ShowHostWindow();
        if (!c.comesBack)
        {
            session->Pump(300);
            EXPECT_TRUE(windows().empty()) << "the menu closed with the host's window";
            continue;
        }
        ASSERT_TRUE(waitFor(before.size())) << "the windows come back with the host's";
        std::vector<uintptr_t> after;
        for (const MScreenWindow& w : windows())
            after.push_back(w.id);
        std::sort(before.begin(), before.end());
        std::sort(after.begin(), after.end());
        EXPECT_EQ(after, before) << "the same windows, their questions still open";
        // A window manager restacks in its own time.
        auto allAbove = [&] {
            const std::vector<MScreenWindow> open = windows();
            return std::all_of(open.begin(), open.end(), [&](const MScreenWindow& w) {
                return session->IsAbove(w.id, session->GetHostClientWindow());
            });
        };
        for (int64_t i = 0; i < kEventWaitMs / 10 && !allAbove(); ++i)
            session->Pump(10);
        for (const MScreenWindow& w : windows())
            EXPECT_TRUE(session->IsAbove(w.id, session->GetHostClientWindow()))
                << w.title << " is behind the host's window";
        Shot(std::string("hide-back-") + std::to_string(&c - cases.data()));
        std::cout << Format().name << ", " << c.what << ": the longest turn of the host's loop "
                  << session->longestIdleMs.load() << " ms\n";
        ExpectNoTurnHeld();
        // The user answers now: Escape on each window, the last opened first.
        session->Walk([&] {
            for (int i = 0; i < 4 && !windows().empty(); ++i)
            {
                std::vector<MScreenWindow> open = windows();
                const MScreenWindow& w = open.back();
                const MScreenWindow h = session->GetHostWindow();
                session->Click(w.x + 8 - h.x, w.y + 8 - h.y);
                session->PressKey("Escape");
                WaitUntil([&] { return windows().size() != open.size(); });
            }
        });
        if (!windows().empty() && name.width > 0)
            session->Walk([&] { session->Click(name.CentreX(), name.CentreY()); }); // the panel closes by its name
        EXPECT_TRUE(waitFor(0)) << "answered and closed";
    }
    EXPECT_EQ(dialogsSeen, dialogs) << "every box was open once";
    EXPECT_TRUE(host->GetParameter(Row(info, "Cure")) >= 0.0);
}

namespace
{
// A host that opens the VST2 editor in a bare top-level window of its own and moves that into
// its plug-in window 120 ms later, as Ardour does: the editor's windows follow the host's
// window all the same.
class ProductUserPathInABareWindow : public ProductUserPath
{
protected:
    int32_t ReparentAfterMs() const override { return 120; }
};
} // namespace

TEST_P(ProductUserPathInABareWindow, WindowsOfTheEditorHideAndComeBackWithTheHostsWindow)
{
    HideAndShowEveryKindOfWindow();
}

TEST_P(ProductUserPathInABareWindow, PasteWithAnEmptyClipboardShowsTheErrorBoxCentredOnTheEditorsMonitor)
{
    ShowTheErrorBoxOfAnEmptyPaste();
}

// A host that answers a size at once and resizes its window later (as VST2 hosts may): every
// zoom row takes at the first pick, and the editor never fits itself back to the size the host
// window had before it answered.
TEST_P(ProductUserPath, EveryZoomRowTakesAtTheFirstPickInAHostThatResizesLate)
{
    session->resizeDelayMs = 300;
    for (int32_t percent : {150, 200, 75, 50, 100})
    {
        SCOPED_TRACE(percent);
        ASSERT_TRUE(PickZoom(percent, "late-menu-" + std::to_string(percent)));
        const auto [w, hgt] = layout.zoomSizes[percent];
        for (int i = 0;
             i < 300 && (session->GetHostWindow().width != w || session->GetHostWindow().height != hgt); ++i)
            session->Pump(10);
        // Past the time the editor waits for a host's answer.
        session->Pump(1300);
        const MScreenWindow h = session->GetHostWindow();
        EXPECT_EQ(h.width, w) << "the host window took the row's size";
        EXPECT_EQ(h.height, hgt);
        int32_t ew = 0, eh = 0;
        session->GetEditorWindowSize(ew, eh);
        EXPECT_EQ(ew, w) << "the editor kept the row's size";
        EXPECT_EQ(eh, hgt);
        int32_t sw = 0, sh = 0;
        ASSERT_TRUE(host->GetEditorSize(sw, sh));
        EXPECT_EQ(sw, w);
        EXPECT_EQ(sh, hgt);
    }
}

TEST_P(ProductUserPath, F1OverAKnobShowsTheHelpBox)
{
    const Rect knob = layout.controls["4"];
    MScreenWindow box;
    bool shown = false;
    std::vector<uint8_t> pixels;
    session->Walk([&] {
        session->MoveTo(knob.CentreX(), knob.CentreY());
        session->PressKey("F1");
        shown = WaitForWindow(box);
        // Mapped first, painted a moment later: the text is what the step waits for.
        WaitUntil([&] {
            return session->CaptureScreen(box.x, box.y, box.width, box.height, pixels) && Ink(pixels) > 200;
        });
        Shot("help");
        PointAt(box);
        session->PressKey("Return");
    });
    ASSERT_TRUE(shown) << "no help box";
    EXPECT_EQ(box.title, "Help");
    EXPECT_EQ(box.width, layout.helpWidth);
    EXPECT_EQ(box.height, layout.helpHeight);
    EXPECT_GT(Ink(pixels), 200) << "no text to read";
    EXPECT_TRUE(session->GetTopLevelWindows().empty()) << "Return ends the box";
}

TEST_P(ProductUserPath, DoubleClickAndShiftClickOnAKnobEnterAValueThatReachesTheHost)
{
    struct Case
    {
        const char* target; // the knob of the definition
        const char* macro;  // its host parameter
        bool doubleClick;
        const char* typed;
        double value;
    } cases[] = {{"4", "Sub", true, "25", 0.25}, {"2", "Cure", false, "40", 0.40}};
    host->TakeAutomation();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.macro);
        host->TakeCalls();
        const MScreenWindow entry =
            EnterValue(c.target, c.doubleClick, c.typed, std::string("entry-") + c.macro);
        EXPECT_EQ(entry.title, std::string("Enter new value : ") + c.macro);
        ExpectADialogOfTheHost(entry);
        // At its knob: the knob's centre column inside the entry, its top within a knob's
        // height of the knob's rectangle.
        const Rect knob = layout.controls[c.target];
        const MScreenWindow h = session->GetHostWindow();
        EXPECT_LE(entry.x, h.x + knob.CentreX());
        EXPECT_GE(entry.x + entry.width, h.x + knob.CentreX());
        EXPECT_NEAR(entry.y, h.y + knob.CentreY(), knob.height) << "the entry opens at its knob";
        const uint32_t row = Row(info, c.macro);
        EXPECT_NEAR(host->GetParameter(row), c.value, 0.005) << "the typed value reaches the host";
        const std::vector<MHostAutomation> performed = host->TakeAutomation();
        ASSERT_FALSE(performed.empty()) << "no edit reached the host";
        EXPECT_EQ(performed.back().id, row);
        EXPECT_NEAR(performed.back().value, c.value, 0.005);
        // The confirmed text is one edit of its own (the first press of a double-click is a
        // gesture too, which moves nothing).
        std::vector<std::string> edits; // VST3 beginEdit/performEdit/endEdit, VST2 audioMaster...
        for (const MHostCall& call : host->TakeCalls())
        {
            const std::string name = call.name;
            if (name.find("eginEdit") != std::string::npos)
                edits.push_back("begin");
            else if (name.find("ndEdit") != std::string::npos)
                edits.push_back("end");
            else if (name.find("performEdit") != std::string::npos ||
                     name.find("Automate") != std::string::npos)
                edits.push_back("perform");
        }
        ASSERT_GE(edits.size(), 3u);
        const std::vector<std::string> last(edits.end() - 3, edits.end());
        EXPECT_EQ(last, (std::vector<std::string>{"begin", "perform", "end"}));
        EXPECT_TRUE(session->GetTopLevelWindows().empty()) << "Return ends the entry";
    }
}

TEST_P(ProductUserPath, TheMetersFollowASineAndFallAtSilence)
{
    const Rect in = layout.controls["7"], out = layout.controls["8"];
    auto meters = [&](const std::vector<uint8_t>& pixels) {
        // The lit part of both meters: the summed brightness of their pixels.
        int64_t sum = 0;
        for (const Rect& r : {in, out})
            for (int32_t y = r.y; y < r.y + r.height; ++y)
                for (int32_t x = r.x; x < r.x + r.width; ++x)
                {
                    const uint8_t* p = &pixels[(size_t(y) * 800 + size_t(x)) * 4];
                    sum += p[0] + p[1] + p[2];
                }
        return sum;
    };
    const double amplitude = std::pow(10.0, -12.0 / 20.0);
    session->StartAudio(kRate, kBlock, [](int64_t, int32_t) { return 0.0f; });
    session->Pump(500);
    const int64_t silent = meters(Shot("meters-silence"));
    session->StartAudio(kRate, kBlock, [amplitude](int64_t frame, int32_t) {
        return float(amplitude * std::sin(2 * M_PI * 100.0 * double(frame) / kRate));
    });
    session->Pump(700);
    const int64_t playing = meters(Shot("meters-sine"));
    session->StartAudio(kRate, kBlock, [](int64_t, int32_t) { return 0.0f; });
    session->Pump(1500);
    const int64_t fallen = meters(Shot("meters-fallen"));
    session->StopAudio();
    EXPECT_GT(playing, silent + silent / 10) << "the meters rise while the sine plays";
    EXPECT_LT(fallen, playing - (playing - silent) / 2) << "the meters fall back at silence";
}

// A preset picked from the host's own box while the editor is open (Ardour's box beside "+"):
// the load finishes in a host that holds its own lock around it and in every callback, the
// plug-in calls nothing inside the host's call and sends no edit back (a host records those as
// the user's moves), and on its next turn it tells the host that values changed.
TEST_P(ProductUserPath, AHostPresetLoadFinishesAndIsNotSentBackAsEdits)
{
    const uint32_t cure = Row(info, "Cure");
    const double saved = host->GetParameter(cure);
    const std::vector<uint8_t> preset = host->SaveState();
    host->SetParameter(cure, saved > 0.5 ? 0.1 : 0.9);
    Audio silence(2, std::vector<float>(kBlock)), out = silence;
    host->Process(silence, out, {}, {});
    session->Pump(200);
    ASSERT_GT(std::fabs(host->GetParameter(cure) - saved), 0.1);
    host->TakeCalls();
    host->TakeAutomation();
    ASSERT_TRUE(host->LoadState(preset));
    EXPECT_NEAR(host->GetParameter(cure), saved, 1e-6);
    session->Pump(300);
    bool told = false;
    for (const MHostCall& call : host->TakeCalls())
    {
        EXPECT_EQ(call.inside, nullptr) << call.name << " inside " << call.inside;
        told = told || std::string(call.name) == "restartComponent" ||
               std::string(call.name) == "audioMasterUpdateDisplay";
    }
    EXPECT_TRUE(told) << "the host hears that values changed";
    EXPECT_TRUE(host->TakeAutomation().empty()) << "no edit came back";
    EXPECT_TRUE(host->TakeNestedCalls().empty());
    EXPECT_NEAR(host->GetParameter(cure), saved, 1e-6);
}

TEST_P(ProductUserPath, ClosingLeavesNoWindowOfThePlugInBehind)
{
    // A menu opened and closed, the preset panel left open: the close takes everything.
    const Rect name = layout.controls["presets"];
    const std::pair<int32_t, int32_t> point = FreePoint();
    const int32_t x = point.first, y = point.second;
    session->Walk([&] {
        session->Click(x, y, 3);
        MScreenWindow menu;
        WaitForWindow(menu);
        session->PressKey("Escape");
        session->Wait(100);
        session->Click(name.CentreX(), name.CentreY());
        session->Wait(200);
    });
    Shot("before-close");
    session->Close();
    // The X server takes the destroys in its own time: on a loaded machine a first look can
    // still list a window the plug-in has destroyed.
    for (int32_t waited = 0;
         waited < kEventWaitMs && (session->CountChildren() > 0 || session->CountNewTopLevelWindows() > 0);
         waited += 50)
        session->Pump(50);
    EXPECT_EQ(session->CountChildren(), 0) << "a window inside the host window";
    EXPECT_EQ(session->CountNewTopLevelWindows(), 0) << "a top-level window of the plug-in";
}

namespace
{
// A screen that cannot hold the editor at 200 %, in a host that has a tool bar above the editor
// and whose window the desktop keeps on the screen.
struct SmallScreen
{
    int32_t width, height;
};
constexpr SmallScreen kSmallScreens[] = {{1600, 1000}, {1920, 1080}};
constexpr int32_t kHostToolBar = 34;

template <int Screen> class ZoomOnASmallScreen : public ProductUserPath
{
protected:
    static constexpr SmallScreen kScreen = kSmallScreens[Screen];
    static void SetUpTestSuite()
    {
        StartServer(
            {"-screen", "0", std::to_string(kScreen.width) + "x" + std::to_string(kScreen.height) + "x24"});
        ReadLayoutFor(kScreen.width, kScreen.height, kHostToolBar);
    }
    int32_t HostToolBar() const override { return kHostToolBar; }

    // Each zoom row, 200 % and back among them: the host's window stays on the screen, and the
    // window it embeds the editor in, the editor's own window and the picture have one size.
    void WalkTheZoomRows()
    {
        for (int32_t percent : {150, 200, 100, 200, 75, 100})
        {
            SCOPED_TRACE(percent);
            ASSERT_TRUE(PickZoom(percent, "small-screen-menu-" + std::to_string(percent)));
            const auto [w, hgt] = layout.zoomSizes[percent];
            // The desktop frames and places the window in its own time: a sanitizer build on a
            // busy machine takes seconds.
            for (int32_t waited = 0; waited < kEventWaitMs && (session->GetHostWindow().width != w ||
                                                               session->GetHostWindow().height != hgt);
                 waited += 10)
                session->Pump(10);
            session->Pump(100);
            const MScreenWindow top = session->GetHostTopLevel(), h = session->GetHostWindow();
            EXPECT_LE(top.height, kScreen.height);
            // The picture below is compared at the row's size.
            ASSERT_EQ(h.width, w)
                << "the host window holds the editor at the row's size, fitted below its tool bar";
            ASSERT_EQ(h.height, hgt);
            int32_t ew = 0, eh = 0;
            session->GetEditorWindowSize(ew, eh);
            EXPECT_EQ(ew, h.width) << "the editor's own window has the host window's size";
            EXPECT_EQ(eh, h.height);
            int32_t sw = 0, sh = 0;
            ASSERT_TRUE(host->GetEditorSize(sw, sh));
            EXPECT_EQ(sw, h.width) << "the size the editor reports";
            EXPECT_EQ(sh, h.height);
            const std::vector<uint8_t> pixels =
                Shot("small-screen-" + std::to_string(kScreen.width) + "-zoom-" + std::to_string(percent));
            EXPECT_LT(Differing(pixels, h.width, layout.zoomed[percent], 2), int64_t(w) * hgt / 1000)
                << "the editor fills the window at the new size, nothing cropped";
        }
    }
};
using ZoomOn1600x1000 = ZoomOnASmallScreen<0>;
using ZoomOn1920x1080 = ZoomOnASmallScreen<1>;
} // namespace

TEST_P(ZoomOn1600x1000, EveryRowGivesTheHostWindowAndTheEditorOneSize)
{
    WalkTheZoomRows();
}

TEST_P(ZoomOn1920x1080, EveryRowGivesTheHostWindowAndTheEditorOneSize)
{
    WalkTheZoomRows();
}

INSTANTIATE_TEST_SUITE_P(Formats, ZoomOn1600x1000, ::testing::Range(0, int(Entries().size())), FormatName);
INSTANTIATE_TEST_SUITE_P(Formats, ZoomOn1920x1080, ::testing::Range(0, int(Entries().size())), FormatName);
INSTANTIATE_TEST_SUITE_P(Formats, ProductUserPath, ::testing::Range(0, int(Entries().size())), FormatName);
// VST2 alone: the host's bare window is how Ardour hands over a VST2 editor.
INSTANTIATE_TEST_SUITE_P(Formats, ProductUserPathInABareWindow, ::testing::Values(0), FormatName);
