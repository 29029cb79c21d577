/*
 * Keeps, edits, copies and orders the points of a control-point curve. The points list owns its
 * objects; those that leave go through Recycle into the spare list, and NewPoint takes them from
 * there before it allocates. Evaluation reads the points, or the evaluation copies when parameters
 * drive the curve, and notices edits by the change counter. Update, SetLine, ScaleX, ScaleY and
 * Offset refresh those copies and advance the counter themselves. AddPoint, SwapPoints,
 * FitYToRange and the removing methods do neither, so a caller ends such edits with Update, which
 * also restores the X order and the ranges.
 */
#include "params/curves/MEnvelope.h"

#include "core/containers/MSort.h"
#include "core/errors/MException.h"
#include "core/system/ProcessorLevel.h"
#include "core/text/MFormatter.h"
#include "params/curves/MCurveSegment.h"
#include "params/curves/MEnvelopeSegments.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

namespace
{
int32_t RandomCounter()
{
    // The all-ones value would be -1 as a signed number. Neither this function nor
    // NextEnvelopeCounter yields -1, so it cannot collide with a counter they produced.
    const uint32_t r = RandomNext();
    return r == 0xFFFFFFFFu ? 0 : int32_t(r);
}

bool FixedOrLocked(const MEnvelopePoint& p)
{
    return (p.flags & (MEnvelopePoint::FixedX | MEnvelopePoint::Locked)) != 0;
}

bool FullyFixed(const MEnvelopePoint& p)
{
    return (p.flags & (MEnvelopePoint::FixedX | MEnvelopePoint::FixedY)) ==
           (MEnvelopePoint::FixedX | MEnvelopePoint::FixedY);
}

uint64_t HashX(const std::vector<std::unique_ptr<MEnvelopePoint>>& points)
{
    // Depends on the exact bits of each X and on the order of the points, so moving a point or
    // swapping two with different X changes it. Y, flags and shape do not enter.
    uint64_t h = 0;
    for (const auto& p : points)
    {
        uint64_t bits;
        std::memcpy(&bits, &p->x, sizeof bits);
        h = (h - 0x123456789ull) ^ bits;
    }
    return h;
}

const MEnvelopePoint& Deref(const MEnvelopePoint* p)
{
    return *p;
}
const MEnvelopePoint& Deref(const MEnvelopePoint& p)
{
    return p;
}

// Of two points equal in X the right one goes first only when it is fully fixed and the left
// one is not.
template <class T> bool After(const T& left, const T& right)
{
    const MEnvelopePoint& l = Deref(left);
    const MEnvelopePoint& r = Deref(right);
    // True means that left has to move behind right. Ordinary ties give false both ways, which
    // lets the stable merge sort keep their present order.
    if (std::fabs(l.x - r.x) <= 1e-10)
        return FullyFixed(r) && !FullyFixed(l);
    return r.x < l.x;
}

// Curves have a few dozen points: their sorts find scratch room on the stack.
constexpr int32_t kStackSortPoints = 256;

} // namespace

void SortEnvelopePoints(MEnvelopePoint** first, int32_t count)
{
    MMergeSortWithScratch(first, count, 4 * kStackSortPoints, After<MEnvelopePoint*>);
}

void SortEnvelopePoints(MEnvelopePoint* first, int32_t count)
{
    MMergeSortWithScratch(first, count, kStackSortPoints, After<MEnvelopePoint>);
}

// The repeat count a caption shows: the whole count, or the fractional one rounded.
static double CurveSegmentRepeatCaption(double c, bool whole)
{
    const double n = MCurveSegment::RepeatCount(c, whole);
    // The cap keeps the later conversion to int64_t in range, since a double above about 9.2e18
    // would not fit.
    return std::min(whole ? n : std::nearbyint(n), 1e18);
}

int32_t NextEnvelopeCounter(int32_t value)
{
    // Wraps without signed overflow: 2147483647 steps to -2147483648, and the next step gives 0. A
    // negative random start such as -500 also goes to 0 at its first step.
    return value < -1 ? 0 : int32_t(uint32_t(value) + 1u);
}

// ---------------------------------------------------------------------------------------------
// MEnvelopePoint

void MEnvelopePoint::ResetShape()
{
    flags = uint8_t((flags & ~Locked) | OneSmoothing | SymmetricSmoothing | WholeRepeats);
    cx = c = SmoothX1 = SmoothX2 = 0;
    smoothingType = 0;
    type = 1;
}

void MEnvelopePoint::CopyShape(const MEnvelopePoint& other)
{
    // Only these bits are replaced, so the point keeps its own position bits, selection and lock.
    // Curvature and smoothing amounts are not taken over either.
    const uint8_t shapeBits = OneSmoothing | SymmetricSmoothing | WholeRepeats;
    type = other.type;
    smoothingType = other.smoothingType;
    flags = uint8_t((flags & ~shapeBits) | (other.flags & shapeBits));
}

MString MEnvelopePoint::GetCurvatureText() const
{
    // Integers print the same in every locale.
    const auto percent = [](double v) { return std::to_string(int64_t(std::nearbyint(v * 100))); };
    std::string text;
    // These are point types, numbered differently from MCurveSegment::Type: stairs are 8 here and
    // 9 there. A type without a case gives an empty text.
    switch (type)
    {
    case 0:
    case 1:
    case 2:
    case 4:
    case 5:
        text = percent(c) + "%";
        break;
    case 3:
        text = percent(cx) + "% x " + percent(c) + "%";
        break;
    case 8:
    case 9:
    case 10:
    case 11:
    case 12: {
        static const char* const kOne[] = {"1 stair", "1 pulse", "1 tooth", "1 triangle", "1 wave"};
        static const char* const kMany[] = {" stairs", " pulses", " teeth", " triangles", " waves"};
        const double n = CurveSegmentRepeatCaption(c, (flags & WholeRepeats) != 0);
        // Fractional counts arrive rounded, so 1.4 reads "1 pulse" and 3.6 reads "4 pulses". A
        // count rounded to 0 also takes the singular text.
        text = n < 2 ? std::string(kOne[type - 8]) : std::to_string(int64_t(n)) + kMany[type - 8];
        break;
    }
    default:
        break;
    }
    return MString::FromCString(text.c_str());
}

// ---------------------------------------------------------------------------------------------
// MEnvelope

MEnvelope::MEnvelope() : counter(RandomCounter())
{}

MEnvelope::~MEnvelope() = default;

std::unique_ptr<MEnvelopePoint> MEnvelope::NewPoint(const MEnvelopePoint& value)
{
    if (spare.empty())
        return std::make_unique<MEnvelopePoint>(value);
    std::unique_ptr<MEnvelopePoint> p = std::move(spare.back());
    spare.pop_back();
    *p = value;
    return p;
}

void MEnvelope::Recycle(std::unique_ptr<MEnvelopePoint> point)
{
    // The bound keeps the spare list within the room ReservePoints gave it, so this push never
    // reallocates. With nothing reserved, the object is freed when the parameter goes out of
    // scope.
    if (point && int32_t(spare.size()) < reserved)
        spare.push_back(std::move(point));
}

void MEnvelope::ErasePoint(size_t index)
{
    Recycle(std::move(points[index]));
    points.erase(points.begin() + ptrdiff_t(index));
}

void MEnvelope::ClearPoints()
{
    for (auto& p : points)
        Recycle(std::move(p));
    points.clear();
}

void MEnvelope::ReservePoints(int32_t n)
{
    if (n <= reserved)
        return;
    reserved = n;
    points.reserve(size_t(n));
    // Every object the curve owns can be in the spare list at once.
    spare.reserve(size_t(n));
    // Counts listed and spare objects together: with 3 points and n = 8, five spares are made.
    while (int32_t(points.size() + spare.size()) < n)
        spare.push_back(std::make_unique<MEnvelopePoint>());
}

void MEnvelope::CopyFrom(const MEnvelope& other)
{
    if (&other == this)
        return;
    // The point objects are reused; new ones come only beyond what the curve holds.
    const size_t n = other.points.size();
    while (points.size() > n)
    {
        Recycle(std::move(points.back()));
        points.pop_back();
    }
    for (size_t i = 0; i < points.size(); ++i)
        *points[i] = *other.points[i];
    points.reserve(n);
    for (size_t i = points.size(); i < n; ++i)
        points.push_back(NewPoint(*other.points[i]));
    MinX = other.MinX;
    MaxX = other.MaxX;
    MinY = other.MinY;
    MaxY = other.MaxY;
    baseline = other.baseline;
    OverrideUnitsX = other.OverrideUnitsX;
    OverrideUnitsY = other.OverrideUnitsY;
    DrawingMode = other.DrawingMode;
    SnapToGridX = other.SnapToGridX;
    SnapToGridY = other.SnapToGridY;
    // The driven mark is not inherited, and the curve's own is cleared as well; an array of
    // evaluation copies it already has stays allocated.
    curveFlags = uint8_t(other.curveFlags & (CurveStoresRanges | CurveNoCopyOnWrite));
    // Only into copies the curve has (a copy on the audio thread never allocates); from a
    // curve without copies, whose copies would be its points, from the points taken.
    if (evaluationCopies && other.evaluationCopies)
        std::copy(other.evaluationCopies.get(), other.evaluationCopies.get() + kEvaluationCopies,
                  evaluationCopies.get());
    else
        RefreshEvaluationCopies();
    Assignable = 1;
    // A fresh random value rather than a step, so the new number has no relation to the counter of
    // either curve.
    counter.store(RandomCounter(), std::memory_order_relaxed);
}

MEnvelopePoint& MEnvelope::AddPoint(const MEnvelopePoint& point)
{
    // Each point is its own heap object, so the returned reference survives later growth and
    // sorting of the list. It ends when the point is removed, as the object may then be reused or
    // freed.
    points.push_back(NewPoint(point));
    return *points.back();
}

void MEnvelope::AdvanceCounter()
{
    counter.store(NextEnvelopeCounter(counter.load(std::memory_order_relaxed)), std::memory_order_relaxed);
}

void MEnvelope::SwapPoints(MEnvelope& other)
{
    // Counters, evaluation copies, ranges and spare objects stay with their curves; only the lists
    // and their capacity change hands.
    points.swap(other.points);
}

void MEnvelope::RefreshEvaluationCopies()
{
    if (!evaluationCopies)
        return;
    // With fewer than 32 points, the entries past the last point keep their earlier content.
    const size_t n = std::min(points.size(), size_t(kEvaluationCopies));
    for (size_t i = 0; i < n; ++i)
        evaluationCopies[i] = *points[i];
}

void MEnvelope::DriveByParameters()
{
    if (!evaluationCopies)
    {
        evaluationCopies = std::make_unique<MEnvelopePoint[]>(kEvaluationCopies);
        RefreshEvaluationCopies();
    }
    curveFlags |= CurveDrivenByParameters;
}

int32_t MEnvelope::SetLine(double start, double end)
{
    ClearPoints();
    // The counter moves twice: from 5 it goes to 6 here, 6 is returned, and the curve ends at 7.
    AdvanceCounter();
    for (const auto& [x, y] : {std::pair{MinX, start}, std::pair{MaxX, end}})
    {
        MEnvelopePoint p;
        p.x = x;
        p.y = y;
        p.flags = MEnvelopePoint::NewFlags | MEnvelopePoint::FixedX;
        points.push_back(NewPoint(p));
    }
    RefreshEvaluationCopies();
    const int32_t before = GetCounter();
    AdvanceCounter();
    return before;
}

void MEnvelope::SortPoints()
{
    const int32_t n = int32_t(points.size());
    if (n < 2)
        return;
    // The objects stay owned by the list while their order is worked out aside.
    MEnvelopePoint* stackOrder[64];
    std::vector<MEnvelopePoint*> heapOrder;
    MEnvelopePoint** order = stackOrder;
    if (n > 64)
    {
        heapOrder.resize(size_t(n));
        order = heapOrder.data();
    }
    for (int32_t i = 0; i < n; ++i)
        order[i] = points[size_t(i)].get();
    SortEnvelopePoints(order, n);
    // Every slot lets go of its object before any slot takes a new one; otherwise reset would
    // delete a point that still waits in order. Nothing between the two loops can throw, so no
    // object is lost.
    for (int32_t i = 0; i < n; ++i)
        (void)points[size_t(i)].release();
    for (int32_t i = 0; i < n; ++i)
        points[size_t(i)].reset(order[i]);
}

void MEnvelope::Normalize()
{
    const bool driven = (curveFlags & CurveDrivenByParameters) != 0;
    const uint64_t hashBefore = driven ? HashX(points) : 0;
    // Detects disorder in one pass: marker follows the last X and jumps to MaxX + 1 at the first
    // step back, where it stays. In a range of 0 to 1, X values 0, 0.6, 0.4 leave it at 2.
    double marker = MinX;
    for (auto& p : points)
    {
        // The argument order matters for NaN: std::min returns its first argument when the
        // comparison fails, so a NaN X becomes MaxX, and likewise Y below becomes MaxY.
        p->x = std::max(std::min(MaxX, p->x), MinX);
        p->y = std::max(std::min(MaxY, p->y), MinY);
        if (p->x < marker)
            marker = MaxX + 1;
        else if (marker <= MaxX)
            marker = p->x;
    }
    const size_t n = points.size();
    if (n >= 2)
    {
        // Free points are pushed up to their left neighbour instead of changing places with it: 0,
        // 0.6, 0.4 becomes 0, 0.6, 0.6. Behind a fixed or locked point they keep a gap of 1e-10.
        for (size_t i = 1; i < n; ++i)
        {
            MEnvelopePoint& p = *points[i];
            if (!FixedOrLocked(p))
                p.x = std::max(p.x, points[i - 1]->x + (FixedOrLocked(*points[i - 1]) ? 1e-10 : 0.0));
        }
        // The mirrored pass runs from the right, so one pull carries on through a whole run of
        // free points. A free point at 0.7 before a fixed one at 0.5 lands 1e-10 below 0.5.
        for (size_t i = n - 1; i-- > 0;)
        {
            MEnvelopePoint& p = *points[i];
            if (!FixedOrLocked(p))
                p.x = std::min(p.x, points[i + 1]->x - (FixedOrLocked(*points[i + 1]) ? 1e-10 : 0.0));
        }
    }
    // Needed because the passes above never move fixed or locked points, which can still stand in
    // the wrong order.
    if (marker > MaxX)
        SortPoints();
    if (driven && HashX(points) != hashBefore)
        RefreshEvaluationCopies();
}

void MEnvelope::Update()
{
    Normalize();
    RefreshEvaluationCopies();
    // Comes last, so that the new counter value stands for points and copies that are already
    // finished.
    AdvanceCounter();
}

void MEnvelope::ShrinkStorage()
{
    const size_t n = points.size();
    // Never below the reserve: the list would grow again on the next rebuild.
    size_t capacity = std::max<size_t>(8, size_t(reserved));
    // Doubling leaves slack for later additions: 20 points with nothing reserved give a capacity
    // of 32.
    while (capacity < n)
        capacity *= 2;
    if (points.capacity() > capacity)
    {
        points.shrink_to_fit();
        points.reserve(capacity);
    }
}

void MEnvelope::RemovePoint(int32_t index, bool keepObject, bool shrink)
{
    if (index < 0 || index >= GetPointCount())
        throw MException(MString(), "Index out of range.", MException::InvalidArgument);
    // Ownership passes to the caller, who must have taken the point's address through GetPoint
    // beforehand, as it is not returned here.
    if (keepObject)
    {
        (void)points[size_t(index)].release();
        points.erase(points.begin() + index);
    }
    else
        ErasePoint(size_t(index));
    if (shrink)
        ShrinkStorage();
}

void MEnvelope::RemoveDuplicatePoints()
{
    // Compares neighbours only, so the points should be in order. After an erase the index stays,
    // and the next point meets the same survivor: three equal points leave the first.
    for (size_t i = 1; i < points.size();)
    {
        const MEnvelopePoint &p = *points[i - 1], &q = *points[i];
        if (std::fabs(q.x - p.x) <= 1e-10 && std::fabs(q.y - p.y) <= 1e-10)
        {
            ErasePoint(i);
            ShrinkStorage();
        }
        else
            ++i;
    }
}

void MEnvelope::RemoveSelectedPoints()
{
    // Runs backwards so that an erase shifts only points already visited. A point fixed in either
    // direction stays even when selected.
    for (size_t i = points.size(); i-- > 0;)
    {
        const uint8_t f = points[i]->flags;
        if ((f & MEnvelopePoint::Selected) && !(f & (MEnvelopePoint::FixedX | MEnvelopePoint::FixedY)))
        {
            ErasePoint(i);
            ShrinkStorage();
        }
    }
}

void MEnvelope::SelectAll()
{
    for (auto& p : points)
        p->flags |= MEnvelopePoint::Selected;
}

void MEnvelope::DeselectAll()
{
    for (auto& p : points)
        p->flags &= uint8_t(~MEnvelopePoint::Selected);
}

int32_t MEnvelope::CountSelectedPoints() const
{
    return int32_t(std::count_if(points.begin(), points.end(),
                                 [](const auto& p) { return (p->flags & MEnvelopePoint::Selected) != 0; }));
}

void MEnvelope::ScaleX(double factor, bool withRange)
{
    // No normalising follows. Only a positive factor keeps the X order, and without withRange the
    // points may leave the range until the next Normalize.
    for (auto& p : points)
        p->x *= factor;
    if (withRange)
    {
        MinX *= factor;
        MaxX *= factor;
    }
    RefreshEvaluationCopies();
    AdvanceCounter();
}

void MEnvelope::ScaleY(double factor, bool withRange)
{
    for (auto& p : points)
        p->y *= factor;
    if (withRange)
    {
        MinY *= factor;
        MaxY *= factor;
    }
    RefreshEvaluationCopies();
    AdvanceCounter();
}

void MEnvelope::Offset(double dx, double dy, bool withRange)
{
    for (auto& p : points)
    {
        p->x += dx;
        p->y += dy;
    }
    if (withRange)
    {
        MinX += dx;
        MaxX += dx;
        MinY += dy;
        MaxY += dy;
    }
    RefreshEvaluationCopies();
    AdvanceCounter();
}

void MEnvelope::FitYToRange(bool keepFirst)
{
    if (points.size() < 2)
        return;
    double lo = points[0]->y, hi = lo;
    for (const auto& p : points)
    {
        lo = std::min(lo, p->y);
        hi = std::max(hi, p->y);
    }
    // A flat curve has no height to stretch, and dividing by hi - lo would blow up, so it is left
    // as it is.
    if (!(lo < hi - 1e-10))
        return;
    const double s = (MaxY - MinY) / (hi - lo);
    for (size_t i = 0; i < points.size(); ++i)
    {
        double& y = points[i]->y;
        // For example, Y values from 2 to 4 in a range of 0 to 1 give s = 0.5, and 3 becomes 0.5.
        if (!keepFirst)
            y = (y - lo) * s + MinY;
        else if (i > 0)
            y = (y + (MinY - lo)) * s;
    }
}

bool MEnvelope::IsConstant(double value) const
{
    // An empty curve counts as constant for any value. Only the Y of the points is compared, not
    // the shapes between them.
    return std::all_of(points.begin(), points.end(),
                       [value](const auto& p) { return std::fabs(p->y - value) <= 1e-10; });
}

int32_t MEnvelope::FindPointIndex(double x) const
{
    // The result is an index only for x inside the curve. With X values 0, 0.5 and 1, x = 0.5
    // gives 1, x = -0.1 gives -1 and x = 1 gives 3, the point count. An empty curve gives 0, so
    // check the count before using the result. Among points with equal X the last one is found.
    const int32_t n = GetPointCount();
    if (n == 0)
        return 0;
    if (x < points[0]->x)
        return -1;
    if (x >= points[size_t(n - 1)]->x)
        return n;
    int32_t i = 0;
    while (i + 1 < n && points[size_t(i + 1)]->x <= x)
        ++i;
    return i;
}

double MEnvelope::Evaluate(double x) const
{
    // Built anew on each call, whatever the counter says, so reading many values this way repeats
    // the whole build each time.
    MEnvelopeSegments segments;
    segments.Build(*this, false, false);
    return segments.Value(x);
}
