#pragma once

// Content larger than its place. MScrollerContainer moves one content panel inside itself with
// a horizontal and a vertical scroll bar (a scrolled direction reports no content size, so the
// container may shrink below its content); MScrollingText scrolls one long wrapped text and can
// give the text box the proportions of half the screen.

#include "graphics/captions/MCaption.h"
#include "gui/framework/control/MControl.h"

class MPanel;
class MScrollBar;
class MStatic;

class MScrollerContainer : public MControl
{
public:
    enum Direction : uint8_t
    {
        Horizontally = 0x01,
        Vertically = 0x02,
    };
    enum ContainerFlag : uint8_t
    {
        ScrollingOn = 0x01,
        WheelWithoutModifier = 0x04,
    };

    MScrollerContainer(MControl* parent, const MString& id, uint8_t directions, int32_t type);

    void ReadDescription(MXMLItem& node) override;
    MSize GetContentSize() override;
    uint8_t GetResizable() override { return 3; }
    void UpdatePosition() override;
    void Actualise() override;
    int32_t OnEvent(MInputEvent& event) override;

    MPanel* GetContent() const { return m_content; }
    MScrollBar* GetVerticalBar() const { return m_vbar; }
    MScrollBar* GetHorizontalBar() const { return m_hbar; }

    uint8_t directions;
    uint8_t containerFlags = ScrollingOn;

private:
    void OnScrollBarChanged(MEventPayload* payload);
    bool Scrolls(uint8_t direction) const { return (containerFlags & ScrollingOn) && (directions & direction); }

    MScrollBar* m_vbar = nullptr;
    MScrollBar* m_hbar = nullptr;
    MPanel* m_content = nullptr;
};

class MScrollingText : public MScrollerContainer
{
public:
    // fit: size the text box to about the proportions of half the work area.
    MScrollingText(MControl* parent, const MString& id, const MCaptionRef& text, bool fit);
    MStatic* GetText() const { return m_text; }
    // The minimal client size of the text box for a work area (pixels, before the style's scale).
    MSize FitSize(const MRect& workArea);

private:
    MStatic* m_text = nullptr;
};
