// The envelope graph layer: mapping and unit grids, presets, hit testing, painting and scripted
// editing (modifiers, touch pointers) with exact point sets, and that no change notification
// is ever sent while the curve's lock is held.
#include "EnvelopeFixture.h"

#include "core/text/MFormatter.h"
#include "core/threads/MReadWriteLock.h"
#include "graphics/drawer/MDrawerToMBitmap.h"
#include "gui/controls/scrolling/MZoomer.h"
#include "gui/graphs/envelope/MEnvelopeGraphMenu.h"
#include "storage/settings/MXMLItem.h"
#include "windowing/framework/MInputEvent.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace thrumwell::test;
using E = MInputEvent;
namespace PF = EnvelopePointFlags;

namespace
{
// A session touching every kind of edit: a drag, a double click that creates a point and one
// that removes it, the wheel, a drawing stroke, an erasing click, select all and delete.
class SessionTest : public EnvelopeTest
{
protected:
    void EditEverything()
    {
        Send(E::LeftDown, Px(0.4), Py(0.6));
        Send(E::Move, Px(0.45), Py(0.65), E::LeftButton);
        Send(E::LeftUp, Px(0.45), Py(0.65));
        Send(E::LeftDoubleClick, Px(0.55), Py(0.95));
        Send(E::LeftUp, Px(0.55), Py(0.95));
        Send(E::LeftDoubleClick, Px(0.55), Py(0.95));
        Send(E::Wheel, Px(0.7), Py(0.3), 0, 0, 120);
        Send(E::LeftDown, Px(0.2), Py(0.9), E::Ctrl);
        Send(E::Move, Px(0.25), Py(0.8), uint8_t(E::LeftButton | E::Ctrl));
        Send(E::LeftUp, Px(0.25), Py(0.8), E::Ctrl);
        Send(E::RightDown, Px(0.25), Py(0.8), E::Ctrl);
        Send(E::RightUp, Px(0.25), Py(0.8), E::Ctrl);
        Send(E::KeyUp, 0, 0, E::Ctrl, 0x41);
        Send(E::KeyUp, 0, 0, 0, 0x2E);
    }
};

double Attr(const MXMLItem& item, const char* name)
{
    const MXMLAttribute* a = item.FindAttribute(MXMLKey(MString::FromCString(name)));
    return a ? a->value.ToDouble() : 1e300;
}
} // namespace

// --- mapping, unit grids, ownership, presets ---

TEST_F(EnvelopeTest, PixelsAndValuesMapBothWaysAndFollowTheView)
{
    Points({{0, 0}, {1, 1}});
    const MRect& g = editor->GetGraphArea();
    EXPECT_DOUBLE_EQ(layer->XToPixel(0.0), g.left);
    EXPECT_DOUBLE_EQ(layer->XToPixel(1.0), g.right);
    EXPECT_DOUBLE_EQ(layer->YToPixel(0.0), g.bottom);
    EXPECT_DOUBLE_EQ(layer->YToPixel(1.0), g.top);
    EXPECT_NEAR(layer->PixelToX(*editor, Px(0.3), false), QuantX(0.3), 1e-12);
    EXPECT_NEAR(layer->PixelToY(*editor, Py(0.7), false), QuantY(0.7), 1e-12);

    // Another range: -1..1 in Y.
    curve.MinY = -1;
    layer->UpdateView(*editor);
    EXPECT_NEAR(layer->PixelToY(*editor, (g.top + g.bottom) / 2.0, false), 0.0, 1e-12);
    double xl, yl, xh, yh;
    layer->GetVisibleRange(*editor, xl, yl, xh, yh);
    EXPECT_EQ(xl, 0.0);
    EXPECT_EQ(yl, -1.0);
    EXPECT_EQ(xh, 1.0);
    EXPECT_EQ(yh, 1.0);
}

TEST_F(EnvelopeTest, UnitGridsOnlyForThreeToHundredUnits)
{
    struct Case
    {
        int32_t units;
        bool grid;
    } cases[] = {{2, false}, {3, true}, {100, true}, {101, false}, {0, false}};
    for (const Case& c : cases)
    {
        curve.OverrideUnitsX = c.units;
        curve.OverrideUnitsY = c.units;
        layer->UpdateView(*editor);
        EXPECT_EQ(editor->gridXOverride != nullptr, c.grid) << c.units;
        EXPECT_EQ(editor->gridYOverride != nullptr, c.grid) << c.units;
    }
    curve.OverrideUnitsX = 3;
    layer->UpdateView(*editor);
    auto* grid = static_cast<MGraphGrid*>(editor->gridXOverride);
    ASSERT_EQ(grid->GetMarks().size(), 3u);
    for (int32_t k = 0; k < 3; ++k)
        EXPECT_DOUBLE_EQ(grid->GetMarks()[size_t(k)].value, k * 0.5);
    EXPECT_NE(editor->paintLock, nullptr);
}

TEST_F(EnvelopeTest, BorrowedCurvesOutliveTheLayerAndOwnedOnesGoWithIt)
{
    auto other = std::make_unique<MEnvelopeGraph>();
    MEnvelope outside;
    outside.AddPoint(MEnvelopePoint(0.5, 0.5, 0));
    other->SetEnvelope(&outside, false);
    EXPECT_EQ(other->GetEnvelope(), &outside);
    EXPECT_FALSE(other->state & MEnvelopeGraph::OwnsEnvelope);
    other->CreateOwnEnvelope();
    EXPECT_NE(other->GetEnvelope(), &outside);
    EXPECT_TRUE(other->state & MEnvelopeGraph::OwnsEnvelope);
    other->SetEnvelope(nullptr, false); // never without a curve
    ASSERT_NE(other->GetEnvelope(), nullptr);
    EXPECT_TRUE(other->state & MEnvelopeGraph::OwnsEnvelope);
    other->SetEnvelope(&outside, false);
    other.reset();
    EXPECT_EQ(outside.GetPointCount(), 1);
}

TEST_F(EnvelopeTest, PresetsAlwaysCarryTheRangeAndLoadingNotifiesAfterTheLock)
{
    curve.MinY = -2;
    curve.MaxY = 2;
    Points({{0, -2}, {0.5, 1}, {1, 2}});
    MXMLItem preset;
    ASSERT_TRUE(layer->SavePreset(preset, 0, nullptr, true, MString("p")));
    EXPECT_DOUBLE_EQ(Attr(preset, "minx"), 0);
    EXPECT_DOUBLE_EQ(Attr(preset, "maxx"), 1);
    EXPECT_DOUBLE_EQ(Attr(preset, "miny"), -2);
    EXPECT_DOUBLE_EQ(Attr(preset, "maxy"), 2);

    // Loading into a curve that stores its ranges takes them from the preset.
    MEnvelope target;
    target.curveFlags |= MEnvelope::CurveStoresRanges;
    MEnvelopeGraph other;
    other.SetEnvelope(&target, false);
    WatchEvents watch(target, lock);
    target.lock = &lock;
    ASSERT_TRUE(other.LoadPreset(preset, nullptr));
    EXPECT_DOUBLE_EQ(target.MinY, -2);
    EXPECT_DOUBLE_EQ(target.MaxY, 2);
    ASSERT_EQ(target.GetPointCount(), 3);
    EXPECT_DOUBLE_EQ(target.GetPoint(1).y, 1);
    EXPECT_EQ(watch.indexes, std::vector<int32_t>{-1});
    EXPECT_EQ(watch.heldAtNotification, 0);
    target.lock = nullptr;
}

// --- hit testing ---

TEST_F(EnvelopeTest, HitTestsFollowTolerancesPriorityAndLocks)
{
    Points({{0.2, 0.2}, {0.2, 0.2}, {0.6, 0.8}, {0.9, 0.4}});
    const int32_t x = Px(0.2), y = Py(0.2);
    // The lower index wins; the mouse reaches 6 pixels, touch twice that.
    EXPECT_EQ(layer->HitPoint(*editor, false, x + 6, y - 6), 0);
    EXPECT_EQ(layer->HitPoint(*editor, false, x + 7, y), -1);
    EXPECT_EQ(layer->HitPoint(*editor, true, x + 12, y), 0);
    EXPECT_EQ(layer->HitPoint(*editor, true, x + 13, y), -1);
    // A locked point is skipped for presses: the search goes on to the next.
    curve.GetPoint(0).flags |= PF::Locked;
    EXPECT_EQ(layer->HitPoint(*editor, false, x, y, true), 1);
    curve.GetPoint(1).flags |= PF::FixedX | PF::FixedY;
    EXPECT_EQ(layer->HitPoint(*editor, false, x, y, true), -1);
    EXPECT_EQ(layer->HitPoint(*editor, false, x, y, false), 0);

    // Segments: only between the first and the last point, 2 pixels vertically.
    const int32_t sx = Px(0.75);
    const int32_t sy = int32_t(layer->YToPixel(curve.Evaluate(layer->PixelToX(*editor, sx, false))));
    EXPECT_EQ(layer->HitSegment(*editor, false, sx, sy), 2);
    EXPECT_EQ(layer->HitSegment(*editor, false, sx, sy + 3), -1);
    EXPECT_EQ(layer->HitSegment(*editor, true, sx, sy + 3), 2);
    EXPECT_EQ(layer->HitSegment(*editor, false, Px(0.1), Py(0.2)), -1);
    EXPECT_EQ(layer->HitSegment(*editor, false, Px(0.95), Py(0.4)), -1);
}

TEST_F(EnvelopeTest, HandleAndRodGeometry)
{
    Points({{0.2, 0.2}, {0.2 + 5e-6, 0.6}, {0.5, 0.5}, {1, 1}});
    // A handle on the curve with its two points closer than 1e-5: the start x, halfway up.
    double hx, hy;
    layer->GetCurvatureHandle(0, hx, hy);
    EXPECT_DOUBLE_EQ(hx, 0.2);
    EXPECT_DOUBLE_EQ(hy, 0.4);
    // Free 1 places the handle by the curvatures.
    curve.GetPoint(2).type = 3;
    curve.GetPoint(2).cx = 0.5;
    curve.GetPoint(2).c = -0.5;
    layer->GetCurvatureHandle(2, hx, hy);
    EXPECT_DOUBLE_EQ(hx, (0.5 * 0.5 + 1 * 1.5) / 2);
    EXPECT_DOUBLE_EQ(hy, (0.5 * 1.5 + 1 * 0.5) / 2);

    // A proportional point close to its left neighbour: the small half-width on both sides.
    double l, r;
    MEnvelopeGraph::GetSmoothingSpan(curve, 1, l, r);
    EXPECT_NEAR(r - curve.GetPoint(1).x, 2.5e-6, 1e-15);
    EXPECT_NEAR(curve.GetPoint(1).x - l, 2.5e-6, 1e-15);
    curve.GetPoint(2).flags &= uint8_t(~PF::Proportional);
    MEnvelopeGraph::GetSmoothingSpan(curve, 2, l, r);
    EXPECT_DOUBLE_EQ(l, (0.2 + 5e-6 + 0.5) / 2);
    EXPECT_DOUBLE_EQ(r, 0.75);
    // The rod scales the span; LockSides makes the right follow the left amount.
    curve.GetPoint(2).SmoothX1 = 0.5;
    curve.GetPoint(2).SmoothX2 = 1.0;
    MEnvelopeGraph::GetSmoothingRod(curve, 2, l, r);
    EXPECT_DOUBLE_EQ(r, 0.5 + 0.25 * 0.5);
    curve.GetPoint(2).flags &= uint8_t(~PF::LockSides);
    MEnvelopeGraph::GetSmoothingRod(curve, 2, l, r);
    EXPECT_DOUBLE_EQ(r, 0.75);

    // One point: no rod and no segment.
    Points({{0.5, 0.5}});
    int32_t side = 0;
    EXPECT_EQ(layer->HitSmoothing(*editor, false, Px(0.5), Py(0.5), side), -1);
    EXPECT_EQ(layer->HitSegment(*editor, false, Px(0.5), Py(0.5)), -1);
}

TEST_F(EnvelopeTest, CursorFollowsWhatLiesUnderThePointer)
{
    Points({{0.2, 0.2}, {0.8, 0.8}});
    EXPECT_EQ(layer->GetCursor(*editor, MPoint{Px(0.2), Py(0.2)}, nullptr), 9);
    double hx, hy;
    layer->GetCurvatureHandle(0, hx, hy);
    EXPECT_EQ(layer->GetCursor(*editor, MPoint{int32_t(layer->XToPixel(hx)), int32_t(layer->YToPixel(hy))}, nullptr),
              4);
    EXPECT_EQ(layer->GetCursor(*editor, MPoint{Px(0.2) + 7, Py(0.2)}, nullptr), 12);
    EXPECT_EQ(layer->GetCursor(*editor, MPoint{Px(0.5), Py(0.9)}, nullptr), 0);
    curve.DrawingMode = 1;
    EXPECT_EQ(layer->GetCursor(*editor, MPoint{Px(0.5), Py(0.9)}, nullptr), 6);
    curve.DrawingMode = 0;
    layer->GetDragState(0).index = 0;
    layer->GetDragState(0).kind = EnvelopeDragKind::Segment;
    EXPECT_EQ(layer->GetCursor(*editor, MPoint{}, nullptr), 11);
    layer->GetDragState(0).fine = true;
    EXPECT_EQ(layer->GetCursor(*editor, MPoint{}, nullptr), 13);
}

// --- scripted editing ---

TEST_F(EnvelopeTest, PressingAndDraggingPointsAndTheSelection)
{
    Points({{0.25, 0.25}, {0.5, 0.5}, {0.75, 0.25}});
    // A plain drag puts the point under the pointer.
    Send(E::LeftDown, Px(0.5), Py(0.5));
    EXPECT_EQ(layer->GetDragState(0).kind, EnvelopeDragKind::Point);
    Send(E::Move, Px(0.6), Py(0.7), E::LeftButton);
    Send(E::LeftUp, Px(0.6), Py(0.7));
    ExpectPoints({{0.25, 0.25}, {0.6, 0.7}, {0.75, 0.25}});

    // With two selected, pressing one drags both.
    curve.GetPoint(0).flags |= PF::Selected;
    curve.GetPoint(1).flags |= PF::Selected;
    Send(E::LeftDown, Px(0.25), Py(0.25));
    EXPECT_EQ(layer->GetDragState(0).kind, EnvelopeDragKind::Selection);
    Send(E::Move, Px(0.3), Py(0.2), E::LeftButton);
    Send(E::LeftUp, Px(0.3), Py(0.2));
    const double dx = QuantX(0.3) - 0.25, dy = QuantY(0.2) - 0.25;
    EXPECT_NEAR(curve.GetPoint(0).x, QuantX(0.3), 1e-12);
    EXPECT_NEAR(curve.GetPoint(0).y, QuantY(0.2), 1e-12);
    EXPECT_NEAR(curve.GetPoint(1).x, QuantX(0.6) + dx, 1e-12);
    EXPECT_NEAR(curve.GetPoint(1).y, QuantY(0.7) + dy, 1e-12);
    EXPECT_DOUBLE_EQ(curve.GetPoint(2).x, 0.75);

    // With only that point selected, it is deselected and dragged alone.
    curve.GetPoint(1).flags &= uint8_t(~PF::Selected);
    Send(E::LeftDown, Px(0.3), Py(0.2));
    EXPECT_EQ(layer->GetDragState(0).kind, EnvelopeDragKind::Point);
    EXPECT_EQ(curve.CountSelectedPoints(), 0);
    Send(E::LeftUp, Px(0.3), Py(0.2));
}

TEST_F(EnvelopeTest, FineDragsMoveByAHundredthOfTheViewPerHundredPixels)
{
    Points({{0.25, 0.5}, {0.75, 0.5}});
    for (uint8_t modifier : {uint8_t(E::Shift), uint8_t(E::Ctrl)})
    {
        const double x0 = curve.GetPoint(0).x;
        Send(E::LeftDown, Px(x0), Py(0.5));
        Send(E::Move, Px(x0) + 100, Py(0.5), uint8_t(E::LeftButton | modifier));
        EXPECT_TRUE(layer->GetDragState(0).fine);
        Send(E::LeftUp, Px(x0) + 100, Py(0.5));
        EXPECT_NEAR(curve.GetPoint(0).x, x0 + 0.01, 1e-12);
        EXPECT_NEAR(curve.GetPoint(0).y, 0.5, 1e-12);
    }
}

TEST_F(EnvelopeTest, AltSnapsPointDragsToTheGrid)
{
    Points({{0.25, 0.5}, {0.75, 0.5}});
    MGraphGrid grid;
    grid.SetPercentMarks(0, 100, 20);
    editor->gridX = editor->gridY = &grid;
    PaintOnce(); // records the grid lines
    ASSERT_FALSE(editor->GetSnapLinesX().empty());
    Send(E::LeftDown, Px(0.25), Py(0.5));
    Send(E::Move, Px(0.31), Py(0.49), uint8_t(E::LeftButton | E::Alt));
    Send(E::LeftUp, Px(0.31), Py(0.49));
    const double sx = editor->SnapX(layer->PixelToX(*editor, Px(0.31), false));
    const double sy = editor->SnapY(layer->PixelToY(*editor, Py(0.49), false));
    EXPECT_NEAR(curve.GetPoint(0).x, sx, 1e-12);
    EXPECT_NEAR(curve.GetPoint(0).y, sy, 1e-12);
    EXPECT_NE(sx, layer->PixelToX(*editor, Px(0.31), false));
    editor->gridX = editor->gridY = nullptr;
}

TEST_F(EnvelopeTest, DoubleClicksRemoveCreateAndReset)
{
    Points({{0.25, 0.25}, {0.75, 0.75}});
    Send(E::LeftDoubleClick, Px(0.25), Py(0.25));
    ExpectPoints({{0.75, 0.75}});
    // Empty space: a point that the pointer drags until release.
    Send(E::LeftDoubleClick, Px(0.5), Py(0.1));
    ExpectPoints({{0.5, 0.1}, {0.75, 0.75}});
    EXPECT_EQ(layer->GetDragState(0).index, 0);
    Send(E::Move, Px(0.4), Py(0.2), E::LeftButton);
    Send(E::LeftUp, Px(0.4), Py(0.2));
    ExpectPoints({{0.4, 0.2}, {0.75, 0.75}});
    // At the maximum nothing is created.
    layer->maximumPoints = 2;
    Send(E::LeftDoubleClick, Px(0.9), Py(0.9));
    EXPECT_EQ(curve.GetPointCount(), 2);
    // On a smoothing rod: zero size.
    curve.GetPoint(1).SmoothX1 = curve.GetPoint(1).SmoothX2 = 0.5;
    Send(E::LeftDoubleClick, Px(0.75) - 10, Py(0.75));
    EXPECT_EQ(curve.GetPoint(1).SmoothX1, 0);
    EXPECT_EQ(curve.GetPoint(1).SmoothX2, 0);
}

TEST_F(EnvelopeTest, RubberBandSelectsFromEitherSideAndShiftAdds)
{
    Points({{0.1, 0.1}, {0.3, 0.5}, {0.5, 0.5}, {0.9, 0.9}});
    auto band = [&](double x1, double y1, double x2, double y2, uint8_t keys)
    {
        Send(E::LeftDown, Px(x1), Py(y1), keys);
        EXPECT_EQ(layer->GetDragState(0).kind, EnvelopeDragKind::RubberBand);
        Send(E::Move, Px(x2), Py(y2), uint8_t(E::LeftButton | keys));
        Send(E::LeftUp, Px(x2), Py(y2), keys);
    };
    auto selected = [&]
    {
        std::vector<int32_t> out;
        for (int32_t i = 0; i < curve.GetPointCount(); ++i)
            if (curve.GetPoint(i).flags & PF::Selected)
                out.push_back(i);
        return out;
    };
    band(0.6, 0.7, 0.2, 0.3, 0); // right to left
    EXPECT_EQ(selected(), (std::vector<int32_t>{1, 2}));
    band(0.95, 0.95, 0.85, 0.85, E::Shift);
    EXPECT_EQ(selected(), (std::vector<int32_t>{1, 2, 3}));
    band(0.05, 0.3, 0.15, 0.4, 0);
    EXPECT_TRUE(selected().empty());
    // Ctrl+A, then Delete removes all but the fixed ones, with one whole-curve change.
    curve.GetPoint(0).flags |= PF::FixedX;
    curve.GetPoint(3).flags |= PF::FixedY;
    Send(E::KeyUp, 0, 0, E::Ctrl, 0x41);
    EXPECT_EQ(selected().size(), 4u);
    WatchEvents watch(curve, lock);
    Send(E::KeyUp, 0, 0, 0, 0x2E);
    ExpectPoints({{0.1, 0.1}, {0.9, 0.9}});
    EXPECT_EQ(watch.indexes, std::vector<int32_t>{-1});
}

TEST_F(EnvelopeTest, CurvatureSegmentAndSmoothingDrags)
{
    Points({{0.2, 0.2}, {0.8, 0.8}, {1.0, 0.5}});
    // Mode 2 keeps its handle on the curve: 0.005 per pixel, up for a rising segment.
    double hx, hy;
    layer->GetCurvatureHandle(0, hx, hy);
    const int32_t cx = int32_t(layer->XToPixel(hx)), cy = int32_t(layer->YToPixel(hy));
    Send(E::LeftDown, cx, cy);
    EXPECT_EQ(layer->GetDragState(0).kind, EnvelopeDragKind::Curvature);
    Send(E::Move, cx, cy - 20, E::LeftButton);
    Send(E::LeftUp, cx, cy - 20);
    EXPECT_NEAR(curve.GetPoint(0).c, -0.1, 1e-12);
    curve.GetPoint(0).c = 0;
    curve.AdvanceCounter();

    // The line between points 1 and 2 follows the pointer vertically; FixedY keeps one end.
    curve.GetPoint(2).flags |= PF::FixedY;
    const int32_t sx = Px(0.95);
    const int32_t sy = int32_t(std::lround(layer->YToPixel(curve.Evaluate(layer->PixelToX(*editor, sx, false)))));
    Send(E::LeftDown, sx, sy);
    ASSERT_EQ(layer->GetDragState(0).kind, EnvelopeDragKind::Segment);
    Send(E::Move, sx, sy - 20, E::LeftButton);
    Send(E::LeftUp, sx, sy - 20);
    const double delta = layer->PixelToY(*editor, sy - 20, false) - layer->PixelToY(*editor, sy, false);
    EXPECT_NEAR(curve.GetPoint(1).y, 0.8 + delta, 2e-3);
    EXPECT_DOUBLE_EQ(curve.GetPoint(2).y, 0.5);

    // The left smoothing rod of point 1: proportional, so the span is the smaller half-gap
    // (0.1, to the right); halfway to its left end is 0.5.
    const int32_t py = Py(curve.GetPoint(1).y);
    Send(E::LeftDown, Px(0.8) - 8, py);
    ASSERT_EQ(layer->GetDragState(0).kind, EnvelopeDragKind::SmoothingLeft);
    Send(E::Move, Px(0.75), py, E::LeftButton);
    Send(E::LeftUp, Px(0.75), py);
    EXPECT_NEAR(curve.GetPoint(1).SmoothX1, 0.5, 0.01);
    EXPECT_EQ(curve.GetPoint(1).SmoothX2, curve.GetPoint(1).SmoothX1); // LockSides
}

TEST_F(EnvelopeTest, StrokesDrawEraseAndSimplify)
{
    Points({{0.0, 0.5}, {0.3, 0.5}, {0.32, 0.6}, {1.0, 0.5}});
    curve.GetPoint(0).flags |= PF::FixedX;
    curve.GetPoint(3).flags |= PF::FixedX;
    // A Ctrl stroke across free points removes them and inserts one point per step; a point
    // on the line between its neighbours goes again.
    Send(E::LeftDown, Px(0.2), Py(0.2), E::Ctrl);
    Send(E::Move, Px(0.3), Py(0.3), uint8_t(E::LeftButton | E::Ctrl));
    Send(E::Move, Px(0.4), Py(0.4), uint8_t(E::LeftButton | E::Ctrl));
    Send(E::LeftUp, Px(0.4), Py(0.4), E::Ctrl);
    ExpectPoints({{0.0, 0.5}, {0.2, 0.2}, {0.4, 0.4}, {1.0, 0.5}});

    // Ctrl+right erases free points at and right of the click column, up to 3 pixels.
    const int32_t c = Px(0.5);
    auto at = [&](double pixel) { return layer->PixelToX(*editor, pixel, false); };
    Points({{0.0, 0.5}, {at(c - 0.7), 0.5}, {at(c + 0.3), 0.5}, {at(c + 2.5), 0.5}, {at(c + 4.5), 0.5}, {1.0, 0.5}});
    Send(E::RightDown, c, Py(0.9), E::Ctrl);
    Send(E::RightUp, c, Py(0.9), E::Ctrl);
    ExpectPoints({{0.0, 0.5}, {at(c - 0.7), 0.5}, {at(c + 4.5), 0.5}, {1.0, 0.5}});

    // Snapping in X moves the points under the stroke to the pointer's y instead.
    curve.SnapToGridX = 1;
    Points({{0.0, 0.5}, {0.5, 0.5}, {1.0, 0.5}});
    Send(E::MiddleDown, Px(0.5), Py(0.8));
    Send(E::MiddleUp, Px(0.5), Py(0.8));
    ExpectPoints({{0.0, 0.5}, {0.5, 0.8}, {1.0, 0.5}});
}

TEST_F(EnvelopeTest, WheelSizesSmoothingInSteps)
{
    Points({{0.2, 0.5}, {0.5, 0.5}, {0.8, 0.5}});
    curve.GetPoint(1).SmoothX1 = curve.GetPoint(1).SmoothX2 = 0.02;
    EXPECT_EQ(Send(E::Wheel, Px(0.5), Py(0.5), 0, 0, -120), 1);
    EXPECT_EQ(curve.GetPoint(1).SmoothX1, 0.0);
    curve.GetPoint(1).flags &= uint8_t(~PF::LockSides);
    Send(E::Wheel, Px(0.5), Py(0.5), 0, 0, 240);
    EXPECT_DOUBLE_EQ(curve.GetPoint(1).SmoothX1, 0.1);
    EXPECT_DOUBLE_EQ(curve.GetPoint(1).SmoothX2, 0.1);
    Send(E::Wheel, Px(0.5), Py(0.5), 0, 0, 30); // less than a notch: one step
    EXPECT_DOUBLE_EQ(curve.GetPoint(1).SmoothX1, 0.15);
    // With a modifier, or off the rods, the wheel is the editor's (zooming).
    Send(E::Wheel, Px(0.5), Py(0.5), E::Ctrl, 0, 120);
    Send(E::Wheel, Px(0.5), Py(0.95), 0, 0, 120);
    EXPECT_DOUBLE_EQ(curve.GetPoint(1).SmoothX1, 0.15);
}

TEST_F(EnvelopeTest, TouchPointersDragTheirOwnPointsWithWiderReach)
{
    Points({{0.25, 0.5}, {0.75, 0.5}});
    // 10 pixels off: out of the mouse's reach, inside a touch's.
    Send(E::LeftDown, Px(0.25) + 10, Py(0.5), 0, 0, 0, 1);
    EXPECT_EQ(layer->GetDragState(1).kind, EnvelopeDragKind::Point);
    Send(E::LeftDown, Px(0.75), Py(0.5), 0, 0, 0, 2);
    Send(E::Move, Px(0.3), Py(0.6), E::LeftButton, 0, 0, 1);
    Send(E::Move, Px(0.7), Py(0.4), E::LeftButton, 0, 0, 2);
    Send(E::LeftUp, Px(0.3), Py(0.6), 0, 0, 0, 1);
    Send(E::LeftUp, Px(0.7), Py(0.4), 0, 0, 0, 2);
    ExpectPoints({{0.3, 0.6}, {0.7, 0.4}});
    EXPECT_FALSE(layer->GetDragState(0).IsActive());
}

TEST_F(EnvelopeTest, DeferredNotificationsComeOnceOnReleaseAndNeverAfterFocusLoss)
{
    Points({{0.25, 0.5}, {0.75, 0.5}});
    layer->state &= uint8_t(~MEnvelopeGraph::NotifyPerPoint);
    {
        WatchEvents watch(curve, lock);
        Send(E::LeftDown, Px(0.25), Py(0.5));
        Send(E::Move, Px(0.3), Py(0.5), E::LeftButton);
        Send(E::Move, Px(0.35), Py(0.5), E::LeftButton);
        EXPECT_TRUE(watch.indexes.empty());
        Send(E::LeftUp, Px(0.35), Py(0.5));
        EXPECT_EQ(watch.indexes, std::vector<int32_t>{-1});
    }
    WatchEvents watch(curve, lock);
    Send(E::LeftDown, Px(0.35), Py(0.5));
    Send(E::Move, Px(0.4), Py(0.5), E::LeftButton);
    Send(E::FocusLost, 0, 0);
    Send(E::LeftUp, Px(0.4), Py(0.5));
    EXPECT_TRUE(watch.indexes.empty());
}

TEST_F(SessionTest, NoNotificationIsSentUnderTheLock)
{
    Points({{0.1, 0.1}, {0.4, 0.6}, {0.7, 0.3}, {1.0, 0.9}});
    WatchEvents watch(curve, lock);
    EditEverything();
    EXPECT_GE(watch.indexes.size(), 6u);
    EXPECT_EQ(watch.heldAtNotification, 0);
    EXPECT_GT(lock.exclusiveAcquisitions, 0);
}

TEST_F(EnvelopeTest, RightClickMenuTargets)
{
    Points({{0.2, 0.2}, {0.5, 0.5}, {0.8, 0.2}});
    // The menu a right click opened: its targets and whether it offers "Insert"; then closed.
    struct Seen
    {
        std::vector<MEnvelopePoint*> targets;
        bool allowInsert = false;
    };
    const auto menu = [this](int32_t x, int32_t y) {
        Send(E::RightUp, x, y);
        Seen seen;
        if (auto* shown = OwnedWindow<MEnvelopeGraphMenu>(window))
        {
            seen = Seen{shown->GetTargets(), shown->FindControl("Insert") != nullptr};
            shown->Close();
            system->Pump();
        }
        return seen;
    };
    const Seen point = menu(Px(0.5), Py(0.5));
    EXPECT_EQ(point.targets, std::vector<MEnvelopePoint*>{&curve.GetPoint(1)});
    EXPECT_FALSE(point.allowInsert);
    curve.GetPoint(0).flags |= PF::Selected;
    curve.GetPoint(1).flags |= PF::Selected;
    EXPECT_EQ(menu(Px(0.5), Py(0.5)).targets.size(), 2u);
    const Seen empty = menu(Px(0.5), Py(0.95)); // empty space: the selection, insertion offered
    EXPECT_EQ(empty.targets.size(), 2u);
    EXPECT_TRUE(empty.allowInsert);
    curve.DeselectAll();
    EXPECT_EQ(menu(Px(0.5), Py(0.95)).targets.size(), 3u);
    EXPECT_EQ(Send(E::RightUp, Px(0.5), Py(0.95), E::Shift), 0);
    EXPECT_EQ(OwnedWindow<MEnvelopeGraphMenu>(window), nullptr);
}

// --- painting ---

TEST_F(EnvelopeTest, PaintsFillCurveRodsDiscsAndHandles)
{
    curve.MinY = -1;
    Points({{0.0, 0.0}, {0.3, 0.8}, {0.6, -0.5}, {1.0, 0.2}});
    curve.GetPoint(1).SmoothX1 = curve.GetPoint(1).SmoothX2 = 0.6;
    curve.GetPoint(1).flags |= PF::Selected;
    curve.GetPoint(2).flags |= PF::Locked;
    curve.GetPoint(2).type = 3;
    curve.GetPoint(2).c = 0.6;
    layer->ownColor = MColor::FromRGBA(240, 180, 60);
    layer->UpdateView(*editor);
    const MBitmap image = Paint();
    ExpectGolden(image, "envelope_graph");
    // Selected green, locked red, at the discs' centres.
    auto at = [&](double x, double y) { return image.Pixel(Px(x), int32_t(std::lround(layer->YToPixel(y)))); };
    EXPECT_EQ(at(0.3, 0.8), MColor::FromRGBA(0, 255, 0));
    EXPECT_EQ(at(0.6, -0.5), MColor::FromRGBA(255, 0, 0));
}

TEST_F(EnvelopeTest, HandleColoursAndWhatDrawingModeLeavesOut)
{
    // Free 1 puts the handle off the curve, where only the handle's fill covers the centre.
    Points({{0.0, 0.2}, {1.0, 0.8}});
    curve.GetPoint(0).type = 3;
    curve.GetPoint(0).c = 0.8;
    curve.Update();
    layer->state &= uint8_t(~MEnvelopeGraph::FillUnderCurve);
    double hx, hy;
    layer->GetCurvatureHandle(0, hx, hy);
    const MPoint h{int32_t(layer->XToPixel(hx)), int32_t(layer->YToPixel(hy))};
    const MBitmap plain = PaintWithoutLayer();
    const MColor under = plain.Pixel(h.x, h.y);
    struct Case
    {
        MColor layerColour, handle;
    } cases[] = {
        {MColor::FromRGBA(255, 255, 255), MColor::FromRGBA(0, 0, 0)},
        {MColor::FromRGBA(0, 0, 0), MColor::FromRGBA(255, 255, 255)},
        {MColor::FromRGBA(64, 0, 0), MColor::FromRGBA(255, 0, 0)},
    };
    for (const Case& c : cases)
    {
        layer->ownColor = c.layerColour;
        const MColor got = Paint().Pixel(h.x, h.y);
        // Alpha 200 over what lies below.
        EXPECT_NEAR(got.r, (c.handle.r * 200 + under.r * 55) / 255, 2);
        EXPECT_NEAR(got.g, (c.handle.g * 200 + under.g * 55) / 255, 2);
        EXPECT_NEAR(got.b, (c.handle.b * 200 + under.b * 55) / 255, 2);
    }
    // Drawing mode: the curve only, no discs, no handles, no hint.
    curve.DrawingMode = 1;
    editor->SetHint(nullptr, MString(), MColor{});
    const MBitmap image = Paint();
    EXPECT_EQ(image.Pixel(h.x, h.y), under);
    EXPECT_EQ(image.Pixel(Px(0.0) + 8, Py(0.2) + 4), plain.Pixel(Px(0.0) + 8, Py(0.2) + 4));
    curve.DrawingMode = 0;
    EXPECT_NE(Paint().Pixel(Px(0.0) + 8, Py(0.2) + 4), plain.Pixel(Px(0.0) + 8, Py(0.2) + 4)); // the rod's tick
    EXPECT_TRUE(editor->GetHintText().IsEmpty());
}

TEST_F(EnvelopeTest, OnePointDrawsItsDiscOnly)
{
    Points({{0.5, 0.5}});
    layer->state &= uint8_t(~MEnvelopeGraph::FillUnderCurve);
    const MBitmap plain = PaintWithoutLayer();
    const MBitmap image = Paint();
    EXPECT_NE(image.Pixel(Px(0.5), Py(0.5)), plain.Pixel(Px(0.5), Py(0.5)));
    EXPECT_EQ(image.Pixel(Px(0.5) + 12, Py(0.5)), plain.Pixel(Px(0.5) + 12, Py(0.5))); // no rod
    EXPECT_EQ(image.Pixel(Px(0.2), Py(0.5)), plain.Pixel(Px(0.2), Py(0.5)));           // no curve
}

TEST_F(EnvelopeTest, HintsFollowTheDrag)
{
    Points({{0.25, 0.25}, {0.75, 0.75}});
    curve.GetPoint(0).type = 3;
    curve.GetPoint(0).cx = 0.5;
    curve.GetPoint(0).c = -0.25;
    curve.Update();
    layer->UpdateView(*editor);
    // A rubber band shows its corners through the editor's formatters.
    Send(E::LeftDown, Px(0.1), Py(0.9));
    Send(E::Move, Px(0.2), Py(0.8), E::LeftButton);
    PaintOnce();
    MFormatter band(MString("{0}, {1}\n{2}, {3}"));
    band.Arg(editor->FormatXValue(layer->PixelToX(*editor, Px(0.1), false)));
    band.Arg(editor->FormatValue(layer->PixelToY(*editor, Py(0.9), false)));
    band.Arg(editor->FormatXValue(layer->PixelToX(*editor, Px(0.2), false)));
    band.Arg(editor->FormatValue(layer->PixelToY(*editor, Py(0.8), false)));
    EXPECT_EQ(editor->GetHintText(), band.result);
    Send(E::LeftUp, Px(0.2), Py(0.8));
    // A curvature drag shows the curvature's description.
    double hx, hy;
    layer->GetCurvatureHandle(0, hx, hy);
    Send(E::LeftDown, int32_t(layer->XToPixel(hx)), int32_t(layer->YToPixel(hy)));
    ASSERT_EQ(layer->GetDragState(0).kind, EnvelopeDragKind::Curvature);
    PaintOnce();
    EXPECT_EQ(editor->GetHintText(), curve.GetPoint(0).GetCurvatureText());
    Send(E::LeftUp, int32_t(layer->XToPixel(hx)), int32_t(layer->YToPixel(hy)));
    // A point drag shows the point through the layer's formatter when it has one.
    layer->pointFormatter = [](MString& out, MEnvelopeGraph&, const MEnvelopePoint& p)
    { out = p.x > 0.5 ? MString("right") : MString("left"); };
    Send(E::LeftDown, Px(0.75), Py(0.75));
    PaintOnce();
    EXPECT_EQ(editor->GetHintText(), MString("right"));
    Send(E::LeftUp, Px(0.75), Py(0.75));
}

TEST_F(SessionTest, EditingUnderAReaderWriterLockNeverDeadlocks)
{
    // The shared lock of processing code: shared inside exclusive and repeated shared holds
    // must re-enter.
    MReadWriteLock rw;
    curve.lock = &rw;
    Points({{0.1, 0.1}, {0.4, 0.6}, {0.7, 0.3}, {1.0, 0.9}});
    EditEverything();
    (void)layer->GetCursor(*editor, MPoint{Px(0.7), Py(0.3)}, nullptr);
    PaintOnce();
    EXPECT_EQ(rw.GetRecursion(), 0);
    EXPECT_EQ(rw.GetOwner(), 0u);
    EXPECT_EQ(curve.GetPointCount(), 0); // the session ends with select all and delete
    curve.lock = &lock;
}

TEST_F(EnvelopeTest, ABrokenCurveEndsPaintingInputAndCursorQuietly)
{
    // A point type outside the 13 makes the segment build throw; the edges catch it.
    Points({{0.2, 0.2}, {0.8, 0.8}});
    curve.GetPoint(0).type = 40;
    curve.AdvanceCounter();
    EXPECT_NO_THROW(PaintOnce());
    EXPECT_NO_THROW(Send(E::LeftDown, Px(0.5), Py(0.5)));
    EXPECT_NO_THROW(Send(E::Move, Px(0.6), Py(0.6), E::LeftButton));
    EXPECT_NO_THROW(Send(E::LeftUp, Px(0.6), Py(0.6)));
    EXPECT_NO_THROW(layer->GetCursor(*editor, MPoint{Px(0.5), Py(0.5)}, nullptr));
    EXPECT_EQ(curve.GetPointCount(), 2);
}

TEST_F(EnvelopeTest, AZoomedViewMapsAndPaintsOnlyWhatIsVisible)
{
    Points({{0.1, 0.2}, {0.5, 0.5}, {0.9, 0.8}});
    editor->GetZoomerX()->SetView(0.0, 1.0, 0.25, 0.5, false);
    editor->OnZoomerChanged();
    layer->UpdateView(*editor);
    const MRect& g = editor->GetGraphArea();
    EXPECT_NEAR(layer->PixelToX(*editor, g.left, false), 0.25, 1e-12);
    EXPECT_NEAR(layer->PixelToX(*editor, g.right, false), 0.75, 1e-12);
    double xl, yl, xh, yh;
    layer->GetVisibleRange(*editor, xl, yl, xh, yh);
    EXPECT_NEAR(xl, 0.25, 1e-12);
    EXPECT_NEAR(xh, 0.75, 1e-12);
    // The curve enters at the left edge on the line from the first point to the second.
    layer->state &= uint8_t(~MEnvelopeGraph::FillUnderCurve);
    const MBitmap plain = PaintWithoutLayer();
    const MBitmap image = Paint();
    const int32_t y = Py(0.2 + (0.25 - 0.1) / 0.4 * 0.3);
    bool drawn = false;
    for (int32_t dy = -2; dy <= 2; ++dy)
        drawn |= image.Pixel(g.left + 1, y + dy) != plain.Pixel(g.left + 1, y + dy);
    EXPECT_TRUE(drawn);
    EXPECT_NE(image.Pixel(Px(0.5), Py(0.5)), plain.Pixel(Px(0.5), Py(0.5)));
    // Without following the view the layer maps the whole range.
    layer->layerFlags &= uint8_t(~MGraphLayer::LayerFollowViewX);
    layer->UpdateView(*editor);
    EXPECT_NEAR(layer->PixelToX(*editor, g.left, false), 0.0, 1e-12);
}

namespace
{
// Counts the discs and filled rectangles (rods) a paint draws.
class PrimitiveCounter : public MDrawerToMBitmap
{
public:
    using MDrawerToMBitmap::MDrawerToMBitmap;
    void FillCircle(MPoint centre, int32_t radius, MColor colour, int32_t mode) override
    {
        ++circles;
        greenCircles += colour == MColor::FromRGBA(0, 255, 0) ? 1 : 0;
        MDrawerToMBitmap::FillCircle(centre, radius, colour, mode);
    }
    void FillRectangle(MRect rect, MColor colour, int32_t mode) override
    {
        ++rectangles;
        MDrawerToMBitmap::FillRectangle(rect, colour, mode);
    }
    int64_t circles = 0, greenCircles = 0, rectangles = 0;
};
} // namespace

// A curve at the graph's maximum paints what the columns show: points closer than a pixel
// merge (at most three a column), so the discs and rods drawn are bounded by the width, not
// by the point count; a selected point merged into others still turns its column green.
TEST_F(EnvelopeTest, PaintAtTheMaximumIsBoundedByTheWidth)
{
    const int32_t n = MEnvelopeGraph::kDefaultMaximumPoints;
    EXPECT_EQ(layer->maximumPoints, n);
    while (curve.GetPointCount() > 0)
        curve.RemovePoint(0, false, false);
    curve.ReservePoints(n);
    for (int32_t i = 0; i < n; ++i)
        curve.AddPoint(MEnvelopePoint(double(i) / (n - 1), 0.5 + 0.45 * std::sin(i * 0.7), 0));
    const int32_t selected = n / 2 + 7;
    curve.GetPoint(selected).flags |= PF::Selected;
    curve.Update();
    layer->UpdateView(*editor);

    MBitmap target(window->size);
    PrimitiveCounter drawer(&target);
    drawer.SetClipRect(MRect{0, 0, window->size.width - 1, window->size.height - 1});
    PaintTree(window, drawer, true);
    const MRect& g = editor->GetGraphArea();
    const int64_t columns = g.right - g.left + 1 + 2 * 16;
    EXPECT_LE(drawer.circles, 3 * columns + columns) << "discs and handles";
    EXPECT_LE(drawer.rectangles, 3 * 3 * columns + columns) << "rods and bars";
    // The selected point's column draws its discs green, and only that column.
    EXPECT_GE(drawer.greenCircles, 1);
    EXPECT_LE(drawer.greenCircles, 3);
}
