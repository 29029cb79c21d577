/*
 * Reads a button's look from a skin item and paints it for one state at a time. Read fills the
 * fields that Paint later uses. Paint lays down the picture, then the bar, then the text, so the
 * text stays on top. The scale at which the picture was drawn is handed on to the bar's corners,
 * which keeps the two aligned, and BarSpan turns centre and value into columns.
 */
#include "gui/styles/image/MImageButtonLook.h"

#include "graphics/drawing/MDrawer.h"
#include "gui/styles/MStyleKeys.h"
#include "storage/settings/MXMLItem.h"

#include <algorithm>

namespace
{
constexpr int32_t kAlphaBlend = int32_t(MBlendMode::AlphaBlend);

} // namespace

void MImageButtonLook::Read(MXMLItem& item, MImageSource source, MSize& size)
{
    // Comes first because the bar colour below may be taken from text.color.
    text.ReadDescription(item);
    const MColorizeSettings adjustment = MImageLook::ReadColorize(item);
    MImageLook::Load(image, item, "image", source, adjustment);
    MImageLook::Load(imageDisabled, item, "imagedisabled", source, adjustment);
    corner = ReadPoint(item, "corner", corner);
    // Falls back on the corner just read, so it must follow that line.
    barCorner = ReadPoint(item, "hlcorner", corner);
    barOffset = ReadPoint(item, "hloffset", barOffset);
    barBorder = ReadPoint(item, "hlborder", barBorder);
    resize = MStyleKeys::Double(item, "resize", 1.0);
    bitmapAlpha = uint8_t(MStyleKeys::Int(item, "bitmapalpha", 255));
    // A zero alpha is the off switch that Paint tests.
    if (MStyleKeys::Int(item, "hl", 0) == 0)
        barColor.a = 0;
    else
    {
        if (MImageLook::Has(item, "hlcolor"))
            barColor = MColor::FromHex(MStyleKeys::Text(item, "hlcolor"));
        else
        {
            barColor = text.color;
            const int32_t alpha = MStyleKeys::Int(item, "hlalpha", 52) & 0xFF;
            // The + 1 lets opaque text keep the alpha whole: 52 * 256 >> 8 is 52, while a text
            // alpha of 127 gives 52 * 128 >> 8 = 26.
            barColor.a = uint8_t((alpha * (text.color.a + 1)) >> 8);
        }
        barRadius = MStyleKeys::Int(item, "hlround", 0);
    }
    if (MImageLook::Has(item, "size"))
    {
        const MPoint p = ReadPoint(item, "size", MPoint{});
        size = MSize{p.x, p.y};
    }
    else
        size = MImageLook::BaseSize(image);
}

void MImageButtonLook::BarSpan(double centre, double value, int32_t left, int32_t right, int32_t& from,
                               int32_t& to)
{
    // std::clamp needs its bounds in order; std::max sees to that when right lies below left. On a
    // track of 10 to 110, centre 0.5 and value 0.25 give 60 and 35, sorted below to 35..60.
    const int32_t a = std::clamp(left + MNearest(centre * (right - left)), left, std::max(left, right));
    const int32_t b = std::clamp(left + MNearest(value * (right - left)), left, std::max(left, right));
    from = std::min(a, b);
    to = std::max(a, b);
}

void MImageButtonLook::Paint(MDrawer& drawer, const State& s)
{
    if (s.text.IsEmpty())
        return;
    const int32_t W = s.size.width, H = s.size.height;
    // Stays in force only if no picture is drawn; otherwise the picture's own scale replaces it.
    double k = resize * s.scaleX;
    if (MImageLook::HasImages(image))
    {
        const MImageLook::Choice choice =
            MImageLook::Choose(image, imageDisabled, s.enabled, text.disabledAlpha);
        const MImageLook::NineSlice drawn =
            MImageLook::Paint(drawer, *choice.set, MRect{0, 0, W - 1, H - 1}, corner, resize * s.scaleX, W,
                              MScaleAlpha(bitmapAlpha, choice.factor));
        if (drawn.drawn)
            k = drawn.scale;
    }
    text.UpdateFont(s.scaleX, s.scaleY);
    if (s.hasValue && barColor.a != 0)
    {
        const int32_t cx = MNearest(barCorner.x * k), cy = MNearest(barCorner.y * k);
        const int32_t bx = MNearest(barBorder.x * s.scaleX), by = MNearest(barBorder.y * s.scaleY);
        const int32_t ox = MNearest(barOffset.x * s.scaleX), oy = MNearest(barOffset.y * s.scaleY);
        // The offset moves both edges the same way, border and corner pull them inwards: W 100, ox
        // 2, bx 3 and cx 5 give columns 10 to 93.
        const MRect track{ox + bx + cx, oy + by + cy, W - 1 + ox - cx - bx, H - 1 + oy - cy - by};
        int32_t from = 0, to = 0;
        BarSpan(s.centre, s.value, track.left, track.right, from, to);
        const MRect bar{from, track.top, to, track.bottom};
        MColor colour = barColor;
        if (!s.enabled)
            colour.a = MScaleAlpha(colour.a, text.disabledAlpha);
        if (barRadius == 0)
            drawer.FillRectangle(bar, colour, kAlphaBlend);
        else
        {
            // Only the track's own ends are round: the bar's inner edge stays straight.
            MClipGuard clip(drawer, bar, true);
            if (!clip.IsEmpty())
                drawer.FillRoundRectangle(track, MNearest(k * barRadius), colour, kAlphaBlend);
        }
    }
    text.Draw(drawer, s.size, s.text, s.enabled, s.scaleX, s.scaleY);
}
