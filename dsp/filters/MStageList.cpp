#include "dsp/filters/MStageList.h"

#include "core/containers/MNameLists.h"
#include "core/text/MFormatter.h"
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
    if (p.value.GetNumber() != initial)
        p.value.SetNumber(initial);
}

// The flag byte: the automatable bit from the list, and the group's own bits.
void SetFlags(MParameter& p, uint8_t listFlags, uint8_t bits)
{
    const uint8_t automatable = (listFlags & MStageList::PublishAutomatable) ? MParameter::F0Automatable : 0;
    p.flags0 = uint8_t((p.flags0 & ~MParameter::F0Automatable) | automatable | bits);
}
// Band fields are written under the shape's lock: the audio thread may be designing sections
// from them (it only ever tries the lock, so it never waits for an edit).
std::unique_lock<std::mutex> LockBands(MEqShape* shape)
{
    return shape ? shape->LockBands() : std::unique_lock<std::mutex>();
}
} // namespace

void MarkEqShapeChanged(MEqShape* shape, void* parameter)
{
    if (!shape)
        return;
    shape->MarkChanged();
    // One pending notification at most, however many edits arrive before it is delivered.
    MEventLockGuard lock;
    if (shape->changeEvent.GetHandlerCount() > 0 && shape->changeEvent.GetPendingCount() == 0)
    {
        MEventPayload payload;
        payload.sender = parameter;
        shape->changeEvent.Post(nullptr, payload);
    }
}

bool MEqBandRealParameter::SetNormalized(double x)
{
    auto lock = LockBands(shape);
    const bool changed = MRealParameter::SetNormalized(x);
    lock.unlock();
    MarkEqShapeChanged(shape, this);
    return changed;
}

void MEqBandRealParameter::ApplyNormalized(double x)
{
    auto lock = LockBands(shape);
    MRealParameter::ApplyNormalized(x);
    lock.unlock();
    MarkEqShapeChanged(shape, this);
}

bool MEqBandQParameter::SetNormalized(double x)
{
    if (!std::isfinite(x))
        return false;
    auto lock = LockBands(shape);
    const double old = value.GetNumber();
    value.SetNormalized(x);
    const bool changed = std::fabs(value.GetNumber() - old) >= 1e-10;
    lock.unlock();
    QueueChangeNotification(x);
    MarkEqShapeChanged(shape, this);
    return changed;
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
    if (!MValueText::ReadReal(text, q))
        return GetNormalized();
    const double y = q * 0.050125313283208024 - 1.0025062656641606;
    return std::clamp((y * y) * (y * y), 0.0, 1.0);
}

bool MEqBandEnableParameter::SetNormalized(double x)
{
    auto lock = LockBands(shape);
    const bool changed = MBoolParameter::SetNormalized(x);
    lock.unlock();
    MarkEqShapeChanged(shape, this);
    return changed;
}

bool MEqBandTypeParameter::SetNormalized(double x)
{
    if (!std::isfinite(x))
        return false;
    const int32_t count = value.GetItemCount();
    const int32_t index = std::clamp(int32_t(std::nearbyint(count * x - 0.5)), 0, std::max(count - 1, 0));
    auto lock = LockBands(shape);
    const bool changed = index != value.GetIndex();
    if (changed)
    {
        value.Index() = index;
        value.SetChanged(true);
    }
    lock.unlock();
    if (changed)
        QueueChangeNotification(x);
    MarkEqShapeChanged(shape, this);
    return changed;
}

void MStageList::Build(MEqShape& eqShape, const MString& namePrefix)
{
    shape = &eqShape;
    if (namePrefix.Length() > 0)
        prefix = namePrefix;
    const int32_t n = eqShape.bandCount;
    const double low = std::log10(20.0), high = std::log10(20000.0);
    for (int32_t i = 1; i <= n; ++i)
    {
        auto g = std::make_unique<MEqBandParameters>();
        const std::string suffix = " " + std::to_string(i);
        auto name = [&](const char* base) { return MString::FromCString((base + suffix).c_str()); };
        const MString none = MString::FromCString("~");

        g->enable.SetupSwitch(nullptr, name("Enable"), none, MString(), false, true);
        SetFlags(g->enable, flags, 0);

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

        g->enable.shape = g->frequency.shape = g->gain.shape = g->q.shape = g->type.shape =
            g->harmonics.shape = g->semitones.shape = &eqShape;
        groups.push_back(std::move(g));
    }
}

void MStageList::BindToBands()
{
    if (!shape)
        return;
    const int32_t n = std::min({shape->bandCount, int32_t(groups.size()), int32_t(shape->bands.size())});
    for (int32_t i = 0; i < n; ++i)
    {
        MEqBandParameters& g = *groups[size_t(i)];
        MEqBandSet& b = *shape->bands[size_t(i)];
        // bool and uint8_t share their size and the values 0 and 1.
        g.enable.valuePtr = reinterpret_cast<uint8_t*>(&b.enabled);
        auto bind = [](MEqBandRealParameter& p, double* target, double* shared) {
            if (&p.value.Number() != target)
            {
                p.value.Bind(target);
                p.value.SetChanged(true);
            }
            p.processingValue = shared;
        };
        bind(g.frequency, &b.frequency, &b.smoothedFrequency);
        bind(g.gain, &b.gain, &b.smoothedGain);
        bind(g.q, &b.quality, &b.smoothedQuality);
        g.q.band = &b;
        if (&g.type.value.Index() != &b.type)
        {
            g.type.value.Bind(&b.type);
            g.type.value.SetChanged(true);
        }
        bind(g.harmonics, &b.harmonicsDepth, &b.harmonicsDepth);
        bind(g.semitones, &b.harmonicsSemitones, &b.harmonicsSemitones);
    }
}

void MStageList::RegisterParameters(MHostParameterList& list)
{
    if (shape)
        shape->parametersRegistered = true;
    const int32_t n = std::min(shape ? shape->bandCount : 0, GetGroupCount());
    for (int32_t i = 0; i < n; ++i)
    {
        const MString group =
            MString::JoinWithDash(prefix, MString::FromCString(("EQ " + std::to_string(i + 1)).c_str()));
        MEqBandParameters& g = *groups[size_t(i)];
        for (MParameter* p : {static_cast<MParameter*>(&g.enable), static_cast<MParameter*>(&g.frequency),
                              static_cast<MParameter*>(&g.gain), static_cast<MParameter*>(&g.q),
                              static_cast<MParameter*>(&g.type), static_cast<MParameter*>(&g.harmonics),
                              static_cast<MParameter*>(&g.semitones)})
            list.AddHostParameter(p, group);
    }
}
