// The blend operators against the reference table, in both forms, and against pixman for the
// modes it shares.
#include "graphics/raster/MAlphaMask.h"
#include "graphics/raster/MBitmap.h"
#include "graphics/raster/MBlendOperators.h"
#include "graphics/drawer/MAlphaMaskKernels.h"

#include <gtest/gtest.h>
#include <pixman.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <vector>

namespace
{
MColor Rgb(uint8_t r, uint8_t g, uint8_t b, uint8_t a = 255)
{
    return MColor::FromRGBA(r, g, b, a);
}

struct Row
{
    MBlendMode mode;
    MColor full, half; // results at a = 255 and a = 128
};

const MColor kTarget = Rgb(200, 128, 40);
const MColor kColour = Rgb(250, 60, 100);

const Row kTable[] = {
    {MBlendMode::AlphaBlend, Rgb(250, 60, 100), Rgb(224, 93, 69)},
    {MBlendMode::Combine, Rgb(253, 60, 32), Rgb(225, 93, 35)},
    {MBlendMode::Modulate, Rgb(196, 30, 16), Rgb(197, 78, 27)},
    {MBlendMode::Screen, Rgb(254, 158, 125), Rgb(226, 142, 82)},
    {MBlendMode::ModulateScreen, Rgb(240, 93, 32), Rgb(219, 110, 35)},
    {MBlendMode::ScreenModulate, Rgb(207, 93, 107), Rgb(202, 110, 73)},
    {MBlendMode::Color, Rgb(200, 40, 69), Rgb(199, 83, 54)},
    {MBlendMode::ColorWithSaturation, Rgb(200, 48, 76), Rgb(199, 87, 57)},
    {MBlendMode::ColorMulSaturation, Rgb(200, 79, 102), Rgb(199, 103, 70)},
    {MBlendMode::CopyS, Rgb(200, 131, 48), Rgb(199, 129, 43)},
    {MBlendMode::CopyV, Rgb(250, 158, 50), Rgb(224, 142, 44)},
    {MBlendMode::Overlay, Rgb(250, 60, 100), Rgb(224, 93, 69)},
    {MBlendMode::Invert, Rgb(55, 127, 215), Rgb(126, 127, 127)},
    {MBlendMode::Add, Rgb(255, 188, 140), Rgb(255, 158, 90)},
    {MBlendMode::Subtract, Rgb(0, 68, 0), Rgb(75, 98, 0)},
    {MBlendMode::Average, Rgb(225, 94, 70), Rgb(211, 110, 54)},
    {MBlendMode::Min, Rgb(200, 60, 40), Rgb(199, 93, 39)},
    {MBlendMode::Max, Rgb(250, 128, 100), Rgb(224, 127, 69)},
    {MBlendMode::Lighten, Rgb(255, 163, 51), Rgb(255, 163, 51)},
    {MBlendMode::Darken, Rgb(195, 124, 39), Rgb(197, 126, 39)},
    {MBlendMode::Difference, Rgb(50, 0, 60), Rgb(124, 63, 49)},
    {MBlendMode::IncContrast, Rgb(222, 140, 0), Rgb(210, 133, 19)},
    {MBlendMode::DecContrast, Rgb(198, 127, 93), Rgb(198, 127, 66)},
    {MBlendMode::LightenByContrast, Rgb(255, 167, 65), Rgb(255, 145, 49)},
    {MBlendMode::DarkenByContrast, Rgb(198, 0, 0), Rgb(199, 48, 0)},
};

// Point form through the masked-blit kernel: coverage 255, colour alpha 255 (a = 255) or
// 128 (a = ((128 + 1) * 255) >> 8 = 128).
MColor ThroughMaskBlit(MBlendMode mode, uint8_t colourAlpha)
{
    MBitmap target(MSize{1, 1});
    target.Pixel(0, 0) = kTarget;
    MAlphaMask mask;
    mask.SetSize(MSize{1, 1});
    mask.Fill(255);
    MRect dest{0, 0, 0, 0};
    MColor colour = kColour;
    colour.a = colourAlpha;
    kAlphaMaskKernels[size_t(mode)](target, dest, mask, MPoint{}, &colour);
    return target.Pixel(0, 0);
}

// Blit form on a 1 x 1 bitmap: source alpha 255 or 128 with global alpha 255.
MColor ThroughBlit(MBlendMode mode, uint8_t sourceAlpha)
{
    MBitmap target(MSize{1, 1});
    target.Pixel(0, 0) = kTarget;
    MColor source = kColour;
    source.a = sourceAlpha;
    const MColor global{255, 255, 255, 255};
    kBlitOperators[size_t(mode)](global, target, 0, 0, source);
    return target.Pixel(0, 0);
}
} // namespace

TEST(OperatorTest, ReferenceTableInBothForms)
{
    for (const Row& row : kTable)
    {
        SCOPED_TRACE(kBlendModeNames[int(row.mode)]);
        EXPECT_EQ(ThroughMaskBlit(row.mode, 255), row.full);
        EXPECT_EQ(ThroughMaskBlit(row.mode, 128), row.half);
        EXPECT_EQ(ThroughBlit(row.mode, 255), row.full);
        EXPECT_EQ(ThroughBlit(row.mode, 128), row.half);
    }
}

TEST(OperatorTest, EdgeCases)
{
    const auto apply = [](MBlendMode mode, MColor target, MColor colour, uint32_t a) {
        MBitmap b(MSize{1, 1});
        b.Pixel(0, 0) = target;
        kPointOperators[size_t(mode)](colour, b, 0, 0, uint8_t(a));
        return b.Pixel(0, 0);
    };
    const MColor empty = Rgb(1, 2, 3, 0);
    for (int32_t mode = 1; mode < kBlendModeCount; ++mode)
    {
        if (mode == int32_t(MBlendMode::Copy))
            continue;
        SCOPED_TRACE(kBlendModeNames[mode]);
        // Coverage 0 leaves the pixel, except that Overlay and Average fill a pixel of alpha 0.
        EXPECT_EQ(apply(MBlendMode(mode), kTarget, kColour, 0), kTarget);
        const bool fills = mode == int32_t(MBlendMode::Overlay) || mode == int32_t(MBlendMode::Average);
        EXPECT_EQ(apply(MBlendMode(mode), empty, kColour, 0), fills ? Rgb(250, 60, 100, 0) : empty);
    }
    EXPECT_EQ(apply(MBlendMode::Modulate, kTarget, Rgb(255, 255, 255), 255), kTarget);
    EXPECT_EQ(apply(MBlendMode::Modulate, kTarget, Rgb(0, 0, 0), 255), Rgb(0, 0, 0));
    EXPECT_EQ(apply(MBlendMode::Screen, kTarget, Rgb(0, 0, 0), 255), kTarget);
    EXPECT_EQ(apply(MBlendMode::Screen, kTarget, Rgb(255, 255, 255), 255), Rgb(255, 255, 255));
    EXPECT_EQ(apply(MBlendMode::AlphaBlend, Rgb(200, 200, 200), Rgb(200, 200, 200, 128), 255),
              Rgb(199, 199, 199));
    // Combine runs the overlay formula: 128 grey leaves the target, black darkens the dark half.
    EXPECT_EQ(apply(MBlendMode::Combine, Rgb(64, 200, 128), Rgb(128, 128, 128), 255), Rgb(64, 200, 128));
    EXPECT_EQ(apply(MBlendMode::Combine, Rgb(100, 200, 127), Rgb(0, 0, 0), 255), Rgb(0, 144, 0));
    // Overlay accumulates alpha; over alpha 0 it takes the colour.
    EXPECT_EQ(apply(MBlendMode::Overlay, Rgb(0, 0, 0, 200), Rgb(9, 9, 9, 100), 255).a, 255);
    EXPECT_EQ(apply(MBlendMode::Overlay, empty, Rgb(9, 9, 9, 99), 255), Rgb(9, 9, 9, 99));
    EXPECT_EQ(apply(MBlendMode::IncContrast, Rgb(135, 130, 120), Rgb(0, 0, 0), 255), Rgb(255, 178, 8));
    EXPECT_EQ(apply(MBlendMode::DarkenByContrast, kTarget, Rgb(0, 0, 0), 255), Rgb(0, 0, 0));
    EXPECT_EQ(apply(MBlendMode::DarkenByContrast, kTarget, Rgb(255, 255, 255), 255), kTarget);
    EXPECT_EQ(apply(MBlendMode::LightenByContrast, Rgb(0, 1, 200), Rgb(255, 254, 254), 255),
              Rgb(255, 255, 255));
    EXPECT_EQ(apply(MBlendMode::LightenByContrast, Rgb(0, 0, 0), Rgb(254, 254, 254), 255), Rgb(0, 0, 0));
    EXPECT_EQ(apply(MBlendMode::Lighten, Rgb(0, 0, 0), Rgb(255, 255, 255), 255), Rgb(255, 255, 255));
    EXPECT_EQ(apply(MBlendMode::Darken, kTarget, Rgb(0, 0, 0), 255), Rgb(0, 0, 0));
}

namespace
{
// pixman works on premultiplied pixels; over an opaque target its separable modes reduce to
// Mix(d, B(d, s), a), which is what ours compute with truncating >> 8 in place of /255.
struct PixmanCase
{
    MBlendMode mode;
    pixman_op_t op;
    bool opaqueOnly; // ours fold a into the channel: the PDF mode only at a = 255
};

const PixmanCase kPixmanCases[] = {
    {MBlendMode::AlphaBlend, PIXMAN_OP_OVER, false},
    {MBlendMode::Overlay, PIXMAN_OP_OVER, false}, // opaque target: alphas add up to 255
    {MBlendMode::Combine, PIXMAN_OP_OVERLAY, false},
    {MBlendMode::Modulate, PIXMAN_OP_MULTIPLY, false},
    {MBlendMode::Screen, PIXMAN_OP_SCREEN, false},
    {MBlendMode::Min, PIXMAN_OP_DARKEN, false},
    {MBlendMode::Max, PIXMAN_OP_LIGHTEN, false},
    {MBlendMode::Add, PIXMAN_OP_ADD, false},
    {MBlendMode::LightenByContrast, PIXMAN_OP_COLOR_DODGE, true},
    {MBlendMode::DarkenByContrast, PIXMAN_OP_COLOR_BURN, true},
};

// Largest channel difference allowed: ours divide by 256 where pixman divides by 255 and
// pixman's input is premultiplied (rounded) first.
constexpr int kTolerance = 3;
} // namespace

TEST(OperatorTest, AgreesWithPixmanWithinTolerance)
{
    constexpr int kCount = 4096;
    std::mt19937 random(1234);
    std::vector<MColor> targets(kCount), sources(kCount);
    for (int i = 0; i < kCount; ++i)
    {
        targets[i] = MColor::FromWord(uint32_t(random()) | 0xFF000000u);
        sources[i] = MColor::FromWord(uint32_t(random()));
    }
    const MColor global{255, 255, 255, 255};
    for (const PixmanCase& c : kPixmanCases)
    {
        SCOPED_TRACE(kBlendModeNames[int(c.mode)]);
        std::vector<uint32_t> src(kCount), dst(kCount);
        MBitmap ours(MSize{kCount, 1});
        for (int i = 0; i < kCount; ++i)
        {
            MColor s = sources[i];
            if (c.opaqueOnly)
            {
                // Away from the poles where ours are defined apart from the PDF modes (burn
                // of black gives 0 even over white, dodge of white gives 255 even over black).
                s.a = 255;
                for (uint8_t* v : {&s.r, &s.g, &s.b})
                    *v = std::clamp<uint8_t>(*v, 1, 254);
            }
            const auto pre = [a = s.a](uint8_t v) { return uint32_t((v * a + 127) / 255); };
            src[i] = uint32_t(s.a) << 24 | pre(s.r) << 16 | pre(s.g) << 8 | pre(s.b);
            dst[i] = targets[i].Word();
            ours.Pixel(i, 0) = targets[i];
            kBlitOperators[size_t(c.mode)](global, ours, i, 0, s);
        }
        pixman_image_t* srcImage =
            pixman_image_create_bits(PIXMAN_a8r8g8b8, kCount, 1, src.data(), kCount * 4);
        pixman_image_t* dstImage =
            pixman_image_create_bits(PIXMAN_a8r8g8b8, kCount, 1, dst.data(), kCount * 4);
        pixman_image_composite32(c.op, srcImage, nullptr, dstImage, 0, 0, 0, 0, 0, 0, kCount, 1);
        pixman_image_unref(srcImage);
        pixman_image_unref(dstImage);
        int worst = 0;
        for (int i = 0; i < kCount; ++i)
        {
            const MColor theirs = MColor::FromWord(dst[i]), mine = ours.Pixel(i, 0);
            const int diff = std::max({std::abs(theirs.r - mine.r), std::abs(theirs.g - mine.g),
                                       std::abs(theirs.b - mine.b), std::abs(theirs.a - mine.a)});
            worst = std::max(worst, diff);
        }
        EXPECT_LE(worst, kTolerance);
        RecordProperty(kBlendModeNames[int(c.mode)], worst);
    }
}
