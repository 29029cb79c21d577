#pragma once

// What the image switch adds to the image knob's look: the rectangle mode (one rounded
// rectangle per position), clickable item rectangles, the click behaviour keys and the pixel
// hit test that lets clicks on transparent parts of the strip fall through; and the position
// arithmetic of its clicks. The switch paints its strip through the knob look.

#include "core/containers/MArray.h"
#include "gui/styles/image/MImageKnobLook.h"

class MDrawer;
class MXMLItem;

class MImageSwitchLook
{
public:
    struct Item
    {
        double value = 0;
        MRect rect; // unscaled control coordinates, inclusive
    };

    // The switch's own keys, read after the knob's; the item sub-items need "value", "pos" and
    // "size" (the settings tree's error).
    void Read(MXMLItem& item, MImageKnobLook& knob, MSize& size);
    // Rect mode: one rounded rectangle per position, c the position value.
    void PaintRects(MDrawer& drawer, int32_t positions, MSize size, double c, double scaleX) const;
    // Whether a press at the point (control pixels) counts.
    bool HitTest(MImageKnobLook& knob, MPoint point, MSize size) const;
    // The item whose rectangle holds the point at the zoom, -1 for none.
    int32_t FindItem(MPoint point, double scaleX, double scaleY) const;

    // The normalised value one step on from v among n positions (step n - 1: one back).
    static double Step(double v, int32_t positions, int32_t step);
    // The position under a point: o along the axis, f = min(n - 1, trunc(n * o)) / (n - 1).
    double Under(MPoint point, MSize size, int32_t positions) const;

    uint8_t alpha0 = 255, alpha1 = 255;
    uint8_t minClickAlpha = 0;
    int32_t spacing = 0;
    uint8_t clickSwitch = 1;
    uint8_t arrows = 0;
    uint8_t vertical = 0;
    uint8_t rectEnable = 0;
    MColor rectColor0 = MColor::FromRGBA(255, 255, 255, 255),
           rectColor1 = MColor::FromRGBA(255, 255, 255, 255);
    uint8_t rectFilled0 = 1, rectFilled1 = 1;
    int32_t rectRound = 0;
    MArray<Item> items;
};
