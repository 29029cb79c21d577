#pragma once

// A layout places some children of a container in a strip of the container's client area.
// The side layouts take a strip at one edge (or the whole area) and lay their controls out
// along one axis; stretchable controls share the free space by their layout ratios.

#include "graphics/raster/MRect.h"

#include <cstdint>
#include <vector>

class MControl;
class MXMLItem;

class MLayout
{
public:
    enum Side : int32_t
    {
        Left,
        Top,
        Right,
        Bottom,
        Fill,
    };

    MLayout(MControl* owner, Side side, bool horizontal);
    virtual ~MLayout();
    MLayout(const MLayout&) = delete;
    MLayout& operator=(const MLayout&) = delete;

    virtual void Add(MControl* control);
    virtual void RemoveChild(MControl* control);
    const std::vector<MControl*>& GetControls() const { return m_controls; }

    // The minimal size of the controls laid out along the axis.
    virtual MSize MeasureMinimal();
    // Takes the layout's part of the rectangle and returns what is left.
    virtual MRect Arrange(const MRect& rect);

    // The layout's own keys ("spacing"), and the keys of a child placed by it.
    virtual void ReadDescription(MXMLItem& node);
    virtual void ReadChildDescription(MControl* control, MXMLItem& node) { (void)control; (void)node; }

    int32_t spacing = 0;
    int32_t border = 0;

    // Splits extra among the ratios: each takes ratio x still-free / still-open ratio total,
    // so the last one absorbs the rounding remainder.
    static std::vector<int32_t> Distribute(int32_t extra, const std::vector<int32_t>& ratios);

protected:
    MControl* m_owner;
    Side m_side;
    bool m_horizontal;
    std::vector<MControl*> m_controls;
};
