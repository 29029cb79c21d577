/*
 * Converts the link's normalized value to text and back by asking the target parameter, which is
 * looked up through the link's own index at each call, and leaves the work to the percent base
 * class when no target answers. Both conversions take the reentry guard first and the link's lock
 * second.
 */
#include "modular/midi/MLinkValueParameter.h"

#include "core/threads/MLock.h"
#include "modular/macros/MParameterLink.h"
#include "core/events/MReentryGuard.h"

#include <cmath>

void MLinkValueParameter::AttachTarget(MLinkTargets* linkTargets, const int32_t* index, MLock* lock)
{
    targets = linkTargets;
    targetIndex = index;
    linkLock = lock;
}

MParameter* MLinkValueParameter::GetTargetParameter() const
{
    if (!targets || !targetIndex)
        return nullptr;
    const int32_t k = *targetIndex;
    // The index was copied once above, so the range check and the lookup see the same value; -1
    // fits no target.
    MParameter* p = k >= 0 && k < targets->GetTargetCount() ? targets->GetTargetParameter(k) : nullptr;
    return p == this ? nullptr : p;
}

MString MLinkValueParameter::GetValueText() const
{
    return NormalizedToText(GetNormalized());
}

MString MLinkValueParameter::NormalizedToText(double x) const
{
    MReentryGuard entry(reentry);
    if (entry.Entered())
    {
        MLockGuard guard(GetLock());
        if (MParameter* target = GetTargetParameter())
            return target->NormalizedToText(x);
    }
    return MLinkedPercentParameter::NormalizedToText(x);
}

double MLinkValueParameter::TextToNormalized(const MString& text) const
{
    MReentryGuard entry(reentry);
    if (entry.Entered())
    {
        MLockGuard guard(GetLock());
        if (MParameter* target = GetTargetParameter())
        {
            const double x = target->TextToNormalized(text);
            // A NaN or infinite answer leaves the position where it is.
            return std::isfinite(x) ? MParameterLink::Limit(x) : GetNormalized();
        }
    }
    return MLinkedPercentParameter::TextToNormalized(text);
}
