#pragma once

// The drawer a control paints with: an offset drawer into its window's drawer that answers
// the visual state of the control.

#include "graphics/drawing/MOffsetDrawer.h"

class MControl;

class MControlDrawer : public MOffsetDrawer
{
public:
    MControlDrawer(MDrawer* inner, MPoint origin, MSize size, MControl* control, uint8_t state, uint8_t textShadow)
        : MOffsetDrawer(inner, origin, size, textShadow), m_control(control), m_state(state)
    {
    }
    uint8_t GetState() override { return m_state; }
    void SetState(uint8_t state) override { m_state = state; }
    MControl* GetControl() const { return m_control; }

private:
    MControl* m_control;
    uint8_t m_state;
};
