// The glide of a level across blocks of any length: it reaches a new target after the glide's
// samples (or at the end of a longer block), leaves and reaches its levels gently (its steps
// never above 1.5 times the straight line's), a target changed mid-glide starts again from
// where the level stands, and a settled glide stands at its target at once.

#include "modules/shared/MBlockGlide.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
// Walks the glide over blocks of the given lengths towards the targets (one per block) and
// gives the value at every sample.
std::vector<double> WalkGlide(MBlockGlide& glide, const std::vector<int32_t>& blocks,
                              const std::vector<double>& targets, int32_t glideSamples)
{
    std::vector<double> values;
    for (size_t b = 0; b < blocks.size(); ++b)
    {
        double start, step;
        glide.Next(targets[b], blocks[b], glideSamples, start, step);
        for (int32_t i = 0; i < blocks[b]; ++i)
            values.push_back(start + step * i);
    }
    return values;
}
} // namespace

TEST(MBlockGlide, ReachesItsTargetOverTheGlideWhateverTheBlocks)
{
    struct Case
    {
        const char* name;
        std::vector<int32_t> blocks;
        std::vector<double> targets;
        size_t reachedAt; // the first sample that plays the last target
        double largestStep;
        bool easesIn; // the glide's first block moves by less than a straight line would
    };
    const Case cases[] = {
        {"short blocks", {64, 64, 64, 64, 64, 64}, {0, 1, 1, 1, 1, 1}, 64 + 256, 1.5 / 256, true},
        {"uneven blocks", {64, 7, 100, 33, 200, 64}, {0, 1, 1, 1, 1, 1}, 64 + 340, 1.5 / 256, true},
        {"a block longer than the glide", {64, 1000, 64}, {0, 1, 1}, 64 + 1000, 1.0 / 1000, false},
        {"retarget mid-glide",
         {64, 128, 64, 64, 64, 64, 64},
         {0, 1, 0, 0, 0, 0, 0},
         64 + 128 + 256,
         1.5 / 256,
         false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        MBlockGlide glide;
        const std::vector<double> values = WalkGlide(glide, c.blocks, c.targets, 256);
        const double last = c.targets.back();
        double largest = 0;
        for (size_t i = 1; i < values.size(); ++i)
            largest = std::max(largest, std::fabs(values[i] - values[i - 1]));
        EXPECT_LE(largest, c.largestStep * 1.000001);
        if (c.easesIn)
        {
            EXPECT_LT(std::fabs(values[65] - values[64]), c.largestStep / 1.5);
        }
        ASSERT_LT(c.reachedAt, values.size());
        EXPECT_NE(values[c.reachedAt - 2], last);
        for (size_t i = c.reachedAt; i < values.size(); ++i)
            ASSERT_NEAR(values[i], last, 1e-12) << "sample " << i;
    }
}

TEST(MBlockGlide, ASettledGlideStandsAtItsTarget)
{
    MBlockGlide glide;
    double start, step;
    // The first block after construction and after Settle, also in the middle of a glide.
    EXPECT_FALSE(glide.Next(0.7, 64, 256, start, step));
    EXPECT_EQ(start, 0.7);
    EXPECT_TRUE(glide.Next(0.1, 64, 256, start, step));
    EXPECT_TRUE(glide.Gliding());
    glide.Settle();
    EXPECT_FALSE(glide.Next(0.1, 64, 256, start, step));
    EXPECT_EQ(start, 0.1);
    EXPECT_EQ(step, 0);
    EXPECT_FALSE(glide.Gliding());
}
