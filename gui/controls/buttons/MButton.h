#pragma once

// Push buttons. MButtonBase is a caption control with a reset and a notify event; MButton is
// every push button of the GUI: a plain button, a switch, a member of a radio group (an
// integer shared by the group), a dialog button whose click ends its modal window, the
// window's default button (Enter), and a button without background that paints its own
// translucent highlight. Buttons act on release; every activation goes through Click.

#include "gui/controls/MBindings.h"
#include "gui/controls/caption/MCaptionControl.h"
#include "gui/framework/control/MManualContext.h"

struct MInputEvent;

struct MPointEventPayload : MEventPayload
{
    void* item = nullptr;
    MPoint point;
};
using MPointEvent = MEventOf<MPointEventPayload>;

class MButtonBase : public MCaptionControl
{
public:
    MButtonBase(MControl* parent, const MString& id);
    void ResetToDefault() override;
    void NotifyChange(int64_t value);

    MBareEvent onReset;
    MValueEvent onNotify;
};

class MButton : public MButtonBase
{
public:
    enum ButtonFlag : uint8_t
    {
        SwitchedCaptionSet = 0x01,
        PressedByMouse = 0x02,
        PressedByKeyboard = 0x04,
        FaintHighlight = 0x08,
        Switchable = 0x10,
        ToggleOnClick = 0x20,
        Unswitchable = 0x40,
        WideCaptionSet = 0x80,
    };
    enum LookFlag : uint8_t
    {
        ButtonColored = 0x01,
        StrongColour = 0x02,
        DefaultButton = 0x04,
    };
    enum StandardType : int32_t
    {
        Ok = 0,
        Cancel = 1,
        Close = 2,
        Yes = 3,
        No = 4,
        Process = 5,
    };
    static constexpr int32_t kTypeNoBackground = 1;
    static constexpr int32_t kTypeButton = 8;

    MButton(MControl* parent, const MString& id, const MCaptionRef& caption);
    static MButton* CreateStandard(MControl* parent, const MString& id, int32_t type);
    // The modal value of a "modalvalue" text: none/ok/cancel/yes/no (any case) -> 0..4, else 0.
    static int32_t ParseModalValue(const MString& text);

    void InitState();
    void ReadDescription(MXMLItem& node) override;
    void UpdatePosition() override;
    uint8_t GetVisualState() const override;
    bool PaintLook(MDrawer& drawer) override;
    int32_t OnEvent(MInputEvent& event) override;
    // The hand cursor.
    int32_t GetCursor(MPoint point, MCursorImage** image) override;
    // Enter offered by the window to its default buttons.
    int32_t OnWindowEvent(MInputEvent& event) override;
    bool SaveState(MXMLItem& node) override;
    void LoadState(MXMLItem& node) override;
    void OnCaptionChanged(MCaptionRef& caption) override;
    MCaptionRef GetCaption(MDrawer* drawer, MSize available) override;
    // In manual mode: raises manualEvent, so that whoever opens a window from the button
    // documents that window.
    void WriteSubWindowManual(MManualContext& context) override;

    virtual void Click(MPoint point);
    virtual bool OnMousePress(MPoint point);
    virtual void OnMouseRelease(MPoint point);
    virtual void OnKeyPress(MPoint point);
    virtual void OnKeyRelease(MPoint point);

    void SetDefault();
    void SetShowBackground(bool show);
    void SetSwitched(bool state);
    bool IsOn() const;
    void SetRadioValue(int32_t value);
    void SetUnswitchedValue(int32_t value);
    void SetRadioGroupValue(int32_t* group);
    void SetNextInGroup(MButton* next) { m_nextInGroup = next; }
    void SetSwitchedCaption(const MCaptionRef& caption);
    void SetAlternateCaption(const MCaptionRef& caption);
    void SetWideCaption(const MCaptionRef& caption);
    void ClearSwitchedCaption();

    int32_t modalValue = 0;
    MBoolBinding switched;
    MBoolBinding alternate;
    int32_t radioValue = 0;
    int32_t unswitchedValue = -1;
    int32_t backgroundColorIndex = -1;
    MColor backgroundColor = MColor::FromRGBA(255, 255, 255, 0);
    MPointEvent onClick;
    MManualEvent manualEvent;
    uint8_t pressedLevel = 255;
    uint8_t highlightAlpha = 255;
    int8_t inversion = -1;
    uint8_t buttonFlags = ToggleOnClick;
    uint8_t lookFlags = 0;

protected:
    int32_t* RadioGroup() const { return m_radioGroup; }
    // Refreshes after a press change: a laid-out window lays out again, else the button repaints.
    void UpdatePressed();

private:
    void SelectRadio();
    void SetCaptionSlot(MCaptionRef& slot, const MCaptionRef& caption);

    MCaptionRef m_switchedCaption;
    MCaptionRef m_alternateCaption;
    MCaptionRef m_wideCaption;
    int32_t* m_radioGroup = nullptr;
    MButton* m_nextInGroup = nullptr;
    // This button saw the Return press that a release would complete (a relayout ends only the
    // pressed look): a release whose press went elsewhere clicks nothing.
    bool m_keyPressSeen = false;
};
