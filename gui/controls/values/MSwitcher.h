#pragma once

// One value of a small set shown as text, stepped with two arrow buttons, the Up and Down keys
// and the wheel, or picked from the menu of all values (a left click on the text). No dragging.

#include "gui/controls/values/MValueControl.h"

class MRepeaterButton;
struct MPointEventPayload;

class MSwitcher : public MValueControl
{
public:
    static constexpr int32_t kType = MControl::TypeSwitcher;

    // withButtons: the two arrow buttons, right of the text (left arrow, then right arrow).
    MSwitcher(MControl* parent, const MString& id, MTypedValue* value, bool ownsValue,
              bool withButtons = true);

    uint8_t GetResizable() override { return 1; }
    bool GetHelp(MXMLItem& node) override;
    int32_t OnEvent(MInputEvent& event) override;
    int32_t GetCursor(MPoint point, MCursorImage** image) override;

    // The arrow buttons' steps: one coarse step of the value up or down.
    void OnRightButton(MPointEventPayload* payload);
    void OnLeftButton(MPointEventPayload* payload);
    void StepCoarse(int32_t n);
    MRepeaterButton* GetRightButton() const { return m_right; }
    MRepeaterButton* GetLeftButton() const { return m_left; }

private:
    MRepeaterButton* m_right = nullptr;
    MRepeaterButton* m_left = nullptr;
};
