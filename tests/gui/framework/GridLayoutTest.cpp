// The grid and occupy-border layouts.

#include "core/errors/MException.h"
#include "gui/framework/control/MControl.h"
#include "gui/framework/layout/MCornerLayout.h"
#include "gui/framework/layout/MGridLayouts.h"
#include "storage/settings/MXMLItem.h"

#include <gtest/gtest.h>

namespace
{
// A control whose content size is whatever the test sets, so the expected cell widths follow from
// plain numbers.
struct Sized : MControl
{
    Sized(MControl* parent, int32_t w, int32_t h) : MControl(parent, MString()), content{w, h} {}
    MSize GetContentSize() override { return content; }
    MSize content;
};

struct Window
{
    std::unique_ptr<MControl> root = MControl::CreateRoot(nullptr);
    MControl* window = new MControl(root.get(), MString("W"));
    // The destructor body runs before the members are destroyed, so the window goes away while its
    // root still exists.
    ~Window() { delete window; }
    MGridLayout* Grid(int32_t columns)
    {
        auto* grid = new MGridLayout(window, columns);
        // The value is added to the default spacing, which is 8 between columns, so -8 brings that
        // gap to 0.
        grid->space = -8; // no spacing between rows or columns
        // The window takes ownership here; the returned raw pointer is good for as long as the
        // window lives.
        window->AddLayout(std::unique_ptr<MLayout>(grid));
        return grid;
    }
    void LayOut(int32_t w, int32_t h)
    {
        window->size = MSize{w, h};
        window->SetFlag(MControl::ResizableRequest, false); // keeps the size its content cannot use
        window->UpdateLayout();
    }
};
} // namespace

TEST(GridLayout, CellsRowsAndSpans)
{
    Window w;
    MGridLayout* grid = w.Grid(2);
    Sized* c[4];
    for (auto& child : c)
    {
        child = new Sized(w.window, 10, 10);
        grid->Add(child);
    }
    EXPECT_EQ(grid->GetRowCount(), 2);
    // Cells are addressed row first: with two columns the fourth child (index 3) lands in row 1,
    // column 1.
    EXPECT_EQ(grid->GetCell(1, 1), c[3]);

    Window s;
    MGridLayout* spanning = s.Grid(2);
    auto* wide = new Sized(s.window, 10, 10);
    spanning->Add(wide);
    spanning->SetChildSpan(wide, 2, true);
    auto* next = new Sized(s.window, 10, 10);
    spanning->Add(next);
    // The wide child covers both columns of row 0, so its second cell holds no child and the next
    // one starts row 1.
    EXPECT_EQ(spanning->GetCell(0, 1), nullptr);
    EXPECT_EQ(spanning->GetCell(1, 0), next);
}

TEST(GridLayout, SpanningChildWidensColumnsInProportion)
{
    Window w;
    MGridLayout* grid = w.Grid(2);
    auto* a = new Sized(w.window, 10, 5);
    auto* b = new Sized(w.window, 20, 5);
    auto* span = new Sized(w.window, 60, 5);
    for (MControl* c : {static_cast<MControl*>(a), static_cast<MControl*>(b), static_cast<MControl*>(span)})
    {
        c->layoutRatioX = 0;
        grid->Add(c);
    }
    grid->SetChildSpan(span, 2, false);
    w.window->UpdateMinimalSize();
    std::vector<int32_t> ratios;
    // The single children need 10 + 20 = 30, the spanning one 60. Both columns grow by the factor
    // 60 / 30, giving 20 and 40 instead of an even share of the missing 30.
    EXPECT_EQ(grid->ColumnWidths(ratios), (std::vector<int32_t>{20, 40}));
    EXPECT_EQ(w.window->minimalSize.width, 60);
}

TEST(GridLayout, RatioColumnsShareWhatTheFixedOneLeaves)
{
    Window w;
    MGridLayout* grid = w.Grid(3);
    auto* left = new Sized(w.window, 0, 5);
    auto* middle = new Sized(w.window, 30, 5);
    auto* right = new Sized(w.window, 0, 5);
    middle->layoutRatioX = 0;
    grid->Add(left);
    grid->Add(middle);
    grid->Add(right);
    // The fixed column takes 30 of 131. The remaining 101 is split into 50 and 51, the odd pixel
    // going to the last column, which starts at 50 + 30 = 80.
    w.LayOut(131, 20);
    EXPECT_EQ(left->size.width, 50);
    EXPECT_EQ(middle->size.width, 30);
    EXPECT_EQ(right->size.width, 51);
    EXPECT_EQ(right->position.x, 80);
}

TEST(OccupyBorderLayout, PullsTheRightEdgeBackToTheLeft)
{
    Window w;
    MOccupyBorderLayout layout(w.window, 8, 0, 8, 0);
    // Borders of 8 in a width of 10 put the left edge at 8 and the right at 9 - 8 = 1. The right
    // edge is then set to 8, which leaves a column one pixel wide.
    EXPECT_EQ(layout.Arrange(MRect{0, 0, 9, 9}), (MRect{8, 0, 8, 9}));
}

TEST(CornerLayout, EdgesStopOneSpacingShortOfACorner)
{
    Window w;
    auto* corner = new MCornerLayout(w.window);
    corner->space = 3; // 4 with the default spacing of 1
    w.window->AddLayout(std::unique_ptr<MLayout>(corner));
    auto* tl = new Sized(w.window, 20, 10);
    auto* top = new Sized(w.window, 30, 10);
    auto* left = new Sized(w.window, 20, 15);
    corner->Place(tl, MCornerLayout::TopLeft);
    corner->Place(top, MCornerLayout::TopEdge);
    corner->Place(left, MCornerLayout::LeftEdge);
    w.LayOut(200, 100);
    // The left column is 20 wide plus its own spacing of 1, the top row 10 high plus 1.
    EXPECT_EQ(tl->position.x, 0);
    EXPECT_EQ(top->position.x, 21 + 4);
    EXPECT_EQ(left->position.y, 11 + 4);

    MXMLItem node(MString("control"));
    auto* stray = new Sized(w.window, 1, 1);
    // A description without a target attribute is an error, as the layout has no place for the
    // child.
    EXPECT_THROW(corner->ReadChildDescription(stray, node), MException);
    node.SetAttributeText(MXMLKey(MString("target")), MString("Corner3"));
    corner->ReadChildDescription(stray, node);
    // A managed child that goes away leaves its layout.
    delete top;
    delete tl;
    // Clearing the flag makes the next pass measure again, now without the two deleted children.
    w.window->SetFlag(MControl::MinimalSizeValid, false);
    w.LayOut(200, 100);
    // The stray child is 1 wide and ends at the right edge: 200 - 1 = 199.
    EXPECT_EQ(stray->position.x, 199);
}
