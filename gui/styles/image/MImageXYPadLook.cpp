/*
 * Reads the pad's images and metrics, paints its background and handle, and works out how far the
 * handle's centre must stay from the pad's edges. UpdateHalfExtent stores that distance for the
 * current zoom and InsetPadArea reads it, so it has to run first and again after a zoom change.
 * The position given to PaintHandle is in control pixels.
 */
#include "gui/styles/image/MImageXYPadLook.h"

#include "core/errors/MException.h"
#include "graphics/drawing/MDrawer.h"
#include "graphics/raster/MBitmap.h"
#include "gui/styles/MStyleKeys.h"
#include "gui/styles/image/MTextStyle.h"
#include "storage/settings/MXMLItem.h"

namespace
{
constexpr int32_t kAlphaBlend = int32_t(MBlendMode::AlphaBlend);

} // namespace

void MImageXYPadLook::Read(MXMLItem& item, MImageSource source, MSize& size, bool& circle)
{
    using namespace MImageLook;
    const MColorizeSettings front = ReadColorize(item);
    // The background images take their colour settings from their own sub-item, so the handle can
    // be tinted separately.
    const MColorizeSettings back = ReadColorize(MStyleKeys::SubItem(item, "colorizebg"));
    Load(handle, item, "image", source, front);
    Load(handleDisabled, item, "imagedisabled", source, front);
    if (!HasImages(handle))
        throw MException(MString(), MString("No images are available for an XY pad."));
    Load(background, item, "imagebg", source, back);
    Load(backgroundDisabled, item, "imagebgdisabled", source, back);
    corner = ReadPoint(item, "corner", MPoint{});
    disabledAlpha = uint8_t(ReadDisabledAlpha(item));
    border = ReadPoint(item, "border", border);
    if (MImageLook::Has(item, "colorbg"))
        backgroundColor = MColor::FromHex(MStyleKeys::Text(item, "colorbg"));
    if (MImageLook::Has(item, "colorlines"))
        lineColor = MColor::FromHex(MStyleKeys::Text(item, "colorlines"));
    // This size feeds the half extent alone: PaintHandle draws at the image's base size, so the
    // key changes how far the handle can travel and not how large it looks.
    if (MImageLook::Has(item, "handlesize"))
    {
        const int32_t side = MStyleKeys::Int(item, "handlesize", 1);
        handleSize = MSize{side, side};
    }
    else
        handleSize = BaseSize(handle);
    resize = MStyleKeys::Double(item, "resize", 1.0);
    resizeBackground = MStyleKeys::Double(item, "resizebg", 1.0);
    // The caller's current mode is the default, so an absent key leaves it unchanged.
    circle = MStyleKeys::Int(item, "circle", circle ? 1 : 0) != 0;
    coloredLines = uint8_t(MStyleKeys::Int(item, "coloredlines", 1));
    paintLines = uint8_t(MStyleKeys::Int(item, "paintlines", 0));
    bitmapAlpha = uint8_t(MStyleKeys::Int(item, "bitmapalpha", 255));
    bitmapAlphaBackground = uint8_t(MStyleKeys::Int(item, "bitmapalphabg", 255));
    const MPoint p = ReadRequiredPoint(item, "size");
    size = MSize{p.x, p.y};
}

void MImageXYPadLook::PaintBackground(MDrawer& drawer, const State& s)
{
    const int32_t W = s.size.width, H = s.size.height;
    const uint8_t F = s.enabled ? 255 : disabledAlpha;
    MImageLook::FillBackground(drawer, s.size, backgroundColor, F);
    if (MImageLook::HasImages(background))
    {
        const MImageLook::Choice choice =
            MImageLook::Choose(background, backgroundDisabled, s.enabled, disabledAlpha);
        // Two alphas combine here: the background's own and the factor that came with the chosen
        // set. An own alpha of 255 passes the factor through, as 256 * 30 >> 8 = 30.
        MImageLook::Paint(drawer, *choice.set, MRect{0, 0, W - 1, H - 1}, corner, resizeBackground * s.scaleX,
                          W, MScaleAlpha(bitmapAlphaBackground, choice.factor));
    }
}

MPoint MImageXYPadLook::UpdateHalfExtent(double sx, double sy)
{
    // The rounding follows the same two stages as PaintHandle, zoom first and then resize, so both
    // agree on the handle's pixel size. Halves round up: width 31 with border 2, at zoom and
    // resize 1, gives 2 + 16 = 18.
    halfExtent =
        MPoint{MNearest(border.x * sx) + (MNearest(MNearest(handleSize.width * sx) * resize) + 1) / 2,
               MNearest(border.y * sy) + (MNearest(MNearest(handleSize.height * sy) * resize) + 1) / 2};
    return halfExtent;
}

MRect MImageXYPadLook::InsetPadArea(MRect a) const
{
    return MRect{a.left + halfExtent.x, a.top + halfExtent.y, a.right - halfExtent.x,
                 a.bottom - halfExtent.y};
}

void MImageXYPadLook::PaintHandle(MDrawer& drawer, const State& s, MPoint c)
{
    if (!MImageLook::HasImages(handle))
        return;
    const MSize base = MImageLook::BaseSize(handle);
    const MImageLook::Choice choice = MImageLook::Choose(handle, handleDisabled, s.enabled, disabledAlpha);
    const int32_t w = MNearest(MNearest(base.width * s.scaleX) * resize);
    const int32_t h = MNearest(resize * MNearest(s.scaleY * base.height));
    MBitmap& variant = choice.set->GetForSize(w, true);
    // The right edge is derived from w - w / 2 so that odd sizes keep every pixel: w 31 at c.x 100
    // covers 85 to 115, and w 32 covers 84 to 115.
    drawer.StretchBlt(MRect{c.x - w / 2, c.y - h / 2, c.x + w - w / 2 - 1, c.y + h - h / 2 - 1}, &variant,
                      MRect{0, 0, variant.GetWidth() - 1, variant.GetHeight() - 1},
                      MScaleAlpha(bitmapAlpha, choice.factor), kAlphaBlend);
}
