#pragma once

// A needle of the skin ("needle" items): a line from a centre point whose direction follows
// the value between the "min" and the "max" direction and whose length is that of the min
// vector, like the pointer of an analogue meter. Takes no input.

#include "graphics/raster/MColor.h"
#include "gui/controls/image/MImageLookTarget.h"
#include "gui/framework/control/MControl.h"

class MTypedValue;

class MImageShape : public MControl, public MImageLookTarget
{
public:
    MImageShape(MControl* parent, const MString& id, MTypedValue* value);

    bool PaintLook(MDrawer& drawer) override;
    // The position is set before: "center", "min" and "max" are read relative to it.
    void ReadLook(MXMLItem& item, MImageSource source) override;
    // The needle's end for a normalised value, in the control's pixels at the zoom.
    MPointF NeedleEnd(double value) const;

    MTypedValue* value;
    MPoint centre, minimum, maximum;
    MColor color = MColor::FromRGBA(0, 0, 0, 255);
    int32_t lineWidth = 1;
    uint8_t disabledAlpha = 30;
};
