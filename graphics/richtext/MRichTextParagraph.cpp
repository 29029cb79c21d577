/*
 * Feeds the runs of a paragraph to MTextLayout one item at a time and paints the cells that come
 * back. Layout, Measure, GetMinWidth and Paint each build a fresh MRichTextSource, so no reading
 * position outlives a call, and Paint breaks the lines again instead of reusing those of Layout.
 * The source walks the runs in order: AtEnd steps to the next run with text, Apply caches what
 * that run looks like, and NextChar or GetObjectSize then consumes one item. While painting, the
 * layout moves the source and the source tells which run the current cell came from.
 */
#include "graphics/richtext/MRichTextParagraph.h"

#include "graphics/raster/MAlphaMask.h"
#include "graphics/raster/MBlendMode.h"
#include "graphics/drawing/MDrawer.h"
#include "graphics/text/MFont.h"
#include "graphics/text/MFontFace.h"
#include "graphics/richtext/MRichTextBlocks.h"

#include <algorithm>
#include <climits>

namespace
{
constexpr int32_t kAlphaBlend = int32_t(MBlendMode::AlphaBlend);

// 0 without a font or a face, which the callers can take as "no height".
int32_t LineHeightOf(const MFont* font)
{
    return font && font->GetFace() ? font->GetFace()->GetLineHeight() : 0;
}

// Here -1 stands for the font of the context, unlike in FirstRunLineHeight and GetLineHeight,
// which hand -1 to the drawer.
MFont* FontOf(const MRichTextContext& context, int32_t index)
{
    return context.drawer->GetFont(index == -1 ? context.fontIndex : index);
}

uint8_t MaxChannel(MColor c)
{
    return std::max({c.r, c.g, c.b});
}
} // namespace

// A run owns its element, so a copy needs a clone of its own; a text run has none and stays
// without.
MRichTextRun::MRichTextRun(const MRichTextRun& other)
    : element(other.element ? other.element->Clone() : nullptr), text(other.text), fontIndex(other.fontIndex),
      colourIndex(other.colourIndex), explicitColour(other.explicitColour), alpha(other.alpha), ci(other.ci)
{}

// ---- source ----

MRichTextSource::MRichTextSource(const MRichTextContext& context, MRichTextParagraph& paragraph)
    : m_context(context), m_paragraph(paragraph), m_run(&paragraph.GetRun(0))
{
    // Run 0 exists even in an empty paragraph, because the paragraph's constructor adds one.
    Apply();
}

void MRichTextSource::Apply()
{
    // Set before the early return: an image run has a ci mark too, while its colour and font stay
    // those of the run applied before it.
    m_ci = m_run->ci;
    if (m_run->element)
        return;
    MColor c = m_run->colourIndex == -1 ? m_context.colour : m_context.drawer->GetColor(m_run->colourIndex);
    // Adding 1 lets a run alpha of 255 leave the colour's alpha as it is: (100 + 1) * 255 >> 8 is
    // 100. A run alpha of 128 turns 255 into 128.
    c.a = uint8_t(((c.a + 1) * m_run->alpha) >> 8);
    const uint8_t h = m_run->explicitColour.a;
    if (h)
    {
        // The explicit colour keeps its hue and takes the brightness of the colour it replaces.
        MColor e = m_run->explicitColour;
        e.a = uint8_t(((h + 1) * m_run->alpha) >> 8);
        const MColor o = m_context.drawer->GetContrastColor(e);
        // Scales the largest channel of o to w. With w = 200, (255, 128, 0) becomes (200, 100, 0);
        // black has no channel to scale and would divide by zero, so it becomes a grey of w.
        const int32_t w = MaxChannel(c), v = MaxChannel(o);
        if (v == 0)
            c = MColor::FromRGBA(uint8_t(w), uint8_t(w), uint8_t(w), o.a);
        else
            c = MColor::FromRGBA(uint8_t(o.r * w / v), uint8_t(o.g * w / v), uint8_t(o.b * w / v), o.a);
    }
    m_colour = c;
    m_font = FontOf(m_context, m_run->fontIndex);
}

// Not a mere query: at the end of a run it moves on to the next run that has text, so it has to
// come before the item is read.
bool MRichTextSource::AtEnd()
{
    if (m_runIndex < m_paragraph.GetRunCount() && m_position < m_run->text.Length())
        return false;
    while (++m_runIndex < m_paragraph.GetRunCount())
    {
        m_run = &m_paragraph.GetRun(m_runIndex);
        if (!m_run->text.IsEmpty())
        {
            m_position = 0;
            Apply();
            return false;
        }
    }
    // The loop has counted past the end; setting the index back keeps repeated calls in the same
    // end state, in which CurrentRun gives null.
    m_runIndex = m_paragraph.GetRunCount();
    m_position = INT32_MAX;
    return true;
}

bool MRichTextSource::IsGlyph()
{
    return !m_run->element;
}

MFont* MRichTextSource::NextChar(char16_t& c)
{
    // Reading past the text of the run yields a space instead of indexing outside the string.
    c = m_position < m_run->text.Length() ? m_run->text[m_position] : u' ';
    ++m_position;
    return m_font;
}

void MRichTextSource::GetObjectSize(int32_t& width, int32_t& height)
{
    width = height = 0;
    if (auto* block = dynamic_cast<MRichTextBlock*>(m_run->element.get()))
    {
        const MSize size = block->GetNaturalSize(m_context);
        width = size.width;
        height = size.height;
    }
    // The image counts as the one character of its run, so this step brings AtEnd to the next run.
    ++m_position;
}

// Counts items through all runs, a negative item being 0. A border belongs to the earlier run:
// with "abc" and "de", item 3 is the end of run 0, from where AtEnd moves to run 1, and item 4 is
// the "e".
void MRichTextSource::SetPosition(int32_t item)
{
    int64_t rest = std::max(0, item);
    for (int32_t i = 0; i < m_paragraph.GetRunCount(); ++i)
    {
        MRichTextRun& run = m_paragraph.GetRun(i);
        if (run.text.Length() >= rest)
        {
            m_runIndex = i;
            m_run = &run;
            m_position = int32_t(rest);
            Apply();
            return;
        }
        rest -= run.text.Length();
    }
    m_runIndex = m_paragraph.GetRunCount();
    // m_run stays on a real run even past the end, since IsGlyph and NextChar dereference it
    // unchecked.
    m_run = &m_paragraph.GetRun(m_runIndex - 1);
    m_position = INT32_MAX;
}

// ---- paragraph ----

MRichTextParagraph::MRichTextParagraph(const MRichTextParagraph& other)
    : MRichTextElement(other), m_flags(other.m_flags)
{
    m_runs.reserve(other.m_runs.size());
    for (const auto& run : other.m_runs)
        m_runs.emplace_back(new MRichTextRun(*run));
}

void MRichTextParagraph::ReadAttributes(const MRichTextAttributes& attributes)
{
    for (const MRichTextAttribute& attribute : attributes)
    {
        // Only the SingleLine bit changes, so the alignment in the low bits survives.
        if (MRichTextNameIs(attribute.name, "singleline"))
            m_flags =
                uint8_t(MRichTextParseInt(attribute.value)) ? m_flags | SingleLine : m_flags & ~SingleLine;
        else
            ReadBackgroundAttribute(attribute);
    }
}

int32_t MRichTextParagraph::FirstRunLineHeight(const MRichTextContext& context) const
{
    // -1 goes to the drawer as it is: the drawer's own font.
    return LineHeightOf(context.drawer->GetFont(m_runs.front()->fontIndex));
}

int32_t MRichTextParagraph::Layout(const MRichTextContext& context, int32_t width, int32_t maxHeight)
{
    MRichTextSource source(context, *this);
    MTextLayout layout;
    layout.Begin(MRect{0, 0, MRichTextClamp(int64_t(width) - 1), MRichTextClamp(int64_t(maxHeight) - 1)},
                 &source, m_flags);
    m_height = layout.GetTextHeight();
    if (m_height == 0)
        m_height = FirstRunLineHeight(context);
    return m_height;
}

int32_t MRichTextParagraph::Measure(const MRichTextContext& context, int32_t width, int32_t& usedWidth)
{
    MRichTextSource source(context, *this);
    MTextLayout layout;
    // The bottom is what Layout would use for a maximal height of 2^31 - 1. m_height is left
    // alone, as it belongs to the last Layout.
    layout.Begin(MRect{0, 0, MRichTextClamp(int64_t(width) - 1), 0x7ffffffe}, &source, m_flags);
    usedWidth = layout.GetWidestLine();
    const int32_t height = layout.GetTextHeight();
    return height ? height : FirstRunLineHeight(context);
}

int32_t MRichTextParagraph::GetMinWidth(const MRichTextContext& context)
{
    MRichTextSource source(context, *this);
    return MTextLayout::GetMinimalWidth(source, m_flags);
}

// Goes by the fonts alone: an image run counts with its font, not with the height of its image.
int32_t MRichTextParagraph::GetLineHeight(const MRichTextContext& context)
{
    int32_t tallest = 0;
    for (const auto& run : m_runs)
        tallest = std::max(tallest, LineHeightOf(context.drawer->GetFont(run->fontIndex)));
    return tallest ? tallest : FirstRunLineHeight(context);
}

uint32_t MRichTextParagraph::Paint(const MRichTextContext& context, MRect rect, uint32_t state)
{
    MDrawer& drawer = *context.drawer;
    MRichTextSource source(context, *this);
    MTextLayout layout;
    layout.Begin(rect, &source, m_flags);

    // The box takes its colour from the state outside the paragraph, whereas the glyphs below go
    // by the state PaintBackground returns.
    const MColor box = MRichTextTextColour(context, (state & 0xFF) != 0);
    const uint32_t content = PaintBackground(context, rect, (state & 0xFF) ? state : 0, 0, 255);
    const bool contentInverted = (content & 0xFF) != 0;

    MTextCell cell;
    while (layout.NextGlyph(cell))
    {
        // Valid only until the next NextGlyph, which moves the source on.
        MRichTextRun* run = source.CurrentRun();
        const bool ci = source.CurrentCi();
        if (cell.mask)
        {
            if (ci)
                drawer.FillRectangle(cell.cell, box, kAlphaBlend);
            // A glyph on a text-coloured box or background is brought to contrast.
            const bool contrast = ci ? !contentInverted : contentInverted;
            // Contrast applies when exactly one of ci and the inverted background is set; with
            // both, the glyph keeps its own colour.
            const MColor colour =
                contrast ? MRichTextContrast(source.CurrentColour()) : source.CurrentColour();
            drawer.AlphaMask(MRect{cell.maskX, cell.maskY,
                                   MRichTextClamp(int64_t(cell.maskX) + cell.mask->GetWidth() - 1),
                                   MRichTextClamp(int64_t(cell.maskY) + cell.mask->GetHeight() - 1)},
                             cell.mask, MPoint{0, 0}, colour, kAlphaBlend);
        }
        else if (ci)
            drawer.FillRectangle(cell.cell, box, kAlphaBlend);
        // Comes after the box, which would otherwise cover the image. A ci of 1 flips the lowest
        // bit of the state, so 0 becomes 1 and the image knows it sits on a box.
        if (cell.object && run && run->element)
            run->element->Paint(context, cell.cell, content ^ uint32_t(run->ci));
    }
    return content;
}
