// Grids: the step chooser, every mark builder, the bounded time scale, and the layout that
// decides which marks get labels, which become lines and which are dropped.
#include "GraphFixture.h"

#include "graphics/drawer/MDrawerToMBitmap.h"
#include "gui/framework/painting/MControlDrawer.h"
#include "gui/graphs/grid/MGraphGrid.h"
#include "support/TextAndStreams.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>

using namespace thrumwell::test;

namespace
{
// The string is a copy made by Str, so it outlives the mark list. i is not checked and has to be
// below the mark count.
std::string TextAt(MGraphGrid& grid, size_t i)
{
    return Str(grid.GetMarks()[i].text);
}

// The result points into the vector passed in and dies when that vector is reassigned, so look
// labels up again after each new GetMarks. The first match wins and a missing text gives null,
// which the callers that dereference at once rely on not happening.
const MGraphGrid::MarkInfo* Find(const std::vector<MGraphGrid::MarkInfo>& marks, const char* text)
{
    for (const auto& m : marks)
        if (Str(m.text) == text)
            return &m;
    return nullptr;
}

// Keeps what Paint returned next to the layout it filled, so a test can read both after the bitmap
// and the drawers inside Lay are gone.
struct GridResult
{
    bool result;
    MGraphGridLayout layout;
};
} // namespace

TEST(GraphGrid, ChooseStepsTable)
{
    struct Case
    {
        int32_t major, d1, d2, step;
    };
    // The rows nest: step divides d2, d2 divides d1 and d1 divides major. For 100 that means level
    // 1 at multiples of 20, level 2 at multiples of 5 and one mark per count. The prime 13 has
    // nothing between 1 and itself to use, so all three values stay 13.
    const Case cases[] = {{9, 1, 1, 1},    {10, 2, 1, 1},       {12, 2, 1, 1},   {20, 5, 1, 1},
                          {50, 10, 2, 1},  {60, 20, 5, 1},      {100, 20, 5, 1}, {180, 60, 10, 2},
                          {48, 8, 1, 1},   {30, 6, 1, 1},       {24, 4, 1, 1},   {200, 40, 8, 1},
                          {1000, 200, 40, 8}, {13, 13, 13, 13}};
    for (const Case& c : cases)
    {
        const MGraphGrid::Steps s = MGraphGrid::ChooseSteps(c.major);
        EXPECT_EQ(s.d1, c.d1) << c.major;
        EXPECT_EQ(s.d2, c.d2) << c.major;
        EXPECT_EQ(s.step, c.step) << c.major;
    }
}

TEST(GraphGrid, IntegerLinearAndStepBuilders)
{
    MGraphGrid grid;
    grid.SetPercentMarks(0, 100, 20);
    auto marks = grid.GetMarks();
    ASSERT_EQ(marks.size(), 101u);
    int32_t counts[4] = {};
    for (const auto& m : marks)
        ++counts[m.level];
    // The 101 marks split by the row {20, 5, 1, 1}: six multiples of 20, then 21 multiples of 5
    // less those six, then the remaining 80.
    EXPECT_EQ(counts[0], 6);
    EXPECT_EQ(counts[1], 15);
    EXPECT_EQ(counts[2], 80);
    EXPECT_EQ(counts[3], 0);
    EXPECT_EQ(TextAt(grid, 40), "40%");
    // With one mark per percent the index is the percentage, while value is the fraction of the
    // range: 40 of 100 gives 0.4.
    EXPECT_DOUBLE_EQ(marks[40].value, 0.4);

    // The first multiple of 6 inside -50..50 is -48, so the scale starts there. The far end is not
    // aligned: 50 is no multiple of 6 and still closes the scale.
    grid.SetLinearMarks(-50, 50, 6, MString("dB"));
    marks = grid.GetMarks();
    EXPECT_EQ(Str(marks.front().text), "-48 dB") << "aligned to the major count through 0";
    EXPECT_EQ(marks.front().level, 0);
    EXPECT_EQ(Str(marks.back().text), "50 dB");
    EXPECT_EQ(marks[1].level, 1);
    // 0 lies outside 10..30, so nothing is aligned and the first mark is the start itself,
    // although 10 is no multiple of 6.
    grid.SetLinearMarks(10, 30, 6, MString("dB"));
    EXPECT_EQ(TextAt(grid, 0), "10 dB");
    // A range of no width leaves the grid without marks; those of the previous call are gone too.
    grid.SetLinearMarks(1, 1, 6, MString("dB"));
    EXPECT_EQ(grid.GetMarkCount(), 0);

    // Numbers 1 to 17 are spread over 16 intervals, so the number 4 at index 3 sits at 3/16. The
    // 17th mark only closes the axis at 1.0 and carries no text.
    grid.SetStepMarks(1, 17, 1);
    marks = grid.GetMarks();
    ASSERT_EQ(marks.size(), 17u);
    EXPECT_DOUBLE_EQ(marks[3].value, 3.0 / 16);
    EXPECT_EQ(Str(marks[15].text), "16");
    EXPECT_EQ(Str(marks[16].text), "");
    EXPECT_DOUBLE_EQ(marks[16].value, 1.0);

    EXPECT_EQ(MGraphGrid::ConstructBarsAxis()->GetMarkCount(), 17);
    EXPECT_EQ(TextAt(*MGraphGrid::ConstructBarsAxis(), 1), "1.2");
}

TEST(GraphGrid, LevelAmplitudeAndFrequencyScales)
{
    // Positions follow 10^(dB/40): -120 dB gives 10^-3 = 0.001 and -6 dB gives 10^-0.15 = 0.7079.
    // The count is 121 marks from -120 to 0 plus the one for silence.
    auto level = MGraphGrid::ConstructLevelAxis(0);
    auto marks = level->GetMarks();
    ASSERT_EQ(marks.size(), 122u);
    EXPECT_EQ(Str(marks[0].text), "silence");
    EXPECT_NEAR(Find(marks, "-120 dB")->value, 0.001, 1e-12);
    EXPECT_NEAR(Find(marks, "-6 dB")->value, 0.7079, 1e-4);
    EXPECT_EQ(Find(marks, "-6 dB")->level, 0);
    EXPECT_EQ(Find(marks, "-3 dB")->level, 1);
    EXPECT_EQ(Find(marks, "-1 dB")->level, 2);
    EXPECT_DOUBLE_EQ(Find(marks, "0 dB")->value, 1.0);

    // This scale follows 10^(dB/20), so -6 dB sits at 0.501. Low levels crowd together near 0 (-30
    // dB is already at 0.032), which is why -30 is only level 1 here and -90 level 3.
    auto amplitude = MGraphGrid::ConstructAmplitudeAxis(0);
    marks = amplitude->GetMarks();
    ASSERT_EQ(marks.size(), 92u);
    EXPECT_NEAR(Find(marks, "-6 dB")->value, 0.501, 1e-3);
    EXPECT_EQ(Find(marks, "-6 dB")->level, 0);
    EXPECT_EQ(Find(marks, "-30 dB")->level, 1);
    EXPECT_EQ(Find(marks, "-90 dB")->level, 3);

    auto frequency = MGraphGrid::ConstructFrequencyAxis(20, 20000);
    marks = frequency->GetMarks();
    ASSERT_EQ(marks.size(), 57u);
    EXPECT_EQ(Str(marks.front().text), "20");
    EXPECT_NEAR(marks.front().value, 0.0, 1e-12);
    EXPECT_EQ(Str(marks.back().text), "20k");
    EXPECT_NEAR(marks.back().value, 1.0, 1e-12);
    EXPECT_EQ(Find(marks, "1.5k")->level, 2);
    EXPECT_EQ(Find(marks, "3k")->level, 1);
    EXPECT_EQ(Find(marks, "12k")->level, 2);
    // The first mark may lie just before the range: 1.5 is kept for a start of 2, so its value is
    // negative and code using the marks must cope with positions below 0.
    marks = MGraphGrid::ConstructFrequencyAxis(2, 20000)->GetMarks();
    EXPECT_EQ(Str(marks.front().text), "1.5") << "1.5 rounds to 2";
    EXPECT_LT(marks.front().value, 0.0);
    EXPECT_EQ(MGraphGrid::ConstructFrequencyAxis(0, 20000)->GetMarkCount(), 0);
}

TEST(GraphGrid, TimeScalesAreBoundedWhateverTheRange)
{
    MGraphGrid grid;
    // 2.5 s in steps of 1 ms makes 2500 intervals and 2501 marks. The requested 0.1 s is 100
    // marks, and the levels follow the chooser's row for 100: index 100 is level 0, 20 level 1, 5
    // level 2 and 1 level 3.
    grid.SetTimeMarks(0, 2.5, 0.1);
    auto marks = grid.GetMarks();
    ASSERT_EQ(marks.size(), 2501u) << "one mark per millisecond";
    EXPECT_EQ(Str(marks[1500].text), "1500ms");
    EXPECT_EQ(Str(marks[2000].text), "2 s");
    EXPECT_EQ(marks[100].level, 0);
    EXPECT_EQ(marks[20].level, 1);
    EXPECT_EQ(marks[5].level, 2);
    EXPECT_EQ(marks[1].level, 3);
    // Only the end of the range differs from the call above, yet the same index now reads "1,5":
    // the form of a label depends on the length of the range.
    grid.SetTimeMarks(0, 12, 0.1);
    EXPECT_EQ(Str(grid.GetMarks()[1500].text), "1,5");

    // An hour at 1 ms steps, a range with no end (a sample rate of 0), NaN and a zero step:
    // bounded or empty, and quick.
    const auto begin = std::chrono::steady_clock::now();
    const double inf = std::numeric_limits<double>::infinity(), nan = std::nan("");
    struct Case
    {
        double start, end, step;
        bool empty;
    };
    // 3600 s at 0.001 s would be 3.6 million steps, and 1e300 more than an int32_t can count, so
    // the bound has to hold before the count becomes an integer.
    const Case cases[] = {{0, 3600, 0.1, false},  {0, 3600, 0.001, false}, {0, 3600.0004, 0.0003, false},
                          {0, inf, 0.1, true},    {0, nan, 0.1, true},     {0, 10, 0.0, true},
                          {0, 10, -1.0, true},    {5, 5, 0.1, true},       {0, 1e300, 1, false}};
    for (const Case& c : cases)
    {
        grid.SetTimeMarks(c.start, c.end, c.step);
        const int32_t n = grid.GetMarkCount();
        if (c.empty)
            EXPECT_EQ(n, 0) << c.end << " " << c.step;
        else
        {
            // The lower limit catches a bound that thins the scale to almost nothing; the + 1
            // below allows for the mark that closes the last interval.
            EXPECT_GT(n, 10) << c.end << " " << c.step;
            EXPECT_LE(n, MGraphGrid::kMaxTimeMarks + 1) << c.end << " " << c.step;
        }
    }
    // The comma operator rebuilds the grid first and then copies its marks. The lookup below tests
    // for null so that a missing label is a failed check instead of a crash.
    marks = (grid.SetTimeMarks(0, 3600, 0.1), grid.GetMarks());
    EXPECT_EQ(Str(Find(marks, "100 s") ? Find(marks, "100 s")->text : MString()), "100 s");
    EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::seconds(20));
}

class GridLayoutTest : public GraphTest
{
protected:
    // Runs one Paint pass and returns its outcome. viewMin and viewMax are fractions of the whole
    // scale, and axis is the pixel range that this part is stretched over.
    GridResult Lay(MGraphGridBase& grid, MRect axis, int32_t orientation, double viewMin, double viewMax,
               bool showLabels = false, int32_t gap = 4)
    {
        if (!editor)
            MakeEditor(MSize{300, 200});
        // The target can stay tiny because positions come from axis, not from the drawer: the
        // tests lay out axes 999 pixels long on these 8 by 8 pixels.
        MBitmap bitmap(MSize{8, 8});
        MDrawerToMBitmap base(&bitmap);
        MControlDrawer drawer(&base, MPoint{}, MSize{8, 8}, editor, 1, 0);
        GridResult out;
        MGraphGridPaintOptions options;
        options.gap = gap;
        options.showLabels = showLabels;
        out.result = grid.Paint(drawer, axis, orientation, out.layout, options, viewMin, viewMax, -1);
        return out;
    }
};

TEST_F(GridLayoutTest, FullViewLabelsLevelZeroAndLinesLevelOne)
{
    MGraphGrid grid;
    GridResult empty = Lay(grid, MRect{0, 0, 999, 10}, 1, 0, 1);
    EXPECT_FALSE(empty.result);
    EXPECT_TRUE(empty.layout.labels.empty());

    grid.SetTimeMarks(0, 0.001, 0.001); // two marks
    // Each builder replaces the marks of the one before, so the two time marks must not show up in
    // the counts below.
    grid.SetPercentMarks(0, 100, 20);
    GridResult full = Lay(grid, MRect{0, 0, 999, 10}, 1, 0, 1);
    EXPECT_TRUE(full.result);
    EXPECT_EQ(full.layout.labels.size(), 6u);
    EXPECT_EQ(full.layout.lines.size(), 15u) << "level 1 as lines, level 2 ignored";
    // Pixels stay fractional: the label for 20% is at 0.2 * 999 = 199.8.
    EXPECT_DOUBLE_EQ(full.layout.labels[1].pixel, 199.8);
    EXPECT_EQ(full.layout.labels[1].rect.top, 0);
    EXPECT_EQ(full.layout.labels[1].rect.bottom, 10);

    // Span 0.3: levels 0 and 1 get labels where they fit, level 2 becomes lines.
    GridResult zoomed = Lay(grid, MRect{0, 0, 999, 10}, 1, 0.3, 0.6);
    // The layout may also hold labels outside the view. l.view is the position within the view, 0
    // to 1, and the small tolerance keeps labels on its edges.
    size_t inView = 0;
    for (const auto& l : zoomed.layout.labels)
        inView += l.view >= -1e-9 && l.view <= 1.0 + 1e-9 ? 1 : 0;
    // 35, 40 ... 60: without labels shown a label is 0 pixels long, so the one at the left edge
    // ends before the axis begins and is skipped.
    EXPECT_EQ(inView, 6u);
    EXPECT_GT(zoomed.layout.lines.size(), 0u);
    for (const auto& [pixel, value] : zoomed.layout.lines)
        EXPECT_TRUE(value > 0.3 - 1e-9 && value < 0.6) << value;

    // Exactly 0.25 is detail 2 (no level 3 to turn into lines), a hair more is detail 1.
    EXPECT_EQ(Lay(grid, MRect{0, 0, 999, 10}, 1, 0.25, 0.5).layout.lines.size(), 0u);
    EXPECT_GT(Lay(grid, MRect{0, 0, 999, 10}, 1, 0.25, 0.50001).layout.lines.size(), 0u);
}

TEST_F(GridLayoutTest, CollisionsPreferTheLowerIndexAndDropMarksOutsideAZoomedView)
{
    MGraphGrid grid;
    grid.SetIntegerMarks(0, 10, 1); // a mark every 10 pixels on 0..100
    // A major count of 1 puts all eleven marks on level 0. Mark 1 is 10 pixels from mark 0, less
    // than the gap of 15, and becomes a line; mark 2 is 20 away and keeps its label. So the odd
    // marks end as the five lines.
    GridResult out = Lay(grid, MRect{0, 0, 100, 5}, 1, 0, 1, false, 15);
    std::vector<double> labelled;
    for (const auto& l : out.layout.labels)
        labelled.push_back(std::round(l.value * 10));
    EXPECT_EQ(labelled, (std::vector<double>{0, 2, 4, 6, 8, 10}));
    EXPECT_EQ(out.layout.lines.size(), 5u);

    // Zoomed in, colliding marks beyond the view are dropped, neither label nor line.
    GridResult zoomed = Lay(grid, MRect{0, 0, 100, 5}, 1, 0.0, 0.55, false, 60);
    for (const auto& [pixel, value] : zoomed.layout.lines)
        EXPECT_LT(value, 0.55 + 1e-9);

    // One mark: one label starting at its position, no lines.
    MGraphGrid one;
    // 1 is the only whole number in 0.6..1.4 and sits at (1 - 0.6) / 0.8 = 0.5, hence pixel 50 of
    // 100.
    one.SetLinearMarks(0.6, 1.4, 1, MString()); // the mark 1 only
    ASSERT_EQ(one.GetMarkCount(), 1);
    GridResult single = Lay(one, MRect{0, 0, 100, 5}, 1, 0, 1, true);
    ASSERT_EQ(single.layout.labels.size(), 1u);
    EXPECT_EQ(single.layout.labels[0].rect.left, 50);
    EXPECT_TRUE(single.layout.lines.empty());
    EXPECT_TRUE(single.result);
}

TEST_F(GridLayoutTest, ResultNeedsSpanOrFourVisibleLabels)
{
    // A view of span 0.15 from 0.375: marks every 0.05 put three labels into it, marks every
    // 0.025 five.
    MGraphGrid sparse, dense;
    sparse.SetIntegerMarks(0, 20, 1);
    dense.SetIntegerMarks(0, 40, 1);
    // Only 0.40, 0.45 and 0.50 of the sparse grid fall into this view, one label short, and the
    // span of 0.15 is too small to make up for it.
    EXPECT_FALSE(Lay(sparse, MRect{0, 0, 999, 5}, 1, 0.375, 0.525).result);
    EXPECT_TRUE(Lay(dense, MRect{0, 0, 999, 5}, 1, 0.375, 0.525).result);
    EXPECT_TRUE(Lay(sparse, MRect{0, 0, 999, 5}, 1, 0.3, 0.5).result) << "a span of 0.2 is enough";
}

TEST_F(GridLayoutTest, VerticalAxesCountUpwardsFromTheBottom)
{
    MGraphGrid grid;
    grid.SetPercentMarks(0, 100, 20);
    // Vertically the fraction 0 is at the bottom edge, 300, and pixels shrink as values grow.
    GridResult out = Lay(grid, MRect{10, 200, 40, 300}, 2, 0, 1, true);
    ASSERT_FALSE(out.layout.labels.empty());
    // Points into out.layout.labels, so out must stay alive and unchanged while it is used.
    const MGraphGridLabel* zero = nullptr;
    for (const auto& l : out.layout.labels)
        if (l.value == 0.0)
            zero = &l;
    ASSERT_NE(zero, nullptr);
    EXPECT_DOUBLE_EQ(zero->pixel, 300.0);
    EXPECT_EQ(zero->rect.bottom, 300);
    EXPECT_LT(zero->rect.top, 300) << "the label extends upwards";
    EXPECT_EQ(zero->rect.left, 10);
    EXPECT_EQ(zero->rect.right, 40);
}

TEST_F(GridLayoutTest, LevelMeterScalesAreMadeOnceByType)
{
    MLevelMeterScales scales;
    for (int32_t type : {0, 10})
    {
        scales.scaleType = type;
        EXPECT_FALSE(Lay(scales, MRect{0, 0, 99, 5}, 1, 0, 1).result) << type;
    }
    scales.scaleType = 5;
    EXPECT_TRUE(Lay(scales, MRect{0, 0, 99, 5}, 1, 0, 1).result);
    MGraphGrid* made = scales.GetGrid(5);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(Str(made->GetMarks().front().text), "-80 dB");
    // A second pass with the same type must find the grid made by the first; comparing the address
    // shows that it was not rebuilt.
    Lay(scales, MRect{0, 0, 99, 5}, 1, 0, 1);
    EXPECT_EQ(scales.GetGrid(5), made) << "kept and reused";
    // GetGrid only looks up: type 4 was not painted, so asking for it gives null and creates
    // nothing.
    EXPECT_EQ(scales.GetGrid(4), nullptr);
}
