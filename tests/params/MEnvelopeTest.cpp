// Control-point curves: segment shapes against their formulas in double, the segment list's
// edge cases, block against single evaluation, storage round trips and hostile stored curves.

#include "params/curves/MEnvelope.h"
#include "core/errors/MException.h"
#include "params/curves/MEnvelopeSegments.h"
#include "storage/settings/MXMLItem.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

namespace
{
// A compact form of a curve point for brace lists. With the defaults, `{x, y}` has type 1 and
// curvature 0, where the quartic formula t + c * (t^4 - t) is a straight line. The field order
// matters, since the tables below fill it by position.
struct P
{
    double x, y, c = 0, cx = 0;
    int32_t type = 1;
    uint8_t flags = MEnvelopePoint::NewFlags;
    double smooth = 0;
    int32_t smoothingType = 0;
};

// Replaces all points of a curve and makes the change visible to segment lists that were built
// from it. The points go in as given, without sorting, so a test that needs order has to list them
// in order or sort afterwards.
void SetPoints(MEnvelope& e, const std::vector<P>& pts)
{
    while (e.GetPointCount())
        e.RemovePoint(0, false, false);
    for (const P& p : pts)
    {
        // The fields the constructor does not take are filled through the returned reference,
        // before the next AddPoint can move the storage. One smoothing amount serves both sides of
        // the point.
        MEnvelopePoint& q = e.AddPoint(MEnvelopePoint(p.x, p.y, p.c));
        q.cx = p.cx;
        q.type = p.type;
        q.flags = p.flags;
        q.SmoothX1 = q.SmoothX2 = p.smooth;
        q.smoothingType = p.smoothingType;
    }
    e.RefreshEvaluationCopies();
    // A segment list decides by this counter whether to rebuild. Without the step, a list built
    // from the former points would go on answering for them.
    e.AdvanceCounter();
    if (e.GetCounter() == 0) // a counter of 0 always rebuilds
        e.AdvanceCounter();
}

// One segment from (0, y0) to (1, y1) of a point type, against its formula in t.
struct ShapeCase
{
    const char* name;
    int32_t type;
    double c, cx;
    // The flags decide whether repeats are whole: with c = 0, the saw plays one full period under
    // 0x8c and half a period under 0x0c.
    uint8_t flags;
    std::function<double(double t)> reference; // on the unit square, y0 = 0, y1 = 1
};

double Frac(double v)
{
    // Uses floor and not truncation, so the result lies in [0, 1) for negative values as well:
    // -0.25 gives 0.75.
    return v - std::floor(v);
}

const ShapeCase kShapes[] = {
    {"quadratic c=1", 0, 1, 0, 0x8c, [](double t) { return t * t; }},
    {"quadratic c=-1", 0, -1, 0, 0x8c, [](double t) { return 2 * t - t * t; }},
    {"quartic c=1", 1, 1, 0, 0x8c, [](double t) { return t * t * t * t; }},
    {"quartic c=-1", 1, -1, 0, 0x8c, [](double t) { return 1 - std::pow(1 - t, 4); }},
    {"quartic c=0.3", 1, 0.3, 0, 0x8c, [](double t) { return t + 0.3 * (std::pow(t, 4) - t); }},
    {"power c=0.5", 2, 0.5, 0, 0x8c,
     [](double t) {
         // The exponent is exp(3 * c), about 4.48 for c = 0.5. The max in the next line keeps a
         // rounding error from producing a negative base, for which pow with such an exponent
         // returns NaN.
         const double e = std::exp(1.5);
         return 1 - std::pow(std::max(1 - std::pow(t, e), 0.0), 1 / e);
     }},
    {"bezier", 3, 0.6, 0.4, 0x8c,
     [](double t) {
         // X(tau) = 2 tau X1 + tau^2 (1 - 2 X1) solved for tau by bisection.
         const double x1 = 0.7, y1 = 0.8;
         // The control point is ((1 + cx) / 2, (1 + c) / 2), here (0.7, 0.8). X rises with tau
         // over the whole segment, so halving the interval closes in on the single solution, and
         // 200 rounds are more than a double can resolve.
         double lo = 0, hi = 1;
         for (int i = 0; i < 200; ++i)
         {
             const double m = (lo + hi) / 2;
             (2 * m * x1 + m * m * (1 - 2 * x1) < t ? lo : hi) = m;
         }
         const double tau = (lo + hi) / 2;
         return 2 * tau * (1 - tau) * y1 + tau * tau;
     }},
    {"double quartic", 4, 0.5, 0, 0x8c,
     [](double t) {
         // A positive c bends the line with u^4 and a negative one with the mirrored (1 - u)^4.
         // Both forms give 0 at u = 0 and 1 at u = 1, so the two halves meet at (0.5, 0.5)
         // whatever the curvature.
         const auto q = [](double u, double c) {
             return c > 0 ? u + c * (std::pow(u, 4) - u) : u + c * (std::pow(1 - u, 4) - (1 - u));
         };
         return t < 0.5 ? 0.5 * q(2 * t, 0.5) : 0.5 + 0.5 * q(2 * t - 1, -0.5);
     }},
    {"double power", 5, 0.5, 0, 0x8c,
     [](double t) {
         const auto power = [](double u, double e) {
             return 1 - std::pow(std::max(1 - std::pow(u, e), 0.0), 1 / e);
         };
         // The exponents come from a point the curve must pass through. e1 is about 2.41 and puts
         // the first half through (0.75, 0.25) of its own square; e2 is 0.5 and puts the second
         // half through (0.25, 0.75).
         const double e1 = std::log(2.0) / std::log(1 / 0.75), e2 = std::log(2.0) / std::log(1 / 0.25);
         return t < 0.5 ? 0.5 * power(2 * t, e1) : 0.5 + 0.5 * power(2 * t - 1, e2);
     }},
    {"stairs whole 4", 8, 0.25, 0, 0x8c, [](double t) { return std::trunc(t * 4) / 4; }},
    {"pulses c=-0.5", 9, -0.5, 0, 0x8c, [](double t) { return int64_t(std::trunc(t * 32)) % 2 ? 1.0 : 0.0; }},
    {"pulses c=0.5", 9, 0.5, 0, 0x8c, [](double t) { return int64_t(std::trunc(t * 32)) % 2 ? 0.0 : 1.0; }},
    {"saw N=1", 10, 0, 0, 0x8c, [](double t) { return Frac(t); }},
    {"saw fractional", 10, 0, 0, 0x0c, [](double t) { return Frac(t * 0.5); }},
    {"triangles N=4", 11, 0.25, 0, 0x8c, [](double t) { return 1 - std::fabs(2 * Frac(t * 3.5) - 1); }},
    {"sines N=1", 12, 0, 0, 0x8c, [](double t) { return 0.5 + 0.5 * std::sin(t * M_PI - M_PI / 2); }},
    {"sines N=0.64", 12, 0.1, 0, 0x0c,
     [](double t) { return 0.5 + 0.5 * std::sin(t * (2 * M_PI * 0.64 - M_PI) - M_PI / 2); }},
};

TEST(CurveSegmentTest, EveryShapeMatchesItsFormulaInDoubleAndBlocksInFloat)
{
    for (const ShapeCase& sc : kShapes)
    {
        MEnvelope e;
        SetPoints(e, {{0, 0, sc.c, sc.cx, sc.type, sc.flags}, {1, 1}});
        MEnvelopeSegments s;
        ASSERT_TRUE(s.Build(e, false, false)) << sc.name;
        // The inputs are odd multiples of 1/128. They are exact in float, so both evaluations see
        // the same t, and they fall between the jumps of stairs and pulses, which sit at multiples
        // of 1/4 and 1/32.
        std::vector<float> xs, out(63);
        for (int i = 0; i < 63; ++i)
            xs.push_back(float(0.0078125 + i / 64.0));
        s.EvaluateBlock(out.data(), xs.data(), 63);
        for (int i = 0; i < 63; ++i)
        {
            const double t = xs[size_t(i)];
            // Single evaluation works in double and is held to 1e-9, while the float block gets
            // 2e-5.
            EXPECT_NEAR(s.Value(t), sc.reference(t), 1e-9) << sc.name << " at " << t;
            EXPECT_NEAR(out[size_t(i)], sc.reference(t), 2e-5) << sc.name << " block at " << t;
        }
    }
}

TEST(CurveSegmentTest, RampFormsFollowTheInputForms)
{
    for (const ShapeCase& sc : kShapes)
    {
        MEnvelope e;
        SetPoints(e, {{0, 0, sc.c, sc.cx, sc.type, sc.flags}, {1, 1}});
        MEnvelopeSegments s;
        s.Build(e, false, false);
        // Segment 0 is the hold before the first point, so index 1 is the segment between the two
        // points.
        const MCurveSegment& seg = s.GetSegment(1);
        std::vector<double> ramp(40);
        // The last of the 40 positions is 0.01 + 39 * 0.0247 = 0.9733, so the whole ramp stays
        // inside the segment.
        seg.RenderRampDouble(ramp.data(), 0.01, 0.0247, 40);
        std::vector<float> rampF(40);
        seg.RenderRamp(rampF.data(), 0.01, 0.0247, 40);
        for (int i = 0; i < 40; ++i)
        {
            const double x = 0.01 + i * 0.0247;
            // Close to a jump, rounding in the ramp's position may land on either side, and both
            // values would be right. A change of over 1e-3 within 1e-6 marks such a place.
            if (std::fabs(sc.reference(x) - sc.reference(x + 1e-6)) > 1e-3)
                continue; // a jump right at a sample
            EXPECT_NEAR(ramp[size_t(i)], sc.reference(x), 1e-9) << sc.name << " " << x;
            EXPECT_NEAR(rampF[size_t(i)], sc.reference(x), 2e-5) << sc.name << " " << x;
        }
    }
}

TEST(CurveSegmentTest, CubicFitWithTheSecantSlopeIsTheLine)
{
    // From (1, 2) to (3, 3) the secant slope is 0.5. With the same slope at both ends the cubic
    // has nothing to bend, so x = 2.2 gives 2.6.
    const MCurveSegment s = MCurveSegment::MakeCubic(1, 2, 0.5, 3, 3, 0.5);
    for (double x : {1.0, 1.5, 2.2, 3.0})
        EXPECT_NEAR(s.Value(x), 2 + 0.5 * (x - 1), 1e-12);
    // Type 4 passes through the midpoint for every curvature.
    for (double c : {-1.0, -0.3, 0.7})
    {
        MEnvelopePoint p(0, 1, c), q(2, 5, 0);
        // The midpoint between (0, 1) and (2, 5) is (1, 3), where the two halves of the shape
        // join.
        EXPECT_NEAR(MCurveSegment::MakeDoubleQuartic(p, q, c).Value(1), 3, 1e-12);
        EXPECT_NEAR(MCurveSegment::MakeDoublePower(p, q, c).Value(1), 3, 1e-9);
    }
}

// ---------------------------------------------------------------------------------------------

struct ListCase
{
    const char* name;
    std::vector<P> points;
    // The curve's Y range. It matters for the empty curve, which has no point to take a value from
    // and answers with the middle, (0 + 4) / 2 = 2.
    double minY, maxY;
    std::vector<std::pair<double, double>> expect; // (x, y)
};

TEST(MEnvelopeSegmentsTest, EdgeCases)
{
    const P up = {0, 0};
    const ListCase cases[] = {
        {"empty curve holds the middle", {}, 0, 4, {{-1, 2}, {0.5, 2}, {1e300, 2}}},
        {"one point holds its value", {{0.3, 0.7}}, 0, 1, {{-5, 0.7}, {5, 0.7}}},
        {"straight line", {up, {1, 1}}, 0, 1, {{0.25, 0.25}, {-1, 0}, {1, 1}, {7, 1}}},
        {"infinity stops at the last segment",
         {up, {1, 1}},
         0,
         1,
         {{INFINITY, 1}, {-INFINITY, 0}, {1.7e308, 1}}},
        {"vertical jump takes the right value",
         {up, {0.5, 0}, {0.5, 1}, {1, 1}},
         0,
         1,
         {{0.5, 1}, {0.49, 0}}},
        {"smooth 2 valley is flat", {{0, 1}, {0.5, 0, 0, 0, 7}, {1, 1}}, 0, 1, {{0.5, 0}, {0.5 + 1e-4, 0}}},
    };
    for (const ListCase& lc : cases)
    {
        MEnvelope e;
        // The range is set before the points, so that both are in place when the list is built.
        e.MinY = lc.minY;
        e.MaxY = lc.maxY;
        SetPoints(e, lc.points);
        MEnvelopeSegments s;
        s.Build(e, false, false);
        for (auto [x, y] : lc.expect)
            EXPECT_NEAR(s.Value(x), y, 1e-6) << lc.name << " at " << x;
        // The block road agrees, in any order.
        std::vector<float> xs, out(lc.expect.size());
        // Feeds the inputs from last to first, so the block evaluation cannot rely on rising x.
        // The outputs are therefore compared from the other end: out[0] belongs to the last
        // expectation.
        for (auto it = lc.expect.rbegin(); it != lc.expect.rend(); ++it)
            xs.push_back(float(it->first));
        s.EvaluateBlock(out.data(), xs.data(), int32_t(xs.size()));
        for (size_t i = 0; i < xs.size(); ++i)
            EXPECT_NEAR(out[i], float(lc.expect[lc.expect.size() - 1 - i].second), 1e-5) << lc.name;
    }
}

TEST(MEnvelopeSegmentsTest, SmoothTypesAndCornersShapeTheirNeighbours)
{
    MEnvelope e;
    // Smooth 1 after a line starts with that line's slope; before another Smooth 1 ends flat.
    SetPoints(e, {{0, 0}, {1, 1, 0, 0, 6}, {2, 0, 0, 0, 6}, {3, 1}});
    // One list is rebuilt for each point set in this test; SetPoints advances the counter, so each
    // Build below does take the new points.
    MEnvelopeSegments s;
    s.Build(e, false, false);
    // Segment 2 runs from (1, 1) to (2, 0). The line before it climbs from (0, 0) to (1, 1), hence
    // the slope of 1 at its start.
    EXPECT_NEAR(s.GetSegment(2).SlopeRight(1), 1, 1e-9);
    EXPECT_NEAR(s.GetSegment(2).SlopeLeft(2), 0, 1e-9);
    // Smooth 2 peak keeps the mean of its secants (0 here); a sharp corner with SmoothX1 = 1
    // becomes a Bezier whose control point is the peak.
    SetPoints(e, {{0, 0}, {1, 1, 0, 0, 1, 0x8c, 1.0}, {2, 0}});
    s.Build(e, false, false);
    // The hold, a line to (0.5, 0.5), the Bezier to (1.5, 0.5), a line and the closing hold. A
    // smoothing of 1 reaches halfway to each neighbour.
    EXPECT_EQ(s.GetSegmentCount(), 5);
    EXPECT_EQ(s.GetSegment(2).type, MCurveSegment::Bezier);
    EXPECT_NEAR(s.Value(1), 0.75, 1e-9); // the Bezier's middle: (0.5 + 2 * 1 + 0.5) / 4
    EXPECT_NEAR(s.Value(0.5), 0.5, 1e-9);
    // Below 1e-5 the corner stays sharp.
    SetPoints(e, {{0, 0}, {1, 1, 0, 0, 1, 0x8c, 1e-6}, {2, 0}});
    s.Build(e, false, false);
    // Without the Bezier, two holds and two lines are left, and the curve touches the peak again.
    EXPECT_EQ(s.GetSegmentCount(), 4);
    EXPECT_NEAR(s.Value(1), 1, 1e-12);
}

TEST(MEnvelopeSegmentsTest, RebuildsOnlyOnChangeAndAFailedBuildKeepsTheOldList)
{
    MEnvelope e;
    SetPoints(e, {{0, 0}, {1, 1}});
    MEnvelopeSegments s;
    EXPECT_TRUE(s.Build(e, false, false));
    // The counter is unchanged, so the list is kept and Build reports that nothing was done.
    EXPECT_FALSE(s.Build(e, false, false));
    MEnvelope other;
    other.CopyFrom(e);
    // The copy has equal points but a counter of its own. If it took over the source's counter, a
    // list built from one curve could be mistaken for that of the other.
    EXPECT_NE(other.GetCounter(), e.GetCounter());
    EXPECT_EQ(other.Assignable, 1);
    EXPECT_TRUE(s.Build(other, false, false));

    e.GetPoint(0).type = 13;
    e.AdvanceCounter();
    // The unknown type must be rejected before the current list is touched. The failed attempt may
    // not record the counter either, or the retry below, which runs with the same counter, would
    // be skipped as up to date.
    EXPECT_THROW(s.Build(e, false, false), MException);
    EXPECT_NEAR(s.Value(0.25), 0.25, 1e-12); // the previous list still answers
    e.GetPoint(0).type = 1;                  // the curve is fixed without a new counter
    EXPECT_TRUE(s.Build(e, false, false));   // and the build still runs
}

TEST(MEnvelopeSegmentsTest, ParameterDrivenCurvesEvaluateTheirCopiesInOrder)
{
    MEnvelope e;
    SetPoints(e, {{0, 0}, {0.5, 0.5}, {1, 1}});
    e.DriveByParameters();
    // The copies become (0, 0), (0.9, 0) and (0.2, 1). Sorted by x, the curve climbs to 1 at 0.2,
    // falls to 0 at 0.9 and holds there, which gives the two values checked.
    e.evaluationCopies[1].x = 0.9;
    e.evaluationCopies[1].y = 0;
    e.evaluationCopies[2].x = 0.2; // moved past its neighbour: the copies are sorted
    // Writing to the copies directly does not touch the counter, so it is advanced by hand.
    e.AdvanceCounter();
    MEnvelopeSegments s;
    s.Build(e, false, false);
    EXPECT_NEAR(s.Value(0.2), 1, 1e-12);
    EXPECT_NEAR(s.Value(0.95), 0, 1e-12);
    // The counter is the same as for the build before, so the changed arguments have to bring
    // about the rebuild. The copies would give about 0.93 at 0.25, the points give 0.25.
    s.Build(e, true, true); // live: the points themselves
    EXPECT_NEAR(s.Value(0.25), 0.25, 1e-12);
}

// Every instance holds many curves and few are driven by point parameters: only those keep
// the copies the audio thread evaluates, and copying a curve on the audio thread never makes them.
TEST(MEnvelopeTest, OnlyParameterDrivenCurvesKeepEvaluationCopies)
{
    MEnvelope plain, driven, copy;
    SetPoints(plain, {{0, 0.25}, {1, 0.75}});
    // Update on a curve without parameters must not create the copies either.
    plain.Update();
    EXPECT_EQ(plain.evaluationCopies, nullptr);
    SetPoints(driven, {{0, 0}, {0.5, 0.5}, {1, 1}});
    driven.DriveByParameters();
    ASSERT_NE(driven.evaluationCopies, nullptr) << "made from the points";
    EXPECT_TRUE(driven.curveFlags & MEnvelope::CurveDrivenByParameters);
    EXPECT_EQ(driven.evaluationCopies[1].y, 0.5);
    driven.evaluationCopies[1].y = 0.9; // moved by automation, the point stays
    // Room for the points is made before counting starts, so any allocation in the scope would
    // come from the copying itself.
    copy.ReservePoints(8);
    {
        thrumwell::test::AllocationCounter counter;
        copy.CopyFrom(driven);
        if (thrumwell::test::AllocationCountingAvailable())
        {
            EXPECT_EQ(counter.Allocations(), 0);
        }
    }
    EXPECT_EQ(copy.evaluationCopies, nullptr) << "a copy is not driven";
    // A driven curve takes the automated copies of a driven one, and the points of a plain one.
    MEnvelope other;
    other.DriveByParameters();
    other.CopyFrom(driven);
    // 0.9 is the automated value, while the driven curve's own point is still at 0.5, so this
    // shows which of the two was taken.
    EXPECT_EQ(other.evaluationCopies[1].y, 0.9);
    other.CopyFrom(plain);
    EXPECT_EQ(other.evaluationCopies[1].y, 0.75);
}

TEST(MEnvelopeSegmentsTest, BlockEvaluationAllocatesNothingOnceBuilt)
{
    MEnvelope e;
    // Mixes power, Bezier, sines and the closing hold, so one block has to switch between
    // different kinds of segments.
    SetPoints(e, {{0, 0, 0.4, 0, 2}, {0.3, 1, 0, 0, 3}, {0.6, 0.2, 0.5, 0, 12}, {1, 1}});
    MEnvelopeSegments s;
    s.Build(e, false, false);
    std::vector<float> xs(512), out(512);
    // 37 has no factor in common with 512, so each index comes up once in scrambled order, and
    // dividing by 511 spreads the inputs over 0 to 1 with both ends included.
    for (int i = 0; i < 512; ++i)
        xs[size_t(i)] = float((i * 37) % 512) / 511.0f;
    {
        thrumwell::test::AllocationCounter counter;
        s.EvaluateBlock(out.data(), xs.data(), 512);
        // The check for an unchanged curve runs in each block as well, so it must be as free of
        // allocations as the evaluation.
        EXPECT_FALSE(s.Build(e, false, false));
        if (thrumwell::test::AllocationCountingAvailable())
        {
            EXPECT_EQ(counter.Allocations(), 0);
        }
    }
    for (int i = 0; i < 512; ++i)
        EXPECT_NEAR(out[size_t(i)], s.Value(xs[size_t(i)]), 1e-4);
}

// A ramp of evenly spaced x, each segment filling its run, gives what single evaluation
// gives, from a start inside the curve and from one past several segment ends.
TEST(MEnvelopeSegmentsTest, RampMatchesSingleValues)
{
    MEnvelope e;
    // The segment from 0.3 to 0.31 is shorter than some of the steps, so a ramp may step over it
    // without placing a sample there.
    SetPoints(e, {{0, 0, 0.4, 0, 2}, {0.3, 1, 0, 0, 3}, {0.31, 0.5}, {0.6, 0.2, 0.5, 0, 12}, {1, 1}});
    MEnvelopeSegments s;
    s.Build(e, false, false);
    for (const double start : {0.0, 0.35, -0.2})
        for (const double step : {1.0 / 8192, 1.0 / 97, 0.5})
        {
            std::vector<float> out(300);
            s.EvaluateRamp(out.data(), start, step, 300);
            // The stored position is one step past the last sample, which was at start + 299 *
            // step, so it is where a following ramp would go on.
            EXPECT_NEAR(s.lastX, start + 300 * step, 1e-9);
            // A second list gives the reference values, so that position memory left by the ramp
            // cannot influence them.
            MEnvelopeSegments single;
            single.Build(e, false, false);
            for (int i = 0; i < 300; ++i)
                ASSERT_NEAR(out[size_t(i)], single.Value(start + i * step), 1e-5)
                    << start << " " << step << " " << i;
        }
}

TEST(MEnvelopeSegmentsTest, ReservedListsBuildCurvesWithoutAllocating)
{
    // Every point smoothed and a cubic pair: the most segments a curve of n points makes.
    std::vector<P> pts;
    // Twelve points with heights cycling through 0, 0.5 and 1, so neighbours differ and each inner
    // corner has something to round. Point 4 has type 6 and the others the power type.
    for (int i = 0; i < 12; ++i)
        pts.push_back({i / 11.0, (i % 3) / 2.0, 0.3, 0, i == 4 ? 6 : 2, MEnvelopePoint::NewFlags, 0.8});
    MEnvelope e;
    SetPoints(e, pts);
    MEnvelopeSegments reserved, fresh;
    // The argument is a number of points, not of segments; the list has to work out the larger
    // number of segments that smoothed corners can need.
    reserved.Reserve(12);
    {
        thrumwell::test::AllocationCounter counter;
        EXPECT_TRUE(reserved.Build(e, false, true));
        if (thrumwell::test::AllocationCountingAvailable())
        {
            EXPECT_EQ(counter.Allocations(), 0);
        }
    }
    fresh.Build(e, false, true);
    ASSERT_EQ(reserved.GetSegmentCount(), fresh.GetSegmentCount());
    // Compared exactly, since reserving memory may not change the arithmetic. The range starts and
    // ends outside the curve to include both holds.
    for (double x = -0.1; x < 1.1; x += 0.01)
        EXPECT_EQ(reserved.Value(x), fresh.Value(x));
}

// ---------------------------------------------------------------------------------------------

TEST(MEnvelopeTest, ReservedCurvesCopyClearAndSortWithoutAllocating)
{
    MEnvelope source;
    std::vector<P> pts;
    // Multiplying by 7 modulo 20 visits each position once, so the x values are distinct but
    // unsorted, and y records the original index.
    for (int i = 0; i < 20; ++i)
        pts.push_back({double((i * 7) % 20) / 19.0, i / 19.0});
    SetPoints(source, pts);
    MEnvelope e, unreserved;
    e.ReservePoints(20);
    e.SetLine(0, 1);
    {
        thrumwell::test::AllocationCounter counter;
        // The rounds grow the curve to 20 points, empty it and grow it again. Removing points
        // therefore has to keep their storage for reuse; releasing it would show up as an
        // allocation in the next round.
        for (int round = 0; round < 3; ++round)
        {
            e.CopyFrom(source);
            e.SortPoints();
            e.RemoveDuplicatePoints();
            while (e.GetPointCount() > 0)
                e.RemovePoint(e.GetPointCount() - 1, false, true);
            e.SetLine(0.5, 0.25);
            e.AddPoint(MEnvelopePoint(0.5, 0.5, 0));
            e.SortPoints();
        }
        e.CopyFrom(source);
        e.SortPoints();
        if (thrumwell::test::AllocationCountingAvailable())
        {
            EXPECT_EQ(counter.Allocations(), 0);
        }
    }
    // The same points in the same order as a curve that allocates its points afresh.
    unreserved.CopyFrom(source);
    unreserved.SortPoints();
    ASSERT_EQ(e.GetPointCount(), 20);
    for (int32_t i = 0; i < 20; ++i)
    {
        EXPECT_EQ(e.GetPoint(i).x, unreserved.GetPoint(i).x);
        EXPECT_EQ(e.GetPoint(i).y, unreserved.GetPoint(i).y);
    }
    for (int32_t i = 1; i < 20; ++i)
        EXPECT_LE(e.GetPoint(i - 1).x, e.GetPoint(i).x);
}

// ---------------------------------------------------------------------------------------------

TEST(MEnvelopeTest, NormalizeSortAndQueries)
{
    MEnvelope e;
    SetPoints(e, {{0.5, 0.5, 0, 0, 1, 0x8d}, {0.2, 2}, {0.9, -1}});
    e.Normalize();
    // The point at 0.5 is fixed and comes first in the list, so the one that follows at 0.2 is
    // pushed just past it instead of being sorted before it. The heights 2 and -1 are clamped to
    // the range of 0 to 1.
    EXPECT_DOUBLE_EQ(e.GetPoint(1).x, 0.5 + 1e-10);
    EXPECT_DOUBLE_EQ(e.GetPoint(1).y, 1);
    EXPECT_DOUBLE_EQ(e.GetPoint(2).y, 0);
    // The search gives the left neighbour of an x: -1 before the first point, 1 for 0.6 between
    // the points near 0.5 and 0.9, and the point count, here 3, past the last one.
    EXPECT_EQ(e.FindPointIndex(0.4), -1);
    EXPECT_EQ(e.FindPointIndex(0.95), 3);
    EXPECT_EQ(e.FindPointIndex(0.6), 1);
    // Equal X: a fully fixed point from the right run goes first.
    SetPoints(e, {{0.4, 0}, {0.4, 1, 0, 0, 1, 0x8f}});
    e.SortPoints();
    EXPECT_EQ(e.GetPoint(0).y, 1);
    // With two points, index 2 is the first invalid one, and it must be refused before anything is
    // removed.
    EXPECT_THROW(e.RemovePoint(2, false, false), MException);
}

TEST(MEnvelopeTest, CurvatureCaptions)
{
    MEnvelopePoint p(0, 0, 0.125);
    p.type = 9;
    // The count follows from c, 1 at 0.125 and 4 at 0.25, and the noun takes the singular for one.
    EXPECT_EQ(p.GetCurvatureText(), MString("1 pulse"));
    p.c = 0.25;
    EXPECT_EQ(p.GetCurvatureText(), MString("4 pulses"));
    p.type = 3;
    p.cx = 0.5;
    // The Bezier caption puts the horizontal part cx first and c second, each as a signed
    // percentage.
    p.c = -0.25;
    EXPECT_EQ(p.GetCurvatureText(), MString("50% x -25%"));
}

// ---------------------------------------------------------------------------------------------

struct Stored
{
    // An in-memory settings tree. The contexts made by Save and Load point into it, so the object
    // has to outlive them.
    MXMLItem root{MString("settings")};
    MStoreContext Save() { return {MStoreContext::Save, &root}; }
    MStoreContext Load() { return {0, &root}; }
    void Set(const char* name, double v) { root.SetAttributeDouble(MXMLKey(MString::FromCString(name)), v); }
    const MVariant* Get(const char* name) const
    {
        // A missing attribute gives null, which lets tests tell "not stored" from a stored zero.
        // The pointer refers into the tree and is not owned by the caller.
        const MXMLAttribute* a = root.FindAttribute(MXMLKey(MString::FromCString(name)));
        return a ? &a->value : nullptr;
    }
};

TEST(MEnvelopeStoreTest, CompactLinesRoundTrip)
{
    for (auto [start, end, code] : {std::tuple{0.0, 1.0, 8}, {0.5, 0.5, 5}, {1.0, 0.0, 2}})
    {
        MEnvelope e;
        e.SetLine(start, end);
        Stored t;
        e.StoreLoad(t.Save(), false);
        ASSERT_TRUE(t.Get("ENVPRESET"));
        EXPECT_EQ(t.Get("ENVPRESET")->ToInt(), code);
        // The code stands for the whole line, so neither points nor ranges are written beside it.
        EXPECT_EQ(t.root.GetAttributeCount(), 1);
        MEnvelope back;
        back.StoreLoad(t.Load(), true);
        ASSERT_EQ(back.GetPointCount(), 2);
        EXPECT_DOUBLE_EQ(back.GetPoint(0).y, start);
        EXPECT_DOUBLE_EQ(back.GetPoint(1).y, end);
    }
    MEnvelope fresh;
    Stored t;
    fresh.StoreLoad(t.Save(), false);
    // A curve that still has its default content stores nothing at all.
    EXPECT_EQ(t.root.GetAttributeCount(), 0);
}

TEST(MEnvelopeStoreTest, FullFormRoundTripAndLegacyFlags)
{
    MEnvelope e;
    SetPoints(e, {{0, 0, 0.3}, {0.4, 0.9, 0.5, 0, 2}, {0.7, 0.2, 0, 0, 6, 0x88, 0.4, 1}, {1, 1}});
    // Differs from SmoothX1, which is 0.4, so a load that mixed up the two sides or read one for
    // both would be noticed.
    e.GetPoint(2).SmoothX2 = 0.6;
    Stored t;
    e.StoreLoad(t.Save(), false);
    // Four points with curvature do not fit a compact code, so the full form has to be chosen.
    EXPECT_EQ(t.Get("ENVPRESET"), nullptr);
    MEnvelope back;
    back.StoreLoad(t.Load(), true);
    ASSERT_EQ(back.GetPointCount(), 4);
    EXPECT_EQ(back.GetPoint(1).type, 2);
    EXPECT_DOUBLE_EQ(back.GetPoint(1).c, 0.5);
    EXPECT_EQ(back.GetPoint(2).type, 6);
    EXPECT_EQ(back.GetPoint(2).smoothingType, 1);
    EXPECT_DOUBLE_EQ(back.GetPoint(2).SmoothX2, 0.6);
    EXPECT_NEAR(back.Evaluate(0.55), e.Evaluate(0.55), 1e-12);

    // The older flag forms.
    MXMLItem root{MString("c")};
    MXMLItem* a = root.AddSubItem(MString("Point"));
    // This form carries 0x0c and is expected back as 0x8c, so loading adds the 0x80 bit to it.
    a->SetAttributeInt(MXMLKey(MString("Flags")), 0x0c);
    MXMLItem* b = root.AddSubItem(MString("Point"));
    b->SetAttributeInt(MXMLKey(MString("fixed")), 1);
    b->SetAttributeDouble(MXMLKey(MString("x")), 1);
    // Type names are matched without regard to case, and this one gives type 8. The point's older
    // "fixed" attribute comes back as flags 0x0d.
    b->SetAttributeText(MXMLKey(MString("Type")), MString("sTAIRS"));
    MEnvelope legacy;
    legacy.StoreLoad({0, &root}, false);
    ASSERT_EQ(legacy.GetPointCount(), 2);
    EXPECT_EQ(legacy.GetPoint(0).flags, 0x8c);
    EXPECT_EQ(legacy.GetPoint(1).flags, 0x0d);
    EXPECT_EQ(legacy.GetPoint(1).type, 8);
}

TEST(MEnvelopeStoreTest, HostileStoredCurvesAreRefusedOrClamped)
{
    // Refused: the curve in memory stays as it was.
    const std::vector<std::function<void(Stored&)>> refused = {
        [](Stored& t) { t.Set("MaxX", 0); },         // zero-width X range
        [](Stored& t) { t.Set("MinX", 2); },         // reversed
        [](Stored& t) { t.Set("MaxY", NAN); },       // no number
        [](Stored& t) { t.Set("MinY", -INFINITY); }, // infinite
        [](Stored& t) {
            t.root.AddSubItem(MString("Point"))->SetAttributeDouble(MXMLKey(MString("x")), NAN);
        },
    };
    for (size_t i = 0; i < refused.size(); ++i)
    {
        MEnvelope e;
        // The curve starts with its own two points and default ranges, so a load that changed
        // something before throwing would show in the checks below.
        e.curveFlags |= MEnvelope::CurveStoresRanges;
        e.SetLine(0.2, 0.8);
        Stored t;
        refused[i](t);
        EXPECT_THROW(e.StoreLoad(t.Load(), true), MException) << i;
        EXPECT_EQ(e.GetPointCount(), 2) << i;
        EXPECT_EQ(e.MaxX, 1) << i;
    }
    // Clamped: curvatures and smoothing amounts out of range never give NaN.
    Stored t;
    for (double x : {0.0, 0.5, 1.0})
    {
        MXMLItem* p = t.root.AddSubItem(MString("Point"));
        p->SetAttributeDouble(MXMLKey(MString("x")), x);
        p->SetAttributeDouble(MXMLKey(MString("y")), x == 0.5 ? 1 : 0);
        // 40 lies far outside the curvature range and has to come back as 1. The smoothing amounts
        // of 7 and -3 leave their range at either end.
        p->SetAttributeDouble(MXMLKey(MString("c")), 40);
        p->SetAttributeDouble(MXMLKey(MString("SmoothX1")), x == 0.5 ? 7 : -3);
        p->SetAttributeText(MXMLKey(MString("Type")), MString(x == 0 ? "Mode 3" : "Free 1"));
    }
    MEnvelope e;
    e.StoreLoad(t.Load(), true);
    EXPECT_DOUBLE_EQ(e.GetPoint(0).c, 1);
    EXPECT_DOUBLE_EQ(e.GetPoint(1).SmoothX1, 1);
    MEnvelopeSegments s;
    s.Build(e, false, false);
    std::vector<float> xs(101), out(101);
    for (int i = 0; i < 101; ++i)
        xs[size_t(i)] = float(i / 100.0);
    s.EvaluateBlock(out.data(), xs.data(), 101);
    for (int i = 0; i < 101; ++i)
    {
        // Block and single evaluation are separate roads through the shapes, so both are checked
        // for NaN and infinity.
        EXPECT_TRUE(std::isfinite(out[size_t(i)])) << i;
        EXPECT_TRUE(std::isfinite(s.Value(xs[size_t(i)]))) << i;
    }
}

TEST(MEnvelopeStoreTest, OutOfRangePresetCodesAndManyPointsStayFinite)
{
    // One code below the valid range, one above it and both ends of int32_t. The smallest is
    // written as a subtraction because 2147483648 does not fit an int before the minus sign
    // applies.
    for (int32_t code : {-1, 15, 2147483647, -2147483647 - 1})
    {
        Stored t;
        t.root.SetAttributeInt(MXMLKey(MString("ENVPRESET")), code);
        MEnvelope e;
        e.StoreLoad(t.Load(), true);
        ASSERT_EQ(e.GetPointCount(), 2);
        EXPECT_TRUE(std::isfinite(e.Evaluate(0.5)));
    }
    Stored t;
    for (int i = 0; i < 20000; ++i)
    {
        MXMLItem* p = t.root.AddSubItem(MString("Point"));
        // 7919 shares no factor with 20000, so the x values are all different and arrive unsorted.
        // The largest product, about 158 million, still fits an int.
        p->SetAttributeDouble(MXMLKey(MString("x")), (i * 7919 % 20000) / 20000.0);
        p->SetAttributeDouble(MXMLKey(MString("y")), (i % 3) / 2.0);
        p->SetAttributeText(MXMLKey(MString("Type")), MString::FromCString(i % 2 ? "Smooth 2" : "Sines"));
        p->SetAttributeDouble(MXMLKey(MString("SmoothX1")), 0.5);
    }
    MEnvelope e;
    e.StoreLoad(t.Load(), true);
    EXPECT_EQ(e.GetPointCount(), 20000);
    MEnvelopeSegments s;
    s.Build(e, false, false);
    std::vector<float> xs(1000), out(1000);
    for (int i = 0; i < 1000; ++i)
        xs[size_t(i)] = float(i) / 999.0f;
    s.EvaluateBlock(out.data(), xs.data(), 1000);
    for (float v : out)
        ASSERT_TRUE(std::isfinite(v) && v >= -1 && v <= 2);
}

TEST(MEnvelopeStoreTest, PresetLibraryTreesRemapStoredRanges)
{
    MXMLItem root{MString("lib")};
    // The stored X range is 0 to 2 while the curve's own is 0 to 1, so the stored x of 1 becomes 1
    // / 2 = 0.5.
    root.SetAttributeDouble(MXMLKey(MString("MaxX")), 2);
    MXMLItem* p = root.AddSubItem(MString("Point"));
    p->SetAttributeDouble(MXMLKey(MString("x")), 1);
    p->SetAttributeDouble(MXMLKey(MString("y")), 0.5);
    // Marks the tree as coming from a preset library. It is set before the load, because the flag
    // selects the mapping of stored ranges onto the curve's own.
    root.flags |= MXMLItem::FlagPresetTree;
    MEnvelope e;
    e.StoreLoad({0, &root}, false);
    EXPECT_DOUBLE_EQ(e.GetPoint(0).x, 0.5);
}
} // namespace
