/*
 * Measures text line by line, then walks it again to place its items. Begin runs the text through
 * BreakLine, or MeasureSingleLine once, to get the block height, fixes the vertical start and has
 * NextLine prepare the first line; NextGlyph then drains a line through NextGlyphInLine before
 * preparing the next. Both passes read the same source, whose position moves with each read, so it
 * is rewound between them and m_position keeps the line start. The line metrics are members
 * overwritten by each measurement and describe just the current line.
 */
#include "graphics/text/MTextLayout.h"

#include "graphics/raster/MAlphaMask.h"
#include "graphics/text/MFont.h"
#include "graphics/text/MFontFace.h"

#include <algorithm>
#include <limits>

namespace
{
int32_t Clamp32(int64_t v)
{
    return int32_t(
        std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

MFontFace* FaceOf(const MFont* font)
{
    return font ? font->GetFace() : nullptr;
}
} // namespace

MTextSource::~MTextSource() = default;

// Leaves the source at its end, so a later reader must set the position. Objects add to a run, and
// characters without a face do not end it. With 10-pixel glyphs, "ab cde" gives 20 at the blank
// and 30 at the end, so 30.
int32_t MTextSource::GetMaxWordWidth()
{
    SetPosition(0);
    int64_t best = 0, sum = 0;
    while (!AtEnd())
    {
        if (!IsGlyph())
        {
            int32_t w = 0, h = 0;
            GetObjectSize(w, h);
            sum += w;
            continue;
        }
        char16_t c = 0;
        const MFont* font = NextChar(c);
        if (!FaceOf(font))
            continue;
        if (c <= 32)
        {
            best = std::max(best, sum);
            sum = 0;
            continue;
        }
        sum += font->Advance(font->GetGlyph(c)->advanceX);
    }
    return Clamp32(std::max(best, sum));
}

MFont* MTextStringSource::NextChar(char16_t& c)
{
    // No bounds check here: call it only while AtEnd is false.
    c = m_text[m_position++];
    return m_font;
}

void MTextLayout::Begin(const MRect& rect, MTextSource* source, uint8_t flags)
{
    m_glyph = nullptr;
    m_gaps = m_remainder = 0;
    m_baseline = -1;
    m_remaining = -1;
    m_rect = rect;
    m_flags = flags;
    m_source = source;
    m_rectWidth = rect.Width();
    m_rectHeight = rect.Height();
    if (flags & OneLine)
    {
        m_lines = 1;
        source->SetPosition(0);
        MeasureSingleLine();
        m_textHeight = m_lineHeight;
        m_widestLine = Clamp32(m_lineWidth);
    }
    else
    {
        m_lines = 0;
        m_widestLine = 0;
        int64_t height = 0, consumed = 0;
        int32_t lastAdvance = 0, lastHeight = 0;
        source->SetPosition(0);
        for (;;)
        {
            BreakLine(m_rectWidth);
            // Nothing consumed means the text has ended or its next item does not fit an empty
            // line; both stop the count.
            if (m_consumed == 0)
                break;
            ++m_lines;
            height += m_lineAdvance;
            lastAdvance = m_lineAdvance;
            lastHeight = m_lineHeight;
            m_widestLine = std::max(m_widestLine, Clamp32(m_lineWidth));
            consumed += m_consumed;
            source->SetPosition(int32_t(consumed));
        }
        // The last line counts with its height instead of its advance: three lines of height 20
        // and advance 24 give 72 - 24 + 20 = 68.
        m_textHeight = m_lines ? Clamp32(height - lastAdvance + lastHeight) : 0;
    }
    // Text taller than the rectangle gets offset 0 and starts at the top. VerticalCentre wins over
    // Bottom: a height of 100 and text of 68 give 16.
    int64_t offset = 0;
    if (flags & VerticalCentre)
        offset = std::max<int64_t>(0, (m_rectHeight - m_textHeight) / 2);
    else if (flags & Bottom)
        offset = std::max<int64_t>(0, m_rectHeight - m_textHeight);
    m_nextY = rect.top + offset;
    m_position = 0;
    m_currentLine = 0;
    NextLine();
}

// Measures one line from the source's current position: m_consumed items belong to it, m_remaining
// of them are placed. n counts the items that fit, b those up to and including the last break
// character. It reads past the break, so the caller repositions the source by m_consumed. At width
// 50 with 10-pixel glyphs, "hello world" gives 5 placed and 6 consumed, and the next line starts
// at the w.
void MTextLayout::BreakLine(int64_t maxWidth)
{
    m_gaps = m_remaining = m_consumed = 0;
    m_ended = m_exhausted = false;
    m_itemSpacing = 0;
    m_lineWidth = 0;
    m_baseline = m_lineHeight = m_lineAdvance = m_glyphHeight = 0;
    struct State
    {
        int64_t width;
        int32_t baseline, height, advance, glyphHeight;
    } saved{};
    int32_t n = 0, b = 0;
    bool breakHere = false;
    for (;;)
    {
        if (m_source->AtEnd())
        {
            m_ended = m_exhausted = true;
            break;
        }
        if (!m_source->IsGlyph())
        {
            int32_t w = 0, h = 0;
            m_source->GetObjectSize(w, h);
            int64_t width = w;
            if (m_lineWidth + width > maxWidth)
            {
                if (m_lineWidth > 0)
                    break;
                // An object wider than the line is accepted at its start and counted as maxWidth;
                // refusing it there would consume nothing and end the layout.
                width = maxWidth;
            }
            m_lineWidth += width;
            m_lineHeight = std::max(m_lineHeight, h);
            ++n;
            continue;
        }
        char16_t c = 0;
        const MFont* font = m_source->NextChar(c);
        const MFontFace* face = FaceOf(font);
        if (!face)
        {
            ++n;
            continue;
        }
        m_lineHeight = std::max(m_lineHeight, face->GetLineHeight());
        m_lineAdvance = std::max(m_lineAdvance, face->GetLineHeight() + font->m_verticalSpace);
        m_glyphHeight = std::max(m_glyphHeight, face->GetLineHeight());
        m_baseline = std::max(m_baseline, face->GetAscent());
        if (c <= 32)
        {
            // Saved before the blank's own width is added and before the width test: a blank that
            // overflows still ends the line, and its width is left out.
            saved = State{m_lineWidth, m_baseline, m_lineHeight, m_lineAdvance, m_glyphHeight};
            b = n + 1;
            if (c == '\n')
            {
                m_ended = true;
                breakHere = true;
                break;
            }
            if (c == ' ' || c == '\t')
                ++m_gaps;
            else
            {
                ++n;
                continue;
            }
        }
        const int64_t advance = font->Advance(font->GetGlyph(c)->advanceX);
        if (m_lineWidth + advance > maxWidth)
            break;
        m_lineWidth += advance;
        ++n;
    }
    // All n items are kept when the text ran out or no break character was met. The second case
    // cuts a long word: of eight 10-pixel glyphs in a width of 50, 5 stay and 3 go to the next
    // line.
    if (!breakHere && (m_exhausted || b == 0))
        m_remaining = m_consumed = n;
    else
    {
        // The break character is consumed but not placed; a lone newline thus gives a line with
        // height and 0 placed items.
        m_remaining = b - 1;
        m_consumed = b;
        --m_gaps;
        m_lineWidth = saved.width;
        m_baseline = saved.baseline;
        m_lineHeight = saved.height;
        m_lineAdvance = saved.advance;
        m_glyphHeight = saved.glyphHeight;
    }
    if (m_glyphHeight == 0)
        m_baseline = m_lineHeight - 1;
}

// Takes the same metrics without a width limit, up to the first newline or the end of the text. A
// closing blank is left out of the item count, so a text of a single blank places nothing.
void MTextLayout::MeasureSingleLine()
{
    m_gaps = m_remaining = m_consumed = 0;
    m_ended = m_exhausted = false;
    m_itemSpacing = 0;
    m_lineWidth = 0;
    m_baseline = m_lineHeight = m_lineAdvance = m_glyphHeight = 0;
    int32_t n = 0;
    bool trailingBlank = false;
    for (;;)
    {
        if (m_source->AtEnd())
        {
            m_ended = m_exhausted = true;
            break;
        }
        if (!m_source->IsGlyph())
        {
            int32_t w = 0, h = 0;
            m_source->GetObjectSize(w, h);
            m_lineWidth += w;
            m_lineHeight = std::max(m_lineHeight, h);
            m_lineAdvance = std::max(m_lineAdvance, h);
            ++n;
            trailingBlank = false;
            continue;
        }
        char16_t c = 0;
        const MFont* font = m_source->NextChar(c);
        const MFontFace* face = FaceOf(font);
        trailingBlank = c >= 1 && c <= 32;
        if (!face)
        {
            ++n;
            continue;
        }
        m_lineHeight = std::max(m_lineHeight, face->GetLineHeight());
        m_lineAdvance = std::max(m_lineAdvance, face->GetLineHeight() + font->m_verticalSpace);
        m_glyphHeight = std::max(m_glyphHeight, face->GetLineHeight());
        m_baseline = std::max(m_baseline, face->GetAscent());
        if (c == '\n')
        {
            m_ended = true;
            trailingBlank = false;
            break;
        }
        if (c > 32 || c == ' ' || c == '\t')
        {
            if (c <= 32)
                ++m_gaps;
            m_lineWidth += font->Advance(font->GetGlyph(c)->advanceX);
        }
        ++n;
    }
    m_remaining = m_consumed = trailingBlank ? n - 1 : n;
    if (m_glyphHeight == 0)
        m_baseline = m_lineHeight - 1;
}

int64_t MTextLayout::LineOffset() const
{
    switch (m_flags & Justify)
    {
    case Centre:
        // The extra 1 rounds an odd spare upwards: 5 pixels give 3.
        return (m_rectWidth - m_lineWidth + 1) >> 1;
    case Right:
        return m_rectWidth - m_lineWidth;
    default:
        return 0;
    }
}

void MTextLayout::NextLine()
{
    m_source->SetPosition(m_position);
    if (!(m_flags & OneLine))
        BreakLine(m_rectWidth);
    if (m_consumed == 0)
        return;
    const int32_t first = m_position;
    m_position += m_consumed;
    m_itemSpacing = 0;
    m_remainder = 0;
    if ((m_flags & Justify) == Justify)
    {
        m_x = m_rect.left;
        // The last line, lines ended by a newline and single lines stay left-aligned.
        if (!m_exhausted && !m_ended && !(m_flags & OneLine))
        {
            const int64_t spare = m_rectWidth - m_lineWidth;
            // Spare pixels are shared between the items and the rest is kept for the blanks: 17
            // over 6 consumed items gives 3 each and a remainder of 2.
            m_itemSpacing = m_consumed >= 2 ? Clamp32(spare / (m_consumed - 1)) : 0;
            m_remainder = Clamp32(spare - int64_t(m_itemSpacing) * (m_consumed - 1));
        }
    }
    else
        m_x = Clamp32(m_rect.left + LineOffset());
    m_y = Clamp32(m_nextY);
    // Measuring has read ahead, so placing goes back to the line's first item.
    m_source->SetPosition(first);
    m_nextY += m_lineAdvance;
}

bool MTextLayout::NextGlyphInLine(MTextCell& cell)
{
    for (;;)
    {
        if (m_source->AtEnd() || m_remaining <= 0)
            return false;
        --m_remaining;
        cell = MTextCell{};
        int64_t advance = 0;
        int32_t advanceY = 0;
        m_glyph = nullptr;
        if (!m_source->IsGlyph())
        {
            int32_t w = 0, h = 0;
            m_source->GetObjectSize(w, h);
            cell.object = 1;
            advance = w;
        }
        else
        {
            char16_t c = 0;
            const MFont* font = m_source->NextChar(c);
            if (FaceOf(font))
            {
                if (c < 32 && c != '\t')
                    continue;
                m_glyph = font->GetGlyph(c);
                if (m_glyph->mask)
                {
                    cell.mask = m_glyph->mask;
                    cell.maskX = Clamp32(int64_t(m_x) + m_glyph->left);
                    // The glyph's top counts upwards from the baseline while y grows downwards: y
                    // 100, baseline 15, top 12 and shift 0 give 103. A positive shift raises the
                    // glyph.
                    cell.maskY =
                        Clamp32(int64_t(m_y) + m_baseline - (int64_t(m_glyph->top) + font->m_verticalShift));
                }
                advance = font->Advance(m_glyph->advanceX);
                if (c <= 32 && m_gaps > 0)
                {
                    // Divided anew at each blank, so the last one takes what rounding left: 5 over
                    // 2 blanks gives 2, then 3.
                    const int32_t share = m_remainder / m_gaps;
                    advance += share;
                    m_remainder -= share;
                    --m_gaps;
                }
                advanceY = m_glyph->advanceY;
            }
        }
        cell.cell = MRect{m_x, m_y, Clamp32(m_x + advance - 1), Clamp32(int64_t(m_y) + m_lineHeight - 1)};
        m_x = Clamp32(m_x + advance + m_itemSpacing);
        m_y = Clamp32(int64_t(m_y) + advanceY);
        return true;
    }
}

bool MTextLayout::NextGlyph(MTextCell& cell)
{
    while (m_currentLine < m_lines)
    {
        if (NextGlyphInLine(cell))
            return true;
        // m_nextY is already the top of the next line: one that starts on the rectangle's last row
        // is still laid out, one below it is not.
        if (m_nextY > m_rect.bottom)
            break;
        NextLine();
        ++m_currentLine;
    }
    return false;
}

int32_t MTextLayout::GetHeightForWidth(MTextSource& source, int32_t width, int32_t* widest, uint8_t flags)
{
    MTextLayout layout;
    layout.Begin(MRect{0, 0, width - 1, 0x7ffffffe}, &source, flags);
    if (widest)
        *widest = layout.m_widestLine;
    return layout.m_textHeight;
}

int32_t MTextLayout::GetMinimalWidth(MTextSource& source, uint8_t flags)
{
    if (!(flags & OneLine))
        return source.GetMaxWordWidth();
    MTextLayout layout;
    layout.Begin(MRect{0, 0, 0x7ffffffd, 0x7ffffffd}, &source, flags);
    return layout.m_widestLine;
}

int32_t MTextLayout::GetWidthForHeight(MTextSource& source, int32_t maxHeight, uint8_t flags)
{
    MTextLayout layout;
    layout.Begin(MRect{0, 0, 0x7ffffffd, 0x7ffffffd}, &source, 0);
    int32_t wide = layout.m_widestLine;
    if (flags & OneLine)
        return wide;
    int32_t narrow = source.GetMaxWordWidth();
    // Halves the range: narrow rises to widths that came out too tall, wide falls to the widest
    // line of a layout that fitted. From 30 and 90 the first try is 60. If no tried width fits,
    // the unlimited layout's width comes back.
    while (wide - narrow > 1)
    {
        const int32_t mid = int32_t((int64_t(narrow) + wide) / 2);
        layout.Begin(MRect{0, 0, mid - 1, 0x7ffffffe}, &source, 0);
        if (layout.m_textHeight > maxHeight)
            narrow = mid;
        else
            wide = layout.m_widestLine;
    }
    return wide;
}

void MDrawGlyphs(const MRect& rect, const MString& text, const MFont& font, uint8_t flags, MGlyphSink& sink)
{
    if (!font.GetFace())
        return;
    // The layout only reads the font; the source's interface hands out mutable fonts.
    MTextStringSource source(text, const_cast<MFont*>(&font));
    MTextLayout layout;
    layout.Begin(rect, &source, flags);
    MTextCell cell;
    while (layout.NextGlyph(cell))
    {
        // Blanks and objects have no mask; their advance is already in the positions of the cells
        // after them.
        if (!cell.mask)
            continue;
        const MRect place{cell.maskX, cell.maskY, int32_t(int64_t(cell.maskX) + cell.mask->GetWidth() - 1),
                          int32_t(int64_t(cell.maskY) + cell.mask->GetHeight() - 1)};
        sink.Glyph(place, *cell.mask);
    }
}
