/*
 * Moves linked targets from one macro value through shapes, ranges, expressions, bank tables or an
 * XY pad, and in Meter mode reads a target back into the value instead. Setters store value and
 * smoothed; Apply then derives the position, writes the targets and goes on to the dependent
 * macros. For timed changes NeedsBlockUpdate detects the work and UpdateBlock advances the ramp or
 * transition before calling Apply. Settings and links are guarded by the owner lock, which audio
 * calls only try; when that fails in Apply, applyPending makes NeedsBlockUpdate report work again.
 */
#include "modular/macros/MMultiParameter.h"

#include "core/events/MReentryGuard.h"
#include "modular/macros/MValueModeExpression.h"
#include "modular/macros/MXYPadWeights.h"

#include "core/system/ProcessorLevel.h"
#include "dsp/store/MStoreAttributes.h"
#include "storage/settings/MXMLItem.h"

#include <algorithm>
#include <cmath>
#include <shared_mutex>
#include <string>

namespace
{
// A draw of the process-wide random source in 0..1 (the top draw counts as 0).
double RandomUnit()
{
    const uint32_t r = RandomNext();
    return r == 0xFFFFFFFFu ? 0.0 : r * (1.0 / 4294967296.0);
}

} // namespace

MMultiParameter::MMultiParameter(MLinkTargets* targets, const std::vector<MMultiParameter*>* list,
                                 int32_t index)
    : MParameterLinkOwner(targets, nullptr), list(list), index(index)
{
    EnabledParameter.Setup(nullptr, MString("Enabled"), MString("~"), MString(), true, 0, false);
    VisibleParameter.Setup(nullptr, MString("Visible"), MString("~"), MString(), true, 0, false);
    // Two routes lead to Apply: a change of the Value parameter goes through OnChange, which uses
    // the audio thread's non-waiting path, and the owner's event, raised when a link's numbers
    // change, re-applies without a ramp.
    Value.changeEvent().Connect(&Value, &MMultiParameterValue::OnChange);
    event.Connect(&Value, &MMultiParameterValue::OnLinkRangeChanged);
    EnabledParameter.valuePtr = &Enabled;
    VisibleParameter.valuePtr = &Visible;
    Reset();
}

MMultiParameter::~MMultiParameter() = default;

MMultiParameter::SettingParameters::SettingParameters(MMultiParameter& owner)
    : speed(&owner.Speed, nullptr, 0, 10), switchTime(&owner.SwitchTime, nullptr, 0, 60),
      stepCount(nullptr, &owner.StepCount, 1, 1000)
{
    speed.displayName = MString("Speed");
    switchTime.displayName = MString("Switch time");
    stepCount.displayName = MString("Step count");
    for (MParameter* p : {&speed, &switchTime, &stepCount})
        p->flags0 &= uint8_t(~MParameter::F0TopLevel);
}

// Stores only; applying and notifying are left to the caller. NaN and changes below 1e-8 give
// false.
bool MMultiParameter::SetValue(double v)
{
    if (std::isnan(v))
        return false;
    v = MParameterLink::Limit(v);
    if (std::fabs(GetValue() - v) < 1e-8)
        return false;
    // Without a switch time no transition has to carry the position over, so it follows at once.
    // Otherwise it stays behind, and NeedsBlockUpdate starts a transition from the difference.
    if (SwitchTime <= 1e-10)
        switchPosition = v;
    SetBoth(v);
    return true;
}

// These are two separate relaxed stores, so another thread may briefly see the new value beside
// the old smoothed one.
void MMultiParameter::SetBoth(double v)
{
    value.store(v, std::memory_order_relaxed);
    smoothed.store(v, std::memory_order_relaxed);
}

void MMultiParameter::AddLink(std::unique_ptr<MParameterLink> link)
{
    // Exclusive, because push_back may move the vector's storage while another thread walks the
    // links.
    std::lock_guard<MTableLock> guard(lock);
    links.push_back(std::move(link));
}

// False for a duplicate and for a full table. The fixed size lets Apply copy the list to its stack
// without allocating.
bool MMultiParameter::AddDependent(int32_t dependent)
{
    std::lock_guard<std::mutex> guard(dependentsLock);
    if (std::find(dependents, dependents + dependentCount, dependent) != dependents + dependentCount)
        return false;
    if (dependentCount == MaxDependents)
        return false;
    dependents[dependentCount++] = dependent;
    return true;
}

void MMultiParameter::ClearDependents()
{
    std::lock_guard<std::mutex> guard(dependentsLock);
    dependentCount = 0;
}

// Enters this macro as a dependent of the macros its expressions read, and of a macro that such a
// link targets. Links without an enabled, valid expression are skipped entirely.
void MMultiParameter::RegisterDependencies()
{
    if (!list)
        return;
    const int32_t multiCount = int32_t(list->size());
    std::lock_guard<MTableLock> guard(lock);
    for (auto& link : links)
    {
        if (!link->ParameterExpressionEnabled)
            continue;
        // Keeps the expression in place while its references are walked. The order of locks is
        // owner, link, then the other macro's dependents lock; no second owner lock is taken.
        MSRWLockGuard linkGuard(&link->lock);
        if (!link->Expression || !link->Expression->IsValid())
            continue;
        for (const auto& r : link->Expression->GetReferences())
            if (r.isMultiParameter && r.index >= 0 && r.index < multiCount)
                (*list)[size_t(r.index)]->AddDependent(index);
        MString name = link->ParameterName;
        // Target indices below the macro count are taken as the macros with the same index; higher
        // ones are other parameters and get no dependent.
        const int32_t found = targets && !name.IsEmpty() ? targets->FindTarget(name) : -1;
        if (found >= 0 && found < multiCount)
            (*list)[size_t(found)]->AddDependent(index);
    }
}

void MMultiParameter::RegisterAllDependencies(const std::vector<MMultiParameter*>& list)
{
    // Clearing needs a pass of its own: done just before each registration, it would erase
    // dependents that earlier macros had already entered.
    for (MMultiParameter* m : list)
        m->ClearDependents();
    for (MMultiParameter* m : list)
        m->RegisterDependencies();
}

namespace
{
// The owner lock for an application: on the audio thread only tried, and shared, so that a
// host's text read beside it (shared too) never leaves the value to the next block; elsewhere
// taken exclusively, which keeps every other application and every change out.
class OwnerHold
{
public:
    OwnerHold(MTableLock& lock, bool audio) : m_lock(lock), m_audio(audio) {}
    ~OwnerHold() { Release(); }
    OwnerHold(const OwnerHold&) = delete;
    OwnerHold& operator=(const OwnerHold&) = delete;
    bool Take()
    {
        if (m_audio)
            m_held = m_lock.try_lock_shared();
        else
        {
            m_lock.lock();
            m_held = true;
        }
        return m_held;
    }
    // Does nothing when the lock is not held, so Apply can release early and take it again, and
    // the destructor stays correct on each return path.
    void Release()
    {
        if (!m_held)
            return;
        if (m_audio)
            m_lock.unlock_shared();
        else
            m_lock.unlock();
        m_held = false;
    }

private:
    MTableLock& m_lock;
    bool m_audio;
    bool m_held = false;
};
} // namespace

// With notify, a call off the audio thread updates the Value parameter directly instead of
// queuing; immediate skips the Speed ramp; audio selects tried, shared locking. False on re-entry,
// a busy owner lock, Meter mode or a disabled macro; true once the application has run, even if
// the dependents must wait.
bool MMultiParameter::Apply(bool notify, bool immediate, bool audio)
{
    // Macros whose expressions refer to each other are each other's dependents; the guard ends
    // that cycle when it comes back here.
    MReentryGuard entry(applyGuard);
    if (!entry.Entered())
        return false;
    // Every setting (mode, banks, speed, the links) is read under the owner lock, which a load
    // holds while it replaces them; on the audio thread a busy lock leaves the value to the
    // next block. One owner lock at a time: a second axis looks at its pad's settings under
    // the pad's lock with its own released.
    const auto busy = [this] {
        applyPending.store(true, std::memory_order_relaxed);
        return false;
    };
    OwnerHold guard(lock, audio);
    if (!guard.Take())
        return busy();
    if (Mode == Meter || (!GUIFuncDisabled && !Enabled))
    {
        // Nothing will be applied in this state, so a pending flag left standing would make
        // NeedsBlockUpdate report work in each block.
        applyPending.store(false, std::memory_order_relaxed);
        return false;
    }

    MMultiParameter* pad =
        index >= 1 && list && size_t(index) <= list->size() ? (*list)[size_t(index - 1)] : nullptr;
    bool secondAxis = false;
    if (pad)
    {
        guard.Release();
        OwnerHold padGuard(pad->lock, audio);
        if (!padGuard.Take())
            return busy();
        secondAxis = pad->Mode == Banks && pad->BankCount >= 3 && pad->XYPad4Banks;
        padGuard.Release();
        // The pad reads this macro's smoothed value as an atomic, so it can run while this owner
        // lock is released.
        if (secondAxis)
            // This multiparameter is the second axis of the pad before it.
            pad->Apply(false, immediate, audio);
        if (!guard.Take())
            return busy();
    }
    // A second axis writes no targets of its own. Marking the position as reached keeps
    // NeedsBlockUpdate from seeing an unfinished ramp.
    if (secondAxis)
        applied = smoothed.load(std::memory_order_relaxed);
    else
    {
        // The position to apply: the transition's for a trigger or a timed switch, the plain value
        // for an instant switch, and the ramp's in the other modes.
        double l;
        if (Mode == Switch || Mode == Trigger)
            l = Mode == Trigger || SwitchTime > 1e-10 ? switchPosition.Get()
                                                      : value.load(std::memory_order_relaxed);
        else
        {
            const double s = smoothed.load(std::memory_order_relaxed);
            // While a ramp is under way, applied holds the point UpdateBlock has reached and is
            // used as it stands. With immediate set or no Speed, the position jumps to smoothed.
            if (!immediate && std::fabs(applied - s) >= 1e-10 && Speed > 1e-10)
                l = applied;
            else
                l = applied = s;
        }
        // With StepCount 5 a position of 0.3 becomes 1.2, rounds to 1 and gives 0.25.
        if (StepCount >= 2)
            l = std::nearbyint(l * (StepCount - 1)) / (StepCount - 1);
        // Cleared before the targets are written, so that a request arriving during the writes
        // stays pending.
        applyPending.store(false, std::memory_order_relaxed);
        // The pad takes its second axis from the next macro; the last macro of the list has none
        // and falls through to plain banks.
        if (Mode == Banks && BankCount >= 3 && XYPad4Banks && list && size_t(index) + 1 < list->size())
            ApplyXYPad();
        else if (Mode == Banks)
            ApplyBanks(l);
        else if (Mode == Trigger && Randomizer)
        {
            // Only the rising edge through 0.5 draws new values, and never during an undo restore.
            const double previous = lastTriggerPosition;
            // Stored even while an undo is being restored, so a trigger that the restore leaves
            // high does not count as a rise afterwards.
            lastTriggerPosition = l;
            if (!(targets && targets->IsUndoRestoring()) && previous <= 0.5 && l > 0.5)
                ApplyLinks(l, audio, true);
        }
        else
            ApplyLinks(l, audio, false);
    }
    // Released before the notifications and the dependents, so that whatever they set off can take
    // this lock.
    guard.Release();
    if (notify && !audio)
        Value.Update(true, false, true);
    else if (audio)
        Value.TryQueueChangeNotification();
    else
        Value.QueueChangeNotification();

    // Copied so that no dependents lock is held while the dependents take their own locks; the
    // audio thread only tries it (a load registers the dependents under it).
    int32_t copy[MaxDependents];
    int32_t count;
    {
        std::unique_lock<std::mutex> dependentsGuard(dependentsLock, std::defer_lock);
        // The audio thread gives up on a busy lock; other threads wait, and the comma expression
        // then yields false. The result is still true because this macro's own targets are done,
        // and the pending flag makes the next pass reach the dependents.
        if (audio ? !dependentsGuard.try_lock() : (dependentsGuard.lock(), false))
        {
            applyPending.store(true, std::memory_order_relaxed);
            return true;
        }
        count = dependentCount;
        std::copy(dependents, dependents + count, copy);
    }
    // The copied indices are checked against the list again. Dependents are applied without
    // immediate, so their own Speed ramps stay in force.
    for (int32_t i = 0; i < count; ++i)
        if (list && copy[i] >= 0 && size_t(copy[i]) < list->size())
            (*list)[size_t(copy[i])]->Apply(false, false, audio);
    return true;
}

// Runs over the links before ApplyLinks writes its first target, so an expression that reads
// another link's target sees the number from before this pass. A link that is busy on the audio
// thread keeps its earlier variables.
void MMultiParameter::RefreshExpressionVariables(bool audio)
{
    for (auto& link : links)
    {
        if (!link->ParameterEnabled || !link->ParameterExpressionEnabled)
            continue;
        if (audio ? !link->lock.TryAcquireExclusive() : (link->lock.AcquireExclusive(), false))
            continue;
        if (link->Expression && link->Expression->IsValid())
            RefreshReferences(*link->Expression);
        link->lock.ReleaseExclusive();
    }
}

// The caller holds the link's lock, since this writes into the expression's variables. A macro
// reference gets that macro's value, a link reference the current value of that link's target, and
// an index out of range gives 0.
void MMultiParameter::RefreshReferences(MParameterExpression& expression)
{
    const int32_t multiCount = list ? int32_t(list->size()) : 0;
    const int32_t targetCount = targets ? targets->GetTargetCount() : 0;
    {
        for (const auto& r : expression.GetReferences())
        {
            double v = 0;
            if (r.isMultiParameter && r.index >= 0 && r.index < multiCount)
                v = (*list)[size_t(r.index)]->GetValue();
            else if (!r.isMultiParameter && r.index >= 0 && r.index < GetLinkCount())
            {
                const int32_t k = links[size_t(r.index)]->targetIndex;
                if (k >= 0 && k < targetCount)
                    v = targets->GetTarget(k);
            }
            *r.value = v;
        }
    }
}

// Each enabled link passes through shape, expression, range and target in that order; with
// ParameterExpressionPostProcess the expression works on the range's result instead.
void MMultiParameter::ApplyLinks(double l, bool audio, bool random)
{
    RefreshExpressionVariables(audio);
    for (size_t j = 0; j < links.size(); ++j)
    {
        MParameterLink& link = *links[j];
        if (!link.ParameterEnabled)
            continue;
        // A link whose expression another thread is compiling waits for the next block.
        if (audio ? !link.lock.TryAcquireExclusive() : (link.lock.AcquireExclusive(), false))
            continue;
        // In random mode each link makes its own draw, so the targets move independently of each
        // other.
        double w = link.ApplyShape(random ? RandomUnit() : l);
        if (!link.ParameterExpressionPostProcess)
            w = link.ApplyExpression_Locked(w);
        // A link may borrow the range of the first link, but it keeps its own Invert.
        const MParameterLink& range = j > 0 && link.UseFirstRange ? *links[0] : link;
        double t = MParameterLink::MapRange(range.FullRange, range.Value, range.Range, range.MaxValue,
                                            link.Invert, w);
        if (link.ParameterExpressionPostProcess)
            t = link.ApplyExpression_Locked(t);
        // Let go before the target is written, because the target may be a macro or have listeners
        // that come back to this link. The owner lock remains held.
        link.lock.ReleaseExclusive();
        SetTarget(link, t);
    }
}

// Shape and range of the first link only: neither steps nor expressions take part. In Banks mode
// or without links x comes back unchanged.
double MMultiParameter::MapThroughFirstLink(double x)
{
    if (Mode == Banks || links.empty())
        return x;
    MParameterLink& link = *links[0];
    x = link.ApplyShape(x);
    return MParameterLink::MapRange(link.FullRange, link.Value, link.Range, link.MaxValue, link.Invert, x);
}

void MMultiParameter::ApplyXYPad()
{
    // The weights live on the stack: at most one per bank of the fixed table.
    double weights[MParameterLink::MaxBanks];
    const int32_t n = std::clamp(BankCount, int32_t(1), MParameterLink::MaxBanks);
    const double x = smoothed.load(std::memory_order_relaxed);
    // The second axis is flipped: the next macro at 1 means y = 0.
    const double y = 1 - (*list)[size_t(index) + 1]->smoothed.load(std::memory_order_relaxed);
    MXYPadWeights::Weights(n, x, y, weights, XYRatioPower);
    for (auto& link : links)
    {
        if (!link->ParameterEnabled)
            continue;
        // A weighted mix of the banks: values 1, 0 and 0.4 with weights 0.5, 0.25 and 0.25 give
        // 0.6. Power and shape act on the mix, not on the single banks.
        double t = 0;
        for (int32_t k = 0; k < n; ++k)
            t += link->bankValues[k] * weights[k];
        if (BankValuePower != 1)
            t = std::pow(t, BankValuePower);
        SetTarget(*link, link->ApplyShape(t));
    }
}

void MMultiParameter::ApplyBanks(double l)
{
    const int32_t n = std::clamp(BankCount, int32_t(1), MParameterLink::MaxBanks);
    // With 4 banks and l = 0.9, cyclic mode gives o = 3.6, hence lower 3 and f about 0.6;
    // otherwise o = 2.7, hence lower 2 and nearest 3.
    const double o = l * (CyclicMode ? n : n - 1);
    const int32_t lower = int32_t(o);
    const double f = o - lower;
    const int32_t nearest = int32_t(std::nearbyint(o));
    for (auto& link : links)
        if (link->ParameterEnabled)
            SetTarget(*link, GetBankValue(*link, lower, f, nearest));
}

double MMultiParameter::GetBankValue(const MParameterLink& link, int32_t lower, double f,
                                     int32_t nearest) const
{
    // The bank position comes from a value in 0..1; bound it anyway, since the table is fixed.
    const int32_t n = std::clamp(BankCount, int32_t(1), MParameterLink::MaxBanks);
    auto bank = [&](int32_t k) {
        // Cyclic indices wrap, so the bank after the last is the first; otherwise the end banks
        // repeat, which also makes lower + 1 a valid request at the top.
        return link.bankValues[CyclicMode ? ((k % n) + n) % n : std::clamp(k, int32_t(0), n - 1)];
    };
    // With GUIAllowSteppedContinous set, a link interpolates only if the macro has at least 2
    // steps; otherwise the nearest bank is used.
    const bool interpolate = link.Interpolate && (!GUIAllowSteppedContinous || StepCount >= 2);
    double v;
    if (interpolate)
    {
        const double a = bank(lower);
        // Exactly on a bank the stored number is returned without arithmetic.
        v = f == 0 ? a : a + (bank(lower + 1) - a) * f;
    }
    else
        v = bank(nearest);
    if (BankValuePower != 1)
        v = std::pow(v, BankValuePower);
    if (link.ShapeEnabled && link.segments.IsBuilt())
        v = const_cast<MParameterLink&>(link).segments.Value(v);
    return v;
}

// What a link would get at position x, found by the same calculation as in ApplyBanks but without
// writing a target or touching the macro's state.
double MMultiParameter::GetBankValueAt(const MParameterLink& link, double x) const
{
    x = MParameterLink::Limit(x);
    const int32_t n = std::clamp(BankCount, int32_t(1), MParameterLink::MaxBanks);
    const double o = x * (CyclicMode ? n : n - 1);
    return GetBankValue(link, int32_t(o), o - int32_t(o), int32_t(std::nearbyint(o)));
}

void MMultiParameter::SetTarget(const MParameterLink& link, double t)
{
    const int32_t k = link.targetIndex;
    // A link whose index points at no target is silently ignored.
    if (targets && k >= 0 && k < targets->GetTargetCount())
        targets->SetTarget(k, t);
}

// Not a mere query: in the Switch and Trigger modes it also starts or reverses a transition.
bool MMultiParameter::NeedsBlockUpdate()
{
    if (applyPending.load(std::memory_order_relaxed))
        return true;
    if (Mode == Switch || Mode == Trigger)
    {
        // During a transition the side it is heading for counts, not the position passed through,
        // so a change of mind halfway is noticed.
        const bool on = transitionActive ? transitionDirection > 0 : switchPosition >= 0.5;
        const double s = smoothed.load(std::memory_order_relaxed);
        if (on ? s < 0.5 : s >= 0.5)
        {
            transitionActive = true;
            const bool up = GetValue() >= 0.5;
            transitionDirection = up ? 1 : -1;
            // Snapping to the end of the travel keeps smoothed on the side of the new direction,
            // so the next call does not start the same transition again. A switch set to 0.7 thus
            // becomes 1.
            SetBoth(up ? 1 : 0);
        }
        return transitionActive;
    }
    if (Mode == Normal || Mode == Banks)
        return std::fabs(applied - smoothed.load(std::memory_order_relaxed)) >= 1e-10;
    return false;
}

void MMultiParameter::UpdateBlock(int32_t n, double fs)
{
    if (Mode == Meter)
        return;
    if (transitionActive)
    {
        // Shared: the transition is the audio thread's, and a text read beside it shares too.
        std::shared_lock<MTableLock> guard(lock, std::try_to_lock);
        // The position has not moved yet, so the transition simply continues with the next block.
        if (!guard.owns_lock())
            return;
        // With n = 480, fs = 48000 and SwitchTime 0.1 each block moves 0.1. The lower bound avoids
        // a division by zero: a switch time of 0 overshoots and is limited to the end below.
        switchPosition = switchPosition + n * transitionDirection / std::max(fs * SwitchTime, 1e-10);
        if (switchPosition < 0)
        {
            switchPosition = 0;
            transitionActive = false;
        }
        else if (switchPosition > 1)
        {
            switchPosition = 1;
            if (Mode == Trigger)
            {
                // A trigger turns round at the top and runs back to 0 by itself. The value drops
                // to 0 together with the direction; otherwise NeedsBlockUpdate would see a new
                // rise.
                transitionDirection = -transitionDirection;
                SetBoth(0);
            }
            else
                transitionActive = false;
        }
    }
    else if (!applyPending.load(std::memory_order_relaxed))
    {
        if (Mode != Normal && Mode != Banks)
            return;
        const double s = smoothed.load(std::memory_order_relaxed);
        if (std::fabs(applied - s) < 1e-10)
            return;
        if (Speed > 1e-10)
        {
            // Speed is the time for the full way from 0 to 1: with n = 480, fs = 48000 and Speed 2
            // a block moves 0.005. The last step is cut to the remaining distance, so the ramp
            // lands on its goal without passing it.
            const double step = n / (Speed * fs);
            applied += std::max(-step, std::min(step, s - applied));
        }
    }
    // Apply notifies by itself when it succeeds; this covers the calls it turned down.
    if (!Apply(false, false, true))
        Value.TryQueueChangeNotification();
}

// The reverse of ApplyLinks: the target of the first enabled link becomes the macro's value. With
// wait false both locks are only tried, and a busy one leaves the reading as it was.
void MMultiParameter::UpdateMeter(bool wait)
{
    if (Mode != Meter)
        return;
    // The audio thread's look (not waiting) shares the lock with the host's text reads.
    OwnerHold guard(lock, !wait);
    if (!guard.Take())
        return;
    auto it = std::find_if(links.begin(), links.end(), [](const auto& l) { return l->ParameterEnabled; });
    if (it == links.end())
        return;
    MParameterLink& link = **it;
    if (wait)
        link.lock.AcquireExclusive();
    else if (!link.lock.TryAcquireExclusive())
        return;
    const bool expression = link.ParameterExpressionEnabled && link.Expression && link.Expression->IsValid();
    if (expression)
        RefreshReferences(*link.Expression);
    const int32_t k = link.targetIndex;
    double t = targets && k >= 0 && k < targets->GetTargetCount() ? targets->GetTarget(k) : 0.0;
    if (expression && !link.ParameterExpressionPostProcess)
        t = link.ApplyExpression_Locked(t);
    const double v = link.Value, m = link.MaxValue;
    MeterReading& last = meterReading;
    // Skips the rest when target, range and shown value are the same as last time. Links with
    // expressions never take this way, because their variables may have changed.
    if (!expression && last.settled && t == last.target && v == last.from && m == last.to &&
        value.load(std::memory_order_relaxed) == last.shown &&
        smoothed.load(std::memory_order_relaxed) == last.shown) [[likely]]
    {
        link.lock.ReleaseExclusive();
        return;
    }
    // A range from 0.2 to 0.6 shows a target of 0.3 as 0.25. A range without width works as a
    // threshold: 1 from that value on, 0 below it.
    double d = m == v ? (t >= v ? 1.0 : 0.0) : MParameterLink::Limit((t - v) / (m - v));
    if (expression && link.ParameterExpressionPostProcess)
        d = link.ApplyExpression_Locked(d);
    link.lock.ReleaseExclusive();
    const double before = value.load(std::memory_order_relaxed),
                 smoothedBefore = smoothed.load(std::memory_order_relaxed);
    SetBoth(d);
    // Settled when this update left the value as it was and the host was told (a notification
    // the busy event lock kept back is owed; the next block finds it so and tries again).
    const bool posted = Value.TryQueueChangeNotification();
    last = {t, v, m, d, posted && d == before && d == smoothedBefore};
}

// Declares the current smoothed value as reached, which drops a running ramp or transition. It
// must therefore follow SetBoth, as in Randomize.
void MMultiParameter::SyncState()
{
    applied = smoothed.load(std::memory_order_relaxed);
    transitionActive = false;
    switchPosition = applied >= 0.5 ? 1 : 0;
}

int32_t MMultiParameter::GetValueStepCount() const
{
    if (Mode == Switch || Mode == Trigger)
        return 2;
    // In cyclic mode the top position shows the first bank again and counts as one more step: 4
    // banks give 5 steps at 0, 0.25, 0.5, 0.75 and 1.
    if (Mode == Banks && GUIEditorMode >= 9 && GUIEditorMode <= 15)
        return BankCount + (CyclicMode ? 1 : 0);
    return StepCount < 3 ? 0 : StepCount;
}

bool MMultiParameter::NeedsProcessing(const std::vector<MMultiParameter*>& list, bool metersDrive)
{
    // Every macro looked at costs cold loads at the start of a block: the settings first, which
    // share a line, and the links (one of their own) only for a macro that would move.
    for (const MMultiParameter* m : list)
    {
        // Macros without a Speed or switch time jump when they are applied, so blocks have nothing
        // to advance for them.
        const int32_t mode = m->Mode;
        const bool moves = mode == Normal || mode == Banks ? m->Speed > 1e-10
                           : mode == Switch                ? m->SwitchTime > 1e-10
                           : mode == Meter                 ? metersDrive
                                                           : mode == Trigger;
        if (moves && !m->links.empty())
            return true;
    }
    return false;
}

void MMultiParameter::ApplyValue(double v, bool interactive)
{
    SetValue(v);
    // A randomizing trigger is left out: its targets change only when an Apply sees it rise, not
    // because its value was set. Other macros are applied even if SetValue found no change.
    if (!(Mode == Trigger && Randomizer))
        Apply(interactive, true, false);
}

void MMultiParameter::Randomize(bool vary)
{
    if (!GUIRandomizable)
        return;
    const uint32_t r = RandomNext();
    const double u = r * (1.0 / 4294967296.0);
    double v;
    // Varying moves the value by up to 0.1 either way: a draw of u = 0.75 adds 0.05. The top draw
    // is treated like 0 here and below.
    if (vary)
        v = MParameterLink::Limit(smoothed.load(std::memory_order_relaxed) +
                                  (r == 0xFFFFFFFFu ? -0.1 : 0.2 * u - 0.1));
    else
        v = r == 0xFFFFFFFFu ? 0.0 : u;
    SetBoth(v);
    SyncState();
    Apply(true, true, false);
}

namespace
{
MXMLKey PresetKey(int32_t index)
{
    // Preset attributes count macros from 1, so index 0 is stored under "1". Loading and storing
    // must share this key.
    return MXMLKey(MString::FromCString(std::to_string(index + 1).c_str()));
}
} // namespace

void MMultiParameter::LoadPresetValue(const MXMLItem& element, std::vector<double>* table)
{
    if (!StorableInPresets)
        return;
    // The default stands when the attribute is missing or not finite, so a preset without this
    // macro resets it instead of leaving the previous value.
    double v = DefaultValue;
    if (const MXMLAttribute* a = element.FindAttribute(PresetKey(index)))
    {
        const double stored = a->value.ToDouble();
        if (std::isfinite(stored))
            v = stored;
    }
    v = MParameterLink::Limit(v);
    if (SwitchTime <= 1e-10)
        switchPosition = v;
    SetBoth(v);
    // The table receives the stepped value, read back after the store, and not the raw number from
    // the preset.
    if (table && size_t(index) < table->size())
        (*table)[size_t(index)] = SteppedValue();
    // Without this exception, loading a preset with the trigger up could draw new random targets.
    if (!(Mode == Trigger && Randomizer))
        Apply(false, true, false);
}

// Rounds to the steps shown to the host: with 5 steps 0.6 reads as 0.5. Below 3 steps the value
// passes unchanged.
double MMultiParameter::SteppedValue() const
{
    double x = GetValue();
    const int32_t n = GetValueStepCount();
    if (n >= 3)
        x = std::nearbyint(x * (n - 1)) / (n - 1);
    return x;
}

void MMultiParameter::StorePresetValue(MXMLItem& element) const
{
    if (StorableInPresets)
        element.SetAttributeDouble(PresetKey(index), SteppedValue());
}

// --- the Value parameter ---

bool MMultiParameterValue::SetNormalized(double x)
{
    if (!std::isfinite(x) || std::fabs(multi.GetValue() - x) < 1e-8)
        return false;
    if (multi.SwitchTime <= 1e-10)
        multi.switchPosition = MParameterLink::Limit(x);
    const double v = MParameterLink::Limit(x);
    // Compared after limiting: at value 1 an x of 1.5 passes the first test, yet the result is
    // false. Only value is set here; smoothed follows through ApplyNormalized or OnChange.
    const bool changed = v != multi.GetValue();
    multi.value.store(v, std::memory_order_relaxed);
    QueueChangeNotification(x);
    return changed;
}

namespace
{
// The Value parameter whose ApplyNormalized is raising its change event on this thread: its
// smoothed value is set already (a ramp step may differ from the value).
// Initial-exec: no allocation on a new audio thread's first access (see MGetCurrentThreadId).
[[gnu::tls_model("initial-exec")]] thread_local const MMultiParameterValue* applying = nullptr;
} // namespace

// Sets the smoothed value alone and raises the change event, whose handler OnChange applies it.
void MMultiParameterValue::ApplyNormalized(double x)
{
    if (!std::isfinite(x))
        return;
    multi.smoothed.store(MParameterLink::Limit(x), std::memory_order_relaxed);
    // Applying may reach the Value parameter of another macro on the same thread, so the outer
    // mark is kept and restored afterwards.
    const MMultiParameterValue* outer = applying;
    applying = this;
    NotifyChanged();
    applying = outer;
}

void MMultiParameterValue::OnChange(MEventPayload*)
{
    // After an ordinary change smoothed catches up with the value. During ApplyNormalized of this
    // parameter it must stay, or the ramp step just set would be overwritten.
    if (applying != this)
        multi.smoothed.store(multi.GetValue(), std::memory_order_relaxed);
    multi.Apply(false, false, true);
}

void MMultiParameterValue::OnLinkRangeChanged(MEventPayload*)
{
    // Immediate, so targets take the changed range at once; this path may wait for locks.
    multi.Apply(false, true, false);
}

double MMultiParameterValue::GetNormalized() const
{
    // Hosts read the set value rounded to steps, while GetProcessingNormalized gives the unrounded
    // smoothed one, which may still be on its way.
    return multi.SteppedValue();
}

double MMultiParameterValue::GetProcessingNormalized() const
{
    return multi.smoothed.load(std::memory_order_relaxed);
}

double MMultiParameterValue::GetDefaultNormalized() const
{
    return multi.GetDefault();
}

int32_t MMultiParameterValue::GetStepCount() const
{
    return multi.GetValueStepCount();
}

MString MMultiParameterValue::NormalizedToText(double x) const
{
    return multi.ValueToText(x);
}

double MMultiParameterValue::TextToNormalized(const MString& text) const
{
    return multi.TextToValue(text);
}

MString MMultiParameterValue::GetHelpText() const
{
    return multi.GetHelpText();
}
