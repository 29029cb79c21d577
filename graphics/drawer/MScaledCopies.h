#pragma once

// Scaled copies of images that do not change: a stretched blit with a source rectangle and
// size is resampled once into a copy the source image keeps (one of its cache slots, so the
// copy goes with the image), and from then on blitted 1:1. Skin images scaled to the window's
// zoom are the case: resampling them on every paint is most of a repaint's time. The copy is
// made on the second request at a size and version: the first paint at a new size (each step
// of a resize drag) walks once, as a painter without copies does, and a changing picture is
// never copied.
//
// The copy holds the samples the stretched walk makes over the whole destination and the 1:1
// blit applies the same operator, so the pixels are the ones the unclipped stretched blit
// writes; a clip that cuts its left or top edge takes the copy's sub-rectangle, so a partial
// repaint matches the whole paint around it. Pictures that change between paints (their
// version moves) are never copied. A few copies per image, each of bounded size; a lock guards
// them, so drawers on two GUI threads may share an image. Never used on the audio thread.

#include "graphics/raster/MColor.h"
#include "graphics/raster/MRect.h"

#include <cstdint>

class MBitmap;

// Draws the stretched blit from a scaled copy and returns true, or returns false when the
// caller is to draw it itself (first request, a changing image, a size beyond the bound, a
// mode whose 1:1 form differs). dest and sourceRect as the stretched blit's kernel takes them.
bool MBlitFromScaledCopy(MBitmap& target, const MRect& dest, const MBitmap& source, const MRect& sourceRect,
                         const MColor& colour, int32_t mode);
