#pragma once

// The small drag value controls: the round knob with its label, the value button (a tiny
// button showing the value, with a value bar) and the vertical slider. They differ from the
// drag value control in their control type, which makes the style paint them, and in a few
// defaults; all of them stretch horizontally only.

#include "gui/controls/values/MDragValueControl.h"

class MKnob : public MDragValueControl
{
public:
    enum KnobFlag : uint8_t
    {
        ShowValue = 0x01, // the style draws the value text and counts it in the content size
    };
    static constexpr int32_t kType = MControl::TypeKnob, kRotatorType = MControl::TypeRotator;

    MKnob(MControl* parent, const MString& id, MTypedValue* value, bool ownsValue);
    // A knob under the container with its label from the text.
    static MKnob* Create(MControl* container, const MString& label, const MString& id, MTypedValue* value,
                         bool ownsValue);

    // The value control's keys, then "label".
    void ReadDescription(MXMLItem& node) override;
    // The larger of the value text (with ShowValue) and the label, as the style measures them.
    MSize GetContentSize() override;
    uint8_t GetResizable() override { return 1; }
    // The style's knob painter draws everything.
    void PaintContent(MDrawer& drawer) override { (void)drawer; }
    bool GetHelp(MXMLItem& node) override;
    MCaptionRef GetLabel() override;
    // Right of a square as tall as the knob, inside the content rectangle.
    bool IsOnTextArea(MPoint point) override;

    // Any thread: replaces the label (centred, single line) under the caption lock.
    void SetLabel(const MCaptionRef& label);
    MCaptionRef& GetLabelRef() { return m_label; }
    uint8_t knobFlags = ShowValue;

private:
    MCaptionRef m_label;
};

class MValueButton : public MDragValueControl
{
public:
    static constexpr int32_t kType = MControl::TypeValue;
    MValueButton(MControl* parent, const MString& id, MTypedValue* value, bool ownsValue);
    uint8_t GetResizable() override { return 1; }
    bool GetHelp(MXMLItem& node) override;
};

class MVTracker : public MDragValueControl
{
public:
    static constexpr int32_t kType = MControl::TypeVTracker;
    MVTracker(MControl* parent, const MString& id, MTypedValue* value, bool ownsValue);
    uint8_t GetResizable() override { return 1; }
    // The value text goes into the style's value-text area when there is one.
    void PaintContent(MDrawer& drawer) override;
    bool GetHelp(MXMLItem& node) override;
    // The value-text rectangle of the style's vertical-slider geometry, edges included.
    bool IsOnTextArea(MPoint point) override;
};
