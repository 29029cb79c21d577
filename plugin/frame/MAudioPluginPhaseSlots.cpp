// The modulators' shared phase slots: one rate and one phase per sync group for a whole
// chain of plug-ins.

#include "plugin/MAudioPlugin.h"

#include <cmath>

namespace
{
constexpr double kRateTolerance = 1e-10;

// Where the claimer's phase will be when the next block starts.
void Start(MPhaseSlot& s, double phase, int32_t blockLength)
{
    s.startPhase = phase;
    const double next = blockLength * s.rate + phase;
    s.nextPhase = next - std::floor(next);
}
} // namespace

void MAudioPlugin::AdvancePhaseSlots(bool prepare)
{
    // Only running modulators (control sets that need block work) move the slots. Without
    // any, the first reset starts each slot's next block and the second releases what is
    // still claimed; later ones find the slots as they leave them.
    if (PhaseSlotsAtRest())
        return;
    const bool idle = !modulatorsActive;
    if (prepare ? parent && parent->workSetupRecord == workSetupRecord
                : !(options & OptPhaseSyncOption) || (options & OptNoPhaseSync))
        return;
    SetIdlePhaseResets(idle ? uint8_t(idlePhaseResets + 1) : 0);
    for (MPhaseSlot& s : workSetupRecord->phaseSlots)
    {
        // Fewer callers than when the slot was claimed: its claimer is gone.
        if (s.useCount < s.claimedAt)
            s.claimed = false;
        s.startPhase = s.nextPhase;
        s.rate = 0;
        s.useCount = 0;
    }
}

bool MAudioPlugin::SyncPhaseSlot(MPhaseSlot* slots, int32_t slot, double& phase, double& rate,
                                 int32_t blockLength)
{
    if (slot < 0 || slot >= MSetupRecord::kPhaseSlots)
        return false;
    MPhaseSlot& s = slots[slot];
    if (s.useCount == s.claimedAt)
    {
        s.claimedAt = 0;
        s.claimed = false;
    }
    const bool mayClaim = !s.claimed;
    const bool differs = std::fabs(rate - s.rate) >= kRateTolerance;
    bool result = false;
    if (differs && mayClaim)
    {
        s.claimed = true;
        s.claimedAt = s.useCount;
        s.rate = rate;
        Start(s, phase, blockLength);
    }
    else
    {
        rate = s.rate;
        if (s.useCount != 0)
            phase = s.startPhase;
        else
            Start(s, phase, blockLength);
        result = differs;
    }
    ++s.useCount;
    return result;
}
