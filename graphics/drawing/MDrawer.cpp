/*
 * Supplies the default behaviour shared by drawers: queries passed down the m_inner chain,
 * convenience forms that end in the virtual operations, text with an optional shadow, and a scoped
 * clip rectangle. A query climbs down one drawer at a time until an override answers or the chain
 * ends and a neutral value comes back. Origins are summed along that same chain, but the text
 * shadow strength is taken from the drawer that was called.
 */
#include "graphics/drawing/MDrawer.h"

#include "core/errors/MException.h"
#include "graphics/text/MFont.h"
#include "graphics/text/MFontFace.h"

#include <algorithm>
#include <cmath>

MGraphColors::~MGraphColors() = default;

bool MGraphColors::IsUniform() const
{
    return color1 == color2;
}

// The base ignores the position; a subclass can override this to vary the colour along the graph.
MColor MGraphColors::GetColor1(float) const
{
    return color1;
}

MColor MGraphColors::GetColor2(float) const
{
    return color2;
}

void MGraphColors::ScaleAlpha(float factor)
{
    // The clamp comes before the cast because a float outside the range of uint8_t must not be
    // converted. Fractions are cut off: alpha 200 times 1.5 gives 255, and 101 times 0.5 gives 50.
    for (MColor* c : {&color1, &color2})
        c->a = uint8_t(std::clamp(float(c->a) * factor, 0.0f, 255.0f));
}

MDrawer::~MDrawer() = default;

MAlphaMask* MDrawer::GetIcon(int32_t index)
{
    return m_inner ? m_inner->GetIcon(index) : nullptr;
}

MBitmap* MDrawer::GetBitmap(int32_t index)
{
    return m_inner ? m_inner->GetBitmap(index) : nullptr;
}

MFont* MDrawer::GetFont(int32_t index)
{
    return m_inner ? m_inner->GetFont(index) : nullptr;
}

MColor MDrawer::GetColor(int32_t index)
{
    return m_inner ? m_inner->GetColor(index) : MColor{};
}

MColor MDrawer::GetContrastColor(MColor colour)
{
    return m_inner ? m_inner->GetContrastColor(colour) : colour;
}

int32_t MDrawer::GetMetric(int32_t index)
{
    return m_inner ? m_inner->GetMetric(index) : 0;
}

int32_t MDrawer::ScaleX(int32_t length)
{
    return m_inner ? m_inner->ScaleX(length) : length;
}

int32_t MDrawer::ScaleY(int32_t length)
{
    return m_inner ? m_inner->ScaleY(length) : length;
}

uint8_t MDrawer::GetState()
{
    return m_inner ? m_inner->GetState() : 0;
}

void MDrawer::SetState(uint8_t state)
{
    if (m_inner)
        m_inner->SetState(state);
}

void MDrawer::StretchBlt(MRectF dest, const MBitmap* source, MRect sourceRect, uint8_t alpha, int32_t mode)
{
    const auto round = [](double v) { return int32_t(std::nearbyint(v)); };
    StretchBlt(MRect{round(dest.left), round(dest.top), round(dest.right), round(dest.bottom)}, source,
               sourceRect, alpha, mode);
}

void MDrawer::AlphaMaskRect(MRect dest, const MAlphaMask* mask, MPoint maskPosition, MColor colour,
                            int32_t mode)
{
    AlphaMask(dest, mask, maskPosition, colour, mode);
}

void MDrawer::BitBltRect(MRect dest, const MBitmap* source, MPoint sourcePosition, uint8_t alpha,
                         int32_t mode)
{
    BitBlt(dest, source, sourcePosition, alpha, mode);
}

uint8_t MDrawer::TextShadowAlpha(uint8_t colourAlpha, uint8_t strength, int32_t lineHeight)
{
    // The + 1 lets full alpha keep the whole strength: alpha 255 and strength 128 give 256 * 128
    // >> 8 = 128. The largest result is 255, so the cast loses nothing.
    const uint32_t s = (uint32_t(colourAlpha) + 1) * strength;
    return lineHeight > 10 && s >= 256 ? uint8_t(s >> 8) : 0;
}

void MDrawer::AlignedTextOut(MFont* font, MRect rect, const MString& text, uint8_t flags,
                             const MColor& colour, int32_t mode)
{
    try
    {
        if (colour.a == 0 || !font || !font->GetFace() || !font->GetFace()->IsOpen())
            return;
        const MPoint origin = GetTotalOrigin();
        // DrawAlignedText applies no origin, so the offset is added here, once for both shadow and
        // text.
        rect =
            MRect{rect.left + origin.x, rect.top + origin.y, rect.right + origin.x, rect.bottom + origin.y};
        const uint8_t shadow = TextShadowAlpha(colour.a, m_textShadow, font->GetFace()->GetLineHeight());
        if (shadow != 0)
        {
            const MColor inverted{uint8_t(255 - colour.b), uint8_t(255 - colour.g), uint8_t(255 - colour.r),
                                  shadow};
            // The shadow goes first so that the text covers it where they overlap.
            DrawAlignedText(font, MRect{rect.left + 1, rect.top + 1, rect.right + 1, rect.bottom + 1}, text,
                            flags, inverted, mode);
        }
        DrawAlignedText(font, rect, text, flags, colour, mode);
    }
    catch (const MException&)
    {}
    catch (...)
    {
        MTraceSystemException("MDrawer::AlignedTextOut");
    }
}

MPoint MDrawer::GetTotalOrigin() const
{
    MPoint total;
    // The loop ends at a null m_inner, so the chain must not contain a cycle.
    for (const MDrawer* d = this; d; d = d->m_inner)
    {
        total.x += d->m_origin.x;
        total.y += d->m_origin.y;
    }
    return total;
}

// The clip is saved before Set can change it. The guard keeps a pointer to the drawer, which must
// outlive it.
MClipGuard::MClipGuard(MDrawer& drawer, MRect rect, bool intersect)
    : m_drawer(&drawer), m_saved(drawer.GetClipRect())
{
    Set(rect, intersect);
}

void MClipGuard::Set(MRect rect, bool intersect)
{
    if (intersect)
        rect = MRect{std::max(rect.left, m_saved.left), std::max(rect.top, m_saved.top),
                     std::min(rect.right, m_saved.right), std::min(rect.bottom, m_saved.bottom)};
    m_empty = rect.IsEmpty();
    // An empty result leaves the clip and m_armed alone, so a clip installed by an earlier Set
    // stays active and is still restored later.
    if (m_empty)
        return;
    // Armed before the call, so that if a later Set throws in SetClipRect, the destructor still
    // restores the saved clip.
    m_armed = true;
    m_drawer->SetClipRect(rect);
}

void MClipGuard::Restore()
{
    if (!m_armed)
        return;
    m_drawer->SetClipRect(m_saved);
    // Disarming makes a second Restore do nothing, so an early explicit call and the destructor do
    // not clash. A later Set arms the guard again.
    m_armed = false;
}
