#pragma once

// A button that clicks on the press and keeps clicking while held: first after the initial
// delay, then each interval 0.9 times the last, never shorter than the minimum interval.

#include "gui/controls/buttons/MButton.h"
#include "windowing/manager/MTimer.h"

class MRepeaterButton : public MButton, public MTimer
{
public:
    MRepeaterButton(MControl* parent, const MString& id, const MCaptionRef& caption);

    void UpdatePosition() override;
    bool OnMousePress(MPoint point) override;
    void OnMouseRelease(MPoint point) override;
    void OnKeyPress(MPoint point) override;
    void OnKeyRelease(MPoint point) override;
    void OnTimer() override;

    int32_t currentInterval = 0;
    int32_t minimumInterval = 40;
    int32_t initialDelay = 500;

private:
    void StartRepeating(MPoint point);
};
