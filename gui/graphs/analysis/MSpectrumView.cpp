/*
 * Paints a spectrum layer from the pixel maps that UpdateView stored, so UpdateView has to run
 * again whenever the plot area or the visible range changes. Paint normalises the spectrum,
 * converts it to display values and chooses the sampler before anything is drawn, because labels,
 * strip and curve all read that buffer. A continuous curve gets peak labels and a colour strip
 * beneath it; bars get neither. The derived views differ only in where their magnitudes come from.
 */
#include "gui/graphs/analysis/MSpectrumView.h"

#include "audio/analysis/MSpectrogramImage.h"
#include "audio/analysis/MSpectrumAnalyzer.h"
#include "core/text/MUnitText.h"
#include "graphics/drawing/MDrawer.h"
#include "graphics/text/MFont.h"
#include "gui/graphs/editor/MGraphEditor.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr int32_t kAlphaBlend = int32_t(MBlendMode::AlphaBlend);

MColor FromAnalyzer(const MAnalyzerColor& c)
{
    // MColor is initialised blue first, so the channels are named one by one instead of being
    // copied in order.
    return MColor{c.blue, c.green, c.red, c.alpha};
}

const uint32_t kRainbow[9] = {0xff500000, 0xffff0000, 0xffff7600, 0xffffe600, 0xff17b82f,
                              0xff02dcf8, 0xff1d0298, 0xff8f2fe6, 0xffb40aee};

// The rainbow across the plot as graph colours: nine stops at equal distances.
class RainbowColors : public MGraphColors
{
public:
    explicit RainbowColors(uint8_t alpha)
    {
        for (int32_t i = 0; i < 9; ++i)
        {
            m_stops[i] = MColor::FromWord(kRainbow[i]);
            // The alpha of the table is replaced, so the caller alone decides the opacity.
            m_stops[i].a = alpha;
        }
    }
    bool IsUniform() const override { return false; }
    MColor GetColor1(float position) const override { return At(position); }
    MColor GetColor2(float position) const override { return At(position); }
    void ScaleAlpha(float factor) override
    {
        for (MColor& c : m_stops)
            c.a = uint8_t(std::clamp(c.a * factor, 0.0f, 255.0f));
    }
    MColor At(double position) const
    {
        // Nine stops make eight segments. Position 0.3 gives 2.4, which is 40 percent of the way
        // from stop 2 to stop 3. Position 1 gives 8, and capping the segment at 7 makes it end on
        // the last stop instead of reading past it.
        const double g = std::clamp(position, 0.0, 1.0) * 8.0;
        const int32_t k = std::min(int32_t(g), 7);
        const double f = g - k;
        const MColor a = m_stops[k], b = m_stops[k + 1];
        auto mix = [f](uint8_t x, uint8_t y) { return uint8_t(std::lround(x + (y - x) * f)); };
        return MColor{mix(a.b, b.b), mix(a.g, b.g), mix(a.r, b.r), mix(a.a, b.a)};
    }

private:
    MColor m_stops[9];
};
} // namespace

void SortPeaksDescending(std::vector<MSpectrumPeak>& peaks)
{
    std::stable_sort(peaks.begin(), peaks.end(),
                     [](const MSpectrumPeak& a, const MSpectrumPeak& b) { return a.value > b.value + 1e-10f; });
}

MSpectrumView::MSpectrumView() = default;
MSpectrumView::~MSpectrumView() = default;

// A pixel is (value + offset) * pixelsPerUnit + origin. Rows grow downwards, so the vertical scale
// is negative: with the top at 0, the bottom at 100 and a range of 0 to 1, the value 0.75 lands on
// row 25. An axis that does not follow the editor's view shows 0 to 1.
void MSpectrumView::UpdateView(MGraphEditor& editor)
{
    const MRect& g = editor.GetGraphArea();
    const bool followX = HasLayerFlag(LayerFollowViewX), followY = HasLayerFlag(LayerFollowViewY);
    const double x0 = followX ? editor.MinX() : 0.0, x1 = followX ? editor.MaxX() : 1.0;
    const double y0 = followY ? editor.MinY() : 0.0, y1 = followY ? editor.MaxY() : 1.0;
    xOffset = -x0;
    xPixelsPerUnit = (g.right - g.left) / (x1 - x0);
    xUnitsPerPixel = (x1 - x0) / double(g.right - g.left);
    left = g.left;
    yOffset = -y0;
    yPixelsPerUnit = (g.top - g.bottom) / (y1 - y0);
    yUnitsPerPixel = (y1 - y0) / double(g.top - g.bottom);
    bottom = g.bottom;
}

void MSpectrumView::Paint(MGraphEditor& editor, MDrawer& drawer)
{
    const MRect& g = editor.GetGraphArea();
    if (g.IsEmpty())
        return;
    Normalize();
    ComputeDisplayValues();
    // The visible range is recovered from the stored maps; the width gets one more because the
    // right column belongs to the area.
    ChooseSampler(-xOffset, -xOffset + xUnitsPerPixel * (g.right - g.left), g.right - g.left + 1);
    // Follows the same precedence as MSpectrumSettingsLink::Process, which flattened the bands
    // these bars read. Change the two together.
    bandCount = settings.bandCount && *settings.bandCount > 0 ? *settings.bandCount
                : settings.viewType ? (*settings.viewType == 1 ? 30 : *settings.viewType == 2 ? 10 : 0)
                                    : 0;
    // Cleared before the branch, so a view that switches to bars keeps no labels from an earlier
    // paint.
    labelledPeaks.clear();
    if (bandCount == 0)
    {
        const MColor colour = GetColor(drawer);
        if (analyzer && peaks && *peaks)
            PaintPeaks(editor, drawer, colour);
        if (analyzer && (showColorValues || showColorValuesAsFill))
            PaintColorStrip(editor, drawer, colour);
    }
    PaintCurve(editor, drawer);
}

void MSpectrumView::PaintPeaks(MGraphEditor& editor, MDrawer& drawer, MColor colour)
{
    const float* v = displayBuffer;
    const float q = *std::max_element(v, v + kPoints);
    if (!(q > 1e-10f))
        return;
    std::vector<MSpectrumPeak> candidates;
    // The bounds keep i - 2 and i + 2 inside the buffer. A candidate must exceed a tenth of the
    // highest value and stand strictly above two neighbours on either side, so a flat top, such as
    // values clamped at 1, yields no label.
    for (int32_t i = 2; i <= 1021; ++i)
    {
        const float c = v[i] - 1e-10f;
        if (c > 0.1f * q && c > v[i - 2] && c > v[i - 1] && c > v[i + 1] && c > v[i + 2])
            candidates.push_back(MSpectrumPeak{i, v[i]});
    }
    SortPeaksDescending(candidates);
    const int32_t count = std::min<int32_t>(4, int32_t(candidates.size()));
    const auto& freq = analyzer->fullMap.frequencies;
    // The labels look up a frequency by point, so a map that does not cover all 1024 points gets
    // none.
    if (freq.GetCount() < kPoints)
        return;
    const MRect& g = editor.GetGraphArea();
    MFont* font = drawer.GetFont(-1);
    // Up to four peaks are painted weakest first, which leaves the strongest label on top where
    // they overlap.
    for (int32_t rank = count; rank >= 1; --rank)
    {
        const int32_t i = candidates[size_t(rank - 1)].index;
        // The vertex of the parabola through three neighbouring points places the peak between
        // them, here on the exponentials of the display values. With A = 1, M = 2 and B = 1.5, d
        // is -1.5 and delta is 0.167, towards the higher neighbour. As M is the largest, delta
        // stays within half a point.
        const double A = std::exp(v[i - 1]), M = std::exp(v[i]), B = std::exp(v[i + 1]);
        const double d = A + B - 2 * M;
        const double delta = std::fabs(d / 2) >= 1e-10 ? (A - M - d / 2) / d : 0.0;
        const double li = std::log10(freq[i]);
        // The fraction is applied to the logarithm of the frequency, towards the neighbour on the
        // side of its sign.
        const double lambda = delta >= 0 ? li + (std::log10(freq[i + 1]) - li) * delta
                                         : li + (std::log10(freq[i - 1]) - li) * -delta;
        const double F = std::pow(10.0, lambda);
        if (!(F >= 20.0 && F <= 20000.0))
            continue;
        // The constant is log10(20) / 3, so 20 Hz maps to 0, 200 Hz to one third and 20 kHz to 1.
        const double axis = std::log10(F) / 3 - 0.43367666522132708;
        const MPoint point{int32_t(std::lround((axis + xOffset) * xPixelsPerUnit + left)),
                           int32_t(std::lround((v[i] + yOffset) * yPixelsPerUnit + bottom))};
        if (point.x < g.left || point.x > g.right || point.y < g.top || point.y > g.bottom)
            continue;
        // The mask turns the negative results into 255, 224, 193 and 162 for ranks 1 to 4, so
        // weaker peaks are fainter.
        const int32_t alpha = (30 - 31 * rank) & 0xFF;
        labelledPeaks.emplace_back(F, alpha);
        MString text = FormatFrequency(F);
        text.Append(MString("\n"));
        text.Append(FormatNoteOfFrequency(F));
        MSize extent = font ? font->GetTextExtent(text) : MSize{};
        extent.width += 4;
        extent.height += 4;
        const MRect box = editor.PlaceHintRect(point, extent, true, true);
        MColor mark = colour;
        mark.a = uint8_t((mark.a + 1) * alpha / 256);
        drawer.FillCircle(point, 2, mark, kAlphaBlend);
        drawer.Line(point, MPoint{box.left, box.top}, MPen{mark, 1, kAlphaBlend});
        MColor textColour = mark;
        editor.PaintTag(drawer, text, textColour, MColor{0, 0, 0, uint8_t(mark.a / 2)}, font, box);
    }
}

void MSpectrumView::PaintColorStrip(MGraphEditor& editor, MDrawer& drawer, MColor colour)
{
    const MRect& g = editor.GetGraphArea();
    MColor colours[5];
    for (int32_t i = 0; i < 5; ++i)
        colours[i] = FromAnalyzer(analyzer->sonogramColors[i]);
    const int32_t hs = drawer.ScaleY(10);
    const bool fill = showColorValuesAsFill;
    // Strips are stacked upwards by row: with a height of 10 and the bottom at 100, row 1 spans 80
    // to 90. As a fill, the colours reach up to the top of the plot at half the alpha.
    const int32_t top = fill ? g.top : g.bottom - hs * colorStripRow - hs;
    const int32_t end = g.bottom - hs * colorStripRow;
    const int32_t stripAlpha = fill ? colour.a / 2 : colour.a;
    for (int32_t p = g.left; p <= g.right; ++p)
    {
        // Inverts the horizontal map of UpdateView, so each column shows the colour of the value
        // the curve has there.
        const double x = (p - left) * xUnitsPerPixel - xOffset;
        MColor c = SpectrumPaletteColor(colours, Sample(x));
        c.a = uint8_t(((c.a + 1) * stripAlpha) / 256);
        drawer.FillRectangle(MRect{p, top, p, end}, c, kAlphaBlend);
    }
}

void MSpectrumView::PaintCurve(MGraphEditor& editor, MDrawer& drawer)
{
    MClipGuard clip(drawer, editor.GetGraphArea(), true);
    if (clip.IsEmpty())
        return;
    const MRect area = drawer.GetClipRect();
    const MColor colour = GetColor(drawer);
    const int32_t a = std::max<int32_t>(colour.a, 1);
    const uint8_t rainbowStop = uint8_t(std::clamp(alphaScale * 255.0f * rainbowAlpha, 0.0f, 255.0f));
    const double x0 = -xOffset;
    const int32_t baseRow = int32_t(std::lround((baseline + yOffset) * yPixelsPerUnit + bottom));
    if (bandCount == 0)
    {
        m_points.clear();
        MPointFArray points;
        // Only columns inside the clip are sampled. Positions are still measured from the plot's
        // left edge, so a partial repaint meets the rest of the curve without a step.
        for (int32_t p = area.left; p <= area.right; ++p)
        {
            // Interpolation runs on beyond the first and last point, so the result is clamped
            // again.
            const double v = std::clamp(Sample((p - left) * xUnitsPerPixel + x0), 0.0, 1.0);
            points.Add(MPointF{float(p), float((v + yOffset) * yPixelsPerUnit + bottom)});
        }
        if (fillAlpha > 1e-10f)
        {
            if (rainbow)
            {
                RainbowColors colours(rainbowStop);
                colours.ScaleAlpha(fillAlpha);
                drawer.PaintHorizontalGraph(points, baseRow, colours, kAlphaBlend, MPoint{});
            }
            else
            {
                MGraphColors colours;
                colours.color1 = colours.color2 = colour;
                colours.color1.a = colours.color2.a = uint8_t(std::clamp(fillAlpha * a, 0.0f, 255.0f));
                drawer.PaintHorizontalGraph(points, baseRow, colours, kAlphaBlend, MPoint{});
            }
        }
        if (lineAlpha > 1e-10f)
        {
            // A width of 2 or more follows the display scale; thinner lines keep their width in
            // pixels.
            MPen pen{colour, lineWidth >= 2 ? drawer.ScaleX(lineWidth) : lineWidth, kAlphaBlend};
            pen.colour.a = uint8_t(std::clamp(lineAlpha * a, 0.0f, 255.0f));
            drawer.PaintHorizontalPolyLine(points, pen, MPoint{});
        }
        return;
    }
    RainbowColors gradient(rainbowStop);
    // The 2 taken off here is added back for the first bar, which so starts at position 0. Later
    // bars leave one column free: with the left edge at 0 and 500 pixels per unit, ten bars run 0
    // to 50, 52 to 100 and so on.
    int32_t previousRight = int32_t(std::trunc(-x0 * xPixelsPerUnit + left)) - 2;
    for (int32_t i = 1; i <= bandCount; ++i)
    {
        // Reads the middle of the band, away from its edges: with ten bands the first bar samples
        // point 51, inside the flattened points 0 to 101.
        const double v = std::clamp(Sample((i - 0.5) / bandCount), 0.0, 1.0);
        const int32_t top = int32_t((v + yOffset) * yPixelsPerUnit + bottom);
        const int32_t right = int32_t(std::trunc((double(i) / bandCount - x0) * xPixelsPerUnit + left));
        const int32_t barLeft = previousRight + 2;
        previousRight = right;
        MColor topColour = colour;
        topColour.a = uint8_t(a);
        if (rainbow)
        {
            topColour = gradient.At(double(i - 1) / bandCount);
            topColour.a = uint8_t(std::clamp(topColour.a * rainbowAlpha, 0.0f, 255.0f));
        }
        MColor bottomColour = topColour;
        // The bar fades towards its lower end: an alpha of 255 becomes 100.
        bottomColour.a = uint8_t((topColour.a + 1) * 100 / 256);
        // Ordering the two rows keeps the rectangle upright when the value lies below the
        // baseline.
        drawer.FillRectangleGradient(MRect{barLeft, std::min(top, baseRow), right, std::max(top, baseRow)}, topColour,
                                     bottomColour, 2, kAlphaBlend);
    }
}

void MSpectrumChannelView::GetSpectrum(float* destination)
{
    // Process has no step for deharmonize, so the setting is handed over with the request. A view
    // without an analyzer or a channel shows silence.
    if (analyzer && channel)
        analyzer->GetSpectrum(*channel, destination, kind, settings.GetDeharmonize());
    else
        std::fill(destination, destination + kPoints, 0.0f);
}

void MSpectrumComparisonView::GetSpectrum(float* destination)
{
    // The reference is copied, so tilt, smoothing and normalisation change the view's spectrum and
    // leave the stored one as it is.
    if (data)
        std::copy(data, data + kPoints, destination);
    else
        std::fill(destination, destination + kPoints, 0.0f);
}
