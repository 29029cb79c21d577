#pragma once

// A picture of the skin ("image" items): one image set, a disabled one and an overall alpha.
// Takes no input: the pointer goes to the control beneath.

#include "graphics/images/MImageRegistry.h"
#include "gui/controls/image/MImageLookTarget.h"
#include "gui/framework/control/MControl.h"

class MImageControl : public MControl, public MImageLookTarget
{
public:
    MImageControl(MControl* parent, const MString& id);

    bool PaintLook(MDrawer& drawer) override;
    void ReadLook(MXMLItem& item, MImageSource source) override;

    MImageSet image;
    MImageSet imageDisabled;
    uint8_t alpha = 255;
    uint8_t disabledAlpha = 30;
};
