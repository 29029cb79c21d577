/*
 * Checks that the gain for a level x is the shape's value at x divided by x, on a two-line shape
 * rebuilt for each test and at levels where that division breaks down.
 */
#include "modules/shared/MCustomShapeGain.h"
#include "params/curves/MEnvelope.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{

// (0, 0) to (0.5, 0.25) to (1, 1): slopes 0.5 and 1.5.
class ShapeGain : public ::testing::Test
{
protected:
    void SetUp() override
    {
        segments[0] = MCurveSegment::MakeLinear(MEnvelopePoint(0, 0, 0), MEnvelopePoint(0.5, 0.25, 0));
        segments[1] = MCurveSegment::MakeLinear(MEnvelopePoint(0.5, 0.25, 0), MEnvelopePoint(1, 1, 0));
        gain.SetSegments(segments, 2);
    }
    MCurveSegment segments[2];
    MCustomShapeGain gain;
};

TEST_F(ShapeGain, FindsTheSegmentForwardAndBackward)
{
    struct Case
    {
        double x, expected;
    };
    // The levels cross the joint at 0.5 in both directions on one gain object. At 0.75 the shape
    // gives 0.25 + 1.5 * 0.25 = 0.625, so the gain is about 0.833.
    for (const Case& c : {Case{0.25, 0.5}, Case{0.75, (0.25 + 1.5 * 0.25) / 0.75}, Case{0.3, 0.5},
                          Case{0.5, 0.5}, Case{1.0, 1.0}, Case{0.1, 0.5}})
        EXPECT_NEAR(gain.Gain(c.x), c.expected, 1e-12) << c.x;
}

TEST_F(ShapeGain, SilenceGivesTheLimitInsteadOfADivisionByZero)
{
    // Starts in the upper segment, so silence must come back to the first one, whose slope 0.5 is
    // the limit.
    gain.Gain(0.75);
    EXPECT_NEAR(gain.Gain(0.0), 0.5, 1e-12);
    EXPECT_NEAR(gain.Gain(-1.0), 0.5, 1e-12);
    EXPECT_NEAR(gain.Gain(std::numeric_limits<double>::quiet_NaN()), 0.5, 1e-12);
    // A NaN input must not spoil later lookups.
    EXPECT_NEAR(gain.Gain(0.75), (0.25 + 1.5 * 0.25) / 0.75, 1e-12);

    // A shape that does not pass the origin: the ratio at the silence level, finite.
    MCurveSegment lifted = MCurveSegment::MakeLinear(MEnvelopePoint(0, 0.1, 0), MEnvelopePoint(1, 1, 0));
    gain.SetSegments(&lifted, 1);
    const double g = gain.Gain(0.0);
    EXPECT_TRUE(std::isfinite(g));
    // The quotient is 1e9, so the tolerance is one part in a million.
    EXPECT_NEAR(g, 0.1 / 1e-10, 1e3);
}

} // namespace
