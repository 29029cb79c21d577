/*
 * Pairs each blend mode with its keyword and turns a keyword back into the mode's number by a
 * linear search of the table. Position in the table is the only link between a name and its mode.
 */
#include "graphics/raster/MBlendMode.h"

#include <strings.h>

// The order must follow MBlendMode, or a name would select another mode. A new mode needs its
// entry here and a higher kBlendModeCount together: a missing string leaves a null pointer that
// the search would hand to strcasecmp.
const char* const kBlendModeNames[kBlendModeCount] = {"None",
                                                      "AlphaBlend",
                                                      "Combine",
                                                      "Modulate",
                                                      "Screen",
                                                      "ModulateScreen",
                                                      "ScreenModulate",
                                                      "Color",
                                                      "ColorWithSaturation",
                                                      "ColorMulSaturation",
                                                      "CopyS",
                                                      "CopyV",
                                                      "Copy",
                                                      "Overlay",
                                                      "Invert",
                                                      "Add",
                                                      "Subtract",
                                                      "Average",
                                                      "Min",
                                                      "Max",
                                                      "Lighten",
                                                      "Darken",
                                                      "Difference",
                                                      "IncContrast",
                                                      "DecContrast",
                                                      "LightenByContrast",
                                                      "DarkenByContrast"};

// The name must not be null and has to match in full: "alphablend" gives 1, "Alpha" gives -1.
// "None" is found and gives 0; IsDrawingBlendMode refuses both 0 and -1.
int32_t LookupBlendMode(const char* name)
{
    for (int32_t i = 0; i < kBlendModeCount; ++i)
        if (strcasecmp(name, kBlendModeNames[i]) == 0)
            return i;
    return -1;
}
