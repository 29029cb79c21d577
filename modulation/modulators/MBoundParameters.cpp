/*
 * Passes an applied or committed parameter value on to the object that owns the number, a signal
 * generator or an envelope's settings. An apply marks the owner as changed, while a commit has it
 * take over its whole edited block. A parameter without an owner keeps its number and tells
 * nobody.
 */
#include "modulation/modulators/MBoundParameters.h"

#include "modulation/generators/MSignalGenerator.h"

#include <cmath>

void MGridRealParameter::Clamp()
{
    double v = value.GetNumber();
    // With step 0.25 a number of 0.9 becomes floor(3.6 + 0.5) x 0.25 = 1. The limits come
    // afterwards because rounding can leave the range.
    if (step > 0)
        v = std::floor(v * reciprocalStep + 0.5) * step;
    if (v > value.max)
        v = value.max;
    if (v < value.min)
        v = value.min;
    value.Number() = v;
    value.SetChanged(true);
}

template <class Base> void MGeneratorBound<Base>::OnApplied()
{
    if (!generator)
        return;
    generator->pendingChange.store(true);
    generator->regenerateHarmonics.store(false);
    generator->PostChangeEvent();
}

template <class Base> void MGeneratorBound<Base>::OnCommitted()
{
    if (generator)
        generator->CommitSettings();
}

template <class Base> void MADSRBound<Base>::OnApplied()
{
    if (settings)
        settings->dirty.store(true, std::memory_order_release);
}

template <class Base> void MADSRBound<Base>::OnCommitted()
{
    if (settings)
        settings->Commit();
}

template <class Base> void MADSRBound<Base>::OnSettingChanged(MEventPayload*)
{
    this->Update(true, false, true);
}

template class MGeneratorBound<MGridRealParameter>;
template class MGeneratorBound<MPercentParameter>;
template class MADSRBound<MMillisecondParameter>;
template class MADSRBound<MRampedGainParameter>;
template class MADSRBound<MPercentParameter>;
template class MADSRBound<MLogFrequencyParameter>;
