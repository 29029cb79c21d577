/*
 * Pins down clipping and set operations on rectangles with table-driven cases. Integer rectangles
 * include their right and bottom edges, so {0, 0, 9, 9} spans ten pixels each way and {4, 4, 4, 4}
 * is one pixel. The clip calls rewrite their arguments in place, so the loops pass copies of the
 * table's values. Return senses differ: ClipLine answers true when something stays visible, while
 * ClipBlitRect and ClipRect answer true when nothing is left.
 */
#include "graphics/raster/MBitmap.h"
#include "graphics/raster/MRect.h"

#include <gtest/gtest.h>

#include <climits>

TEST(RectTest, ClipLineCases)
{
    // Cut ends are whole pixels. In the top-and-bottom case y = 9 is crossed at x = 6.33, yet 7 is
    // expected: counted back from the second end, 10 - 11 * 10 / 30 truncates to 10 - 3.
    struct Case
    {
        MRect rect;
        MPoint p1, p2;
        bool visible;
        // Expected ends, compared only when visible; they run left to right even if the input did
        // not.
        MPoint q1, q2;
    } cases[] = {
        {{0, 0, 9, 9}, {2, 3}, {5, 6}, true, {2, 3}, {5, 6}}, // inside
        {{0, 0, 9, 9}, {5, 6}, {2, 3}, true, {2, 3}, {5, 6}}, // right to left: ends exchanged
        {{4, 4, 4, 4}, {4, 0}, {4, 9}, true, {4, 4}, {4, 4}}, // single-pixel rectangle
        {{0, 0, 4, 9}, {-10, 5}, {10, 5}, true, {0, 5}, {4, 5}},
        {{0, 0, 9, 9}, {-1, 0}, {-1, 9}, false, {}, {}},          // vertical, left of it
        {{0, 0, 9, 9}, {3, -5}, {3, 20}, true, {3, 0}, {3, 9}},   // vertical, crossing
        {{0, 0, 9, 9}, {-5, 3}, {3, -5}, false, {}, {}},          // passes by the corner
        {{0, 0, 9, 9}, {0, -10}, {10, 20}, true, {3, 0}, {7, 9}}, // top and bottom both cut
        {{0, 0, -1, -1}, {0, 0}, {1, 1}, false, {}, {}},          // empty rectangle
    };
    for (const Case& c : cases)
    {
        MPoint p1 = c.p1, p2 = c.p2;
        ASSERT_EQ(c.rect.ClipLine(p1, p2), c.visible);
        if (c.visible)
        {
            EXPECT_EQ(p1, c.q1);
            EXPECT_EQ(p2, c.q2);
        }
    }
}

TEST(RectTest, ClipLineProductsDoNotOverflow)
{
    // The products of two differences exceed 32 bits here; the cut must still land on the
    // segment (y = x / 2 crosses x = 0 at y = 0).
    MPoint p1{-200000, -100000}, p2{200000, 100000};
    ASSERT_TRUE((MRect{0, -50, 10, 50}.ClipLine(p1, p2)));
    EXPECT_EQ(p1, (MPoint{0, 0}));
    EXPECT_EQ(p2, (MPoint{10, 5}));
    // Here even one difference, 2^32 - 1, exceeds 32 bits, before anything is multiplied.
    MPoint a{INT_MIN, INT_MIN}, b{INT_MAX, INT_MAX};
    ASSERT_TRUE((MRect{-5, -5, 5, 5}.ClipLine(a, b)));
    EXPECT_EQ(a, (MPoint{-5, -5}));
    EXPECT_EQ(b, (MPoint{5, 5}));
}

TEST(RectTest, ClipLineFloat)
{
    MPointF p1{-10, 5}, p2{10, 5};
    ASSERT_TRUE((MRectF{0, 0, 4, 9}.ClipLine(p1, p2)));
    EXPECT_EQ(p1, (MPointF{0, 5}));
    EXPECT_EQ(p2, (MPointF{4, 5}));
    // x grows by 1 per 10 of y, so y = 0 is met at x = 3.
    MPointF q1{2, -10}, q2{4, 10};
    ASSERT_TRUE((MRectF{0, 0, 10, 10}.ClipLine(q1, q2)));
    EXPECT_DOUBLE_EQ(q1.x, 3.0);
    EXPECT_DOUBLE_EQ(q1.y, 0.0);
    EXPECT_DOUBLE_EQ(q2.y, 10.0);
    MPointF r1{0, 0}, r2{1, 1};
    // Unlike an integer rectangle, a float one with left equal to right is empty, and so is one
    // only 1e-11 wide.
    EXPECT_FALSE((MRectF{0, 0, 0, 5}.ClipLine(r1, r2)));
    EXPECT_FALSE((MRectF{0, 0, 1e-11, 5}.ClipLine(r1, r2)));
}

TEST(RectTest, ClipBlitRectCases)
{
    MBitmap target(MSize{100, 100});
    MBitmap source(MSize{50, 50});
    // A cut at the destination's left or top moves the source origin by the same amount: left -10
    // becomes 0 and origin 0 becomes 10. A negative origin works the other way, -3 pushing left
    // from 10 to 13. From origin 45 a 50-pixel source has five columns left, hence right = 4.
    struct Case
    {
        MRect dest;
        MPoint origin;
        bool empty;
        MRect clipped;
        MPoint moved;
    } cases[] = {
        {{-10, -5, 19, 14}, {0, 0}, false, {0, 0, 19, 14}, {10, 5}},
        {{10, 10, 30, 30}, {-3, 0}, false, {13, 10, 30, 30}, {0, 0}},
        {{10, 10, 30, 30}, {60, 0}, true, {}, {}},
        {{0, 0, 99, 99}, {45, 40}, false, {0, 0, 4, 9}, {45, 40}}, // source trims right and bottom only
        {{5, 5, 4, 9}, {0, 0}, true, {}, {}},
        // Far outside the 32-bit range once moved: empty, never wrapped into the picture.
        {{INT_MIN, 0, INT_MIN + 10, 10}, {INT_MAX - 5, 0}, true, {}, {}},
    };
    for (const Case& c : cases)
    {
        MRect dest = c.dest;
        MPoint origin = c.origin;
        ASSERT_EQ(target.ClipBlitRect(dest, source, origin), c.empty);
        if (!c.empty)
        {
            EXPECT_EQ(dest, c.clipped);
            EXPECT_EQ(origin, c.moved);
        }
    }
}

TEST(RectTest, ClipRectAndSetClipRect)
{
    MBitmap b(MSize{10, 8});
    b.SetClipRect(MRect{-5, -5, 1000, 1000});
    EXPECT_EQ(b.GetClip(), (MRect{0, 0, 9, 7}));
    MRect r{9, 2, 20, 3};
    EXPECT_FALSE(b.ClipRect(r));
    EXPECT_EQ(r, (MRect{9, 2, 9, 3}));
    // Starts at column 10, one past the last.
    MRect outside{10, 0, 20, 3};
    EXPECT_TRUE(b.ClipRect(outside));
}

TEST(RectTest, UnionIntersectContainAndOffset)
{
    struct Case
    {
        MRect a, b, unite, meet;
    };
    const Case cases[] = {
        {{0, 0, 9, 9}, {5, 5, 19, 14}, {0, 0, 19, 14}, {5, 5, 9, 9}},
        {{}, {3, 4, 5, 6}, {3, 4, 5, 6}, {}},             // empty is the identity of a union
        {{3, 4, 5, 6}, {7, 2, 1, 9}, {3, 4, 5, 6}, {}},   // so is any other empty one
        {{0, 0, 9, 9}, {10, 0, 19, 9}, {0, 0, 19, 9}, {}}, // touching edges do not meet
        {{-20, -20, -1, -1}, {-5, -5, 4, 4}, {-20, -20, 4, 4}, {-5, -5, -1, -1}},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(MUnionRect(c.a, c.b), c.unite);
        EXPECT_EQ(MUnionRect(c.b, c.a), c.unite);
        EXPECT_EQ(MIntersectRect(c.a, c.b), c.meet);
    }
    EXPECT_TRUE(MRectContains(MRect{0, 0, 9, 9}, MRect{0, 0, 9, 9}));
    EXPECT_FALSE(MRectContains(MRect{0, 0, 9, 9}, MRect{0, 0, 10, 9}));
    // An empty rectangle is not contained even in itself.
    EXPECT_FALSE(MRectContains(MRect{}, MRect{}));
    EXPECT_EQ(MOffsetRect(MRect{0, 0, 9, 9}, 100, 50), (MRect{100, 50, 109, 59}));
}
