#pragma once

// A style's image for a cursor kind: the bitmap, its hotspot and the alpha below which a pixel
// is transparent. The window system turns it into a system cursor once and keeps that in the
// image's tag table (tag "W3CD").

#include "graphics/raster/MBitmap.h"
#include "windowing/framework/MTagTable.h"

#include <cstdint>

struct MCursorImage
{
    MBitmap bitmap;
    int16_t hotspotX = 0;
    int16_t hotspotY = 0;
    uint8_t alphaThreshold = 50;
    MTagTable<8> tags;
};
