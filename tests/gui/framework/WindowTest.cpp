// Top-level windows, popups and menu lists: modal runs and their results, modality, closing on
// deactivation, the quiet period after a popup, the context menu and submenus.

#include "support/gui/RecordingGUIServices.h"
#include "support/gui/ScriptedSteps.h"
#include "GuiFixture.h"

#include "core/errors/MException.h"
#include "gui/controls/MStandardControls.h"
#include "gui/controls/menus/MPopupMenuList.h"
#include "gui/framework/popup/MPopupWindow.h"
#include "graphics/raster/MBitmap.h"
#include "windowing/manager/MWindows.h"

#include <functional>

using namespace thrumwell::test;

class WindowTest : public GuiTest
{
protected:
    void SetUp() override
    {
        GuiTest::SetUp();
        win = MakeWindow("Main", MSize{400, 300}, MPoint{100, 100});
        child = MakeChild(win, "Child", MRect{20, 20, 119, 59});
        win->Show();
        system->Pump();
    }
    // Runs the steps one per idle call of a modal loop, or with PlaySteps for a window shown
    // without a loop of its own.
    void Steps(std::vector<std::function<void()>> steps) { m_script.Set(*system, std::move(steps)); }
    void PlaySteps() { m_script.Play(*system); }
    MNativeHandle Handle(MControl* w) { return system->GetNativeHandle(w); }
    MControl* MakeDialog(MControl* owner, const char* id)
    {
        auto* dialog = new MControl(root.get(), MString::FromCString(id));
        windows.emplace_back(dialog);
        dialog->SetFlag(MControl::AutoSaveState, false);
        dialog->CreateWindow(owner, MString::FromCString(id), 1, MPoint{200, 200}, MSize{200, 100}, false);
        dialog->minimalClientSize = MSize{200, 100};
        return dialog;
    }

    MControl* win = nullptr;
    MControl* child = nullptr;

private:
    ScriptedSteps m_script;
};

TEST_F(WindowTest, ShowModalGivesTheFirstResultAndGivesTheOwnerBackItsActivation)
{
    MControl* dialog = MakeDialog(win, "Dialog");
    EXPECT_EQ(dialog->GetOwner(), win);
    Steps({[&] {
        EXPECT_EQ(system->GetFocus(), Handle(dialog));
        dialog->EndModal(1);
        dialog->EndModal(2);
    }});
    EXPECT_EQ(dialog->ShowModal(), 1);
    EXPECT_FALSE(dialog->Is(MControl::Visible));
    EXPECT_FALSE(Native(dialog).visible);
    system->Pump();
    EXPECT_EQ(system->GetFocus(), Handle(win));

    dialog->SetFlag(MControl::CloseOnEscape, true);
    Steps({[&] { system->InjectKey(MVirtualKey::Escape, true); }});
    EXPECT_EQ(dialog->ShowModal(), 2);

    // Through the close button, and without a native window at all.
    Steps({[&] { dialog->OnCloseButton(); }});
    EXPECT_EQ(dialog->ShowModal(), 2);
    MControl* bare = new MControl(root.get(), MString("Bare"));
    windows.emplace_back(bare);
    EXPECT_EQ(bare->ShowModal(), 2);
}

TEST_F(WindowTest, AModalDialogBlocksItsOwnerChain)
{
    MControl* dialog = MakeDialog(win, "Dialog");
    int32_t ownerPresses = 0;
    struct Counter : MEventTarget
    {
        int32_t* count;
        void OnPress(MTwoValueEventPayload*) { ++*count; }
    } counter;
    counter.count = &ownerPresses;
    child->SetFlag(MControl::Clickable, true);
    child->pressEvent.Connect(&counter, &Counter::OnPress);
    Steps({[&] {
               EXPECT_FALSE(win->IsInputAllowed());
               EXPECT_TRUE(dialog->IsInputAllowed());
               system->InjectButton(win, 0, true, 30, 30);
               system->InjectButton(win, 0, false, 30, 30);
               system->InjectFocus(Handle(win)); // the desktop gives the owner the focus
           },
           [&] {
               Deliver();
               EXPECT_EQ(ownerPresses, 0);
               EXPECT_EQ(system->GetFocus(), Handle(dialog)); // taken back at once
               dialog->EndModal(1);
           }});
    EXPECT_EQ(dialog->ShowModal(), 1);
    EXPECT_TRUE(win->IsInputAllowed());
}

TEST_F(WindowTest, PopupClosesOnDeactivationButNotWhileItsOwnWindowShows)
{
    auto* popup = new MPopupWindow(win, MString("Popup"));
    windows.emplace_back(popup);
    popup->size = MSize{120, 80};
    auto* owned = MakeDialog(popup, "Owned");
    Steps({[&] {
               owned->Show();
               system->SetTime(MWindowSystemHeadless::FakeNow() + 150);
               system->InjectFocus(Handle(win));
           },
           [&] {
               EXPECT_EQ(popup->modalResult, 0); // its owned window was shown
               owned->Hide();
               system->InjectFocus(Handle(popup));
           },
           [&] { system->InjectFocus(Handle(win)); }});
    popup->PlaceAtCursor();
    EXPECT_EQ(popup->ShowModal(), 2);

    // The click that closed it is not dispatched to the owner within 100 ms.
    PointerLog log;
    child->clickEvent.Connect(&log, &PointerLog::OnClick);
    const int64_t hidden = MWindowSystemHeadless::FakeNow();
    system->SetTime(hidden + 50);
    system->InjectButton(win, 0, true, 30, 30);
    system->InjectButton(win, 0, false, 30, 30);
    system->Pump();
    Deliver();
    EXPECT_TRUE(log.clicks.empty());
    system->SetTime(hidden + 150);
    system->InjectButton(win, 0, true, 30, 30);
    system->InjectButton(win, 0, false, 30, 30);
    system->Pump();
    Deliver();
    EXPECT_EQ(log.clicks.size(), 1u);
}

TEST_F(WindowTest, PopupAtTheCursorStaysOnTheWorkArea)
{
    auto* popup = new MPopupWindow(win, MString("Popup"));
    windows.emplace_back(popup);
    struct Case
    {
        MPoint pointer;
        MSize size;
        MPoint expected;
    } cases[] = {
        {MPoint{500, 400}, MSize{120, 80}, MPoint{500, 400}},
        {MPoint{1900, 1030}, MSize{120, 80}, MPoint{1800, 960}}, // work area 1920 x 1040
        {MPoint{300, 300}, MSize{2500, 1200}, MPoint{0, 0}},
    };
    for (const Case& c : cases)
    {
        system->PointerTo(c.pointer);
        popup->size = c.size;
        const MPoint at = MPopupWindow::PlaceAtPointer(popup);
        EXPECT_EQ(at.x, c.expected.x);
        EXPECT_EQ(at.y, c.expected.y);
    }
}

TEST_F(WindowTest, ContextMenuOffersHelpForControlsWithAHelpText)
{
    MStandardControls::Install(); // the menu is a standard control
    child->SetHelp(MString("Sets the gain."));
    system->PointerTo(MPoint{150, 150});
    Steps({[&] {
        system->InjectKey(MVirtualKey::Down, true);
        system->InjectKey(MVirtualKey::Return, true);
    }});
    Send(win, MInputEvent::RightDown, 30, 30);
    EXPECT_EQ(Send(win, MInputEvent::RightUp, 30, 30), 1);
    PlaySteps();
    ASSERT_EQ(module->helpFor.size(), 1u);
    EXPECT_EQ(module->helpFor[0], child);

    // Dismissed: nothing opens.
    Steps({[&] { system->InjectKey(MVirtualKey::Escape, true); }});
    Send(win, MInputEvent::RightDown, 30, 30);
    Send(win, MInputEvent::RightUp, 30, 30);
    PlaySteps();
    EXPECT_EQ(module->helpFor.size(), 1u);

    // A control with its own right-click handler gets no menu (the script would fail).
    PointerLog log;
    child->rightClickEvent.Connect(&log, &PointerLog::OnClick);
    Steps({});
    Send(win, MInputEvent::RightDown, 30, 30);
    Send(win, MInputEvent::RightUp, 30, 30);
    Deliver();
    EXPECT_EQ(log.clicks.size(), 1u);
}

TEST_F(WindowTest, SubmenusOpenBesideTheirItemAndCloseWithTheHighlight)
{
    MPopupMenuList menu(win, MString());
    auto* submenu = new MPopupMenuList(&menu, MString());
    submenu->AddItem(new MListItem(MString("Inner"), MString(), -1, 7));
    auto* other = new MPopupMenuList(&menu, MString());
    other->AddItem(new MListItem(MString("Other"), MString(), -1, 8));
    menu.AddItem(new MListItem(MString("One"), MString(), -1, 1))->SetSubmenu(submenu, true);
    menu.AddItem(new MListItem(MString("Two"), MString(), -1, 2));
    MListItem* inactive = menu.AddItem(new MListItem(MString("Three"), MString(), -1, 3));
    inactive->SetSubmenu(other, true);
    inactive->SetEnabled(false);
    menu.Show(); // at the pointer, measured
    menu.position = MPoint{300, 200};
    menu.ApplyNativeGeometry();
    system->Pump();

    menu.SetHighlight(0);
    system->Pump();
    EXPECT_EQ(menu.GetOpenSubmenu(), submenu);
    EXPECT_TRUE(Native(submenu).visible);
    EXPECT_EQ(submenu->position.x, 300 + menu.size.width);
    EXPECT_EQ(submenu->position.y, 200);
    EXPECT_EQ(system->GetFocus(), Handle(&menu)); // the keyboard stays with the menu
    EXPECT_EQ(menu.modalResult, 0);               // and opening it did not close the menu

    menu.SetHighlight(1);
    EXPECT_EQ(menu.GetOpenSubmenu(), nullptr);
    EXPECT_FALSE(Native(submenu).visible);
    menu.SetHighlight(2);
    EXPECT_EQ(menu.GetOpenSubmenu(), nullptr);

    // Near the right edge the submenu moves into the work area.
    menu.position = MPoint{1919 - menu.size.width + 1, 200};
    menu.ApplyNativeGeometry();
    system->Pump();
    menu.SetHighlight(0);
    system->Pump();
    EXPECT_EQ(submenu->position.x + submenu->size.width - 1, 1919);

    // Choosing in the submenu ends the top menu with the item's value.
    submenu->Choose(0);
    EXPECT_EQ(menu.GetChosenValue(), 7);
    EXPECT_EQ(menu.modalResult, 1);
}

// Ctrl+Shift+right click on the caption panel hands the window to the screenshot saver (the
// manual writer's); without both keys, or without a saver, nothing happens. The picture is taken
// in screenshot mode, which ends with it.
TEST_F(WindowTest, CaptionPanelGestureSavesTheWindowsScreenshot)
{
    MControl* win = MakeWindow("Shot", MSize{120, 80});
    MControl* child = MakeChild(win, "Child", MRect{10, 10, 40, 30});
    // On the screen, as a window the user right-clicks is: one never shown has no picture yet.
    win->Show();
    system->Pump();
    static std::vector<MControl*> saved;
    static bool took;
    took = false;
    saved.clear();
    TestGUIServices().Reset();
    TestGUIServices().saveScreenshot = [](MControl* window) {
        saved.push_back(window);
        MBitmap picture;
        took = window->TakeScreenshot(picture);
    };
    system->SetModifiers(MInputEvent::Ctrl);
    child->OnCaptionPanelRightClick(nullptr);
    EXPECT_TRUE(saved.empty());
    system->SetModifiers(MInputEvent::Ctrl | MInputEvent::Shift);
    child->OnCaptionPanelRightClick(nullptr);
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved[0], win);
    EXPECT_TRUE(took);
    EXPECT_EQ(MWindows::Instance.load()->GetForcedCursor(), -1);
    TestGUIServices().Reset();
    system->SetModifiers(0);
}

// A screenshot is the window's picture at its size, or false with the reason a user is told.
TEST_F(WindowTest, AScreenshotThatCannotBeTakenSaysWhy)
{
    auto* bare = new MControl(root.get(), MString("Bare")); // never given a window
    windows.emplace_back(bare);
    MControl* hidden = MakeWindow("Hidden", MSize{60, 40});
    MControl* shown = MakeWindow("Shown", MSize{120, 80});
    shown->Show();
    system->Pump();
    struct Case
    {
        MControl* window;
        const char* why; // "" when the picture is taken
    } cases[] = {
        {bare, "The screenshot could not be taken: the window is not on the screen."},
        {hidden, "The screenshot could not be taken: the window shows no pixels (it has no size or was never "
                 "shown)."},
        {shown, ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(Str(c.window->GetId()));
        MBitmap picture;
        MString why;
        EXPECT_EQ(c.window->TakeScreenshot(picture, &why), *c.why == 0);
        EXPECT_EQ(Str(why), c.why);
        if (*c.why == 0)
        {
            EXPECT_EQ(picture.GetWidth(), 120);
            EXPECT_EQ(picture.GetHeight(), 80);
        }
    }
}

TEST(MenuItems, CaptionsEscapeNamesAndItemSourcesClampMoves)
{
    const std::string plain =
        Str(MListItem::BuildCaption(MString("Kick & <Snare>"), MString("a<b"), -1, false, false));
    EXPECT_NE(plain.find("<b>Kick &amp; &lt;Snare&gt;</b>"), std::string::npos) << plain;
    EXPECT_NE(plain.find("<alpha value=128>a&lt;b</td>"), std::string::npos) << plain;
    EXPECT_NE(plain.find("<center></center>"), std::string::npos); // icon -1: an empty cell
    const std::string marked =
        Str(MListItem::BuildCaption(MString("T"), MString("<i>x</i>"), 30, true, true));
    EXPECT_NE(marked.find("<b><b>T</b></b>"), std::string::npos) << marked;
    EXPECT_NE(marked.find("<i>x</i>"), std::string::npos);
    EXPECT_NE(marked.find("<img icon=help align=center valign=center>"), std::string::npos) << marked;

    MMenuItemStore items(true);
    for (int32_t i = 0; i < 4; ++i)
        items.Add(new MListItem(MString(), MString(), -1, i));
    auto order = [&] {
        std::string text;
        for (int32_t i = 0; i < items.GetCount(); ++i)
            text += char('0' + items.GetMenuItem(i)->GetValue());
        return text;
    };
    items.MoveItem(0, 99);
    EXPECT_EQ(order(), "1230");
    items.MoveItem(3, -5);
    EXPECT_EQ(order(), "0123");
    items.MoveItem(2, 2);
    EXPECT_EQ(order(), "0123");
    EXPECT_EQ(items.GetMenuItem(4), nullptr);
    EXPECT_EQ(items.IndexOf(items.GetItem(2)), 2);

    MListItem item(MString(), MString(), -1, 0);
    item.SetCheck(0x03);
    EXPECT_EQ(item.GetState(), 0x03 | 0x04 | 0x20);
    item.SetEnabled(false);
    item.SetSelected(true);
    EXPECT_EQ(item.GetState(), 0x03 | 0x08 | 0x20);
}
