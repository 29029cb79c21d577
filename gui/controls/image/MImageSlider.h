#pragma once

// The skin's sliders: a drag value control (at half the knob's drag speed) painted by the
// image slider look. Drags change the value by the pointer's movement, not by its place on
// the track.

#include "gui/controls/image/MImageLookTarget.h"
#include "gui/controls/values/MDragValueControl.h"
#include "gui/styles/image/MImageSliderLook.h"

class MImageSlider : public MDragValueControl, public MImageLookTarget
{
public:
    MImageSlider(MControl* parent, const MString& id, MTypedValue* value, bool ownsValue = false);

    bool PaintLook(MDrawer& drawer) override;
    void ReadLook(MXMLItem& item, MImageSource source) override;
    MRectF GetHandleRect();

    MImageSliderLook look;
};
