// The bitmap painting helpers of MDrawer: centred, width-fitted, laid-out, nine-slice and
// fitted bitmaps and masks, all through the drawer's virtual operations.
#include "core/errors/MException.h"
#include "graphics/raster/MAlphaMask.h"
#include "graphics/raster/MBitmap.h"
#include "graphics/drawing/MDrawer.h"

#include <algorithm>
#include <cmath>

void MDrawer::PaintCentered(MPoint centre, const MBitmap* bitmap, MPoint size, uint8_t alpha, int32_t mode)
{
    // The edges are inclusive, hence the - 1 below. With centre 10, size 5 covers 8 to 12 and size
    // 4 covers 8 to 11, the spare pixel falling on the left. The bitmap is dereferenced here and
    // must not be null.
    const int32_t left = centre.x - size.x / 2, top = centre.y - size.y / 2;
    StretchBlt(MRect{left, top, left + size.x - 1, top + size.y - 1}, bitmap,
               MRect{0, 0, bitmap->GetWidth() - 1, bitmap->GetHeight() - 1}, alpha, mode);
}

void MDrawer::PaintWidthFitted(MRect rect, const MBitmap* bitmap, int32_t trimRows, const MColor& fill,
                               uint8_t alpha, int32_t mode)
{
    const int64_t w = bitmap->GetWidth(), h = bitmap->GetHeight();
    // A failed decode hands out a 0 x 0 bitmap: there is no scale to fit.
    if (w <= 0 || h <= 0)
        return;
    // The height of the bitmap at the rectangle's width, rounded down. A 100 x 50 bitmap in a
    // width of 200 gives 100 rows.
    const int64_t m = rect.Width() * h / w;
    int64_t bottom = rect.top + m - 1, lastRow = h - 1;
    if (trimRows > 0)
    {
        // The trimmed rows are taken off at the same scale. With 100 scaled rows, h = 50 and
        // trimRows = 10, the destination loses 20 rows and the source ends at row 39, leaving rows
        // 40 to 49 for the part below.
        bottom -= m * trimRows / h;
        lastRow -= trimRows;
    }
    const int32_t b = int32_t(std::clamp<int64_t>(bottom, INT32_MIN, INT32_MAX));
    // Trimming more rows than the bitmap has would push the last source row further below zero; it
    // is held at -1, which means an empty range.
    StretchBlt(MRect{rect.left, rect.top, rect.right, b}, bitmap,
               MRect{0, 0, int32_t(w - 1), int32_t(std::max<int64_t>(lastRow, -1))}, alpha, mode);
    // The scaled part may already reach or pass the bottom edge. Returning here also guarantees
    // that b + 1 cannot overflow.
    if (rect.right < rect.left || b >= rect.bottom)
        return;
    const MRect below{rect.left, b + 1, rect.right, rect.bottom};
    if (trimRows > 0)
        StretchBlt(below, bitmap,
                   MRect{0, int32_t(std::max<int64_t>(h - trimRows, 0)), int32_t(w - 1), int32_t(h - 1)},
                   alpha, mode);
    else if (fill.a != 0)
    {
        MColor scaled = fill;
        // Adding 1 keeps full opacity exact: fill alpha 255 with alpha 128 gives 128, and 127 with
        // 255 stays 127.
        scaled.a = uint8_t(((uint32_t(fill.a) + 1) * alpha) >> 8);
        FillRectangle(below, scaled, mode);
    }
}

void MDrawer::PaintBitmapLayout(MRect dest, const MBitmap* bitmap, MRect sourceRect, uint8_t layout,
                                uint8_t alpha, int32_t mode)
{
    // These tests precede the switch, so an empty bitmap or a Disabled bit combined with other
    // bits returns quietly and does not reach the throw.
    if (bitmap->GetWidth() <= 0 || bitmap->GetHeight() <= 0 ||
        (layout & uint8_t(MBitmapLayout::Disabled)) != 0)
        return;
    switch (MBitmapLayout(layout))
    {
    case MBitmapLayout::Stretch:
        return StretchBlt(dest, bitmap, sourceRect, alpha, mode);
    // The names cross on purpose: a pattern repeats along one axis and stretches along the other,
    // so HPattern needs the vertical stretch and VPattern the horizontal one.
    case MBitmapLayout::HPattern:
        return StretchBltV(dest, bitmap, sourceRect, alpha, mode);
    case MBitmapLayout::VPattern:
        return StretchBltH(dest, bitmap, sourceRect, alpha, mode);
    case MBitmapLayout::Pattern:
        return PatBlt(dest, bitmap, sourceRect, alpha, mode);
    default:
        throw MException(MString(), MString("Invalid bitmap layout flags specified for processing."), 0);
    }
}

namespace
{
// (width - 1) / 2 of an inclusive span, 0 for an empty or reversed one.
int32_t HalfSpan(int32_t lo, int32_t hi)
{
    return int32_t(std::max<int64_t>(0, (int64_t(hi) - lo) / 2));
}
} // namespace

// Cuts source and destination into corners, edges and a centre, and paints each pair of pieces
// separately. Lower-case l, t, r, b, h, v measure the source, and the capitals measure the
// destination, where the corners may be scaled. Edges and centre go through PaintBitmapLayout, so
// an unknown layout value throws after earlier pieces may have been painted.
double MDrawer::PaintNineSlice(MRect dest, const MBitmap* bitmap, MRect source, MPoint corner,
                               uint8_t centreLayout, uint8_t horizontalLayout, uint8_t verticalLayout,
                               uint8_t alpha, int32_t mode, double scale)
{
    if (bitmap->GetWidth() <= 0 || bitmap->GetHeight() <= 0)
        return 1.0;
    const bool unitScale = std::fabs(scale - 1.0) < 1e-10;
    // Spans and edges in 64 bits: rectangles anywhere in the 32-bit range must not overflow;
    // an edge that leaves the range is held at its end.
    const int64_t L = dest.left, T = dest.top, R = dest.right, B = dest.bottom;
    const int64_t l = source.left, t = source.top, r = source.right, b = source.bottom;
    // With equal spans and unscaled or absent corners the pieces would line up one to one, so a
    // single copy replaces them. The layout values are not consulted on this path.
    if (R - L == r - l && B - T == b - t && ((corner.x == 0 && corner.y == 0) || unitScale))
    {
        BitBlt(dest, bitmap, MPoint{source.left, source.top}, alpha, mode);
        return 1.0;
    }
    // Corners fit twice into the source rectangle (one frame of a strip), not only into the
    // bitmap: a larger one reverses the centre's and the edges' sources.
    const int32_t h = std::min({corner.x, int32_t(uint32_t(bitmap->GetWidth() - 1) / 2),
                                HalfSpan(source.left, source.right)});
    const int32_t v = std::min({corner.y, int32_t(uint32_t(bitmap->GetHeight() - 1) / 2),
                                HalfSpan(source.top, source.bottom)});
    // Without corners on either axis the whole source is treated as the centre. If just one of
    // them is 0, the painting below reduces to three pieces in a row or column.
    if (h <= 0 && v <= 0)
    {
        PaintBitmapLayout(dest, bitmap, source, centreLayout, alpha, mode);
        return 1.0;
    }
    const bool unscaled = dest.Width() >= 2 * int64_t(h) && dest.Height() >= 2 * int64_t(v) && unitScale;
    int64_t H = h, V = v;
    // Both axes share one scale, so the corners keep their aspect and the tighter axis decides.
    // For h = 10 and a destination from 0 to 15 the limit is 15 / 20 = 0.75, giving H = 7: two
    // corners take 14 of 16 columns and the middle keeps 2.
    if (!unscaled)
    {
        if (h >= 1)
            scale = std::min(scale, double(R - L) / (2.0 * h));
        if (v > 0)
            scale = std::min(scale, double(B - T) / (2.0 * v));
        const auto scaled = [scale](int32_t n) {
            const double x = n * scale;
            // x == x is false for NaN, which would pass through the clamp and has no defined
            // integer value; it becomes 0, and the pieces that need this size are skipped.
            return x == x ? int64_t(std::clamp(x, double(INT32_MIN), double(INT32_MAX))) : 0;
        };
        H = scaled(h);
        V = scaled(v);
    }
    const auto narrow = [](int64_t x) { return int32_t(std::clamp<int64_t>(x, INT32_MIN, INT32_MAX)); };
    const auto rect = [&](int64_t left, int64_t top, int64_t right, int64_t bottom) {
        return MRect{narrow(left), narrow(top), narrow(right), narrow(bottom)};
    };
    if (V >= 1)
    {
        // Destination edges are inset by the scaled H and V, source edges by the unscaled h and v.
        // Mixing the two would make the edges overlap the corners or leave gaps.
        PaintBitmapLayout(rect(L + H, T, R - H, T + V - 1), bitmap, rect(l + h, t, r - h, t + v - 1),
                          horizontalLayout, alpha, mode);
        PaintBitmapLayout(rect(L + H, B - V + 1, R - H, B), bitmap, rect(l + h, b - v + 1, r - h, b),
                          horizontalLayout, alpha, mode);
        if (H >= 1)
        {
            // The order is top left, bottom left, top right, bottom right. Both source arrays
            // below must keep it, since they are paired by index.
            const MRect corners[4] = {rect(L, T, L + H - 1, T + V - 1), rect(L, B - V + 1, L + H - 1, B),
                                      rect(R - H + 1, T, R, T + V - 1), rect(R - H + 1, B - V + 1, R, B)};
            if (unscaled)
            {
                // Unscaled corners have H = h and V = v, so a start point is enough and the pixels
                // are copied without resampling.
                const MPoint from[4] = {{narrow(l), narrow(t)},
                                        {narrow(l), narrow(b - V + 1)},
                                        {narrow(r - H + 1), narrow(t)},
                                        {narrow(r - H + 1), narrow(b - V + 1)}};
                for (int32_t i = 0; i < 4; ++i)
                    BitBlt(corners[i], bitmap, from[i], alpha, mode);
            }
            else
            {
                const MRect from[4] = {rect(l, t, l + h - 1, t + v - 1), rect(l, b - v + 1, l + h - 1, b),
                                       rect(r - h + 1, t, r, t + v - 1), rect(r - h + 1, b - v + 1, r, b)};
                for (int32_t i = 0; i < 4; ++i)
                    StretchBlt(corners[i], bitmap, from[i], alpha, mode);
            }
        }
    }
    // Not nested in the V test: with V = 0 the side pieces run the full height.
    if (H >= 1)
    {
        PaintBitmapLayout(rect(L, T + V, L + H - 1, B - V), bitmap, rect(l, t + v, l + h - 1, b - v),
                          verticalLayout, alpha, mode);
        PaintBitmapLayout(rect(R - H + 1, T + V, R, B - V), bitmap, rect(r - h + 1, t + v, r, b - v),
                          verticalLayout, alpha, mode);
    }
    PaintBitmapLayout(rect(L + H, T + V, R - H, B - V), bitmap, rect(l + h, t + v, r - h, b - v), centreLayout,
                      alpha, mode);
    // This is the scale after any reduction to fit, while the early returns above report 1.0
    // whatever was passed in.
    return scale;
}

namespace
{
// The fitted rectangle of DrawBitmapFitted and DrawMaskFitted; false when nothing is drawn.
// `exact` tells whether its extent is the source rectangle's (an unscaled blit).
bool FitRect(const MRect& target, const MRect& source, int32_t flags, MPoint natural, MRect& fitted,
             bool& exact)
{
    // cw, ch, tw and th are extents, right minus left, one less than the pixel count; that is why
    // the natural size loses 1. The sign of natural.x decides for both axes. An extent of 0, such
    // as a source one pixel wide, is rejected below, which also keeps the divisions from dividing
    // by zero.
    int64_t cw = natural.x < 0 ? int64_t(source.right) - source.left : int64_t(natural.x) - 1;
    int64_t ch = natural.x < 0 ? int64_t(source.bottom) - source.top : int64_t(natural.y) - 1;
    const int64_t tw = int64_t(target.right) - target.left, th = int64_t(target.bottom) - target.top;
    if (cw <= 0 || ch <= 0 || tw <= 0 || th <= 0)
        return false;
    if (tw < cw || th < ch)
    {
        // Compares th / ch with tw / cw by cross multiplication to avoid rounding, and the smaller
        // ratio limits the size. Extents 200 x 100 in a target of 100 x 80 compare 16000 with
        // 10000, so the width limits and the result is 100 x 50.
        if (th * cw < ch * tw)
        {
            cw = th * cw / ch;
            ch = th;
        }
        else
        {
            ch = ch * tw / cw;
            cw = tw;
        }
    }
    int64_t left, top;
    // The first matching flag wins: full width, then left, then right, then centred. Full width
    // replaces cw alone, so the aspect is kept only if the height happens to match.
    if (flags & MDrawer::FitFullWidth)
        cw = tw, left = target.left;
    else if (flags & MDrawer::FitLeft)
        left = target.left;
    else if (flags & MDrawer::FitRight)
        left = target.right - cw;
    else
        left = target.left + (tw - cw + 1) / 2;
    if (flags & MDrawer::FitFullHeight)
        ch = th, top = target.top;
    else if (flags & MDrawer::FitTop)
        top = target.top;
    else if (flags & MDrawer::FitBottom)
        top = target.bottom - ch;
    else
        top = target.top + (th - ch + 1) / 2;
    fitted = MRect{int32_t(left), int32_t(top), int32_t(left + cw), int32_t(top + ch)};
    // Compared with the source rectangle, not the natural size, because a plain copy is possible
    // only when source and destination pixels match one to one.
    exact = cw == int64_t(source.right) - source.left && ch == int64_t(source.bottom) - source.top;
    return true;
}
} // namespace

MRect MDrawer::DrawBitmapFitted(MRect target, const MBitmap* bitmap, MRect sourceRect, int32_t flags,
                                uint8_t alpha, int32_t mode, MPoint naturalSize)
{
    MRect fitted;
    bool exact = false;
    if (!FitRect(target, sourceRect, flags, naturalSize, fitted, exact))
        return MRect{};
    // An exact fit is copied from the source's corner; anything else must be resampled.
    if (exact)
        BitBltRect(fitted, bitmap, MPoint{sourceRect.left, sourceRect.top}, alpha, mode);
    else
        StretchBlt(fitted, bitmap, sourceRect, alpha, mode);
    return fitted;
}

MRect MDrawer::DrawMaskFitted(MRect target, MAlphaMask* mask, MRect sourceRect, int32_t flags,
                              const MColor& colour, int32_t mode, MPoint naturalSize)
{
    MRect fitted;
    bool exact = false;
    if (!FitRect(target, sourceRect, flags, naturalSize, fitted, exact))
        return MRect{};
    // A mask is stretched by way of a bitmap made for the colour. The colour, alpha included, is
    // handed to GetColoredBitmap, so the blit passes 255 to avoid applying the alpha a second
    // time. That branch dereferences the mask, which must not be null.
    if (exact)
        AlphaMaskRect(fitted, mask, MPoint{sourceRect.left, sourceRect.top}, colour, mode);
    else
        StretchBlt(fitted, mask->GetColoredBitmap(colour), sourceRect, 255, mode);
    return fitted;
}
