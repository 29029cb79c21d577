// The AlphaBlend masked blit over a 1600 x 1280 target beside pixman's equivalent composite
// (a solid colour OVER through an a8 mask into a8r8g8b8) in the same run; ratio = ours /
// pixman. Masks: "discs" (glyph-like: mostly 0 and 255 with soft edges) and "ramp" (every
// pixel partly covered).
//
// The AlphaBlend bitmap blits over the same target beside pixman's OVER composite of an
// a8r8g8b8 picture with the same transform, repeat and filter: the plain blit (identity),
// the pattern blit (a 64 x 64 tile repeated) and the stretched blit (a 400 x 320 picture
// scaled up four times, bilinear). Pictures: "opaque" or "alpha" (every alpha value);
// pixman gets them premultiplied and the global alpha as a solid mask.
#include "AnchorRatio.h"

#include "graphics/raster/MAlphaMask.h"
#include "graphics/raster/MBitmap.h"
#include "graphics/drawer/MAlphaMaskKernels.h"
#include "graphics/drawer/MBlitKernels.h"

#include <pixman.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
constexpr int32_t kWidth = 1600, kHeight = 1280;

void MakeMask(MAlphaMask& mask, int64_t kind)
{
    mask.SetSize(MSize{kWidth, kHeight});
    if (kind == 0)
    {
        mask.Fill(0);
        for (int32_t y = 20; y < kHeight; y += 40)
            for (int32_t x = 20 + (y / 40 % 2) * 20; x < kWidth; x += 40)
                mask.FillDisc(MPoint{x, y}, 14, 255);
    }
    else
        for (int32_t y = 0; y < kHeight; ++y)
            for (int32_t x = 0; x < kWidth; ++x)
                mask.At(x, y) = uint8_t(x * 3 + y * 5);
}

void BM_AlphaMaskBlend(benchmark::State& state)
{
    MAlphaMask mask;
    MakeMask(mask, state.range(0));
    const MColor colour{40, 120, 220, uint8_t(state.range(1))};
    MBitmap target(MSize{kWidth, kHeight});
    target.Fill(MColor{90, 80, 70, 255});

    // pixman: premultiplied solid colour, its own copy of mask and target.
    const auto pre = [a = colour.a](uint8_t v) { return uint16_t((v * a + 127) / 255 * 257); };
    const pixman_color_t solid{pre(colour.r), pre(colour.g), pre(colour.b), uint16_t(colour.a * 257)};
    pixman_image_t* source = pixman_image_create_solid_fill(&solid);
    const int32_t maskStride = (kWidth + 3) & ~3;
    std::vector<uint32_t> maskBits(size_t(maskStride) * kHeight / 4);
    for (int32_t y = 0; y < kHeight; ++y)
        std::memcpy(reinterpret_cast<uint8_t*>(maskBits.data()) + size_t(y) * maskStride, mask.Row(y),
                    kWidth);
    pixman_image_t* maskImage =
        pixman_image_create_bits(PIXMAN_a8, kWidth, kHeight, maskBits.data(), maskStride);
    std::vector<uint32_t> targetBits(size_t(kWidth) * kHeight, 0xFF465064u);
    pixman_image_t* dest =
        pixman_image_create_bits(PIXMAN_a8r8g8b8, kWidth, kHeight, targetBits.data(), kWidth * 4);

    const auto ours = [&] {
        MRect r{0, 0, kWidth - 1, kHeight - 1};
        kAlphaMaskKernels[size_t(MBlendMode::AlphaBlend)](target, r, mask, MPoint{}, &colour);
        benchmark::ClobberMemory();
    };
    const auto anchor = [&] {
        pixman_image_composite32(PIXMAN_OP_OVER, source, maskImage, dest, 0, 0, 0, 0, 0, 0, kWidth, kHeight);
        benchmark::ClobberMemory();
    };
    for (auto _ : state)
        ours();
    ReportAnchorRatio(state, ours, anchor);
    state.SetLabel(state.range(0) == 0 ? "discs" : "ramp");
    pixman_image_unref(dest);
    pixman_image_unref(maskImage);
    pixman_image_unref(source);
}
} // namespace

// Arguments: mask (0 discs, 1 ramp), colour alpha.
BENCHMARK(BM_AlphaMaskBlend)->ArgsProduct({{0, 1}, {255, 160}})->Unit(benchmark::kMillisecond);

namespace
{
enum BlitKind : int64_t
{
    Plain,
    Pattern,
    Stretched
};

void MakePicture(MBitmap& picture, MSize size, bool withAlpha)
{
    picture.SetSize(size);
    for (int32_t y = 0; y < size.height; ++y)
        for (int32_t x = 0; x < size.width; ++x)
            picture.Pixel(x, y) = MColor{uint8_t(x * 7), uint8_t(y * 3), uint8_t(x + y),
                                         withAlpha ? uint8_t(x * 5 + y * 11) : uint8_t(255)};
}

void BM_BitmapBlit(benchmark::State& state)
{
    const auto kind = BlitKind(state.range(0));
    const bool withAlpha = state.range(1) != 0;
    const uint8_t alpha = uint8_t(state.range(2));
    MBitmap picture;
    MakePicture(picture,
                kind == Plain     ? MSize{kWidth, kHeight}
                : kind == Pattern ? MSize{64, 64}
                                  : MSize{400, 320},
                withAlpha);
    MBitmap target(MSize{kWidth, kHeight});
    target.Fill(MColor{90, 80, 70, 255});
    const MColor colour{255, 255, 255, alpha};

    std::vector<uint32_t> pictureBits(size_t(picture.GetWidth()) * picture.GetHeight());
    for (size_t i = 0; i < pictureBits.size(); ++i)
    {
        const MColor p = picture.GetPixels()[i];
        const auto pre = [a = p.a](uint8_t v) { return uint32_t((v * a + 127) / 255); };
        pictureBits[i] = uint32_t(p.a) << 24 | pre(p.r) << 16 | pre(p.g) << 8 | pre(p.b);
    }
    pixman_image_t* source = pixman_image_create_bits(
        PIXMAN_a8r8g8b8, picture.GetWidth(), picture.GetHeight(), pictureBits.data(), picture.GetWidth() * 4);
    if (kind == Pattern)
        pixman_image_set_repeat(source, PIXMAN_REPEAT_NORMAL);
    if (kind == Stretched)
    {
        // Destination pixel x samples source (x * 399 / 1599): outermost onto outermost.
        pixman_transform_t transform;
        pixman_transform_init_scale(&transform, pixman_double_to_fixed(399.0 / (kWidth - 1)),
                                    pixman_double_to_fixed(319.0 / (kHeight - 1)));
        pixman_image_set_transform(source, &transform);
        pixman_image_set_filter(source, PIXMAN_FILTER_BILINEAR, nullptr, 0);
        pixman_image_set_repeat(source, PIXMAN_REPEAT_PAD);
    }
    const pixman_color_t maskColour{0, 0, 0, uint16_t(alpha * 257)};
    pixman_image_t* mask = alpha == 255 ? nullptr : pixman_image_create_solid_fill(&maskColour);
    std::vector<uint32_t> targetBits(size_t(kWidth) * kHeight, 0xFF465064u);
    pixman_image_t* dest =
        pixman_image_create_bits(PIXMAN_a8r8g8b8, kWidth, kHeight, targetBits.data(), kWidth * 4);

    const MRect whole{0, 0, kWidth - 1, kHeight - 1};
    const auto ours = [&] {
        MRect r = whole;
        const size_t mode = size_t(MBlendMode::AlphaBlend);
        if (kind == Plain)
            kBitBltKernels[mode](target, r, picture, MPoint{}, &colour);
        else if (kind == Pattern)
            kPatBltKernels[mode](target, r, picture, MRect{0, 0, 63, 63}, &colour, MPoint{});
        else
            kStretchBltKernels[mode](target, r, picture, 0, 0, 399, 319, &colour, 1);
        benchmark::ClobberMemory();
    };
    const auto anchor = [&] {
        pixman_image_composite32(PIXMAN_OP_OVER, source, mask, dest, 0, 0, 0, 0, 0, 0, kWidth, kHeight);
        benchmark::ClobberMemory();
    };
    for (auto _ : state)
        ours();
    ReportAnchorRatio(state, ours, anchor);
    state.SetLabel(std::string(kind == Plain     ? "plain"
                               : kind == Pattern ? "pattern"
                                                 : "stretched") +
                   (withAlpha ? " alpha" : " opaque"));
    pixman_image_unref(dest);
    if (mask)
        pixman_image_unref(mask);
    pixman_image_unref(source);
}
} // namespace

// Arguments: blit (0 plain, 1 pattern, 2 stretched), picture with alpha, global alpha.
BENCHMARK(BM_BitmapBlit)
    ->ArgsProduct({{Plain, Pattern, Stretched}, {0, 1}, {255, 160}})
    ->Unit(benchmark::kMillisecond);
