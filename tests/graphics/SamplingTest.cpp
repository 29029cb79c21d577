#include "graphics/raster/MBitmap.h"
#include "kernels/pixels/BilinearRow.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace
{
MColor Grey(uint8_t v, uint8_t a = 255)
{
    return MColor{v, v, v, a};
}

MBitmap Ramp(int32_t w, int32_t h)
{
    MBitmap b(MSize{w, h});
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            b.Pixel(x, y) = MColor{uint8_t(x * 20), uint8_t(y * 30), uint8_t(x * y), 255};
    return b;
}
} // namespace

TEST(SamplingTest, BilinearAndBicubic)
{
    const MBitmap b = Ramp(4, 3);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x)
        {
            EXPECT_EQ(b.SampleBilinear(float(x), float(y)), b.Pixel(x, y));
            EXPECT_EQ(b.SampleBicubic(float(x), float(y)), b.Pixel(x, y));
        }
    MBitmap two(MSize{2, 2});
    two.Fill(Grey(0));
    two.Pixel(1, 0) = Grey(200);
    two.Pixel(1, 1) = Grey(200);
    EXPECT_EQ(two.SampleBilinear(0.5f, 0.0f).r, 100); // weight round-half-even(127.5) = 128
    two.Fill(Grey(255));
    EXPECT_EQ(two.SampleBilinear(0.5f, 0.0f).r, 254);

    MBitmap flat(MSize{5, 5});
    flat.Fill(Grey(77, 99));
    EXPECT_EQ(flat.SampleBicubic(2.3f, -4.0f), Grey(77, 99));
    MBitmap edge(MSize{4, 1});
    edge.Fill(Grey(0));
    edge.Pixel(2, 0) = Grey(255);
    edge.Pixel(3, 0) = Grey(255);
    EXPECT_EQ(edge.SampleBicubic(2.5f, 0.0f).r, 255); // overshoot clamped
}

// Past the last column or row (a stretched walk whose start was cut at the bitmap reaches up to
// a pixel beyond it) the sample is the last column or row, not a weight wrapped back toward the
// pixel before it; the row sampler agrees.
TEST(SamplingTest, BilinearPastTheLastPixelShowsTheLastPixel)
{
    const MBitmap b = Ramp(8, 3);
    for (const float x : {7.0f, 7.086f, 7.5f, 7.999f})
    {
        EXPECT_EQ(b.SampleBilinear(x, 1.0f), b.Pixel(7, 1)) << x;
        EXPECT_EQ(b.SampleBilinear(x, 2.7f), b.Pixel(7, 2)) << x;
        int32_t x0 = 0;
        uint32_t weights = 0;
        b.BilinearColumn(x, x0, weights);
        MColor row[1];
        b.SampleBilinearRow(row, &x0, &weights, 1, 2.4f);
        EXPECT_EQ(row[0], b.Pixel(7, 2)) << x;
    }
}

// The row sampler of the stretched walks gives SampleBilinear's pixels to the last bit: random
// pictures and positions, whole pixels (weights 0), the last column and row, and weights that
// round to 255 among them.
TEST(SamplingTest, BilinearRowMatchesTheSingleSample)
{
    std::mt19937 rng(7);
    for (const MSize size : {MSize{2, 2}, MSize{37, 23}, MSize{5, 300}})
    {
        MBitmap b(size);
        for (int32_t y = 0; y < size.height; ++y)
            for (int32_t x = 0; x < size.width; ++x)
                b.Pixel(x, y) = MColor{uint8_t(rng()), uint8_t(rng()), uint8_t(rng()), uint8_t(rng())};
        std::uniform_real_distribution<float> across(0.0f, float(size.width) - 0.0001f),
            down(0.0f, float(size.height) - 0.0001f);
        std::vector<float> us{0.0f, float(size.width - 1), float(size.width) - 0.001f, 0.999f, 0.5f};
        while (us.size() < 65) // odd: the last column alone
            us.push_back(across(rng));
        std::vector<int32_t> x0(us.size());
        std::vector<uint32_t> weights(us.size());
        for (size_t i = 0; i < us.size(); ++i)
            b.BilinearColumn(us[i], x0[i], weights[i]);
        std::vector<float> vs{0.0f, float(size.height - 1), float(size.height) - 0.001f, 0.998f};
        while (vs.size() < 24)
            vs.push_back(down(rng));
        std::vector<MColor> row(us.size());
        for (const float v : vs)
        {
            b.SampleBilinearRow(row.data(), x0.data(), weights.data(), int32_t(us.size()), v);
            for (size_t i = 0; i < us.size(); ++i)
                ASSERT_EQ(row[i], b.SampleBilinear(us[i], v)) << us[i] << ", " << v;
        }
    }
}

// Every build of the row kernel this processor runs gives the same pixels as the bound one (checked against
// the single sample above), at every count (the eight, four and one-sample steps and their ends).
TEST(SamplingTest, BilinearRowBuildsAgree)
{
    std::mt19937 rng(11);
    const int32_t width = 41;
    std::vector<uint32_t> rows(size_t(2 * width));
    for (uint32_t& p : rows)
        p = uint32_t(rng());
    std::vector<int32_t> x0(70);
    std::vector<uint32_t> weights(x0.size());
    for (size_t i = 0; i < x0.size(); ++i)
    {
        const uint32_t w = uint32_t(rng()) % 256;
        x0[i] = int32_t(rng() % uint32_t(width - 1));
        weights[i] = w == 0 ? 256u : w == 255 ? 256u << 16 : w << 16 | (255 - w);
    }
    for (const uint32_t vertical : {256u, 256u << 16, 100u << 16 | 155u, 1u << 16 | 254u})
        for (int32_t count = 0; count <= int32_t(x0.size()); ++count)
        {
            std::vector<uint32_t> bound(size_t(count) + 1, 7u);
            BilinearRowPixels(bound.data(), rows.data(), rows.data() + width, x0.data(), weights.data(),
                              count, vertical);
            ASSERT_EQ(bound.back(), 7u) << count; // nothing written past count
            for (int32_t build = 0; build <= int32_t(CurrentKernelBuild()); ++build)
            {
                std::vector<uint32_t> out(size_t(count) + 1, 7u);
                BilinearRowPixels.Build(KernelBuild(build))(out.data(), rows.data(), rows.data() + width,
                                                            x0.data(), weights.data(), count, vertical);
                ASSERT_EQ(out, bound) << "build " << build << ", count " << count;
            }
        }
}

TEST(SamplingTest, StretchCopyGeometry)
{
    const MBitmap source = Ramp(10, 10);
    MBitmap target(MSize{20, 20});
    MRect dest{0, 0, 19, 19};
    const MColor opaque{255, 255, 255, 255};
    target.StretchBltKernelCopy(dest, source, 0, 0, 9, 9, &opaque, 0);
    // Step 9/19: every source column appears twice, the outermost pixels meet.
    EXPECT_EQ(target.Pixel(0, 0), source.Pixel(0, 0));
    EXPECT_EQ(target.Pixel(19, 19), source.Pixel(9, 9));
    EXPECT_EQ(target.Pixel(2, 0), source.Pixel(1, 0));
    EXPECT_EQ(target.Pixel(3, 0), source.Pixel(1, 0));

    MBitmap clipped(MSize{20, 20});
    clipped.SetClipRect(MRect{5, 0, 19, 19});
    MRect d{0, 0, 19, 19};
    const MColor half{255, 255, 255, 128};
    clipped.StretchBltKernelCopy(d, source, 0, 0, 9, 9, &half, 0);
    EXPECT_EQ(d.left, 5);
    EXPECT_EQ(clipped.Pixel(4, 0), Grey(255));              // outside the clip
    EXPECT_EQ(clipped.Pixel(5, 0).b, target.Pixel(5, 0).b); // the picture did not move
    EXPECT_EQ(clipped.Pixel(5, 0).a, 128);                  // ((255 + 1) * 128) >> 8
}

TEST(SamplingTest, Halve)
{
    MBitmap s(MSize{5, 3});
    s.Fill(Grey(10));
    s.Pixel(0, 0) = MColor{100, 0, 0, 255};
    s.Pixel(1, 0) = MColor{200, 0, 0, 255};
    s.Pixel(0, 1) = MColor{0, 0, 0, 255};
    s.Pixel(1, 1) = MColor{50, 0, 0, 0};
    s.Pixel(2, 0) = MColor{1, 2, 3, 0};
    s.Pixel(3, 0) = MColor{9, 9, 9, 0};
    s.Pixel(2, 1) = MColor{9, 9, 9, 0};
    s.Pixel(3, 1) = MColor{9, 9, 9, 0};
    MBitmap h;
    h.Halve(s);
    ASSERT_EQ(h.GetWidth(), 2);
    ASSERT_EQ(h.GetHeight(), 1);
    EXPECT_EQ(h.Pixel(0, 0), (MColor{100, 0, 0, 191})); // alphas 255, 255, 255, 0: weighted by alpha
    EXPECT_EQ(h.Pixel(1, 0), (MColor{1, 2, 3, 0}));     // fully transparent: top-left colour
}

TEST(SamplingTest, ScaleFromAndResize)
{
    const MBitmap source = Ramp(8, 6);
    MBitmap half;
    half.ScaleFrom(source, MSize{4, 3}, 2);
    EXPECT_EQ(half.Pixel(1, 1), (MColor{50, 75, 6, 255})); // box filter, not the stretched kernel

    MBitmap same;
    same.ScaleFrom(source, MSize{8, 6}, 0);
    EXPECT_EQ(same.Pixel(7, 5), source.Pixel(7, 5));

    MBitmap narrow(MSize{1, 3});
    narrow.Fill(Grey(40));
    MBitmap wide;
    wide.ScaleFrom(narrow, MSize{5, 3}, 2); // nearest whatever the quality
    EXPECT_EQ(wide.Pixel(4, 2), Grey(40));

    MBitmap r = Ramp(8, 6);
    r.ClearChanged();
    r.Resize(MSize{8, 6}, 1);
    EXPECT_FALSE(r.IsChanged());
    r.Resize(MSize{16, 12}, 0);
    EXPECT_EQ(r.GetWidth(), 16);
    EXPECT_TRUE(r.IsChanged());
    EXPECT_EQ(r.GetClip(), (MRect{0, 0, 15, 11}));
}
