/*
 * Reads and paints a slider made of a track picture, a bar between the value and its centre, a
 * highlight picture clipped to that bar, and a handle with an optional shadow. Read loads the
 * images first, because the size, the track settings and the half handle size depend on which sets
 * have images. GetHandleRect turns a value into the handle's place, on a straight track or along a
 * path of three points, and Paint uses it for the shadow and the handle alike. Stored geometry is
 * unscaled; the scales are applied on use.
 */
#include "gui/styles/image/MImageSliderLook.h"

#include "core/errors/MException.h"
#include "graphics/drawing/MDrawer.h"
#include "graphics/raster/MBitmap.h"
#include "gui/styles/MStyleKeys.h"
#include "storage/settings/MXMLItem.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr int32_t kAlphaBlend = int32_t(MBlendMode::AlphaBlend);

MPointF ToF(MPoint p)
{
    return MPointF{double(p.x), double(p.y)};
}
} // namespace

void MImageSliderLook::Read(MXMLItem& item, MImageSource source, MSize& size, bool& horizontalDrag)
{
    using namespace MImageLook;
    // Two adjustments are kept so that the handle and shadow can be coloured apart from the
    // background and highlight. If neither sub-item is present, both come from the item's own
    // keys.
    MColorizeSettings front, back;
    if (item.FindSubItem("colorize") || item.FindSubItem("colorizebg"))
    {
        front = ReadColorize(MStyleKeys::SubItem(item, "colorize"));
        back = ReadColorize(MStyleKeys::SubItem(item, "colorizebg"));
    }
    else
        front = back = ReadColorize(item);
    const bool sized = MImageLook::Has(item, "size");
    MPoint wh{1, 1};
    if (sized)
    {
        wh = ReadPoint(item, "size", MPoint{});
        size = MSize{wh.x, wh.y};
    }
    // Without the key the shape decides: 100 by 20 is horizontal, while a square, or the 1 by 1
    // assumed without a size, is vertical.
    vertical = uint8_t(MStyleKeys::Int(item, "vertical", wh.y >= wh.x ? 1 : 0));
    Load(handle, item, "image", source, front);
    Load(handleDisabled, item, "imagedisabled", source, front);
    Load(shadow, item, "imageshadow", source, front);
    Load(shadowDisabled, item, "imageshadowdisabled", source, front);
    Load(background, item, "imagebg", source, back);
    Load(backgroundDisabled, item, "imagebgdisabled", source, back);
    Load(highlight, item, "imagehighlight", source, back);
    Load(highlightDisabled, item, "imagehighlightdisabled", source, back);
    // These settings describe the track pictures, so without a background or highlight the fields
    // keep the values they had.
    if (HasImages(background) || HasImages(highlight))
    {
        bgSmaller = ReadPoint(item, "bgsmaller", MPoint{});
        bgShift = ReadPoint(item, "bgshift", MPoint{});
        border = MStyleKeys::Int(item, "border", 0);
        bgCorner = ReadPoint(item, "bgcorner", MPoint{});
        start = MStyleKeys::Int(item, "start", 0);
        if (HasImages(highlight))
            highlightAlpha = uint8_t(MStyleKeys::Int(item, "highlightalpha", 255));
    }
    subpixel = uint8_t(MStyleKeys::Int(item, "subpixel", 1));
    shadowAlpha = uint8_t(MStyleKeys::Int(item, "shadowalpha", 128));
    disabledAlpha = uint8_t(ReadDisabledAlpha(item));
    bitmapAlpha = uint8_t(MStyleKeys::Int(item, "bitmapalpha", 255));
    bitmapAlphaBackground = uint8_t(MStyleKeys::Int(item, "bitmapalphabg", 255));
    if (MImageLook::Has(item, "color"))
        barColor = MColor::FromHex(MStyleKeys::Text(item, "color"));
    if (MImageLook::Has(item, "colorbg"))
        backgroundColor = MColor::FromHex(MStyleKeys::Text(item, "colorbg"));
    const MSize handleSize = BaseSize(handle);
    if (sized)
    {
        // The path needs an explicit "size", and "pos0" alone switches it on; a missing "pos1" or
        // "pos2" falls back to a default point.
        if (MImageLook::Has(item, "pos0"))
        {
            pathMode = 1;
            pos0 = ToF(ReadPoint(item, "pos0", MPoint{}));
            pos1 = ToF(ReadPoint(item, "pos1", MPoint{}));
            pos2 = ToF(ReadPoint(item, "pos2", MPoint{}));
            // The halves use integer division, so a handle 15 wide gives 7. They are in base
            // pixels, which is why GetHandleRect subtracts them before scaling.
            halfHandle = MPointF{double(handleSize.width / 2), double(handleSize.height / 2)};
        }
    }
    else
    {
        vertical = uint8_t(MStyleKeys::Int(item, "vertical", 1));
        // Without "size" a handle image is required even if there is a background, although the
        // background then gives the size. Otherwise the handle gives the thickness, and "height"
        // (required) or "width" gives the length.
        if (!HasImages(handle))
            throw MException(MString(), MString("Slider requires size if there are no images."));
        if (HasImages(background))
            size = BaseSize(background);
        else if (vertical)
            size = MSize{handleSize.width, item.GetRequiredAttribute(MXMLKey(MString("height"))).ToInt()};
        else
            size = MSize{MStyleKeys::Int(item, "width", 0), handleSize.height};
    }
    // True requires the key to be present with the value 0; leaving it out keeps the drag
    // vertical.
    horizontalDrag =
        MImageLook::Has(item, "verticaldragging") && MStyleKeys::Int(item, "verticaldragging", 1) == 0;
}

MRectF MImageSliderLook::GetHandleRect(double v, MSize size, double sx, double sy) const
{
    const MSize h = MImageLook::BaseSize(handle);
    const int32_t W = size.width, H = size.height;
    if (pathMode)
    {
        // u runs from 0 to 2, one unit for each leg of the path. Value 0.25 gives u 0.5, halfway
        // from pos0 to pos1; 0.5 lands on pos1; 0.75 gives u 1.5, halfway from pos1 to pos2.
        const double u = 2 * v;
        const MPointF p =
            u > 1 ? MPointF{pos1.x * (2 - u) + pos2.x * (u - 1), pos1.y * (2 - u) + pos2.y * (u - 1)}
                  : MPointF{pos0.x * (1 - u) + pos1.x * u, pos0.y * (1 - u) + pos1.y * u};
        const double left = (p.x - halfHandle.x) * sx, top = (p.y - halfHandle.y) * sy;
        // The handle's size is rounded to whole pixels but its position is not, so it can move by
        // fractions of a pixel without changing size.
        return MRectF{left, top, left + std::rint(h.width * sx), top + std::rint(h.height * sy)};
    }
    // A handle without a width or height has no extent along the track.
    if (vertical)
    {
        const int32_t b = MNearest(border * sy);
        // The handle fills the track's width and keeps its proportions: an image 20 by 10 on a
        // track 40 wide is 20 long. The product is 64 bits wide to avoid overflow.
        const int32_t d = h.width > 0 ? int32_t(int64_t(W) * h.height / h.width) : 0;
        // Value 0 is at the bottom. With H 200, d 20 and b 5, value 0 gives bottom 194 and value 1
        // gives bottom 24 and top 5, leaving 5 rows free at either end.
        const double bottom = (H - 1) - (v * (H - (d + 2 * b)) + b);
        return MRectF{0, bottom - d + 1, double(W - 1), bottom};
    }
    const int32_t b = MNearest(border * sx);
    const int32_t d = h.height > 0 ? int32_t(int64_t(H) * h.width / h.height) : 0;
    // The same travel from left to right: with W 200, d 20 and b 5, left goes from 5 to 175.
    const double left = b + v * (W - (d + 2 * b));
    return MRectF{left, 0, left + d - 1, double(H - 1)};
}

void MImageSliderLook::Paint(MDrawer& drawer, const State& s)
{
    using namespace MImageLook;
    const int32_t W = s.size.width, H = s.size.height;
    if (W <= 0 || H <= 0 || !s.visible)
        return;
    const uint8_t F = s.enabled ? 255 : disabledAlpha;
    // Without a value the bar spans 0 to 0.5, while the handle further down is placed at 0.
    const double val = s.hasValue ? s.value : 0.5, c = s.hasValue ? s.centre : 0.0;
    const double hi = std::max(val, c), lo = std::min(val, c);
    MImageLook::FillBackground(drawer, s.size, backgroundColor, F);
    const int32_t bx = MNearest(bgSmaller.x * s.scaleX), by = MNearest(bgSmaller.y * s.scaleY);
    const int32_t gx = MNearest(bgShift.x * s.scaleX), gy = MNearest(bgShift.y * s.scaleY);
    // bgSmaller insets the track on both sides and bgShift then moves it whole. With W 100, bx 5
    // and gx 2 it runs from 7 to 96.
    const MRect track{bx + gx, by + gy, W - 1 - bx + gx, H - 1 - by + gy};
    double G = 1.0;
    if (HasImages(background))
    {
        const Choice choice = Choose(background, backgroundDisabled, s.enabled, disabledAlpha);
        const NineSlice drawn = MImageLook::Paint(drawer, *choice.set, track, bgCorner, s.scaleX, W,
                                                  MScaleAlpha(bitmapAlphaBackground, choice.factor));
        if (drawn.drawn)
            G = drawn.scale;
    }
    // start is in pixels of the background picture, so it follows the scale that picture was
    // really drawn at; with no background drawn, G stays 1. This is why the background is painted
    // before the bar is worked out.
    const int32_t st = MNearest(start * G);
    MRect bar;
    if (vertical)
    {
        // The bar is measured up from the bottom, so hi gives its top edge. For a track from 0 to
        // 199 and st 10, L is 179: value 1 is at row 10 and value 0 at row 189.
        const int32_t L = track.bottom - (track.top + 2 * st);
        bar = MRect{track.left, track.bottom - (MNearest(hi * L) + st), track.right,
                    track.bottom - (MNearest(lo * L) + st)};
    }
    else
    {
        const int32_t L = track.right - track.left - 2 * st;
        bar = MRect{track.left + st + MNearest(lo * L), track.top, track.left + st + MNearest(hi * L),
                    track.bottom};
    }
    if (barColor.a)
    {
        MColor colour = barColor;
        colour.a = MScaleAlpha(colour.a, F);
        drawer.FillRectangle(bar, colour, kAlphaBlend);
    }
    // Rectangles include their last pixel, so the bar is still one pixel thick when value and
    // centre meet. The tolerance keeps that sliver of the highlight from showing.
    if (HasImages(highlight) && std::fabs(c - val) >= 0.001)
    {
        const Choice choice = Choose(highlight, highlightDisabled, s.enabled, disabledAlpha);
        // The whole highlight is drawn into the same track rectangle and corner as the background,
        // and the clip reveals the part inside the bar. Drawing it into the bar itself would
        // squeeze the picture as the value moves. The guard's scope ends before the handle is
        // drawn.
        MClipGuard clip(drawer, bar, true);
        if (!clip.IsEmpty())
            MImageLook::Paint(drawer, *choice.set, track, bgCorner, s.scaleX, W,
                              MScaleAlpha(bitmapAlphaBackground, MScaleAlpha(choice.factor, highlightAlpha)));
    }
    // Without handle images the shadow is left out too, since it takes its place from the handle.
    if (!HasImages(handle))
        return;
    const MRectF r = GetHandleRect(s.hasValue ? s.value : 0.0, s.size, s.scaleX, s.scaleY);
    const int32_t n = MNearest(r.right - r.left);
    // Shadow and handle share the rectangle r and the variant width n. With subpixel the
    // fractional rectangle goes to the drawer as it is; otherwise each edge is rounded, so the
    // handle moves in whole pixels.
    const auto draw = [&](MImageSet& set, uint8_t alpha) {
        MBitmap& bitmap = set.GetForSize(n, true);
        const MRect source{0, 0, bitmap.GetWidth() - 1, bitmap.GetHeight() - 1};
        if (subpixel)
            drawer.StretchBlt(r, &bitmap, source, alpha, kAlphaBlend);
        else
            drawer.StretchBlt(MRect{MNearest(r.left), MNearest(r.top), MNearest(r.right), MNearest(r.bottom)},
                              &bitmap, source, alpha, kAlphaBlend);
    };
    // The shadow goes first so that the handle covers it. Its alpha is the product of three
    // factors: the bitmap alpha, the one for the enabled state and shadowAlpha.
    if (HasImages(shadow))
    {
        const Choice choice = Choose(shadow, shadowDisabled, s.enabled, disabledAlpha);
        draw(*choice.set, MScaleAlpha(bitmapAlpha, MScaleAlpha(choice.factor, shadowAlpha)));
    }
    const Choice choice = Choose(handle, handleDisabled, s.enabled, disabledAlpha);
    draw(*choice.set, MScaleAlpha(bitmapAlpha, choice.factor));
}
