#pragma once

// The settings of a modulator's envelope as its parameters see them: fourteen numbers twice,
// the edited block (what parameters, editors and loads write) and the render block (what the
// voices read), the dirty flag the processing polls, one change event per setting and the
// settings-changed event that every parameter change is forwarded to.
//
// The envelope generator's own record when it exists; until then this stands in for it and
// keeps the keys its store writes, so stored envelopes carry over.

#include "core/events/MEvent.h"

#include <atomic>
#include <cstdint>

struct MStoreContext;

class MADSRSettings : public MEventTarget
{
public:
    enum Setting : int32_t
    {
        Delay,
        Attack,
        Hold,
        Decay,
        Release,
        TremoloFadeIn,
        Sustain,
        Smoothing,
        HoldLevel,
        Tremolo,
        AttackShape,
        DecayShape,
        ReleaseShape,
        TremoloRate, // log10 of Hz
        Count
    };
    static const double kDefaults[Count];
    static const char* const kKeys[Count];

    MADSRSettings();

    // The edited block into the render block, in its four pieces; the processing rebuilds.
    void Commit();
    // Every setting of the edited block under its key ("Attack", ...), then
    // "ImmediateRelease"; a load commits. Non-finite stored numbers load the default.
    void Store(const MStoreContext& context);
    // A parameter changed: the change is passed on to the settings-changed event.
    void OnParameterChanged(MEventPayload* payload);

    double render[Count];
    double edited[Count];
    bool immediateRelease = true;
    std::atomic<bool> dirty{false};
    MBareEvent settingEvents[Count];
    MBareEvent changeEvent;
    // The parameter set that exposes these settings (not owned).
    void* parameterSet = nullptr;
};
