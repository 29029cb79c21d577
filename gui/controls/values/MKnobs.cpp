/*
 * Sets up three value controls that share the drag handling of MDragValueControl and differ in
 * type, defaults, text area and help. The constructors set their values over those of the base,
 * and the IsOnTextArea overrides say where a click asks for the text entry. The knob's label is
 * read and replaced under the caption lock. The MControl helpers at the end create a knob and put
 * it into the container's last layout.
 */
#include "gui/controls/values/MKnobs.h"

#include "core/errors/MException.h"

#include "gui/framework/layout/MGridLayouts.h"
#include "gui/styles/MTexturedStyle.h"
#include "params/values/MValue.h"
#include "storage/settings/MXMLItem.h"

// --- MKnob ---

MKnob::MKnob(MControl* parent, const MString& id, MTypedValue* value, bool ownsValue)
    : MDragValueControl(parent, id, value, ownsValue), m_label(MString(), 24)
{
    controlType = kType;
    SetFlag(ShowsHover, true);
    layoutRatioX = 100;
    layoutRatioY = 0;
}

void MKnob::ReadDescription(MXMLItem& node)
{
    // The base reads its keys first. A missing "label" key leaves the label as it was instead of
    // emptying it.
    MDragValueControl::ReadDescription(node);
    if (node.FindValue(MXMLKey(MString("label"))))
        SetLabel(MCaptionRef(node.GetAttributeText(MXMLKey(MString("label")), MString()), 24));
}

void MKnob::SetLabel(const MCaptionRef& label)
{
    {
        // The lock covers the copy, the notification and the layout flags together, so GetLabel on
        // another thread gets no half-prepared label. It is released before the repaint request.
        MLockGuard guard(CaptionLock());
        m_label = label;
        OnCaptionChanged(m_label);
        m_label.MakePrivate().m_textLayoutFlags = 1 | 8 | 16;
    }
    // Only the GUI thread asks for a repaint here; a call from another thread skips this.
    if (std::this_thread::get_id() == guiThread)
        Invalidate();
}

MCaptionRef MKnob::GetLabel()
{
    MLockGuard guard(CaptionLock());
    return m_label;
}

MSize MKnob::GetContentSize()
{
    // Brings the caption up to date first, so that the text measured below belongs to the current
    // value. Without a MTexturedStyle the size stays 0 x 0.
    UpdateCaptionFromValue();
    int32_t width = 0, height = 0;
    const MString value = (knobFlags & ShowValue) ? GetCaptionRef().GetText() : MString();
    if (auto* style = dynamic_cast<MTexturedStyle*>(GetStyleInstance()))
        style->MeasureKnobTexts(this, GetLabel().GetText(), value, width, height);
    return MSize{width, height};
}

bool MKnob::IsOnTextArea(MPoint point)
{
    // A knob 120 wide and 40 high has its text area at x above 40; x = 40 still counts as the
    // round part.
    const int32_t height = collapsed ? collapsedSize.height : GetEffectiveSize().height;
    return point.x > height && MRectContainsPoint(GetPaintContentRect(), point);
}

bool MKnob::GetHelp(MXMLItem& node)
{
    const bool result = MDragValueControl::GetHelp(node);
    SetHelpKind(node, "Knob", "Knob simulates physical knobs used to edit various values.");
    return result;
}

// --- MValueButton ---

MValueButton::MValueButton(MControl* parent, const MString& id, MTypedValue* value, bool ownsValue)
    : MDragValueControl(parent, id, value, ownsValue)
{
    controlType = kType;
    SetFlag(ShowsHover, true);
    layoutRatioY = 0;
    valueBarAlpha = -1;
    valueTextAlphaMetric = MStyle::UnitAlphaValueButton;
    valueTextColouriseMetric = MStyle::UnitColorizeValueButton;
    captionAlpha = 180;
}

bool MValueButton::GetHelp(MXMLItem& node)
{
    const bool result = MDragValueControl::GetHelp(node);
    SetHelpKind(
        node, "Value button",
        "Value button is an alternative to the knobs and its main advantage is that it is very small. In "
        "some "
        "cases the button simply serves as a clickable item and a menu is shown when clicked. However the "
        "mouse wheel and other controls still do work.");
    return result;
}

// --- MVTracker ---

MVTracker::MVTracker(MControl* parent, const MString& id, MTypedValue* value, bool ownsValue)
    : MDragValueControl(parent, id, value, ownsValue)
{
    controlType = kType;
    SetFlag(ShowsHover, true);
    layoutRatioX = 0;
    minimalClientSize.height = 80;
    // Runs after the base constructor and so replaces the divisor worked out there from the step
    // count.
    dragStepDivisor = 1;
}

void MVTracker::PaintContent(MDrawer& drawer)
{
    auto* style = dynamic_cast<MTexturedStyle*>(GetStyleInstance());
    // Without a MTexturedStyle or ValueTextBeside the rectangle is {0, 0, -1, -1}. Edges are
    // inclusive, so it is empty and the base paints the content.
    const MRect area = style && (valueFlags & ValueTextBeside) ? style->GetVTrackerValueButtonRect(this, true)
                                                               : MRect{0, 0, -1, -1};
    if (area.IsEmpty())
        MDragValueControl::PaintContent(drawer);
    else
        PaintValueTextIn(drawer, area);
}

bool MVTracker::IsOnTextArea(MPoint point)
{
    auto* style = dynamic_cast<MTexturedStyle*>(GetStyleInstance());
    // With ValueTextBeside this is the rectangle PaintContent draws the text in, so the click area
    // and the text stay together.
    return style &&
           MRectContainsPoint(style->GetVTrackerValueButtonRect(this, (valueFlags & ValueTextBeside) != 0), point);
}

bool MVTracker::GetHelp(MXMLItem& node)
{
    const bool result = MDragValueControl::GetHelp(node);
    SetHelpKind(
        node, "Vertical slider",
        "Vertical slider is used in special cases, where the value has vertical meaning. It's operated the "
        "same way as knobs and value buttons, mainly using vertical dragging.");
    return result;
}

MKnob* MKnob::Create(MControl* container, const MString& label, const MString& id, MTypedValue* value,
                     bool ownsValue)
{
    auto* knob = new MKnob(container, id, value, ownsValue);
    knob->SetLabel(MCaptionRef(label, 24));
    return knob;
}

MKnob* MControl::AddKnob(MControl* container, const MString& label, const MString& id, MTypedValue* value,
                         bool ownsValue)
{
    MKnob* knob = MKnob::Create(container, label, id, value, ownsValue);
    // Only a container without layouts gets a new grid; otherwise the last layout takes the knob,
    // also with a span of 2.
    if (container->GetLayouts().empty())
        container->AddLayout(std::make_unique<MGridLayout>(container, 2));
    MLayout& layout = *container->GetLayouts().back();
    layout.Add(knob);
    layout.SetChildSpan(knob, 2, true);
    return knob;
}

MKnob* MControl::AddKnobToLastLayout(MControl* container, const MString& label, const MString& id,
                                     MTypedValue* value, bool ownsValue)
{
    // Checked before the knob is created, so a failure leaves no stray child under the container
    // and the value has not been handed to a knob.
    if (container->GetLayouts().empty())
        throw MException(MString("MControl::AddKnobToLastLayout"),
                         MString("The container has no layout for the knob."));
    MKnob* knob = MKnob::Create(container, label, id, value, ownsValue);
    container->GetLayouts().back()->Add(knob);
    return knob;
}
