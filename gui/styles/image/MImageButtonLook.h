#pragma once

// The look of the image button, the skin's value display: a parameter's display text over an
// optional nine-slice picture and a bar from the value's centre to the value.

#include "gui/styles/image/MImageLook.h"
#include "gui/styles/image/MTextStyle.h"

class MDrawer;
class MXMLItem;

class MImageButtonLook
{
public:
    struct State
    {
        MSize size;
        MString text;          // the parameter's display text; empty: nothing is drawn
        bool hasValue = false; // the bar needs a value
        double centre = 0;     // normalised centre of the value
        double value = 0;      // normalised value, quantised to its steps
        bool enabled = true;
        double scaleX = 1.0, scaleY = 1.0;
    };

    MImageButtonLook() = default;
    MImageButtonLook(const MImageButtonLook&) = delete;
    MImageButtonLook& operator=(const MImageButtonLook&) = delete;

    // Reads the look; size becomes "size", else the largest image, else (0, 0).
    void Read(MXMLItem& item, MImageSource source, MSize& size);
    void Paint(MDrawer& drawer, const State& state);
    // The bar's columns for a value and centre inside the track (left, right).
    static void BarSpan(double centre, double value, int32_t left, int32_t right, int32_t& from, int32_t& to);

    MTextStyle text;
    MImageSet image, imageDisabled;
    MPoint corner, barCorner, barBorder, barOffset;
    double resize = 1.0;
    uint8_t bitmapAlpha = 255;
    MColor barColor;
    int32_t barRadius = 0;
};
