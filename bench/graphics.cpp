// The AlphaBlend masked blit over a 1600 x 1280 target beside pixman's equivalent composite
// (a solid colour OVER through an a8 mask into a8r8g8b8) in the same run; ratio = ours /
// pixman. Masks: "discs" (glyph-like: mostly 0 and 255 with soft edges) and "ramp" (every
// pixel partly covered).
#include "AnchorRatio.h"

#include "graphics/MAlphaMask.h"
#include "graphics/MBitmap.h"
#include "graphics/drawer/MAlphaMaskKernels.h"

#include <pixman.h>

#include <cstring>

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
