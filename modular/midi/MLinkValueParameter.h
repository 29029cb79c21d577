#pragma once

// The Value and MaxValue of a MIDI controller link or a note controller: texts in the units of
// the link's target parameter, so a link value of 0.25 on a frequency parameter reads as the
// frequency a quarter of the way up that parameter's range, and typed text is read by the
// target. Without a target (or with itself as the target) it is the plain percent parameter.
//
// THREADS. Each text operation holds the link's lock, when it has one, while it asks the
// target. A text that comes back to the same parameter while one runs (a target whose text
// asks this parameter again) gets the percent text at once.

#include "params/kinds/MRealParameters.h"

#include <atomic>

class MLinkTargets;
class MLock;

class MLinkValueParameter : public MLinkedPercentParameter
{
public:
    // targetIndex is the link's own field, read at each call; lock may be null.
    void AttachTarget(MLinkTargets* targets, const int32_t* targetIndex, MLock* lock);
    // The link's target, never this parameter itself; null without one.
    virtual MParameter* GetTargetParameter() const;
    virtual MLock* GetLock() const { return linkLock; }

    MString GetValueText() const override;
    MString NormalizedToText(double x) const override;
    // The target's reading of the text; one it cannot read keeps the current position.
    double TextToNormalized(const MString& text) const override;

private:
    MLinkTargets* targets = nullptr;
    const int32_t* targetIndex = nullptr;
    MLock* linkLock = nullptr;
    mutable std::atomic<int32_t> reentry{0};
};
