#pragma once

// A control that shows parts of a value range as bars: the whole range as a faint track, then
// one bar per source. A source holds a from-value and a to-value, usually bound to numbers that
// another object updates (the indicator reads them at every paint), and paints them in one, two
// or three colour zones. Bars are continuous, striped or split into shaded segments, horizontal
// or vertical. The editor layout's "meter" control is one of these.

#include "gui/controls/buttons/MButton.h"
#include "gui/framework/control/MControl.h"

#include <cstdint>
#include <vector>

class MBarIndicator;

class MBarSource
{
public:
    virtual ~MBarSource() = default;
    virtual void Paint(MBarIndicator& indicator, MDrawer& drawer) = 0;
    // Copies the bound numbers into from and to.
    virtual void Update();

    bool enabled = true;
    double from = 0.0, to = 0.0;
    double fromStorage = 0.0;
    double* fromValue = &fromStorage;
    double toStorage = 0.0;
    double* toValue = &toStorage;
};

// A zone colour: the style colour of the index (index 1: the indicator colour), or the own
// colour's red, green and blue with the base alpha scaled by the own alpha.
struct MBarZone
{
    int32_t colourIndex = 1;
    MColor ownColour = MColor::FromWord(0x00FFFFFFu);
    MColor Resolve(MDrawer& drawer) const;
};

class MBarSourceDual : public MBarSource
{
public:
    MBarSourceDual();
    void Paint(MBarIndicator& indicator, MDrawer& drawer) override;
    MBarZone zone1, zone2;
    double threshold = 0.5;
};

class MBarSourceTriple : public MBarSource
{
public:
    MBarSourceTriple();
    void Paint(MBarIndicator& indicator, MDrawer& drawer) override;
    MBarZone zone1, zone2, zone3;
    double threshold1 = 0.5, threshold2 = 0.75;
};

class MBarIndicator : public MControl
{
public:
    MBarIndicator(MControl* parent, const MString& id, bool withText = false, bool textOnRight = false,
                  int32_t fontIndex = 0, int32_t textWidth = 0, int32_t textHeight = 0);
    ~MBarIndicator() override;

    MSize GetContentSize() override { return MSize{10, 10}; }
    void PaintContent(MDrawer& drawer) override;
    // One bar in the indicator's value units (nothing when it is empty or outside the range).
    void PaintBar(MDrawer& drawer, double from, double to, MColor colour);

    // Sources are the owner's; the indicator keeps only the list.
    std::vector<MBarSource*> sources;
    MPointEvent textClickEvent;
    MButton* GetTextButton() const { return m_text; }

    double minimum = 0.0, maximum = 1.0;
    int32_t segmentSize = 0; // 0 or less: the style's bar meter line size
    int32_t orientation = 0; // 1 horizontal, 0 automatic, other values vertical

private:
    void OnTextClicked(MPointEventPayload* payload);
    MButton* m_text = nullptr;
};
