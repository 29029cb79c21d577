#pragma once

// What the looks of the image-based controls share beside the text look: reading colour
// adjustments and image sets from a control item, choosing the image set and its opacity
// factor for the enabled state, and the nine-slice picture drawn at the editor's zoom.
//
// The image source is the editor's image map (null: the global images only).

#include "graphics/images/MImageRegistry.h"
#include "graphics/raster/MColor.h"
#include "graphics/raster/MColorizeSettings.h"
#include "graphics/raster/MRect.h"

#include <cstdint>

class MBitmap;
class MDrawer;
class MXMLItem;

using MImageSource = MImageMap*;

namespace MImageLook
{
// Whether the item has the key at all (absent keys keep the fields' values).
bool Has(const MXMLItem& item, const char* key);
// The whole area filled with a colour whose alpha is scaled by the factor (nothing for alpha 0).
void FillBackground(MDrawer& drawer, MSize size, MColor colour, uint8_t factor);
// The colour adjustment keys of an item, from their defaults.
MColorizeSettings ReadColorize(MXMLItem& item);
// The image set the key names (empty text, or no key: an empty set); what the set held goes.
void Load(MImageSet& set, const MXMLItem& item, const char* key, MImageSource source,
          const MColorizeSettings& adjustment);
// The size of the last (largest) variant, (0, 0) for an empty set.
MSize BaseSize(const MImageSet& set);
bool HasImages(const MImageSet& set);

// The set a layer draws and the factor its alpha is scaled by: the normal set at 255 while
// enabled; while disabled the disabled set at 255 when it has images, else the normal set at
// the disabled alpha.
struct Choice
{
    MImageSet* set = nullptr;
    uint8_t factor = 255;
};
Choice Choose(MImageSet& normal, MImageSet& disabled, bool enabled, uint8_t disabledAlpha);

// A whole variant drawn as a nine-slice picture into dest with Stretch layouts and AlphaBlend.
// corner: in pixels of the base (largest) variant; zoom: the factor the base is drawn at. With
// a corner the variant is chosen for the zoomed base width (no halving), else for
// visibleWidth (halving allowed). Returns the scale the drawer used in base pixels
// (the drawer's answer times variant / base width).
struct NineSlice
{
    double scale = 1.0;
    bool drawn = false;
};
NineSlice Paint(MDrawer& drawer, MImageSet& set, MRect dest, MPoint corner, double zoom, int32_t visibleWidth,
                uint8_t alpha);
} // namespace MImageLook
