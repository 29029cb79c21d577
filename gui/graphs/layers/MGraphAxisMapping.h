#pragma once

// The coordinate mapping of one axis that the graph layers share.
struct MGraphAxisMapping
{
    double offset = 0.0;        // minus the lowest visible coordinate
    double pixelsPerUnit = 1.0; // negative for Y, which grows upwards
    double unitsPerPixel = 1.0;
    double origin = 0.0; // graph-area left edge for X, bottom edge for Y

    double ToPixel(double c) const { return (c + offset) * pixelsPerUnit + origin; }
    double ToCoordinate(double p) const { return (p - origin) * unitsPerPixel - offset; }
    // Maps the axis range lo..hi onto the pixels from..to (from: the pixel of the lowest visible
    // coordinate), over the editor's visible fractions s..e when the layer follows the view.
    void Map(double lo, double hi, bool follow, double s, double e, double from, double to)
    {
        const double start = follow ? lo + s * (hi - lo) : lo;
        const double span = follow ? (e - s) * (hi - lo) : hi - lo;
        offset = -start;
        origin = from;
        pixelsPerUnit = (to - from) / span;
        unitsPerPixel = span / (to - from);
    }
};
