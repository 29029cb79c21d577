// List boxes and their items: multi-selection, reordering, columns, keys, pending reveals,
// window state by caption text, described lists; the list item rows and stores.

#include "ControlsFixture.h"
#include "HeadlessFixture.h"

#include "graphics/raster/MAlphaMask.h"
#include "gui/controls/lists/MListBox.h"
#include "gui/controls/lists/MListItemStores.h"
#include "gui/controls/scrolling/MScrollBar.h"
#include "storage/settings/MXMLItem.h"
#include "support/TextAndStreams.h"

#include <memory>
#include <string>

using namespace thrumwell::test;

namespace
{
// A row of a fixed caption size (an alpha mask caption), named for window states.
class SizedItem : public MListItemInterface
{
public:
    SizedItem(const char* name, MSize size) : m_name(MString::FromCString(name))
    {
        // The mask must have its size before the caption is made from its address. It is a member
        // of the row, so the pixels a caption refers to live exactly as long as the row.
        m_mask.SetSize(size);
        m_caption = MCaptionRef::FromMask(&m_mask, 0, 0);
    }
    // The width and the control are ignored, so a row reports the same height in every layout.
    // With the 20-pixel masks of the tests, row i starts at pixel i * 20 of a single-column list.
    int32_t GetHeight(MControl*, int32_t, int32_t) override { return m_mask.GetHeight(); }
    MCaptionRef GetCaption(MControl*, int32_t) override { return m_caption; }
    bool HasText() const override { return true; }
    MString GetText() const override { return m_name; }

private:
    MString m_name;
    MAlphaMask m_mask;
    MCaptionRef m_caption;
};

// MakeList must run before the helpers, which read a laid-out list. Selected and Order write one
// character per row, so a whole state is compared in one check and a failure prints both strings.
struct ListFixture : HeadlessTest
{
    // A list of n rows of 20 pixels in a window, laid out at the given size.
    MListBox* MakeList(int32_t n, MSize size, bool multi, int32_t captionWidth = 40)
    {
        // 40 pixels of slack in each direction let a list placed at 0, 0 fit the window whole.
        win = MakeWindow("Lists", MSize{size.width + 40, size.height + 40});
        auto* list = new MListBox(win, MString("List"));
        auto* store = new MListItemStore(true);
        for (int32_t i = 0; i < n; ++i)
            store->Add(new SizedItem(("Item " + std::to_string(i)).c_str(), MSize{captionWidth, 20}));
        list->SetItemSource(store, true);
        if (multi)
            list->listBoxFlags |= MListBox::MultiSelect;
        // Position, size and the fixed size flag are set before the window is shown and pumped.
        // The explicit UpdatePosition afterwards is what lets the tests read clientRect, row
        // rectangles and the scroll bar straight after this call.
        list->position = MPoint{0, 0};
        list->size = size;
        list->SetFlag(MControl::FixedSize, true);
        win->Show();
        system->Pump();
        list->UpdatePosition();
        return list;
    }
    // Character i stands for row i: "0001111100" means that rows 3 to 7 of ten are selected.
    std::string Selected(MListBox* list)
    {
        std::string text;
        for (int32_t i = 0; i < list->GetCount(); ++i)
            text += list->GetItem(i)->GetSelected() ? '1' : '0';
        return text;
    }
    // Takes the last character of each caption, so rows stay distinguishable up to ten of them;
    // "Item 12" would read as 2, just like "Item 2".
    std::string Order(MListBox* list)
    {
        std::string text;
        for (int32_t i = 0; i < list->GetCount(); ++i)
            text += Str(list->GetItem(i)->GetText()).back();
        return text;
    }
    // A click on a row (window coordinates of the list's rows).
    void Click(MListBox* list, int32_t index, uint8_t state = 0)
    {
        // The rectangle is asked for at each click, so a row that has been scrolled or moved is
        // hit where it lies now. Press and release share one event, hence the same point and
        // modifiers, and go straight to the list without passing through the system's input queue.
        const MRect r = list->GetItemRect(index);
        MInputEvent e = Input(MInputEvent::LeftDown, list->windowPosition.x + r.left + 2,
                              list->windowPosition.y + r.top + 2, state);
        list->OnEvent(e);
        e.type = MInputEvent::LeftUp;
        list->OnEvent(e);
    }
    // Set by MakeList; a test that makes several lists finds the window of the last one here.
    MControl* win = nullptr;
};
} // namespace

TEST_F(ListFixture, GeometryFollowsTheRowsAndTheScrollBar)
{
    MListBox* list = MakeList(10, MSize{200, 100}, false);
    // Everything below derives from this height: 10 rows of 20 pixels give 200 pixels, numbered 0
    // to 199, so the scroll maximum is 199. Edges of rectangles are inclusive, which is why a page
    // is bottom - top + 1 and a row that does not exist gets right and bottom of -1.
    ASSERT_EQ(list->GetItemHeight(), 20);
    EXPECT_EQ(list->GetItemRect(1).top, list->clientRect.top + 20);
    EXPECT_EQ(list->GetItemRect(10), (MRect{0, 0, -1, -1}));
    EXPECT_EQ(list->GetScrollBar()->GetMaximum(), 199);
    EXPECT_EQ(list->GetScrollBar()->GetPage(), list->clientRect.bottom - list->clientRect.top + 1);
    // This point is relative to the list, not to the window. It lies 65 pixels below the top of
    // the client area, and 65 / 20 is row 3 while nothing is scrolled.
    const MPoint inRow3{list->clientRect.left + 3, list->clientRect.top + 3 * 20 + 5};
    EXPECT_EQ(list->GetItemAtPoint(inRow3), 3);

    // Row 9 comes into view at the bottom; one pixel below the page still counts as visible.
    list->EnsureRowVisible(9);
    // With a page of 100 the position is 99, so pixels 99 to 198 are shown and pixel 199, the
    // bottom line of row 9, is the one below the page.
    EXPECT_EQ(list->GetScrollBar()->GetPosition(), 199 - list->GetScrollBar()->GetPage());
    const int32_t p = list->GetScrollBar()->GetPosition();
    // A second request for the same row must not scroll by that one missing pixel, or the list
    // would creep on repeated calls.
    list->EnsureRowVisible(9);
    EXPECT_EQ(list->GetScrollBar()->GetPosition(), p);
    // The same point now means another row: 65 + 99 = 164, and 164 / 20 is row 8.
    EXPECT_EQ(list->GetItemAtPoint(inRow3), (3 * 20 + 5 + p) / 20);
}

TEST_F(ListFixture, ShiftClickSelectsFromTheAnchorAndCtrlToggles)
{
    MListBox* list = MakeList(10, MSize{200, 220}, true);
    Click(list, 7);
    EXPECT_EQ(list->GetAnchor(), 7);
    // The range runs backwards from the anchor at 7 to the clicked row 3. The current row moves to
    // 3 while the anchor stays, so a further Shift click would again start from 7.
    Click(list, 3, MInputEvent::Shift);
    EXPECT_EQ(Selected(list), "0001111100");
    EXPECT_EQ(list->GetAnchor(), 7);
    EXPECT_EQ(list->GetSelectedIndex(), 3);
    // Ctrl adds row 9 and leaves the range alone; a plain click would not keep it.
    Click(list, 9, MInputEvent::Ctrl);
    EXPECT_EQ(Selected(list), "0001111101");

    // Ctrl+A selects everything; a click on the current, selected row then clears it all.
    MInputEvent a = Input(MInputEvent::KeyDown, 0, 0, MInputEvent::Ctrl, 'A');
    list->OnEvent(a);
    EXPECT_EQ(Selected(list), "1111111111");
    // The row is asked from the list because the clearing depends on hitting the current row while
    // it is selected.
    Click(list, list->GetSelectedIndex());
    EXPECT_EQ(Selected(list), "0000000000");
    // Esc clears a multi-selection too.
    Click(list, 2);
    // Row 2 was selected just before so that there is something to clear; otherwise the string of
    // zeros would prove nothing. The result 1 means that the list used the key itself.
    MInputEvent esc = Input(MInputEvent::KeyDown, 0, 0, 0, MVirtualKey::Escape);
    EXPECT_EQ(list->OnEvent(esc), 1);
    EXPECT_EQ(Selected(list), "0000000000");
}

TEST_F(ListFixture, DraggingSelectedItemsMovesThemTogether)
{
    MListBox* list = MakeList(8, MSize{200, 200}, true);
    list->listBoxFlags |= MListBox::ItemsMovable;
    struct Log : MEventTarget
    {
        // Each pair holds the row an item leaves and the row it goes to. The two lists are kept
        // apart because one event comes during the drag and the other after the release.
        std::vector<std::pair<int64_t, int64_t>> moving, moved;
        void Moving(MTwoValueEventPayload* p) { moving.emplace_back(p->value1, p->value2); }
        void Moved(MTwoValueEventPayload* p) { moved.emplace_back(p->value1, p->value2); }
    } log;
    list->onItemMoving.Connect(&log, &Log::Moving);
    list->onItemMoved.Connect(&log, &Log::Moved);
    Click(list, 2);
    Click(list, 5, MInputEvent::Ctrl);
    // Press on row 5, drag to row 4, release.
    const MRect r5 = list->GetItemRect(5), r4 = list->GetItemRect(4);
    const MPoint at = list->windowPosition;
    // The press carries no Ctrl and hits a row that is already selected. Row 2 has to stay
    // selected through it, or row 5 would travel alone.
    MInputEvent e = Input(MInputEvent::LeftDown, at.x + 5, at.y + r5.top + 5);
    list->OnEvent(e);
    e = Input(MInputEvent::Move, at.x + 5, at.y + r4.top + 5, MInputEvent::LeftButton);
    list->OnEvent(e);
    // Starting from 01234567, moving 2 up one place gives 02134567, and moving 5 up gives
    // 02135467. The selection travels with the items, from rows 2 and 5 to rows 1 and 4.
    EXPECT_EQ(Order(list), "02135467"); // 2 -> 1, 5 -> 4
    EXPECT_EQ(Selected(list), "01001000");
    // One event is sent for the step although two items moved; it names the row under the pointer.
    // It has to be there before the release.
    ASSERT_EQ(log.moving.size(), 1u);
    EXPECT_EQ(log.moving[0], (std::pair<int64_t, int64_t>{5, 4}));
    e = Input(MInputEvent::LeftUp, at.x + 5, at.y + r4.top + 5);
    list->OnEvent(e);
    Deliver();
    ASSERT_EQ(log.moved.size(), 1u);
    EXPECT_EQ(log.moved[0], (std::pair<int64_t, int64_t>{5, 4}));
    EXPECT_FALSE(list->IsReordering());
}

TEST_F(ListFixture, ColumnsFromTheWidestCaptionAndPagesAcrossColumns)
{
    // 20 items of 80 pixels in a 410-pixel client: 410 / 100 = 4 columns of 102.
    MListBox* list = MakeList(20, MSize{410, 100}, false, 80);
    const int32_t client = list->clientRect.right - list->clientRect.left + 1;
    // The client width before this call is what the correction below starts from. A client of 390,
    // for example, would widen the list by 20.
    list->Actualise();
    // The scroll bar takes its part of the width: widen the list so the client is 410.
    list->size.width += 410 - client;
    list->UpdatePosition();
    // An assertion, since the column numbers below hold for a client of exactly 410 pixels: 410 /
    // 4 is 102, with 2 pixels left over.
    ASSERT_EQ(list->clientRect.right - list->clientRect.left + 1, 410);
    list->listBoxFlags |= MListBox::ComputeColumnCount;
    list->Actualise();
    EXPECT_EQ(list->GetColumnCount(), 4);
    EXPECT_EQ(list->GetColumnWidth(), 102);
    EXPECT_EQ(list->GetItemRect(5).left, list->clientRect.left + 102);

    // The width would again hold four columns, but there are never more columns than items here:
    // one row gives one column.
    MListBox* single = MakeList(1, MSize{410, 100}, false, 80);
    single->listBoxFlags |= MListBox::ComputeColumnCount;
    single->Actualise();
    EXPECT_EQ(single->GetColumnCount(), 1);

    // Two columns, a 100-pixel page of 20-pixel rows: Page Down moves by 5 rows of 2.
    MListBox* two = MakeList(40, MSize{200, 100}, false);
    two->columnCount = 2;
    two->Actualise();
    // The distance of Page Down comes from this page: 100 / 20 is 5 lines, times 2 columns is 10
    // items.
    ASSERT_EQ(two->GetScrollBar()->GetPage(), 100);
    MInputEvent down = Input(MInputEvent::KeyDown, 0, 0, 0, MVirtualKey::Next);
    two->OnEvent(down);
    EXPECT_EQ(two->GetSelectedIndex(), 10);
}

TEST_F(ListFixture, EventsAndKeysOfASingleSelectionList)
{
    MListBox* list = MakeList(5, MSize{200, 120}, false);
    Counter changes;
    list->onSelectionChanged.Connect(&changes, &Counter::Hit);
    // Three calls, one event: a repeated index and an index beyond the five rows must neither
    // change the selection nor notify.
    list->SetSelectedIndex(MIntBinding::Value(2), true);
    list->SetSelectedIndex(MIntBinding::Value(2), true); // the current one: nothing
    list->SetSelectedIndex(MIntBinding::Value(9), true); // out of range: nothing
    Deliver();
    EXPECT_EQ(changes.count, 1);

    // A shared index: the list refers to an outside integer.
    int32_t shared = 4;
    // The list keeps referring to the integer, so writing to it moves the selection without any
    // call on the list. From here on, row 1 is current, which the check box steps below rely on.
    list->SetSelectedIndex(MIntBinding::Outside(&shared), false);
    EXPECT_EQ(list->GetSelectedIndex(), 4);
    shared = 1;
    EXPECT_EQ(list->GetSelectedIndex(), 1);

    // Enter without check boxes and without activation handlers goes on to the base.
    MInputEvent enter = Input(MInputEvent::KeyDown, 0, 0, 0, MVirtualKey::Return);
    // This must come before the handler is connected: the same key returns 0, for not used,
    // without a handler and 1 with one.
    EXPECT_EQ(list->OnEvent(enter), 0);
    Counter activations;
    list->onActivate.Connect(&activations, &Counter::Hit);
    EXPECT_EQ(list->OnEvent(enter), 1);
    Deliver();
    EXPECT_EQ(activations.count, 1);

    // With check boxes Enter checks the current row; a third state unchecks.
    list->SetItemChecks(true);
    EXPECT_EQ(list->OnEvent(enter), 1);
    EXPECT_EQ(list->GetItem(1)->GetCheck(), 1);
    // State 2 is the third state. Toggling from it goes to 0, not to 1, so it counts as checked.
    list->SetItemCheck(1, 2, false);
    list->ToggleCheck(1, false);
    EXPECT_EQ(list->GetItem(1)->GetCheck(), 0);

    MInputEvent end = Input(MInputEvent::KeyDown, 0, 0, 0, MVirtualKey::End);
    list->OnEvent(end);
    EXPECT_EQ(list->GetSelectedIndex(), 4);
    MInputEvent up = Input(MInputEvent::KeyDown, 0, 0, 0, MVirtualKey::Up);
    list->OnEvent(up);
    EXPECT_EQ(list->GetSelectedIndex(), 3);
}

TEST(ListBoxWithoutWindow, RevealsWaitForTheRowHeightAndEmptyListsPassEverythingOn)
{
    ControlsWindow w;
    auto* list = new MListBox(w.window, MString("L"));
    auto* store = new MListItemStore(true);
    for (int32_t i = 0; i < 30; ++i)
        store->Add(new SizedItem("x", MSize{30, 20}));
    list->SetItemSource(store, true);
    // The list has no size yet, so the row cannot be turned into a scroll position. It is
    // remembered, and the layout below carries out the reveal and resets the pending row to -1.
    list->EnsureRowVisible(25);
    EXPECT_EQ(list->GetPendingRevealRow(), 25); // no row height yet
    list->size = MSize{100, 100};
    list->UpdatePosition();
    EXPECT_EQ(list->GetPendingRevealRow(), -1);
    const int32_t p = list->GetScrollBar()->GetPosition();
    // Row 25 covers pixels 500 to 519. The position may be at most 500 so that its top shows, and
    // position plus page at least 519, which again allows the bottom line to lie one pixel below.
    EXPECT_LE(p, 25 * 20);
    EXPECT_GE(p + list->GetScrollBar()->GetPage(), 26 * 20 - 1);

    auto* empty = new MListBox(w.window, MString("E"));
    empty->SetItemSource(new MListItemStore(true), true);
    empty->size = MSize{100, 100};
    empty->UpdatePosition();
    // With no rows there is nowhere to go, so the key is left to others, as the result 0 shows.
    MInputEvent end = Input(MInputEvent::KeyDown, 0, 0, 0, MVirtualKey::End);
    EXPECT_EQ(empty->OnEvent(end), 0);
    // A list without any item source must still lay itself out; its scroll bar gets the smallest
    // range and is disabled.
    auto* none = new MListBox(w.window, MString("N"));
    none->Actualise();
    EXPECT_EQ(none->GetScrollBar()->GetMaximum(), 1);
    EXPECT_EQ(none->GetScrollBar()->GetPage(), 1);
    EXPECT_FALSE(none->GetScrollBar()->Is(MControl::Enabled));
}

TEST(ListBoxElement, ReadsItemsAndKeepsWindowStateByCaption)
{
    ControlsWindow w;
    auto make = [&] {
        auto* list = new MListBoxElement(w.window, MString("L"));
        MXMLItem node(MString("listbox"));
        // The description contradicts itself on purpose: it selects index 7 of four items, and
        // sets itemchecks to 1 but checkboxes to 0.
        ParseXML(node, "<listbox multiselect=\"1\" itemchecks=\"1\" selected=\"7\" checkboxes=\"0\">"
                       "<item text=\"Kick\"/><item text=\"Snare\" check=\"1\"/><item text=\"Hat\" "
                       "enabled=\"0\"/><item text=\"Tom\"/></listbox>");
        list->ReadDescription(node);
        return list;
    };
    MListBoxElement* list = make();
    EXPECT_EQ(list->GetCount(), 4);
    EXPECT_EQ(list->GetSelectedIndex(), 0); // 7 is beyond the items
    EXPECT_FALSE(list->HasItemChecks());    // "checkboxes" is read last
    // An item keeps its own check even while the list shows no check boxes.
    EXPECT_EQ(list->GetItem(1)->GetCheck(), 1);
    EXPECT_FALSE(list->GetItem(2)->GetEnabled());
    // The search ignores case: "snare" finds "Snare".
    EXPECT_EQ(list->FindItemByText(MString("snare")), 1);

    list->SetItemChecks(true);
    // Tom becomes the current row and Snare is selected in addition, so the state has to carry a
    // current row, a selection of two and the check on Snare.
    list->SelectItem(3, false);
    list->SetItemSelected(1, true, false);
    MXMLItem state(MString("state"));
    EXPECT_TRUE(list->SaveState(state));
    EXPECT_EQ(Str(state.GetAttributeText(MXMLKey(MString("selected")), MString())), "Tom");

    // Another list whose items come in another order finds them again by their text.
    MListBoxElement* other = new MListBoxElement(w.window, MString("O"));
    MXMLItem node(MString("listbox"));
    // Tom goes from row 3 to row 0, Snare stays at 1, Kick goes to 2 and Hat is gone. Restoring by
    // index would look for a row 3 that this list does not have.
    ParseXML(node, "<listbox multiselect=\"1\" itemchecks=\"1\"><item text=\"Tom\"/><item text=\"Snare\"/>"
                   "<item text=\"Kick\"/></listbox>");
    other->ReadDescription(node);
    other->LoadState(state);
    EXPECT_EQ(other->GetSelectedIndex(), 0);
    EXPECT_EQ(other->GetItem(1)->GetCheck(), 1);
    EXPECT_TRUE(other->GetItem(1)->GetSelected());
    EXPECT_TRUE(other->GetItem(0)->GetSelected());
    EXPECT_FALSE(other->GetItem(2)->GetSelected());

    MXMLItem help(MString("help"));
    list->GetHelp(help);
    EXPECT_EQ(Str(help.GetAttributeText(MXMLKey(MString("controlname")), MString())), "Multi-selection listbox");
    EXPECT_EQ(help.GetSubItemCount(), 7); // no drag line: the items are not movable

    // Rows of menu items carry no text: nothing of theirs goes into a window state.
    auto* menuList = new MListBox(w.window, MString("M"));
    auto* store = new MMenuItemStore(true);
    store->Add(new MListItem(MString("One"), -1, 1));
    menuList->SetItemSource(store, true);
    MXMLItem empty(MString("state"));
    menuList->SaveState(empty);
    EXPECT_EQ(empty.FindValue(MXMLKey(MString("selected"))), nullptr);
    // Other entries may be in the state; the rule is that none of them describes an item.
    for (MXMLItem* sub = empty.GetFirstSubItem(); sub; sub = sub->GetNext())
        EXPECT_NE(Str(sub->GetName()), "item");
}

TEST(ListItems, MenuCaptionsEscapeTextAndSeparatorsAreDisabled)
{
    // Without an icon, given as -1, the icon cell stays empty. The text is escaped because it is
    // placed inside markup, where a raw ampersand or angle bracket would be read as part of the
    // tags.
    const std::string plain = Str(MListItem::BuildMenuCaption(MString("Kick & <Snare>"), -1, false));
    EXPECT_NE(plain.find("<left>Kick &amp; &lt;Snare&gt;</td>"), std::string::npos) << plain;
    EXPECT_NE(plain.find("<center></center>"), std::string::npos);
    const std::string bold = Str(MListItem::BuildMenuCaption(MString("T"), 30, true));
    EXPECT_NE(bold.find("<left><b>T</td>"), std::string::npos) << bold;
    EXPECT_NE(bold.find("<img icon=help align=center valign=center>"), std::string::npos) << bold;

    ControlsWindow w;
    auto* list = new MListBox(w.window, MString("L"));
    auto* store = new MMenuItemStore(true);
    list->SetItemSource(store, true);
    // A separator needs a row before it: on the empty list the call adds nothing, after "One" it
    // appends a second row.
    list->AddSeparator();
    EXPECT_EQ(list->GetCount(), 0);
    store->Add(new MListItem(MString("One"), -1, 1));
    list->AddSeparator();
    ASSERT_EQ(list->GetCount(), 2);
    EXPECT_FALSE(list->GetItem(1)->GetEnabled());
    EXPECT_EQ(list->GetItemState(1) & MListItemInterface::StateEnabled, 0);
    // Row 7 does not exist; its state is the plain enabled one, with no other bit set.
    EXPECT_EQ(list->GetItemState(7), MListItemInterface::StateEnabled);
}

TEST_F(ListFixture, InjectedClicksKeysAndTheWheelReachTheList)
{
    MListBox* list = MakeList(40, MSize{200, 100}, true);
    auto row = [&](int32_t i) {
        const MRect r = list->GetItemRect(i);
        return MPoint{list->windowPosition.x + r.left + 5, list->windowPosition.y + r.top + 5};
    };
    // These points lie in rows 4 and 1. Both are on the first page, which shows rows 0 to 4, and
    // are worked out before anything scrolls.
    const MPoint seven = row(4), three = row(1);
    system->InjectButton(win, 0, true, seven.x, seven.y);
    system->InjectButton(win, 0, false, seven.x, seven.y);
    system->Pump();
    system->Advance(1000); // no double click
    system->SetModifiers(MInputEvent::Shift);
    system->InjectButton(win, 0, true, three.x, three.y);
    system->InjectButton(win, 0, false, three.x, three.y);
    system->Pump();
    // Reset so that the End key and the wheel below arrive without Shift.
    system->SetModifiers(0);
    EXPECT_EQ(Selected(list).substr(0, 6), "011110");
    EXPECT_EQ(list->GetAnchor(), 4);
    EXPECT_TRUE(list->HasFocus());

    system->InjectKey(MVirtualKey::End, true);
    system->InjectKey(MVirtualKey::End, false);
    system->Pump();
    EXPECT_EQ(list->GetSelectedIndex(), 39);
    // The last row's bottom line may lie one pixel below the page.
    EXPECT_EQ(list->GetScrollBar()->GetPosition(), list->GetScrollBar()->GetMaximum() - list->GetScrollBar()->GetPage());
    // The list stands at its end, 799 - 100 = 699, so a turn upwards has room to show.
    const int32_t before = list->GetScrollBar()->GetPosition();
    // The pointer is set in screen coordinates, hence the window's position added, while the
    // injected move takes window coordinates. Both name the same place over the list.
    system->PointerTo(MPoint{win->position.x + seven.x, win->position.y + seven.y});
    system->InjectMove(win, seven.x, seven.y);
    system->InjectWheel(win, 120);
    system->Pump();
    // Checks the direction alone, so the step of the wheel may change without breaking the test.
    EXPECT_LT(list->GetScrollBar()->GetPosition(), before);
}
