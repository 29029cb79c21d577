#pragma once

// Text in rich text: a paragraph is a list of runs, stretches of text that share one font, one
// colour, one alpha and one ci mark (shown as a text-coloured box with contrasting glyphs),
// plus runs that carry an inline image and stand for one character. The paragraph breaks no
// lines itself: MTextLayout does, through the glyph source below.

#include "graphics/richtext/MRichTextElement.h"
#include "graphics/text/MTextLayout.h"

class MFont;
class MRichTextParagraph;

struct MRichTextRun
{
    MRichTextRun() = default;
    MRichTextRun(const MRichTextRun& other);
    MRichTextRun& operator=(const MRichTextRun&) = delete;

    std::unique_ptr<MRichTextElement> element; // an image block in a run whose text is one space
    MString text;
    int32_t fontIndex = -1;
    int32_t colourIndex = -1;
    MColor explicitColour; // used when its alpha is non-zero
    uint8_t alpha = 255;
    uint8_t ci = 0;
};

class MRichTextParagraph : public MRichTextElement
{
public:
    enum Flags : uint8_t
    {
        AlignMask = 3,
        SingleLine = 0x10,
    };

    explicit MRichTextParagraph(uint8_t flags) : m_flags(flags) { m_runs.emplace_back(new MRichTextRun); }
    MRichTextParagraph(const MRichTextParagraph& other);

    MRichTextElement* Clone() const override { return new MRichTextParagraph(*this); }
    int32_t Layout(const MRichTextContext& context, int32_t width, int32_t maxHeight) override;
    int32_t Measure(const MRichTextContext& context, int32_t width, int32_t& usedWidth) override;
    int32_t GetMinWidth(const MRichTextContext& context) override;
    int32_t GetLineHeight(const MRichTextContext& context) override;
    uint32_t Paint(const MRichTextContext& context, MRect rect, uint32_t state) override;
    bool IsMultiLine() const override { return (m_flags & SingleLine) == 0; }

    // "singleline", "invert", "fillalpha", "fill".
    void ReadAttributes(const MRichTextAttributes& attributes);

    int32_t GetRunCount() const { return int32_t(m_runs.size()); }
    MRichTextRun& GetRun(int32_t index) { return *m_runs[size_t(index)]; }
    MRichTextRun& LastRun() { return *m_runs.back(); }
    MRichTextRun& AddRun() { return *m_runs.emplace_back(new MRichTextRun); }
    uint8_t GetFlags() const { return m_flags; }

private:
    // The line height of the font of the first run, what an empty paragraph takes.
    int32_t FirstRunLineHeight(const MRichTextContext& context) const;

    std::vector<std::unique_ptr<MRichTextRun>> m_runs;
    uint8_t m_flags;
};

// The runs of one paragraph as the text layout reads them.
class MRichTextSource : public MTextSource
{
public:
    MRichTextSource(const MRichTextContext& context, MRichTextParagraph& paragraph);

    bool AtEnd() override;
    bool IsGlyph() override;
    MFont* NextChar(char16_t& c) override;
    void GetObjectSize(int32_t& width, int32_t& height) override;
    void SetPosition(int32_t item) override;

    // What the run that holds the last item read gives the painter.
    MRichTextRun* CurrentRun() const { return m_runIndex < m_paragraph.GetRunCount() ? m_run : nullptr; }
    const MColor& CurrentColour() const { return m_colour; }
    bool CurrentCi() const { return m_ci != 0; }

private:
    void Apply();

    const MRichTextContext& m_context;
    MRichTextParagraph& m_paragraph;
    int32_t m_position = 0;
    int32_t m_runIndex = 0;
    MRichTextRun* m_run = nullptr;
    MFont* m_font = nullptr;
    MColor m_colour;
    uint8_t m_ci = 0;
};
