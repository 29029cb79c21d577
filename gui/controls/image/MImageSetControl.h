#pragma once

// An invisible click area of the skin ("set" items): a left press sets the target parameter
// to a fixed value, "ratio" (normalised) or the parameter's reading of "value", as one edit
// gesture for the host.

#include "gui/controls/image/MImageLookTarget.h"
#include "gui/framework/control/MControl.h"

class MParameter;

class MImageSetControl : public MControl, public MImageLookTarget
{
public:
    MImageSetControl(MControl* parent, const MString& id, MParameter* target);

    bool PaintLook(MDrawer& drawer) override;
    int32_t OnEvent(MInputEvent& event) override;
    int32_t GetCursor(MPoint point, MCursorImage** image) override;
    // "value" and "size" are required.
    void ReadLook(MXMLItem& item, MImageSource source) override;

    MParameter* target;
    MString valueText;
    double ratio = -1.0;
};
