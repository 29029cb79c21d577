/*
 * Reads, paints and hit-tests a selector that shows one text over a nine-slice picture. Read fills
 * the fields and settles the control's size, and the other methods work from those fields plus the
 * size and scales passed in. Paint layers background, picture, text and arrows in that order, so
 * later layers cover earlier ones. Zone and Cursor repeat the same zone arithmetic and must be
 * changed together, or the cursor would no longer match what a press does. The drawn arrows use
 * separate fields and do not affect the zones.
 */
#include "gui/styles/image/MImageMenuLook.h"

#include "graphics/drawing/MDrawer.h"
#include "gui/styles/MStyleKeys.h"
#include "gui/styles/image/MTextStyle.h"
#include "storage/settings/MXMLItem.h"

namespace
{
constexpr int32_t kAlphaBlend = int32_t(MBlendMode::AlphaBlend);

} // namespace

void MImageMenuLook::Read(MXMLItem& item, MImageSource source, MSize& size)
{
    text.ReadDescription(item);
    const MColorizeSettings adjustment = MImageLook::ReadColorize(item);
    MImageLook::Load(image, item, "image", source, adjustment);
    MImageLook::Load(imageDisabled, item, "imagedisabled", source, adjustment);
    // Only the normal set decides where the size comes from; a disabled image alone still leaves
    // "size" required. The size is the unscaled base size, and "resize" does not change it.
    if (!MImageLook::HasImages(image))
    {
        const MPoint p = ReadRequiredPoint(item, "size");
        size = MSize{p.x, p.y};
    }
    else
        size = MImageLook::BaseSize(image);
    if (MImageLook::Has(item, "colorbg"))
        backgroundColor = MColor::FromHex(MStyleKeys::Text(item, "colorbg"));
    corner = ReadPoint(item, "corner", corner);
    contentCorner = ReadPoint(item, "contentcorner", contentCorner);
    arrowWidth = MStyleKeys::Int(item, "arrowwidth", 0);
    arrowHeight = MStyleKeys::Int(item, "arrowheight", 0);
    disabledAlpha = uint8_t(ReadDisabledAlpha(item));
    bitmapAlpha = uint8_t(MStyleKeys::Int(item, "bitmapalpha", 255));
    showArrows = uint8_t(MStyleKeys::Int(item, "showarrows", 0));
    clickSwitch = uint8_t(MStyleKeys::Int(item, "clickswitch", 0));
    hideCategory = uint8_t(MStyleKeys::Int(item, "hidecategory", 0));
    if (showArrows)
    {
        arrowColor = ReadColor(item, "arrowcolor", MColor{});
        arrowFillColor = ReadColor(item, "arrowfillcolor", MColor{});
        arrowX = MStyleKeys::Int(item, "arrowx", 0);
        arrowW = MStyleKeys::Int(item, "arroww", 0);
        arrowH = MStyleKeys::Int(item, "arrowh", 0);
    }
    resize = MStyleKeys::Double(item, "resize", 1.0);
}

// Drops everything up to and including the separator, which is three characters long. For "Osc #
// Sine" the separator is at 3, so 4 characters from position 6 remain: "Sine". A text without the
// separator is returned whole.
MString MImageMenuLook::ShownText(const MString& shown) const
{
    if (!hideCategory)
        return shown;
    const int32_t at = shown.FindNoCase(" # ", 0);
    return at >= 0 ? shown.Mid(at + 3, shown.Length() - at - 3) : shown;
}

void MImageMenuLook::Paint(MDrawer& drawer, const State& s)
{
    const int32_t W = s.size.width, H = s.size.height;
    if (W <= 0 || H <= 0 || !s.visible)
        return;
    // Fades the background and the arrows. The picture gets its factor from Choose instead,
    // because a disabled image set is drawn without this fading, and the text asks its own style
    // for a colour.
    const uint8_t F = s.enabled ? 255 : disabledAlpha;
    MImageLook::FillBackground(drawer, s.size, backgroundColor, F);
    if (MImageLook::HasImages(image))
    {
        const MImageLook::Choice choice = MImageLook::Choose(image, imageDisabled, s.enabled, disabledAlpha);
        MImageLook::Paint(drawer, *choice.set, MRect{0, 0, W - 1, H - 1}, corner, resize * s.scaleX, W,
                          MScaleAlpha(bitmapAlpha, choice.factor));
    }
    if (!s.text.IsEmpty())
    {
        const MString shown = text.PrepareText(ShownText(s.text));
        // The font has to be brought to the current scales before it is handed to the drawer
        // below.
        text.UpdateFont(s.scaleX, s.scaleY);
        // k narrows the text area from both sides, while gx and gy move it as a whole. With W 100,
        // k 10 and gx 2 the text area runs from 12 to 91.
        const int32_t k = MNearest(contentCorner.x * s.scaleX * resize);
        const int32_t gx = MNearest(text.offset.x * s.scaleX), gy = MNearest(text.offset.y * s.scaleY);
        drawer.AlignedTextOut(&text.font, MRect{k + gx, gy, W - 1 + gx - k, gy + H - 1}, shown, text.layout,
                              text.GetColor(s.enabled), kAlphaBlend);
    }
    if (!showArrows)
        return;
    const int32_t m = (H - 1) / 2, h = MNearest(arrowH * s.scaleY), w = MNearest(arrowW * s.scaleX);
    const int32_t x0 = MNearest(arrowX * s.scaleX);
    // Each triangle lists its tip first, then the two corners of its base, which lie h above and
    // below the middle row. The second is the first mirrored by x to W - 1 - x: with W 100, x0 5
    // and w 6 the tips are at 5 and 94 and the bases at 11 and 88.
    const MPoint arrows[2][3] = {{{x0, m}, {x0 + w, m - h}, {x0 + w, m + h}},
                                 {{W - 1 - x0, m}, {W - 1 - x0 - w, m - h}, {W - 1 - x0 - w, m + h}}};
    for (const auto& a : arrows)
    {
        // Fill and outline are faded and skipped separately, so a transparent fill colour leaves
        // an outlined arrow and the reverse.
        MColor fill = arrowFillColor;
        fill.a = MScaleAlpha(fill.a, F);
        if (fill.a)
            drawer.FillTriangle(a[0], a[1], a[2], fill, kAlphaBlend);
        MPen pen;
        pen.colour = arrowColor;
        pen.colour.a = MScaleAlpha(arrowColor.a, F);
        pen.width = 1;
        pen.mode = kAlphaBlend;
        if (pen.colour.a)
            for (int32_t i = 0; i < 3; ++i)
                drawer.Line(a[i], a[(i + 1) % 3], pen);
    }
}

// An arrowHeight of 1 or more puts the zones at the bottom and top; otherwise they are at the left
// and right with arrowWidth. For width 100 and a zone of 20, x 19 gives -1, x 20 to 80 gives 0 and
// x 81 gives 1. Where the zones overlap on a small control, -1 wins because it is tested first.
int32_t MImageMenuLook::Zone(MPoint p, MSize size, double sx, double sy) const
{
    if (arrowHeight < 1)
    {
        const int32_t a = MNearest(arrowWidth * sx);
        return p.x < a ? -1 : p.x > size.width - a ? 1 : 0;
    }
    // d counts up from the bottom edge, so the lower zone is the previous item. With height 60 and
    // a zone of 20, y 50 gives d 10 and -1, while y 10 gives d 50 and 1.
    const int32_t a = MNearest(arrowHeight * sy), d = size.height - p.y;
    return d < a ? -1 : d > size.height - a ? 1 : 0;
}

int32_t MImageMenuLook::Cursor(MPoint p, MSize size, double sx, double sy) const
{
    int32_t a = 0, d = 0, e = 0;
    if (arrowHeight <= 0)
    {
        a = MNearest(arrowWidth * sx);
        d = p.x;
        e = size.width;
    }
    else
    {
        a = MNearest(arrowHeight * sy);
        d = size.height - p.y;
        e = size.height;
    }
    // Both ends of the middle range belong to the menu, as in Zone. A zone that rounds to 0 pixels
    // shows the plain arrow everywhere.
    return a <= 0 || (a <= d && d <= e - a) ? 0 : 4;
}
