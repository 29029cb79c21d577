#pragma once

// A horizontal (control type 15) or vertical (16) scroll bar over an integer range: minimum,
// maximum (the last unit), a page and a position, kept as minimum <= position <=
// maximum - page + 1. It is disabled, never hidden, when the range is not longer than a page.
// Owners learn of scrolling through the change event.

#include "gui/framework/control/MControl.h"

struct MInputEvent;

class MScrollBar : public MControl
{
public:
    static constexpr int32_t kHorizontal = 15;
    static constexpr int32_t kVertical = 16;

    // orientation 1: horizontal, anything else vertical. The position is clamped.
    MScrollBar(MControl* parent, const MString& id, int32_t orientation, int32_t minimum, int32_t maximum,
               int32_t position, int32_t page);

    void ReadDescription(MXMLItem& node) override;
    void ResetToDefault() override {}
    bool PaintLook(MDrawer& drawer) override;
    int32_t OnEvent(MInputEvent& event) override;
    // The style's rule: move while dragging and over the locator, link over the arrows.
    int32_t GetCursor(MPoint point, MCursorImage** image) override;
    bool SaveState(MXMLItem& node) override;
    void LoadState(MXMLItem& node) override;

    bool IsHorizontal() const { return controlType == kHorizontal; }
    void SetRange(int32_t minimum, int32_t maximum, int32_t position, int32_t page, bool notify);
    void Clear(bool notify);
    // False when the (clamped) position did not change.
    bool SetPosition(int32_t position, bool notify);
    // Makes the units first .. end - 1 visible.
    void EnsureVisible(int32_t first, int32_t end, bool notify);
    void PageUp(bool notify) { SetPosition(Sub(m_position, m_page), notify); }
    void PageDown(bool notify) { SetPosition(Add(m_position, m_page), notify); }
    void ScrollToStart(bool notify) { SetPosition(m_minimum, notify); }
    void ScrollToEnd(bool notify) { SetPosition(LastPosition(), notify); }
    // A line step: the page / 16, at least 1.
    int32_t GetStep() const { return m_page / 16 > 1 ? m_page / 16 : 1; }
    // The wheel: a delta of 120 or more counts delta / 120 steps, a smaller one one step.
    void Wheel(int32_t delta);

    // The locator's pixels along the bar for arrow length a and minimum locator length m.
    void UpdateLocator(int32_t arrowLength, int32_t minimumLocator);
    // The mouse on the bar with the given arrow length (window coordinates).
    void HandleMouse(int32_t arrowLength, const MInputEvent& event);

    int32_t GetPosition() const { return m_position; }
    int32_t GetPage() const { return m_page; }
    int32_t GetMinimum() const { return m_minimum; }
    int32_t GetMaximum() const { return m_maximum; }
    int32_t GetLocatorStart() const { return m_locatorStart; }
    int32_t GetLocatorEnd() const { return m_locatorEnd; }
    bool IsDragging() const { return m_dragging != 0; }
    // Sets the fields as they are (no clamp, no refresh): for owners that map their own range.
    void SetRaw(int32_t minimum, int32_t maximum, int32_t position, int32_t page);

private:
    static int32_t Add(int32_t a, int32_t b);
    static int32_t Sub(int32_t a, int32_t b);
    int32_t LastPosition() const { return Add(Sub(m_maximum, m_page), 1); }
    int32_t Clamp(int32_t position) const;
    void ApplyRange(int32_t minimum, int32_t maximum, int32_t position, int32_t page);
    int32_t ArrowLength();
    void SetOrientation(bool horizontal);

    int32_t m_position = 0;
    int32_t m_page = 10;
    int32_t m_minimum = 0;
    int32_t m_maximum = 100;
    int32_t m_locatorStart = 0;
    int32_t m_locatorEnd = 0;
    int32_t m_grabOffset = -1;
    int32_t m_dragging = 0;
    bool m_captured = false;
};
