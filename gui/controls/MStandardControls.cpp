#include "gui/controls/MStandardControls.h"

#include "gui/controls/buttons/MButton.h"
#include "gui/controls/buttons/MCheckBox.h"
#include "gui/controls/buttons/MRepeaterButton.h"
#include "gui/controls/caption/MStaticControls.h"
#include "gui/controls/image/MImageControls.h"
#include "gui/controls/progress/MProgressBar.h"
#include "gui/controls/scrolling/MScrollBar.h"
#include "gui/controls/scrolling/MZoomer.h"
#include "gui/controls/values/MKnobs.h"
#include "gui/controls/values/MSwitcher.h"
#include "gui/framework/registry/MControlTypeRegistry.h"

namespace
{
// Builds the control, then reads its description; a failed description leaves nothing behind.
template <class Make> MControl* Described(MControl* parent, MXMLItem& node, Make make)
{
    MControl* control = make(parent);
    try
    {
        control->ReadDescription(node);
    }
    catch (...)
    {
        delete control;
        throw;
    }
    return control;
}

// A knob of the rotator type in the "large1" font.
MControl* MakeRotator(MControl* parent)
{
    auto* knob = new MKnob(parent, MString(), nullptr, false);
    knob->controlType = MKnob::kRotatorType;
    knob->SetFont(4);
    return knob;
}

MCaptionRef EmptyCaption(uint8_t alignment)
{
    return MCaptionRef::FromText("", alignment);
}
} // namespace

void MStandardControls::Install()
{
    MImageControls::Install();
    using R = MControlTypeRegistry;
    R::SetControlMaker("static", [](MControl* p, MXMLItem& n) {
        return Described(p, n,
                         [](MControl* q) { return new MStatic(q, MString(), EmptyCaption(24), false); });
    });
    R::SetControlMaker("label", [](MControl* p, MXMLItem& n) {
        return Described(p, n, [](MControl* q) { return new MLabel(q, MString(), EmptyCaption(24)); });
    });
    R::SetControlMaker("multilinestatic", [](MControl* p, MXMLItem& n) {
        return Described(p, n, [](MControl* q) -> MControl* { return MMakeMultilineStatic(q, MString()); });
    });
    R::SetControlMaker("panel", [](MControl* p, MXMLItem& n) {
        return Described(p, n, [](MControl* q) { return new MPanel(q, MString(), true); });
    });
    R::SetControlMaker("button", [](MControl* p, MXMLItem& n) {
        return Described(p, n, [](MControl* q) { return new MButton(q, MString(), MCaptionRef{}); });
    });
    R::SetControlMaker("repeaterbutton", [](MControl* p, MXMLItem& n) {
        return Described(p, n, [](MControl* q) { return new MRepeaterButton(q, MString(), MCaptionRef{}); });
    });
    R::SetControlMaker("checkbox", [](MControl* p, MXMLItem& n) {
        return Described(
            p, n, [](MControl* q) { return new MCheckBox(q, MString(), MCaptionRef{}, MBoolBinding{}); });
    });
    R::SetControlMaker("progressbar", [](MControl* p, MXMLItem& n) {
        return Described(p, n, [](MControl* q) { return new MProgressBar(q, MString()); });
    });
    R::SetControlMaker("scrollbar", [](MControl* p, MXMLItem& n) {
        return Described(p, n, [](MControl* q) { return new MScrollBar(q, MString(), 0, 0, 100, 0, 10); });
    });
    R::SetControlMaker("zoomer", [](MControl* p, MXMLItem& n) {
        return Described(p, n, [](MControl* q) { return new MZoomer(q, MString()); });
    });
    R::SetControlMaker("knob", [](MControl* p, MXMLItem& n) {
        return Described(p, n, [](MControl* q) { return new MKnob(q, MString(), nullptr, false); });
    });
    R::SetControlMaker("rotator", [](MControl* p, MXMLItem& n) {
        return Described(p, n, [](MControl* q) { return MakeRotator(q); });
    });
    R::SetControlMaker("valuebutton", [](MControl* p, MXMLItem& n) {
        return Described(p, n, [](MControl* q) { return new MValueButton(q, MString(), nullptr, false); });
    });
    R::SetControlMaker("switcher", [](MControl* p, MXMLItem& n) {
        return Described(p, n, [](MControl* q) { return new MSwitcher(q, MString(), nullptr, false); });
    });
    R::SetControlMaker("vtracker", [](MControl* p, MXMLItem& n) {
        return Described(p, n, [](MControl* q) { return new MVTracker(q, MString(), nullptr, false); });
    });
}
