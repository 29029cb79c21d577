#pragma once

// The look of the image menu, the skin's drop-down selector: the current item's text over a
// nine-slice picture, with optional arrows; and its click zones (previous, next, the menu).

#include "gui/styles/image/MImageLook.h"
#include "gui/styles/image/MTextStyle.h"

class MDrawer;
class MXMLItem;

class MImageMenuLook
{
public:
    struct State
    {
        MSize size;
        MString text; // the value's display text
        bool enabled = true;
        bool visible = true;
        double scaleX = 1.0, scaleY = 1.0;
    };

    MImageMenuLook() = default;
    MImageMenuLook(const MImageMenuLook&) = delete;
    MImageMenuLook& operator=(const MImageMenuLook&) = delete;

    // Without images "size" is required (the settings tree's error).
    void Read(MXMLItem& item, MImageSource source, MSize& size);
    void Paint(MDrawer& drawer, const State& state);
    // A press at a point of the control: -1 the previous item, +1 the next, 0 the menu.
    int32_t Zone(MPoint point, MSize size, double scaleX, double scaleY) const;
    // Over the arrow zones the link cursor (4), else the arrow (0).
    int32_t Cursor(MPoint point, MSize size, double scaleX, double scaleY) const;
    // The text shown for a display text (the category cut off with hidecategory).
    MString ShownText(const MString& text) const;

    MTextStyle text;
    int32_t arrowWidth = 0;
    int32_t arrowHeight = 0;
    MImageSet image, imageDisabled;
    MColor backgroundColor;
    MPoint corner, contentCorner;
    double resize = 1.0;
    uint8_t disabledAlpha = 30;
    uint8_t bitmapAlpha = 255;
    uint8_t showArrows = 0;
    uint8_t clickSwitch = 0;
    uint8_t hideCategory = 0;
    MColor arrowColor = MColor::FromRGBA(255, 255, 255, 255);
    MColor arrowFillColor = MColor::FromRGBA(255, 255, 255, 255);
    int32_t arrowX = 0, arrowW = 0, arrowH = 0;
};
