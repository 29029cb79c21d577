#pragma once

// The look of the image slider: a handle image (with a shadow) moving along a straight track
// or a path of three points, over an optional nine-slice background with a value bar and a
// lit highlight between the value's centre and the value.

#include "gui/styles/image/MImageLook.h"
#include "gui/styles/image/MTextStyle.h"

class MDrawer;
class MXMLItem;

class MImageSliderLook
{
public:
    struct State
    {
        MSize size;
        bool hasValue = false;
        double value = 0.5; // stepped value (0.5 without a value)
        double centre = 0;
        bool enabled = true;
        bool visible = true;
        double scaleX = 1.0, scaleY = 1.0;
    };

    MImageSliderLook() = default;
    MImageSliderLook(const MImageSliderLook&) = delete;
    MImageSliderLook& operator=(const MImageSliderLook&) = delete;

    // Reads the look; size becomes "size" or what the images give. Throws MException "Slider
    // requires size if there are no images." and the required-attribute error for "height".
    void Read(MXMLItem& item, MImageSource source, MSize& size, bool& horizontalDrag);
    // The handle rectangle for a stepped value (0 without a value).
    MRectF GetHandleRect(double value, MSize size, double scaleX, double scaleY) const;
    void Paint(MDrawer& drawer, const State& state);

    MTextStyle text;
    MImageSet handle, handleDisabled, shadow, shadowDisabled;
    MImageSet background, backgroundDisabled, highlight, highlightDisabled;
    uint8_t disabledAlpha = 30;
    uint8_t pathMode = 0;
    uint8_t vertical = 1;
    uint8_t subpixel = 1;
    MPointF pos0, pos1, pos2;
    MPointF halfHandle;
    MColor barColor;
    MColor backgroundColor;
    MPoint bgSmaller, bgShift;
    int32_t border = 0;
    MPoint bgCorner;
    int32_t start = 0;
    uint8_t shadowAlpha = 128;
    uint8_t highlightAlpha = 255;
    uint8_t bitmapAlpha = 255;
    uint8_t bitmapAlphaBackground = 255;
};
