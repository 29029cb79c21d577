/*
 * Reads the switch's settings, paints its rectangle mode and works out what a click means. Read
 * needs a knob look that is already filled, since the default height comes from its strip and
 * frame count, and it writes some keys back into that knob. PaintRects, HitTest, FindItem and
 * Under work from the fields Read stored. Position values run from 0 to 1 in n - 1 equal steps.
 */
#include "gui/styles/image/MImageSwitchLook.h"

#include "graphics/drawing/MDrawer.h"
#include "graphics/raster/MBitmap.h"
#include "gui/styles/MStyleKeys.h"
#include "storage/settings/MXMLItem.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr int32_t kAlphaBlend = int32_t(MBlendMode::AlphaBlend);

} // namespace

void MImageSwitchLook::Read(MXMLItem& item, MImageKnobLook& knob, MSize& size)
{
    const int32_t n = std::max(knob.frameCount, 1);
    const int32_t height = MStyleKeys::Int(item, "height", MImageLook::BaseSize(knob.strip).height / n);
    knob.frameHeight = height;
    size.height = height;
    // An explicit size replaces both dimensions of the control, while the knob's frameHeight keeps
    // the value set above. Without it the width stays as the caller passed it.
    if (MStyleKeys::Find(item, "size"))
    {
        const MPoint p = ReadPoint(item, "size", MPoint{});
        size = MSize{p.x, p.y};
    }
    rectEnable = uint8_t(MStyleKeys::Int(item, "rectenable", 0));
    if (rectEnable)
    {
        rectColor0 = MColor::FromHex(MStyleKeys::Text(item, "rectcolor0"));
        rectColor1 = MColor::FromHex(MStyleKeys::Text(item, "rectcolor1"));
        rectFilled0 = uint8_t(MStyleKeys::Int(item, "rectfilled0", 255));
        rectFilled1 = uint8_t(MStyleKeys::Int(item, "rectfilled1", 255));
        rectRound = MStyleKeys::Int(item, "rectround", 0);
    }
    knob.text.ReadDescription(item);
    spacing = MStyleKeys::Int(item, "spacing", 0);
    knob.blend = uint8_t(MStyleKeys::Int(item, "blend", 0));
    clickSwitch = uint8_t(MStyleKeys::Int(item, "clickswitch", 1));
    arrows = uint8_t(MStyleKeys::Int(item, "arrows", 0));
    vertical = uint8_t(MStyleKeys::Int(item, "vertical", 0));
    knob.bitmapAlpha = uint8_t(MStyleKeys::Int(item, "bitmapalpha", 255));
    alpha0 = uint8_t(MStyleKeys::Int(item, "alpha0", 255));
    alpha1 = uint8_t(MStyleKeys::Int(item, "alpha1", 255));
    minClickAlpha = uint8_t(MStyleKeys::Int(item, "minclickalpha", 0));
    for (MXMLItem* sub = item.GetFirstSubItem(); sub; sub = sub->GetNext())
    {
        if (CompareNoCase(sub->GetNameRef(), "item") != 0)
            continue;
        Item entry;
        entry.value = sub->GetRequiredAttribute(MXMLKey(MString("value"))).ToDouble();
        const MPoint pos = ReadRequiredPoint(*sub, "pos"), extent = ReadRequiredPoint(*sub, "size");
        // Edges are inclusive, hence the - 1: pos 10,5 with size 20,10 covers x 10 to 29 and y 5
        // to 14.
        entry.rect = MRect{pos.x, pos.y, pos.x + extent.x - 1, pos.y + extent.y - 1};
        items.Add(entry);
    }
}

void MImageSwitchLook::PaintRects(MDrawer& drawer, int32_t n, MSize size, double c, double sx) const
{
    if (n <= 0)
        return;
    const int32_t P = MNearest(spacing * sx);
    const int32_t lit = MNearest((n - 1) * c);
    const int32_t length = vertical ? size.height : size.width;
    // The extra gap lets each slot end with a gap, the last one falling outside the control. With
    // length 100, P 4 and n 3, A is 104 and the bars span 0 to 29, 34 to 64 and 69 to 99.
    const int32_t A = length + P;
    const int32_t r = MNearest(rectRound * sx);
    for (int32_t i = 0; i < n; ++i)
    {
        MRect rect{0, 0, size.width - 1, size.height - 1};
        if (n > 1)
        {
            const int32_t from = int32_t(int64_t(i) * A / n), to = int32_t(int64_t(i + 1) * A / n) - P - 1;
            (vertical ? rect.top : rect.left) = from;
            (vertical ? rect.bottom : rect.right) = to;
        }
        const bool on = n == 1 ? c >= 0.5 : i == lit;
        const uint8_t a = on ? alpha1 : alpha0;
        MColor colour = on ? rectColor1 : rectColor0;
        const uint8_t t = on ? rectFilled1 : rectFilled0;
        const uint8_t v = uint8_t((a * (colour.a + 1)) >> 8);
        // t is the strength of the fill: 0 leaves just the outline, 255 just the fill, and a value
        // between draws a weaker fill under a full outline.
        if (t)
        {
            colour.a = MScaleAlpha(v, t);
            drawer.FillRoundRectangle(rect, r, colour, kAlphaBlend);
            if (t == 255)
                continue;
        }
        colour.a = v;
        drawer.RoundRectangle(rect, r, colour, kAlphaBlend);
    }
}

bool MImageSwitchLook::HitTest(MImageKnobLook& knob, MPoint p, MSize size) const
{
    if (minClickAlpha == 0 || rectEnable || knob.strip.GetCount() == 0)
        return true;
    MBitmap& variant = knob.strip.GetForSize(size.width, false);
    const int32_t vw = variant.GetWidth(), vh = variant.GetHeight();
    if (vw <= 0 || vh <= 0)
        return true;
    const int32_t n = knob.frameCount;
    const int32_t h = vh / std::max(n, 1);
    // With several frames the second one is sampled, whatever the current value. For a strip 120
    // high with 3 frames, a press at y 30 of a 60 high control reads row 40 + 20 = 60.
    const int32_t offset = n > 1 ? h : 0;
    const int32_t column = std::clamp(MNearest((vw - 1) * double(p.x) / std::max(1, size.width)), 0, vw - 1);
    const int32_t row =
        std::clamp(offset + MNearest((h - 1) * double(p.y) / std::max(1, size.height)), 0, vh - 1);
    return variant.Pixel(column, row).a >= minClickAlpha;
}

int32_t MImageSwitchLook::FindItem(MPoint p, double sx, double sy) const
{
    // Item rectangles are unscaled, so the zoom is divided out: 30 at 1.5 becomes 20. Where items
    // overlap, the first in settings order wins.
    const MPoint q{MNearest(p.x / sx), MNearest(p.y / sy)};
    for (int32_t i = 0; i < items.GetCount(); ++i)
    {
        const MRect& r = items[i].rect;
        if (q.x >= r.left && q.x <= r.right && q.y >= r.top && q.y <= r.bottom)
            return i;
    }
    return -1;
}

double MImageSwitchLook::Step(double v, int32_t n, int32_t step)
{
    if (n <= 1)
        return 0;
    const int32_t d = n >= 3 ? n - 1 : 1;
    // The remainder wraps at the ends: with n 4, one step on from 1.0 gives 4 % 4 = 0, and a step
    // of 3 from 0 gives 1.0. Pass n - 1 to go back, as a negative step can leave a negative
    // remainder.
    return double((MNearest((n - 1) * v) + step) % n) / d;
}

double MImageSwitchLook::Under(MPoint p, MSize size, int32_t n) const
{
    const double o = std::clamp(
        vertical ? double(p.y) / std::max(size.height, 1) : double(p.x) / std::max(size.width, 1), 0.0, 1.0);
    // The axis splits into n equal zones, and min keeps the far edge, where n * o equals n, in the
    // last one. With n 4 and width 200, x 120 gives trunc(2.4) = 2, so 2/3.
    return double(std::min(n - 1, int32_t(std::trunc(n * o)))) / std::max(1, n - 1);
}
