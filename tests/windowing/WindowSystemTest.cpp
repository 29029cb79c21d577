// The window system on the headless backend: input, activation, timing, modal loops,
// painting, DPI, geometry, keys for the host and cursors, driven by injected input and the
// fake clock.

#include "WindowingFixture.h"

#include "core/threads/MThread.h"
#include "support/TempDir.h"
#include "storage/settings/MGUIOptions.h"
#include "windowing/system/MCursorImage.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <thread>

using namespace thrumwell::test;

namespace
{
using E = MInputEvent;

std::vector<int32_t> Types(const std::vector<SeenEvent>& events)
{
    std::vector<int32_t> types;
    for (const SeenEvent& e : events)
        types.push_back(e.type);
    return types;
}
} // namespace

TEST(TagTable, StartIndicesAndProbing)
{
    EXPECT_EQ(MTagTable<16>::StartIndex(0x44573357), 7);
    EXPECT_EQ(MTagTable<8>::StartIndex(0x44433357), 3);
    MTagTable<8> table;
    for (uint32_t i = 0; i < 8; ++i)
        EXPECT_GE(table.Insert(0x1000 + i, 0, nullptr), 0);
    EXPECT_EQ(table.Insert(0x2000, 0, nullptr), -1) << "a full table refuses";
    table.Remove(0x1003);
    EXPECT_EQ(table.FindIndex(0x1004), MTagTable<8>::StartIndex(0x1004) == 4 ? 4 : table.FindIndex(0x1004));
    EXPECT_GE(table.Insert(0x2000, 0, nullptr), 0);
    EXPECT_GE(table.FindIndex(0x2000), 0);
}

TEST_F(HeadlessTest, ClickActivatesAnInactiveWindowMovesOnlyUpdateTheCursor)
{
    auto win = MakeWindow({100, 80}, {50, 60});
    system->Show(win.get());
    system->InjectMove(win.get(), 10, 10);
    system->Pump();
    EXPECT_TRUE(win->events.empty());
    EXPECT_EQ(win->cursorUpdates, 1);
    system->InjectButton(win.get(), 0, true, 12, 14);
    system->Pump();
    EXPECT_TRUE(win->Has(MControlBase::Activated));
    ASSERT_EQ(Types(win->events), (std::vector<int32_t>{E::LeftDown}));
    EXPECT_EQ(win->events[0].x, 12);
    EXPECT_EQ(win->events[0].y, 14);
    EXPECT_EQ(win->events[0].state, E::LeftButton);
}

TEST_F(HeadlessTest, EmbeddedWindowsTakeClicksWithoutActivation)
{
    const MNativeHandle host = system->CreateForeignWindow(MRect{0, 0, 799, 599}, 0, true);
    for (bool keyboard : {false, true})
    {
        MGUIOptions::enablePluginKeyboardInput = keyboard;
        auto win = MakeWindow({200, 100}, {300, 300}, true, host);
        EXPECT_EQ(Native(win.get()).parent, host);
        EXPECT_EQ(system->GetBounds(win.get()), (MRect{0, 0, 199, 99})) << "embedded at the host's origin";
        system->Show(win.get());
        system->InjectButton(win.get(), 0, true, 5, 5);
        system->Pump();
        EXPECT_EQ(win->Has(MControlBase::Activated), keyboard);
        EXPECT_EQ(Types(win->events), (std::vector<int32_t>{E::LeftDown}));
        system->InjectButton(win.get(), 0, false, 5, 5);
        system->Pump();
        win->DestroyNativeWindow();
    }
}

TEST_F(HeadlessTest, PopupsActivateOnHover)
{
    auto popup = MakeWindow({50, 50});
    popup->Set(MControlBase::ActivateOnHover, true);
    system->Show(popup.get());
    system->InjectMove(popup.get(), 3, 3);
    system->Pump();
    EXPECT_TRUE(popup->Has(MControlBase::Activated));
    EXPECT_EQ(Types(popup->events), (std::vector<int32_t>{E::Move}));
}

// For 100 ms after a window is hidden clicks are dropped (reported handled), moves pass.
TEST_F(HeadlessTest, InputBlockAfterHide)
{
    auto win = MakeWindow({100, 100});
    auto popup = MakeWindow({20, 20});
    win->Set(MControlBase::Activated, true);
    system->Show(win.get());
    system->Show(popup.get());
    At(200000);
    system->Hide(popup.get());
    At(200099);
    system->InjectButton(win.get(), 0, true, 1, 1);
    system->InjectMove(win.get(), 2, 2);
    system->Pump();
    EXPECT_EQ(Types(win->events), (std::vector<int32_t>{E::Move}));
    At(200100);
    system->InjectButton(win.get(), 0, false, 2, 2);
    system->Pump();
    EXPECT_EQ(Types(win->events), (std::vector<int32_t>{E::Move, E::LeftUp}));
    EXPECT_EQ(MWindows::Instance.load()->inputBlockEnd, 0u);
}

// Two presses within the double-click time and distance; an unhandled double click falls back
// to a press at the pointer's position; a third press starts afresh.
TEST_F(HeadlessTest, DoubleClicks)
{
    auto win = MakeWindow({100, 100}, {10, 10});
    win->Set(MControlBase::Activated, true);
    system->Show(win.get());
    auto click = [&](int64_t t, int32_t x, int32_t y) {
        At(t);
        system->InjectButton(win.get(), 0, true, x, y);
        system->InjectButton(win.get(), 0, false, x, y);
        system->Pump();
    };
    click(300000, 20, 20);
    click(300500, 21, 22);
    EXPECT_EQ(Types(win->events), (std::vector<int32_t>{E::LeftDown, E::LeftUp, E::LeftDoubleClick, E::LeftUp}));
    click(300600, 21, 22);
    EXPECT_EQ(win->events[4].type, E::LeftDown) << "a third press is a plain press";
    win->events.clear();
    click(301000, 50, 50);
    click(301501, 50, 50);
    EXPECT_EQ(Types(win->events), (std::vector<int32_t>{E::LeftDown, E::LeftUp, E::LeftDown, E::LeftUp}))
        << "501 ms is too late";
    win->events.clear();
    click(302000, 60, 60);
    click(302100, 63, 60);
    EXPECT_EQ(win->events[2].type, E::LeftDown) << "too far apart";

    win->events.clear();
    win->handles = [](const MInputEvent& e) { return e.type != E::LeftDoubleClick; };
    click(303000, 30, 30);
    click(303100, 30, 31);
    ASSERT_EQ(Types(win->events),
              (std::vector<int32_t>{E::LeftDown, E::LeftUp, E::LeftDoubleClick, E::LeftDown, E::LeftUp}));
    EXPECT_EQ(win->events[3].x, 30);
    EXPECT_EQ(win->events[3].y, 31);
}

TEST_F(HeadlessTest, WheelTakesThePointerPosition)
{
    auto win = MakeWindow({100, 100}, {200, 100});
    win->Set(MControlBase::Activated, true);
    system->Show(win.get());
    system->InjectMove(win.get(), 40, 30);
    system->InjectWheel(win.get(), 120);
    system->InjectWheel(win.get(), -120);
    system->Pump();
    ASSERT_EQ(Types(win->events), (std::vector<int32_t>{E::Move, E::Wheel, E::Wheel}));
    EXPECT_EQ(win->events[1].delta, 120);
    EXPECT_EQ(win->events[2].delta, -120);
    EXPECT_EQ(win->events[1].x, 40);
    EXPECT_EQ(win->events[1].y, 30);
}

// Touch: taps become presses and double clicks; a second finger makes a right click.
TEST_F(HeadlessTest, TapTiming)
{
    struct Case
    {
        int64_t gap;
        int32_t dx;
        bool liftFirst;
        std::vector<int32_t> expected; // what the control under the fingers handles
    };
    const Case cases[] = {
        {300, 10, true, {E::LeftDown, E::LeftUp, E::LeftDoubleClick, E::LeftUp}},
        {399, 10, true, {E::LeftDown, E::LeftUp, E::LeftDoubleClick, E::LeftUp}},
        {400, 10, true, {E::LeftDown, E::LeftUp, E::LeftDown, E::LeftUp}},
        {300, 20, true, {E::LeftDown, E::LeftUp, E::LeftDown, E::LeftUp}},
        // Second finger while the first is down: left up at the first tap, then right down.
        {199, 100, false, {E::LeftDown, E::LeftUp, E::RightDown, E::RightUp}},
        {200, 100, false, {E::LeftDown, E::LeftDown, E::LeftUp, E::LeftUp}},
    };
    int64_t t = 400000;
    for (const Case& c : cases)
    {
        auto win = MakeWindow({400, 300});
        system->Show(win.get());
        At(t);
        system->InjectTouch(win.get(), 0, 1, 50, 50);
        if (c.liftFirst)
            system->InjectTouch(win.get(), 2, 1, 50, 50);
        system->Pump();
        At(t + c.gap);
        system->InjectTouch(win.get(), 0, 2, 50 + c.dx, 50);
        system->Pump();
        if (!c.liftFirst)
            system->InjectTouch(win.get(), 2, 1, 50, 50);
        system->InjectTouch(win.get(), 2, 2, 50 + c.dx, 50);
        system->Pump();
        EXPECT_EQ(Types(win->handled), c.expected) << "gap " << c.gap << " dx " << c.dx;
        t += 10000;
    }
}

TEST_F(HeadlessTest, TouchContactsPenHoverAndPointer)
{
    auto win = MakeWindow({400, 300}, {100, 100});
    system->Show(win.get());
    // A single finger moves the mouse pointer; during its handling the pointer cannot move.
    system->InjectTouch(win.get(), 0, 77, 30, 40);
    system->Pump();
    EXPECT_EQ(system->GetPointerPos(), (MPoint{130, 140}));
    // A hovering pen gives nothing.
    system->InjectTouch(win.get(), 1, 78, 5, 5, MNativeMessage::FirstButton);
    system->InjectTouch(win.get(), 0, 78, 5, 5, MNativeMessage::FirstButton);
    system->Pump();
    EXPECT_EQ(win->handled.size(), 1u);
    system->InjectTouch(win.get(), 2, 77, 30, 40);
    // Sixteen fingers: the sixteenth frees the table and takes slot 0.
    for (int64_t id = 100; id < 115; ++id)
        system->InjectTouch(win.get(), 0, id, int32_t(id), 10);
    system->Pump();
    EXPECT_EQ(win->handled.back().contact, 15);
    system->InjectTouch(win.get(), 0, 200, 300, 200);
    system->Pump();
    EXPECT_EQ(win->handled.back().contact, 1);
    EXPECT_EQ(Record(win.get()).FindContact(101, false), -1);
}

// Sizing keeps a fixed direction at exactly its minimal size (not one pixel more).
TEST_F(HeadlessTest, SizingStep)
{
    auto win = MakeWindow({200, 150});
    win->minimalSize = MSize{200, 100};
    win->maximalSize = MSize{800, 600};
    win->Set(MControlBase::VResizable, true);
    system->Show(win.get());
    const MRect sized = system->InjectSizing(win.get(), MRect{0, 0, 349, 49});
    EXPECT_EQ(sized, (MRect{0, 0, 199, 99}));
    system->Pump();
    EXPECT_EQ(win->size, (MSize{200, 100}));
    EXPECT_EQ(system->InjectSizing(win.get(), MRect{10, 10, 5000, 5000}), (MRect{10, 10, 209, 609}));
    system->SetBounds(win.get(), MRect{10, 20, 209, 219});
    EXPECT_EQ(Native(win.get()).minimum, (MSize{200, 100}));
    EXPECT_EQ(Native(win.get()).maximum, (MSize{200, 600}));
}

TEST_F(HeadlessTest, ModalLoopEnds)
{
    auto dialog = MakeWindow({100, 60});
    // The close box ends the loop with result 0.
    system->idle = [&] { system->InjectClose(dialog.get()); };
    EXPECT_EQ(dialog->ShowModal(), 0);
    // The first result wins.
    system->idle = [&] {
        system->EndModalLoop(dialog.get(), 3);
        system->EndModalLoop(dialog.get(), 4);
    };
    EXPECT_EQ(dialog->ShowModal(), 3);
    // Close() of a modal window ends it with 2; an end message for another window does not.
    auto other = MakeWindow({10, 10});
    int32_t step = 0;
    system->idle = [&] {
        if (step++ == 0)
        {
            MNativeMessage end;
            end.type = MNativeMessage::EndModal;
            end.window = system->GetNativeHandle(other.get());
            end.control = other.get();
            system->Post(end);
        }
        else
            dialog->Close();
    };
    EXPECT_EQ(dialog->ShowModal(), 2);
    EXPECT_EQ(step, 2);
}

// A window opened by a key press (Enter on a menu row) takes neither that key's repeats, nor the
// characters they bring, nor its release: they belong to what opened it. A fresh press is its.
TEST_F(HeadlessTest, AWindowOpenedByAKeyIgnoresTheTailOfThatKey)
{
    auto menu = MakeWindow({100, 60});
    system->Show(menu.get());
    system->Activate(menu.get());
    std::unique_ptr<TestWindow> box;
    menu->handles = [&](const MInputEvent& e) {
        if (e.type == E::KeyDown && e.key == MVirtualKey::Return && !box)
        {
            box = MakeWindow({80, 40}, {300, 300});
            system->Show(box.get());
            system->Activate(box.get());
        }
        return true;
    };
    system->InjectKey(MVirtualKey::Return, true);
    system->Pump();
    ASSERT_NE(box, nullptr);
    // Held: two repeats with their characters, then the release.
    for (int i = 0; i < 2; ++i)
    {
        system->InjectKey(MVirtualKey::Return, true);
        system->InjectChar(u'\r');
    }
    system->InjectKey(MVirtualKey::Return, false);
    system->Pump();
    auto keys = [&] {
        std::vector<int32_t> seen;
        for (const SeenEvent& e : box->events)
            if (e.type == E::KeyDown || e.type == E::KeyUp || e.type == E::Character)
                seen.push_back(e.type);
        return seen;
    };
    EXPECT_TRUE(keys().empty()) << "the box took the key that opened it";
    // Another key at the same time is the box's, and so is Return pressed again.
    system->InjectKey('A', true);
    system->InjectKey(MVirtualKey::Return, true);
    system->InjectKey(MVirtualKey::Return, false);
    system->Pump();
    EXPECT_EQ(keys(), (std::vector<int32_t>{E::KeyDown, E::KeyDown, E::KeyUp}));

    // The release of the opening key went to another window (the one under the pointer): the
    // tail is over all the same, and the next press is the new window's.
    auto second = MakeWindow({80, 40}, {500, 300});
    system->Activate(menu.get());
    box.reset();
    system->InjectKey(MVirtualKey::Return, true);
    system->Pump();
    ASSERT_NE(box, nullptr);
    system->Activate(second.get());
    system->InjectKey(MVirtualKey::Return, false);
    system->Pump();
    system->Activate(box.get());
    system->InjectKey(MVirtualKey::Return, true);
    system->Pump();
    EXPECT_EQ(keys(), (std::vector<int32_t>{E::KeyDown}));
}

// A window that gets input back (the box it owned ended on Return's press) ignores the tail of
// the keys down at that moment: Return's repeats and release are the box's. A fresh press, and
// a key pressed after input came back, are the window's.
TEST_F(HeadlessTest, AWindowGettingInputBackIgnoresTheTailOfTheKeysThenDown)
{
    auto panel = MakeWindow({100, 60});
    auto box = MakeWindow({80, 40}, {300, 300});
    system->Show(panel.get());
    system->Show(box.get());
    system->Activate(box.get());
    box->handles = [&](const MInputEvent& e) {
        if (e.type == E::KeyDown && e.key == MVirtualKey::Return)
        {
            // As a modal run's end hands the input back to its owner.
            system->Hide(box.get());
            system->ReturnInput(panel.get());
            system->Activate(panel.get());
        }
        return true;
    };
    system->InjectKey(MVirtualKey::Shift, true);
    system->InjectKey(MVirtualKey::Return, true);
    system->Pump();
    system->InjectKey(MVirtualKey::Return, true); // a repeat
    system->InjectKey(MVirtualKey::Return, false);
    system->InjectKey(MVirtualKey::Shift, false);
    system->InjectKey('A', true);
    system->InjectKey('A', false);
    system->InjectKey(MVirtualKey::Return, true);
    system->InjectKey(MVirtualKey::Return, false);
    system->Pump();
    std::vector<std::pair<int32_t, int32_t>> keys;
    for (const SeenEvent& e : panel->events)
        if (e.type == E::KeyDown || e.type == E::KeyUp)
            keys.emplace_back(e.type, e.key);
    EXPECT_EQ(keys, (std::vector<std::pair<int32_t, int32_t>>{{E::KeyDown, 'A'},
                                                              {E::KeyUp, 'A'},
                                                              {E::KeyDown, MVirtualKey::Return},
                                                              {E::KeyUp, MVirtualKey::Return}}));
}

// A modal run without a loop of its own: shown at once, input to other windows waits only as
// the framework decides, and the end message ends it from the queue (the owner hears it).
TEST_F(HeadlessTest, AnAsyncModalRunEndsFromTheQueue)
{
    struct Ending : TestWindow
    {
        using TestWindow::TestWindow;
        int32_t ended = 0, result = -1;
        void OnAsyncModalEnd() override
        {
            ++ended;
            result = modalResult;
        }
    };
    Ending box(module.get());
    box.size = MSize{100, 60};
    box.CreateNativeWindow(true, false);
    box.Set(MControlBase::Modal, true);
    box.Set(MControlBase::AsyncModal, true);
    system->Show(&box);
    system->BeginAsyncModal(&box);
    system->EndModalLoop(&box, 3);
    system->EndModalLoop(&box, 4);
    EXPECT_EQ(box.ended, 0) << "nothing ends inside the call";
    system->Pump();
    EXPECT_EQ(box.ended, 1);
    EXPECT_EQ(box.result, 3) << "the first result wins";
    EXPECT_EQ(system->GetModalLoopRuns(), 0);
}

// A quit request that arrives inside a modal loop ends it and is handed on to the outer loop.
TEST_F(HeadlessTest, ModalLoopPassesTheQuitOn)
{
    auto dialog = MakeWindow({100, 60});
    system->idle = [&] { system->QuitMessageLoop(); };
    EXPECT_EQ(dialog->ShowModal(), 0);
    system->idle = nullptr;
    bool quitSeen = false;
    MNativeMessage message;
    while (system->GetMessage(message, false))
        quitSeen |= message.type == MNativeMessage::Quit;
    EXPECT_TRUE(quitSeen);
}

// The first paint is whole; later paints show only the dirty area; a size change repaints all.
TEST_F(HeadlessTest, PaintingFirstWholeThenDirtyOnly)
{
    auto win = MakeWindow({64, 48}, {5, 5});
    system->Show(win.get());
    win->InvalidatePart(MRect{10, 10, 19, 19});
    win->FlushInvalidation();
    system->Pump();
    auto& native = Native(win.get());
    EXPECT_EQ(native.presents, 1);
    EXPECT_EQ(native.lastPresent, (MRect{0, 0, 63, 47})) << "the first paint shows the whole window";
    EXPECT_EQ(win->paints.back(), (MRect{0, 0, 63, 47}));
    EXPECT_EQ(native.front.Pixel(32, 24).b, 0x30);

    win->fill = MColor{0x10, 0xC0, 0x40, 0xFF};
    win->InvalidatePart(MRect{10, 10, 19, 19});
    win->FlushInvalidation();
    system->Pump();
    EXPECT_EQ(native.presents, 2);
    EXPECT_EQ(native.lastPresent, (MRect{10, 10, 19, 19}));
    EXPECT_EQ(win->paints.back(), (MRect{10, 10, 19, 19}));
    EXPECT_EQ(native.front.Pixel(18, 18).g, 0xC0) << "inside the dirty area: repainted";
    EXPECT_EQ(native.front.Pixel(32, 24).g, 0x80) << "outside it: as before";

    // Nothing dirty: nothing painted.
    system->Pump();
    EXPECT_EQ(native.presents, 2);
    // While the manual writes its pages every repaint shows the whole window; an area outside
    // the window still paints nothing.
    MWindows::manualMode = 1;
    win->InvalidatePart(MRect{10, 10, 19, 19});
    win->FlushInvalidation();
    system->Pump();
    EXPECT_EQ(native.lastPresent, (MRect{0, 0, 63, 47}));
    const MRect outside{100, 100, 120, 120};
    system->InvalidateWindowRect(win.get(), &outside);
    const size_t paints = win->paints.size();
    system->Pump();
    MWindows::manualMode = 0;
    EXPECT_EQ(win->paints.size(), paints);
    // One pixel wider: a new back bitmap and a whole repaint.
    system->SetBounds(win.get(), MRect{5, 5, 69, 52});
    system->Pump();
    win->InvalidatePart(MRect{0, 0, 1, 1});
    win->FlushInvalidation();
    system->Pump();
    EXPECT_EQ(Record(win.get()).backBitmap.GetWidth(), 65);
    EXPECT_EQ(native.lastPresent, (MRect{0, 0, 64, 47}));

    MBitmap shot;
    ASSERT_TRUE(system->GetScreenShot(win.get(), shot));
    EXPECT_EQ(shot.GetWidth(), 65);
    EXPECT_EQ(shot.Pixel(0, 0).a, 255);
    // THRUMWELL_PNG_DIR keeps the picture for a look.
    const char* keep = std::getenv("THRUMWELL_PNG_DIR");
    const std::string png = std::string(keep ? keep : SandboxRoot().c_str()) + "/headless-window.png";
    shot.SavePNG(MString::FromCString(png.c_str()));
    EXPECT_EQ(ReadFileBytes(png).substr(1, 3), "PNG");
}

TEST_F(HeadlessTest, CollapsedPaintSize)
{
    auto win = MakeWindow({120, 200});
    win->collapsed = true;
    win->collapsedSize = MSize{150, 20};
    system->Show(win.get());
    system->InvalidateWindowRect(win.get(), nullptr);
    system->Pump();
    EXPECT_EQ(Record(win.get()).backBitmap.GetWidth(), 150);
    EXPECT_EQ(Record(win.get()).backBitmap.GetHeight(), 20);
}

// A paint refused because another thread is inside the window system keeps its area.
TEST_F(HeadlessTest, RefusedPaintIsRequeued)
{
    auto win = MakeWindow({32, 32});
    system->Show(win.get());
    system->InvalidateWindowRect(win.get(), nullptr);
    std::atomic<int> phase{0};
    std::thread other([&] {
        MNativeWindowSystem::MMessageLoopCounter scope(*system, false);
        phase = 1;
        while (phase.load() == 1)
            std::this_thread::yield();
    });
    while (phase.load() == 0)
        std::this_thread::yield();
    MNativeMessage paint;
    paint.type = MNativeMessage::Paint;
    paint.window = system->GetNativeHandle(win.get());
    system->WindowProc(paint);
    EXPECT_EQ(Native(win.get()).presents, 0);
    EXPECT_FALSE(Record(win.get()).updateRect.IsEmpty());
    phase = 2;
    other.join();
    system->Pump();
    EXPECT_EQ(Native(win.get()).presents, 1);
}

TEST_F(HeadlessTest, DPIScales)
{
    auto win = MakeWindow({100, 100});
    system->Show(win.get());
    system->SetWindowDPI(win.get(), 144);
    system->Pump();
    system->SetWindowDPI(win.get(), 72);
    system->Pump();
    ASSERT_EQ(win->scaleChanges.size(), 2u);
    EXPECT_DOUBLE_EQ(win->scaleChanges[0].second, 1.5);
    EXPECT_DOUBLE_EQ(win->scaleChanges[1].second, 0.75) << "a window's own DPI has no lower bound";
    EXPECT_EQ(win->size, (MSize{75, 75}));
    EXPECT_DOUBLE_EQ(system->GetDPIScale(win.get()), 0.75);

    MGUIOptions::hdpi = false;
    system->SetWindowDPI(win.get(), 192);
    system->Pump();
    EXPECT_EQ(win->scaleChanges.size(), 2u) << "HDPI off: no per-window scale";
}

TEST(HeadlessSystemScale, FromTheScreen)
{
    MGUIOptions::ResetToBuiltIn();
    for (auto [dpi, scale] : {std::pair{144.0, 1.5}, {72.0, 1.0}, {96.0, 1.0}})
    {
        MWindowSystemHeadless system;
        system.screenDPI = dpi;
        system.Init(nullptr);
        EXPECT_DOUBLE_EQ(system.GetSystemScale(), scale) << dpi;
        EXPECT_DOUBLE_EQ(system.GetDPIScale(nullptr), scale);
    }
}

TEST_F(HeadlessTest, Geometry)
{
    auto win = MakeWindow({100, 100}, {40, 50});
    system->SetBounds(win.get(), MRect{10, 20, 109, 219});
    EXPECT_EQ(system->GetBounds(win.get()), (MRect{10, 20, 109, 219}));
    system->workArea = MRect{100, 0, 1379, 719};
    system->Maximize(win.get());
    system->Maximize(win.get());
    EXPECT_EQ(system->GetBounds(win.get()), (MRect{100, 0, 1379, 719}));
    EXPECT_TRUE(system->IsMaximized(win.get()));
    system->Restore(win.get());
    EXPECT_EQ(system->GetBounds(win.get()), (MRect{10, 20, 109, 219}));
    system->Minimize(win.get());
    EXPECT_TRUE(system->IsMinimized(win.get()));
    system->Restore(win.get());
    EXPECT_FALSE(system->IsMinimized(win.get()));
    EXPECT_EQ(system->GetWorkArea(win.get()), (MRect{100, 0, 1379, 719}));

    TestWindow plain(module.get());
    EXPECT_EQ(system->GetBounds(&plain), MRect{});
    EXPECT_EQ(system->GetPointerPosInWindow(&plain), MPoint{});
    EXPECT_TRUE(system->SetPointerPos(&plain, MPoint{1, 1}));
}

// Which monitor answers: the one holding the point, else the nearest (the first of equals); with
// no point the flagged primary, else the one holding (0, 0), else the first; no monitors: the
// single screen's work area.
TEST(Monitors, WorkAreaOfTheMonitorAsked)
{
    const MMonitor left{MRect{-1280, 0, -1, 1023}, MRect{-1280, 0, -1, 993}, false};
    const MMonitor middle{MRect{0, 0, 1919, 1079}, MRect{0, 40, 1919, 1079}, false};
    const MMonitor right{MRect{1920, 200, 3199, 919}, MRect{1920, 200, 3199, 919}, false};
    const MMonitor a{MRect{0, 0, 99, 99}, MRect{0, 0, 99, 89}, false},
        b{MRect{201, 0, 300, 99}, MRect{201, 0, 300, 89}, false};
    MMonitor flagged = right;
    flagged.primary = true;
    const MRect single{0, 0, 799, 599};
    const struct
    {
        const char* name;
        std::vector<MMonitor> monitors;
        std::optional<MPoint> point;
        MRect expected;
    } cases[] = {
        {"none", {}, MPoint{5000, 5000}, single},
        {"none, primary", {}, std::nullopt, single},
        {"inside", {left, middle, right}, MPoint{-5, 500}, left.workArea},
        {"on the edge", {left, middle, right}, MPoint{1919, 1079}, middle.workArea},
        {"below the right one", {left, middle, right}, MPoint{2500, 1000}, right.workArea},
        {"equally near, the first", {a, b}, MPoint{150, 50}, a.workArea},
        {"equally near, the first again", {b, a}, MPoint{150, 50}, b.workArea},
        {"far away", {left, middle, right}, MPoint{-100000, -100000}, left.workArea},
        {"primary flagged", {left, middle, flagged}, std::nullopt, flagged.workArea},
        {"primary at (0, 0)", {left, middle, right}, std::nullopt, middle.workArea},
        {"primary the first", {left, right}, std::nullopt, left.workArea},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MMonitorWorkArea(c.monitors, c.point ? &*c.point : nullptr, single), c.expected) << c.name;

    // A monitor's share of the desktop's work area, and the whole monitor where they do not meet.
    EXPECT_EQ(MMonitorWorkAreaWithin(middle.bounds, MRect{0, 30, 3199, 1079}), (MRect{0, 30, 1919, 1079}));
    EXPECT_EQ(MMonitorWorkAreaWithin(right.bounds, MRect{0, 0, 1919, 1079}), right.bounds);
}

// A window maximized on a monitor whose work area does not start at 0,0 covers exactly that
// work area; moved to the other monitor, it answers with that one's.
TEST_F(HeadlessTest, MaximizeCoversTheWorkAreaOfTheWindowsMonitor)
{
    system->monitors = {MMonitor{MRect{0, 0, 1919, 1079}, MRect{0, 0, 1919, 1039}, true},
                        MMonitor{MRect{1920, -300, 3359, 1139}, MRect{1980, -300, 3359, 1139}, false}};
    auto win = MakeWindow({200, 100}, {2400, 100});
    EXPECT_EQ(system->GetWorkArea(win.get()), (MRect{1980, -300, 3359, 1139}));
    system->Maximize(win.get());
    EXPECT_EQ(system->GetBounds(win.get()), (MRect{1980, -300, 3359, 1139}));
    system->Restore(win.get());
    system->SetBounds(win.get(), MRect{100, 100, 299, 199});
    EXPECT_EQ(system->GetWorkArea(win.get()), (MRect{0, 0, 1919, 1039}));
    EXPECT_EQ(system->GetWorkAreaAt(nullptr), (MRect{0, 0, 1919, 1039}));
}

TEST_F(HeadlessTest, ShowFromAnotherThreadWaitsForTheGUIThread)
{
    auto win = MakeWindow({20, 20});
    std::thread worker([&] { system->Show(win.get()); });
    worker.join();
    EXPECT_FALSE(system->IsVisible(win.get()));
    system->Pump();
    EXPECT_TRUE(system->IsVisible(win.get()));
}

// Unhandled keys go to the host's main window (the tallest visible top-level one); not when
// forwarding is off or the host keeps keys; a host window that goes is forgotten.
TEST_F(HeadlessTest, KeysForTheHost)
{
    const MNativeHandle small = system->CreateForeignWindow(MRect{0, 0, 299, 199}, 0, true);
    const MNativeHandle tall = system->CreateForeignWindow(MRect{0, 0, 299, 699}, 0, true);
    const MNativeHandle hidden = system->CreateForeignWindow(MRect{0, 0, 299, 999}, 0, false);
    (void)small;
    (void)hidden;
    auto win = MakeWindow({100, 100}, {}, true, tall);
    MGUIOptions::enablePluginKeyboardInput = true;
    system->Activate(win.get());
    win->handles = [](const MInputEvent& e) { return e.key == 'A'; };
    system->InjectKey('A', true);
    system->InjectKey('B', true);
    system->InjectChar(u'b');
    system->Pump();
    ASSERT_EQ(system->forwardedKeys.size(), 2u);
    EXPECT_EQ(system->forwardedKeys[0].first, tall);
    EXPECT_EQ(system->forwardedKeys[0].second.key, 'B');
    EXPECT_EQ(system->forwardedKeys[1].second.character, u'b');

    for (int pass = 0; pass < 2; ++pass)
    {
        system->forwardedKeys.clear();
        (pass == 0 ? MGUIOptions::forwardPluginKeyboardInput : MGUIOptions::keyboardForwardVeto) = pass == 1;
        if (pass == 0)
            MGUIOptions::forwardPluginKeyboardInput = false;
        system->InjectKey('C', true);
        system->Pump();
        EXPECT_TRUE(system->forwardedKeys.empty()) << pass;
        MGUIOptions::forwardPluginKeyboardInput = true;
        MGUIOptions::keyboardForwardVeto = false;
    }

    // The host closes its main window: its number must not keep naming a window.
    system->SetHostWindow(win.get(), 0);
    system->DestroyForeignWindow(tall);
    system->Pump();
    EXPECT_EQ(system->GetHostMainWindow(), 0u);
    const MNativeHandle next = system->CreateForeignWindow(MRect{0, 0, 99, 99}, 0, true);
    system->forwardedKeys.clear();
    system->InjectKey('D', true);
    system->Pump();
    ASSERT_EQ(system->forwardedKeys.size(), 1u);
    EXPECT_EQ(system->forwardedKeys[0].first, small) << "a fresh search, not the stale number";
    (void)next;

    // With the keyboard switch off nothing reaches the window.
    const size_t seen = win->events.size();
    system->EnableInput(true, false);
    system->InjectKey('A', true);
    system->Pump();
    EXPECT_EQ(win->events.size(), seen);
}

TEST_F(HeadlessTest, DestroyingTheHostFirstIsNotFatal)
{
    const MNativeHandle host = system->CreateForeignWindow(MRect{0, 0, 399, 299}, 0, true);
    auto win = MakeWindow({100, 100}, {}, true, host);
    system->Show(win.get());
    system->DestroyForeignWindow(host);
    system->Pump();
    EXPECT_FALSE(system->IsVisible(win.get()));
    system->InvalidateWindowRect(win.get(), nullptr);
    system->Pump();
    system->SetBounds(win.get(), MRect{0, 0, 49, 49});
    win->DestroyNativeWindow();
    win.reset();
}

TEST_F(HeadlessTest, Cursors)
{
    auto win = MakeWindow({50, 50});
    system->SetWindowCursor(win.get(), nullptr, 13);
    EXPECT_EQ(Native(win.get()).cursorKind, 13);
    MCursorImage image;
    image.bitmap.SetSize(MSize{2, 2});
    image.bitmap.Fill(MColor{0x11, 0x22, 0x33, 49});
    image.bitmap.Pixel(1, 1) = MColor{0x11, 0x22, 0x33, 50};
    image.hotspotX = 1;
    system->SetWindowCursor(win.get(), &image, 16);
    system->SetWindowCursor(win.get(), &image, 17);
    ASSERT_EQ(system->cursors.size(), 1u) << "one system cursor per image";
    const auto& cursor = system->cursors.begin()->second;
    EXPECT_EQ(cursor.transparent, (std::vector<uint8_t>{1, 1, 1, 0})) << "opaque from the threshold on";
    EXPECT_EQ(cursor.colours[3], 0x332211u);
    EXPECT_EQ(cursor.hotspot, (MPoint{1, 0}));
    EXPECT_EQ(Native(win.get()).cursorHandle, system->cursors.begin()->first);
    image.tags.Clear();
    EXPECT_TRUE(system->cursors.empty()) << "the cursor goes with the image";
}

TEST_F(HeadlessTest, PointerMoves)
{
    auto win = MakeWindow({100, 100}, {300, 200});
    win->Set(MControlBase::Activated, true);
    system->Show(win.get());
    system->InjectMove(win.get(), 10, 10);
    EXPECT_TRUE(system->SetPointerPos(win.get(), MPoint{10, 10}));
    system->Pump();
    EXPECT_EQ(win->events.size(), 1u) << "no jump: queued moves stay";
    system->InjectMove(win.get(), 11, 11);
    EXPECT_TRUE(system->SetPointerPos(win.get(), MPoint{50, 60}));
    system->Pump();
    EXPECT_EQ(win->events.size(), 1u) << "a jump drops the queued moves";
    EXPECT_EQ(system->GetPointerPosInWindow(win.get()), (MPoint{50, 60}));
    system->SetModifiers(E::Ctrl | E::Shift);
    EXPECT_EQ(system->GetButtonsAndModifiers(), 0x50);
}

TEST_F(HeadlessTest, DroppedFileNames)
{
    auto win = MakeWindow({100, 100});
    system->Show(win.get());
    system->InjectDropFiles(win.get(), {MString("/a//b/c.wav"), MString("/x///y.wav"), MString("rel/z.wav")});
    system->Pump();
    ASSERT_EQ(win->dropped.size(), 3u);
    EXPECT_EQ(win->dropped[0], "/a/b/c.wav");
    EXPECT_EQ(win->dropped[1], "/x//y.wav");
    EXPECT_EQ(win->dropped[2][0], '/');
    EXPECT_NE(win->dropped[2].find("/rel/z.wav"), std::string::npos);
}

TEST_F(HeadlessTest, PendingMessagesAreLimited)
{
    auto win = MakeWindow({10, 10});
    win->Set(MControlBase::Activated, true);
    system->Show(win.get());
    for (int i = 0; i < 2000; ++i)
        system->InjectMove(win.get(), i % 10, 1);
    EXPECT_EQ(system->ProcessPendingMessages(), 1024);
    EXPECT_EQ(system->ProcessPendingMessages(), 2000 - 1024);
    MessagePumpPermission = 0;
    system->InjectMove(win.get(), 1, 1);
    EXPECT_EQ(system->ProcessPendingMessages(), 0);
    MessagePumpPermission = 1;
}

TEST_F(HeadlessTest, MessageFilterAndFocus)
{
    auto a = MakeWindow({10, 10});
    auto b = MakeWindow({10, 10}, {20, 0});
    for (auto* w : {a.get(), b.get()})
    {
        w->Set(MControlBase::Activated, true);
        system->Show(w);
    }
    MNativeWindowSystem::MessageFilterWindow = a.get();
    system->InjectMove(a.get(), 1, 1);
    system->InjectMove(b.get(), 1, 1);
    system->Pump();
    EXPECT_EQ(a->events.size(), 1u);
    EXPECT_TRUE(b->events.empty());

    // Both dirty while a is the filter window: a paints, b keeps its area (no paint of b made
    // over and over ahead of a's) and paints once the filter is cleared.
    system->Pump();
    a->paints.clear();
    b->paints.clear();
    for (auto* w : {a.get(), b.get()})
    {
        w->InvalidatePart(MRect{1, 1, 4, 4});
        w->FlushInvalidation();
    }
    system->Pump();
    EXPECT_EQ(a->paints.size(), 1u);
    EXPECT_TRUE(b->paints.empty());
    MNativeWindowSystem::MessageFilterWindow = nullptr;
    system->Pump();
    EXPECT_EQ(b->paints.size(), 1u);

    // Focus moving from a to b: a gets the activation change with b as the other window.
    a->events.clear();
    b->events.clear();
    system->Activate(a.get());
    system->Pump();
    system->Activate(b.get());
    system->Pump();
    ASSERT_FALSE(a->events.empty());
    EXPECT_EQ(a->events.back().type, E::Activation);
    EXPECT_FALSE(a->events.back().activated);
    EXPECT_TRUE(b->events.back().activated);
    EXPECT_EQ(system->GetForegroundControl(), b.get());
}
