#pragma once

// The element tree of rich text: what every element offers, the context that travels
// through each call, the plain container that stacks its children top to bottom (also the
// base of the document and of table cells) and the background painter shared by paragraphs,
// cells and rows.
//
// Painting uses the heights of the last Layout, so a tree is laid out for a width before it
// is painted. The state handed to Paint has the inverted flag in its low byte: non-zero when
// the element sits on an inverted, text-coloured background.

#include "core/text/MString.h"
#include "graphics/raster/MColor.h"
#include "graphics/raster/MRect.h"

#include <cstdint>
#include <memory>
#include <vector>

class MDrawer;
class MRichTextElement;

// One attribute of a mark-up tag, as the parse hands it to the elements.
struct MRichTextAttribute
{
    MString name;
    MString value;
};
using MRichTextAttributes = std::vector<MRichTextAttribute>;

// Tag and attribute names are compared whole, ignoring case and accents.
bool MRichTextNameIs(const MString& name, MTextRef wanted);
// A decimal number with an optional leading "-", read up to the first non-digit; 0 when
// there is none. Saturates instead of overflowing.
int32_t MRichTextParseInt(const MString& text);
// Hex digits with an optional leading "-" (negates), up to the first non-hex character.
int32_t MRichTextParseHex(const MString& text);
// "Top", "Center", "Bottom" (or "Left", "Center", "Right") -> 0, 1, 2; anything else 1.
int32_t MRichTextParseAlign(const MString& text, bool vertical);

// Geometry reaches the whole 32-bit range (widths of 2^31 - 1 measure a line): sums are
// formed in 64 bits and clamped back.
int32_t MRichTextClamp(int64_t value);
// The rectangle shrunk by n on every side (grown for a negative n), clamped.
MRect MRichTextShrink(MRect rect, int64_t n);

// Red, green and blue replaced by 255 minus themselves; the alpha stays.
MColor MRichTextInvert(MColor colour);
// A colour brought to contrast against a text-coloured background: a dark colour (largest
// channel below 128) is raised to full brightness, a bright one becomes black, black white.
// The alpha stays.
MColor MRichTextContrast(MColor colour);
// The partner of a two-part gradient: channels scaled towards or away from the middle by 16.
MColor MRichTextGradientPartner(MColor colour);

// Width and height attributes: pixels, percent of the space given or a style metric.
struct MRichTextSize
{
    enum Kind : int32_t
    {
        Pixels = 0,
        Percent = 1,
        Metric = 2,
    };
    int32_t kind = Pixels;
    int32_t value = 0;
    int32_t metric = 0;

    // Kind pixels with value 0 counts as absent.
    bool IsPresent() const { return value != 0 || kind == Metric; }
    static MRichTextSize Parse(const MString& text);
    // The 50 style metric names, in the index order of MDrawer::GetMetric.
    static const char* MetricName(int32_t index);
};

struct MRichTextContext
{
    MRichTextElement* root = nullptr; // the document; its image table serves image codes
    MDrawer* drawer = nullptr;
    int32_t fontIndex = 0;
    MColor colour;
};

// Colour 0 of the style (the text colour), inverted on an inverted background.
MColor MRichTextTextColour(const MRichTextContext& context, bool inverted);

class MRichTextElement
{
public:
    MRichTextElement() = default;
    MRichTextElement(const MRichTextElement&) = default;
    MRichTextElement& operator=(const MRichTextElement&) = delete;
    virtual ~MRichTextElement();

    virtual MRichTextElement* Clone() const = 0;
    // Lays the element out for a width and a maximal height; stores and returns the height.
    virtual int32_t Layout(const MRichTextContext& context, int32_t width, int32_t maxHeight) = 0;
    // The height needed at the width without a height limit; usedWidth gets the widest line.
    virtual int32_t Measure(const MRichTextContext& context, int32_t width, int32_t& usedWidth) = 0;
    virtual int32_t GetMinWidth(const MRichTextContext& context) = 0;
    // The height when every paragraph is one line.
    virtual int32_t GetLineHeight(const MRichTextContext& context) = 0;
    virtual uint32_t Paint(const MRichTextContext& context, MRect rect, uint32_t state) = 0;
    virtual bool IsMultiLine() const = 0;

    // Rings, invert, fill alpha or fill colour into rect; returns the state for the content.
    uint32_t PaintBackground(const MRichTextContext& context, MRect rect, uint32_t state, int32_t rings,
                             uint8_t ringAlpha) const;
    // "invert", "fillalpha" and "fill", shared by paragraphs and cells; false for another name.
    bool ReadBackgroundAttribute(const MRichTextAttribute& attribute);
    // Height, invert, fill alpha and fill colour of another element.
    void CopyFields(const MRichTextElement& other)
    {
        m_height = other.m_height;
        m_invert = other.m_invert;
        m_fillAlpha = other.m_fillAlpha;
        m_fillColour = other.m_fillColour;
    }

    int32_t m_height = 0;
    uint8_t m_invert = 0;
    uint8_t m_fillAlpha = 0;
    MColor m_fillColour = MColor::FromRGBA(255, 255, 255, 0);
};

using MRichTextElementList = std::vector<std::unique_ptr<MRichTextElement>>;

class MRichTextBase : public MRichTextElement
{
public:
    MRichTextBase() = default;
    MRichTextBase(const MRichTextBase& other);

    MRichTextElement* Clone() const override;
    int32_t Layout(const MRichTextContext& context, int32_t width, int32_t maxHeight) override;
    int32_t Measure(const MRichTextContext& context, int32_t width, int32_t& usedWidth) override;
    int32_t GetMinWidth(const MRichTextContext& context) override;
    int32_t GetLineHeight(const MRichTextContext& context) override;
    uint32_t Paint(const MRichTextContext& context, MRect rect, uint32_t state) override;
    bool IsMultiLine() const override;

    void Add(MRichTextElement* child) { m_children.emplace_back(child); }
    int32_t GetChildCount() const { return int32_t(m_children.size()); }
    MRichTextElement* GetChild(int32_t index) const { return m_children[size_t(index)].get(); }

protected:
    // The children painted one below the other from rect's top, each with its own height.
    void PaintChildren(const MRichTextContext& context, MRect rect, int32_t top, uint32_t state);

    MRichTextElementList m_children;
};
