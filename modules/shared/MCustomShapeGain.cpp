/*
 * Divides the shape's output by its input, finding the segment with a cursor kept between calls:
 * SetSegments rewinds it, and Gain moves it back or forward from where the last level left it.
 */
#include "modules/shared/MCustomShapeGain.h"

#include <cmath>

namespace
{
constexpr double kSilence = 1e-10;
}

void MCustomShapeGain::SetSegments(const MCurveSegment* list, int32_t count)
{
    segments = list;
    segmentCount = count > 0 && list ? count : 0;
    index = 0;
    lastX = 0;
}

double MCustomShapeGain::Gain(double x)
{
    if (segmentCount == 0)
        return 1.0;
    if (!(x >= kSilence)) // NaN too
    {
        const MCurveSegment& first = segments[0];
        if (std::fabs(first.Value(0.0)) < kSilence)
            return first.SlopeRight(0.0);
        x = kSilence;
    }
    if (x < lastX)
    {
        // Back to the last segment ending at or before x; the one after it holds x.
        int32_t i = index < segmentCount ? index : segmentCount - 1;
        while (i >= 0 && segments[i].EndX() > x)
            --i;
        index = i + 1;
    }
    // A level equal to a segment's end belongs to the next one; beyond the last end the last
    // segment still answers.
    while (index < segmentCount - 1 && x >= segments[index].EndX())
        ++index;
    if (index >= segmentCount)
        index = segmentCount - 1;
    lastX = x;
    return segments[index].Value(x) / x;
}
