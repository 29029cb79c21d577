// The selector: item layout in a row and in a grid, the index from the value's position
// (halves to even), clicks and keys with injected input, the hover, and the window state.

#include "ControlsFixture.h"
#include "HeadlessGui.h"

#include "gui/controls/MStandardControls.h"
#include "gui/controls/values/MSelector.h"
#include "params/values/MIntegerValues.h"
#include "storage/settings/MXMLItem.h"
#include "windowing/framework/MInputEvent.h"

#include <vector>

using namespace thrumwell::test;

namespace
{
const char* const kFive[] = {"A", "B", "C", "D", "E"};

// A selector made here is laid out at once: Place puts it in the window's coordinates and
// UpdatePosition follows, so item rectangles can be read straight after Make. A test that changes
// flags or columns afterwards has to ask for a new layout itself.
class SelectorTest : public HeadlessGui
{
protected:
    MSelector* Make(MTypedValue* value, MRect rect)
    {
        auto* s = Place(new MSelector(window, MString("sel"), value, true), rect);
        s->UpdatePosition();
        return s;
    }
};

struct SelectorPosted : MEventTarget
{
    int32_t count = 0;
    void Hit(MEventPayload*) { ++count; }
};
} // namespace

TEST_F(SelectorTest, ItemsFillARowOrAGrid)
{
    MSelector* row = Make(new MListValue(kFive, 5, 0), MRect{0, 0, 99, 19});
    // Right edges are inclusive: 100 pixels over five items give 20 each, so the second item runs
    // from 20 to 39.
    const int32_t kLefts[] = {0, 20, 40, 60, 80};
    for (int32_t i = 0; i < 5; ++i)
    {
        EXPECT_EQ(row->GetItem(i).rect.left, kLefts[i]) << i;
        EXPECT_EQ(row->GetItem(i).rect.right, kLefts[i] + 19) << i;
    }
    MSelector* grid = Make(new MListValue(kFive, 5, 0), MRect{0, 100, 99, 189});
    // Make has already laid the items out in a row, so the grid settings take effect only through
    // the LayoutItems call below. Five items in two columns need three rows, and 100 by 90 pixels
    // give cells of 50 by 30. Item 4 lands in row 2, column 0. The rectangles count from the
    // control's corner, so the 100 in its top edge doesn't appear.
    grid->selectorFlags |= MSelector::Grid;
    grid->columns = 2;
    grid->LayoutItems();
    EXPECT_EQ(grid->GetItem(4).rect, (MRect{0, 60, 49, 89})) << "alone in the first column of the third row";
    EXPECT_EQ(grid->GetItem(1).rect, (MRect{50, 0, 99, 29}));
    EXPECT_EQ(grid->GetResizable(), 3);

    // With neither value nor items the content size still has a floor of 16 by 16.
    MSelector empty(window, MString(), nullptr, false);
    EXPECT_EQ(empty.GetContentSize(), (MSize{16, 16}));
}

TEST_F(SelectorTest, TheValuePositionPicksTheIndexHalvesToEven)
{
    // Both ends of the range count, so 0 to 8 makes nine items.
    auto* value = new MInt32Value(MValueBinding<int32_t>::Own(0), 0, 8);
    MSelector* s = Make(value, MRect{0, 0, 179, 19});
    ASSERT_EQ(s->GetItemCount(), 9);
    // Through a 5-item selector over positions of a list.
    auto* list = new MListValue(kFive, 5, 0);
    s->SetValue(list, true);
    ASSERT_EQ(s->GetItemCount(), 5);
    // Five items span four intervals, so the index is the position times 4, rounded. 0.625 gives
    // 2.5 and goes down to 2, 0.875 gives 3.5 and goes up to 4, and 0.125 gives 0.5 and goes to 0.
    // Plain rounding half up would fail the second and last cases.
    const struct
    {
        double position;
        int32_t expected;
    } kCases[] = {{0.5, 2}, {0.625, 2}, {0.875, 4}, {0.125, 0}};
    // A value of five steps at any position: the index the selector takes from it.
    struct Positioned : MRealValue
    {
        // A real value from 0 to 1 can rest between two steps, which the halves need; only the
        // reported step count makes it look like a list of five.
        Positioned() : MRealValue(MValueBinding<double>::Own(0), 0, 1) {}
        int32_t GetStepCount() const override { return 5; }
    };
    for (const auto& k : kCases)
    {
        Positioned p;
        p.SetNormalized(k.position);
        EXPECT_EQ(MValueControl::CurrentItem(p), k.expected) << k.position;
    }
    // The step changes on the value, behind the selector's back, and Actualise brings the
    // selection in line.
    list->SetStep(3);
    s->Actualise();
    EXPECT_EQ(s->GetSelected(), 3) << "the selection follows the value";
}

TEST_F(SelectorTest, ClicksAndKeysSelectAndPostTheChange)
{
    auto* list = new MListValue(kFive, 5, 0);
    MSelector* s = Make(list, MRect{10, 10, 109, 29});
    SelectorPosted posted;
    s->changeEvent.Connect(&posted, &SelectorPosted::Hit);
    // The control starts at x 10 and its items are 20 wide, so x 55 is 45 pixels in and falls in
    // item 2.
    Press(0, 55, 20); // the third item
    EXPECT_EQ(s->GetSelected(), 2);
    EXPECT_EQ(list->GetIndex(), 2);
    Release(0, 55, 20);
    EXPECT_EQ(posted.count, 1) << "posted, delivered by the pump";
    EXPECT_EQ(s->GetHover(), 2);
    // From item 2 the first two presses reach 4, and the third has to stay there instead of
    // wrapping round to 0.
    Key(MVirtualKey::Right);
    Key(MVirtualKey::Right);
    Key(MVirtualKey::Right);
    EXPECT_EQ(s->GetSelected(), 4) << "not past the last";
    s->SetSelected(MBinding<int32_t>::Value(0), false);
    Key(MVirtualKey::Left);
    EXPECT_EQ(s->GetSelected(), 0);
    Move(300, 200); // out of the control
    EXPECT_EQ(s->GetHover(), -1);
    EXPECT_EQ(s->GetCursor(MPoint{1, 1}, nullptr), MControl::CursorLink);
}

TEST_F(SelectorTest, WindowStateKeepsTheSelectedIndex)
{
    // The element names have to be installed before ReadDescription can turn the selector element
    // into an MSelector.
    MStandardControls::Install();
    MXMLItem tree;
    ParseXML(
        tree,
        R"(<window><left><selector><item>One</item><item>Two</item><item>Three</item></selector></left></window>)");
    window->ReadDescription(tree);
    auto* s = dynamic_cast<MSelector*>(window->GetChildren().back());
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(s->GetItemCount(), 3);
    EXPECT_EQ(s->GetItem(1).caption.Get()->m_text, MString("Two"));

    MXMLItem state(MString("sel"));
    // Index 7 is out of range for three items, so loading clamps it to 2, and SaveState then
    // writes the clamped index.
    state.SetAttributeInt(MXMLKey(MString("selected")), 7);
    s->LoadState(state);
    EXPECT_EQ(s->GetSelected(), 2);
    MXMLItem saved(MString("sel"));
    s->SaveState(saved);
    EXPECT_EQ(saved.FindValue(MXMLKey(MString("selected")))->ToInt(), 2);
    // Moving the selection away first proves that the second load restores it.
    s->SetSelected(MBinding<int32_t>::Value(0), false);
    s->LoadState(saved);
    EXPECT_EQ(s->GetSelected(), 2);
}
