#pragma once

// Runs of pixels through one mode's operator, for the span walks: MBlitSpan<Mode>::Run with
// bitmap pixels as the source (blit form). AlphaBlend, the mode of nearly every image, runs
// through a vector kernel with the same arithmetic as its operator.

#include "graphics/raster/MBlendOperators.h"
#include "kernels/pixels/AlphaBlendSpan.h"

template <MBlendMode Mode> struct MBlitSpan
{
    static void Run(MColor* target, const MColor* source, int32_t count, uint8_t globalAlpha)
    {
        for (int32_t i = 0; i < count; ++i)
            MBlendOperatorFor<Mode>::Apply(target[i], source[i], MBlend::BlitAlpha(source[i], globalAlpha));
    }
};

template <> struct MBlitSpan<MBlendMode::AlphaBlend>
{
    static void Run(MColor* target, const MColor* source, int32_t count, uint8_t globalAlpha)
    {
        BlendPixelsOver(reinterpret_cast<uint32_t*>(target), reinterpret_cast<const uint32_t*>(source), count,
                        globalAlpha);
    }
};
