#include "modular/macros/MLinkMirrorParameter.h"

#include "core/events/MReentryGuard.h"
#include "core/text/MFormatter.h"
#include "modular/macros/MParameterLinkOwner.h"

#include <cmath>
#include <shared_mutex>

namespace
{
// The mirrors whose value (and whose text) this thread is forwarding: a call that reaches one
// of them again returns at once. Per thread, so a read on another thread meanwhile answers.
using Forwarding = MThreadReentry<8>;
[[gnu::tls_model("initial-exec")]] thread_local MThreadReentryStack<8> valuesForwarded, textsForwarded;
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
    const Forwarding guard(valuesForwarded, this);
    if (!guard.Entered() || !linkOwner)
        return 0;
    // Shared, as every reader of the links: a host's read never makes a block skip them.
    const std::shared_lock<MTableLock> lock(linkOwner->lock);
    const double* target = Target();
    return target ? *target : 0;
}

bool MLinkMirrorParameter::SetNormalized(double x)
{
    const Forwarding guard(valuesForwarded, this);
    if (!guard.Entered() || !linkOwner || !std::isfinite(x))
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

bool MLinkMirrorParameter::LinkTarget(int32_t& target) const
{
    const std::shared_lock<MTableLock> lock(linkOwner->lock);
    const MParameterLink* link = Target() ? linkOwner->GetLink(group) : nullptr;
    if (!link)
        return false;
    target = link->targetIndex;
    return true;
}

MString MLinkMirrorParameter::NormalizedToText(double x) const
{
    const Forwarding guard(textsForwarded, this);
    int32_t target = 0;
    if (!guard.Entered() || !linkOwner || !LinkTarget(target))
        return MString();
    // The ends read in the target's units, as the link's own Value and MaxValue do.
    if (kind != Range)
        return MParameterLink::EndToText(linkOwner->targets, target, x);
    return MFormatter(MString("{0.3}")).Arg(x).GetResult();
}

double MLinkMirrorParameter::TextToNormalized(const MString& text) const
{
    {
        const Forwarding guard(textsForwarded, this);
        int32_t target = 0;
        if (guard.Entered() && linkOwner && LinkTarget(target))
            return kind != Range ? MParameterLink::TextToEnd(linkOwner->targets, target, text)
                                 : MParameterLink::Limit(MParameter::TextToNormalized(text));
    }
    return GetNormalized();
}
