#pragma once

// The skin's knobs and meters: a drag value control painted by the image knob look (strip
// frames, fillers, arc, rotated image, highlight, units text). A knob may follow another one
// ("followprevctrl"): its units show while either is dragged, and it repaints with it.

#include "gui/controls/image/MImageLookTarget.h"
#include "gui/controls/values/MDragValueControl.h"
#include "gui/styles/image/MImageKnobLook.h"

class MParameter;

class MImageKnob : public MDragValueControl, public MImageLookTarget
{
public:
    // value: the value the knob edits (the builder passes the parameter's); flag as the
    // drag value control takes it (owns the value).
    MImageKnob(MControl* parent, const MString& id, MTypedValue* value, bool ownsValue = false);

    void Invalidate() override;
    // A look that shows the value only through its filler (a meter) repaints the part between
    // the filler of the last paint and the value's, nothing when the two are the same.
    bool InvalidateValue() override;
    bool PaintLook(MDrawer& drawer) override;
    void EndDrag(const MInputEvent* event) override;
    // Throws MException with the look's messages; the size read before an error stays.
    void ReadLook(MXMLItem& item, MImageSource source) override;

    // Binds the knob to a parameter: edits go through it, each gesture one edit pair for the
    // host. The knob shows the parameter's display text.
    void SetParameter(MParameter* parameter);
    // The parameter's name: the text entry's title names it.
    MCaptionRef GetLabel() override;
    // Makes this knob follow previous.
    void Follow(MImageKnob* previous);
    // The painter's state for the current value, visual state and zoom.
    MImageKnobLook::State LookState();

    MImageKnobLook look;
    MImageKnob* previousControl = nullptr;
    MImageKnob* nextControl = nullptr;
    MParameter* parameter = nullptr;
    // Set by the builder for switches of switch-kind parameters: the pressed visual state
    // stands for the value.
    bool pressedState = false;

private:
    bool m_invalidating = false;
    // The filler area the last paint showed (control pixels), for InvalidateValue.
    MRect m_paintedFiller;
    bool m_fillerPainted = false;
};
