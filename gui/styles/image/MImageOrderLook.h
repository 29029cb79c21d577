#pragma once

// The look of the image order control: the item list it reads from its item ("items" with
// optional "itemcolors", or "count" frames of an image strip), and how one item is painted, a
// coloured rounded box with its text or the item's frame of the strip. The order control base
// lays the items out and reorders them.

#include "gui/styles/image/MImageLook.h"
#include "gui/styles/image/MTextStyle.h"

#include <vector>

class MDrawer;
class MXMLItem;

class MImageOrderLook
{
public:
    static constexpr int32_t kMaxItems = 12;
    struct Entry
    {
        MString text;
        MColor colour;
    };
    struct ItemState
    {
        MRect rect;
        int32_t index = 0;
        int32_t count = 1; // items in the control
        MString caption;
        MColor colour;
        bool active = true;
        uint8_t itemAlpha = 160; // the base's alpha for this item (dragged or not)
        bool enabled = true;
        double scaleX = 1.0, scaleY = 1.0;
    };

    MImageOrderLook() = default;
    MImageOrderLook(const MImageOrderLook&) = delete;
    MImageOrderLook& operator=(const MImageOrderLook&) = delete;

    // Steps up to the items: "vertical", "size" (required), the disabled alpha, the two item
    // alphas, the images, the text look and "round" (without images).
    void ReadKeys(MXMLItem& item, MImageSource source);
    // The items of the look. Throws "Unusable number of items for order control." for fewer
    // than 2 or more than 12 (texts and strip frames alike) and "Incorrect number of item
    // colors for order control.".
    std::vector<Entry> ReadItems(const MXMLItem& item) const;
    // The generated colour of item i: hue (i * 47) ^ 255, saturation and value 128, opaque.
    static MColor ItemColour(int32_t index);
    void PaintItem(MDrawer& drawer, const ItemState& item);

    MTextStyle text;
    MImageSet image, imageDisabled;
    uint8_t disabledAlpha = 30;
    int32_t round = 0;
    bool vertical = false;
    MSize size;
    int32_t itemAlpha = 160, itemAlphaDragged = 160;
};
