/*
 * Rasterises the curve pictures of the envelope menu into coverage masks and builds the captions
 * and controls around them. DrawCurvatureIcon clears the mask, puts the pen at the lower left and
 * walks the shape; each Stroke draws from the pen and leaves it at the new end, so the order of
 * strokes makes the picture. Lines and discs both end in AddCoverage, the one place where levels
 * are added and saturated. The caption helpers are independent of the drawing and share no state
 * with it.
 */
#include "gui/graphs/envelope/MEnvelopeMenuIcons.h"

#include "core/text/MFormatter.h"
#include "graphics/richtext/MRichText.h"
#include "gui/controls/buttons/MButton.h"
#include "gui/controls/buttons/MCheckBox.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace
{
// The clip edges are inclusive, and a pixel outside them is dropped before mask.At is reached.
// Adding 1 to level makes full strength exact: level 255 with weight 255 gives 256 * 255 >> 8 =
// 255.
void AddCoverage(MAlphaMask& mask, int32_t x, int32_t y, int32_t weight, uint8_t level)
{
    const MRect& clip = mask.GetClip();
    if (weight <= 0 || x < clip.left || x > clip.right || y < clip.top || y > clip.bottom)
        return;
    uint8_t& v = mask.At(x, y);
    v = uint8_t(std::min(255, v + (((level + 1) * weight) >> 8)));
}

// Spreads one point over the four pixels around it, the nearer ones getting more. For x = 10.5, y
// = 20 the fractions are fx = 127 and fy = 0, so column 11 gets 128 * 255 >> 8 = 127 and column 10
// gets 129 * 255 >> 8 = 128, together 255.
void Plot(MAlphaMask& mask, double x, double y, uint8_t level)
{
    const int32_t X = int32_t(x), Y = int32_t(y);
    const int32_t fx = int32_t(std::floor(255 * (x - X))), fy = int32_t(std::floor(255 * (y - Y)));
    AddCoverage(mask, X + 1, Y + 1, ((fx + 1) * fy) >> 8, level);
    AddCoverage(mask, X + 1, Y, ((fx + 1) * (255 - fy)) >> 8, level);
    AddCoverage(mask, X, Y + 1, ((256 - fx) * fy) >> 8, level);
    AddCoverage(mask, X, Y, ((256 - fx) * (255 - fy)) >> 8, level);
}

void Stroke(EnvelopeMenuIcon& icon, MPointF to)
{
    AddMaskLine(icon.mask, icon.pen, to, 255);
    icon.pen = to;
}

double Frac(double v)
{
    return v - std::floor(v);
}

// The shape of a point type at x in 0..1 (the sampled types only).
double Shape(int32_t type, double x)
{
    switch (type)
    {
    case 0:
        return x * x;
    case 1:
        return x * x * x * x;
    case 2:
        // A negative base would make pow return NaN, so the inner difference is held at zero or
        // above.
        return 1 - std::pow(std::max(0.0, 1 - std::pow(x, 14.879731724872837)), 0.06720551273974976);
    case 3:
    {
        const double u = 1 - std::sqrt(1 - x);
        return 1.2 * u - 0.2 * u * u;
    }
    case 4:
    {
        // The halves meet at 0.5: 7.2 * 0.0625 + 0.05 = 0.5 here and h = 0 in the other, which
        // reaches 1 at h = 0.5.
        if (x < 0.5)
            return 7.2 * x * x * x * x + 0.1 * x;
        const double h = x - 0.5;
        return 0.5 + 3.7 * h - 10.8 * h * h + 14.4 * h * h * h - 7.2 * h * h * h * h;
    }
    case 5:
        if (x < 0.5)
            return 0.5 * (1 - std::pow(std::max(0.0, 1 - std::pow(2 * x, 6.578813478960581)), 0.15200309344505006));
        return 0.5 + 0.5 * (1 - std::pow(std::max(0.0, 1 - std::pow(2 * x - 1, 0.30102999566398114)),
                                         3.321928094887363));
    case 6:
    case 7:
        return 3 * x * x * x - 4 * x * x + 2 * x;
    default:
        return 0;
    }
}
} // namespace

void AddMaskLine(MAlphaMask& mask, MPointF from, MPointF to, uint8_t level)
{
    const MRect& c = mask.GetClip();
    const MRectF clip{double(c.left), double(c.top), double(c.right), double(c.bottom)};
    if (!clip.ClipLine(from, to))
        return;
    const double dx = to.x - from.x, dy = to.y - from.y;
    const double length = std::sqrt(dx * dx + dy * dy);
    // A line of no length gets the direction (1, 0), so it plots one dot instead of dividing by
    // zero.
    const double sx = length > 0 ? dx / length : 1.0, sy = length > 0 ? dy / length : 0.0;
    if (std::fabs(sx) >= 0.001)
    {
        // Each step is one pixel long measured along the line, so steep lines have no gaps. The
        // walk goes towards larger x, so from must not lie to the right of to; the strokes of
        // DrawCurvatureIcon run rightwards or vertically.
        for (double x = from.x, y = from.y; x <= to.x + 1.2e-38; x += sx, y += sy)
            Plot(mask, x, y, level);
        return;
    }
    // With sx at zero the loop above would never end, so a near-vertical line is walked by y, from
    // the smaller to the larger whichever way it was given.
    const double low = std::min(from.y, to.y), high = std::max(from.y, to.y);
    double x = from.x;
    for (double y = low; y <= high + 1.2e-38; y += std::fabs(sy), x += sx)
        Plot(mask, x, y, level);
}

void AddMaskDisc(MAlphaMask& mask, MPoint centre, int32_t radius, uint8_t level)
{
    const MRect& clip = mask.GetClip();
    const int32_t cx = centre.x, cy = centre.y, r = radius;
    if (cx + r < clip.left || cx - r > clip.right || cy + r < clip.top || cy - r > clip.bottom)
        return;
    const int32_t first = std::max(clip.top - cy, -r), last = std::min(r, clip.bottom - cy);
    for (int32_t dy = first; dy <= last; ++dy)
    {
        // The half width is taken at the row's side nearer to the centre. For r = 2, rows 0 and 1
        // get w = 2, while row 2 gets sqrt(4 - 2.25) + 0.5 = 1.82, so w = 1.
        const float e = float(std::abs(dy)) - 0.5f;
        const int32_t w = int32_t(std::floor(std::sqrt(float(r * r) - e * e) + 0.5f));
        const int32_t from = std::max(clip.left - cx, -w), to = std::min(clip.right - cx, w);
        // Only the rim needs partial weights: at r = 2 the pixel (1, 2) is 2.236 away, so its
        // coverage is 3 - 2.236 = 0.764 and its weight 195. An inner pixel that became a row end
        // through clipping clamps to 1 and keeps 255.
        const bool wholeRowIsEdge = (dy == first && dy < 0) || dy == last;
        for (int32_t dx = from; dx <= to; ++dx)
        {
            int32_t weight = 255;
            if (wholeRowIsEdge || dx == from || dx == to)
            {
                const double coverage = std::clamp(r + 1 - std::sqrt(double(dx * dx + dy * dy)), 0.0, 1.0);
                weight = int32_t(std::floor(255 * coverage + 0.5));
            }
            AddCoverage(mask, cx + dx, cy + dy, weight, level);
        }
    }
}

void DrawCurvatureIcon(EnvelopeMenuIcon& icon, int32_t type)
{
    icon.mask.SetSize(MSize{48, 48});
    icon.mask.Fill(0);
    icon.pen = MPointF{3, 45};
    if (type == 8)
    {
        for (MPointF p : {MPointF{13.5, 45}, MPointF{13.5, 31.14}, MPointF{24, 31.14}, MPointF{24, 17.28},
                          MPointF{34.5, 17.28}, MPointF{34.5, 3}, MPointF{45, 3}})
            Stroke(icon, p);
        return;
    }
    if (type == 9)
    {
        for (MPointF p : {MPointF{3, 3}, MPointF{13.5, 3}, MPointF{13.5, 45}, MPointF{24, 45}, MPointF{24, 3},
                          MPointF{34.5, 3}, MPointF{34.5, 45}, MPointF{45, 45}, MPointF{45, 3}})
            Stroke(icon, p);
        return;
    }
    // A stroke of no length would still plot a dot and add coverage to the same pixels again.
    auto strokeIfMoved = [&](MPointF p)
    {
        if (std::fabs(p.x - icon.pen.x) >= 1e-10 || std::fabs(p.y - icon.pen.y) >= 1e-10)
            Stroke(icon, p);
    };
    const bool handle = type == 0 || type == 1 || type == 2 || type == 4 || type == 5;
    for (int32_t j = 1; j <= 41; ++j)
    {
        double y;
        // Over 42 columns j / 14 makes three teeth. Types 11 and 12 make 2.5 periods (42 * 0.0595
        // = 2.5), so they start at the bottom and end near the top.
        if (type == 10)
            y = Frac(j / 14.0);
        else if (type == 11)
            y = 1 - std::fabs(2 * Frac(j * 0.05952380952380952) - 1);
        else if (type == 12)
            y = 0.5 + 0.5 * std::sin(j * 0.3739991254273563 - 3.14159265358979323846 / 2);
        else
            y = Shape(type, j / 42.0);
        strokeIfMoved(MPointF{double(j + 3), 45 - 42 * y});
        if (handle && j == 21)
            AddMaskDisc(icon.mask, MPoint{24, int32_t(45 - 42 * y)}, 2, 255);
    }
    // The loop stops at x = 44, where this curve has only reached y = 0.077 (row 41.7); the steep
    // rest up to the corner needs its own stroke.
    if (type == 2)
        strokeIfMoved(MPointF{45, 3});
    if (type == 3)
        AddMaskDisc(icon.mask, MPoint{45, 37}, 2, 255);
}

MCaptionRef CaptionFromTextAndMask(const MString& text, MAlphaMask* mask, int32_t colourIndex, int32_t imagePosition)
{
    MCaptionRef ref;
    MCaption& caption = ref.MakePrivate();
    caption.SetText(text);
    caption.SetMaskBitmap(mask, colourIndex);
    caption.m_imagePosition = imagePosition;
    return ref;
}

namespace
{
MCaptionRef DescribedCaption(const char* pattern, const MString& title, const MString& description)
{
    MFormatter f(MString::FromCString(pattern));
    f.Arg(title);
    f.Arg(description);
    // The unique_ptr owns the document until release, so an exception from SetText does not leak
    // it.
    auto document = std::make_unique<MRichText>();
    document->SetText(f.result);
    MCaptionRef ref = MCaptionRef::FromRichText(document.release());
    ref.MakePrivate().m_contentPlacement = MCaption::PlaceLeft;
    return ref;
}
} // namespace

MButton* CreateDescribedButton(MControl* parent, const MString& id, const MString& title, const MString& description)
{
    auto* button = new MButton(parent, id, MCaptionRef());
    button->SetCaptionRef(DescribedCaption("<p><b>{0}</b><p>{1}", title, description));
    return button;
}

MCheckBox* CreateDescribedCheckBox(MControl* parent, const MString& id, const MString& title,
                                   const MString& description, uint8_t* state)
{
    return new MCheckBox(parent, id, DescribedCaption("<b>{0}</b><p>{1}", title, description),
                         MBoolBinding::Outside(state));
}
