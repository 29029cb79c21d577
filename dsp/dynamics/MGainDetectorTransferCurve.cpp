// The static transfer curve of the gain detector: thresholds with their ratios, knees and
// ranges, and an optional gate, become a list of knots in dB and then the points of a curve
// whose corner smoothing draws the knees.

#include "dsp/dynamics/MGainDetector.h"

#include "core/containers/MSort.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr double kFloorDb = -140;
constexpr double kInfiniteRatio = 1.7e308;

double ToDb(double v)
{
    return std::log(v) * 8.685889638065037;
}

double FromDb(double db)
{
    return std::exp(db * 0.11512925464970228);
}

bool Near(double a, double b)
{
    return std::fabs(a - b) < 1e-10;
}

TransferKnot Knot(double x, double below, double above, double knee, double range, double y)
{
    return TransferKnot{x, below, above, knee, range, y};
}

// Two thresholds and a gate give a dozen knots: the list stays inside the array (built on
// the audio thread when a parameter moves) and only an unusual count reaches the heap.
using Knots = MArray<TransferKnot, 32>;

// Removes knots first .. last (inclusive), nothing when the range is empty.
void RemoveRange(Knots& k, int32_t first, int32_t last)
{
    for (int32_t i = last; i >= first; --i)
        k.RemoveAt(i);
}

void ShiftBefore(Knots& k, int32_t end, double shift)
{
    if (shift == 0)
        return;
    for (int32_t q = 0; q < end; ++q)
        k[int32_t(q)].y += shift;
}

void WalkKnots(Knots& k)
{
    // Each step moves on or removes knots, so the walk ends; the cap only guards the bound.
    const size_t cap = 64 * size_t(k.GetCount()) + 64;
    size_t steps = 0;
    for (int32_t m = 1; m < k.GetCount() && steps++ < cap;)
    {
        const TransferKnot P = k[int32_t(m - 1)];
        TransferKnot& C = k[int32_t(m)];
        const double s = (C.x - P.x) / P.above;
        C.y = P.y + s;
        const int32_t count = k.GetCount();
        if (C.below > 0)
        {
            const double low = Near(C.range, 96) ? kFloorDb : C.x - C.range;
            if (P.x < low - 1e-10 || std::fabs(P.above - 1) >= 1e-10)
            {
                const double a = std::max(low, (P.x + C.x) / 2), ya = C.y + (a - C.x) * C.below;
                if (ya > kFloorDb)
                {
                    C.above = P.above;
                    const double shift = std::min(0.0, ya - P.y - s / 2);
                    k.InsertAt(m, Knot(a, C.below, C.below, C.knee, 96, ya));
                    ShiftBefore(k, m, shift);
                    m += 2;
                }
                else
                {
                    const TransferKnot c = C;
                    const double x0 = c.x + (kFloorDb - c.y) / c.below;
                    RemoveRange(k, 1, std::min(m - 1, count - 1));
                    k.InsertAt(1, Knot(x0, c.below, c.above, c.knee, 96, kFloorDb));
                    m = 3;
                }
            }
            else
            {
                const double yP = C.y - (C.x - P.x) * C.below;
                if (yP >= kFloorDb)
                {
                    k[int32_t(m - 1)].above = C.below;
                    ShiftBefore(k, m, yP - P.y);
                    m += 1;
                }
                else
                {
                    const TransferKnot c = C;
                    const double x0 = c.x + (kFloorDb - c.y) / c.below;
                    k.InsertAt(m, Knot(x0, c.below, c.below, c.knee, c.range, kFloorDb));
                    RemoveRange(k, 1, std::min(m - 1, k.GetCount() - 1));
                    m = 3;
                }
            }
        }
        else
        {
            // A range of 96 dB is unlimited: it never ends the ratio, however low the threshold.
            if (C.above > 0 && m != count - 1 && !Near(C.range, 96))
            {
                const double x2 = C.x + C.range;
                if (x2 < k[int32_t(m + 1)].x - 1e-10)
                    k.InsertAt(m + 1, Knot(x2, -1, P.above, C.knee, 96, C.y));
            }
            m += 1;
        }
    }
}

void ApplyFloor(Knots& k)
{
    const int32_t count = k.GetCount();
    int32_t j = 0;
    while (j < count && k[int32_t(j)].y < kFloorDb - 1e-10)
        ++j;
    if (j == count)
    {
        // Every knot below the floor: a flat curve at zero output.
        for (TransferKnot& knot : k)
            knot.y = kFloorDb;
        return;
    }
    if (j == 0)
        return;
    TransferKnot& p = k[int32_t(j - 1)];
    const TransferKnot& q = k[int32_t(j)];
    if (q.y != p.y)
        p.x += (q.x - p.x) * (kFloorDb - p.y) / (q.y - p.y);
    for (int32_t i = 0; i < j; ++i)
        k[int32_t(i)].y = kFloorDb;
}

void ApplyGate(Knots& k, const TransferGate& gate)
{
    const double xg = ToDb(std::max(gate.level, 1e-40));
    const double yf = ToDb(gate.floorLevel <= 1e-40 ? 1e-40 : gate.floorLevel);
    const int32_t count = k.GetCount();
    int32_t u = 1;
    if (count > 2)
    {
        u = count - 1;
        for (int32_t i = 1; i <= count - 2; ++i)
        {
            if (xg <= k[int32_t(i)].x + 1e-10)
            {
                u = i;
                break;
            }
        }
    }
    double yg = kFloorDb;
    if (u < count && u >= 1)
    {
        const TransferKnot& a = k[int32_t(u - 1)];
        const TransferKnot& b = k[int32_t(u)];
        yg = b.x != a.x ? a.y + (xg - a.x) * (b.y - a.y) / (b.x - a.x) : b.y;
    }
    RemoveRange(k, 1, std::min(u - 1, count - 1));
    k.InsertAt(k.IsEmpty() ? 0 : 1, Knot(xg, -1, 1, gate.knee, 96, yg));
    k.InsertAt(k.GetCount() > 1 ? 1 : 0, Knot(xg - gate.width, -1, 1, gate.knee, 96, yf));
    k[0].y = std::min(k[0].y, yf);
}
} // namespace

void SortPointsByX(TransferKnot* knots, int32_t count)
{
    MMergeSortWithScratch(knots, count, 256,
                          [](const TransferKnot& l, const TransferKnot& r) { return l.x - r.x > 1e-10; });
}

double MGainDetector::BuildTransferCurve(const TransferThreshold* thresholds, int32_t count,
                                         const TransferGate* gate, MEnvelope& curve, double topLevelDb,
                                         bool extend)
{
    curve.AddPoint(MEnvelopePoint(0, 0, 0));
    Knots k;
    k.Add(Knot(kFloorDb, -1, 1, 0, 96, kFloorDb));
    double lowest = 1.7e308;
    for (int32_t i = 0; i < count; ++i)
    {
        const TransferThreshold& t = thresholds[i];
        // Below the floor nothing is heard; a threshold there would sort before the start knot.
        const double x = std::max(ToDb(std::max(t.level, 1e-40)), kFloorDb);
        const double r = Near(t.ratio, 20) ? kInfiniteRatio : t.ratio;
        k.Add(t.ratioAbove ? Knot(x, -1, r, t.knee, t.range, x) : Knot(x, r, 1, t.knee, t.range, x));
        lowest = std::min(lowest, t.level);
    }
    k.Add(Knot(topLevelDb, -1, 1, 0, 96, 0));
    SortPointsByX(k.GetData(), k.GetCount());
    WalkKnots(k);
    ApplyFloor(k);
    if (gate)
        ApplyGate(k, *gate);

    auto level = [](double db) { return db > -139.9999999999 ? FromDb(db) : 0.0; };
    for (const TransferKnot& knot : k)
    {
        MEnvelopePoint& p = curve.AddPoint(MEnvelopePoint(level(knot.x), level(knot.y), 0));
        p.SmoothX1 = p.SmoothX2 = knot.knee;
    }
    const int32_t n = k.GetCount();
    if (extend && n >= 2 && std::fabs(k[n - 1].x - k[n - 2].x) >= 1e-10)
    {
        const TransferKnot& a = k[n - 2];
        const TransferKnot& b = k[n - 1];
        const double y64 = b.y + (64 - b.x) * (b.y - a.y) / (b.x - a.x);
        curve.AddPoint(MEnvelopePoint(1584.893192461113, FromDb(y64), 0));
    }
    curve.SortPoints();
    curve.RemoveDuplicatePoints();
    if (curve.GetPointCount() > 0)
    {
        curve.GetPoint(0).flags |= MEnvelopePoint::FixedX;
        curve.GetPoint(curve.GetPointCount() - 1).flags |= MEnvelopePoint::FixedX;
    }
    return lowest;
}
