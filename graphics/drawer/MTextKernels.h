#pragma once

// The text kernel family: one kernel per blend mode, each laying the text out with
// MTextLayout and painting every glyph's cached coverage mask with the masked-blit kernel of
// the same mode (mask position (0, 0), a fresh colour word per glyph). Glyphs are painted in
// layout order, each over the ones before. The layout rectangle is no clip: the target's
// clip rectangle cuts the glyphs.

#include "core/text/MString.h"
#include "graphics/raster/MBlendMode.h"
#include "graphics/raster/MColor.h"
#include "graphics/raster/MRect.h"

#include <array>
#include <cstdint>

class MBitmap;
class MFont;

using MTextKernel = void (*)(MBitmap& target, const MRect* rect, const MString& text, MFont& font,
                             uint8_t flags, const MColor* colour);

// Indexed by mode; entry 0 (None) is null.
extern const std::array<MTextKernel, kBlendModeCount> kTextKernels;
