#pragma once

// The skin's XY pad ("xypad" items): the XY pad's editing of two values inside its pad area,
// shown as a nine-slice background and a handle image centred on the position. The pad area
// is inset by the handle's half extent, so the handle never leaves the pad. Bound to two
// parameters, each gesture is one edit pair for the host on each of them.

#include "gui/controls/image/MImageLookTarget.h"
#include "gui/controls/values/MXYPad.h"
#include "gui/styles/image/MImageXYPadLook.h"

class MParameter;

class MImageXYPad : public MXYPad, public MImageLookTarget
{
public:
    MImageXYPad(MControl* parent, const MString& id, MTypedValue* x, MTypedValue* y);

    bool PaintLook(MDrawer& drawer) override;
    void PaintContent(MDrawer& drawer) override;
    MRect GetPadRect() override;
    int32_t ScaleLength(int32_t n) override;
    // Throws "No images are available for an XY pad."; "size" is required.
    void ReadLook(MXMLItem& item, MImageSource source) override;
    // n other than 4: circle mode with n items.
    void SetItemCount(int32_t n);
    // Edits go through the two parameters (either may be null).
    void SetParameters(MParameter* x, MParameter* y);

    MImageXYPadLook look;
    MParameter* parameterX = nullptr;
    MParameter* parameterY = nullptr;

private:
    void OnChange(MEventPayload* payload);
    void OnGesture(MValueEventPayload* payload);
};
