#pragma once

// The host-automatable stand-in for the Value, MaxValue or Range of link number group of an
// owner: every value operation reads or writes that number of the link under the owner's lock;
// without such a link the mirror has no target and reads 0.
//
// RE-ENTRY. Value operations and text operations are each guarded per thread for the duration
// of a forwarded call. A call that reaches the mirror again on that thread while one of the
// same group runs (an owner listener that sets the mirror from the owner's change event)
// returns at once, so a cycle between mirror and owner stops after one pass; another thread's
// call meanwhile is served.

#include "params/MParameter.h"

class MParameterLinkOwner;
class MParameterLink;

class MLinkMirrorParameter : public MParameter
{
public:
    enum Kind : int32_t
    {
        Value = 0,
        MaxValue = 1,
        Range = 2,
    };

    void Attach(MParameterLinkOwner* owner, int32_t group, int32_t kind, const MString& name);
    MString GetName(bool alternate) const override;
    double GetNormalized() const override;
    double GetProcessingNormalized() const override { return GetNormalized(); }
    // Writes the link's number, raises the owner's event and queues the host notification;
    // false without a target, on re-entry or when the number stayed.
    bool SetNormalized(double x) override;
    MString GetValueText() const override { return NormalizedToText(GetNormalized()); }
    // Value and MaxValue in the link target's units; Range as a plain number.
    MString NormalizedToText(double x) const override;
    // Without a target, or on re-entry, the current position.
    double TextToNormalized(const MString& text) const override;

    MParameterLinkOwner* linkOwner = nullptr;
    int32_t group = 0;
    int32_t kind = Value;

private:
    // The link's number this mirror stands for, or null; the caller holds the owner's lock.
    double* Target() const;
    // Whether the link is there, and its target, read with the owner's lock shared. The lock is
    // let go before the target is asked for a text: the target may be a macro that takes it
    // again (this owner among them), and a reader taking it twice would wait behind a change
    // that waits for the first hold.
    bool LinkTarget(int32_t& target) const;

    MString name;
};
