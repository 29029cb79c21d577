/*
 * Connects the element names of GUI descriptions to the control classes that implement them, and
 * supplies a fallback context menu. Install registers one maker per name; when a maker runs, it
 * constructs the control under the given parent with neutral arguments and then passes it with its
 * node to the registry, which reads the description into it. Constructor arguments and helper
 * settings are therefore starting values that come before the description. The context menu works
 * on its own and reports its choice through a callback.
 */
#include "gui/controls/MStandardControls.h"

#include "gui/controls/buttons/MButton.h"
#include "gui/controls/buttons/MCheckBox.h"
#include "gui/controls/buttons/MRepeaterButton.h"
#include "gui/controls/caption/MStaticControls.h"
#include "gui/controls/captionbar/MCaptionButton.h"
#include "gui/controls/dialogs/MDialogButtons.h"
#include "gui/controls/edit/MComboEdit.h"
#include "gui/controls/edit/MEdit.h"
#include "gui/controls/image/MImageControls.h"
#include "gui/controls/lists/MListBox.h"
#include "gui/controls/menus/MMenuBar.h"
#include "gui/controls/menus/MPopupMenuList.h"
#include "gui/controls/progress/MProgressBar.h"
#include "gui/controls/scrolling/MScrollBar.h"
#include "gui/controls/scrolling/MZoomer.h"
#include "gui/controls/splitter/MSplitter.h"
#include "gui/controls/tabs/MTabSet.h"
#include "gui/controls/tree/MTreeControl.h"
#include "gui/controls/values/MKnobs.h"
#include "gui/controls/values/MSelector.h"
#include "gui/controls/values/MSwitcher.h"
#include "gui/controls/values/MTracker.h"
#include "gui/framework/popup/MPopupWindow.h"
#include "gui/framework/registry/MControlTypeRegistry.h"

namespace
{
// Builds the control, then reads its description; a failed description leaves nothing behind.
template <class Make> MControl* Described(MControl* parent, MXMLItem& node, Make make)
{
    // The argument make(parent) is evaluated first, so the registry receives a fully constructed
    // control, including what a helper such as MakeRotator has set on it.
    return MControlTypeRegistry::Described(make(parent), node);
}


// Starts from the same constructor arguments as "edit" and differs in the settings below. They are
// made before the description is read, so whatever the description sets comes later and wins.
MEdit* MakeMultilineEdit(MControl* parent)
{
    auto* edit = new MEdit(parent, MString(), MString(), true);
    edit->SetMultiLine(true);
    edit->layoutRatioY = 100;
    edit->wantedLines = 5;
    return edit;
}

// A knob of the rotator type in the "large1" font.
MControl* MakeRotator(MControl* parent)
{
    auto* knob = new MKnob(parent, MString(), nullptr, false);
    // The type is changed after construction, so a rotator is an MKnob that differs from "knob" in
    // this field and the font.
    knob->controlType = MKnob::kRotatorType;
    knob->SetFont(4);
    return knob;
}

// Used by "static" and "label", which start with an empty text that already carries an alignment;
// the buttons and the check box start with a default MCaptionRef instead.
MCaptionRef EmptyCaption(uint8_t alignment)
{
    return MCaptionRef::FromText("", alignment);
}
} // namespace

// The makers capture nothing, so registering them again under the same names puts equivalent ones
// in place. A new control needs one more entry here, its name being the element name used in
// descriptions. The outer lambda has the signature the registry expects and carries the node; the
// inner one only constructs, which leaves the reading of the description in one place, Described.
void MStandardControls::Install()
{
    MImageControls::Install();
    MCaptionButtonList::InstallStyleHook();
    using R = MControlTypeRegistry;
    R::SetControlMaker("static", [](MControl* p, MXMLItem& n)
                       { return Described(p, n, [](MControl* q) { return new MStatic(q, MString(), EmptyCaption(24), false); }); });
    R::SetControlMaker("label", [](MControl* p, MXMLItem& n)
                       { return Described(p, n, [](MControl* q) { return new MLabel(q, MString(), EmptyCaption(24)); }); });
    R::SetControlMaker("multilinestatic", [](MControl* p, MXMLItem& n)
                       { return Described(p, n, [](MControl* q) -> MControl* { return MMakeMultilineStatic(q, MString()); }); });
    // "panel" and "container" make the same class and differ only in the last constructor
    // argument, so a change to MPanel reaches both names.
    R::SetControlMaker("panel", [](MControl* p, MXMLItem& n)
                       { return Described(p, n, [](MControl* q) { return new MPanel(q, MString(), true); }); });
    R::SetControlMaker("container", [](MControl* p, MXMLItem& n)
                       { return Described(p, n, [](MControl* q) { return new MPanel(q, MString(), false); }); });
    R::SetControlMaker("button", [](MControl* p, MXMLItem& n)
                       { return Described(p, n, [](MControl* q) { return new MButton(q, MString(), MCaptionRef{}); }); });
    R::SetControlMaker("repeaterbutton", [](MControl* p, MXMLItem& n)
                       { return Described(p, n, [](MControl* q) { return new MRepeaterButton(q, MString(), MCaptionRef{}); }); });
    R::SetControlMaker("checkbox", [](MControl* p, MXMLItem& n)
                       { return Described(p, n, [](MControl* q) { return new MCheckBox(q, MString(), MCaptionRef{}, MBoolBinding{}); }); });
    R::SetControlMaker("progressbar", [](MControl* p, MXMLItem& n)
                       { return Described(p, n, [](MControl* q) { return new MProgressBar(q, MString()); }); });
    R::SetControlMaker("scrollbar", [](MControl* p, MXMLItem& n)
                       { return Described(p, n, [](MControl* q) { return new MScrollBar(q, MString(), 0, 0, 100, 0, 10); }); });
    R::SetControlMaker("zoomer", [](MControl* p, MXMLItem& n)
                       { return Described(p, n, [](MControl* q) { return new MZoomer(q, MString()); }); });
    R::SetControlMaker("listbox", [](MControl* p, MXMLItem& n)
                       { return Described(p, n, [](MControl* q) { return new MListBoxElement(q, MString()); }); });
    R::SetControlMaker("edit", [](MControl* p, MXMLItem& n)
                       { return Described(p, n, [](MControl* q) { return new MEdit(q, MString(), MString(), true); }); });
    // The helper is needed because the multi-line settings are made by calls and fields after
    // construction, not by constructor arguments.
    R::SetControlMaker("multilineedit", [](MControl* p, MXMLItem& n)
                       { return Described(p, n, [](MControl* q) { return MakeMultilineEdit(q); }); });
    R::SetControlMaker("comboedit", [](MControl* p, MXMLItem& n)
                       { return Described(p, n, [](MControl* q) { return new MComboEdit(q, MString(), MString()); }); });
    R::SetControlMaker("tabset", [](MControl* p, MXMLItem& n)
                       { return Described(p, n, [](MControl* q) { return new MTabSet(q, MString(), true); }); });
    R::SetControlMaker("splitter", [](MControl* p, MXMLItem& n)
                       { return Described(p, n, [](MControl* q) { return new MSplitter(q, MString(), false); }); });
    R::SetControlMaker("treecontrol", [](MControl* p, MXMLItem& n)
                       { return Described(p, n, [](MControl* q) { return new MTreeControl(q, MString()); }); });
    R::SetControlMaker("menubar", [](MControl* p, MXMLItem& n)
                       { return Described(p, n, [](MControl* q) { return new MMenuBarElement(q, MString()); }); });
    // The value controls from here to "selector" are constructed with a null pointer and false;
    // "rotator" gets the same arguments inside MakeRotator.
    R::SetControlMaker("knob", [](MControl* p, MXMLItem& n)
                       { return Described(p, n, [](MControl* q) { return new MKnob(q, MString(), nullptr, false); }); });
    R::SetControlMaker("rotator", [](MControl* p, MXMLItem& n)
                       { return Described(p, n, [](MControl* q) { return MakeRotator(q); }); });
    R::SetControlMaker("valuebutton", [](MControl* p, MXMLItem& n)
                       { return Described(p, n, [](MControl* q) { return new MValueButton(q, MString(), nullptr, false); }); });
    R::SetControlMaker("tracker", [](MControl* p, MXMLItem& n)
                       { return Described(p, n, [](MControl* q) { return new MTracker(q, MString(), nullptr, false); }); });
    R::SetControlMaker("vtracker", [](MControl* p, MXMLItem& n)
                       { return Described(p, n, [](MControl* q) { return new MVTracker(q, MString(), nullptr, false); }); });
    R::SetControlMaker("switcher", [](MControl* p, MXMLItem& n)
                       { return Described(p, n, [](MControl* q) { return new MSwitcher(q, MString(), nullptr, false); }); });
    R::SetControlMaker("selector", [](MControl* p, MXMLItem& n)
                       { return Described(p, n, [](MControl* q) { return new MSelector(q, MString(), nullptr, false); }); });
}

// Returns without waiting for a choice; the help window is opened later from the menu's callback.
void MStandardControls::ShowDefaultContextMenu(MControl* control)
{
    auto* menu = new MPopupMenuList(control, MString());
    // The value 2 given to this item is what the callback below compares with the chosen value, so
    // the two must be changed together. An item added here needs a value of its own.
    menu->AddItem(new MListItem(MString("Help"), MString("Displays information about the control."), 30, 2, false,
                                false));
    // The control may be destroyed while the menu is open. The watch then yields null and the
    // callback does nothing, where a captured plain pointer would dangle.
    const MControlWatch watch = control->Watch();
    // The captures are by value because the callback can run after this function's locals are
    // gone.
    menu->ShowAsync(
        [menu, watch](int32_t) {
            if (MControl* at = watch.Get(); at && menu->GetChosenValue() == 2)
                at->ShowHelpWindow(0, at);
        },
        true);
}
