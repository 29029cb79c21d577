/*
 * Checks the fade-in and fade-out gains that MCrossfade::GetGains writes for a shape index and a
 * position, at key positions of the table and at the end of the fade.
 */
#include "dsp/buffers/MCrossfade.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
struct Gains
{
    // -7 is no gain the tests expect, so an output that was never written shows up.
    float in = -7, out = -7;
};
Gains Get(uint32_t shape, double x)
{
    Gains g;
    MCrossfade::GetGains(&shape, x, &g.in, &g.out);
    return g;
}
} // namespace

TEST(MCrossfade, ShapesAtKeyPositions)
{
    const float s45 = float(std::sin(M_PI / 4));
    struct Case
    {
        uint32_t shape;
        double x;
        float in, out;
    } cases[] = {
        {0, 0.5, 0.25f, 0.25f}, {1, 0.5, 0.5f, 0.5f}, {2, 0.5, 0.70710677f, 0.70710677f},
        {3, 0.5, 1, 1},         {4, 0.5, 1, 1},       {5, 0.5, 1, 1},
        {6, 0.5, 1, 1},         {7, 0.5, 1, 1},       {6, 0.25, 1, 1},
        {4, 0.25, s45, 1},      {3, 0.25, 0.5f, 1},   {5, 0.25, 0.5f, 1},
        {7, 0.125, 0.5f, 1},    {0, 0.0, 0, 1},
    };
    for (const Case& c : cases)
    {
        const Gains g = Get(c.shape, c.x);
        EXPECT_NEAR(g.in, c.in, 1e-7) << c.shape << " at " << c.x;
        EXPECT_NEAR(g.out, c.out, 1e-7) << c.shape << " at " << c.x;
    }
    for (uint32_t shape = 0; shape < MCrossfade::kShapeCount; ++shape)
    {
        const Gains g = Get(shape, 1.0);
        EXPECT_EQ(g.in, 1.0f) << shape;
        // In double precision cos(pi/2) is about 6e-17, not 0, hence the tiny tolerance.
        EXPECT_NEAR(g.out, 0.0f, 1e-16) << shape;
    }
    // Shape 8 must write neither output.
    const Gains untouched = Get(8, 0.5);
    EXPECT_EQ(untouched.in, -7);
    EXPECT_EQ(untouched.out, -7);
}
