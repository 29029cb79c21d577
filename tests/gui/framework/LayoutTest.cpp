// Layouts and the layout pass: runs, strips and their trailing spacing, overlays, placing in a
// cell, plastic shapes, grid rows, scale changes and the laid-out structure at four scales.

#include "core/errors/MException.h"
#include "core/streams/MMemoryStream.h"
#include "gui/framework/control/MControl.h"
#include "gui/framework/layout/MGridLayouts.h"
#include "gui/framework/layout/MSideLayouts.h"
#include "gui/framework/registry/MControlTypeRegistry.h"
#include "storage/settings/MXMLItem.h"
#include "support/TextAndStreams.h"
#include "windowing/styles/MStyleBase.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

using namespace thrumwell::test;

namespace
{
// A control with a fixed content size; resizable answers what list-like controls answer.
struct Box : MControl
{
    Box(MControl* parent, MSize c, bool canGrow = false, const char* id = "")
        : MControl(parent, MString::FromCString(id)), content(c), grows(canGrow)
    {}
    MSize GetContentSize() override { return content; }
    uint8_t GetResizable() override { return grows ? 3 : 0; }
    MSize content;
    bool grows;
};

// A stand-in style: scales description sizes by its scale and answers the layout spacings of
// the built-in style definition (1, grown by what scaling adds to 2 pixels; 8 scaled).
struct ScaledStyle : MBasicStyle
{
    explicit ScaledStyle(double scale) { SetScale(scale); }
    int32_t ScaleX(int32_t n) const override { return Scale(n); }
    int32_t ScaleY(int32_t n) const override { return Scale(n); }
    int32_t GetMetric(int32_t index) const override
    {
        return index == DefLayoutSpace ? 1 + Scale(2) - 2 : index == DefGridLayoutSpace ? Scale(8) : 0;
    }
};

struct LayoutWindow
{
    std::unique_ptr<MControl> root = MControl::CreateRoot(nullptr);
    MControl* window = new MControl(root.get(), MString("W"));
    ~LayoutWindow() { delete window; }
    template <typename L, typename... A> L* Add(A... args)
    {
        auto* layout = new L(window, args...);
        window->AddLayout(std::unique_ptr<MLayout>(layout));
        return layout;
    }
    // Lays out at the given size, which the window keeps even where its content cannot grow.
    void LayOut(int32_t w, int32_t h)
    {
        window->size = MSize{w, h};
        window->SetFlag(MControl::ResizableRequest, false);
        window->SetFlag(MControl::MinimalSizeValid, false);
        window->UpdateLayout();
    }
    MSize Measure()
    {
        window->SetFlag(MControl::MinimalSizeValid, false);
        window->UpdateLayout();
        return window->minimalSize;
    }
};

MRect Cell(const MControl* c)
{
    return MRect{c->position.x, c->position.y, c->position.x + c->size.width - 1,
                 c->position.y + c->size.height - 1};
}

void ParseLayout(MXMLItem& item, const std::string& text)
{
    MMemoryStream stream;
    stream.Write(text.data(), int64_t(text.size()));
    stream.Seek(0, 0);
    item.ParseText(stream);
}
} // namespace

TEST(LayoutRuns, StretchingChildrenShareTheFreeLength)
{
    struct Case
    {
        const char* what;
        int32_t ratioA, ratioB, maxA;
        bool growA;
        int32_t heightA, heightB;
    };
    const Case cases[] = {
        {"ratios 100 and 300 in 101", 100, 300, INT32_MAX, true, 25, 76},
        {"a capped child leaves the rest to the next", 100, 100, 10, true, 10, 91},
        {"a child that cannot grow stops at its minimal height", 100, 100, INT32_MAX, false, 5, 96},
    };
    for (const Case& c : cases)
    {
        LayoutWindow w;
        auto* column = w.Add<MObjectLayout>(MObjectLayout::Vertical);
        column->space = -1;
        auto* a = new Box(w.window, MSize{10, 5}, c.growA);
        auto* b = new Box(w.window, MSize{10, 5}, true);
        a->layoutRatioY = c.ratioA;
        b->layoutRatioY = c.ratioB;
        a->maximalSize.height = c.maxA;
        column->Add(a);
        column->Add(b);
        w.LayOut(40, 101);
        EXPECT_EQ(a->size.height, c.heightA) << c.what;
        EXPECT_EQ(b->size.height, c.heightB) << c.what;
        EXPECT_EQ(b->position.y, c.heightA) << c.what;
    }
    // A capped child's unused share goes to every other stretching child of the run, before it
    // as well as after it: three ratios of 100 in 90 with the middle one capped at 10 give
    // 40/10/40 whatever the order (a list-order share would give 30/10/50).
    for (int32_t cappedAt : {0, 1, 2})
    {
        LayoutWindow w;
        auto* column = w.Add<MObjectLayout>(MObjectLayout::Vertical);
        column->space = -1;
        Box* boxes[3];
        for (Box*& box : boxes)
        {
            box = new Box(w.window, MSize{10, 5}, true);
            box->layoutRatioY = 100;
            column->Add(box);
        }
        boxes[cappedAt]->maximalSize.height = 10;
        w.LayOut(40, 90);
        for (int32_t i = 0; i < 3; ++i)
            EXPECT_EQ(boxes[i]->size.height, i == cappedAt ? 10 : 40)
                << "capped " << cappedAt << ", box " << i;
    }

    // One visible child takes the whole rectangle, whatever its ratio and the spacing.
    LayoutWindow w;
    auto* column = w.Add<MObjectLayout>(MObjectLayout::Vertical);
    column->space = 5;
    auto* only = new Box(w.window, MSize{10, 5});
    auto* hidden = new Box(w.window, MSize{10, 5});
    only->layoutRatioY = 0;
    hidden->SetVisible(false);
    column->Add(hidden);
    column->Add(only);
    w.LayOut(40, 30);
    // Its cell is the whole rectangle; with ratio 0 it keeps its height, centred.
    EXPECT_EQ(Cell(only), (MRect{0, 12, 39, 16}));
}

TEST(LayoutRuns, ReversedRowEndsAtTheRightAndACaptionPartFillsFromTheLeft)
{
    LayoutWindow w;
    auto* row = w.Add<MObjectLayout>(MObjectLayout::Horizontal);
    row->reverse = true;
    auto* caption = new Box(w.window, MSize{10, 8});
    auto* b = new Box(w.window, MSize{20, 8});
    auto* c = new Box(w.window, MSize{20, 8});
    caption->SetFlag(MControl::FollowsParentEnabled, true);
    for (MControl* child :
         {static_cast<MControl*>(caption), static_cast<MControl*>(b), static_cast<MControl*>(c)})
    {
        child->layoutRatioX = 0;
        row->Add(child);
    }
    caption->layoutRatioX = 100;
    w.LayOut(100, 9);
    EXPECT_EQ(Cell(c), (MRect{80, 0, 99, 8}));
    EXPECT_EQ(Cell(b), (MRect{59, 0, 78, 8})); // spacing 1 between
    EXPECT_EQ(Cell(caption), (MRect{0, 0, 57, 8}));
}

TEST(LayoutRuns, TheMeasuredLengthIsWhatTheArrangedRunUses)
{
    // A run's children: minimal length along the run, whether they can grow, layout ratio and
    // the layout border on both ends (which the child's cell holds besides its length).
    struct Child
    {
        int32_t length;
        bool grows;
        int32_t ratio;
        int32_t border = 0;
    };
    struct Case
    {
        const char* what;
        std::vector<Child> children;
        int32_t length; // the measured length of the run, spacing 0
    };
    const Case cases[] = {
        {"fixed children", {{40, false, 0}, {30, false, 0}}, 70},
        {"stretching children that cannot grow",
         {{385, false, 100}, {60, false, 100}, {60, false, 100}, {70, false, 100}},
         575},
        {"growing children keep their ratios", {{50, true, 100}, {20, true, 300}}, 200},
        {"a small child that cannot grow leaves the rest to a growing one",
         {{10, false, 100}, {100, true, 100}},
         110},
        {"a wide child that cannot grow still needs its share", {{300, false, 100}, {100, true, 100}}, 600},
        {"a capped child after a growing one gives it the surplus",
         {{100, true, 100}, {20, false, 0}, {10, false, 100}},
         130},
        {"a bordered child that cannot grow keeps its length", {{40, false, 100, 3}, {30, false, 100}}, 76},
    };
    for (const bool vertical : {false, true})
        for (const Case& c : cases)
        {
            const std::string what = std::string(c.what) + (vertical ? " (column)" : " (row)");
            LayoutWindow w;
            auto* run = w.Add<MSideLayout>(vertical ? MSideLayout::Left : MSideLayout::Top);
            run->space = -1;
            std::vector<Box*> boxes;
            for (const Child& k : c.children)
            {
                auto* box = new Box(w.window, vertical ? MSize{8, k.length} : MSize{k.length, 8}, k.grows);
                (vertical ? box->layoutRatioY : box->layoutRatioX) = k.ratio;
                (vertical ? box->layoutBorderY : box->layoutBorderX) = k.border;
                run->Add(box);
                boxes.push_back(box);
            }
            const MSize measured = w.Measure();
            EXPECT_EQ(vertical ? measured.height : measured.width, c.length) << what;
            // Laid out at that length, the cells follow each other from one end to the other and
            // no child is shorter than its minimal length.
            if (vertical)
                w.LayOut(8, c.length);
            else
                w.LayOut(c.length, 8);
            int32_t next = 0;
            for (size_t i = 0; i < boxes.size(); ++i)
            {
                const MRect box = Cell(boxes[i]);
                const int32_t border = c.children[i].border;
                const int32_t start = (vertical ? box.top : box.left) - border;
                const int32_t length = int32_t(vertical ? box.Height() : box.Width());
                EXPECT_EQ(start, next) << what << ", child " << i;
                EXPECT_GE(length, c.children[i].length) << what << ", child " << i;
                next = start + length + 2 * border;
            }
            EXPECT_EQ(next, c.length) << what;
        }
}

TEST(SideLayouts, TrailingSpacingIsDroppedOnlyForALoneStrip)
{
    // A 20 high child in a strip at the top, the default spacing of 1.
    struct Case
    {
        const char* what;
        int32_t build; // 0 top strip alone, 1 object layout alone, 2 strip + client, 3 strip + free child
        int32_t height;
    };
    const Case cases[] = {
        {"a top strip alone", 0, 20},
        {"an object layout alone", 1, 21},
        {"a strip and a client control", 2, 20 + 1 + 7},
        {"a strip and a free child", 3, 21},
    };
    for (const Case& c : cases)
    {
        LayoutWindow w;
        auto* child = new Box(w.window, MSize{30, 20});
        if (c.build == 1)
            w.Add<MObjectLayout>(MObjectLayout::Horizontal)->Add(child);
        else
            w.Add<MSideLayout>(MSideLayout::Top)->Add(child);
        if (c.build == 2)
            w.window->SetClientControl(new Box(w.window, MSize{5, 7}));
        if (c.build == 3)
            new Box(w.window, MSize{0, 0});
        EXPECT_EQ(w.Measure().height, c.height) << c.what;
        EXPECT_EQ(w.window->minimalSize.width, 30) << c.what;
    }
}

TEST(SideLayouts, StripsTakeTheirSideAndInvalidSidesThrow)
{
    LayoutWindow w;
    auto* left = w.Add<MSideLayout>(MSideLayout::Left);
    auto* right = w.Add<MSideLayout>(MSideLayout::Right);
    auto* bottom = w.Add<MSideLayout>(MSideLayout::Bottom);
    auto* l = new Box(w.window, MSize{15, 10});
    auto* hidden = new Box(w.window, MSize{40, 10});
    auto* b = new Box(w.window, MSize{10, 12});
    auto* client = new Box(w.window, MSize{0, 0});
    left->Add(l);
    right->Add(hidden);
    hidden->SetVisible(false);
    bottom->Add(b);
    b->layoutRatioX = 0;
    b->layoutPlacement = 2; // right, centred
    w.window->SetClientControl(client);
    w.LayOut(100, 50);
    EXPECT_EQ(Cell(l), (MRect{0, 0, 14, 49}));
    // The invisible right strip takes nothing; the bottom strip starts after the left one.
    EXPECT_EQ(Cell(b), (MRect{90, 38, 99, 49})) << "right-aligned in the strip 16..99";
    EXPECT_EQ(Cell(client), (MRect{16, 0, 99, 36}));

    auto* bad = w.Add<MSideLayout>(7);
    bad->Add(new Box(w.window, MSize{1, 1}));
    w.window->SetFlag(MControl::MinimalSizeValid, false);
    try
    {
        w.window->UpdateLayout();
        FAIL() << "no error";
    }
    catch (const MException& e)
    {
        EXPECT_EQ(Str(e.GetMessage()), "Invalid side-layout direction.");
    }
    EXPECT_FALSE(w.window->Is(MControl::LayoutBusy));
}

TEST(OverlayLayout, MeasuresHiddenChildrenAndShowsTheFirstVisible)
{
    LayoutWindow w;
    auto* overlay = w.Add<MOverlayLayout>();
    auto* small = new Box(w.window, MSize{10, 10});
    auto* large = new Box(w.window, MSize{60, 30});
    overlay->Add(small);
    overlay->Add(large);
    large->SetVisible(false);
    EXPECT_EQ(w.Measure(), (MSize{60, 30}));
    EXPECT_EQ(Cell(small), (MRect{0, 0, 59, 29}));
    small->SetVisible(false);
    large->SetVisible(true);
    w.LayOut(60, 30);
    EXPECT_EQ(Cell(large), (MRect{0, 0, 59, 29}));
}

TEST(CellPlacement, AspectModesRatiosAndPlacement)
{
    struct Case
    {
        const char* what;
        bool aspectX, aspectY;
        int32_t ratioX, ratioY, placement, border;
        MRect expected;
    };
    // Cell (10, 20)-(109, 69): 100 x 50; minimal size 40 x 10.
    const Case cases[] = {
        {"both aspect bits: the largest 4:1 shape, centred", true, true, 100, 100, 1, 0, {10, 31, 109, 55}},
        {"both aspect bits inside a border", true, true, 100, 100, 1, 5, {15, 33, 104, 54}},
        {"one aspect bit fills the cell", true, false, 0, 0, 1, 2, {12, 22, 107, 67}},
        {"ratios fill", false, false, 100, 100, 1, 0, {10, 20, 109, 69}},
        {"right,bottom keeps its size in the corner", false, false, 0, 0, 10, 3, {67, 57, 106, 66}},
        {"left,top", false, false, 0, 0, 5, 3, {13, 23, 52, 32}},
        {"center,center", false, false, 0, 0, 0, 0, {40, 40, 79, 49}},
    };
    for (const Case& c : cases)
    {
        LayoutWindow w;
        auto* box = new Box(w.window, MSize{});
        box->minimalSize = MSize{40, 10};
        box->size = MSize{40, 10};
        box->SetFlag(MControl::SaveRatioX, c.aspectX);
        box->SetFlag(MControl::SaveRatioY, c.aspectY);
        box->layoutRatioX = c.ratioX;
        box->layoutRatioY = c.ratioY;
        box->layoutPlacement = c.placement;
        box->layoutBorderX = box->layoutBorderY = c.border;
        box->UpdateBorders();
        box->SetLayoutRect(MRect{10, 20, 109, 69});
        EXPECT_EQ(Cell(box), c.expected) << c.what;
    }
}

TEST(PlasticControls, TheClientShapeThatGrowsLessWinsATieGoesToTheWidthDrivenOne)
{
    // Area-keeping content: width x height = 1200 in either direction.
    struct Plastic : MControl
    {
        using MControl::MControl;
        int32_t ComputePlasticSize(int32_t axis, int32_t length) override
        {
            (void)axis;
            return 1200 / std::max(length, 1);
        }
    };
    struct Case
    {
        const char* what;
        MSize minimal; // the client's own minimal size
        MSize client;  // the window's minimal client size
        MSize expected;
    };
    const Case cases[] = {
        // A: height 40 -> 30 wide (growth 30); B: width 10 -> 120 high (growth 120 - 40 + 10).
        {"height-driven grows less", {10, 40}, {0, 0}, {30, 40}},
        // A: height 0 -> 1200 wide; B: width 60 -> 20 high.
        {"width-driven grows less", {60, 0}, {0, 0}, {60, 20}},
        // A minimal client area of 30 x 40: A and B are both 30 x 40, no growth either way.
        {"tie", {0, 0}, {30, 40}, {30, 40}},
    };
    for (const Case& c : cases)
    {
        LayoutWindow w;
        auto* p = new Plastic(w.window, MString("P"));
        p->SetFlag(MControl::Plastic, true);
        p->SetFlag(MControl::AutoMinWidth, false);
        p->SetFlag(MControl::AutoMinHeight, false);
        p->minimalSize = c.minimal;
        w.window->SetClientControl(p);
        w.window->minimalClientSize = c.client;
        EXPECT_EQ(w.Measure(), c.expected) << c.what;
    }

    // The shape search settles near the work area's proportions (here square).
    struct Adapting : Plastic
    {
        using Plastic::Plastic;
        MRect GetWorkArea() override { return MRect{0, 0, 899, 899}; }
        MSize GetContentSize() override { return MSize{10, 0}; }
    };
    auto root = MControl::CreateRoot(nullptr);
    Adapting a(root.get(), MString("A"));
    a.SetFlag(MControl::PlasticAdapts, true);
    a.UpdateLayout();
    EXPECT_FALSE(a.Is(MControl::Plastic));
    EXPECT_GE(a.minimalSize.width, 20);
    EXPECT_LE(a.minimalSize.width, 60);
    EXPECT_NEAR(a.minimalSize.width * a.minimalSize.height, 1200, 60);
}

TEST(GridLayout, VerticalFillRowSpansAndSpanningExcess)
{
    // Rows with a ratio share the height with "verticalfill"; without it the grid keeps its
    // rows' heights and leaves the rest.
    for (const bool fill : {false, true})
    {
        LayoutWindow w;
        auto* grid = w.Add<MGridLayout>(2);
        grid->space = -1; // rows touch; columns 7 apart
        grid->verticalFill = fill;
        auto* a = new Box(w.window, MSize{10, 10}, true);
        auto* b = new Box(w.window, MSize{10, 10}, true);
        auto* c = new Box(w.window, MSize{10, 20}, true);
        auto* tall = new Box(w.window, MSize{10, 10}, true);
        a->layoutRatioY = 0;
        b->layoutRatioY = 0;
        c->layoutRatioY = 100;
        tall->layoutRatioY = 300;
        for (MControl* child : {static_cast<MControl*>(a), static_cast<MControl*>(b),
                                static_cast<MControl*>(c), static_cast<MControl*>(tall)})
            grid->Add(child);
        tall->vspan = 2; // reserves nothing below: the next child would overlap it
        auto* client = new Box(w.window, MSize{});
        w.window->SetClientControl(client);
        w.LayOut(100, 110);
        // Columns share 100 - 7: 46 and 47.
        EXPECT_EQ(Cell(a), (MRect{0, 0, 45, 9}));
        EXPECT_EQ(Cell(b), (MRect{53, 0, 99, 9}));
        if (!fill)
        {
            EXPECT_EQ(Cell(c), (MRect{0, 10, 45, 29}));
            EXPECT_EQ(Cell(tall), (MRect{53, 10, 99, 29})); // only one row left to cover
            EXPECT_EQ(Cell(client).top, 30);
        }
        else
        {
            EXPECT_EQ(Cell(c), (MRect{0, 10, 45, 109}));
            EXPECT_EQ(Cell(client).top, 110); // nothing left
        }
    }

    // Arrange: a spanning child needing more than its fixed columns splits the excess evenly,
    // the first column taking the larger half.
    struct Case
    {
        int32_t need, first, second;
    };
    for (const Case& c : {Case{50, 25, 25}, Case{51, 26, 25}})
    {
        LayoutWindow w;
        auto* grid = w.Add<MGridLayout>(2);
        grid->space = -8;
        auto* x = new Box(w.window, MSize{10, 5});
        auto* y = new Box(w.window, MSize{10, 5});
        auto* span = new Box(w.window, MSize{c.need, 5});
        for (MControl* child :
             {static_cast<MControl*>(x), static_cast<MControl*>(y), static_cast<MControl*>(span)})
        {
            child->layoutRatioX = 0;
            grid->Add(child);
        }
        grid->SetChildSpan(span, 2, false);
        w.LayOut(200, 20);
        // Measured, the span widens the columns in proportion; the second pass arranges from
        // the children's current widths, which the cells keep.
        EXPECT_EQ(x->size.width, 10);
        EXPECT_EQ(Cell(y).left - Cell(x).left, c.first) << c.need;
        EXPECT_EQ(Cell(span).right - Cell(y).left + 1, c.second) << c.need;
    }
}

TEST(LayoutPass, RunsAgainWhenTheStyleInstanceChanges)
{
    // A display-scale change during the pass hands the window another style instance.
    struct Switching : ScaledStyle
    {
        Switching() : ScaledStyle(1.0) {}
        MStyleBase* current = this;
        MStyleBase* GetScaledInstance(MControlBase*) override { return current; }
    };
    Switching normal;
    ScaledStyle doubled(2.0);
    struct Trigger : MControl
    {
        using MControl::MControl;
        Switching* style = nullptr;
        MStyleBase* next = nullptr;
        MSize GetContentSize() override
        {
            style->current = next; // the scale changes while the pass measures
            return MSize{};
        }
    };
    LayoutWindow w;
    w.window->style = &normal;
    w.window->minimalClientSize = MSize{50, 20};
    auto* t = new Trigger(w.window, MString("T"));
    t->style = &normal;
    t->next = &doubled;
    w.window->UpdateLayout();
    EXPECT_EQ(w.window->layoutPasses, 2);
    EXPECT_EQ(w.window->minimalSize, (MSize{100, 40}));
    EXPECT_EQ(w.window->size, (MSize{100, 40}));
    EXPECT_TRUE(w.window->Is(MControl::LaidOut));
    // The window system reports the way back: the window measures again at once.
    t->next = &normal;
    normal.current = &normal;
    w.window->OnDPIChanged(2.0, 1.0);
    EXPECT_EQ(w.window->layoutPasses, 3);
    EXPECT_EQ(w.window->minimalSize, (MSize{50, 20}));
}

TEST(LayoutGoldens, LaidOutStructureAtFourScales)
{
    // Resizable leaves (as list controls are) so that stretching shows: a name of the test's own.
    MControlTypeRegistry::SetControlMaker("resizablebox", [](MControl* parent, MXMLItem& node) -> MControl* {
        auto* c = new Box(parent, MSize{}, true);
        c->ReadDescription(node);
        return c;
    });
    // The panels are plain controls of the panel type here, as the framework has no panel class.
    MControlTypeRegistry::SetControlMaker("panel", [](MControl* parent, MXMLItem& node) -> MControl* {
        auto* c = new MControl(parent, MString());
        c->controlType = MControl::TypePanel;
        return MControlTypeRegistry::Described(c, node);
    });
    const std::string description = R"(<window id="Main" minclientsizex="260">
  <top layoutspace="2">
    <control id="Title" minclientsizex="60" minclientsizey="12"/>
    <control id="Tools" minclientsizex="30" minclientsizey="16" layoutratiox="0" space="4"/>
  </top>
  <bottom>
    <control id="Status" minclientsizex="20" minclientsizey="10" layoutratiox="0" layoutplacement="right,center"/>
  </bottom>
  <left deflayoutborderx="3">
    <resizablebox id="Nav" minclientsizex="40" minclientsizey="50"/>
    <control id="NavFoot" minclientsizex="20" minclientsizey="8" layoutratioy="0"/>
  </left>
  <occupyborder x1="4" y1="2" x2="4" y2="2"/>
  <grid columns="2">
    <control id="Label1" minclientsizex="30" minclientsizey="10" layoutratiox="0" layoutplacement="right,center"/>
    <resizablebox id="Edit1" minclientsizex="50" minclientsizey="10"/>
    <control id="Wide" hspan="2" minclientsizex="100" minclientsizey="8"/>
    <control id="Label2" minclientsizex="30" minclientsizey="20" layoutratiox="0" layoutratioy="0" layoutplacement="left,bottom"/>
    <panel id="Pages" minclientsizex="40" minclientsizey="20">
      <overlay>
        <control id="PageA" minclientsizex="10" minclientsizey="10"/>
        <control id="PageB" visible="0" minclientsizex="60" minclientsizey="30"/>
      </overlay>
    </panel>
  </grid>
  <horizontal>
    <resizablebox id="Graph" minclientsizex="50" minclientsizey="30" layoutratiox="200"/>
    <control id="Meter" minclientsizex="20" minclientsizey="10" layoutsaveratiox="1" layoutsaveratioy="1"/>
    <panel id="Corners" minclientsizex="20">
      <corner>
        <control id="TopLeft" target="corner0" minclientsizex="8" minclientsizey="8"/>
        <control id="Run" target="top" minclientsizex="12" minclientsizey="6"/>
        <control id="Side" target="left" minclientsizex="6" minclientsizey="12"/>
      </corner>
    </panel>
  </horizontal>
</window>)";
    MXMLItem tree;
    ParseLayout(tree, description);
    const std::filesystem::path goldens = std::filesystem::path(THRUMWELL_TEST_DATA) / "gui";
    const bool write = std::getenv("THRUMWELL_WRITE_GOLDENS") != nullptr;
    for (const double scale : {1.0, 1.25, 1.5, 2.0})
    {
        ScaledStyle style(scale);
        auto root = MControl::CreateRoot(nullptr);
        auto* window = new MControl(root.get(), MString("W"));
        window->style = &style;
        window->ReadDescription(tree);
        window->SetFlag(MControl::ResizableRequest, false);
        window->size = MSize{int32_t(420 * scale), int32_t(300 * scale)};
        window->UpdateLayout();
        MXMLItem dump(MString("ControlStructure"));
        window->WriteControlStructure(dump);
        const auto temp =
            std::filesystem::temp_directory_path() / ("layout_" + std::to_string(int(scale * 100)) + ".xml");
        dump.SaveTextFile(MString::FromCString(temp.string().c_str()), false);
        std::ifstream made(temp);
        const std::string text((std::istreambuf_iterator<char>(made)), std::istreambuf_iterator<char>());
        const auto golden = goldens / ("layout_scale_" + std::to_string(int(scale * 100)) + ".xml");
        if (write)
            std::ofstream(golden) << text;
        std::ifstream expected(golden);
        const std::string want((std::istreambuf_iterator<char>(expected)), std::istreambuf_iterator<char>());
        EXPECT_EQ(text, want) << "scale " << scale << ": compare " << temp << " with " << golden;
        delete window;
    }
}

// A window given another style measures again with it; the style it already has, or the style of
// a window that shares it, changes nothing.
TEST(LayoutPass, AWindowTakesAnotherStyleAndMeasuresWithIt)
{
    ScaledStyle normal(1.0), doubled(2.0);
    struct Detaching : ScaledStyle
    {
        using ScaledStyle::ScaledStyle;
        std::vector<MControlBase*> detached;
        void DetachFromControl(MControlBase* control) override { detached.push_back(control); }
    } first(1.0);
    Window w, other;
    w.window->style = &first;
    w.window->minimalClientSize = MSize{50, 20};
    w.window->UpdateLayout();
    ASSERT_EQ(w.window->minimalSize, (MSize{50, 20}));
    const int32_t passes = w.window->layoutPasses;
    w.window->SetStyle(&first);
    EXPECT_EQ(w.window->layoutPasses, passes);
    w.window->SetStyle(&doubled);
    EXPECT_EQ(w.window->style, &doubled);
    EXPECT_EQ(w.window->minimalSize, (MSize{100, 40}));
    // What the old style hung on the window goes with it.
    EXPECT_EQ(first.detached, (std::vector<MControlBase*>{w.window}));
    other.window->style = &normal;
    w.window->UseStyleOf(other.window);
    EXPECT_EQ(w.window->style, &normal);
    EXPECT_EQ(w.window->minimalSize, (MSize{50, 20}));
    const int32_t after = w.window->layoutPasses;
    w.window->UseStyleOf(other.window);
    w.window->UseStyleOf(nullptr);
    EXPECT_EQ(w.window->layoutPasses, after);
    EXPECT_EQ(w.window->style, &normal);
}

// A new display scale scales the window's size (truncated), forgets the focus and the pointer-
// over state, lays out again and tells the window its new size.
TEST(LayoutPass, RescalingAWindowScalesItsSizeAndForgetsTheFocus)
{
    struct Told : MControl
    {
        using MControl::MControl;
        std::vector<MSize> sizes;
        void OnResize(MSize newSize) override { sizes.push_back(newSize); }
    };
    ScaledStyle normal(1.0);
    std::unique_ptr<MControl> root = MControl::CreateRoot(nullptr);
    auto* window = new Told(root.get(), MString("W"));
    window->style = &normal;
    auto* child = new MControl(window, MString("C"));
    child->SetFlag(MControl::AcceptsInputFlag, true);
    window->SetFlag(MControl::ResizableRequest, false);
    window->size = MSize{101, 51};
    window->UpdateLayout();
    ASSERT_TRUE(child->SetFocus());
    const int32_t passes = window->layoutPasses;
    window->RescaleWindow(1.0, 1.5);
    EXPECT_EQ(window->size, (MSize{151, 76}));
    EXPECT_EQ(window->sizes, (std::vector<MSize>{MSize{151, 76}}));
    EXPECT_EQ(window->GetFocus(), nullptr);
    EXPECT_EQ(window->GetFocusPath(), nullptr);
    EXPECT_GT(window->layoutPasses, passes);
    delete window;
}
