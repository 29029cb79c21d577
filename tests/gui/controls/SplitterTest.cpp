// Splitters: sharing the space in proportion, minimums, divider drags that keep the joint
// width, cursors, window state and descriptions.

#include "ControlsFixture.h"

#include "gui/controls/splitter/MSplitter.h"
#include "support/TextAndStreams.h"

#include <gtest/gtest.h>
#include "storage/settings/MXMLItem.h"

#include <vector>

using namespace thrumwell::test;

namespace
{
// Make only builds the splitter and sets its size; it runs no layout. A test first sets the column
// sizes it wants and then calls UpdatePosition, which shares out the space and places the
// children.
struct SplitterFixture : ::testing::Test
{
    // A splitter of columns by rows with a child in every cell, content width by height.
    MSplitter* Make(int32_t columns, int32_t rows, int32_t width, int32_t height)
    {
        auto* s = new MSplitter(w.window, MString("S"), false);
        s->SetGrid(columns, rows);
        // Filling row by row fixes the order of GetChildren: the cell at column c, row r is child
        // r * columns + c.
        for (int32_t r = 0; r < rows; ++r)
            for (int32_t c = 0; c < columns; ++c)
                s->SetCell(c, r, new MControl(s, MString("Cell")));
        s->size = MSize{width, height};
        return s;
    }
    // Positions count from the splitter's corner, and the edges are inclusive, hence the minus
    // one: a cell at 54 with width 150 ends at 203.
    static MRect CellRect(MControl* control)
    {
        return MRect{control->position.x, control->position.y, control->position.x + control->size.width - 1,
                     control->position.y + control->size.height - 1};
    }
    ControlsWindow w;
};
} // namespace

TEST_F(SplitterFixture, ColumnsShareTheFreeSpaceInProportion)
{
    // The divider comes off first, which leaves 200 pixels for the columns. 100 and 300 are in the
    // ratio 1 to 3, so they become 50 and 150. The divider covers 50 to 53 and the second cell
    // starts at 54.
    MSplitter* s = Make(2, 1, 200 + 4, 50); // a divider of 4 pixels without a style
    ASSERT_EQ(s->ColumnDivider(), 4);
    s->ColumnSize(0).size = 100;
    s->ColumnSize(1).size = 300;
    s->UpdatePosition();
    EXPECT_DOUBLE_EQ(s->ColumnSize(0).size, 50);
    EXPECT_DOUBLE_EQ(s->ColumnSize(1).size, 150);
    EXPECT_EQ(CellRect(s->GetChildren()[0]), (MRect{0, 0, 49, 49}));
    EXPECT_EQ(CellRect(s->GetChildren()[1]), (MRect{54, 0, 203, 49}));

    // A single cell takes everything; no divider.
    MSplitter* one = Make(1, 1, 120, 80);
    one->UpdatePosition();
    EXPECT_EQ(CellRect(one->GetChildren()[0]), (MRect{0, 0, 119, 79}));

    // Fixed entries stay at their minimum; additive sharing adds equal parts.
    std::vector<MSplitter::Size> sizes(3);
    // The fixed entry takes its minimum, 15, not its size of 20. The others already hold 10 + 30,
    // so 100 - 15 - 40 = 45 is left, and additive sharing gives each of the two 22.5.
    sizes[0].size = 10, sizes[1].size = 20, sizes[2].size = 30;
    sizes[1].stretches = false, sizes[1].minimum = 15;
    MSplitter::Share(sizes, 100, true);
    EXPECT_DOUBLE_EQ(sizes[1].size, 15);
    EXPECT_DOUBLE_EQ(sizes[0].size, 10 + 22.5);
    EXPECT_DOUBLE_EQ(sizes[2].size, 30 + 22.5);
    // Nothing stretches: equal integer parts in order.
    std::vector<MSplitter::Size> fixed(3);
    for (auto& f : fixed)
        f.stretches = false;
    // 10 over three entries is 3 each with 1 left over. The first gets 3 and the sum still has to
    // be 10, so the spare pixel goes to a later entry.
    MSplitter::Share(fixed, 10, false);
    EXPECT_DOUBLE_EQ(fixed[0].size + fixed[1].size + fixed[2].size, 10);
    EXPECT_DOUBLE_EQ(fixed[0].size, 3);
}

TEST_F(SplitterFixture, DraggingADividerKeepsTheJointWidthAndStopsAtTheMinimum)
{
    MSplitter* s = Make(2, 1, 204, 50);
    s->ColumnSize(0).size = 100;
    s->ColumnSize(1).size = 300;
    // The minimum has to be set before UpdatePosition, which lays the columns out at 50 and 150
    // with the divider at 50 to 53.
    s->GetChildren()[1]->minimalSize = MSize{39, 10}; // the column's minimum becomes 40
    s->UpdatePosition();
    EXPECT_EQ(s->GetCursor(MPoint{51, 10}, nullptr), MControl::CursorArrowLR);
    MInputEvent press = Input(MInputEvent::LeftDown, 51, 10);
    EXPECT_EQ(s->OnEvent(press), 1);
    // The moves go right, then past the second column's minimum, then far left. Whatever one
    // column gains the other loses, so the sum stays 200 at each stop.
    for (int32_t x : {81, 190, 2})
    {
        MInputEvent move = Input(MInputEvent::Move, x, 10, MInputEvent::LeftButton);
        s->OnEvent(move);
        EXPECT_DOUBLE_EQ(s->ColumnSize(0).size + s->ColumnSize(1).size, 200) << x;
    }
    // Unclamped, this drag would leave the second column 11 pixels: 50 + (190 - 51) = 189 for the
    // first. It stops at 40.
    MInputEvent far = Input(MInputEvent::Move, 190, 10, MInputEvent::LeftButton);
    s->OnEvent(far);
    EXPECT_DOUBLE_EQ(s->ColumnSize(1).size, 40);
    // The width is reckoned from the press and not from the previous move: 50 + (81 - 51) = 80.
    // Adding up steps from the clamped 160 would give 51 instead.
    MInputEvent near = Input(MInputEvent::Move, 81, 10, MInputEvent::LeftButton);
    s->OnEvent(near);
    EXPECT_DOUBLE_EQ(s->ColumnSize(0).size, 80);
    MInputEvent release = Input(MInputEvent::LeftUp, 81, 10);
    s->OnEvent(release);
    // The event still claims that the left button is held, but the release has ended the drag, so
    // the column keeps its 80.
    MInputEvent after = Input(MInputEvent::Move, 120, 10, MInputEvent::LeftButton);
    s->OnEvent(after);
    EXPECT_DOUBLE_EQ(s->ColumnSize(0).size, 80);
}

TEST_F(SplitterFixture, WindowStateKeepsSizesOfRowsAndColumnsThatExist)
{
    MSplitter* s = Make(2, 1, 204, 50);
    // The sizes are saved as set, without a layout in between that would share them out anew.
    s->ColumnSize(0).size = 70;
    s->ColumnSize(1).size = 130;
    s->RowSize(0).size = 50;
    MXMLItem state(MString("state"));
    s->SaveState(state);
    EXPECT_DOUBLE_EQ(state.FindValue(MXMLKey(MString("columns1")))->ToDouble(), 130);

    MSplitter* other = Make(2, 1, 204, 50);
    other->RowSize(0).size = 33;
    MXMLItem partial(MString("state"));
    // A key without a matching row is ignored, and a size without a key keeps its old value, so a
    // state from another grid loads in part.
    partial.SetAttributeDouble(MXMLKey(MString("row1")), 99);
    partial.SetAttributeDouble(MXMLKey(MString("columns0")), 60);
    other->LoadState(partial);
    EXPECT_DOUBLE_EQ(other->RowSize(0).size, 33); // no "row0": unchanged; "row1" has no row
    EXPECT_DOUBLE_EQ(other->ColumnSize(0).size, 60);
    other->LoadState(state);
    EXPECT_DOUBLE_EQ(other->ColumnSize(1).size, 130);

    // Described: the children fill the cells row by row; unset sizes take their layout ratios.
    auto* described = new MSplitter(w.window, MString(), false);
    // The children have to exist before ReadDescription, which assigns them to the cells. A keeps
    // the default ratio and its column gets 100, while B's column takes 300.
    new MControl(described, MString("A"));
    MControl* b = new MControl(described, MString("B"));
    b->layoutRatioX = 300;
    MXMLItem node(MString("splitter"));
    ParseXML(node, "<splitter columns=\"2\" rows=\"1\" background=\"1\"/>");
    described->ReadDescription(node);
    EXPECT_EQ(described->controlType, MControl::TypeControl);
    EXPECT_DOUBLE_EQ(described->ColumnSize(1).size, 300);
    EXPECT_DOUBLE_EQ(described->ColumnSize(0).size, 100);
}
