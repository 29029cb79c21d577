/*
 * Clicks once on the press, then lets the timer click again at shrinking intervals until a release
 * or a new layout stops it. The release handlers only stop the timer, so letting go adds no
 * further click.
 */
#include "gui/controls/buttons/MRepeaterButton.h"

#include <algorithm>
#include <cmath>

MRepeaterButton::MRepeaterButton(MControl* parent, const MString& id, const MCaptionRef& caption)
    : MButton(parent, id, caption)
{}

void MRepeaterButton::UpdatePosition()
{
    MButton::UpdatePosition();
    Stop();
}

void MRepeaterButton::StartRepeating(MPoint point)
{
    Click(point);
    // A layout run inside Click stops the timer, so the start has to follow it.
    currentInterval = initialDelay;
    Start(currentInterval);
}

bool MRepeaterButton::OnMousePress(MPoint point)
{
    StartRepeating(point);
    return true;
}

void MRepeaterButton::OnMouseRelease(MPoint point)
{
    (void)point;
    Stop();
}

void MRepeaterButton::OnKeyPress(MPoint point)
{
    StartRepeating(point);
}

void MRepeaterButton::OnKeyRelease(MPoint point)
{
    (void)point;
    Stop();
}

void MRepeaterButton::OnTimer()
{
    MControl* window = GetWindowControl();
    const MPoint point = window && window->IsNative() ? window->GetMousePositionInWindow() : MPoint{};
    Click(point);
    // From 500 the intervals run 450, 405, 364; at 44 the product truncates to 39 and the minimum
    // of 40 takes over.
    currentInterval = std::max(int32_t(std::trunc(double(currentInterval) * 0.9)), minimumInterval);
    Start(currentInterval);
}
