#include "modulation/modulators/MADSRSettings.h"

#include "dsp/store/MStoreAttributes.h"
#include "storage/settings/MXMLItem.h"

#include <algorithm>

#include <cstring>

const double MADSRSettings::kDefaults[Count] = {0, 0.01, 0, 0.01, 0.05, 0, 0.5,
                                                0, 1,    0, 0,    0,    0, 0.7781512503836436};
const char* const MADSRSettings::kKeys[Count] = {
    "Delay",     "Attack",    "Hold",    "Decay",       "Release",    "TremoloFadeIn", "Sustain",
    "Smoothing", "HoldLevel", "Tremolo", "AttackShape", "DecayShape", "ReleaseShape",  "TremoloRate"};

MADSRSettings::MADSRSettings()
{
    std::memcpy(edited, kDefaults, sizeof(edited));
    std::memcpy(render, kDefaults, sizeof(render));
}

void MADSRSettings::Commit()
{
    // Four pieces, as the voices read them: the times, sustain and smoothing, hold level and
    // tremolo, the shapes and the rate.
    std::memcpy(render, edited, 8 * sizeof(double));
    std::memcpy(render + 8, edited + 8, 2 * sizeof(double));
    std::memcpy(render + 10, edited + 10, 2 * sizeof(double));
    std::memcpy(render + 12, edited + 12, 2 * sizeof(double));
    dirty.store(true, std::memory_order_release);
}

void MADSRSettings::Store(const MStoreContext& context)
{
    // The ranges of the parameters that edit them: a load keeps every number inside.
    static const double low[Count] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, -1, -1, -1, -2};
    static const double high[Count] = {10, 10, 10, 10, 10, 10, 1, 1, 1, 1, 1, 1, 1, 2};
    for (int32_t i = 0; i < Count; ++i)
    {
        StoreLoadReal(context, MStoreKey::Built(kKeys[i]), edited[i], kDefaults[i]);
        if (!context.IsSaving())
            edited[i] = std::clamp(edited[i], low[i], high[i]);
    }
    StoreLoadSwitch(context, "ImmediateRelease", immediateRelease, true);
    if (!context.IsSaving())
        Commit();
}

void MADSRSettings::OnParameterChanged(MEventPayload* payload)
{
    changeEvent.PostOrExecute(payload);
}
