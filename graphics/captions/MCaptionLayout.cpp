// How big a caption is and how it paints itself: borders, placement of the content, text
// beside an image, clipping, colours and alphas.
#include "graphics/captions/MCaption.h"
#include "graphics/drawing/MDrawer.h"
#include "graphics/raster/MAlphaMask.h"
#include "graphics/raster/MBitmap.h"
#include "graphics/raster/MBlendMode.h"
#include "graphics/text/MFont.h"
#include "graphics/text/MFontFace.h"
#include "graphics/text/MTextLayout.h"

#include <algorithm>
#include <climits>

namespace
{
constexpr int32_t kAlphaBlend = int32_t(MBlendMode::AlphaBlend);

// Sizes are added up in 64 bits and narrowed here at the end, so large borders or extents cannot
// overflow on the way.
int32_t Clamp32(int64_t value)
{
    return MRichTextClamp(value);
}

// A width for the text layout, which forms width - 1.
int32_t LayoutWidth(int64_t value)
{
    // The lower bound is one above INT32_MIN, so that width - 1 still fits.
    return int32_t(std::clamp<int64_t>(value, int64_t(INT32_MIN) + 1, INT32_MAX));
}

// True when image and text are stacked. This decides which lengths are added, which are compared,
// and which spacing metric applies.
bool Vertical(int32_t position)
{
    return position == MCaption::ImageBelow || position == MCaption::ImageAbove;
}

// The drawer's size of an image: scaled with the GUI when it follows the scale.
MSize NaturalSize(MDrawer& drawer, const MImage* image)
{
    // No image gives an empty size, which lets the callers add its width and height without a
    // test.
    if (!image)
        return MSize{};
    if (!(image->GetFlags() & MImage::FlagFollowsScale))
        return MSize{image->GetWidth(), image->GetHeight()};
    // Oversampled pictures hold more pixels than they cover: 32 pixels at oversampling 2, scaled
    // to 64, give 32. The minimum of 1 avoids a division by zero.
    const int32_t over = std::max<int32_t>(1, image->GetOversampling());
    return MSize{drawer.ScaleX(image->GetWidth()) / over, drawer.ScaleY(image->GetHeight()) / over};
}

// What every operation derives first.
struct Derived
{
    // The border of one side; measuring adds it twice.
    int32_t bx = 0, by = 0;
    MFont* font = nullptr;
    // Null when no image is shown; iw and ih then hold the empty size.
    MImage* image = nullptr;
    int32_t iw = 0, ih = 0;
    // The gap between text and image, which counts just when there is an image.
    int32_t s = 0;
    MString text;
};

// Gives 0 without a font or a face, so an empty text can be measured in any case.
int32_t LineHeight(const MFont* font)
{
    return font && font->GetFace() ? font->GetFace()->GetLineHeight() : 0;
}
} // namespace

MImage* MCaption::GetShownImage(MCaptionRef& ref, MDrawer& drawer, MSize& size)
{
    // The flag is tested here because GetImage would return a leftover pointer or index whatever
    // the flags say.
    MImage* image = (m_flags & FlagImage) ? ref.GetImage(drawer) : nullptr;
    size = NaturalSize(drawer, image);
    return image;
}

namespace
{
// The borders, font, image, spacing and shown text every operation derives first.
Derived Derive(MCaption& caption, MCaptionRef& ref, MDrawer& drawer)
{
    // Runs the text and image callbacks, so each measuring or painting call invokes them again.
    // Callbacks should give steady answers, or sizes and painting will disagree.
    Derived d;
    d.bx = caption.GetBorderX(drawer);
    d.by = caption.GetBorderY(drawer);
    d.font = drawer.GetFont(caption.m_fontIndex);
    MSize size;
    d.image = caption.GetShownImage(ref, drawer, size);
    d.iw = size.width;
    d.ih = size.height;
    // The style's metric is the lower limit: metric 4 with m_spacing 10 gives 10, and with
    // m_spacing 0 gives 4.
    d.s = std::max(drawer.GetMetric(Vertical(caption.m_imagePosition) ? 1 : 0), caption.m_spacing);
    if (caption.m_flags & MCaption::FlagText)
        d.text = MCaption::ReplaceHashSeparators(ref.GetText());
    return d;
}

// What a caption's size comes from: its painter (nothing when a custom caption has no usable
// painter), its rich text, its text (emptyText: an empty text too) or else its image alone.
enum class Content
{
    Nothing,
    Painter,
    RichText,
    Text,
    Image
};

Content MeasuredContent(const MCaption& caption, const Derived& d, bool emptyText)
{
    // Custom content hides everything else. A paint callback cannot report a size, so it counts as
    // Nothing even when a painter is present; Paint prefers the callback too.
    if (caption.m_flags & MCaption::FlagCustom)
        return !caption.m_paintCallback && caption.m_painter ? Content::Painter : Content::Nothing;
    if ((caption.m_flags & MCaption::FlagRichText) && caption.m_richText)
        return Content::RichText;
    // GetSize lets an empty text count, to keep a line's height; the other operations then measure
    // the image alone.
    if ((caption.m_flags & MCaption::FlagText) && (emptyText || !d.text.IsEmpty()))
        return Content::Text;
    return Content::Image;
}

MRichTextContext RichTextContext(MRichText& document, MDrawer& drawer, int32_t fontIndex)
{
    // A font index of -1, the default, becomes 0 here.
    return MRichTextContext{&document, &drawer, std::max(0, fontIndex), drawer.GetColor(0)};
}
} // namespace

// The size without a given width or height to fit into. Each content kind yields a bare size, and
// the borders are added once at the end.
void MCaption::GetSize(MCaptionRef& ref, MDrawer& drawer, int32_t& width, int32_t& height)
{
    const Derived d = Derive(*this, ref, drawer);
    int64_t w = 0, h = 0;
    switch (MeasuredContent(*this, d, true))
    {
    case Content::Nothing:
        break;
    case Content::Painter: {
        int32_t pw = 0, ph = 0;
        m_painter->GetSize(ref, drawer, pw, ph);
        w = pw;
        h = ph;
        break;
    }
    case Content::RichText:
        // The height of one line comes first, and the width is then the narrowest that keeps the
        // document within it.
        h = m_richText->GetLineHeight(RichTextContext(*m_richText, drawer, m_fontIndex));
        w = GetRichTextWidth(*m_richText, drawer, Clamp32(h), m_fontIndex);
        break;
    case Content::Text: {
        // An empty text has no width but a full line height, so the caption does not collapse when
        // its text is cleared.
        const MSize extent = d.text.IsEmpty() ? MSize{0, LineHeight(d.font)}
                                              : (d.font ? d.font->GetTextExtent(d.text) : MSize{});
        // An image of 16 by 16 with a text of 40 by 12 and a gap of 4 gives 40 by 32 when stacked
        // and 60 by 16 side by side.
        if (d.image && Vertical(m_imagePosition))
        {
            w = std::max(d.iw, extent.width);
            h = int64_t(d.ih) + extent.height + d.s;
        }
        else if (d.image)
        {
            w = int64_t(d.iw) + extent.width + d.s;
            h = std::max(d.ih, extent.height);
        }
        else
        {
            w = extent.width;
            h = extent.height;
        }
        break;
    }
    case Content::Image:
        w = d.iw;
        h = d.ih;
        break;
    }
    // Zero width stays zero without borders, while the height gets its borders in any case.
    width = Clamp32(w > 0 ? w + 2 * int64_t(d.bx) : w);
    height = Clamp32(h + 2 * int64_t(d.by));
}

// The height needed when the caption may be this wide, borders included. usedWidth may be null;
// otherwise it receives the width the content really takes, also with borders.
int32_t MCaption::GetHeight(MCaptionRef& ref, MDrawer& drawer, int32_t width, int32_t* usedWidth)
{
    const Derived d = Derive(*this, ref, drawer);
    // Both side borders come off first: a width of 100 with a border of 3 leaves 94 for the
    // content.
    const int32_t a = LayoutWidth(int64_t(width) - 2 * int64_t(d.bx));
    int64_t h = 0, used = 0;
    int32_t widest = 0;
    switch (MeasuredContent(*this, d, false))
    {
    // Returns at once, so no borders are added to a caption that has nothing to measure.
    case Content::Nothing:
        if (usedWidth)
            *usedWidth = 0;
        return 0;
    case Content::Painter:
        h = m_painter->GetHeight(ref, drawer, a, &widest);
        used = widest;
        break;
    case Content::RichText:
        h = m_richText->Measure(RichTextContext(*m_richText, drawer, m_fontIndex), a, widest);
        used = widest;
        break;
    case Content::Text: {
        MTextStringSource source(d.text, d.font);
        if (d.image && Vertical(m_imagePosition))
        {
            h = int64_t(MTextLayout::GetHeightForWidth(source, a, &widest, m_textLayoutFlags)) + d.ih + d.s;
            used = std::max(d.iw, widest);
        }
        else if (d.image)
        {
            // The text wraps in what image and gap leave over: of 94, an image of 16 and a gap of
            // 4 leave 74. The taller of text and image then sets the height.
            const int32_t th = MTextLayout::GetHeightForWidth(source, LayoutWidth(int64_t(a) - d.iw - d.s),
                                                              &widest, m_textLayoutFlags);
            h = std::max(th, d.ih);
            used = int64_t(d.iw) + d.s + widest;
        }
        else
        {
            h = MTextLayout::GetHeightForWidth(source, a, &widest, m_textLayoutFlags);
            used = widest;
        }
        break;
    }
    case Content::Image:
        h = d.ih;
        used = d.iw;
        break;
    }
    if (usedWidth)
        *usedWidth = Clamp32(used + 2 * int64_t(d.bx));
    return Clamp32(h + 2 * int64_t(d.by));
}

// The counterpart of GetHeight: the width needed when the caption may be this high, borders
// included.
int32_t MCaption::GetWidth(MCaptionRef& ref, MDrawer& drawer, int32_t height)
{
    const Derived d = Derive(*this, ref, drawer);
    const int32_t a = Clamp32(int64_t(height) - 2 * int64_t(d.by));
    int64_t w = 0;
    switch (MeasuredContent(*this, d, false))
    {
    case Content::Nothing:
        return 0;
    case Content::Painter:
        w = m_painter->GetWidth(ref, drawer, a);
        break;
    case Content::RichText:
        w = GetRichTextWidth(*m_richText, drawer, a, m_fontIndex);
        break;
    case Content::Text: {
        MTextStringSource source(d.text, d.font);
        // Stacked, the text gets the height left below or above the image and the gap. Side by
        // side, it gets the full height and the image adds its width.
        if (d.image && Vertical(m_imagePosition))
            w = std::max(d.iw, MTextLayout::GetWidthForHeight(source, Clamp32(int64_t(a) - d.ih - d.s),
                                                              m_textLayoutFlags));
        else if (d.image)
            w = int64_t(d.iw) + d.s + MTextLayout::GetWidthForHeight(source, a, m_textLayoutFlags);
        else
            w = MTextLayout::GetWidthForHeight(source, a, m_textLayoutFlags);
        break;
    }
    case Content::Image:
        w = d.iw;
        break;
    }
    return Clamp32(w + 2 * int64_t(d.bx));
}

// The smallest width the content reports for itself, plus borders. For text this comes from
// MTextLayout with the caption's own layout flags.
int32_t MCaption::GetMinimalWidth(MCaptionRef& ref, MDrawer& drawer)
{
    const Derived d = Derive(*this, ref, drawer);
    int64_t w = 0;
    switch (MeasuredContent(*this, d, false))
    {
    case Content::Nothing:
        return 0;
    case Content::Painter:
        w = m_painter->GetMinimalWidth(ref, drawer);
        break;
    case Content::RichText:
        w = m_richText->GetMinWidth(RichTextContext(*m_richText, drawer, m_fontIndex));
        break;
    case Content::Text: {
        MTextStringSource source(d.text, d.font);
        const int32_t m = MTextLayout::GetMinimalWidth(source, m_textLayoutFlags);
        // Stacked parts share the width, so the wider one counts; side by side they add up, with
        // the gap left out when there is no image.
        if (Vertical(m_imagePosition))
            w = std::max(d.iw, m);
        else
            w = int64_t(d.iw) + m + (d.image ? std::max(drawer.GetMetric(0), m_spacing) : 0);
        break;
    }
    case Content::Image:
        w = d.iw;
        break;
    }
    return Clamp32(w + 2 * int64_t(d.bx));
}

int32_t MCaption::GetNaturalHeight(MCaptionRef& ref, MDrawer& drawer)
{
    const Derived d = Derive(*this, ref, drawer);
    int64_t h = 0;
    switch (MeasuredContent(*this, d, false))
    {
    case Content::Nothing:
        return 0;
    case Content::Painter:
        h = m_painter->GetNaturalHeight(ref, drawer);
        break;
    case Content::RichText:
        h = m_richText->GetLineHeight(RichTextContext(*m_richText, drawer, m_fontIndex));
        break;
    case Content::Text: {
        // Lines break at line feeds only.
        MTextStringSource source(d.text, d.font);
        MTextLayout layout;
        // Passes 0 in place of m_textLayoutFlags, so the caption's OneLine flag has no effect on
        // this height.
        layout.Begin(MRect{0, 0, 0x7ffffffd, 0x7ffffffd}, &source, 0);
        const int32_t th = layout.GetTextHeight();
        if (Vertical(m_imagePosition))
            h = int64_t(d.ih) + th + (d.image ? std::max(drawer.GetMetric(1), m_spacing) : 0);
        else
            h = std::max(d.ih, th);
        break;
    }
    case Content::Image:
        h = d.ih;
        break;
    }
    return Clamp32(h + 2 * int64_t(d.by));
}

// Checks content in the order Paint uses: custom, rich text, text. A paint callback or an image
// alone cannot wrap.
bool MCaption::CanWrap(MCaptionRef& ref)
{
    if (m_flags & FlagCustom)
        return !m_paintCallback && m_painter && m_painter->CanWrap(ref);
    if (m_flags & FlagRichText)
        return m_richText && m_richText->IsMultiLine();
    if (m_flags & FlagText)
        return (m_textLayoutFlags & MTextLayout::OneLine) == 0;
    return false;
}

// Finds the narrowest width at which the document fits the height, by halving the range between
// its minimal width and the width it takes when unlimited. This relies on the height not growing
// as the width grows.
int32_t MCaption::GetRichTextWidth(MRichText& document, MDrawer& drawer, int32_t height, int32_t fontIndex)
{
    if (document.GetChildCount() == 0)
        return 0;
    const MRichTextContext context = RichTextContext(document, drawer, fontIndex);
    int32_t lo = document.GetMinWidth(context), hi = 0;
    // Measures without a width limit, for the upper end. If even that is too high, the search ends
    // at this width.
    document.Measure(context, INT32_MAX, hi);
    // Widths at lo count as too narrow and hi is the best so far. From 20 and 100, with 57 the
    // first fit, the middles 60, 40, 50, 55, 57 and 56 lead to hi = 57.
    while (int64_t(hi) - lo > 1)
    {
        const int32_t mid = int32_t((int64_t(lo) + hi) / 2);
        int32_t used = 0;
        if (document.Measure(context, mid, used) > height)
            lo = mid;
        else
            hi = mid;
    }
    return hi;
}

void MCaption::PaintRichText(MRichText& document, MDrawer& drawer, MRect rect, int32_t fontIndex,
                             MColor colour)
{
    // A colour with alpha 0 stands for none given, and the drawer's colour 0 takes its place.
    const MRichTextContext context{&document, &drawer, std::max(0, fontIndex),
                                   colour.a ? colour : drawer.GetColor(0)};
    // Lays the document out for this rectangle before painting, as measuring may have tried other
    // widths.
    document.Layout(context, Clamp32(rect.Width()), Clamp32(rect.Height()));
    document.Paint(context, rect, 0);
}

void MCaption::PaintImage(MDrawer& drawer, MRect rect, MImage* image, int32_t placement, uint8_t alpha,
                          int32_t mode)
{
    const MSize size = NaturalSize(drawer, image);
    const MPoint natural{size.width, size.height};
    // The picture's own type decides, so a callback can never have a mask read as a bitmap.
    if (auto* mask = dynamic_cast<MAlphaMask*>(image))
    {
        // Index -1 selects the caption's explicit colour; other values are looked up in the
        // drawer.
        MColor colour = m_maskColourIndex == -1 ? m_explicitColour : drawer.GetColor(m_maskColourIndex);
        // Adding 1 before the shift keeps full strength exact: 255 * 256 >> 8 is 255, and an alpha
        // of 128 stays 128.
        colour.a = uint8_t((alpha * (colour.a + 1)) >> 8);
        // The source rectangle is inclusive, so a mask 16 pixels wide runs from 0 to 15.
        drawer.DrawMaskFitted(rect, mask, MRect{0, 0, mask->GetWidth() - 1, mask->GetHeight() - 1}, placement,
                              colour, mode, natural);
    }
    else if (auto* bitmap = dynamic_cast<MBitmap*>(image))
    {
        // A bitmap has colours of its own, so just the alpha of the drawer's colour 1 is applied.
        // An image of neither type, or null, draws nothing.
        const uint8_t a = uint8_t((alpha * (drawer.GetColor(1).a + 1)) >> 8);
        drawer.DrawBitmapFitted(rect, bitmap, MRect{0, 0, bitmap->GetWidth() - 1, bitmap->GetHeight() - 1},
                                placement, a, mode, natural);
    }
}

// Places the content in the rectangle, takes off the borders, then paints the first kind found:
// custom, rich text, or text and image. The placement argument, when not null, overrides the
// caption's own.
void MCaption::Paint(MCaptionRef& ref, MDrawer& drawer, MRect rect, const uint8_t* placement, uint8_t alpha)
{
    MColor colour = m_textColourIndex == -1 ? m_explicitColour : drawer.GetColor(m_textColourIndex);
    // Joins the colour's, the caption's and the caller's alpha. With 255, 128 and 255 the steps
    // give 128 and then 128; three times 255 stays 255.
    colour.a = uint8_t((((((colour.a + 1) * m_textAlpha) >> 8) + 1) * alpha) >> 8);
    const uint8_t p = placement ? *placement : m_contentPlacement;

    MRect r = rect;
    if (p != PlaceWhole)
    {
        // The height comes from the width at hand, and the width from that height, so wrapped text
        // is placed by its real extent. Both include borders, which is why they come off r later.
        int32_t h = GetHeight(ref, drawer, Clamp32(r.Width()));
        const int32_t w = GetWidth(ref, drawer, h);
        // Content without a size, such as a paint callback, keeps the whole rectangle.
        if (w >= 1 && h >= 1)
        {
            if (!(p & PlaceLeft))
            {
                // Limited to the rectangle, so wide content cannot push an edge outside. In 0..99
                // a width of 40 gives 60..99 on the right and 30..69 centred.
                const int64_t m = std::min<int64_t>(w, r.Width());
                if (p & PlaceRight)
                    r.left = Clamp32(int64_t(r.right) - m + 1);
                else
                {
                    r.left = Clamp32(r.left + (int64_t(r.right) - r.left - m + 1) / 2);
                    r.right = Clamp32(r.left + m - 1);
                }
            }
            // Same scheme for the height: 12 rows in 0..19 become 8..19 at the bottom and 4..15
            // centred. PlaceTop leaves both edges alone.
            if (!(p & PlaceTop))
            {
                h = Clamp32(std::min<int64_t>(h, r.Height()));
                if (p & PlaceBottom)
                    r.top = Clamp32(int64_t(r.bottom) - h + 1);
                else
                {
                    r.top = Clamp32(r.top + (int64_t(r.bottom) - h - r.top + 1) / 2);
                    r.bottom = Clamp32(int64_t(r.top) + h - 1);
                }
            }
        }
    }
    const Derived d = Derive(*this, ref, drawer);
    r = MRect{Clamp32(int64_t(r.left) + d.bx), Clamp32(int64_t(r.top) + d.by),
              Clamp32(int64_t(r.right) - d.bx), Clamp32(int64_t(r.bottom) - d.by)};

    // Clips to the full rectangle handed in, not to r, so content may reach into the border but
    // not beyond rect.
    MClipGuard clip(drawer, rect, true);
    if (clip.IsEmpty())
        return;

    if (m_flags & FlagCustom)
    {
        // The callback comes before the painter. Both get the rectangle without borders and the
        // joined text alpha.
        if (m_paintCallback)
            m_paintCallback(ref, drawer, r, colour.a);
        else if (m_painter)
            m_painter->Paint(ref, drawer, r, colour.a);
        return;
    }
    if (m_flags & FlagRichText)
    {
        // Without an explicit colour an empty one is passed, and PaintRichText chooses.
        if (m_richText)
            PaintRichText(*m_richText, drawer, r, m_fontIndex,
                          m_textColourIndex == -1 ? m_explicitColour : MColor{});
        return;
    }
    // An alpha of 255 leaves m_imageAlpha as it is: 256 * 128 >> 8 is 128.
    const uint8_t imageAlpha = uint8_t(((alpha + 1) * m_imageAlpha) >> 8);
    if ((m_flags & FlagText) && d.image)
    {
        // Held in 64 bits so that the edge sums below cannot overflow before Clamp32 narrows them.
        const int64_t iw = d.iw, ih = d.ih, s = d.s;
        MRect textRect = r, imageRect = r;
        switch (m_imagePosition)
        {
        // In 0..99 with an image of 16 and a gap of 4, the text ends at 79 and the image covers
        // 84..99, leaving 80..83 free. The other positions mirror this.
        case ImageRight:
            textRect.right = Clamp32(r.right - s - iw);
            imageRect.left = Clamp32(r.right - iw + 1);
            break;
        case ImageLeft:
            textRect.left = Clamp32(r.left + iw + s);
            imageRect.right = Clamp32(r.left + iw - 1);
            break;
        case ImageBelow:
            textRect.bottom = Clamp32(r.bottom - ih - s);
            imageRect.top = Clamp32(r.bottom - ih + 1);
            break;
        case ImageAbove:
            textRect.top = Clamp32(r.top + ih + s);
            imageRect.bottom = Clamp32(r.top + ih - 1);
            break;
        // An unknown position draws neither text nor image.
        default:
            return;
        }
        drawer.AlignedTextOut(d.font, textRect, d.text, m_textLayoutFlags, colour, kAlphaBlend);
        // Drawn after the text, so the image lies on top where a narrow rectangle makes the two
        // overlap.
        PaintImage(drawer, imageRect, d.image, m_imagePlacement, imageAlpha, kAlphaBlend);
    }
    else if (m_flags & FlagText)
        drawer.AlignedTextOut(d.font, r, d.text, m_textLayoutFlags, colour, kAlphaBlend);
    else if (d.image)
        PaintImage(drawer, r, d.image, m_imagePlacement, imageAlpha, kAlphaBlend);
}
