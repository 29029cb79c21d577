/*
 * Maps a flat parameter index to one field of one curve point and converts between the curve's
 * units and 0..1. Full writes go through SetValue to the point itself, real-time writes through
 * SetValueRealtime to the evaluation copy, and both end in the shared WriteField. A write that
 * finds the curve's lock busy is parked by Defer and carried out by a later caller of
 * TakeDeferredWrites_Locked. The functions that write points or copies expect the curve's lock to
 * be held, while PostChange is called after it has been let go.
 */
#include "params/kinds/MGraphPointParameters.h"

#include "core/text/MFormatter.h"
#include "core/text/MUnitText.h"
#include "core/threads/MLock.h"
#include "core/threads/MNoWaitScope.h"
#include "params/curves/MEnvelope.h"

#include <algorithm>
#include <cmath>

namespace
{
using Field = MGraphPointParameters::Field;

Field FieldOf(int32_t index)
{
    // Index 6 is field 2 (curvature) of point 1, counting points from 0. Callers turn negative
    // indices away first, because % would give a negative field.
    return Field(index % MGraphPointParameters::kFields);
}

double Position(double v, double min, double max)
{
    const double span = max - min;
    // An axis of zero width would divide by zero, so it reads 0. On an axis from -24 to 24 the
    // coordinate 12 gives 36 / 48 = 0.75, and coordinates outside the axis read as its nearer end.
    return span == 0 ? 0 : std::clamp((v - min) / span, 0.0, 1.0);
}

// The normalized value of one field of a point record (a point or an evaluation copy).
double ReadField(const MEnvelope& curve, const MEnvelopePoint& p, Field field)
{
    switch (field)
    {
    case Field::FieldX:
        return Position(p.x, curve.MinX, curve.MaxX);
    case Field::FieldY:
        return Position(p.y, curve.MinY, curve.MaxY);
    case Field::FieldCurvature:
        // Curvature runs from -1 to 1, so a straight 0 reads 0.5; WriteField applies the inverse,
        // 2 * v - 1.
        return 0.5 * p.c + 0.5;
    default:
        return p.SmoothX1;
    }
}

// Writes v into one field of record at of a run of count records (the points or the
// evaluation copies): a locked point keeps everything, fixed axes keep their coordinate, and
// X stays strictly between its neighbours so the run stays in order.
template <class RecordAt>
void WriteField(const MEnvelope& curve, RecordAt recordAt, int32_t at, int32_t count, Field field, double v)
{
    MEnvelopePoint& p = recordAt(at);
    if (p.flags & MEnvelopePoint::Locked)
        return;
    switch (field)
    {
    case Field::FieldX:
        if (!(p.flags & MEnvelopePoint::FixedX))
        {
            double x = curve.MinX + (curve.MaxX - curve.MinX) * v;
            // With neighbours at 0.2 and 0.5, a request for 0.9 ends at 0.5 - 1e-10. The first and
            // last record have one neighbour each, so their outer side is limited by v alone.
            if (at > 0)
                x = std::max(x, recordAt(at - 1).x + 1e-10);
            if (at + 1 < count)
                x = std::min(x, recordAt(at + 1).x - 1e-10);
            p.x = x;
        }
        break;
    case Field::FieldY:
        if (!(p.flags & MEnvelopePoint::FixedY))
            p.y = curve.MinY + (curve.MaxY - curve.MinY) * v;
        break;
    case Field::FieldCurvature:
        p.c = 2 * v - 1;
        break;
    default:
        // Both sides are set together while ReadField reads SmoothX1, so writing a point whose two
        // sides differ makes them equal.
        p.SmoothX1 = p.SmoothX2 = v;
        break;
    }
}
// Holds the curve's lock (a curve without one needs none) for its lifetime; inside MNoWaitScope
// it only tries, and Held() tells whether the lock was taken.
class CurveHold
{
public:
    // A null lock counts as held, which lets callers test Held() without a case for curves that
    // have no lock.
    explicit CurveHold(MLock* lock)
        : m_lock(lock), m_held(!lock || lock->Acquire(!MNoWaitScope::Active(), MLockGuard::Exclusive, false))
    {}
    ~CurveHold() { Release(); }
    CurveHold(const CurveHold&) = delete;
    CurveHold& operator=(const CurveHold&) = delete;
    bool Held() const { return m_held; }
    void Release()
    {
        if (m_lock && m_held)
            m_lock->Release(MLockGuard::Exclusive);
        // Clearing the mark lets the destructor follow an explicit Release without letting the
        // lock go twice.
        m_held = false;
    }

private:
    MLock* m_lock;
    bool m_held;
};
} // namespace

// ---------------------------------------------------------------------------------------------
// MGraphPointParameter

MGraphPointParameter::MGraphPointParameter(MGraphPointParameters* owningGroup, int32_t parameterIndex)
    : group(owningGroup), index(parameterIndex)
{}

void MGraphPointParameter::ApplyNormalized(double x)
{
    group->SetValueRealtime(index, x);
    NotifyChanged();
}

bool MGraphPointParameter::SetNormalized(double x)
{
    // A write parked because the lock was busy also returns true here, before anyone has checked
    // that the point exists.
    const bool exists = group->SetValue(index, x);
    QueueChangeNotification(x);
    return exists;
}

double MGraphPointParameter::GetProcessingNormalized() const
{
    return group->GetValueRealtime(index);
}

double MGraphPointParameter::GetNormalized() const
{
    return group->GetValue(index);
}

void MGraphPointParameter::SyncProcessingValue()
{
    // Refreshes the copies of the whole curve, not just this field, so real-time values of other
    // points give way to the points as well.
    group->SnapshotPoints();
}

MString MGraphPointParameter::GetName(bool) const
{
    return group->GetName(index);
}

MString MGraphPointParameter::GetValueText() const
{
    return group->GetValueText(index);
}

MString MGraphPointParameter::NormalizedToText(double x) const
{
    return group->NormalizedToText(index, x);
}

double MGraphPointParameter::TextToNormalized(const MString& text) const
{
    return group->TextToNormalized(index, text);
}

// ---------------------------------------------------------------------------------------------
// MGraphPointParameters

MGraphPointParameters::MGraphPointParameters(MEnvelope* target) : curve(target)
{
    // PostOwed_Locked calls back through this pointer, so it has to be set before the first
    // PostChange.
    owedChange.group = this;
    if (curve)
        curve->DriveByParameters();
}

MGraphPointParameters::~MGraphPointParameters()
{
    // A group attached without registerGroup has an owner but is not in its list, so there is
    // nothing to leave.
    if (owner && registered)
        owner->RemoveParameterGroup(this);
}

void MGraphPointParameters::Attach(MHostParameterList* newOwner, MEnvelope* target, const MString& groupName,
                                   bool registerGroup, bool globalOption)
{
    // The former owner's list must be left before owner is overwritten; afterwards the destructor
    // could no longer find it, and the list would keep a dangling pointer.
    if (owner && registered)
        owner->RemoveParameterGroup(this);
    owner = newOwner;
    registered = false;
    curve = target;
    name = groupName;
    if (curve)
    {
        curve->DriveByParameters();
        curve->changeEvent.Connect(this, &MGraphPointParameters::OnCurveChanged);
    }
    if (registerGroup && owner)
    {
        owner->AddParameterGroup(this);
        registered = true;
    }
    // Comes after curve is set, because Update reads it to decide whether the parameters exist.
    Update(globalOption);
}

void MGraphPointParameters::RegisterParameters(MHostParameterList& list)
{
    if (curve)
        curve->DriveByParameters();
    const MString prefix = MString::FromString4(name);
    for (auto& p : parameters)
        list.AddHostParameter(p.get(), prefix);
}

void MGraphPointParameters::OnCurveChanged(MEventPayload*)
{
    if (!curve)
        return;
    // The curve's event names no point: every parameter of an existing point is refreshed.
    if (!parameters.empty())
    {
        int32_t points = 0;
        {
            MLockGuard guard(curve->lock);
            // The result can be ignored: this is already the change handler, and the loop below
            // refreshes the parameters anyway.
            TakeDeferredWrites_Locked();
            points = std::min(curve->GetPointCount(), maximumPoints);
        }
        // Three points give 12, so indices 0 to 11 are refreshed. The lock has been let go by now,
        // because the value getters take it themselves.
        const int32_t count = std::min(kFields * points, int32_t(parameters.size()));
        for (int32_t i = 0; i < count; ++i)
            parameters[size_t(i)]->Update(true, false, true);
        if (curve->curveFlags & MEnvelope::CurveNoCopyOnWrite)
            return;
    }
    MLockGuard guard(curve->lock);
    // This also replaces real-time values held in the copies with those of the points.
    curve->RefreshEvaluationCopies();
    curve->AdvanceCounter();
}

bool MGraphPointParameters::Update(bool globalOption)
{
    const bool on = curve && (curve->Assignable || globalOption);
    if (!on)
    {
        const bool had = !parameters.empty();
        parameters.clear();
        return had;
    }
    // Existing parameters stay as they are, so a later change of maximumPoints, automatable or
    // groupNumber takes effect only once they have been deleted and created again.
    if (!parameters.empty())
        return true;
    // The default of 32 points gives 128 parameters; a negative maximum gives none.
    const int32_t count = kFields * std::max(maximumPoints, 0);
    parameters.reserve(size_t(count));
    for (int32_t i = 0; i < count; ++i)
    {
        auto p = std::make_unique<MGraphPointParameter>(this, i);
        p->groupIndex = groupNumber;
        // With automatablePoints at 5 these are indices 0 to 19, the fields of the first five
        // points.
        if (automatable && i < kFields * automatablePoints)
            p->flags0 |= MParameterBase::F0Automatable;
        else
            p->flags0 &= uint8_t(~MParameterBase::F0Automatable);
        parameters.push_back(std::move(p));
    }
    return true;
}

void MGraphPointParameters::SnapshotPoints()
{
    if (!curve)
        return;
    bool changed = false;
    {
        MLockGuard guard(curve->lock);
        // Parked point writes go in before the refresh, so the copies made next already include
        // them.
        changed = TakeDeferredWrites_Locked();
        curve->RefreshEvaluationCopies();
    }
    if (changed)
        PostChange();
}

void MGraphPointParameters::SetValueRealtime(int32_t index, double x)
{
    // NaN has to be stopped here, because the clamp further down would let it through into the
    // copy.
    if (index < 0 || !curve || parameters.empty() || !std::isfinite(x))
        return;
    CurveHold hold(curve->lock);
    if (!hold.Held())
    {
        Defer(index, MDeferredWrite::Apply, x);
        return;
    }
    // Older parked writes go first, so that the newer value written next is the one that stays.
    const bool changed = TakeDeferredWrites_Locked();
    WriteCopy_Locked(index, x);
    hold.Release();
    // Only a parked write that reached a point posts the event; the write to the copy alone does
    // not.
    if (changed)
        PostChange();
}

bool MGraphPointParameters::SetValue(int32_t index, double x)
{
    if (index < 0 || !curve)
        return false;
    {
        CurveHold hold(curve->lock);
        if (!hold.Held())
        {
            // Whether the point exists is known only under the lock: the holder that takes the
            // write over checks it.
            Defer(index, MDeferredWrite::Set, x);
            return true;
        }
        TakeDeferredWrites_Locked();
        const int32_t point = index / kFields;
        if (point >= curve->GetPointCount())
            return false;
        // The result answers whether the point exists, so it is true even though nothing is
        // written.
        if (parameters.empty() || !std::isfinite(x))
            return true;
        WritePoint_Locked(index, x);
    }
    PostChange();
    return true;
}

void MGraphPointParameters::Defer(int32_t index, uint8_t kind, double x)
{
    if (index >= int32_t(parameters.size()) || !std::isfinite(x))
        return;
    parameters[size_t(index)]->deferred.Put(kind, x);
    // The slot is filled before the flag is raised with release order, so a holder that sees the
    // flag also sees the value.
    deferredWrites.store(true, std::memory_order_release);
    // The change event brings the GUI side to the lock, which then takes the write over, also
    // when no later block writes a point.
    PostChange();
}

bool MGraphPointParameters::TakeDeferredWrites_Locked()
{
    // The plain load keeps the costlier exchange off the usual path where nothing waits. The flag
    // is cleared before the slots are read, so a write parked meanwhile raises it again and is not
    // lost.
    if (!deferredWrites.load(std::memory_order_acquire) || !deferredWrites.exchange(false))
        return false;
    bool changed = false;
    for (auto& p : parameters)
    {
        double set = 0, apply = 0;
        const uint8_t kinds = p->deferred.Take(set, apply);
        // The call stands left of || so that it still runs once changed is true; the other way
        // round, later writes would be taken from their slots and dropped.
        if (kinds & MDeferredWrite::Set)
            changed = WritePoint_Locked(p->index, set) || changed;
        // A parameter's Set goes before its Apply, because the refresh after a point write would
        // overwrite the copy just written.
        if (kinds & MDeferredWrite::Apply)
            WriteCopy_Locked(p->index, apply);
    }
    return changed;
}

bool MGraphPointParameters::WritePoint_Locked(int32_t index, double x)
{
    const int32_t point = index / kFields;
    const int32_t count = curve->GetPointCount();
    if (point >= count)
        return false;
    const auto pointAt = [this](int32_t i) -> MEnvelopePoint& { return curve->GetPoint(i); };
    WriteField(*curve, pointAt, point, count, FieldOf(index), std::clamp(x, 0.0, 1.0));
    if (!(curve->curveFlags & MEnvelope::CurveNoCopyOnWrite))
    {
        curve->RefreshEvaluationCopies();
        curve->AdvanceCounter();
    }
    // True means that the point exists, also when its Locked or fixed flags kept the old value.
    return true;
}

void MGraphPointParameters::WriteCopy_Locked(int32_t index, double x)
{
    const int32_t point = index / kFields;
    // Capped at the number of copies so that WriteField, which looks at the next record, stays
    // inside the array.
    const int32_t count = std::min(curve->GetPointCount(), MEnvelope::kEvaluationCopies);
    if (point >= count || !curve->evaluationCopies)
        return;
    const auto copyAt = [this](int32_t i) -> MEnvelopePoint& { return curve->evaluationCopies[i]; };
    WriteField(*curve, copyAt, point, count, FieldOf(index), std::clamp(x, 0.0, 1.0));
    curve->AdvanceCounter();
}

void MGraphPointParameters::PostChange()
{
    owedChange.Post();
}

void MGraphPointParameters::PostChange_Locked()
{
    // The editors redraw on the GUI timer: one pending notification per burst.
    if (curve && curve->changeEvent.GetHandlerCount() > 0 && curve->changeEvent.GetPendingCount() == 0)
    {
        MEventPayload payload;
        payload.sender = curve;
        curve->changeEvent.Post(nullptr, payload);
    }
}

double MGraphPointParameters::GetValueRealtime(int32_t index) const
{
    const int32_t point = index / kFields;
    // No lock is taken here, which is what lets GetValue fall back on this method when the lock is
    // busy.
    if (index < 0 || !curve || !curve->evaluationCopies || point >= MEnvelope::kEvaluationCopies)
        return 0;
    return ReadField(*curve, curve->evaluationCopies[point], FieldOf(index));
}

double MGraphPointParameters::GetValue(int32_t index) const
{
    if (index < 0 || !curve)
        return 0;
    CurveHold hold(curve->lock);
    // Busy on a thread that must not wait: what processing reads is the nearest known value.
    if (!hold.Held())
        return GetValueRealtime(index);
    const int32_t point = index / kFields;
    if (point >= curve->GetPointCount())
        return 0;
    return ReadField(*curve, curve->GetPoint(point), FieldOf(index));
}

MString MGraphPointParameters::GetName(int32_t index) const
{
    if (index < 0)
        return MString();
    static const char* const kPatterns[kFields] = {"Point {0} X", "Point {0} Y", "Point {0} curvature",
                                                   "Point {0} smoothness"};
    const char* pattern = kPatterns[FieldOf(index)];
    MFormatter f(MTextRef::Narrow(pattern, MTextLength(pattern)));
    // Points are counted from 1 in names: index 6 gives 6 / 4 + 1 = 2, "Point 2 curvature".
    f.Arg(index / kFields + 1);
    return f.GetResult();
}

MString MGraphPointParameters::GetValueText(int32_t index) const
{
    if (index < 0 || !curve)
        return MString();
    MLockGuard guard(curve->lock);
    const int32_t point = index / kFields;
    if (point >= curve->GetPointCount())
        return MString();
    const MEnvelopePoint& p = curve->GetPoint(point);
    switch (FieldOf(index))
    {
    case FieldCurvature:
        // Curvature is shown in its own -1..1 range, so a point with p.c = -0.5 reads as minus 50
        // percent rather than as its normalized 0.25.
        return FormatPercent(p.c);
    case FieldSmoothness:
        return FormatPercent(p.SmoothX1);
    default:
        return FormatPercent(ReadField(*curve, p, FieldOf(index)));
    }
}

MString MGraphPointParameters::NormalizedToText(int32_t index, double x) const
{
    if (index < 0)
        return MString();
    return FormatPercent(FieldOf(index) == FieldCurvature ? 2 * x - 1 : x);
}

double MGraphPointParameters::TextToNormalized(int32_t index, const MString& text) const
{
    if (index < 0)
        return 0;
    const double v = text.ToDouble();
    // A text that yields no finite number returns the present value, so entering it changes
    // nothing.
    if (!std::isfinite(v))
        return GetValue(index);
    // Texts are percentages: curvature -50 gives -0.25 + 0.5 = 0.25, and 25 in another field also
    // gives 0.25. The result may lie outside 0..1; the write functions clamp it.
    return FieldOf(index) == FieldCurvature ? v * 0.005 + 0.5 : v * 0.01;
}
