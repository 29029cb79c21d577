/*
 * Turns the tags of lines, boxes, value bars and pictures into painted output. Attributes are read
 * first: the shared size and alignment names are taken by the base, and the rest go to the
 * concrete type. Layout then stores a height for the stacking container, and painting starts from
 * the natural size, enlarges it as requested, aligns it in the rectangle and hands the clipped
 * result to the type's own drawing. Coordinates are inclusive and are computed in 64 bits before
 * they return to 32. The low byte of the paint state means inverted colours, which the line and
 * the mask images obey.
 */
#include "graphics/richtext/MRichTextBlocks.h"

#include "core/containers/MNameTable.h"
#include "graphics/raster/MAlphaMask.h"
#include "graphics/raster/MBitmap.h"
#include "graphics/raster/MBlendMode.h"
#include "graphics/drawing/MDrawer.h"
#include "graphics/richtext/MRichText.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace
{
// The position of a name is the icon index handed to the drawer, so the order is fixed: "left" is
// 0, "bullet1" must stay at 89 to match kBullet1, and "controlitem" is last at 138. Inserting a
// name in the middle would shift the picture of each name after it.
const char* const kIconNames[MRichTextImage::kIconCount] = {"left",
                                                            "right",
                                                            "up",
                                                            "down",
                                                            "leftthin",
                                                            "rightthin",
                                                            "upthin",
                                                            "downthin",
                                                            "righttriangle",
                                                            "lefttriangle",
                                                            "uptriangle",
                                                            "downtriangle",
                                                            "add",
                                                            "delete",
                                                            "duplicate",
                                                            "report",
                                                            "list",
                                                            "eye",
                                                            "rotate-left",
                                                            "rotate-right",
                                                            "reorder",
                                                            "sort",
                                                            "sortdown",
                                                            "minus",
                                                            "mul",
                                                            "div",
                                                            "close",
                                                            "maximize",
                                                            "unmaximize",
                                                            "minimize",
                                                            "help",
                                                            "collapse",
                                                            "collapseh",
                                                            "fullscreen",
                                                            "showpopup",
                                                            "load",
                                                            "save",
                                                            "saveas",
                                                            "download",
                                                            "upload",
                                                            "export",
                                                            "import",
                                                            "directory",
                                                            "directoryup",
                                                            "drive",
                                                            "ok",
                                                            "cancel",
                                                            "enable",
                                                            "pencil",
                                                            "selector",
                                                            "eraser",
                                                            "hand",
                                                            "aim",
                                                            "arrow",
                                                            "undo",
                                                            "redo",
                                                            "snaphorizontal",
                                                            "snapvertical",
                                                            "grid",
                                                            "fadeout",
                                                            "fadein",
                                                            "lock",
                                                            "unlock",
                                                            "clipboardcopy",
                                                            "clipboardpaste",
                                                            "play",
                                                            "mute",
                                                            "pause",
                                                            "record",
                                                            "start",
                                                            "stop",
                                                            "repeat",
                                                            "rewindleft",
                                                            "rewindright",
                                                            "nextsong",
                                                            "prevsong",
                                                            "input",
                                                            "sidechain",
                                                            "output",
                                                            "invertphase",
                                                            "panic",
                                                            "sound",
                                                            "zoomin",
                                                            "zoomout",
                                                            "zoomdefault",
                                                            "parallel",
                                                            "serial",
                                                            "swap",
                                                            "feedback",
                                                            "bullet1",
                                                            "bullet2",
                                                            "bullet3",
                                                            "checkboxoff",
                                                            "checkboxon",
                                                            "checkboxgrayed",
                                                            "www",
                                                            "mail",
                                                            "message",
                                                            "phone",
                                                            "video",
                                                            "audio",
                                                            "midi",
                                                            "facebook",
                                                            "twitter",
                                                            "youtube",
                                                            "thumbup",
                                                            "thumbdown",
                                                            "starfull",
                                                            "starempty",
                                                            "heartfull",
                                                            "heartempty",
                                                            "presets",
                                                            "randomize",
                                                            "process",
                                                            "settings",
                                                            "menu",
                                                            "reset",
                                                            "meters",
                                                            "metervu",
                                                            "analyse",
                                                            "normalize",
                                                            "search",
                                                            "dragndrop",
                                                            "keyboard",
                                                            "tap",
                                                            "eq",
                                                            "graph",
                                                            "clock",
                                                            "layout",
                                                            "morphing",
                                                            "network",
                                                            "link",
                                                            "bypass",
                                                            "user",
                                                            "signal",
                                                            "pin",
                                                            "bell",
                                                            "stepsequencer",
                                                            "controlitem"};
constexpr MNameTable<MRichTextImage::kIconCount> kIcons(kIconNames);
// Positions are the indices passed to the drawer's GetBitmap; "yes" at 0 is also what an unlisted
// name falls back to.
const char* const kBitmapNames[] = {"yes", "no", "notice", "question", "exclamation"};
constexpr MNameTable<5> kBitmaps(kBitmapNames);
// Positions are the drawer's colour indices, so "text" is colour 0 and "shape" is colour 1, the
// default of a line.
const char* const kColourNames[] = {"text", "shape", "red", "green", "blue"};
constexpr MNameTable<5> kColours(kColourNames);

constexpr int32_t kAlphaBlend = int32_t(MBlendMode::AlphaBlend);

// A present width or height widened to its candidate within the space A.
int32_t Widen(MDrawer& drawer, const MRichTextSize& size, int32_t natural, int64_t space, bool vertical)
{
    // Without a requested size the natural extent is kept even when it exceeds the space; Paint
    // cuts it afterwards.
    if (!size.IsPresent())
        return natural;
    int64_t candidate;
    // Metrics and pixel sizes are capped at the space, but a percentage is not: 150 percent of 200
    // gives 300, which Paint later clips. The percentage is multiplied in 64 bits, so a huge value
    // cannot overflow before the division.
    if (size.kind == MRichTextSize::Metric)
        candidate = std::min<int64_t>(space, drawer.GetMetric(size.metric));
    else if (size.kind == MRichTextSize::Percent)
        candidate = int64_t(size.value) * space / 100;
    else
        candidate =
            std::min<int64_t>(space, vertical ? drawer.ScaleY(size.value) : drawer.ScaleX(size.value));
    // A request can only enlarge. With 200 pixels of space and 50 percent the candidate is 100, so
    // a natural 13 becomes 100 while a natural 150 stays 150.
    return MRichTextClamp(std::max<int64_t>(natural, candidate));
}

// Where a block of extent e starts in [low, high] for alignment 0 start, 1 centre, 2 end.
int32_t Place(int32_t low, int32_t high, int32_t e, int32_t align, int64_t space)
{
    // A block that fills or exceeds the space starts at the low edge whatever its alignment, so
    // the part that gets clipped is at the far end.
    if (e >= space)
        return low;
    // The high edge is inclusive, hence the + 1: an extent of 20 in 0 to 99 starts at 80 and
    // covers 80 to 99.
    if (align == 2)
        return int32_t(int64_t(high) - e + 1);
    // Halving the sum of the first and last possible start centres the block: an extent of 20 in
    // 10 to 109 gives (90 + 10) / 2 = 50, which leaves 40 pixels on both sides.
    if (align == 1)
        return int32_t((int64_t(high) - e + 1 + low) / 2);
    return low;
}
} // namespace

// ---- shared block operations ----

void MRichTextBlock::ReadAttributes(const MRichTextAttributes& attributes)
{
    // The four shared names are consumed here and never reach the virtual ReadAttribute, so a
    // subclass that wants its own meaning for "width" or "align" cannot get it there. Names that
    // no reader knows are ignored.
    for (const MRichTextAttribute& attribute : attributes)
    {
        if (MRichTextNameIs(attribute.name, "width"))
            m_width = MRichTextSize::Parse(attribute.value);
        else if (MRichTextNameIs(attribute.name, "height"))
            m_heightSize = MRichTextSize::Parse(attribute.value);
        else if (MRichTextNameIs(attribute.name, "align"))
            m_align = MRichTextParseAlign(attribute.value, false);
        else if (MRichTextNameIs(attribute.name, "valign"))
            m_valign = MRichTextParseAlign(attribute.value, true);
        else
            ReadAttribute(attribute);
    }
}

// Only metric and pixel heights can raise the natural height here; a percentage takes effect in
// Paint, against the rectangle given there. The result is not cut to the height on offer, since
// the container caps its own total. It must be stored in m_height, because the container stacks
// its children by that field when painting.
int32_t MRichTextBlock::Layout(const MRichTextContext& context, int32_t, int32_t)
{
    int32_t h = GetNaturalSize(context).height;
    if (m_heightSize.kind == MRichTextSize::Metric)
        h = std::max(h, context.drawer->GetMetric(m_heightSize.metric));
    else if (m_heightSize.kind == MRichTextSize::Pixels)
        h = std::max(h, context.drawer->ScaleY(m_heightSize.value));
    m_height = h;
    return h;
}

// Reports the natural size alone; a requested width or height does not enter, and neither does the
// width on offer, because a block never wraps.
int32_t MRichTextBlock::Measure(const MRichTextContext& context, int32_t, int32_t& usedWidth)
{
    const MSize size = GetNaturalSize(context);
    usedWidth = size.width;
    return size.height;
}

// A block cannot be broken into lines, so its narrowest width is its natural width.
int32_t MRichTextBlock::GetMinWidth(const MRichTextContext& context)
{
    return GetNaturalSize(context).width;
}

int32_t MRichTextBlock::GetLineHeight(const MRichTextContext& context)
{
    return GetNaturalSize(context).height;
}

// Final placement happens here and not in Layout, because percentages and alignment need the real
// rectangle. Each axis is handled alone: widen, place, then clip. The state is returned unchanged,
// as a block sets up no background for other elements.
uint32_t MRichTextBlock::Paint(const MRichTextContext& context, MRect rect, uint32_t state)
{
    MDrawer& drawer = *context.drawer;
    const MSize natural = GetNaturalSize(context);
    const int64_t spaceX = rect.Width(), spaceY = rect.Height();
    const int32_t w = Widen(drawer, m_width, natural.width, spaceX, false);
    const int32_t h = Widen(drawer, m_heightSize, natural.height, spaceY, true);
    const int32_t x = Place(rect.left, rect.right, w, m_align, spaceX);
    const int32_t y = Place(rect.top, rect.bottom, h, m_valign, spaceY);
    // The type's own drawing gets the intersection with the rectangle, in inclusive coordinates. A
    // block 120 wide in columns 0 to 99 starts at 0 and ends at min(119, 99) = 99. An image is
    // therefore squeezed into the smaller area, not cropped, since it always draws its whole
    // source.
    PaintContent(context,
                 MRect{std::max(rect.left, x), std::max(rect.top, y),
                       int32_t(std::min<int64_t>(int64_t(x) + w - 1, rect.right)),
                       int32_t(std::min<int64_t>(int64_t(y) + h - 1, rect.bottom))},
                 state);
    return state;
}

// ---- line ----

MRichTextLine::MRichTextLine()
{
    // A line spans the full width unless the tag says otherwise. Its natural width is only 13 with
    // the default spacing, so without this preset it would show as a single dot.
    m_width = MRichTextSize{MRichTextSize::Percent, 100, 0};
}

void MRichTextLine::ReadAttribute(const MRichTextAttribute& attribute)
{
    if (MRichTextNameIs(attribute.name, "size"))
        m_size = MRichTextParseInt(attribute.value);
    else if (MRichTextNameIs(attribute.name, "color"))
    {
        // An unlisted colour name falls back to index 1, "shape", so a tag can never produce -1,
        // the value that selects the context's colour in PaintContent.
        const int32_t index = kColours.Find(attribute.value);
        m_colourIndex = index < 0 ? 1 : index;
    }
    else if (MRichTextNameIs(attribute.name, "alpha"))
        m_alpha = uint8_t(MRichTextParseInt(attribute.value));
    else if (MRichTextNameIs(attribute.name, "hspace"))
        m_hspace = MRichTextParseInt(attribute.value);
    else if (MRichTextNameIs(attribute.name, "vspace"))
        m_vspace = MRichTextParseInt(attribute.value);
}

// Spacing on both sides plus the line itself, with at least one column left to draw: the defaults
// give 2 * 6 + 1 = 13 in both directions. The sums are made in 64 bits and clamped, so large
// spacing values do not wrap around.
MSize MRichTextLine::GetNaturalSize(const MRichTextContext&)
{
    return MSize{MRichTextClamp(2 * int64_t(m_hspace) + 1), MRichTextClamp(2 * int64_t(m_vspace) + m_size)};
}

void MRichTextLine::PaintContent(const MRichTextContext& context, MRect rect, uint32_t state)
{
    // Index -1 means the colour of the surrounding context; other values are looked up in the
    // drawer.
    MColor c = m_colourIndex == -1 ? context.colour : context.drawer->GetColor(m_colourIndex);
    // Multiplies the two alphas with 256 as the unit, so an opaque colour keeps the line's alpha
    // exactly: 256 * 200 = 51200, and 51200 >> 8 = 200. A product below 256 would shift down to
    // zero alpha, so there is nothing to draw.
    const int32_t k = (c.a + 1) * m_alpha;
    if (k < 256)
        return;
    c.a = uint8_t(k >> 8);
    // Inversion comes after the alpha is set and leaves it alone, so an inverted line is as
    // transparent as a normal one.
    if (state & 0xFF)
        c = MRichTextInvert(c);
    // Centres the line's thickness vertically; the vertical spacing is not needed again, because
    // it is already part of the height. In rows 0 to 12 a size of 1 gives t = 6, with six free
    // rows above and below. A size of 3 in rows 0 to 14 covers 6 to 8.
    const int64_t t = (int64_t(rect.top) + rect.bottom - m_size + 1) / 2;
    const int64_t bottom = t + m_size - 1;
    // A line wholly outside the 32-bit range is dropped; one that is partly outside is cut at the
    // limit below.
    if (t > INT32_MAX || bottom < INT32_MIN)
        return;
    // The horizontal spacing is taken off here, at both ends: columns 0 to 99 with a spacing of 6
    // are drawn from 6 to 93.
    context.drawer->FillRectangle(
        MRect{MRichTextClamp(int64_t(rect.left) + m_hspace), int32_t(std::max<int64_t>(t, INT32_MIN)),
              MRichTextClamp(int64_t(rect.right) - m_hspace), int32_t(std::min<int64_t>(bottom, INT32_MAX))},
        c, kAlphaBlend);
}

// ---- rectangle ----

void MRichTextRectangle::ReadAttribute(const MRichTextAttribute& attribute)
{
    if (MRichTextNameIs(attribute.name, "color"))
        m_colour = MColor::FromHex(attribute.value);
    else if (MRichTextNameIs(attribute.name, "bordercolor"))
        m_borderColour = MColor::FromHex(attribute.value);
}

// Zero alpha switches a part off, so by default, with a transparent border, only the fill appears.
// The state is not used: both colours go through the drawer's contrast adjustment but are not
// inverted. The natural size is a single pixel, so the visible extent comes from the size
// attributes.
void MRichTextRectangle::PaintContent(const MRichTextContext& context, MRect rect, uint32_t)
{
    MDrawer& drawer = *context.drawer;
    if (m_borderColour.a)
    {
        drawer.Rectangle(rect, drawer.GetContrastColor(m_borderColour), kAlphaBlend);
        // The fill moves inside the border, otherwise a translucent fill would be blended over the
        // frame just drawn.
        rect = MRichTextShrink(rect, 1);
    }
    if (m_colour.a)
        drawer.FillRectangle(rect, drawer.GetContrastColor(m_colour), kAlphaBlend);
}

// ---- indicator ----

void MRichTextIndicator::ReadAttribute(const MRichTextAttribute& attribute)
{
    // Numbers for the scale are taken here, and anything else goes on to the rectangle's reader,
    // which keeps "color" and "bordercolor" working for the bar.
    if (MRichTextNameIs(attribute.name, "value"))
        m_value = attribute.value.ToDouble();
    else if (MRichTextNameIs(attribute.name, "min"))
        m_min = attribute.value.ToDouble();
    else if (MRichTextNameIs(attribute.name, "max"))
        m_max = attribute.value.ToDouble();
    else if (MRichTextNameIs(attribute.name, "middle"))
        m_middle = attribute.value.ToDouble();
    else
        MRichTextRectangle::ReadAttribute(attribute);
}

int32_t MRichTextIndicator::Offset(double value, double width) const
{
    // Linear mapping with the fraction cut towards zero: 0.25 on a scale of 0 to 1 over a width of
    // 199 is 49.75, so 49. A reversed scale works too, as both differences change sign: 2.5 on a
    // scale of 10 to 0 over 100 gives 75. The range is tested before the cast because converting
    // an unrepresentable double to an integer is undefined.
    const double offset = std::trunc((value - m_min) * width / (m_max - m_min));
    // NaN (also max equal to min) and values beyond 32 bits take the smallest integer.
    if (!(offset >= double(INT32_MIN) && offset <= double(INT32_MAX)))
        return INT32_MIN;
    return int32_t(offset);
}

// Draws a bar from the middle mark to the value, so it can grow in either direction, then the
// frame and the mark on top. The bar uses its colour as given, while the frame and mark use a
// contrast-adjusted one. As with the rectangle, the state has no effect.
void MRichTextIndicator::PaintContent(const MRichTextContext& context, MRect rect, uint32_t)
{
    MDrawer& drawer = *context.drawer;
    // One less than the number of columns, so that the maximum lands on the last one: in 0 to 199
    // the width is 199 and the maximum maps to column 199.
    const double width = double(rect.right) - rect.left;
    const int32_t m = Offset(m_middle, width);
    if (m_colour.a)
    {
        // The limits are ordered first because std::clamp requires the lower bound not to exceed
        // the upper, and a reversed scale has m_min above m_max.
        const double v = std::clamp(m_value, std::min(m_min, m_max), std::max(m_min, m_max));
        const int32_t o = Offset(v, width);
        // The smaller offset becomes the left edge, so a value below the middle works as well:
        // with a width of 200, middle 0.5 and value 0.25 the offsets are 100 and 50, and the bar
        // runs from left + 50 to left + 100.
        const int32_t x0 = MRichTextClamp(int64_t(rect.left) + std::min(m, o));
        const int32_t x1 = MRichTextClamp(int64_t(rect.left) + std::max(m, o));
        // Leaves a row free at the top and bottom for the frame. For rows 0 to 12 this starts as
        // 11 and 1, is swapped to 1 and 11, and splits at ym = 6 into 1 to 6 and 7 to 11.
        int64_t y0 = int64_t(rect.bottom) - 1, y1 = int64_t(rect.top) + 1;
        if (y1 < y0)
            std::swap(y0, y1);
        const int64_t ym = (y0 + y1) / 2;
        const MColor partner = MRichTextGradientPartner(m_colour);
        // The two halves run from the colour to its partner and back, which shades the bar
        // symmetrically. The second half starts at ym + 1 so that no row is blended twice.
        drawer.FillRectangleGradient(MRect{x0, MRichTextClamp(y0), x1, MRichTextClamp(ym)}, m_colour, partner,
                                     0, kAlphaBlend);
        drawer.FillRectangleGradient(MRect{x0, MRichTextClamp(ym + 1), x1, MRichTextClamp(y1)}, partner,
                                     m_colour, 0, kAlphaBlend);
    }
    if (m_borderColour.a)
    {
        const MColor b = drawer.GetContrastColor(m_borderColour);
        // The middle offset counts from the original left edge, so that edge is saved before the
        // rectangle shrinks.
        const int64_t left = rect.left;
        rect = MRichTextShrink(rect, 1);
        drawer.Rectangle(rect, b, kAlphaBlend);
        // The mark is three columns wide, centred on the middle offset, and stays between the top
        // and bottom rows of the frame. It is skipped when it would leave the 32-bit range, as
        // with left = 0 and the smallest integer that Offset returns for an empty scale.
        const int64_t x = left + m;
        if (x - 1 >= INT32_MIN && x + 1 <= INT32_MAX)
            drawer.FillRectangle(MRect{int32_t(x - 1), MRichTextClamp(int64_t(rect.top) + 1), int32_t(x + 1),
                                       MRichTextClamp(int64_t(rect.bottom) - 1)},
                                 b, kAlphaBlend);
    }
}

// ---- image ----

int32_t MRichTextImage::FindIcon(const MString& name, int32_t count)
{
    const int32_t index = kIcons.Find(name);
    // A listed name at or above the limit is treated like an unlisted one: "controlitem" has index
    // 138, so the default limit of 138 turns it into 0, while a limit of 139 keeps it.
    return index < 0 || index >= count ? 0 : index;
}

int32_t MRichTextImage::FindBitmap(const MString& name)
{
    // The lookup's negative result for a miss becomes 0, so the index is always usable.
    return std::max(0, kBitmaps.Find(name));
}

void MRichTextImage::ReadAttribute(const MRichTextAttribute& attribute)
{
    // Each accepted attribute sets m_kind and m_source together, because the source is a code, an
    // icon index or a bitmap index depending on the kind. Setting one without the other would look
    // up the wrong table.
    if (MRichTextNameIs(attribute.name, "id"))
    {
        m_kind = Code;
        // Packs the low bytes of up to four characters into one code, the first character lowest:
        // "ab" becomes 0x61 + 0x62 * 256 = 25185, the same picture as number="25185". Further
        // characters are ignored, and an empty value gives code 0.
        uint32_t code = 0;
        for (int32_t i = 0; i < 4 && i < attribute.value.Length(); ++i)
            code |= uint32_t(attribute.value[i] & 0xFF) << (8 * i);
        m_source = int32_t(code);
    }
    else if (MRichTextNameIs(attribute.name, "number"))
    {
        m_kind = Code;
        m_source = MRichTextParseInt(attribute.value);
    }
    else if (MRichTextNameIs(attribute.name, "icon"))
    {
        m_kind = StyleIcon;
        m_source = FindIcon(attribute.value);
    }
    else if (MRichTextNameIs(attribute.name, "bitmap"))
    {
        m_kind = StyleBitmap;
        m_source = FindBitmap(attribute.value);
    }
}

// Resolves the source again on each call instead of keeping a pointer, so sizing and painting both
// follow the current drawer and document.
void MRichTextImage::Find(const MRichTextContext& context, MBitmap*& bitmap, MAlphaMask*& mask)
{
    // Clearing both first makes "no picture" the result for kind None, for a root that is not a
    // document and for a code the document does not have.
    bitmap = nullptr;
    mask = nullptr;
    if (m_kind == StyleBitmap)
        bitmap = context.drawer->GetBitmap(m_source);
    else if (m_kind == StyleIcon)
        mask = context.drawer->GetIcon(m_source);
    else if (m_kind == Code)
    {
        // Only a document holds an image table; a clone of one has none.
        if (const MRichText* document = dynamic_cast<const MRichText*>(context.root))
            document->FindImage(uint32_t(m_source), bitmap, mask);
        // A bitmap wins over a mask, so callers get at most one of the two.
        if (bitmap)
            mask = nullptr;
    }
}

MSize MRichTextImage::GetNaturalSize(const MRichTextContext& context)
{
    MBitmap* bitmap;
    MAlphaMask* mask;
    Find(context, bitmap, mask);
    const MImage* image = bitmap ? static_cast<const MImage*>(bitmap) : mask;
    // A picture that cannot be found has no size and so takes no room of its own, though a
    // requested height still counts in Layout.
    if (!image)
        return MSize{};
    // Only a document's own images are scaled here, and only if flagged for it; style icons and
    // bitmaps report their size as it is. Oversampled images hold more pixels than they should
    // occupy: 64 pixels at an oversampling of 2 take 32 when the scale leaves 64 unchanged. The
    // lower bound of 1 prevents a division by zero.
    if (m_kind == Code && (image->GetFlags() & MImage::FlagFollowsScale))
    {
        const int32_t over = std::max<int32_t>(1, image->GetOversampling());
        return MSize{context.drawer->ScaleX(image->GetWidth()) / over,
                     context.drawer->ScaleY(image->GetHeight()) / over};
    }
    return MSize{image->GetWidth(), image->GetHeight()};
}

void MRichTextImage::PaintContent(const MRichTextContext& context, MRect rect, uint32_t state)
{
    MBitmap* bitmap;
    MAlphaMask* mask;
    Find(context, bitmap, mask);
    MDrawer& drawer = *context.drawer;
    // The whole bitmap is stretched to the rectangle, with the alpha of the drawer's colour 1 as
    // its opacity. A bitmap keeps its own colours and ignores the inverted state.
    if (bitmap)
        drawer.StretchBlt(rect, bitmap, MRect{0, 0, bitmap->GetWidth() - 1, bitmap->GetHeight() - 1},
                          drawer.GetColor(1).a, kAlphaBlend);
    else if (mask)
    {
        // A mask has only coverage, so it takes the context's colour, switched to a contrasting
        // one on an inverted background to stay visible.
        const MColor colour = (state & 0xFF) ? MRichTextContrast(context.colour) : context.colour;
        drawer.DrawMaskFitted(rect, mask, MRect{0, 0, mask->GetWidth() - 1, mask->GetHeight() - 1}, 0, colour,
                              kAlphaBlend, MPoint{-1, 0});
    }
}
