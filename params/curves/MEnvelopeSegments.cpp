/*
 * Turns a curve's points into a row of segments and evaluates that row at single X values, blocks
 * and even steps. Build copies the points, appends a constant lead-in, one segment per pair and a
 * constant tail, then fills in the pieces that need slopes from their neighbours, and last inserts
 * rounded corners. These steps rely on position: until corners go in, entry f ends at point f and
 * entry f + 1 starts there. Value and EvaluateRamp leave their last index in currentIndex, where
 * FindSegment starts its walk; EvaluateBlock keeps its own.
 */
#include "params/curves/MEnvelopeSegments.h"

#include "core/errors/MException.h"
#include "core/threads/MLock.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr double kEndOfList = 1.7e308;
constexpr double kPlaceholder = -1.7e308;

[[noreturn]] void ThrowInvalidType()
{
    throw MException(MString(), "Invalid control point type.", MException::InvalidArgument);
}

// Bit 0: the shape uses cx; bit 1: it uses c (the point-type table's sets).
constexpr uint8_t kTypeSets[13] = {6, 6, 6, 3, 6, 6, 4, 4, 2, 2, 2, 2, 2};
} // namespace

bool MEnvelopeSegments::Build(const MEnvelope& curve, bool live, bool force)
{
    MLockGuard guard(curve.lock, true, MLockGuard::Shared);
    currentIndex = 0;
    lastX = curve.MinX;
    const int32_t counter = curve.GetCounter();
    // A counter of 0 never matches, so such a curve is rebuilt at each call. live is not compared,
    // so switching it for an unchanged curve takes force.
    if (!force && counter != 0 && counter == cachedCounter && &curve == cachedCurve && IsBuilt())
        return false;

    // Built aside and swapped in at the end, so a throw leaves the previous list in force.
    building.clear();
    pending.clear();
    const int32_t n = curve.GetPointCount();
    if (n <= 1)
    {
        // With no points the curve rests halfway up its range: MinY 0 and MaxY 1 give 0.5.
        const double y = n == 0 ? (curve.MaxY + curve.MinY) / 2 : curve.GetPoint(0).y;
        building.push_back(MCurveSegment::MakeConstant(y, kEndOfList));
    }
    else
    {
        CopyPoints(curve, live);
        // Holds the first point's y below its X. It also gives the first pair index 1, so
        // FillPending can look at index - 1.
        building.push_back(MCurveSegment::MakeConstant(copies[0].y, copies[0].x));
        for (int32_t i = 1; i < n; ++i)
            AppendPair(copies[size_t(i - 1)], copies[size_t(i)], i);
        building.push_back(MCurveSegment::MakeConstant(copies[size_t(n - 1)].y, kEndOfList));
        // Has to precede SmoothCorners, whose insertions would shift the indexes stored in pending
        // and which reads slopes from the finished cubics.
        FillPending();
        SmoothCorners();
    }
    segments.swap(building);
    cachedCounter = counter;
    cachedCurve = &curve;
    return true;
}

// For a parameter-driven curve outside live mode the first kEvaluationCopies points are
// overwritten with evaluated values. Those may break the X order that the pairs depend on, so a
// step backwards leads to a sort.
void MEnvelopeSegments::CopyPoints(const MEnvelope& curve, bool live)
{
    const int32_t n = curve.GetPointCount();
    copies.resize(size_t(n));
    for (int32_t i = 0; i < n; ++i)
        copies[size_t(i)] = curve.GetPoint(i);
    if (live || !(curve.curveFlags & MEnvelope::CurveDrivenByParameters) || !curve.evaluationCopies)
        return;
    const int32_t m = std::min(n, MEnvelope::kEvaluationCopies);
    bool unordered = false;
    for (int32_t i = 0; i < m; ++i)
    {
        MEnvelopePoint& p = copies[size_t(i)];
        p.TakeEvaluated(curve.evaluationCopies[i]);
        if (i > 0 && p.x < copies[size_t(i - 1)].x)
            unordered = true;
    }
    // The seam between the last overwritten point and the first untouched one. The fixed indexes
    // suit a kEvaluationCopies of 32 and have to move with it.
    if (n > MEnvelope::kEvaluationCopies && copies[32].x < copies[31].x)
        unordered = true;
    if (unordered)
        SortEnvelopePoints(copies.data(), n);
}

// Each path that returns appends exactly one segment, which keeps segment indexes in step with
// point indexes. The type, c and cx of the left point decide the shape; pairIndex is the index of
// q.
void MEnvelopeSegments::AppendPair(const MEnvelopePoint& p, const MEnvelopePoint& q, int32_t pairIndex)
{
    if (p.type < 0 || p.type > 12)
        ThrowInvalidType();
    // A step, too narrow to divide by its width. The left y holds up to q.x, where the next
    // segment takes over.
    if (std::fabs(q.x - p.x) <= 1e-8)
        return building.push_back(MCurveSegment::MakeConstant(p.y, q.x));
    const bool whole = (p.flags & MEnvelopePoint::WholeRepeats) != 0;
    if (p.type >= 8)
    {
        if (p.type == 8 && MCurveSegment::RepeatCount(p.c, whole) <= 1)
            return building.push_back(MCurveSegment::MakeConstant(p.y, q.x));
        return building.push_back(MCurveSegment::MakePeriodic(p.type, p, q, p.c, whole));
    }
    if (p.type == 6 || p.type == 7)
    {
        const int32_t n = int32_t(copies.size());
        // The points outside the pair, clamped at the curve's ends. On a curve of two points a is
        // p and d is q, so their distance is 0 and type 7 leaves both slopes at 0.
        const MEnvelopePoint& a = copies[size_t(std::max(pairIndex - 2, 0))];
        const MEnvelopePoint& d = copies[size_t(std::min(n - 1, pairIndex + 1))];
        pending.push_back({int32_t(building.size()), p.type, a.x, a.y, p.x, p.y, q.x, q.y, d.x, d.y});
        return building.push_back(MCurveSegment::MakeConstant(p.y, kPlaceholder));
    }
    // Comes after the periodic and smooth types, which can move between equal ends.
    if (std::fabs(p.y - q.y) < 1e-10)
        return building.push_back(MCurveSegment::MakeConstant(p.y, q.x));
    const uint8_t set = kTypeSets[p.type];
    // A shape whose own curvatures are near 0 becomes a line. With c 0 and cx 0.5, type 3 stays
    // curved because it counts both, while type 1 looks at c alone and turns straight.
    const bool active = ((set & 1) && std::fabs(p.cx) >= 1e-10) || ((set & 2) && std::fabs(p.c) >= 1e-10);
    if (!active)
        return building.push_back(MCurveSegment::MakeLinear(p, q));
    switch (p.type)
    {
    case 0:
        return building.push_back(MCurveSegment::MakeQuadratic(p, q, p.c));
    case 1:
        return building.push_back(MCurveSegment::MakeQuartic(p, q, p.c));
    case 2:
        return building.push_back(MCurveSegment::MakePower(p, q, p.c));
    case 3:
        return building.push_back(MCurveSegment::MakeBezier(p, q, p.c, p.cx));
    case 4:
        return building.push_back(MCurveSegment::MakeDoubleQuartic(p, q, p.c));
    default:
        return building.push_back(MCurveSegment::MakeDoublePower(p, q, p.c));
    }
}

// Replaces each placeholder by a cubic with end slopes s0 and s1. Records run from left to right,
// so the segment before a type 6 pair is final when its slope is read.
void MEnvelopeSegments::FillPending()
{
    for (const Pending& r : pending)
    {
        const double d = r.cx - r.bx, mid = (r.cy - r.by) / d;
        double s0 = 0, s1 = 0;
        if (r.type == 7)
        {
            // The slope at b is the mean of the slopes on both sides, but stays 0 where b lies at
            // or below both neighbours. With a (0, 0), b (1, 1) and c (2, 3) the sides give 1 and
            // 2, hence 1.5.
            if (std::fabs(r.ax - r.bx) >= 1e-6 && std::fabs(d) >= 1e-6 && r.by - 1e-10 > std::min(r.ay, r.cy))
                s0 = ((r.by - r.ay) / (r.bx - r.ax) + mid) / 2;
            if (std::fabs(d) >= 1e-6 && std::fabs(r.cx - r.dx) >= 1e-6 && r.cy - 1e-10 > std::min(r.by, r.dy))
                s1 = (mid + (r.dy - r.cy) / (r.dx - r.cx)) / 2;
        }
        else if (r.type == 6)
        {
            s0 = building[size_t(r.index - 1)].SlopeLeft(r.bx);
            const MCurveSegment& after = building[size_t(r.index + 1)];
            // A following piece that is still a placeholder has no slope to offer yet, so the join
            // gets 0.
            s1 = after.EndX() == kPlaceholder ? 0.0 : after.SlopeRight(r.cx);
        }
        else
            ThrowInvalidType();
        building[size_t(r.index)] = MCurveSegment::MakeCubic(r.bx, r.by, s0, r.cx, r.cy, s1);
    }
}

// Running from the last point to the first keeps building[f] and building[f + 1] valid, since an
// insertion shifts later entries alone.
void MEnvelopeSegments::SmoothCorners()
{
    const int32_t n = int32_t(copies.size());
    for (int32_t f = n - 1; f >= 0; --f)
    {
        const MEnvelopePoint& p = copies[size_t(f)];
        // A point that shares its X with a neighbour is part of a step, which stays sharp.
        if ((f < n - 1 && std::fabs(copies[size_t(f + 1)].x - p.x) <= 1e-8) ||
            (f > 0 && std::fabs(copies[size_t(f - 1)].x - p.x) <= 1e-8))
            continue;
        // Written as a negation so that a point with two NaN amounts is skipped as well.
        if (!(std::fabs(p.SmoothX2) >= 1e-5 || std::fabs(p.SmoothX1) >= 1e-5))
            continue;
        double l, r;
        GetSmoothingRange(f, l, r);
        const MCurveSegment& left = building[size_t(f)];
        const MCurveSegment& right = building[size_t(f + 1)];
        const double yl = left.Value(l), yr = right.Value(r);
        if (std::fabs(yl - yr) < 1e-10 && std::fabs(yl - p.y) < 1e-10)
            continue;
        const double sl = left.SlopeLeft(l), sr = right.SlopeRight(r);
        MCurveSegment corner = MCurveSegment::MakeCubic(l, yl, sl, r, yr, sr);
        if (p.smoothingType == 0)
        {
            // The distance from l at which the two tangents meet. From (0, 0) with slope 1 to (2,
            // 0) with slope -1 it is (0 - 0 + 2 * -1) / (-1 - 1) = 1, the point (1, 1). Parallel
            // tangents yield a value that fails the next test, so the cubic remains.
            const double a = std::fabs(sl - sr) >= 1e-10 ? (yl - yr + (r - l) * sr) / (sr - sl) : kEndOfList;
            if (a >= 1e-10 && a <= (r - l) - 1e-10)
                corner = MCurveSegment::MakeBezierThrough(l, yl, l + a, yl + sl * a, r, yr);
        }
        // The right piece needs no change, because a segment starts where the one before it ends.
        // The insertion may move the storage, so left and right must not be used after it.
        building[size_t(f)].SetEndX(l);
        building.insert(building.begin() + std::min<ptrdiff_t>(f + 1, ptrdiff_t(building.size())), corner);
    }
}

// Finds the widest interval first, then scales each side by its smoothing amount. Reaching no
// further than halfway to a neighbour keeps two adjacent corners from overlapping.
void MEnvelopeSegments::GetSmoothingRange(int32_t f, double& left, double& right) const
{
    const int32_t n = int32_t(copies.size());
    const MEnvelopePoint& p = copies[size_t(f)];
    const double x = p.x;
    const bool hasPrev = f > 0, hasNext = f < n - 1;
    const double prev = hasPrev ? copies[size_t(f - 1)].x : x, next = hasNext ? copies[size_t(f + 1)].x : x;
    double l, r;
    if (!(p.flags & MEnvelopePoint::SymmetricSmoothing))
    {
        // Neighbours at 0 and 4 around x = 1 give 0.5 to 2.5. A missing neighbour mirrors the
        // other side.
        l = (x + prev) / 2;
        r = (x + next) / 2;
        if (!hasPrev)
            l = 2 * x - r;
        if (!hasNext)
            r = 2 * x - l;
    }
    else
    {
        // The nearer neighbour sets both sides: the same points give h = 0.5 and so 0.5 to 1.5.
        double h = kEndOfList;
        if (hasPrev)
            h = std::min(h, (x - prev) / 2);
        if (hasNext)
            h = std::min(h, (next - x) / 2);
        if (!hasPrev && !hasNext)
            h = 0;
        l = x - h;
        r = x + h;
    }
    // Amounts outside 0..1 would put the corner's ends past its neighbours (out of order).
    const auto amount = [](double s) { return std::isfinite(s) ? std::clamp(s, 0.0, 1.0) : 0.0; };
    const double s1 = amount(p.SmoothX1);
    const double s2 = (p.flags & MEnvelopePoint::OneSmoothing) ? s1 : amount(p.SmoothX2);
    left = x + (l - x) * s1;
    right = x + (r - x) * s2;
}

// An x equal to a segment's end moves on to the next one, and a NaN fails both tests and stays
// put. The result is returned without being stored; Value does that.
int32_t MEnvelopeSegments::FindSegment(double x)
{
    const int32_t last = int32_t(segments.size()) - 1;
    int32_t k = std::clamp(currentIndex, 0, last);
    while (k > 0 && x < segments[size_t(k - 1)].EndX())
        --k;
    // The last segment takes everything beyond, so +inf stops there.
    while (k < last && x >= segments[size_t(k)].EndX())
        ++k;
    return k;
}

double MEnvelopeSegments::Value(double x)
{
    currentIndex = FindSegment(x);
    lastX = x;
    return segments[size_t(currentIndex)].Value(x);
}

void MEnvelopeSegments::EvaluateRamp(float* out, double x0, double dx, int32_t count)
{
    if (count <= 0 || segments.empty())
        return;
    const int32_t last = int32_t(segments.size()) - 1;
    int32_t k = 0;
    while (k < last && segments[size_t(k)].EndX() <= x0)
        ++k;
    double x = x0;
    int32_t done = 0;
    while (done < count)
    {
        const int32_t remaining = count - done;
        int32_t n = remaining;
        if (k < last)
        {
            // The points before the segment's end; an end that is not finite takes them all.
            const double before = std::ceil((segments[size_t(k)].EndX() - x) / dx);
            // Compared as double because the count may not fit an int32_t. With the end at 1, x at
            // 0 and dx 0.25 it is 4: the points 0, 0.25, 0.5 and 0.75, while 1 belongs to the next
            // segment. A segment that ends at or before x gets n = 0 and is passed over.
            if (before < double(remaining))
                n = before > 0 ? int32_t(before) : 0;
        }
        segments[size_t(k)].RenderRamp(out + done, x, dx, n);
        done += n;
        x += double(n) * dx;
        if (n < remaining)
            ++k;
    }
    currentIndex = k;
    lastX = x;
}

// Inputs in a row that fall into one segment are rendered together. lastX and currentIndex stay
// untouched.
void MEnvelopeSegments::EvaluateBlock(float* out, const float* x, int32_t count)
{
    if (count <= 0 || segments.empty())
        return;
    const int32_t last = int32_t(segments.size()) - 1;
    int32_t k = 0;
    for (int32_t i = 0; i < count;)
    {
        const double xi = x[i];
        while (k > 0 && xi < segments[size_t(k - 1)].EndX())
            --k;
        while (k < last && xi >= segments[size_t(k)].EndX())
            ++k;
        const double lo = k > 0 ? segments[size_t(k - 1)].EndX() : -INFINITY;
        const double hi = k < last ? segments[size_t(k)].EndX() : INFINITY;
        // Starts past i, so even an input that fails the range test, such as NaN, is rendered and
        // the loop advances.
        int32_t j = i + 1;
        while (j < count && double(x[j]) >= lo && (double(x[j]) < hi || k == last))
            ++j;
        segments[size_t(k)].Render(out + i, x + i, j - i);
        i = j;
    }
}

void MEnvelopeSegments::CopyFrom(const MEnvelopeSegments& other)
{
    if (&other == this)
        return;
    lastX = other.lastX;
    currentIndex = other.currentIndex;
    // copies stays behind, so GetSmoothingRange keeps answering for this list's own last build.
    segments = other.segments;
    cachedCurve = nullptr;
    cachedCounter = -1;
}

void MEnvelopeSegments::Reserve(int32_t n)
{
    // A segment per pair, a corner per point and the two open ends.
    const size_t most = size_t(std::max(n, 1)) * 2 + 2;
    copies.reserve(size_t(std::max(n, 0)));
    pending.reserve(size_t(std::max(n, 0)));
    // Both lists get the room because Build swaps them. Three points need at most 2 pairs, 3
    // corners and 2 ends, 7 entries out of the 8 reserved.
    segments.reserve(most);
    building.reserve(most);
}

void MEnvelopeSegments::Clear()
{
    cachedCurve = nullptr;
    cachedCounter = -1;
    // Swapping with an empty temporary gives the memory back, where clear() would keep the
    // capacity.
    std::vector<MEnvelopePoint>().swap(copies);
    std::vector<Pending>().swap(pending);
    std::vector<MCurveSegment>().swap(segments);
    std::vector<MCurveSegment>().swap(building);
}
