/*
 * Computes and paints the frequency response of an equaliser. Refresh copies the owner's filter
 * design into stages and pass filters, GetResponses turns those into dB for a batch of positions,
 * and EqShapeGraphCurve::Paint maps the values to pixels as a curve or as bars. Positions on the x
 * axis are log10 of the frequency. Refresh has to run before a response is asked for and
 * UpdateView before Paint, because they set the sample rate, the stages and the pixel maps used
 * there.
 */
#include "gui/graphs/eq/EqShapeGraph.h"

#include "core/errors/MException.h"
#include "gui/graphs/editor/MGraphEditor.h"

#include <algorithm>
#include <cmath>
#include <complex>

namespace
{
constexpr int32_t kAlphaBlend = int32_t(MBlendMode::AlphaBlend);
// 10 to these powers is 20 and 20000, in line with the conversion 10^x in GetResponses.
constexpr double kMinX = 1.3010299956639813, kMaxX = 4.301029995663981;

EqShapeGraph::Stage CopyOf(const MBiquad& f)
{
    EqShapeGraph::Stage s;
    s.b0 = f.b0;
    s.b1 = f.b1;
    s.b2 = f.b2;
    s.c1 = f.c1;
    s.c2 = f.c2;
    return s;
}

// The feedback terms are subtracted in the denominator. PowerOf relies on the same sign
// convention, so the two must change together.
std::complex<double> Response(const EqShapeGraph::Stage& s, std::complex<double> z1, std::complex<double> z2)
{
    return (s.b0 + s.b1 * z1 + s.b2 * z2) / (1.0 - s.c1 * z1 - s.c2 * z2);
}

constexpr MColor kRainbow[9] = {
    MColor::FromRGBA(80, 0, 0),    MColor::FromRGBA(255, 0, 0),    MColor::FromRGBA(255, 118, 0),
    MColor::FromRGBA(255, 230, 0), MColor::FromRGBA(23, 184, 47),  MColor::FromRGBA(2, 220, 248),
    MColor::FromRGBA(29, 2, 152),  MColor::FromRGBA(143, 47, 230), MColor::FromRGBA(180, 10, 238)};
} // namespace

void MEqResponseRange::Get(double& low, double& high) const
{
    if (symmetric)
    {
        // The half span is read through the pointer at each call, so a change made elsewhere takes
        // effect without updating this object; null means 24.
        const double h = halfSpan ? *halfSpan : 24.0;
        low = -h;
        high = h;
    }
    else
    {
        low = minimum;
        high = maximum;
    }
}

void EqShapeGraph::Paint(MGraphEditor&, MDrawer&)
{
    Refresh();
}

void EqShapeGraph::Refresh()
{
    if (!owner)
        return;
    try
    {
        // Stored before the test, so that EqShapeGraphCurve::Paint sees a rate below 1 and draws
        // nothing.
        sampleRate = owner->sampleRate;
        if (sampleRate < 1.0)
            return;
        // A pending change is designed for the audio thread too; the copy is the display's own.
        if (owner->responseDirty.load(std::memory_order_acquire))
            owner->UpdateFilters();
        owner->DesignCopy(m_design);
        logNyquist = std::log10(sampleRate * 0.5);
        // The vector only grows here. Entries from usedCount on may be left over from an earlier
        // design and must not be read.
        if (int32_t(stages.size()) < m_design.count)
            stages.resize(size_t(m_design.count));
        int32_t d = 0;
        // A disabled or muted single band skips the loop; usedCount then becomes 0 and
        // GetResponses answers with a flat 0 dB.
        const bool bandShown = !singleBand || (singleBand->enabled && !singleBand->mute);
        for (int32_t i = 0; bandShown && i < m_design.count; ++i)
        {
            const MEqBandSection& section = m_design.sections[i];
            // Stages of no band (the listen filter) are not part of the curve.
            if (!section.band || (singleBand && section.band != singleBand) || section.band->mute)
                continue;
            Stage s = CopyOf(section.filter);
            s.left = section.evenChannels;
            s.right = section.oddChannels;
            s.band = section.band;
            stages[size_t(d++)] = s;
        }
        usedCount = d;
        parallel = owner->parallelAllowed;
        // Mode 0 sends GetResponses down the cascade path, whatever parallelMode holds while
        // parallel operation is not allowed.
        combineMode = parallel ? owner->parallelMode : 0;
        highPassOn = !singleBand && m_design.highPassActive;
        lowPassOn = !singleBand && m_design.lowPassActive;
        highPassCount = highPassOn ? m_design.highPassCount : 0;
        lowPassCount = lowPassOn ? m_design.lowPassCount : 0;
        for (int32_t i = 0; i < highPassCount; ++i)
            highPass[i] = CopyOf(m_design.highPass[i]);
        for (int32_t i = 0; i < lowPassCount; ++i)
            lowPass[i] = CopyOf(m_design.lowPass[i]);
    }
    catch (const MException&)
    {}
    catch (...)
    {
        MTraceSystemException("EqShapeGraph::Paint");
    }
}

// Multiplying out the squared magnitude leaves a constant, a cos(w) and a cos(2w) term, so a stage
// costs a few real operations per position instead of complex ones. With b0 = b1 = 1 and the rest
// 0, n0 = n1 = 2 and n2 = 0: the power is 4 at w = 0 and 0 at w = pi.
EqShapeGraph::Power EqShapeGraph::PowerOf(const Stage& s)
{
    // |b0 + b1 z + b2 z^2|^2 on the unit circle, and the same for 1 - c1 z - c2 z^2.
    return Power{s.b0 * s.b0 + s.b1 * s.b1 + s.b2 * s.b2, 2 * (s.b0 * s.b1 + s.b1 * s.b2), 2 * s.b0 * s.b2,
                 1 + s.c1 * s.c1 + s.c2 * s.c2,           2 * (-s.c1 + s.c1 * s.c2),       -2 * s.c2};
}

double EqShapeGraph::GetResponse(double x)
{
    double dB = 0;
    GetResponses(&x, &dB, 1);
    return dB;
}

void EqShapeGraph::GetResponses(const double* x, double* dB, int32_t n)
{
    if (n <= 0)
        return;
    if (singleBand && usedCount == 0)
    {
        std::fill(dB, dB + n, 0.0);
        return;
    }
    const bool odd = (channel % 2) != 0;
    // Cascaded stages multiply, so their powers are enough. Parallel stages add as complex values,
    // where phase matters, so they stay out of m_powers and are summed below. The pass filters
    // multiply on top in both cases.
    const bool summed = parallel && combineMode != 0 && usedCount > 0;
    m_powers.clear();
    for (int32_t i = 0; !summed && i < usedCount; ++i)
        if (odd ? stages[size_t(i)].right : stages[size_t(i)].left)
            m_powers.push_back(PowerOf(stages[size_t(i)]));
    for (int32_t i = 0; i < highPassCount; ++i)
        m_powers.push_back(PowerOf(highPass[i]));
    for (int32_t i = 0; i < lowPassCount; ++i)
        m_powers.push_back(PowerOf(lowPass[i]));
    m_cos.resize(size_t(n));
    m_cos2.resize(size_t(n));
    m_product.assign(size_t(n), 1.0);
    m_log.assign(size_t(n), 0.0);
    for (int32_t k = 0; k < n; ++k)
    {
        // exp(x * ln 10) is 10^x: x = 3 at a rate of 48000 gives w = 2 pi * 1000 / 48000 = 0.131.
        // The cosines are computed once per position and reused for each entry of m_powers.
        const double w = 2 * M_PI * std::exp(x[k] * 2.302585092994046) / sampleRate;
        m_cos[size_t(k)] = std::cos(w);
        m_cos2[size_t(k)] = std::cos(2 * w);
    }
    if (summed)
        for (int32_t k = 0; k < n; ++k)
        {
            const double w = 2 * M_PI * std::exp(x[k] * 2.302585092994046) / sampleRate;
            const std::complex<double> z1 = std::polar(1.0, -w), z2 = std::polar(1.0, -2 * w);
            std::complex<double> sum = 0;
            for (int32_t i = 0; i < usedCount; ++i)
            {
                const Stage& s = stages[size_t(i)];
                // A stage that does not act on this channel passes its input unchanged, so it adds
                // 1 and not 0.
                sum += (odd ? s.right : s.left) ? Response(s, z1, z2) : 1.0;
            }
            // Mode 2 keeps the plain sum and the other modes average: two stages of gain 1 give 2
            // (+6.02 dB) or 1 (0 dB). The square below turns the gain into a power like the other
            // factors.
            const double a = std::abs(sum) / (combineMode == 2 ? 1.0 : usedCount);
            m_product[size_t(k)] = a * a;
        }
    double* product = m_product.data();
    const double *c = m_cos.data(), *c2 = m_cos2.data();
    for (size_t i = 0; i < m_powers.size(); ++i)
    {
        const Power& p = m_powers[i];
        for (int32_t k = 0; k < n; ++k)
            product[k] *= (p.n0 + p.n1 * c[k] + p.n2 * c2[k]) / (p.d0 + p.d1 * c[k] + p.d2 * c2[k]);
        // Long cascades could leave the range of a double: fold the product into a logarithm.
        if (i % 32 == 31)
            for (int32_t k = 0; k < n; ++k)
                if (product[k] > 1e200 || product[k] < 1e-200)
                {
                    // The product moves into the logarithm and restarts at 1, so the total of both
                    // stays the same. The floor of 1e-300 keeps a product of zero from giving
                    // minus infinity.
                    m_log[size_t(k)] += std::log(std::max(product[k], 1e-300));
                    product[k] = 1;
                }
    }
    for (int32_t k = 0; k < n; ++k)
    {
        // Positions from half the sample rate upwards get the floor value instead of a mirrored
        // response.
        if (x[k] >= logNyquist)
        {
            dB[k] = -200;
            continue;
        }
        // 10 log10 of the power, never below -200 dB.
        const double ln = 0.5 * (m_log[size_t(k)] + std::log(std::max(product[k], 1e-300)));
        // ln is the logarithm of the amplitude, and 8.6859 is 20 / ln 10: a power of 4 gives ln =
        // 0.693 and 6.02 dB, and the limit of 1e-10 gives -200 dB. NaN fails the comparison with 0
        // and so becomes -200 too.
        const double v = std::max(ln, std::log(1e-10)) * 8.685889638065037;
        dB[k] = std::isfinite(v) ? v : (v > 0 ? 200.0 : -200.0);
    }
}

void EqShapeGraphView::GetDbRange(double& low, double& high) const
{
    if (range)
        range->Get(low, high);
    else
    {
        low = -24;
        high = 24;
    }
}

void EqShapeGraphView::UpdateView(MGraphEditor& editor)
{
    const MRect& g = editor.GetGraphArea();
    double low, high;
    GetDbRange(low, high);
    mapX.Map(kMinX, kMaxX, HasLayerFlag(LayerFollowViewX), editor.MinX(), editor.MaxX(), g.left, g.right);
    // Pixel rows grow downwards, so low belongs to the bottom edge. The two limits must differ,
    // since the inverse span below divides by their difference.
    mapY.Map(low, high, HasLayerFlag(LayerFollowViewY), editor.MinY(), editor.MaxY(), g.bottom, g.top);
    inverseSpanX = 1 / (kMaxX - kMinX);
    inverseSpanY = 1 / (high - low);
}

MRainbowColorSource::MRainbowColorSource(MColor base)
{
    color1 = color2 = base;
    std::copy(std::begin(kRainbow), std::end(kRainbow), stops);
}

void MRainbowColorSource::ScaleAlpha(float factor)
{
    for (MColor& c : stops)
        c.a = uint8_t(std::min(255.0f, c.a * factor));
}

MColor MRainbowColorSource::GetColorAt(double t) const
{
    // Stops are 1/9 apart, so t = i / 9 hits stop i exactly and t from 8/9 on stays at the last
    // one. Capping k at 7 keeps k + 1 inside the nine stops.
    const double a = std::max(0.0, std::min(9 * t, 8.0));
    const int32_t k = std::min(int32_t(a), 7);
    const int32_t e = int32_t(std::nearbyint((a - k) * 255));
    if (e == 255)
        return stops[k + 1];
    if (e == 0)
        return stops[k];
    const MColor &lo = stops[k], &hi = stops[k + 1];
    // t = 0.5 gives a = 4.5, k = 4 and e = 128, so red is (2 * 128 + 23 * 127) / 256 = 12.
    // Dividing by 256 loses up to one level (two values of 255 mix to 254), which is why exact
    // stops are returned above without mixing.
    auto mix = [&](uint8_t p, uint8_t q) { return uint8_t((q * e + p * (255 - e)) / 256); };
    return MColor::FromRGBA(mix(lo.r, hi.r), mix(lo.g, hi.g), mix(lo.b, hi.b), mix(lo.a, hi.a));
}

void EqShapeGraphCurve::Paint(MGraphEditor& editor, MDrawer& drawer)
{
    const MRect& g = editor.GetGraphArea();
    MClipGuard clip(drawer, g, true);
    if (clip.IsEmpty())
        return;
    Refresh();
    if (sampleRate < 1.0)
        return;
    double low, high;
    GetDbRange(low, high);
    MColor colour = GetColor(drawer);
    if (flags & Contrast)
        colour = drawer.GetContrastColor(colour);
    const MRect c = drawer.GetClipRect();
    // Values outside the range are held at its edge, so the -200 dB beyond half the sample rate
    // runs along the bottom.
    auto y = [&](double v) { return float(mapY.ToPixel(std::max(low, std::min(high, v)))); };
    const int32_t baseRow = int32_t(std::nearbyint(mapY.ToPixel(baselineOffset)));
    if (barCount <= 0)
    {
        // One point for each column of the clip rectangle, both edges included, so a partial
        // repaint computes just the columns it needs. The index i and the pixel c.left + i must
        // stay in step in the loops below.
        const int32_t n = c.right - c.left + 1;
        const bool twoSided = flags & TwoSided;
        m_upper.SetCount(n);
        if (twoSided)
            m_lower.SetCount(n);
        m_x.resize(size_t(n));
        m_dB.resize(size_t(n));
        for (int32_t i = 0; i < n; ++i)
            m_x[size_t(i)] = mapX.ToCoordinate(c.left + i);
        GetResponses(m_x.data(), m_dB.data(), n);
        for (int32_t i = 0; i < n; ++i)
        {
            const int32_t p = c.left + i;
            const double v = m_dB[size_t(i)];
            if (twoSided)
            {
                // The curve is split at 0 dB: at -6 dB the upper edge stays on 0 and the lower one
                // goes to -6, so the fill between them covers boosts and cuts alike.
                m_upper[i] = MPointF{float(p), y(std::max(v, 0.0))};
                m_lower[i] = MPointF{float(p), y(std::min(v, 0.0))};
            }
            else
                m_upper[i] = MPointF{float(p), y(v)};
        }
        if (fillAlpha > 1e-10f)
        {
            MGraphColors solid;
            solid.color1 = solid.color2 = colour;
            MRainbowColorSource bow(colour);
            MGraphColors& source = rainbow ? static_cast<MGraphColors&>(bow) : solid;
            // The stops' alpha is assigned here, so this has to come before ScaleAlpha, or it
            // would overwrite the fill's share. With alphaScale 1, rainbowAlpha 0.5 and fillAlpha
            // 0.5 a stop gets 127 and then 63.
            if (rainbow)
                for (MColor& s : bow.stops)
                    s.a = uint8_t(std::min(255.0f, alphaScale * 255 * rainbowAlpha));
            source.ScaleAlpha(fillAlpha);
            if (twoSided)
                drawer.PaintHorizontalIntervalGraph(m_upper, m_lower, source.color1, kAlphaBlend, MPoint{});
            else
                drawer.PaintHorizontalGraph(m_upper, baseRow, source, kAlphaBlend, MPoint{});
        }
        if (lineAlpha > 1e-10f)
        {
            MPen pen;
            pen.colour = colour;
            pen.colour.a = uint8_t(std::min(255.0f, lineAlpha * colour.a));
            // Widths from 2 up follow the drawer's scale, while thinner lines keep their width
            // unscaled.
            pen.width = lineWidth >= 2 ? drawer.ScaleX(lineWidth) : lineWidth;
            drawer.PaintHorizontalPolyLine(m_upper, pen, MPoint{});
        }
        return;
    }
    MRainbowColorSource bow(colour);
    int32_t left = int32_t(std::nearbyint(mapX.ToPixel(kMinX)));
    for (int32_t i = 1; i <= barCount; ++i)
    {
        const int32_t right = int32_t(std::nearbyint(mapX.ToPixel(kMinX + (kMaxX - kMinX) * i / barCount)));
        // A bar shows the response at its centre on the logarithmic axis, not an average over its
        // width. With 10 bars the first spans 1.301 to 1.601 and is sampled at 1.451, about 28 Hz.
        const int32_t top =
            int32_t(std::nearbyint(y(GetResponse(kMinX + (kMaxX - kMinX) * (i - 0.5) / barCount))));
        MColor from = colour;
        if (rainbow)
        {
            from = bow.GetColorAt(double(i - 1) / barCount);
            from.a = uint8_t(std::min(255.0f, from.a * rainbowAlpha));
        }
        MColor to = from;
        // The far end of the gradient keeps about 39 percent of the alpha: 255 becomes 256 * 100 /
        // 256 = 100.
        to.a = uint8_t((from.a + 1) * 100 / 256);
        // A response below the baseline puts top under baseRow, so the two are ordered to keep the
        // rectangle upright.
        drawer.FillRectangleGradient(MRect{left, std::min(top, baseRow), right, std::max(top, baseRow)}, from,
                                     to, 0, kAlphaBlend);
        // With right edges inclusive, as in the column count above, starting at right + 2 leaves
        // one free column between bars.
        left = right + 2;
    }
}
