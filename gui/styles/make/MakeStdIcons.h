#pragma once

// The standard icons and cursor images of the built-in style, drawn by the generator.

#include "graphics/raster/MAlphaMask.h"
#include "graphics/raster/MBitmap.h"

#include <cstdint>

constexpr int32_t kStdIconCount = 138;
constexpr int32_t kStdCursorCount = 16;

// Icon index (the standard icon keyword order) as coverage, side x side pixels.
void MakeStdIcon(int32_t index, int32_t side, MAlphaMask& icon);
// Cursor kind 0..15 at oversampling 2: black with a white rim, the hot spot at the style's
// point for the kind.
MBitmap MakeStdCursor(int32_t kind);
