/*
 * Draws parts of a value range as bars over a faint track. PaintContent paints the track from
 * minimum to maximum, then updates the enabled sources before the first of them is painted, so the
 * bars of one paint show numbers read together. A source cuts its from..to at its thresholds and
 * hands each piece, with a resolved colour, to PaintBar. PaintBar maps values to whole steps of
 * the client rectangle and chooses continuous, striped or segmented drawing.
 */
#include "gui/graphs/bars/MBarIndicator.h"

#include "graphics/drawing/MDrawer.h"
#include "gui/framework/layout/MSideLayouts.h"
#include "gui/styles/MStyle.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr int32_t kAlphaBlend = int32_t(MBlendMode::AlphaBlend);
constexpr int32_t kTypeNoBackground = 1;

// Gives the second colour of a segment: the largest channel moves by 32 and the others keep their
// ratio to it. Channels 200, 100, 50 become 168, 84, 42.
MColor Shaded(MColor c)
{
    const int32_t mx = std::max({c.b, c.g, c.r});
    // Black has no ratio to keep and would divide by zero below, so it becomes a dark grey.
    if (mx == 0)
        return MColor{32, 32, 32, c.a};
    // Bright colours go darker and dark ones lighter; 127 rises to 159 at most, so no channel
    // overflows.
    const int32_t k = mx >= 128 ? mx - 32 : mx + 32;
    return MColor{uint8_t(c.b * k / mx), uint8_t(c.g * k / mx), uint8_t(c.r * k / mx), c.a};
}
} // namespace

void MBarSource::Update()
{
    // Both pointers must be valid here; until they are bound elsewhere they point to the source's
    // own storage fields.
    from = *fromValue;
    to = *toValue;
}

MColor MBarZone::Resolve(MDrawer& drawer) const
{
    // The style's indicator colour is its colour 1 for the indicator control.
    const MColor base = drawer.GetColor(colourIndex);
    // An own alpha of 0 selects the style colour. Otherwise the alphas multiply: 255 keeps the
    // base alpha, and 127 on a base of 200 gives 200 * 128 / 256 = 100.
    if (ownColour.a >= 1)
        return MColor{ownColour.b, ownColour.g, ownColour.r, uint8_t(base.a * (ownColour.a + 1) / 256)};
    return base;
}

MBarSourceDual::MBarSourceDual()
{
    zone2.colourIndex = 2;
}

void MBarSourceDual::Paint(MBarIndicator& indicator, MDrawer& drawer)
{
    // With threshold 0.5, 0.2..0.8 is painted as 0.2..0.5 and 0.5..0.8. When from is already above
    // the threshold this piece is reversed, and PaintBar drops it.
    indicator.PaintBar(drawer, from, std::min(threshold, to), zone1.Resolve(drawer));
    if (to > threshold)
        indicator.PaintBar(drawer, std::max(from, threshold), to, zone2.Resolve(drawer));
}

MBarSourceTriple::MBarSourceTriple()
{
    zone2.colourIndex = 2;
    zone3.colourIndex = 3;
}

void MBarSourceTriple::Paint(MBarIndicator& indicator, MDrawer& drawer)
{
    // The three pieces join without overlapping as long as threshold1 is not above threshold2.
    indicator.PaintBar(drawer, from, std::min(threshold1, to), zone1.Resolve(drawer));
    if (to > threshold1)
        indicator.PaintBar(drawer, std::max(from, threshold1), std::min(to, threshold2), zone2.Resolve(drawer));
    if (to > threshold2)
        indicator.PaintBar(drawer, std::max(from, threshold2), to, zone3.Resolve(drawer));
}

MBarIndicator::MBarIndicator(MControl* parent, const MString& id, bool withText, bool textOnRight, int32_t fontIndex,
                             int32_t textWidth, int32_t textHeight)
    : MControl(parent, id)
{
    controlType = kTypeNoBackground;
    // Without text m_text stays null, so users of GetTextButton must check it.
    if (!withText)
        return;
    m_text = new MButton(this, MString("text"), MCaptionRef(MString(" "), 24));
    m_text->SetFont(fontIndex);
    m_text->SetShowBackground(false);
    auto layout = std::make_unique<MSideLayout>(this, textOnRight ? MSideLayout::Right : MSideLayout::Bottom);
    layout->Add(m_text);
    if (textOnRight)
        m_text->minimalClientSize.width = textWidth;
    else
        m_text->minimalClientSize.height = textHeight;
    AddLayout(std::move(layout));
    m_text->onClick.Connect(this, &MBarIndicator::OnTextClicked);
}

MBarIndicator::~MBarIndicator() = default;

void MBarIndicator::OnTextClicked(MPointEventPayload* payload)
{
    // The payload is copied so that listeners see the indicator as the sender while the button's
    // own payload stays unchanged.
    MPointEventPayload copy(*payload);
    copy.sender = this;
    textClickEvent.ExecuteImmediately(&copy);
}

void MBarIndicator::PaintContent(MDrawer& drawer)
{
    MColor track = drawer.GetColor(1);
    const int32_t m = drawer.GetMetric(MStyle::BarMeterBackgroundAlpha);
    // Without a metric the track gets an eighth of its alpha: 255 becomes 32.
    track.a = uint8_t(m > 0 ? (track.a + 1) * m / 256 : (track.a + 1) / 8);
    PaintBar(drawer, minimum, maximum, track);
    for (MBarSource* source : sources)
        if (source && source->enabled)
            source->Update();
    for (MBarSource* source : sources)
        if (source && source->enabled)
            source->Paint(*this, drawer);
}

void MBarIndicator::PaintBar(MDrawer& drawer, double from, double to, MColor colour)
{
    // Written as a negated test so that a NaN at either end also leaves; an empty or reversed bar
    // stops here too.
    if (!(to - 1e-6 >= from))
        return;
    const double range = maximum - minimum;
    double f = (from - minimum) / range;
    // Drops a bar that begins beyond the maximum, and the NaN that 0 / 0 gives when the range is
    // empty and from equals minimum.
    if (!(f - 1e-10 <= 1.0))
        return;
    double t = (to - minimum) / range;
    if (!(t > 1e-10))
        return;
    const MRect c = clientRect;
    // The rectangle's right and bottom are inclusive, hence the + 1.
    const int64_t width = c.right - c.left + 1, height = c.bottom - c.top + 1;
    // In automatic mode a square client area counts as vertical.
    const bool horizontal = orientation == 1 || (orientation == 0 && height < width);
    const int32_t s = segmentSize >= 1 ? segmentSize : std::max(1, drawer.GetMetric(MStyle::BarMeterLineSize));
    // Step 1 is a continuous bar, step 2 lights every other pixel line, and larger steps fill step
    // - 1 pixels and leave one as the gap.
    const int32_t step = s >= 2 ? std::max(1, drawer.ScaleY(s)) : 1;
    const int32_t alphaMetric = drawer.GetMetric(MStyle::BarMeterAlpha);
    if (alphaMetric > 0)
        colour.a = uint8_t((colour.a + 1) * alphaMetric / 256);
    else if (step == 1)
        colour.a = uint8_t((colour.a + 1) * 200 / 256);
    // Clamping must follow the tests above: a bar wholly outside would otherwise collapse onto an
    // edge and still be drawn, because both ends are inclusive.
    f = std::clamp(f, 0.0, 1.0);
    t = std::clamp(t, 0.0, 1.0);
    const MColor shaded = Shaded(colour);
    if (horizontal)
    {
        // Ends snap to whole steps so segments stay in place while the value moves. With left 0,
        // right 99 and step 4 there are 24 cells, and 0.5 lands on x = 48.
        const int64_t cells = (int64_t(c.right) - c.left) / step;
        const int64_t x0 = c.left + std::llround(f * cells) * step, x1 = c.left + std::llround(t * cells) * step;
        if (x1 - x0 > 9999)
            return;
        if (step == 1)
            drawer.FillRectangle(MRect{int32_t(x0), c.top, int32_t(x1), c.bottom}, colour, kAlphaBlend);
        else if (step == 2)
        {
            for (int64_t x = x0; x <= x1; x += 2)
                drawer.FillRectangle(MRect{int32_t(x), c.top, int32_t(x), c.bottom}, colour, kAlphaBlend);
        }
        else
            for (int64_t x = x0; x <= x1; x += step)
                drawer.FillRectangleGradient(MRect{int32_t(x), c.top, int32_t(x + step - 2), c.bottom}, colour,
                                             shaded, 1, kAlphaBlend);
        return;
    }
    // Vertical bars grow upwards from the bottom, so y1, the end of the higher value, is the
    // smaller coordinate.
    const int64_t cells = (int64_t(c.bottom) - c.top) / step;
    const int64_t y0 = c.bottom - std::llround(f * cells) * step, y1 = c.bottom - std::llround(t * cells) * step;
    if (y0 - y1 > 9999)
        return;
    if (step == 1)
        drawer.FillRectangle(MRect{c.left, int32_t(y1), c.right, int32_t(y0)}, colour, kAlphaBlend);
    else if (step == 2)
    {
        for (int64_t y = y1; y <= y0; y += 2)
            drawer.FillRectangle(MRect{c.left, int32_t(y), c.right, int32_t(y)}, colour, kAlphaBlend);
    }
    else if (step == 4)
    {
        // Three single rows, shaded, plain, shaded, stand in for the gradient at this size; the
        // fourth row is the gap.
        for (int64_t y = y1; y <= y0; y += 4)
        {
            drawer.FillRectangle(MRect{c.left, int32_t(y - 2), c.right, int32_t(y - 2)}, shaded, kAlphaBlend);
            drawer.FillRectangle(MRect{c.left, int32_t(y - 1), c.right, int32_t(y - 1)}, colour, kAlphaBlend);
            drawer.FillRectangle(MRect{c.left, int32_t(y), c.right, int32_t(y)}, shaded, kAlphaBlend);
        }
    }
    else
        for (int64_t y = y1; y <= y0; y += step)
            drawer.FillRectangleGradient(MRect{c.left, int32_t(y - step + 2), c.right, int32_t(y)}, colour, shaded, 2,
                                         kAlphaBlend);
}
