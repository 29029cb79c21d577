#include "modular/macros/MLinkMirrorParameter.h"

#include "core/text/MFormatter.h"
#include "modular/macros/MParameterLinkOwner.h"

#include <cmath>
#include <shared_mutex>

namespace
{
// Holds a re-entry flag for one forwarded call; entered is false when it was already held.
struct ReentryGuard
{
    std::atomic<int32_t>& flag;
    bool entered;
    explicit ReentryGuard(std::atomic<int32_t>& f) : flag(f)
    {
        int32_t expected = 0;
        entered = flag.compare_exchange_strong(expected, 1);
    }
    ~ReentryGuard()
    {
        if (entered)
            flag.store(0);
    }
};
} // namespace

void MLinkMirrorParameter::Attach(MParameterLinkOwner* owner, int32_t linkGroup, int32_t linkKind,
                                  const MString& displayName)
{
    linkOwner = owner;
    group = linkGroup;
    kind = linkKind;
    name = displayName;
    SetNames(nullptr, displayName, MString(), MString());
}

MString MLinkMirrorParameter::GetName(bool) const
{
    return name;
}

double* MLinkMirrorParameter::Target() const
{
    MParameterLink* link = linkOwner ? linkOwner->GetLink(group) : nullptr;
    if (!link)
        return nullptr;
    return kind == Value ? &link->Value : kind == MaxValue ? &link->MaxValue : &link->Range;
}

double MLinkMirrorParameter::GetNormalized() const
{
    ReentryGuard guard(valueFlag);
    if (!guard.entered || !linkOwner)
        return 0;
    // Shared, as every reader of the links: a host's read never makes a block skip them.
    const std::shared_lock<MTableLock> lock(linkOwner->lock);
    const double* target = Target();
    return target ? *target : 0;
}

bool MLinkMirrorParameter::SetNormalized(double x)
{
    ReentryGuard guard(valueFlag);
    if (!guard.entered || !linkOwner || !std::isfinite(x))
        return false;
    {
        std::lock_guard<MTableLock> lock(linkOwner->lock);
        double* target = Target();
        x = MParameterLink::Limit(x);
        if (!target || *target == x)
            return false;
        *target = x;
        // The owner re-applies its links; a listener that writes the mirror back stops here.
        MEventPayload payload;
        payload.sender = this;
        linkOwner->event.ExecuteImmediately(&payload);
    }
    QueueChangeNotification();
    return true;
}

MString MLinkMirrorParameter::NormalizedToText(double x) const
{
    ReentryGuard guard(textFlag);
    if (!guard.entered || !linkOwner)
        return MString();
    const std::shared_lock<MTableLock> lock(linkOwner->lock);
    const MParameterLink* link = Target() ? linkOwner->GetLink(group) : nullptr;
    if (!link)
        return MString();
    // The ends read in the target's units, as the link's own Value and MaxValue do.
    if (kind != Range)
        return link->EndToText(linkOwner->targets, x);
    return MFormatter(MString("{0.3}")).Arg(x).GetResult();
}

double MLinkMirrorParameter::TextToNormalized(const MString& text) const
{
    {
        ReentryGuard guard(textFlag);
        if (guard.entered && linkOwner)
        {
            std::lock_guard<MTableLock> lock(linkOwner->lock);
            const MParameterLink* link = Target() ? linkOwner->GetLink(group) : nullptr;
            if (link && kind != Range)
                return link->TextToEnd(linkOwner->targets, text);
            if (link)
                return MParameterLink::Limit(MParameter::TextToNormalized(text));
        }
    }
    return GetNormalized();
}
