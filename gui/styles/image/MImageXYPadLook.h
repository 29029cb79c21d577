#pragma once

// The look of the image XY pad: a fill, a nine-slice background and a handle image centred on
// the position of the two values. The XY pad base maps the values to the position inside the
// pad area, which this look insets by the handle's half extent.

#include "gui/styles/image/MImageLook.h"

class MDrawer;
class MXMLItem;

class MImageXYPadLook
{
public:
    struct State
    {
        MSize size;
        bool enabled = true;
        double scaleX = 1.0, scaleY = 1.0;
    };

    MImageXYPadLook() = default;
    MImageXYPadLook(const MImageXYPadLook&) = delete;
    MImageXYPadLook& operator=(const MImageXYPadLook&) = delete;

    // Throws "No images are available for an XY pad." without a handle image; "size" is
    // required. circle: the base's circle mode, read and written back.
    void Read(MXMLItem& item, MImageSource source, MSize& size, bool& circle);
    // The fill and the background.
    void PaintBackground(MDrawer& drawer, const State& state);
    // The half extent of the handle at the zoom, kept for the pad area.
    MPoint UpdateHalfExtent(double scaleX, double scaleY);
    // The pad area inset by the half extent.
    MRect InsetPadArea(MRect area) const;
    // The handle centred on (cx, cy).
    void PaintHandle(MDrawer& drawer, const State& state, MPoint centre);

    MImageSet handle, handleDisabled, background, backgroundDisabled;
    uint8_t disabledAlpha = 30;
    MColor backgroundColor;
    MColor lineColor = MColor::FromRGBA(0, 0, 0, 255);
    MPoint corner, border;
    MSize handleSize{1, 1};
    double resize = 1.0, resizeBackground = 1.0;
    uint8_t coloredLines = 1, paintLines = 0, bitmapAlpha = 255, bitmapAlphaBackground = 255;
    MPoint halfExtent;
};
