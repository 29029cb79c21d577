#pragma once

// How an image-based control's images are recoloured when they load: a colourising colour
// and brightness, contrast, saturation and hue adjustments (applied by MBitmap::Colorize).
// Stored in a look description under the keys below; only values that differ from their
// defaults are written.

#include "graphics/raster/MColor.h"

#include <cstdint>

struct MStoreContext;

class MColorizeSettings
{
public:
    bool enable = false;
    MColor colour = MColor::FromRGBA(128, 0, 0, 255);
    double brightness = 0;
    double contrast = 1;
    double saturation = 0;
    double hue = 0;
    bool colourizeSaturation = false;
    bool colourizeBrightness = false;
    int32_t algorithm = 0; // "Full brightness", "Linear brightness", "Brightness only saturated"

    // Store and load in one: saves when the context's save flag is set, else loads (a missing
    // key gives the default).
    void Read(const MStoreContext& context);
    // Equal records give equal keys; adjusted images are cached under "name#key".
    MString GetKey() const;
    // True when the numbers differ from their defaults (by at least 1e-10).
    bool HasAdjustment() const;
    // Enabled and changing something: a visible colour or an adjustment.
    bool IsActive() const;

    static const char* AlgorithmName(int32_t algorithm);
};
