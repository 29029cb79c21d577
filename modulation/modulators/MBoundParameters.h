#pragma once

// Parameters bound to settings that their owner keeps twice: the number is a field of the
// owner's edited settings, the applied (processing) number the matching field of the settings
// the owner renders or plays from. Applying a value sets the applied number and tells the
// owner (the generator re-renders, the envelope rebuilds); Commit copies the number over and
// has the owner copy its whole edited settings.

#include "modulation/modulators/MADSRSettings.h"
#include "modulation/modulators/MUnitParameters.h"

class MSignalGenerator;

template <class Base> class MBoundParameter : public Base
{
public:
    // The number lives in edited, the applied number in applied.
    void BindFields(double* edited, double* applied)
    {
        this->value.Bind(edited);
        this->processingValue = applied;
        this->rampStart = *applied;
    }
    void ApplyNormalized(double x) override
    {
        Base::ApplyNormalized(x);
        OnApplied();
    }
    virtual void Commit()
    {
        *this->processingValue = this->value.GetNumber();
        this->processingChanged = true;
        this->rampStart = this->value.GetNumber();
        OnCommitted();
    }

protected:
    virtual void OnApplied() {}
    virtual void OnCommitted() {}
};

// A real whose number snaps to a grid (step 0: no grid); bound as MBoundRealParameter, or
// to a generator as MShapeBoundReal (one binding layer each, so an apply tells its owner once).
class MGridRealParameter : public MRealParameter
{
public:
    // number = floor(number / step + 0.5) x step, then limited to the range; marked changed.
    void Clamp() override;
    void SetStep(double s)
    {
        step = s;
        reciprocalStep = s > 0 ? 1 / s : 0;
    }
    double step = 0, reciprocalStep = 0;
};
using MBoundRealParameter = MBoundParameter<MGridRealParameter>;

// Generator-bound: an applied change asks the generator to render again (posting its change
// event once while nobody has seen the last one); Commit commits the generator's settings.
template <class Base> class MGeneratorBound : public MBoundParameter<Base>
{
public:
    MSignalGenerator* generator = nullptr;

protected:
    void OnApplied() override;
    void OnCommitted() override;
};
using MShapeBoundReal = MGeneratorBound<MGridRealParameter>;
using MShapeBoundPercent = MGeneratorBound<MPercentParameter>;

// Envelope-bound: an applied change marks the envelope settings dirty; Commit copies the
// whole edited block into the render block. The settings' per-setting change event refreshes
// the parameter.
template <class Base> class MADSRBound : public MBoundParameter<Base>
{
public:
    MADSRSettings* settings = nullptr;
    // Handler of the setting's change event: the parameter shows the new number.
    void OnSettingChanged(MEventPayload* payload);

protected:
    void OnApplied() override;
    void OnCommitted() override;
};
using MADSRTimeParameter = MADSRBound<MMillisecondParameter>;
using MADSRGainParameter = MADSRBound<MRampedGainParameter>;
using MADSRPercentParameter = MADSRBound<MPercentParameter>;
using MADSRFrequencyParameter = MADSRBound<MLogFrequencyParameter>;

extern template class MGeneratorBound<MGridRealParameter>;
extern template class MGeneratorBound<MPercentParameter>;
extern template class MADSRBound<MMillisecondParameter>;
extern template class MADSRBound<MRampedGainParameter>;
extern template class MADSRBound<MPercentParameter>;
extern template class MADSRBound<MLogFrequencyParameter>;
