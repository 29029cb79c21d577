#pragma once

// An image knob that is clicked rather than dragged: two states (value below or from one
// half), each with its own picture and text. Without texts it paints as an image knob. A
// click (the release of the left button) posts clickedEvent with the point; classes deriving
// from it (the preset name display) override OnClick and call it first.

#include "gui/controls/image/MImageKnob.h"

class MImageTextButton : public MImageKnob
{
public:
    MImageTextButton(MControl* parent, const MString& id, MTypedValue* value, bool ownsValue = false);

    bool PaintLook(MDrawer& drawer) override;
    int32_t OnEvent(MInputEvent& event) override;
    int32_t GetCursor(MPoint point, MCursorImage** image) override;
    // The knob's reader, then a frame height of "height" or half the strip's height.
    void ReadLook(MXMLItem& item, MImageSource source) override;
    // The point in control coordinates; posts clickedEvent (value1 x, value2 y).
    virtual void OnClick(MPoint point);

    int8_t corner = 0;
    MImageSet offImage, onImage;
    MString offText, onText;
    MColor onColor = MColor::FromRGBA(255, 255, 255, 255);
    double resize = 1.0;
    MTwoValueEvent clickedEvent;
};
