#pragma once

// The gain a custom transfer shape applies to a level: the shape's output at level x divided
// by x. The search for x's segment starts from the segment used last, so slowly moving levels
// cost a few comparisons. Called on the audio thread: no allocation.

#include "params/curves/MCurveSegment.h"

#include <cstdint>

class MCustomShapeGain
{
public:
    // The segments in order of their end positions; the caller keeps them alive.
    void SetSegments(const MCurveSegment* list, int32_t count);

    // f(x) / x. At silence (x below 1e-10) the ratio has no value of its own: a shape through
    // the origin gives its slope there (the limit), any other the ratio at 1e-10.
    double Gain(double x);

private:
    const MCurveSegment* segments = nullptr;
    int32_t segmentCount = 0;
    int32_t index = 0;
    double lastX = 0;
};
