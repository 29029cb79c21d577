#pragma once

// Tables of rich text: a row ("tr", and "li" for list items) places its cells ("td") side
// by side and sizes them itself, so two rows never share column widths. Cells given as
// pixels or a metric are fixed; the rest share what is left by percent, and cells without a
// width split the percent still free evenly (two give 50 and 50, three 33, 33 and 34).

#include "graphics/richtext/MRichTextElement.h"

class MRichTextCell : public MRichTextBase
{
public:
    MRichTextCell() { m_width = MRichTextSize{MRichTextSize::Percent, 0, 0}; }

    MRichTextElement* Clone() const override { return new MRichTextCell(*this); }
    int32_t Layout(const MRichTextContext& context, int32_t width, int32_t maxHeight) override;
    int32_t Measure(const MRichTextContext& context, int32_t width, int32_t& usedWidth) override;
    int32_t GetMinWidth(const MRichTextContext& context) override;
    int32_t GetLineHeight(const MRichTextContext& context) override;
    uint32_t Paint(const MRichTextContext& context, MRect rect, uint32_t state) override;

    void ReadAttributes(const MRichTextAttributes& attributes);
    // Padding plus border, scaled: the inset of the content on every side.
    int32_t Inset(const MRichTextContext& context) const;

    int32_t m_assignedWidth = 0;
    MRichTextSize m_width;
    int16_t m_padding = 2;
    uint8_t m_borderAlpha = 255;
    int16_t m_border = 0;
    int32_t m_valign = 0;
    uint8_t m_autosize = 0;
};

class MRichTextRow : public MRichTextBase
{
public:
    MRichTextElement* Clone() const override { return new MRichTextRow(*this); }
    int32_t Layout(const MRichTextContext& context, int32_t width, int32_t maxHeight) override;
    int32_t Measure(const MRichTextContext& context, int32_t width, int32_t& usedWidth) override;
    int32_t GetMinWidth(const MRichTextContext& context) override;
    int32_t GetLineHeight(const MRichTextContext& context) override;
    uint32_t Paint(const MRichTextContext& context, MRect rect, uint32_t state) override;

    void ReadAttributes(const MRichTextAttributes& attributes);
    // Gives the fixed and autosize cells their widths and shares the free percent among the
    // cells without a width; returns the sum of the fixed widths.
    int64_t ComputeColumnWidths(const MRichTextContext& context);

    int32_t GetCellCount() const { return GetChildCount(); }
    MRichTextCell* GetCell(int32_t index) const { return static_cast<MRichTextCell*>(GetChild(index)); }

    MRichTextSize m_heightSize;
    int16_t m_padding = 0;
    uint8_t m_borderAlpha = 255;
    int16_t m_border = 0;
    int16_t m_cellSpaces = 0;

private:
    int64_t Inset(const MRichTextContext& context) const;
    int64_t Spaces() const;
    bool HasFixedHeight() const;
    int32_t FixedHeight(const MRichTextContext& context) const;
};
