#pragma once

// The block elements of rich text: a horizontal line ("hline"), a box ("rectangle"), a value
// bar ("indicator") and an image ("img"). A block has a natural size; "width" and "height"
// may widen it inside the rectangle it is painted into, "align" and "valign" place it there.

#include "graphics/richtext/MRichTextElement.h"

class MAlphaMask;
class MBitmap;

class MRichTextBlock : public MRichTextElement
{
public:
    int32_t Layout(const MRichTextContext& context, int32_t width, int32_t maxHeight) override;
    int32_t Measure(const MRichTextContext& context, int32_t width, int32_t& usedWidth) override;
    int32_t GetMinWidth(const MRichTextContext& context) override;
    int32_t GetLineHeight(const MRichTextContext& context) override;
    uint32_t Paint(const MRichTextContext& context, MRect rect, uint32_t state) override;
    bool IsMultiLine() const override { return false; }

    virtual MSize GetNaturalSize(const MRichTextContext& context) = 0;
    virtual void PaintContent(const MRichTextContext& context, MRect rect, uint32_t state) = 0;

    // The tag's attributes in order (a later one overrides an earlier one).
    void ReadAttributes(const MRichTextAttributes& attributes);

    MRichTextSize m_width;
    MRichTextSize m_heightSize;
    int32_t m_align = 0;
    int32_t m_valign = 1;

protected:
    virtual void ReadAttribute(const MRichTextAttribute& attribute) = 0;
};

class MRichTextLine : public MRichTextBlock
{
public:
    MRichTextLine();
    MRichTextElement* Clone() const override { return new MRichTextLine(*this); }
    MSize GetNaturalSize(const MRichTextContext& context) override;
    void PaintContent(const MRichTextContext& context, MRect rect, uint32_t state) override;

    int32_t m_size = 1;
    int32_t m_colourIndex = 1;
    uint8_t m_alpha = 200;
    int32_t m_hspace = 6;
    int32_t m_vspace = 6;

protected:
    void ReadAttribute(const MRichTextAttribute& attribute) override;
};

class MRichTextRectangle : public MRichTextBlock
{
public:
    MRichTextElement* Clone() const override { return new MRichTextRectangle(*this); }
    MSize GetNaturalSize(const MRichTextContext&) override { return MSize{1, 1}; }
    void PaintContent(const MRichTextContext& context, MRect rect, uint32_t state) override;

    MColor m_colour = MColor::FromRGBA(255, 0, 0, 255);
    MColor m_borderColour = MColor::FromRGBA(255, 255, 255, 0);

protected:
    void ReadAttribute(const MRichTextAttribute& attribute) override;
};

class MRichTextIndicator : public MRichTextRectangle
{
public:
    MRichTextIndicator() { m_borderColour = MColor::FromRGBA(0, 0, 0, 255); }
    MRichTextElement* Clone() const override { return new MRichTextIndicator(*this); }
    void PaintContent(const MRichTextContext& context, MRect rect, uint32_t state) override;

    // The offset of a value across a width; -2^31 when it does not fit in 32 bits.
    int32_t Offset(double value, double width) const;

    double m_value = 0.0, m_min = 0.0, m_max = 1.0, m_middle = 0.0;

protected:
    void ReadAttribute(const MRichTextAttribute& attribute) override;
};

class MRichTextImage : public MRichTextBlock
{
public:
    enum Kind : int32_t
    {
        None = -1,
        Code = 0,
        StyleIcon = 1,
        StyleBitmap = 2,
    };
    MRichTextElement* Clone() const override { return new MRichTextImage(*this); }
    MSize GetNaturalSize(const MRichTextContext& context) override;
    void PaintContent(const MRichTextContext& context, MRect rect, uint32_t state) override;

    // Names of the style icons and bitmaps, in index order; an empty or unlisted name gives
    // 0. Rich text knows the first 138 icons, captions all 139.
    static constexpr int32_t kIconCount = 139;
    static int32_t FindIcon(const MString& name, int32_t count = kIconCount - 1);
    static int32_t FindBitmap(const MString& name);
    static constexpr int32_t kBullet1 = 89;

    int32_t m_kind = None;
    int32_t m_source = 0;

protected:
    void ReadAttribute(const MRichTextAttribute& attribute) override;

private:
    // The picture for the context: a bitmap, or a mask when there is no bitmap.
    void Find(const MRichTextContext& context, MBitmap*& bitmap, MAlphaMask*& mask);
};
