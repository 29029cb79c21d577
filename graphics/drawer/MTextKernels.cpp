/*
 * Draws text by letting MDrawGlyphs place the glyphs and handing each mask to the alpha mask
 * kernel of the same blend mode.
 */
#include "graphics/drawer/MTextKernels.h"

#include "graphics/drawer/MAlphaMaskKernels.h"
#include "graphics/raster/MAlphaMask.h"
#include "graphics/raster/MBlendOperators.h"
#include "graphics/text/MTextLayout.h"

namespace
{
// Every mode runs the same layout; only the mask kernel differs.
template <MBlendMode Mode> struct TextKernel
{
    static void Run(MBitmap& target, const MRect* rect, const MString& text, MFont& font, uint8_t flags,
                    const MColor* colour)
    {
        MDrawGlyphs(*rect, text, font, flags, [&](const MRect& place, const MAlphaMask& mask) {
            MRect glyph = place; // the mask kernel clips it
            const MColor word = *colour;
            // The mask table is read when a glyph is drawn, not when kTextKernels is built, so the
            // initialisation order of the two tables does not matter.
            kAlphaMaskKernels[size_t(Mode)](target, glyph, mask, MPoint{0, 0}, &word);
        });
    }
    static constexpr MTextKernel kFunction = &Run;
};
} // namespace

const std::array<MTextKernel, kBlendModeCount> kTextKernels = MakeBlendTable<MTextKernel, TextKernel>();
