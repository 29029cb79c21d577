#pragma once

// A fixed text of the skin ("text" items) in the text look; takes no input.

#include "gui/controls/image/MImageLookTarget.h"
#include "gui/framework/control/MControl.h"
#include "gui/styles/image/MTextStyle.h"

class MImageText : public MControl, public MImageLookTarget
{
public:
    MImageText(MControl* parent, const MString& id);

    bool PaintLook(MDrawer& drawer) override;
    // "size" is required.
    void ReadLook(MXMLItem& item, MImageSource source) override;

    MTextStyle textStyle;
    MString text; // prepared at reading
};
