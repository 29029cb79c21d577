/*
 * Creates seven parameters for each equalizer band and makes an edit of a parameter an edit of the
 * band field behind it. Build stores the shape that BindToBands and RegisterParameters need, so it
 * runs first. A write goes from SetNormalized or ApplyNormalized through WriteBand, which runs the
 * matching _Locked method under the shape's lock or leaves the value in the parameter's slot.
 * TakeDeferredWrites_Locked later replays such values for a thread that already holds the lock.
 * With a shape set, both routes end in MarkEqShapeChanged, which marks the shape and posts its
 * event or leaves it owed.
 */
#include "dsp/filters/MStageList.h"

#include "core/containers/MNameLists.h"
#include "core/text/MFormatter.h"
#include "core/threads/MNoWaitScope.h"
#include "dsp/filters/MEqShape.h"
#include "params/values/MValueText.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace
{
void SetRealRange(MEqBandRealParameter& p, double min, double max, double initial)
{
    p.value.SetRange(min, max);
    p.value.SetDefault(initial);
    p.value.Clamp();
    // The number is written only if it differs, so a value already at its initial setting is not
    // set again.
    if (p.value.GetNumber() != initial)
        p.value.SetNumber(initial);
}

// The flag byte: the automatable bit from the list, and the group's own bits.
void SetFlags(MParameter& p, uint8_t listFlags, uint8_t bits)
{
    const uint8_t automatable = (listFlags & MStageList::PublishAutomatable) ? MParameter::F0Automatable : 0;
    // The automatable bit is cleared before the list's choice is merged in, so the list can also
    // switch it off. Other bits already set survive.
    p.flags0 = uint8_t((p.flags0 & ~MParameter::F0Automatable) | automatable | bits);
}
// A host notification of a band write. A thread that must not wait leaves a notification the
// busy event lock kept back owed (the parameter's own), and the shape's change event with it.
void NotifyHost(MParameterBase& p, MEqShape* shape, double x)
{
    if (!MNoWaitScope::Active())
        p.QueueChangeNotification(x);
    else if (!p.TryQueueChangeNotification() && shape)
        shape->OweChange();
}

// One band write, under the shape's lock: the audio thread may be designing sections from the
// band fields. A writer that must not wait and finds the lock busy leaves the value in the
// parameter's slot for the next holder and reports a change.
template <class P, class Write> bool WriteBand(P& p, uint8_t kind, double x, Write write)
{
    // Without a shape there is no lock to take and nothing to mark, so the write runs directly.
    if (!p.shape)
        return write();
    auto lock = p.shape->LockBandsForWrite();
    if (!lock.owns_lock())
    {
        // The value is in the slot before the shape hears of it, so whoever acts on that notice
        // finds it there.
        p.deferred.Put(kind, x);
        p.shape->DeferWrites();
        // The owner's next block updates, and its update takes the write over.
        p.MarkOwnerChanged();
        // Here true means the write was accepted; whether it alters the band is not known until
        // the slot is taken.
        return true;
    }
    const bool changed = write();
    // The band lock is released first, so that a wait for the event lock below does not keep the
    // band fields locked. The shape is marked even when the write reported no change.
    lock.unlock();
    MarkEqShapeChanged(p.shape, &p);
    return changed;
}
} // namespace

void MarkEqShapeChanged(MEqShape* shape, void* parameter)
{
    if (!shape)
        return;
    // Done before the event lock is tried, so the shape is marked for redesign even when the event
    // itself has to be left owed.
    shape->MarkChanged();
    bool entered = false;
    if (MNoWaitScope::Active())
    {
        // This return skips Leave, because the lock was not obtained. In the other cases "entered"
        // carries the result of entering on to Leave.
        if (!MEventLock::TryEnter(entered))
        {
            shape->OweChange();
            return;
        }
    }
    else
    {
        entered = MEventLock::Enter();
        // What the audio thread owed goes out first, while the lock is held anyway.
        MOwedPost::PostAll_Locked();
    }
    shape->PostChange_Locked(parameter);
    MEventLock::Leave(entered);
}

bool MEqBandRealParameter::SetNormalized(double x)
{
    // NaN and infinities are refused before they can reach a band field or a slot.
    if (!std::isfinite(x))
        return false;
    // The inner call is virtual, so a Q parameter arrives at its own SetNormalized_Locked through
    // this same path.
    return WriteBand(*this, MDeferredWrite::Set, x, [&] { return SetNormalized_Locked(x); });
}

bool MEqBandRealParameter::SetNormalized_Locked(double x)
{
    const bool changed = value.SetNormalized(x);
    NotifyHost(*this, shape, x);
    return changed;
}

void MEqBandRealParameter::ApplyNormalized(double x)
{
    WriteBand(*this, MDeferredWrite::Apply, x, [&] {
        ApplyNormalized_Locked(x);
        return true;
    });
}

void MEqBandRealParameter::ApplyNormalized_Locked(double x)
{
    // The base class is named explicitly: an unqualified ApplyNormalized would come back through
    // WriteBand and try the lock that is already held.
    MRealParameter::ApplyNormalized(x);
}

bool MEqBandQParameter::SetNormalized_Locked(double x)
{
    // Change is judged on the stored number before and after the write. The host is notified in
    // either case.
    const double old = value.GetNumber();
    value.SetNormalized(x);
    NotifyHost(*this, shape, x);
    return std::fabs(value.GetNumber() - old) >= 1e-10;
}

MString MEqBandQParameter::NormalizedToText(double x) const
{
    MFormatter f("{0;.2}");
    f.Arg(MEqBandSet::QualityToQ(x));
    return f.GetResult();
}

double MEqBandQParameter::TextToNormalized(const MString& text) const
{
    double q = 0;
    // Text that does not parse as a number gives back the current position, so the parameter stays
    // where it is.
    if (!MValueText::ReadReal(text, q))
        return GetNormalized();
    // Inverts Q = 20 - 19.95 x^(1/4): y is (Q - 20) / 19.95, and its fourth power is the position.
    // Q = 20 gives 0, Q = 0.05 gives 1, and Q = 1 gives y = -0.952 and a position of about 0.823.
    const double y = q * 0.050125313283208024 - 1.0025062656641606;
    return std::clamp((y * y) * (y * y), 0.0, 1.0);
}

bool MEqBandEnableParameter::SetNormalized(double x)
{
    if (!std::isfinite(x))
        return false;
    return WriteBand(*this, MDeferredWrite::Set, x, [&] { return SetNormalized_Locked(x); });
}

bool MEqBandEnableParameter::SetNormalized_Locked(double x)
{
    // Positions from 0.5 up mean on. An unchanged state returns early, without notifying the host.
    const uint8_t on = x >= 0.5 ? 1 : 0;
    if (*valuePtr == on)
        return false;
    *valuePtr = on;
    changed = 1;
    NotifyHost(*this, shape, x);
    return true;
}

bool MEqBandTypeParameter::SetNormalized(double x)
{
    if (!std::isfinite(x))
        return false;
    return WriteBand(*this, MDeferredWrite::Set, x, [&] { return SetNormalized_Locked(x); });
}

bool MEqBandTypeParameter::SetNormalized_Locked(double x)
{
    const int32_t count = value.GetItemCount();
    // With 10 items, x = 0.3 gives 2.5, which rounds to 2, and x = 1 gives 9.5, which rounds to 10
    // and is clamped to 9. The inner max keeps the upper bound at 0 for an empty list, since
    // std::clamp needs bounds in order.
    const int32_t index = std::clamp(int32_t(std::nearbyint(count * x - 0.5)), 0, std::max(count - 1, 0));
    if (index == value.GetIndex())
        return false;
    value.Index() = index;
    value.SetChanged(true);
    NotifyHost(*this, shape, x);
    return true;
}

void MStageList::Build(MEqShape& eqShape, const MString& namePrefix)
{
    shape = &eqShape;
    // A zero-length prefix leaves the one already stored in place.
    if (namePrefix.Length() > 0)
        prefix = namePrefix;
    const int32_t n = eqShape.bandCount;
    const double low = std::log10(20.0), high = std::log10(20000.0);
    for (int32_t i = 1; i <= n; ++i)
    {
        auto g = std::make_unique<MEqBandParameters>();
        // Appended: GCC 12 takes " " put before a temporary string for an overlapping copy.
        const std::string suffix = std::string(" ").append(std::to_string(i));
        auto name = [&](const char* base) { return MString::FromCString((base + suffix).c_str()); };
        const MString none = MString::FromCString("~");

        g->enable.SetupSwitch(nullptr, name("Enable"), none, MString(), false, true);
        SetFlags(g->enable, flags, 0);

        // Values are log10 of hertz, and the bands start evenly spaced inside the range, clear of
        // both ends. With six bands the step is 3/7, so band 1 starts near 54 Hz and band 6 near
        // 7455 Hz.
        SetRealRange(g->frequency, low, high, low + (high - low) * i / (n + 1));
        g->frequency.SetupReal(nullptr, name("Frequency"), none, MString());
        SetFlags(g->frequency, flags, MParameter::F0CutsBlocks);

        SetRealRange(g->gain, -24, 24, 0);
        g->gain.SetupReal(nullptr, name("Gain"), none, MString());
        SetFlags(g->gain, flags, MParameter::F0CutsBlocks);

        SetRealRange(g->q, 0, 1, MEqBandSet::kDefaultQuality);
        g->q.value.inc = 0.00025;
        g->q.value.maxinc = 0.0025;
        g->q.SetupReal(nullptr, name("Q"), none, MString());
        SetFlags(g->q, flags, MParameter::F0CutsBlocks);

        g->type.value.SetItems(MNamesEqFilterType.GetNames(), 10);
        g->type.SetupChoice(nullptr, name("Type"), none, MString(), 0);
        SetFlags(g->type, flags, 0);

        SetRealRange(g->harmonics, -1, 1, 0);
        g->harmonics.SetupReal(nullptr, name("Harmonics"), none, MString());
        SetFlags(g->harmonics, flags, MParameter::F0Discrete);

        SetRealRange(g->semitones, 1, 48, 12);
        g->semitones.SetupReal(nullptr, name("Harmonics semitones"), none, MString());
        SetFlags(g->semitones, flags, MParameter::F0Discrete);

        // WriteBand finds the lock through this pointer, so a parameter left out here would write
        // to its band unlocked.
        g->enable.shape = g->frequency.shape = g->gain.shape = g->q.shape = g->type.shape =
            g->harmonics.shape = g->semitones.shape = &eqShape;
        // Groups are held by pointer, so growing the vector does not move the parameters, whose
        // addresses RegisterParameters hands to the host list.
        groups.push_back(std::move(g));
    }
}

// The parameters end up holding raw pointers into the band objects, so this has to run again
// whenever those objects are replaced.
void MStageList::BindToBands()
{
    if (!shape)
        return;
    // The smallest of the three counts is used, so neither a missing group nor a missing band
    // object is touched.
    const int32_t n = std::min({shape->bandCount, int32_t(groups.size()), int32_t(shape->bands.size())});
    for (int32_t i = 0; i < n; ++i)
    {
        MEqBandParameters& g = *groups[size_t(i)];
        MEqBandSet& b = *shape->bands[size_t(i)];
        // bool and uint8_t share their size and the values 0 and 1.
        g.enable.valuePtr = reinterpret_cast<uint8_t*>(&b.enabled);
        auto bind = [](MEqBandRealParameter& p, double* target, double* shared) {
            // Only a new target raises the changed flag, so repeating the call with the same bands
            // reports no false change.
            if (&p.value.Number() != target)
            {
                p.value.Bind(target);
                p.value.SetChanged(true);
            }
            p.processingValue = shared;
        };
        bind(g.frequency, &b.frequency, &b.frequencyTarget);
        bind(g.gain, &b.gain, &b.smoothedGain);
        bind(g.q, &b.quality, &b.smoothedQuality);
        g.q.band = &b;
        if (&g.type.value.Index() != &b.type)
        {
            g.type.value.Bind(&b.type);
            g.type.value.SetChanged(true);
        }
        // Harmonics and semitones have no separate processing copy, so one field serves as both
        // target and processing value.
        bind(g.harmonics, &b.harmonicsDepth, &b.harmonicsDepth);
        bind(g.semitones, &b.harmonicsSemitones, &b.harmonicsSemitones);
    }
}

void MStageList::RegisterParameters(MHostParameterList& list)
{
    if (shape)
        shape->parametersRegistered = true;
    // Without a shape the count is 0 and nothing is registered.
    const int32_t n = std::min(shape ? shape->bandCount : 0, GetGroupCount());
    for (int32_t i = 0; i < n; ++i)
    {
        const MString group =
            MString::JoinWithDash(prefix, MString::FromCString(("EQ " + std::to_string(i + 1)).c_str()));
        MEqBandParameters& g = *groups[size_t(i)];
        // The host list receives the parameters in exactly this order, band by band, so reordering
        // the entries changes the order it sees.
        for (MParameter* p : {static_cast<MParameter*>(&g.enable), static_cast<MParameter*>(&g.frequency),
                              static_cast<MParameter*>(&g.gain), static_cast<MParameter*>(&g.q),
                              static_cast<MParameter*>(&g.type), static_cast<MParameter*>(&g.harmonics),
                              static_cast<MParameter*>(&g.semitones)})
            list.AddHostParameter(p, group);
    }
}

// Uses the _Locked methods throughout, because the caller holds the shape's lock and SetNormalized
// would try to take it again.
void MStageList::TakeDeferredWrites_Locked()
{
    bool any = false;
    double set = 0, apply = 0;
    for (auto& g : groups)
    {
        for (MEqBandRealParameter* p : {&g->frequency, &g->gain, static_cast<MEqBandRealParameter*>(&g->q),
                                        &g->harmonics, &g->semitones})
        {
            // The mask tells which of the two numbers is meaningful. If both kinds waited, the set
            // goes first and the applied value has the last word.
            const uint8_t kinds = p->deferred.Take(set, apply);
            if (kinds & MDeferredWrite::Set)
                p->SetNormalized_Locked(set);
            if (kinds & MDeferredWrite::Apply)
                p->ApplyNormalized_Locked(apply);
            any = any || kinds != 0;
        }
        // The comma expression counts the write as taken even when the method reports no change.
        if (g->enable.deferred.Take(set, apply) & MDeferredWrite::Set)
            any = (g->enable.SetNormalized_Locked(set), true);
        if (g->type.deferred.Take(set, apply) & MDeferredWrite::Set)
            any = (g->type.SetNormalized_Locked(set), true);
    }
    // One event covers the whole batch, with the list as sender in place of a single parameter.
    if (any)
        MarkEqShapeChanged(shape, this);
}

