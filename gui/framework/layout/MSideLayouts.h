#pragma once

// The run layouts: MSideLayout takes a strip against one side of the area ("left", "right",
// "top", "bottom"), MObjectLayout lays a row ("horizontal") or column ("vertical") out in all
// that is left, and MOverlayLayout places one child at a time over the whole area ("overlay").

#include "gui/framework/layout/MLayout.h"

class MSideLayout : public MLayout
{
public:
    enum Side : int32_t
    {
        Left = 0,
        Right = 1,
        Top = 2,
        Bottom = 3,
    };
    // Any other side makes Arrange and Measure throw "Invalid side-layout direction.".
    MSideLayout(MControl* owner, int32_t side);
    // A new side layout given to owner; owner keeps it, the pointer is for adding children.
    static MSideLayout* AddTo(MControl* owner, int32_t side);

    // "space": the gap after the child.
    void ReadChildDescription(MControl* child, MXMLItem& node) override;
    MRect Arrange(const MRect& rect) override;
    void Measure(MLayoutMeasure& m, MExtent extent) override;
    void MeasureMinimal(MLayoutMeasure& m) override;
    uint8_t GetResizable() const override;
    int32_t GetSide() const { return m_side; }

private:
    bool Vertical() const { return m_side == Left || m_side == Right; }
    MControl* LonePlasticChild() const;
    int32_t m_side;
};

class MObjectLayout : public MLayout
{
public:
    enum Orientation : int32_t
    {
        Horizontal = 0,
        Vertical = 1,
    };
    MObjectLayout(MControl* owner, int32_t orientation);

    void ReadChildDescription(MControl* child, MXMLItem& node) override;
    // Takes everything: the result is the empty rectangle.
    MRect Arrange(const MRect& rect) override;
    void Measure(MLayoutMeasure& m, MExtent extent) override;
    uint8_t GetResizable() const override;
    int32_t GetOrientation() const { return m_orientation; }

private:
    int32_t m_orientation;
};

class MOverlayLayout : public MLayout
{
public:
    using MLayout::MLayout;
    // The first visible child takes the whole area.
    MRect Arrange(const MRect& rect) override;
    // Every child counts, hidden ones too: switching between them keeps the size.
    void Measure(MLayoutMeasure& m, MExtent extent) override;
    uint8_t GetResizable() const override;
};

// Reads a child's "space" key.
void MReadChildSpace(MControl* child, MXMLItem& node);
