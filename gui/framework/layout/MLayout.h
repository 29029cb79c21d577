#pragma once

// A layout places some children of a container in part of the container's client area. A
// container keeps an ordered list of layouts: in the arrange half of the layout pass each one
// takes its part of the rectangle the previous ones left and returns the rest; in the measure
// half each one adds what it needs to shared accumulators (MLayoutMeasure). The base class
// holds the children and the run operations that size and distribute a row or a column of
// them; MSideLayout, MObjectLayout and MOverlayLayout (MSideLayouts.h), the grid, the corner
// and the occupy-border layouts derive from it.
//
// Spacing between children: s = max(0, style metric "DefLayoutSpace" + space), the metric of
// the style of the first child's window (the built-in default without a style).

#include "graphics/raster/MRect.h"

#include <cstdint>
#include <vector>

class MControl;
class MXMLItem;

// The style metrics a layout asks for (indices of MStyleBase::GetMetric).
enum MLayoutMetric : int32_t
{
    DefLayoutSpace = 4,     // spacing between laid-out controls
    DefGridLayoutSpace = 5, // spacing between grid columns
};

// The measure accumulators. used: what strips took so far along each axis; minimal: what the
// remaining area must still provide (the container's result is used + minimal). A droppable
// spacing is the part of a strip's trailing spacing that nothing needs: the container takes it
// off when nothing fills the remaining area.
struct MLayoutMeasure
{
    MSize used;
    MSize minimal;
    int32_t dropLeft = 0, dropTop = 0, dropRight = 0, dropBottom = 0;
    void ClearDrops() { dropLeft = dropTop = dropRight = dropBottom = 0; }
};

// Which extent of a child a measure takes: the minimal one (measure half) or the current one
// (arrange half). Both include twice the child's effective border.
enum class MExtent
{
    Minimal,
    Current,
};

class MLayout
{
public:
    // owner: the container (its style scales the layout's own sizes); the container keeps the
    // layout through MControl::AddLayout. A layout inside another layout has the same owner.
    explicit MLayout(MControl* owner);
    // Takes every child out of the layout (they keep their last place).
    virtual ~MLayout();
    MLayout(const MLayout&) = delete;
    MLayout& operator=(const MLayout&) = delete;

    // "layoutspace", "deflayoutborderx", "deflayoutbordery".
    virtual void ReadDescription(MXMLItem& node);
    virtual void ReadChildDescription(MControl* child, MXMLItem& node);
    // Makes the child managed by this layout (a layout it was in lets it go first).
    virtual void AddChild(MControl* child);
    virtual void RemoveChild(MControl* child);
    // AddChild, and the child's space after it becomes 0.
    virtual void Add(MControl* child);
    void Remove(MControl* child) { RemoveChild(child); }
    // Moves a control of the layout to an index (clamped to the list).
    void MoveControl(MControl* control, int32_t index);
    virtual void SetChildSpan(MControl* child, int32_t span, bool advance);
    // Takes the layout's part of the rectangle (container coordinates, inclusive) and returns
    // what is left.
    virtual MRect Arrange(const MRect& rect);
    virtual void Measure(MLayoutMeasure& m, MExtent extent);
    virtual void MeasureMinimal(MLayoutMeasure& m) { Measure(m, MExtent::Minimal); }
    void MeasureCurrent(MLayoutMeasure& m) { Measure(m, MExtent::Current); }
    // Bit 0: the layout can use more width, bit 1: more height.
    virtual uint8_t GetResizable() const { return 0; }

    const std::vector<MControl*>& GetControls() const { return m_controls; }
    MControl* GetOwner() const { return m_owner; }

    int32_t space = 0;
    int32_t defaultBorderX = -1, defaultBorderY = -1;

    // Splits extra among the ratios: each takes ratio x still-free / still-open ratio total,
    // so the last one absorbs the rounding remainder.
    static std::vector<int32_t> Distribute(int32_t extra, const std::vector<int32_t>& ratios);

    // Sums of a run of children (see MeasureRun).
    struct RunSums
    {
        int64_t ratio = 0;
        int64_t fixed = 0; // includes one spacing (plus the child's space) per visible child
        int64_t plasticWithRatio = 0;
        int64_t plasticWithoutRatio = 0;
        int32_t visible = 0;
    };
    // A run is a column (vertical) or a row of children. In a row, a child with an aspect mode
    // and a leading caption part take their own widths; in a column, a collapsed child keeps
    // its collapsed height.
    // The sums of a run whose thickness is given; a plastic child's length becomes the length
    // its content needs for that thickness.
    RunSums MeasureRun(bool vertical, int32_t thickness, MExtent extent);
    // The minimal length of a run with this much fixed length: the shortest with which the
    // arrange step gives every stretching child its extent, so a child that cannot grow asks
    // only for its own extent.
    int32_t GetRunLength(bool vertical, int64_t fixed, int64_t ratioTotal, MExtent extent) const;
    // Places a run of children in the rectangle: fixed children keep their extent, stretching
    // ones share the free length by their ratios; one whose share would pass its cap (its
    // minimal extent when it cannot grow, else its maximal size) takes the cap first and leaves
    // the rest to all the others.
    void ArrangeRun(bool vertical, const MRect& r, int64_t fixed, int64_t ratioTotal);

    // The spacing s between children for a spacing metric, from the style of the first child's
    // window.
    int32_t Spacing(int32_t metric) const;
    int32_t Spacing() const;
    // A child's width (vertical false) or height by the extent measure, borders included.
    static int32_t Extent(const MControl* child, bool vertical, MExtent extent);

    // Laid out from the last child backwards (the style's caption bar).
    bool reverse = false;

protected:
    MControl* m_owner;
    std::vector<MControl*> m_controls;
};
