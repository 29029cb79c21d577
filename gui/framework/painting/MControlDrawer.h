#pragma once

// The drawer a control paints with: an offset drawer into its window's drawer that answers
// the visual state of the control and the style questions (fonts, colours, metrics, scaling)
// from the control's style.

#include "graphics/drawing/MOffsetDrawer.h"

class MControl;

class MControlDrawer : public MOffsetDrawer
{
public:
    MControlDrawer(MDrawer* inner, MPoint origin, MSize size, MControl* control, uint8_t state, uint8_t textShadow)
        : MOffsetDrawer(inner, origin, size, textShadow), m_control(control), m_state(state)
    {
    }
    MAlphaMask* GetIcon(int32_t index) override;
    MBitmap* GetBitmap(int32_t index) override;
    MFont* GetFont(int32_t index) override;
    MColor GetColor(int32_t index) override;
    MColor GetContrastColor(MColor colour) override;
    int32_t GetMetric(int32_t index) override;
    int32_t ScaleX(int32_t length) override;
    int32_t ScaleY(int32_t length) override;
    uint8_t GetState() override { return m_state; }
    void SetState(uint8_t state) override { m_state = state; }
    MControl* GetControl() const { return m_control; }

private:
    MControl* m_control;
    uint8_t m_state;
};
