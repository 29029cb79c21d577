#include "graphics/drawer/MTextKernels.h"

#include "graphics/raster/MAlphaMask.h"
#include "graphics/raster/MBlendOperators.h"
#include "graphics/text/MFont.h"
#include "graphics/text/MTextLayout.h"
#include "graphics/drawer/MAlphaMaskKernels.h"

namespace
{
// Every mode runs the same layout; only the mask kernel differs.
template <MBlendMode Mode> struct TextKernel
{
    static void Run(MBitmap& target, const MRect* rect, const MString& text, MFont& font, uint8_t flags,
                    const MColor* colour)
    {
        if (!font.GetFace())
            return;
        MTextStringSource source(text, &font);
        MTextLayout layout;
        layout.Begin(*rect, &source, flags);
        MTextCell cell;
        while (layout.NextGlyph(cell))
        {
            if (!cell.mask)
                continue;
            MRect glyph{cell.maskX, cell.maskY, int32_t(int64_t(cell.maskX) + cell.mask->GetWidth() - 1),
                        int32_t(int64_t(cell.maskY) + cell.mask->GetHeight() - 1)};
            const MColor word = *colour;
            kAlphaMaskKernels[size_t(Mode)](target, glyph, *cell.mask, MPoint{0, 0}, &word);
        }
    }
    static constexpr MTextKernel kFunction = &Run;
};
} // namespace

const std::array<MTextKernel, kBlendModeCount> kTextKernels = MakeBlendTable<MTextKernel, TextKernel>();
