#pragma once

// Text layout: breaks a text into lines (or keeps one line), aligns each line and the block
// in a rectangle, then hands out one placed cell per item. Items come from an MTextSource, a
// plain string with one font or rich text with several fonts and inline objects. All
// positions are whole pixels; widths are summed in 64 bits, so rectangles reaching across
// the whole 32-bit range measure correctly.
//
// Lines break after the last blank or control character that fits; a word wider than the
// rectangle is cut; an item that does not fit at the start of a line ends the layout.

#include "core/text/MString.h"
#include "graphics/raster/MRect.h"

#include <cstdint>

class MAlphaMask;
class MFont;
struct MGlyph;

class MTextSource
{
public:
    virtual ~MTextSource();
    virtual bool AtEnd() = 0;
    // False: the next item is an inline object.
    virtual bool IsGlyph() = 0;
    // Reads the next character and advances; returns the font it is drawn with.
    virtual MFont* NextChar(char16_t& c) = 0;
    // Reads the next item as an inline object and advances.
    virtual void GetObjectSize(int32_t& width, int32_t& height) = 0;
    virtual void SetPosition(int32_t item) = 0;

    // The widest run of items between blanks or control characters.
    int32_t GetMaxWordWidth();
};

class MTextStringSource : public MTextSource
{
public:
    MTextStringSource(const MString& text, MFont* font) : m_text(text), m_font(font) {}
    bool AtEnd() override { return m_position >= m_text.Length(); }
    bool IsGlyph() override { return true; }
    MFont* NextChar(char16_t& c) override;
    void GetObjectSize(int32_t& width, int32_t& height) override { width = height = 0; }
    void SetPosition(int32_t item) override { m_position = item; }

private:
    MString m_text;
    MFont* m_font;
    int32_t m_position = 0;
};

struct MTextCell
{
    uint8_t object = 0;
    int32_t maskX = 0, maskY = 0;
    const MAlphaMask* mask = nullptr;
    MRect cell;
};

class MTextLayout
{
public:
    enum Flags : uint8_t
    {
        Centre = 1,
        Right = 2,
        Justify = 3,
        Bottom = 4,
        VerticalCentre = 8,
        OneLine = 0x10,
    };

    void Begin(const MRect& rect, MTextSource* source, uint8_t flags);
    bool NextGlyph(MTextCell& cell);

    int32_t GetTextHeight() const { return m_textHeight; }
    int32_t GetWidestLine() const { return m_widestLine; }
    int32_t GetLineCount() const { return m_lines; }

    static int32_t GetHeightForWidth(MTextSource& source, int32_t width, int32_t* widest, uint8_t flags);
    static int32_t GetMinimalWidth(MTextSource& source, uint8_t flags);
    static int32_t GetWidthForHeight(MTextSource& source, int32_t maxHeight, uint8_t flags);

private:
    void NextLine();
    void BreakLine(int64_t maxWidth);
    void MeasureSingleLine();
    bool NextGlyphInLine(MTextCell& cell);
    int64_t LineOffset() const;

    int32_t m_x = 0;
    int32_t m_y = 0;
    int32_t m_baseline = 0;
    int64_t m_lineWidth = 0;
    int32_t m_lineHeight = 0;
    int32_t m_lineAdvance = 0;
    int32_t m_glyphHeight = 0;
    int32_t m_remaining = 0;
    int32_t m_consumed = 0;
    bool m_ended = false;
    const MGlyph* m_glyph = nullptr;
    bool m_exhausted = false;
    MTextSource* m_source = nullptr;
    int32_t m_gaps = 0;
    int32_t m_remainder = 0;
    int32_t m_itemSpacing = 0;
    MRect m_rect;
    int64_t m_nextY = 0;
    int64_t m_rectWidth = 0, m_rectHeight = 0;
    int32_t m_position = 0;
    int32_t m_textHeight = 0;
    int32_t m_widestLine = 0;
    int32_t m_lines = 0;
    int32_t m_currentLine = 0;
    uint8_t m_flags = 0;
};

// Receives the glyphs of laid-out text from MDrawGlyphs.
class MGlyphSink
{
public:
    // `mask` goes at `place` (inclusive; the mask's size).
    virtual void Glyph(const MRect& place, const MAlphaMask& mask) = 0;

protected:
    ~MGlyphSink() = default;
};

// The glyph walk every text drawer shares: lays `text` out in `rect` with `font` (MTextLayout
// flags) and hands each glyph that has a coverage mask to `sink`, in layout order. A font
// without a face draws nothing.
void MDrawGlyphs(const MRect& rect, const MString& text, const MFont& font, uint8_t flags, MGlyphSink& sink);

// The same with a callable draw(place, mask).
template <typename Draw>
void MDrawGlyphs(const MRect& rect, const MString& text, const MFont& font, uint8_t flags, Draw&& draw)
{
    struct Sink final : MGlyphSink
    {
        explicit Sink(Draw& d) : draw(d) {}
        void Glyph(const MRect& place, const MAlphaMask& mask) override { draw(place, mask); }
        Draw& draw;
    } sink(draw);
    MDrawGlyphs(rect, text, font, flags, static_cast<MGlyphSink&>(sink));
}
