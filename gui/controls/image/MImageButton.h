#pragma once

// The skin's value display ("units" items): a parameter's display text over an optional
// picture and value bar, dragged like any drag value control to change the parameter.

#include "gui/controls/image/MImageLookTarget.h"
#include "gui/controls/values/MDragValueControl.h"
#include "gui/styles/image/MImageButtonLook.h"

class MParameter;

class MImageButton : public MDragValueControl, public MImageLookTarget
{
public:
    // Edits the parameter's own value; each gesture is one edit pair for the host.
    MImageButton(MControl* parent, const MString& id, MParameter* parameter);

    bool PaintLook(MDrawer& drawer) override;
    void ReadLook(MXMLItem& item, MImageSource source) override;

    MImageButtonLook look;
    MParameter* parameter;
};
