// Painting state looks: choosing the state for a visual state, the image for the target size,
// the colourised copy for the control's colour, then the image (fitted, nine-sliced, rotated
// or as a frame of a value strip) and the shape over it.

#include "gui/styles/looks/MStateLook.h"

#include "graphics/drawer/MDrawerToMBitmap.h"
#include "graphics/drawing/MDrawer.h"
#include "graphics/drawing/MStyleShape.h"
#include "graphics/raster/MBlendMode.h"
#include "graphics/raster/MColorizeSettings.h"
#include "gui/framework/control/MControl.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace
{
constexpr int32_t kCopyMode = 12;

// Without a control the default colour is returned; the callers here take alpha 0 to mean that no
// tint is wanted.
MColor ControlColour(const MControl* control)
{
    return control ? MColor::FromWord(control->GetColorizeColor()) : MColor{};
}

uint8_t Scaled(uint8_t stateAlpha, uint8_t alpha)
{
    // The +1 makes 255 neutral on either side and lets 0 give 0: 255 with 128 gives 128, while 128
    // with 128 gives 128 * 129 >> 8 = 64.
    return uint8_t((stateAlpha * (alpha + 1)) >> 8);
}
} // namespace

// Image and alpha are picked separately: the alpha follows the requested state even when that
// state has no image of its own and another one stands in.
MStateImage& MStateLook::Choose(uint8_t state, uint8_t& alpha)
{
    const bool hl = (state & MControl::StateHighlighted) != 0;
    const auto defined = [this](int32_t i) { return states[i].defined != 0; };
    if (!(state & MControl::StateEnabled))
    {
        // Tested before everything else, so focus, highlight and press have no effect on a
        // disabled control. Without a disabled image the normal one is shown at the disabled
        // alpha.
        alpha = alphas[Disabled];
        return defined(Disabled) ? states[Disabled] : states[Normal];
    }
    int32_t chosen = Normal;
    const bool focused = (state & MControl::StateFocused) != 0;
    // A focused and highlighted control falls back from FocusedHL to Focused, then HL, then
    // Normal, so focus outranks highlight.
    if (focused && hl && defined(FocusedHL))
        chosen = FocusedHL;
    else if (focused && defined(Focused))
        chosen = Focused;
    else if (hl && defined(HL))
        chosen = HL;
    if (focused && hl)
        alpha = alphas[FocusedHL];
    else if (focused)
        alpha = alphas[Focused];
    else if (hl)
        alpha = alphas[HL];
    else
        alpha = alphas[Normal];
    // Pressing overrides the alpha unconditionally but the image only if a clicked one is defined;
    // otherwise the focus or highlight choice above stays, drawn at the clicked alpha.
    if (state & MControl::StatePressed)
    {
        alpha = hl ? alphas[ClickedHL] : alphas[Clicked];
        if (hl && defined(ClickedHL))
            chosen = ClickedHL;
        else if (defined(Clicked))
            chosen = Clicked;
    }
    return states[chosen];
}

void MStateLook::Paint(MControl* control, MDrawer& drawer, MRect rect, uint8_t state, bool valueMode)
{
    uint8_t alpha = 255;
    MStateImage& image = Choose(state, alpha);
    image.Paint(control, drawer, rect, alpha, valueMode);
}

// Entries are found by control colour alone, so a hit ignores keys: one image must be used with
// the same keys throughout, or its copies dropped when they change. The bitmap is held by pointer,
// so reordering the list does not move it; the reference lasts until its entry is dropped.
const MBitmap& MLookImage::GetColorized(MColor control, const MColorizeKeys& keys)
{
    const uint32_t key = control.Word();
    for (size_t i = 0; i < copies.size(); ++i)
        if (copies[i].key == key)
        {
            // Moves the hit to the front and keeps the order of the rest: A B C with a hit on C
            // becomes C A B.
            if (i != 0)
                std::rotate(copies.begin(), copies.begin() + long(i), copies.begin() + long(i) + 1);
            return *copies.front().bitmap;
        }
    if (copies.size() >= kMaxCopies)
        copies.resize(kMaxCopies);
    auto copy = std::make_unique<MBitmap>();
    copy->Assign(bitmap);
    copy->SetOversampling(bitmap.GetOversampling());
    MColorizeSettings settings;
    settings.enable = true;
    settings.colour = control;
    // The tint strength is the key scaled by the control's alpha: key 100 stays 100 at alpha 255
    // and becomes 128 * 100 >> 8 = 50 at alpha 127.
    settings.colour.a = uint8_t(((control.a + 1) * (keys.changeColorByColorize & 255)) >> 8);
    settings.colourizeSaturation = keys.paintSaturation != 0;
    settings.colourizeBrightness = keys.brightness != 0;
    settings.algorithm = keys.algorithm;
    copy->Colorize(settings);
    copies.insert(copies.begin(), Copy{key, std::move(copy)});
    return *copies.front().bitmap;
}

// The key stands for the source's pixels, which are not compared, so different sources need
// different keys. The size must be positive.
const MBitmap& MLookImage::GetSliced(const MBitmap& source, uint64_t key, MSize size)
{
    for (size_t i = 0; i < sliced.size(); ++i)
        if (sliced[i].size == size && sliced[i].key == key)
        {
            if (i != 0)
                std::rotate(sliced.begin(), sliced.begin() + long(i), sliced.begin() + long(i) + 1);
            return *sliced.front().bitmap;
        }
    // Leaves room for the insertion below, so the list never exceeds kMaxSliced; the least
    // recently used rendering goes first.
    if (sliced.size() >= kMaxSliced)
        sliced.resize(kMaxSliced - 1);
    // The pieces do not overlap: copied unblended, they keep the samples the stretch would blend.
    auto bitmap = std::make_unique<MBitmap>(size);
    bitmap->Fill(MColor{});
    MDrawerToMBitmap drawer(bitmap.get());
    drawer.SetClipRect(MRect{0, 0, size.width - 1, size.height - 1});
    // Drawn at full alpha, because the caller applies state alpha and blend mode when it blits the
    // result; one rendering thus serves every alpha.
    drawer.PaintNineSlice(MRect{0, 0, size.width - 1, size.height - 1}, &source,
                          MRect{0, 0, source.GetWidth() - 1, source.GetHeight() - 1},
                          MPoint{layout.hcorner, layout.vcorner}, layout.fill, layout.hfill, layout.vfill, 255,
                          int32_t(MBlendMode::Copy), 1.0);
    sliced.insert(sliced.begin(), Sliced{size, key, std::move(bitmap)});
    return *sliced.front().bitmap;
}

void MStateImage::ColorizeShapeColors(MControl* control, MColor& fill, MColor& outline) const
{
    // Both outputs are set before the early return, so an untinted control gets the plain shape
    // colours.
    fill = shape.color;
    outline = shape.rectangleColor;
    const MColor c = ControlColour(control);
    if (c.a == 0)
        return;
    if (colorize.changeColorByColorize > 0)
    {
        MColor tint = c;
        tint.a = uint8_t(((c.a + 1) * (colorize.changeColorByColorize & 255)) >> 8);
        MColorizeKeys::Tint(fill, tint, colorize.paintSaturation != 0, colorize);
    }
    if (colorize.changeRectColorByColorize > 0)
    {
        MColor tint = c;
        tint.a = uint8_t(((c.a + 1) * (colorize.changeRectColorByColorize & 255)) >> 8);
        MColorizeKeys::Tint(outline, tint, colorize.paintSaturation != 0, colorize);
    }
}

void MStateImage::Paint(MControl* control, MDrawer& drawer, MRect r, uint8_t a, bool valueMode)
{
    MLookImage* image = nullptr;
    // A lone image is used whatever its minimum size. Among several the first that fits wins, so
    // larger minimums must come earlier: with minw 100 then 0, a width of 60 takes the second. If
    // none fits, only the shape is drawn.
    if (images.size() == 1)
        image = images.front().get();
    else
        for (const auto& candidate : images)
            if (candidate->layout.minw <= r.Width() && candidate->layout.minh <= r.Height())
            {
                image = candidate.get();
                break;
            }

    // The size test also protects the division by the width in the frame count below.
    if (image && image->bitmap.GetWidth() > 0 && image->bitmap.GetHeight() > 0)
    {
        const MColor c = ControlColour(control);
        const MBitmap* bitmap = &image->bitmap;
        uint64_t key = 0;
        if (c.a != 0 && colorize.changeColorByColorize > 0)
        {
            bitmap = &image->GetColorized(c, colorize);
            // The bit above the 32-bit colour keeps a tinted copy's key apart from 0, the untinted
            // image, whatever the colour word is.
            key = uint64_t(1) << 32 | c.Word();
        }
        const uint8_t alpha = Scaled(a, shape.alpha);
        const int32_t mode = shape.op;
        const int32_t w = bitmap->GetWidth(), h = bitmap->GetHeight();
        const MRect whole{0, 0, w - 1, h - 1};
        const MPoint corner{image->layout.hcorner, image->layout.vcorner};
        if (!valueMode)
            drawer.DrawBitmapFitted(r, bitmap, whole, 0, alpha, mode, MPoint{-1, -1});
        else if (rotation && value)
            drawer.RotatedBlt(r, bitmap, whole, float((2.0 * baseAngle - 2.0 * std::numbers::pi) * *value), alpha,
                              mode);
        else if (!value)
        {
            const MSize size{int32_t(r.Width()), int32_t(r.Height())};
            // At its own size the image needs no stretching and takes no cache slot; an empty
            // target cannot be rendered into a bitmap, so it bypasses the cache too.
            if ((size.width == w && size.height == h) || size.width <= 0 || size.height <= 0)
                drawer.PaintNineSlice(r, bitmap, whole, corner, image->layout.fill, image->layout.hfill,
                                      image->layout.vfill, alpha, mode, 1.0);
            else
                drawer.BitBlt(r, &image->GetSliced(*bitmap, key, size), MPoint{0, 0}, alpha, mode);
        }
        else
        {
            // A strip of square frames; an image wider than tall is one frame.
            const int32_t frames = std::max(1, h / w);
            // A non-finite value shows the first frame. For a 64 by 640 strip there are 10 frames;
            // value 0.25 gives 9 * 0.25 = 2.25, hence frame 2, rows 128 to 191.
            const double v = std::isfinite(*value) ? std::clamp(*value, 0.0, 1.0) : 0.0;
            const int32_t index = std::clamp(int32_t(std::nearbyint((frames - 1) * v)), 0, frames - 1);
            const MRect frame{0, index * w, w - 1, std::min(index * w + w - 1, h - 1)};
            if (arc)
            {
                const double second = secondValue ? *secondValue : 0.0;
                // At full range the whole frame is drawn, including the part outside the sweep
                // that an arc would leave out.
                if (second < 0.0001 && *value > 0.9999)
                    drawer.StretchBlt(r, bitmap, frame, alpha, mode);
                else
                {
                    // The sweep leaves baseAngle free at both ends: with pi/4 it is 3pi/2, so
                    // values 0 to 0.5 cover pi/4 to pi.
                    const double sweep = 2.0 * std::numbers::pi - 2.0 * baseAngle;
                    drawer.StretchBltArc(r, bitmap, frame, second * sweep + baseAngle, *value * sweep + baseAngle,
                                         alpha, mode);
                }
            }
            else
                drawer.PaintNineSlice(r, bitmap, frame, corner, image->layout.fill, image->layout.hfill,
                                      image->layout.vfill, alpha, mode, 1.0);
        }
    }

    // Decided on the colours before tinting, so a shape with both alphas 0 is never drawn,
    // whatever the control's colour.
    if (shape.color.a == 0 && shape.rectangleColor.a == 0)
        return;
    MColor fill, outline;
    ColorizeShapeColors(control, fill, outline);
    MStyleShape s;
    // The border insets both sides while the offset shifts them together: 0 to 99 with border 2
    // and offset 1 becomes 3 to 98.
    s.rect = MRect{r.left + shape.rectangleBorderX + shape.rectangleOfsX, r.top + shape.rectangleBorderY + shape.rectangleOfsY,
                   r.right - shape.rectangleBorderX + shape.rectangleOfsX,
                   r.bottom - shape.rectangleBorderY + shape.rectangleOfsY};
    s.outline = outline;
    // Only the state alpha scales the shape's colours; shape.alpha applies to the image alone.
    s.outline.a = Scaled(a, outline.a);
    s.fill = fill;
    s.fill.a = Scaled(a, fill.a);
    s.fill2 = s.fill;
    if (shape.gradient > 0)
    {
        // The second gradient colour moves the brightest channel by the gradient, darker from 128
        // up and lighter below, and scales the others in proportion: red 200, green 100, blue 50
        // with gradient 16 gives 184, 92, 46.
        const int32_t m = std::max({s.fill.r, s.fill.g, s.fill.b});
        const int32_t level = m >= 128 ? std::max(m - shape.gradient, 0) : std::min(m + shape.gradient, 255);
        // Black has no proportions to keep and would divide by zero, so it becomes a grey of that
        // level.
        if (m == 0)
            s.fill2 = MColor{uint8_t(level), uint8_t(level), uint8_t(level), s.fill.a};
        else
            s.fill2 = MColor{uint8_t(std::min(255, s.fill.b * level / m)), uint8_t(std::min(255, s.fill.g * level / m)),
                             uint8_t(std::min(255, s.fill.r * level / m)), s.fill.a};
    }
    s.lineWidth = shape.lineWidth;
    s.cornerSize = shape.cornerSize;
    s.gradientType = shape.gradientType;
    s.cornerType = shape.cornerType;
    s.outlineMode = s.fillMode = shape.op;
    // Over an image, a translucent outline or fill is blended instead of copied, so that the image
    // stays visible beneath it; each is decided by its own final alpha.
    if (shape.op == kCopyMode && !images.empty())
    {
        s.outlineMode = s.outline.a == 255 ? kCopyMode : int32_t(MBlendMode::AlphaBlend);
        s.fillMode = s.fill.a == 255 ? kCopyMode : int32_t(MBlendMode::AlphaBlend);
    }
    drawer.PaintShape(s);
}
