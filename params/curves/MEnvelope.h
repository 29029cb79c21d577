#pragma once
// The editable control-point curve: points kept in X order inside an X and a Y range, each
// saying how the piece of curve that starts at it is shaped. The curve only holds, checks,
// edits and stores its points; evaluation goes through a segment list built from it
// (MEnvelopeSegments), which rebuilds whenever the change counter moved.
//
// Editing runs on one thread (the editor's) and takes no lock; the optional owner lock is
// taken exclusively by loading and shared by saving and by segment-list builds.
//
// Point objects that leave the list are kept for reuse up to the reserved count: after
// ReservePoints(n), copying, clearing, adding, removing and sorting with at most n points do
// not allocate, so a curve that is rebuilt on the audio thread can be reserved at set-up.

#include "core/events/MEvent.h"
#include "core/text/MString.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

class MLock;
struct MStoreContext;

struct MEnvelopePoint
{
    enum : uint8_t
    {
        FixedX = 0x01,
        FixedY = 0x02,
        OneSmoothing = 0x04,
        SymmetricSmoothing = 0x08,
        Selected = 0x10,
        Locked = 0x40,
        WholeRepeats = 0x80,
        NewFlags = 0x8c,
    };

    MEnvelopePoint() = default;
    MEnvelopePoint(double px, double py, double pc) : x(px), y(py), c(pc) {}

    // Back to the default shape; the position bits (0, 1), the selection and bit 5 stay.
    void ResetShape();
    // Takes the other's type, smoothing type and flag bits 2, 3 and 7.
    void CopyShape(const MEnvelopePoint& other);
    // Takes what point parameters move in an evaluation copy: position, curvature, smoothing.
    void TakeEvaluated(const MEnvelopePoint& copy)
    {
        x = copy.x;
        y = copy.y;
        c = copy.c;
        SmoothX1 = copy.SmoothX1;
        SmoothX2 = copy.SmoothX2;
    }
    // The editor's caption of the curvature ("25%", "50% x -25%", "4 pulses", ...).
    MString GetCurvatureText() const;
    // One point's attributes on its own item; loaded curvatures and smoothing amounts are
    // pulled into their ranges, a non-finite position throws "Invalid curve point.".
    void StoreLoad(const MStoreContext& context);

    double x = 0;
    double y = 0;
    uint8_t flags = NewFlags;
    double cx = 0;
    double c = 0;
    double SmoothX1 = 0;
    double SmoothX2 = 0;
    int32_t type = 1;
    int32_t smoothingType = 0;
};

class MEnvelope
{
public:
    static constexpr int32_t kEvaluationCopies = 32;
    enum : uint8_t
    {
        CurveDrivenByParameters = 0x01,
        CurveStoresRanges = 0x04,
        CurveNoCopyOnWrite = 0x08, // full point-parameter writes leave the evaluation copies alone
    };

    MEnvelope();
    ~MEnvelope();
    MEnvelope(const MEnvelope&) = delete;
    MEnvelope& operator=(const MEnvelope&) = delete;

    void CopyFrom(const MEnvelope& other);
    // Keeps room and point objects for n points (see above); never shrinks.
    void ReservePoints(int32_t n);

    int32_t GetPointCount() const { return int32_t(points.size()); }
    MEnvelopePoint& GetPoint(int32_t i) { return *points[size_t(i)]; }
    const MEnvelopePoint& GetPoint(int32_t i) const { return *points[size_t(i)]; }
    // Appends a point (owned) at the end of the list; the caller normalises.
    MEnvelopePoint& AddPoint(const MEnvelopePoint& point);

    // Replaces the points by the line from (MinX, start) to (MaxX, end); returns the counter
    // value before the last advance.
    int32_t SetLine(double start, double end);
    void SortPoints();
    void Normalize();
    // Normalize, refresh the evaluation copies and advance the counter.
    void Update();
    // Throws "Index out of range." for an index outside the list.
    void RemovePoint(int32_t index, bool keepObject, bool shrink);
    void RemoveDuplicatePoints();
    // Exchanges the point lists (no copy, no allocation): editors build a new list aside and
    // swap it in under the lock, so the lock is held for a moment whatever the point count.
    void SwapPoints(MEnvelope& other);
    void RemoveSelectedPoints();
    void SelectAll();
    void DeselectAll();
    int32_t CountSelectedPoints() const;
    void ScaleX(double factor, bool withRange);
    void ScaleY(double factor, bool withRange);
    void Offset(double dx, double dy, bool withRange);
    void FitYToRange(bool keepFirst);

    bool IsConstant(double value) const;
    int32_t FindPointIndex(double x) const;

    // Saves into or loads from the context's item; normalize makes loading normalise and
    // refresh the evaluation copies. A load that throws leaves the curve as it was.
    void StoreLoad(const MStoreContext& context, bool normalize);
    // The points as sub-items of the given name.
    void StoreLoadPoints(const MStoreContext& context, const MString& name, bool clear);

    // The curve's value at x through a temporary segment list (which allocates); owners on
    // the audio thread evaluate through a segment list of their own.
    double Evaluate(double x) const;

    int32_t GetCounter() const { return counter.load(std::memory_order_relaxed); }
    void AdvanceCounter();
    // The first points again into the evaluation copies (nothing when the curve has none).
    void RefreshEvaluationCopies();
    // Marks the curve as driven by point parameters and makes its evaluation copies from the
    // points, once; never on the audio thread. The copies stay until the curve goes.
    void DriveByParameters();

    MLock* lock = nullptr;
    MBareEvent changeEvent;
    MBareEvent editEvent;
    // What the audio thread evaluates of a curve that point parameters drive: automation and
    // macros move these copies of the first kEvaluationCopies points, not the points. Only such
    // a curve has them (DriveByParameters); every other curve keeps null and saves their room.
    std::unique_ptr<MEnvelopePoint[]> evaluationCopies;
    double MinX = 0;
    double MaxX = 1;
    double MinY = 0;
    double MaxY = 1;
    double baseline = 0;
    int32_t OverrideUnitsX = 0;
    int32_t OverrideUnitsY = 0;
    uint8_t SnapToGridX = 0;
    uint8_t SnapToGridY = 0;
    uint8_t DrawingMode = 0;
    uint8_t Assignable = 1;
    uint8_t curveFlags = CurveNoCopyOnWrite;

private:
    void ShrinkStorage();
    void LoadFull(const MStoreContext& context, bool normalize);
    // A point object from the spare list, or a new one.
    std::unique_ptr<MEnvelopePoint> NewPoint(const MEnvelopePoint& value);
    // Keeps a point object that left the list for reuse, or frees it beyond the reserve.
    void Recycle(std::unique_ptr<MEnvelopePoint> point);
    void ErasePoint(size_t index);
    void ClearPoints();

    std::vector<std::unique_ptr<MEnvelopePoint>> points;
    std::vector<std::unique_ptr<MEnvelopePoint>> spare;
    int32_t reserved = 0;
    std::atomic<int32_t> counter{0};
};

// Orders points by X (equal within 1e-10), a fully fixed point first among equals; stable.
void SortEnvelopePoints(MEnvelopePoint** first, int32_t count);
void SortEnvelopePoints(MEnvelopePoint* first, int32_t count);
// The change-counter step: below -1 becomes 0, else +1 with wrap-around.
int32_t NextEnvelopeCounter(int32_t value);
