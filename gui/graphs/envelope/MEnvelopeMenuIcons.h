#pragma once

// The pictures of the envelope point types that the envelope menu shows in its curvature
// selector: each a 48 x 48 coverage mask of the segment's shape rising from the lower left to
// the upper right corner (3 pixels of margin), drawn with an anti-aliased line and disc that
// add coverage and saturate at 255.

#include "graphics/captions/MCaption.h"
#include "graphics/raster/MAlphaMask.h"
#include "graphics/raster/MRect.h"

#include <cstdint>

class MButton;
class MCheckBox;
class MControl;

// One icon and the pen that its strokes move.
struct EnvelopeMenuIcon
{
    MAlphaMask mask;
    MPointF pen;
};

// An anti-aliased line between two points, clipped to the mask's clip rectangle; coverage
// (level + 1) * weight >> 8 is added to each pixel, saturating.
void AddMaskLine(MAlphaMask& mask, MPointF from, MPointF to, uint8_t level);
// A filled anti-aliased disc, clipped and added the same way.
void AddMaskDisc(MAlphaMask& mask, MPoint centre, int32_t radius, uint8_t level);
// Sizes, clears and draws the picture of point type 0..12 into the icon.
void DrawCurvatureIcon(EnvelopeMenuIcon& icon, int32_t type);

// A caption of a text and a mask image drawn in a style colour (imagePosition: 0 right, 1 left,
// 2 below, 3 above the text).
MCaptionRef CaptionFromTextAndMask(const MString& text, MAlphaMask* mask, int32_t colourIndex, int32_t imagePosition);
// A push button whose caption is a bold title over a description, aligned left.
MButton* CreateDescribedButton(MControl* parent, const MString& id, const MString& title, const MString& description);
// A check box whose caption is a bold title over a description, bound to state.
MCheckBox* CreateDescribedCheckBox(MControl* parent, const MString& id, const MString& title,
                                   const MString& description, uint8_t* state);
