/*
 * Turns a value within a range into a normalised position for the style and a rounded percentage
 * for the text. PaintLook hands the position to a textured style, and PaintContent writes the
 * percentage into the content rectangle. Both are worked out afresh from minimum, maximum and
 * value, so a changed field shows at the next paint.
 */
#include "gui/controls/progress/MProgressBar.h"

#include "graphics/drawing/MDrawer.h"
#include "graphics/raster/MBlendMode.h"
#include "graphics/text/MFont.h"
#include "gui/framework/painting/MControlDrawer.h"
#include "gui/styles/MTexturedStyle.h"
#include "storage/settings/MXMLItem.h"

#include <cmath>
#include <limits>

MProgressBar::MProgressBar(MControl* parent, const MString& id) : MControl(parent, id)
{
    controlType = kType;
    SetFlag(TabStop, false);
    // The pointer over the bar shows what its parent shows.
    SetFlag(SubElement, true);
}

void MProgressBar::ReadDescription(MXMLItem& node)
{
    MControl::ReadDescription(node);
    auto read = [&](const char* name, double& field) {
        if (const MVariant* v = node.FindValue(MXMLKey(MString::FromCString(name))))
            field = v->ToDouble();
    };
    read("min", minimum);
    read("max", maximum);
    read("value", value);
}

double MProgressBar::GetPosition(double x) const
{
    const double range = maximum - minimum;
    // A reversed range works too, since both differences change sign: with minimum 10 and maximum
    // 0, x = 5 gives -5 / -10 = 0.5.
    return std::fabs(range) >= 1e-10 ? (x - minimum) / range : 1.0;
}

int32_t MProgressBar::GetPercentage() const
{
    const double range = maximum - minimum;
    const double p = std::fabs(range) >= 1e-10 ? (value - minimum) * 100.0 / range : 100.0;
    // A value far outside the range (or not a number) must not overflow the conversion.
    const double r = std::nearbyint(p);
    // The negated test also holds for a NaN, which would fail a plain less-than and reach the cast
    // below.
    if (!(r >= double(std::numeric_limits<int32_t>::min())))
        return std::numeric_limits<int32_t>::min();
    if (r > double(std::numeric_limits<int32_t>::max()))
        return std::numeric_limits<int32_t>::max();
    return int32_t(r);
}

bool MProgressBar::PaintLook(MDrawer& drawer)
{
    auto* style = dynamic_cast<MTexturedStyle*>(GetStyleInstance());
    if (!style)
        return MControl::PaintLook(drawer);
    MTexturedStyle::KnobValue v;
    v.hasSource = true;
    v.value = GetPosition(value);
    return style->PaintValueLook(this, drawer, v);
}

// Measures a fixed text instead of the current percentage, so the wanted size does not change
// while the value moves.
MSize MProgressBar::GetContentSize()
{
    MControlDrawer drawer(nullptr, MPoint{0, 0}, GetEffectiveSize(), this, GetVisualState(), 0);
    MFont* font = drawer.GetFont(GetFontIndex());
    return font ? font->GetTextExtent(MString("100%")) : MSize{};
}

void MProgressBar::PaintContent(MDrawer& drawer)
{
    constexpr int32_t kUnitAlphaProgressBar = 46;
    MString text = MString::FromInteger(GetPercentage(), 10, 0, u' ');
    text.Append(MString("%"));
    MColor colour = drawer.GetColor(1);
    // The added 1 lets full opacity through unchanged: alpha 255 with a metric of 255 gives 256 *
    // 255 / 256 = 255.
    colour.a = uint8_t((int32_t(colour.a) + 1) * drawer.GetMetric(kUnitAlphaProgressBar) / 256);
    MFont* font = drawer.GetFont(GetFontIndex());
    if (!font)
        return;
    MRect content = contentRect;
    if (content.IsEmpty())
    {
        const MSize size = GetEffectiveSize();
        // Rectangle edges are inclusive: a control of 100 by 20 gives 0, 0, 99, 19.
        content = MRect{0, 0, size.width - 1, size.height - 1};
    }
    drawer.AlignedTextOut(font, content, text, 25, colour, int32_t(MBlendMode::AlphaBlend));
}

bool MProgressBar::GetHelp(MXMLItem& node)
{
    MControl::GetHelp(node);
    MControl::SetHelpKind(node, "Progress-bar",
                          "Progress bar shows the state during a time-consuming operation. The operation is "
                          "finished when the progress percentage reaches 100%.");
    return true;
}
