/*
 * Draws one picture stretched over the control. ReadLook loads the normal and disabled image sets
 * with their alphas and sizes the control; PaintLook then picks a set by the enabled state on each
 * paint.
 */
#include "gui/controls/image/MImageControl.h"

#include "graphics/drawing/MDrawer.h"
#include "graphics/raster/MBitmap.h"
#include "gui/styles/MStyleKeys.h"
#include "gui/styles/image/MTextStyle.h"

MImageControl::MImageControl(MControl* parent, const MString& id) : MControl(parent, id)
{
    controlType = MControl::TypeStatic;
    SetFlag(TabStop, false);
    SetFlag(ShowsHover, false);
    SetFlag(InputTransparent, true);
}

void MImageControl::ReadLook(MXMLItem& item, MImageSource source)
{
    const MColorizeSettings plain;
    MImageLook::Load(image, item, "image", source, plain);
    MImageLook::Load(imageDisabled, item, "imagedisabled", source, plain);
    alpha = uint8_t(MStyleKeys::Int(item, "alpha", 255));
    disabledAlpha = uint8_t(ReadDisabledAlpha(item));
    // The disabled set gives the size only when there is no normal image; with neither the size
    // stays.
    const MImageSet& sized = MImageLook::HasImages(image) ? image : imageDisabled;
    if (MImageLook::HasImages(sized))
    {
        const MSize s = MImageLook::BaseSize(sized);
        SetSize(s.width, s.height);
    }
}

bool MImageControl::PaintLook(MDrawer& drawer)
{
    const MSize size = GetEffectiveSize();
    // Only "imagedisabled": nothing while enabled, that image at full alpha while disabled.
    const MImageLook::Choice choice =
        MImageLook::Choose(image, imageDisabled, IsEnabledInTree(), disabledAlpha);
    // The chosen set can be empty, so it is checked before a bitmap is asked for.
    if (!MImageLook::HasImages(*choice.set) || size.width <= 0 || size.height <= 0)
        return false;
    MBitmap& bitmap = choice.set->GetForSize(size.width, true);
    // The rectangles include their last pixel: a width of 100 spans 0 to 99.
    drawer.StretchBlt(MRect{0, 0, size.width - 1, size.height - 1}, &bitmap,
                      MRect{0, 0, bitmap.GetWidth() - 1, bitmap.GetHeight() - 1},
                      MScaleAlpha(alpha, choice.factor), int32_t(MBlendMode::AlphaBlend));
    return false;
}
