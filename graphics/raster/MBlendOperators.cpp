/*
 * Instantiates the point and blit function tables for the drawing modes. Each entry works out the
 * effective alpha, then runs its mode's operator on the one target pixel.
 */
#include "graphics/raster/MBlendOperators.h"

#include "graphics/raster/MBitmap.h"

namespace
{
template <MBlendMode Mode> struct PointEntry
{
    static void Apply(const MColor& colour, MBitmap& target, int32_t x, int32_t y, uint8_t coverage)
    {
        MBlendOperatorFor<Mode>::Apply(target.Pixel(x, y), colour, MBlend::PointAlpha(colour, coverage));
    }
    static constexpr MPointOperator kFunction = &Apply;
};

template <MBlendMode Mode> struct BlitEntry
{
    static void Apply(const MColor& globalAlpha, MBitmap& target, int32_t x, int32_t y, MColor& source)
    {
        // The caller's source pixel is overwritten with the effective alpha, so pass a scratch
        // copy; blitting it again would apply the global alpha twice.
        source.a = uint8_t(MBlend::BlitAlpha(source, globalAlpha.a));
        MBlendOperatorFor<Mode>::Apply(target.Pixel(x, y), source, source.a);
    }
    static constexpr MBlitOperator kFunction = &Apply;
};
} // namespace

const std::array<MPointOperator, kBlendModeCount> kPointOperators =
    MakeBlendTable<MPointOperator, PointEntry>();
const std::array<MBlitOperator, kBlendModeCount> kBlitOperators = MakeBlendTable<MBlitOperator, BlitEntry>();
