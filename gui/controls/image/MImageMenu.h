#pragma once

// The skin's drop-down selectors: a value control showing the current item of a list value
// over a picture. Presses on the arrow zones step to the previous or next item, elsewhere
// they open the menu of all items; a "clickswitch" menu steps on every press (right press:
// back). The wheel and the Up and Down keys step too. Each step is one edit for the host.

#include "gui/controls/image/MImageLookTarget.h"
#include "gui/controls/values/MValueControl.h"
#include "gui/styles/image/MImageMenuLook.h"

class MImageMenu : public MValueControl, public MImageLookTarget
{
public:
    MImageMenu(MControl* parent, const MString& id, MTypedValue* value, bool ownsValue = false);

    bool PaintLook(MDrawer& drawer) override;
    int32_t OnEvent(MInputEvent& event) override;
    int32_t GetCursor(MPoint point, MCursorImage** image) override;
    void ReadLook(MXMLItem& item, MImageSource source) override;
    // The value d items on, kept inside the list; true when it changed.
    bool Step(int32_t d);
    // The notches of a wheel delta: delta / 120 from 120 on, else its sign.
    static int32_t WheelSteps(int32_t delta);

    MImageMenuLook look;

private:
    // The list's item i (wrapping), Actualise and the change event.
    void SetItemWrapped(int32_t i);
};
