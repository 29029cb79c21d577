/*
 * Loads a knob's picture layers and frame layout from a skin item and paints them for a normalised
 * value. Read settles the frames first and may then trade them for a filler, where the whole
 * picture is one frame and the value decides how much of it shows. Paint clips to that filler area
 * and stacks strip, arc, rotated picture, highlight and units text. PaintStrip may rewrite
 * frameCount while painting, so the painted state is not fixed by Read alone. FillerArea and
 * FillerChange work out which part of a filler shows and which part differs between two areas.
 */
#include "gui/styles/image/MImageKnobLook.h"

#include "core/errors/MException.h"
#include "core/text/MFormatter.h"
#include "core/text/MLeadingInteger.h"
#include "core/text/MStringArray.h"
#include "graphics/drawing/MDrawer.h"
#include "graphics/raster/MBitmap.h"
#include "gui/styles/MStyleKeys.h"
#include "storage/settings/MXMLItem.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace
{
constexpr int32_t kAlphaBlend = int32_t(MBlendMode::AlphaBlend);
constexpr uint8_t kStretch = uint8_t(MBitmapLayout::Stretch);

// "12,-3,40": each piece read as an optional "-" and the digits that follow it.
void AppendPositions(MArray<int32_t>& positions, const MString& text)
{
    MStringArray pieces;
    text.Split(u',', pieces, MString());
    for (int32_t i = 0; i < pieces.GetCount(); ++i)
    {
        positions.Add(int32_t(MLeadingInteger(pieces[i], 1 << 30)));
    }
}

// Entry nearest((n - 1) * v) of a filler's positions, the index kept inside.
int32_t Position(const MArray<int32_t>& positions, double value)
{
    // The list must not be empty, or the clamp's upper bound drops below 0; FillerArea asks only
    // with two or more entries. With 5 entries, 0.3 gives 4 * 0.3 = 1.2 and so entry 1.
    const int32_t n = positions.GetCount();
    return positions[std::clamp(MNearest((n - 1) * value), 0, n - 1)];
}
} // namespace

bool MImageKnobLook::HasAnyImage() const
{
    // Only the enabled sets count, since the disabled ones merely stand in for them.
    return strip.GetCount() > 0 || rotated.GetCount() > 0 || arc.GetCount() > 0 || highlight.GetCount() > 0;
}

// The order matters: pictures give the base size, that gives the frames, and fillers then replace
// the frames. Throws MException if "height" does not divide the picture or if no positive height
// is found. squareFrames is used as it stands on entry.
void MImageKnobLook::Read(MXMLItem& item, MImageSource source, MSize& size, bool& horizontalDrag)
{
    using namespace MImageLook;
    const MColorizeSettings adjustment = ReadColorize(item);
    Load(strip, item, "image", source, adjustment);
    Load(stripDisabled, item, "imagedisabled", source, adjustment);
    const struct
    {
        const char* key;
        const char* disabledKey;
        MImageSet& set;
        MImageSet& disabled;
    } layers[] = {{"imagearc", "imagearcdisabled", arc, arcDisabled},
                  {"imagerotated", "imagerotateddisabled", rotated, rotatedDisabled},
                  {"imagehighlight", "imagehighlightdisabled", highlight, highlightDisabled}};
    // A layer's disabled picture is looked up only when the enabled one is named, unlike the
    // strip's, which is tried either way.
    for (const auto& l : layers)
        if (MImageLook::Has(item, l.key))
        {
            Load(l.set, item, l.key, source, adjustment);
            Load(l.disabled, item, l.disabledKey, source, adjustment);
        }
    // What an enabled knob paints decodes on workers until its first paint.
    for (MImageSet* set : {&strip, &arc, &rotated, &highlight})
        set->DecodeAhead();
    // Given in degrees, kept in radians. The default 40 leaves a sweep of 360 - 2 * 40 = 280
    // degrees.
    baseAngle = MStyleKeys::Double(item, "baseangle", 40.0) * std::numbers::pi / 180.0;
    fillerInverted = uint8_t(MStyleKeys::Int(item, "fillerinverted", 0));
    alwaysShowArc = uint8_t(MStyleKeys::Int(item, "alwaysshowarc", 0));
    blend = uint8_t(MStyleKeys::Int(item, "blend", 0));
    text.disabledAlpha = uint8_t(ReadDisabledAlpha(item));
    bitmapAlpha = uint8_t(MStyleKeys::Int(item, "bitmapalpha", 255));

    // The first layer that has a picture sets width and frame height for the whole knob; the strip
    // goes before the others.
    const MImageSet* reference = nullptr;
    for (const MImageSet* set : {&strip, &rotated, &arc, &highlight})
        if (set->GetCount() > 0)
        {
            reference = set;
            break;
        }
    const MSize ref = reference ? BaseSize(*reference) : MSize{};
    const int32_t W = ref.width, H = ref.height;
    size.width = W;

    const bool hasCount = MImageLook::Has(item, "count");
    if (hasCount)
    {
        const int32_t count = MStyleKeys::Int(item, "count", 0);
        // Counts below 2, negative ones included, mean a single frame, which also keeps the
        // division below valid.
        frameCount = count >= 2 ? count : 1;
        if (reference)
            frameHeight = H / frameCount;
    }
    else
    {
        // A provisional count: one frame if a layer picture exists, else two. "height" or
        // squareFrames may replace it below.
        frameCount = highlight.GetCount() > 0 || rotated.GetCount() > 0 || arc.GetCount() > 0 ? 1 : 2;
        if (MImageLook::Has(item, "height"))
        {
            // A height of 0 or less gives no frames here; "size" or the error below decide.
            const int32_t h = MStyleKeys::Int(item, "height", 0);
            if (h > 0)
            {
                frameHeight = h;
                // A picture 100 high with a height of 25 gives 4 frames; with 30 the remainder of
                // 10 raises the error. Without a picture H is 0, which passes as one frame.
                frameCount = std::max(1, H / h);
                if (H % h != 0)
                    throw MException(MString(),
                                     MFormatter("Incorrect image size {1} not vertically divisible by "
                                                "ImageHeight {0}.")
                                         .Arg(h)
                                         .Arg(WritePoint(MPoint{W, H})));
            }
        }
        else if (reference)
        {
            // Without a width there is nothing to make square frames from.
            if (squareFrames)
            {
                // A picture 40 wide and 400 high gives 10 frames. The flag makes PaintStrip count
                // again on the size variant it really paints.
                frameCount = W > 0 ? std::max(1, H / W) : 1;
                countFromVariant = 1;
            }
            frameHeight = std::max(1, H / frameCount);
        }
    }
    if (MImageLook::Has(item, "size"))
    {
        // The width from "size" always wins, but its height only fills in when no frame height is
        // known yet.
        const MPoint p = ReadPoint(item, "size", MPoint{});
        size.width = p.x;
        if (frameHeight <= 0)
            frameHeight = p.y;
    }
    if (frameHeight <= 0)
        throw MException(MString(), MString("Height not available."));

    // With a count but no picture, H is 0 and would wipe out the height taken from "size".
    const bool keepHeight = hasCount && !reference;
    const auto wholeImage = [&] {
        if (!keepHeight)
            frameHeight = H;
    };
    if (MImageLook::Has(item, "fillerx"))
    {
        AppendPositions(fillerX, MStyleKeys::Text(item, "fillerx"));
        wholeImage();
        frameCount = 1;
    }
    if (MImageLook::Has(item, "fillery"))
    {
        AppendPositions(fillerY, MStyleKeys::Text(item, "fillery"));
        wholeImage();
        frameCount = 1;
    }
    else if (frameCount >= 1)
    {
        const int32_t autoY = MStyleKeys::Int(item, "autofillery", 0);
        if (autoY != 0)
        {
            wholeImage();
            // A lone entry selects the continuous filler in FillerArea; its number is not used
            // there.
            if (autoY == 2)
                fillerY.Add(0);
            else
                for (int32_t k = frameCount; k >= 0; --k)
                    fillerY.Add(int32_t(int64_t(frameHeight) * k / frameCount));
            // Must follow the loop, which still needs the old count as its number of steps.
            frameCount = 1;
        }
        else
        {
            // Looked at only if the vertical automatic filler is off.
            const int32_t autoX = MStyleKeys::Int(item, "autofillerx", 0);
            if (autoX != 0)
            {
                wholeImage();
                const int32_t ws = BaseSize(strip).width;
                if (autoX == 2)
                    fillerX.Add(0);
                else
                    for (int32_t k = 0; k <= frameCount; ++k)
                        fillerX.Add(int32_t(int64_t(k) * ws / frameCount));
                frameCount = 1;
            }
        }
    }
    if (MImageLook::Has(item, "corner"))
        corner = ReadPoint(item, "corner", corner);
    unitsInside = uint8_t(MStyleKeys::Int(item, "unitsinside", 0));
    if (unitsInside || unitsOnlyWhileDragging)
    {
        unitsOnlyWhileDragging = uint8_t(MStyleKeys::Int(item, "unitsinsidewhendragging", 0));
        unitsDepth = uint8_t(MStyleKeys::Int(item, "unitsinsidedepthwhennotdragging", 255));
        unitsColor = ReadColor(item, "unitsinsidecolor", MColor::FromRGBA(255, 255, 255, 255));
        unitsBackground = ReadColor(item, "unitsinsidebgcolor", MColor{});
        unitsBorder = ReadPoint(item, "unitsinsideborder", MPoint{});
        text.ReadDescription(item);
    }
    // Dragging turns horizontal only on an explicit 0; a missing key leaves it vertical.
    horizontalDrag =
        MImageLook::Has(item, "verticaldragging") && MStyleKeys::Int(item, "verticaldragging", 1) == 0;
    // Set last, because a filler may have changed frameHeight to the full picture height.
    size.height = frameHeight;
}

// Picks the nearest frame: 64 frames at 0.25 give 15.75 and so frame 16. A count of 0 yields index
// 0, as the inner std::max keeps the clamp's bounds in order.
int32_t MImageKnobLook::FrameIndex(double value, int32_t count)
{
    return std::clamp(MNearest((count - 1) * value), 0, std::max(0, count - 1));
}

// Starts from the full knob and moves one edge per axis that has entries. Returns false if nothing
// remains to show. Stepped entries are in picture pixels and need the scale; continuous ones come
// straight from the painted size.
bool MImageKnobLook::FillerArea(double v, MSize size, double sx, double sy, MRect& area) const
{
    const int32_t W = size.width, H = size.height;
    area = MRect{0, 0, W - 1, H - 1};
    const int32_t n = fillerX.GetCount(), m = fillerY.GetCount();
    if (n >= 1)
    {
        // One entry: a continuous filler that grows from the left like the stepped one.
        const int32_t e = n >= 2 ? MNearest(Position(fillerX, v) * sx) : MNearest((W - 1) * v);
        (fillerInverted ? area.left : area.right) = e;
    }
    if (m >= 1)
    {
        // Rows count downwards, hence 1 - v: with H 101, a value of 0.25 puts the top edge at row
        // 75.
        const int32_t e = m >= 2 ? MNearest(Position(fillerY, v) * sy) : MNearest((H - 1) * (1 - v));
        (fillerInverted ? area.bottom : area.top) = e;
    }
    return !area.IsEmpty();
}

// True if a new value can alter nothing but the filler area: one fixed frame, no value-driven
// layer and no units text.
bool MImageKnobLook::ShowsValueOnlyByFiller() const
{
    return (fillerX.GetCount() > 0 || fillerY.GetCount() > 0) && frameCount <= 1 && !countFromVariant &&
           arc.GetCount() == 0 && rotated.GetCount() == 0 && highlight.GetCount() == 0 && !unitsInside &&
           !unitsOnlyWhileDragging;
}

// Returns the part that differs between two filler areas, or a default MRect if they are equal. An
// empty side means the other one changed as a whole.
MRect MImageKnobLook::FillerChange(const MRect& before, const MRect& after)
{
    if (before.IsEmpty())
        return after;
    if (after.IsEmpty())
        return before;
    const bool sameRows = before.top == after.top && before.bottom == after.bottom;
    const bool sameColumns = before.left == after.left && before.right == after.right;
    if (sameRows && sameColumns)
        return MRect{};
    // Edges are inclusive, so the strip starts one past the shorter area: right edges 39 and 59
    // give columns 40 to 59.
    if (sameRows && before.left == after.left)
        return MRect{std::min(before.right, after.right) + 1, before.top, std::max(before.right, after.right),
                     before.bottom};
    if (sameRows && before.right == after.right)
        return MRect{std::min(before.left, after.left), before.top, std::max(before.left, after.left) - 1,
                     before.bottom};
    if (sameColumns && before.top == after.top)
        return MRect{before.left, std::min(before.bottom, after.bottom) + 1, before.right,
                     std::max(before.bottom, after.bottom)};
    if (sameColumns && before.bottom == after.bottom)
        return MRect{before.left, std::min(before.top, after.top), before.right,
                     std::max(before.top, after.top) - 1};
    // Here more than one edge moved, and the union may cover unchanged pixels too.
    return MUnionRect(before, after);
}

// Maps value and centre onto the sweep between the two base angles. With a base of 40 degrees, 0
// lies at 40, 0.5 at 180 and 1 at 320.
void MImageKnobLook::ArcAngles(double v, double c, int32_t width, double& start, double& end) const
{
    const double span = 2 * std::numbers::pi - 2 * baseAngle;
    const double a0 = baseAngle + span * c, a1 = baseAngle + span * v;
    if (alwaysShowArc)
    {
        // Widening both ends keeps the arc from vanishing when value and centre meet. A width of
        // 50 adds 90 / 50 = 1.8 degrees on each side.
        const double widen = (std::numbers::pi / 2) / std::max(1, width);
        start = std::min(a0, a1) - widen;
        end = std::max(a0, a1) + widen;
    }
    else
    {
        // Left unsorted: a value below the centre gives an end smaller than the start.
        start = a0;
        end = a1;
    }
}

void MImageKnobLook::PaintStrip(MDrawer& drawer, const State& s, const MImageLook::Choice& choice)
{
    // The variant is chosen for the painted width, so frame sizes are worked out from its own
    // height and not from frameHeight.
    MBitmap& variant = choice.set->GetForSize(s.size.width, corner.x == 0 && corner.y == 0);
    const int32_t vw = variant.GetWidth(), vh = variant.GetHeight();
    if (vw <= 0 || vh <= 0)
        return;
    if (countFromVariant)
        frameCount = std::max(1, vh / vw);
    const int32_t count = std::max(1, frameCount);
    const int32_t fh = vh / count;
    // Fewer rows than frames leave no whole row per frame.
    if (fh <= 0)
        return;
    const MRect dest{0, 0, s.size.width - 1, s.size.height - 1};
    const auto frame = [&](int32_t i, uint8_t alpha) {
        drawer.PaintNineSlice(dest, &variant, MRect{0, i * fh, vw - 1, i * fh + fh - 1}, corner, kStretch,
                              kStretch, kStretch, alpha, kAlphaBlend, s.scaleX);
    };
    const double p = (count - 1) * s.value;
    // Blending needs two neighbours; a strip of one frame shows it unblended.
    if (!blend || count < 2)
    {
        frame(FrameIndex(s.value, count), MScaleAlpha(bitmapAlpha, choice.factor));
        return;
    }
    // Stops at count - 2 so that frame i + 1 exists even at value 1. With 5 frames, 1.0 gives i =
    // 3 and weight 255, 0.3 gives i = 1 and weight 51.
    const int32_t i = std::clamp(int32_t(std::floor(p)), 0, count - 2);
    frame(i, MScaleAlpha(bitmapAlpha, choice.factor));
    const int32_t weight = MNearest((p - i) * 255) & 255;
    // The lower frame is already down at full strength and this one fades in over it. Each + 1
    // lets 255 act as a whole: weight 51, factor 255 and bitmapAlpha 127 give 51, then 25.
    frame(i + 1, uint8_t((((weight * (choice.factor + 1)) >> 8) * (bitmapAlpha + 1)) >> 8));
}

void MImageKnobLook::PaintHighlight(MDrawer& drawer, const State& s, const MImageLook::Choice& choice)
{
    MBitmap& variant = choice.set->GetForSize(s.size.width, corner.x == 0 && corner.y == 0);
    const int32_t vw = variant.GetWidth(), vh = variant.GetHeight();
    if (vw <= 0 || vh <= 0)
        return;
    const double lo = std::min(s.value, s.centre), hi = std::max(s.value, s.centre);
    const int32_t W = s.size.width, H = s.size.height;
    MRect source, dest;
    // The picture's shape decides the direction: wider than tall runs left to right, anything
    // else, squares included, bottom to top.
    if (vw > vh)
    {
        // Source and target use the same fractions of their own widths, so the picture stays in
        // place as the range grows. From 0.25 to 0.75, a variant 201 wide gives 50..150 and a knob
        // 101 wide gives 25..75.
        source = MRect{MNearest(lo * (vw - 1)), 0, MNearest(hi * (vw - 1)), vh - 1};
        dest = MRect{MNearest(lo * (W - 1)), 0, MNearest(hi * (W - 1)), H - 1};
    }
    else
    {
        // Rows are flipped, so the higher value becomes the top edge.
        source = MRect{0, (vh - 1) - MNearest(hi * (vh - 1)), vw - 1, (vh - 1) - MNearest(lo * (vh - 1))};
        dest = MRect{0, (H - 1) - MNearest(hi * (H - 1)), W - 1, (H - 1) - MNearest(lo * (H - 1))};
    }
    drawer.PaintNineSlice(dest, &variant, source, corner, kStretch, kStretch, kStretch,
                          MScaleAlpha(bitmapAlpha, choice.factor), kAlphaBlend, s.scaleX);
}

void MImageKnobLook::PaintUnits(MDrawer& drawer, const State& s)
{
    if (unitsOnlyWhileDragging && !s.dragging)
        return;
    if (s.unitsText.IsEmpty())
        return;
    text.UpdateFont(s.scaleX, s.scaleY);
    // Dragging shows the units at full strength; at rest unitsDepth fades text and background
    // alike.
    const int32_t depth = s.dragging ? 255 : unitsDepth;
    uint8_t textAlpha = MScaleAlpha(unitsColor.a, depth), backAlpha = MScaleAlpha(unitsBackground.a, depth);
    if (!s.enabled)
    {
        textAlpha = MScaleAlpha(textAlpha, text.disabledAlpha);
        backAlpha = MScaleAlpha(backAlpha, text.disabledAlpha);
    }
    const int32_t tx = MNearest(text.offset.x * s.scaleX), ty = MNearest(text.offset.y * s.scaleY);
    const int32_t bx = MNearest(unitsBorder.x * s.scaleX), by = MNearest(unitsBorder.y * s.scaleY);
    // The text offset shifts the whole box, background included, while the border shrinks it from
    // both sides.
    const MRect rect{tx + bx, ty + by, s.size.width - 1 + tx - bx, s.size.height - 1 + ty - by};
    if (backAlpha)
    {
        MColor back = unitsBackground;
        back.a = backAlpha;
        drawer.FillRectangle(rect, back, kAlphaBlend);
    }
    if (textAlpha)
    {
        MColor colour = unitsColor;
        colour.a = textAlpha;
        drawer.AlignedTextOut(&text.font, rect, text.PrepareText(s.unitsText), text.layout, colour,
                              kAlphaBlend);
    }
}

// Returns true only if the look has neither a picture nor inside units. An invisible knob, one
// without area or one with an empty filler paints nothing and still returns false.
bool MImageKnobLook::Paint(MDrawer& drawer, const State& s)
{
    using namespace MImageLook;
    if (!HasAnyImage() && !unitsInside)
        return true;
    const int32_t W = s.size.width, H = s.size.height;
    if (W < 1 || H < 1 || !s.visible)
        return false;
    MClipGuard clip(drawer, MRect{0, 0, W - 1, H - 1}, true);
    if (fillerX.GetCount() > 0 || fillerY.GetCount() > 0)
    {
        MRect area;
        if (!FillerArea(s.value, s.size, s.scaleX, s.scaleY, area))
            return false;
        // Narrows the clip for everything that follows, so the filler also cuts the layers and the
        // units text.
        clip.Set(area, true);
        if (clip.IsEmpty())
            return false;
    }
    const uint8_t da = text.disabledAlpha;
    if (strip.GetCount() > 0)
        PaintStrip(drawer, s, Choose(strip, stripDisabled, s.enabled, da));
    const MRect dest{0, 0, W - 1, H - 1};
    if (arc.GetCount() > 0)
    {
        const Choice c = Choose(arc, arcDisabled, s.enabled, da);
        MBitmap& variant = c.set->GetForSize(W, true);
        double start = 0, end = 0;
        ArcAngles(s.value, s.centre, W, start, end);
        drawer.StretchBltArc(dest, &variant, MRect{0, 0, variant.GetWidth() - 1, variant.GetHeight() - 1},
                             start, end, MScaleAlpha(bitmapAlpha, c.factor), kAlphaBlend);
    }
    if (rotated.GetCount() > 0)
    {
        const Choice c = Choose(rotated, rotatedDisabled, s.enabled, da);
        MBitmap& variant = c.set->GetForSize(W, true);
        // The same sweep as in ArcAngles but negative and measured from value 0, not from the
        // centre: a base of 40 degrees at 0.5 turns by -140.
        const float angle = float((2 * baseAngle - 2 * std::numbers::pi) * s.value);
        drawer.RotatedBlt(dest, &variant, MRect{0, 0, variant.GetWidth() - 1, variant.GetHeight() - 1}, angle,
                          MScaleAlpha(bitmapAlpha, c.factor), kAlphaBlend);
    }
    // Next to the centre the range is too short to show, and skipping it avoids a stray line
    // there.
    if (highlight.GetCount() > 0 && std::fabs(s.centre - s.value) >= 0.001)
        PaintHighlight(drawer, s, Choose(highlight, highlightDisabled, s.enabled, da));
    if (unitsInside)
        PaintUnits(drawer, s);
    return false;
}
