#pragma once

// The skin's switches: an image knob operated by clicks. Clicks step through the positions
// (arrows: the left half steps back), pick the position under the pointer or of a clickable
// item rectangle, or toggle a single-position switch; clicks on pixels of the strip below
// "minclickalpha" go to the control beneath. "rectenable" draws one rounded rectangle per
// position instead of the strip. Each click is one edit for the host.

#include "gui/controls/image/MImageKnob.h"
#include "gui/styles/image/MImageSwitchLook.h"

class MImageSwitch : public MImageKnob
{
public:
    // value may be null (a switch without a bound value consumes its presses).
    MImageSwitch(MControl* parent, const MString& id, MTypedValue* value, bool ownsValue = false);

    bool PaintLook(MDrawer& drawer) override;
    int32_t OnEvent(MInputEvent& event) override;
    int32_t GetCursor(MPoint point, MCursorImage** image) override;
    void ReadLook(MXMLItem& item, MImageSource source) override;
    // Whether a press at the point (control coordinates) counts.
    bool HitTest(MPoint point);

    MImageSwitchLook switchLook;
    // Posted when a click turns the value above one half.
    MBareEvent onEvent;

private:
    // Sets the position, tells the host and the listeners; the on event above one half.
    void Apply(double normalized, bool raiseOn);
    // A press that does not count goes to the control beneath.
    int32_t PassBelow(MInputEvent& event);
    void ResetToDefaultValue();
};
