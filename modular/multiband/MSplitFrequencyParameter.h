#pragma once

// The band split points of the multiband plug-in and the crossover module: a real parameter
// holding log10 of the split frequency in hertz, shown and typed as the frequency.
//
// The locked kind adds a delegate: when the split points stand for something other than a
// frequency (a level, a stereo position), the owner installs another value object and from
// then on every text of the parameter (both directions) comes from the delegate for the same
// normalized position. The delegate pointer is guarded by the parameter's own re-entrant lock,
// so the owner may exchange it while the host or the editor asks for texts on their threads.
// The delegate is not owned.

#include "core/threads/MLock.h"
#include "params/kinds/MRealParameters.h"
#include "params/values/MValue.h"

class MSplitFrequencyParameter : public MRealParameter
{
public:
    // log10(20 Hz) .. log10(20 kHz), 440 Hz, steps 0.00075 and 0.0075.
    static constexpr double kMinimum = 1.3010299956639813;
    static constexpr double kMaximum = 4.301029995663981;
    static constexpr double kDefault = 2.6434526764861874;

    MSplitFrequencyParameter();

    MString GetValueText() const override;
    MString NormalizedToText(double x) const override;
    // A frequency text ("1 kHz", "632 Hz"); a text without a positive frequency gives 0.
    double TextToNormalized(const MString& text) const override;

    // The plain frequency texts, whatever a derived kind shows.
    MString FrequencyText(double x) const;
    double FrequencyToNormalized(const MString& text) const;
};

class MLockedSplitFrequencyParameter : public MSplitFrequencyParameter
{
public:
    MString GetValueText() const override;
    MString NormalizedToText(double x) const override;
    double TextToNormalized(const MString& text) const override;

    // Installs (or with null removes) the delegate under the parameter's lock.
    void SetDelegate(const MRealValue* value);
    const MRealValue* GetDelegate() const;
    MLock& GetLock() const { return lock; }

private:
    mutable MCriticalSection lock;
    const MRealValue* delegate = nullptr;
};
