#pragma once

// Up to four children in the corners of the area and four runs of children along its edges;
// an edge stops one spacing short of a shown corner.

#include "gui/framework/layout/MSideLayouts.h"

#include <memory>

class MCornerLayout : public MLayout
{
public:
    enum Target : int32_t
    {
        TopLeft,
        TopRight,
        BottomLeft,
        BottomRight,
        LeftEdge,
        TopEdge,
        RightEdge,
        BottomEdge,
    };

    explicit MCornerLayout(MControl* owner);
    ~MCornerLayout() override;

    // Edge and corner children are placed by their "target"; Add alone places nothing.
    void Add(MControl* control) override { (void)control; }
    void RemoveChild(MControl* control) override;
    void Place(MControl* control, Target target);
    // Throws "Invalid target for corner layout." for a missing or unknown "target"; an edge
    // child reads its "space".
    void ReadChildDescription(MControl* control, MXMLItem& node) override;
    void Measure(MLayoutMeasure& m, MExtent extent) override;
    MRect Arrange(const MRect& rect) override;
    uint8_t GetResizable() const override;

private:
    struct Edges
    {
        int32_t left, top, right, bottom;
        int32_t columnLength, rowLength;
    };
    Edges EdgeSizes() const;
    bool Shown(int32_t corner) const;
    int32_t CornerSpacing(bool measuring) const;

    std::unique_ptr<MObjectLayout> m_runs[4]; // left, top, right, bottom
    MControl* m_corners[4] = {};
};
