// The XY pad: bilinear and inverse-distance weights against a direct computation, the circle
// that holds the handle, drag speeds by pad size and Ctrl, one-coordinate resets, and the grid.

#include "HeadlessGui.h"

#include "graphics/drawer/MDrawerToMBitmap.h"
#include "graphics/raster/MBitmap.h"
#include "gui/controls/values/MXYPad.h"
#include "modular/macros/MXYPadWeights.h"
#include "params/values/MValue.h"
#include "windowing/framework/MInputEvent.h"

#include <cmath>
#include <numbers>

using namespace thrumwell::test;

namespace
{
// Each call makes a new value at 0.5 in 0..1, so X and Y of one pad move independently and the
// normalized value equals the plain one.
MRealValue* Half()
{
    return new MRealValue(MValueBinding<double>::Own(0.5), 0, 1);
}

class XYPadTest : public HeadlessGui
{
protected:
    // The rectangle's ends are inclusive, hence the - 1: a side of 100 covers pixels 20 to 119.
    MXYPad* Pad(int32_t points, int32_t side)
    {
        return Place(
            new MXYPad(window, MString("xy"), MString("X"), Half(), MString("Y"), Half(), true, true, points),
            MRect{20, 20, 20 + side - 1, 20 + side - 1});
    }
};
} // namespace

TEST_F(XYPadTest, WeightsOfTheCornersAndOfTheCircle)
{
    double w[8];
    // Bilinear: x = 0.25 gives the left corners 0.75 and the right 0.25, and y = 0.5 halves both,
    // so 0.375 and 0.125. At that y the top and bottom pairs are equal, so their order is not
    // tested here.
    MXYPadWeights::Weights(4, 0.25, 0.5, w, 2);
    const double kCorners[] = {0.375, 0.125, 0.375, 0.125};
    for (int32_t i = 0; i < 4; ++i)
        EXPECT_DOUBLE_EQ(w[i], kCorners[i]) << i;

    // Three points on the circle, the first at the top, then clockwise in screen terms.
    for (int32_t on = 0; on < 3; ++on)
    {
        const double a = -std::numbers::pi / 2 - on * 2 * std::numbers::pi / 3;
        const double x = 0.5 + 0.5 * std::cos(a), y = 0.5 + 0.5 * std::sin(a);
        MXYPadWeights::Weights(3, x, y, w, 1);
        // On a point its own distance is zero, where a plain inverse distance would divide by
        // zero. The point must take the whole weight and leave the others none.
        for (int32_t i = 0; i < 3; ++i)
            EXPECT_NEAR(w[i], i == on ? 1.0 : 0.0, 1e-9) << on << " " << i;
        double px, py;
        MXYPadWeights::Position(3, on, px, py);
        EXPECT_NEAR(px, x, 1e-12);
        EXPECT_NEAR(py, y, 1e-12);
    }
    // Off the points: inverse squared distances, normalised.
    MXYPadWeights::Weights(5, 0.3, 0.6, w, 2);
    double inverse[5], sum = 0;
    for (int32_t i = 0; i < 5; ++i)
    {
        // Five points start at angle 0, not at the top like three. For i = 0 the point is (1,
        // 0.5), so dx = -0.7, dy = 0.1 and the inverse square is 1 / 0.5 = 2.
        const double dx = 0.3 - (0.5 + 0.5 * std::cos(i * 2 * std::numbers::pi / 5));
        const double dy = 0.6 - (0.5 + 0.5 * std::sin(i * 2 * std::numbers::pi / 5));
        inverse[i] = 1 / (dx * dx + dy * dy);
        sum += inverse[i];
    }
    for (int32_t i = 0; i < 5; ++i)
        EXPECT_NEAR(w[i], inverse[i] / sum, 1e-12);
}

TEST_F(XYPadTest, DragSpeedFollowsThePadSizeAndCtrl)
{
    const struct
    {
        int32_t side;
        uint8_t modifiers;
        // Normalized change per pixel dragged: ten pixels on the 100 pixel pad add 0.05. Four
        // times the side halves the speed, and Ctrl cuts it to a fifth.
        double perPixel;
    } kCases[] = {{100, 0, 0.005}, {400, 0, 0.0025}, {100, MInputEvent::Ctrl, 0.001}};
    for (const auto& k : kCases)
    {
        MXYPad* pad = Pad(4, k.side);
        // The press is left of and above the pad's middle while both values are 0.5. The drag is
        // relative: it adds to the old value instead of jumping to the pointer.
        Press(0, 60, 60, k.modifiers);
        Move(70, 60, k.modifiers);
        EXPECT_NEAR(pad->GetValue()->GetNormalized(), 0.5 + 10 * k.perPixel, 1e-12) << k.side;
        EXPECT_NEAR(pad->GetTopValue()->GetNormalized(), 0.5, 1e-12);
        Release(0, 70, 60, k.modifiers);
        // The next case places its pad at the same corner, so this one must be gone before the
        // next press.
        delete pad;
    }
}

TEST_F(XYPadTest, TheHandleOfACirclePadStaysOnItsCircle)
{
    MXYPad* pad = Pad(3, 200);
    Press(0, 120, 120);
    // One move of 40 pixels adds at most 0.2 per coordinate even at the 100 pixel pad's speed,
    // short of the 0.354 that reaches the circle on the diagonal. Hence the repeats.
    for (int32_t i = 0; i < 40; ++i)
        Move(120 + 40, 120 - 40); // towards the top right corner, again and again
    Release(0, 160, 80);
    // The Y value grows upwards while the circle's y grows downwards, so it is flipped first. The
    // next step maps 0..1 to -1..1, which makes the circle's radius 1.
    const double x = pad->GetValue()->GetNormalized(), y = 1 - pad->GetTopValue()->GetNormalized();
    const double ux = 2 * x - 1, uy = 2 * y - 1;
    EXPECT_NEAR(std::hypot(ux, uy), 1.0, 1e-9) << "on the circle";
    EXPECT_NEAR(ux, -uy, 1e-9) << "in the direction of the corner";
    // The opposite point, at the lower left, would pass both checks above; the sign rules it out.
    EXPECT_GT(ux, 0);
}

TEST_F(XYPadTest, XAndYAreNeverSwappedAsAnInterval)
{
    auto* pad = Place(new MXYPad(window, MString("xy"), MString("X"),
                                 new MRealValue(MValueBinding<double>::Own(0.8), 0, 1), MString("Y"),
                                 new MRealValue(MValueBinding<double>::Own(0.2), 0, 1), true, true, 4),
                      MRect{20, 20, 119, 119});
    // X is deliberately the larger value: treated as the lower and upper end of an interval, the
    // pair would come out as 0.2 and 0.8.
    pad->Actualise();
    EXPECT_DOUBLE_EQ(pad->GetValue()->GetNormalized(), 0.8);
    EXPECT_DOUBLE_EQ(pad->GetTopValue()->GetNormalized(), 0.2);
}

TEST_F(XYPadTest, CtrlRightResetsOneOrBothCoordinates)
{
    MXYPad* pad = Pad(4, 100);
    // Moves both coordinates off 0.5, to different values, so that a reset shows and a swap would
    // too. It runs before every click because the previous one left something at 0.5.
    const auto set = [&] {
        pad->GetValue()->SetNormalized(0.9);
        pad->GetTopValue()->SetNormalized(0.1);
    };
    set();
    Click(1, 25, 25, MInputEvent::Ctrl | MInputEvent::Alt); // upper left: only Y
    EXPECT_DOUBLE_EQ(pad->GetValue()->GetNormalized(), 0.9);
    EXPECT_DOUBLE_EQ(pad->GetTopValue()->GetNormalized(), 0.5);
    set();
    Click(1, 110, 110, MInputEvent::Ctrl | MInputEvent::Alt); // lower right: only X
    EXPECT_DOUBLE_EQ(pad->GetValue()->GetNormalized(), 0.5);
    EXPECT_DOUBLE_EQ(pad->GetTopValue()->GetNormalized(), 0.1);
    set();
    // Without Alt the place of the click does not choose a coordinate; both go back.
    Click(1, 60, 60, MInputEvent::Ctrl);
    EXPECT_DOUBLE_EQ(pad->GetValue()->GetNormalized(), 0.5);
    EXPECT_DOUBLE_EQ(pad->GetTopValue()->GetNormalized(), 0.5);
}

TEST_F(XYPadTest, GridLinesAtTheQuarters)
{
    MXYPad* pad = Pad(4, 100);
    // Larger than the 100 pixel grid area, because the last vertical line falls at x = 100, one
    // past the area's inclusive right edge.
    MBitmap target(MSize{120, 120});
    target.Fill(MColor::FromRGBA(0, 0, 0, 255));
    MDrawerToMBitmap drawer(&target);
    drawer.SetClipRect(MRect{0, 0, 119, 119});
    pad->PaintGrid(drawer, MColor::FromRGBA(255, 255, 255, 255), MRect{0, 0, 99, 99});
    const auto lit = [&](int32_t x, int32_t y) { return target.Pixel(x, y).r > 0; };
    // Row 10 lies between horizontal lines, so a lit pixel there belongs to a vertical one.
    for (int32_t x : {0, 25, 50, 75, 100})
        EXPECT_TRUE(lit(x, 10)) << x;
    for (int32_t x : {1, 24, 26, 51, 74, 99})
        EXPECT_FALSE(lit(x, 10)) << x;
    // Horizontal lines are counted up from the bottom edge at 99 in steps of 25, so they sit one
    // pixel off the vertical positions: 49 is lit and 50 is not.
    for (int32_t y : {99, 74, 49, 24})
        EXPECT_TRUE(lit(10, y)) << y;
    EXPECT_FALSE(lit(10, 50));
}
