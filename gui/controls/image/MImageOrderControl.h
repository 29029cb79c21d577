#pragma once

// The skin's order control ("order" items): up to 12 items the user reorders by dragging,
// painted as coloured rounded boxes with their texts or as the frames of an image strip.
// The order is the target parameter's value; a drag is one edit gesture for the host, with
// every change of order sent on the way.

#include "gui/controls/image/MImageLookTarget.h"
#include "gui/controls/values/MOrderControl.h"
#include "gui/styles/image/MImageOrderLook.h"

class MParameter;

class MImageOrderControl : public MOrderControl, public MImageLookTarget
{
public:
    // value: the order value (the target parameter's own); parameter: who hears the edits.
    MImageOrderControl(MControl* parent, const MString& id, MTypedValue* value,
                       MParameter* parameter = nullptr);
    ~MImageOrderControl() override;

    bool PaintLook(MDrawer& drawer) override;
    void PaintItem(MDrawer& drawer, int32_t position, MOrderItem& item, const MRect& rect,
                   bool selected) override;
    int32_t OnEvent(MInputEvent& event) override;
    // Items the builder gave the control before stay; otherwise they come from the look.
    // Throws "Unusable number of items for order control." and "Incorrect number of item
    // colors for order control.".
    void ReadLook(MXMLItem& item, MImageSource source) override;

    MImageOrderLook look;
    MParameter* parameter;

private:
    void OnOrderChanged(MEventPayload* payload);
    void EndEdit();
    bool m_editing = false;
};
