#pragma once

// The mapping every EQ layer shares: an axis range lo..hi onto the pixels from..to, over the
// editor's visible fractions s..e when the layer follows the view.

#include "gui/graphs/layers/MGraphValueMarker.h"

inline void MapEqAxis(MGraphAxisMapping& map, double lo, double hi, bool follow, double s, double e,
                      double from, double to)
{
    const double start = follow ? lo + s * (hi - lo) : lo;
    const double span = follow ? (e - s) * (hi - lo) : hi - lo;
    map.offset = -start;
    map.origin = from;
    map.pixelsPerUnit = (to - from) / span;
    map.unitsPerPixel = span / (to - from);
}
