/*
 * Draws a line from a fixed centre to a tip worked out from the bound value. ReadLook stores the
 * three points relative to the control's position, NeedleEnd scales them and finds the tip, and
 * PaintLook draws the line with a pen fitted to the zoom. Without a value the needle points along
 * the minimum direction.
 */
#include "gui/controls/image/MImageShape.h"

#include "graphics/drawing/MDrawer.h"
#include "gui/styles/MStyleKeys.h"
#include "gui/styles/image/MTextStyle.h"
#include "params/values/MValue.h"
#include "storage/settings/MXMLItem.h"

#include <algorithm>
#include <cmath>

MImageShape::MImageShape(MControl* parent, const MString& id, MTypedValue* bound)
    : MControl(parent, id), value(bound)
{
    controlType = MControl::TypeNoBackground;
    SetFlag(InputTransparent, true);
}

void MImageShape::ReadLook(MXMLItem& item, MImageSource)
{
    const MPoint size = ReadRequiredPoint(item, "size");
    SetSize(size.x, size.y);
    const auto relative = [this](MPoint p) { return MPoint{p.x - position.x, p.y - position.y}; };
    centre = relative(ReadRequiredPoint(item, "center"));
    minimum = relative(ReadRequiredPoint(item, "min"));
    maximum = relative(ReadRequiredPoint(item, "max"));
    // An absent or empty colour reads as opaque black, the default.
    color = MColor::FromHex(MStyleKeys::Text(item, "color"));
    lineWidth = MStyleKeys::Int(item, "linewidth", 4);
    disabledAlpha = uint8_t(ReadDisabledAlpha(item));
}

MPointF MImageShape::NeedleEnd(double v) const
{
    const double tx = centre.x * scale.x, ty = centre.y * scale.y;
    const double ax = minimum.x * scale.x - tx, ay = minimum.y * scale.y - ty;
    const double bx = maximum.x * scale.x - tx, by = maximum.y * scale.y - ty;
    // Blends the two vectors by v: with a = (-40, 0), b = (0, -40) and v = 0.5 this is (-20, -20),
    // which k = 40 / 28.28 stretches back to length 40. For opposite vectors the blend can be
    // zero; the 1e-10 floor then avoids a division by zero and the tip falls on the centre.
    const double ex = v * bx + (1 - v) * ax, ey = v * by + (1 - v) * ay;
    // Always the length of the min vector, whatever the interpolated direction's length.
    const double k = std::hypot(ax, ay) / std::max(std::hypot(ex, ey), 1e-10);
    return MPointF{tx + ex * k, ty + ey * k};
}

bool MImageShape::PaintLook(MDrawer& drawer)
{
    const double v = value ? value->GetNormalized() : 0.0;
    MPen pen;
    pen.colour = color;
    if (!IsEnabledInTree())
        pen.colour.a = MScaleAlpha(color.a, disabledAlpha);
    // At least one pixel, so a thin needle does not vanish at a small zoom.
    pen.width = std::max(1, MNearest(lineWidth * scale.x));
    pen.mode = int32_t(MBlendMode::AlphaBlend);
    drawer.Line(MPointF{centre.x * scale.x, centre.y * scale.y}, NeedleEnd(v), pen);
    return false;
}
