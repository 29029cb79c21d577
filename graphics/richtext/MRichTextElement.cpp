/*
 * Holds the parsing and colour helpers shared by rich text elements, the background painting and
 * the container that stacks children vertically. A container lays out its children first, which
 * stores a height in each, and later paints its background and then the children at positions
 * summed from those heights. Painting before layout would therefore use stale heights. The paint
 * state travels down the tree: its low byte says whether colours are inverted, and the background
 * step decides which state the children get. Sums are kept in 64 bits and clamped when stored as
 * 32.
 */
#include "graphics/richtext/MRichTextElement.h"

#include "core/containers/MNameTable.h"
#include "graphics/raster/MBlendMode.h"
#include "graphics/drawing/MDrawer.h"

#include <algorithm>
#include <climits>

namespace
{
// The position of a name is the metric index passed to the drawer's GetMetric, so reordering the
// list would silently change what existing texts refer to.
const char* const kMetricNames[] = {"XSpaceInMContent",
                                    "YSpaceInMContent",
                                    "XBorderInMContent",
                                    "YBorderInMContent",
                                    "DefLayoutSpace",
                                    "DefGridLayoutSpace",
                                    "ScrollerLayoutSpace",
                                    "LabelSpace",
                                    "DefaultListBoxItemHeight",
                                    "ListBoxItemCheckBoxSize",
                                    "DefaultTreeItemHeight",
                                    "TreeItemCheckBoxSize",
                                    "TabSetLeftSize",
                                    "TabSetRightSize",
                                    "TabSetOverlapSize",
                                    "MenuBarLeftSize",
                                    "MenuBarRightSize",
                                    "MenuBarOverlapSize",
                                    "MaxStdIconSizeX",
                                    "MaxStdIconSizeY",
                                    "MaxStdBitmapSizeX",
                                    "MaxStdBitmapSizeY",
                                    "HSplitterSize",
                                    "VSplitterSize",
                                    "WindowBorderSizeX",
                                    "WindowBorderSizeY",
                                    "NoColor2ForTextAndShapes",
                                    "AutoColorInvertLimit",
                                    "AutoColorInvertPhysical",
                                    "BarMeterLineSize",
                                    "BarMeterAlpha",
                                    "BarMeterBackgroundAlpha",
                                    "BarMeterColorize",
                                    "BarMeterMinLightness",
                                    "SelectorGradient",
                                    "SelectorAlpha",
                                    "ValueButtonAlpha",
                                    "ValueButtonColorize",
                                    "GraphGridAlpha",
                                    "GraphGridSmallAlpha",
                                    "GraphUnitsAlpha",
                                    "PointGraphAlpha",
                                    "PointGraphAxisAlpha",
                                    "UnitAlphaValueButton",
                                    "UnitAlphaSwitcher",
                                    "UnitAlphaTracker",
                                    "UnitAlphaProgressBar",
                                    "UnitColorizeValueButton",
                                    "UnitColorizeSwitcher",
                                    "UnitColorizeTracker"};
constexpr MNameTable<50> kMetrics(kMetricNames);

constexpr int32_t kAlphaBlend = int32_t(MBlendMode::AlphaBlend);

uint8_t MaxChannel(MColor c)
{
    return std::max({c.r, c.g, c.b});
}

// Returns -1 for a character that is not a digit in the base, which is how ParseNumber finds the
// end of a number.
int32_t Digit(char16_t c, int32_t base)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (base == 16 && c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (base == 16 && c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Reads an optional minus and the digits that follow, then stops without an error: "12px" gives
// 12, while "", "+5" and " 7" give 0.
int32_t ParseNumber(const MString& text, int32_t base)
{
    int32_t i = 0;
    const bool negative = text.Length() > 0 && text[0] == '-';
    i += negative;
    int64_t value = 0;
    // The running value saturates at 2^31, one above the largest positive result, so a long digit
    // string cannot overflow 64 bits and -2147483648 can still be reached. The final clamp brings
    // the positive case down to 2147483647.
    for (int32_t d; i < text.Length() && (d = Digit(text[i], base)) >= 0; ++i)
        value = std::min<int64_t>(value * base + d, int64_t(INT32_MAX) + 1);
    value = negative ? -value : value;
    return MRichTextClamp(value);
}
} // namespace

int32_t MRichTextClamp(int64_t value)
{
    return int32_t(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

// Moves all four edges inwards. A small rectangle can end up with its edges crossed: columns 0 to
// 1 shrunk by 1 become 1 to 0, so loops that shrink repeatedly must test for an empty rectangle.
MRect MRichTextShrink(MRect rect, int64_t n)
{
    return MRect{MRichTextClamp(rect.left + n), MRichTextClamp(rect.top + n), MRichTextClamp(rect.right - n),
                 MRichTextClamp(rect.bottom - n)};
}

MColor MRichTextInvert(MColor colour)
{
    return MColor::FromRGBA(uint8_t(255 - colour.r), uint8_t(255 - colour.g), uint8_t(255 - colour.b),
                            colour.a);
}

MColor MRichTextTextColour(const MRichTextContext& context, bool inverted)
{
    const MColor c = context.drawer->GetColor(0);
    return inverted ? MRichTextInvert(c) : c;
}

bool MRichTextNameIs(const MString& name, MTextRef wanted)
{
    return name.Length() == wanted.Length() && CompareNoCase(name, wanted) == 0;
}

int32_t MRichTextParseInt(const MString& text)
{
    return ParseNumber(text, 10);
}

int32_t MRichTextParseHex(const MString& text)
{
    return ParseNumber(text, 16);
}

// Anything but the two edge names means centre, including an empty or misspelt value, so a faulty
// "align" does not fall back to the left.
int32_t MRichTextParseAlign(const MString& text, bool vertical)
{
    if (MRichTextNameIs(text, vertical ? MTextRef("top") : MTextRef("left")))
        return 0;
    if (MRichTextNameIs(text, vertical ? MTextRef("bottom") : MTextRef("right")))
        return 2;
    return 1;
}

MColor MRichTextContrast(MColor colour)
{
    // Black has no channel to scale up: test it before dividing by the largest channel.
    const int32_t m = MaxChannel(colour);
    if (m == 0)
        return MColor::FromRGBA(255, 255, 255, colour.a);
    // Bright colours get black. Darker ones are scaled until their largest channel is 255, which
    // keeps the hue: (64, 32, 0) becomes (255, 127, 0).
    if (m >= 128)
        return MColor::FromRGBA(0, 0, 0, colour.a);
    return MColor::FromRGBA(uint8_t(colour.r * 255 / m), uint8_t(colour.g * 255 / m),
                            uint8_t(colour.b * 255 / m), colour.a);
}

// Gives the second colour of a soft gradient by moving the largest channel 16 steps, darker from
// 128 upwards and lighter below, with the others in proportion: (200, 100, 0) becomes (184, 92,
// 0). Neither direction can leave the byte range. Black is handled first because it would divide
// by zero.
MColor MRichTextGradientPartner(MColor colour)
{
    const int32_t m = MaxChannel(colour);
    if (m == 0)
        return MColor::FromRGBA(16, 16, 16, colour.a);
    const int32_t f = m >= 128 ? m - 16 : m + 16;
    return MColor::FromRGBA(uint8_t(colour.r * f / m), uint8_t(colour.g * f / m), uint8_t(colour.b * f / m),
                            colour.a);
}

MRichTextSize MRichTextSize::Parse(const MString& text)
{
    MRichTextSize size;
    if (text.IsEmpty())
        return size;
    // Only a leading digit makes a number; other text is looked up as a metric name, and an
    // unlisted name becomes metric 0.
    if (text[0] >= '0' && text[0] <= '9')
    {
        size.value = MRichTextParseInt(text);
        // The number parser has already stopped at the percent sign, so "50%" holds the value 50
        // and only the kind is changed. Without the sign the kind keeps its default.
        for (int32_t i = 0; i < text.Length(); ++i)
            if (text[i] == '%')
                size.kind = Percent;
        return size;
    }
    size.kind = Metric;
    size.metric = std::max(0, kMetrics.Find(text));
    return size;
}

const char* MRichTextSize::MetricName(int32_t index)
{
    return kMetrics.GetName(index);
}

MRichTextElement::~MRichTextElement() = default;

// Returns true when the name was one of the background attributes, so a caller can try its own
// names after a false. "fillalpha" is hexadecimal, unlike "invert": "80" means 128.
bool MRichTextElement::ReadBackgroundAttribute(const MRichTextAttribute& attribute)
{
    if (MRichTextNameIs(attribute.name, "invert"))
        m_invert = MRichTextParseInt(attribute.value) != 0;
    else if (MRichTextNameIs(attribute.name, "fillalpha"))
        m_fillAlpha = uint8_t(MRichTextParseHex(attribute.value));
    else if (MRichTextNameIs(attribute.name, "fill"))
        m_fillColour = MColor::FromHex(attribute.value);
    else
        return false;
    return true;
}

// Paints at most one kind of fill, in the order invert, fill alpha, fill colour, and returns the
// state for whatever is drawn on top. Rings are drawn only without invert. The rectangle is a
// copy, so shrinking it for the rings does not move the caller's content.
uint32_t MRichTextElement::PaintBackground(const MRichTextContext& context, MRect rect, uint32_t state,
                                           int32_t rings, uint8_t ringAlpha) const
{
    MDrawer& drawer = *context.drawer;
    const bool inverted = (state & 0xFF) != 0;
    MColor c;
    if (m_invert)
    {
        c = MRichTextTextColour(context, inverted);
        c.a = uint8_t((c.a * 255 + 255) >> 8);
        // The fill has the text colour, so content must switch to the opposite state to be
        // readable. Only the low byte is flipped; the upper bits pass through.
        state = (state & ~0xFFu) | (inverted ? 0u : 1u);
    }
    else
    {
        if (rings > 0)
        {
            MColor ring = MRichTextTextColour(context, inverted);
            ring.a = uint8_t(((ring.a + 1) * ringAlpha) >> 8);
            // Rings go from the outside in, each on the next smaller rectangle, and the loop ends
            // early when no area is left. The fill then covers only what is inside them.
            for (int32_t i = 0; i < rings && !rect.IsEmpty(); ++i)
            {
                drawer.Rectangle(rect, ring, kAlphaBlend);
                rect = MRichTextShrink(rect, 1);
            }
        }
        if (m_fillAlpha)
        {
            c = MRichTextTextColour(context, inverted);
            c.a = uint8_t(((c.a + 1) * m_fillAlpha) >> 8);
        }
        else if (m_fillColour.a)
        {
            // The fill colour replaces the surrounding background, so content on it starts from
            // state 0, not inverted, even when the fill itself was swapped for its contrast.
            c = inverted ? MRichTextContrast(m_fillColour) : m_fillColour;
            state = 0;
        }
        else
            return state;
    }
    const MColor partner = MRichTextGradientPartner(c);
    // The middle row belongs to the upper half and the lower half starts one row below, so a
    // translucent fill is not blended twice there. Adding in 64 bits keeps large coordinates from
    // overflowing.
    const int32_t mid = int32_t((int64_t(rect.top) + rect.bottom) / 2);
    drawer.FillRectangleGradient(MRect{rect.left, rect.top, rect.right, mid}, c, partner, 0, kAlphaBlend);
    drawer.FillRectangleGradient(MRect{rect.left, MRichTextClamp(int64_t(mid) + 1), rect.right, rect.bottom},
                                 partner, c, 0, kAlphaBlend);
    return state;
}

// ---- container ----

MRichTextBase::MRichTextBase(const MRichTextBase& other) : MRichTextElement(other)
{
    // Copies deeply: each child clones itself through the virtual Clone, so its concrete type
    // survives and the two containers share no children.
    m_children.reserve(other.m_children.size());
    for (const auto& child : other.m_children)
        m_children.emplace_back(child->Clone());
}

MRichTextElement* MRichTextBase::Clone() const
{
    return new MRichTextBase(*this);
}

int32_t MRichTextBase::Layout(const MRichTextContext& context, int32_t width, int32_t maxHeight)
{
    // Each child is offered the height that is left: with 100 available and a first child of 30,
    // the second is offered 70. Children are laid out even when nothing is left, because painting
    // needs the height of each; only the container's own height is capped.
    int64_t used = 0;
    for (const auto& child : m_children)
        used += child->Layout(context, width, MRichTextClamp(maxHeight - used));
    m_height = int32_t(std::min<int64_t>(maxHeight, used));
    return m_height;
}

// Children are stacked, so heights add up while the width is that of the widest child. An empty
// container measures 0 by 0.
int32_t MRichTextBase::Measure(const MRichTextContext& context, int32_t width, int32_t& usedWidth)
{
    int64_t height = 0;
    usedWidth = 0;
    for (const auto& child : m_children)
    {
        int32_t used = 0;
        height += child->Measure(context, width, used);
        usedWidth = std::max(usedWidth, used);
    }
    return int32_t(std::min<int64_t>(height, INT32_MAX));
}

int32_t MRichTextBase::GetMinWidth(const MRichTextContext& context)
{
    int32_t widest = 0;
    for (const auto& child : m_children)
        widest = std::max(widest, child->GetMinWidth(context));
    return widest;
}

int32_t MRichTextBase::GetLineHeight(const MRichTextContext& context)
{
    int64_t sum = 0;
    for (const auto& child : m_children)
        sum += child->GetLineHeight(context);
    return int32_t(std::min<int64_t>(sum, INT32_MAX));
}

// The background comes first, since it covers the whole rectangle and determines the state the
// children are painted with.
uint32_t MRichTextBase::Paint(const MRichTextContext& context, MRect rect, uint32_t state)
{
    const uint32_t inner = PaintBackground(context, rect, state, 0, 255);
    PaintChildren(context, rect, rect.top, inner);
    return inner;
}

// Relies on the m_height values from the last Layout. With top = 10 and heights of 5 and 8, the
// children get rows 10 to 14 and 15 to 22. Each child receives the same state, and what its Paint
// returns is dropped, so one child cannot affect the next.
void MRichTextBase::PaintChildren(const MRichTextContext& context, MRect rect, int32_t top, uint32_t state)
{
    int64_t y = top;
    for (const auto& child : m_children)
    {
        const int64_t bottom = y + child->m_height - 1;
        // Further children would lie beyond the 32-bit range, so stacking stops here. Children
        // below the rectangle are still painted, as rect.bottom is not consulted.
        if (y > INT32_MAX || bottom < INT32_MIN)
            break;
        child->Paint(context,
                     MRect{rect.left, int32_t(y), rect.right, int32_t(std::min<int64_t>(bottom, INT32_MAX))},
                     state);
        y += child->m_height;
    }
}

// Asks the children only; several single-line children stacked on each other still give false.
bool MRichTextBase::IsMultiLine() const
{
    for (const auto& child : m_children)
        if (child->IsMultiLine())
            return true;
    return false;
}
