/*
 * Paints a sample's waveform or spectrogram through a kept bitmap. UpdateView only sets the Dirty
 * flag, so several view changes between two paints cost one rendering. Paint calls Render, which
 * returns at once while the flag is clear and the size fits, and then blends the bitmap over the
 * graph area and adds the length text if asked. Render compares nothing but the size, so an owner
 * that changes the sample, channel, scale or colour has to set Dirty.
 */
#include "gui/graphs/layers/MGraphWaveformLayer.h"

#include "audio/analysis/MWaveformImage.h"
#include "audio/sample/MAudioSample.h"
#include "core/text/MFormatter.h"
#include "graphics/drawing/MDrawer.h"
#include "gui/graphs/editor/MGraphEditor.h"

#include <algorithm>
#include <cmath>

MGraphWaveformLayer::MGraphWaveformLayer()
{
    alphaScale = 0.75f;
}

MGraphWaveformLayer::~MGraphWaveformLayer() = default;

void MGraphWaveformLayer::UpdateView(MGraphEditor&)
{
    options |= Dirty;
}

MString MGraphWaveformLayer::FormatLength(const MAudioSample& s)
{
    const double rate = s.GetSampleRate();
    // A rate of 0 or a broken one has no length in seconds.
    if (!(rate > 0.0) || !std::isfinite(rate))
        return MString();
    // Rounding to whole milliseconds comes before the split, so the fraction can't reach 1000:
    // 1.9996 s prints as 2.000, and 66150 samples at 44100 Hz as 1.500.
    const double msValue = std::nearbyint(double(s.GetLength()) * 1000.0 / rate);
    // The upper bound keeps the cast in range and stays below 2^53, up to which a double holds
    // every whole number.
    if (!std::isfinite(msValue) || msValue < 0.0 || msValue > 9e15)
        return MString();
    const int64_t ms = int64_t(msValue);
    MFormatter text("{0}.{1;03}");
    text.Arg(ms / 1000);
    text.Arg(ms % 1000);
    return text.GetResult();
}

void MGraphWaveformLayer::Render(MGraphEditor& editor, MDrawer& drawer)
{
    const MRect& g = editor.GetGraphArea();
    const MSize size{g.right - g.left + 1, g.bottom - g.top + 1};
    if (!sample || size.width <= 0 || size.height <= 0)
    {
        // Paint takes a bitmap without width as nothing to draw.
        target->Free();
        return;
    }
    if (!(options & Dirty) && target->GetWidth() == size.width && target->GetHeight() == size.height)
        return;
    options &= uint8_t(~Dirty);
    target->SetSize(size);
    target->Fill(MColor::FromRGBA(255, 255, 255, 0));

    MColor c = GetColor(drawer);
    // The picture is rendered in opaque colours, because Paint applies the layer's alpha when it
    // blends the bitmap; using it here too would fade the layer twice.
    c.a = 255;
    MColor colour1, colour2;
    if (ownColor.a != 0)
    {
        uint8_t h, s, v;
        MColor::ToHSV(c, h, s, v);
        colour1 = c;
        colour2 = c;
        // The cast wraps the hue round the byte, so 230 becomes 14.
        MColor::FromHSV(colour2, uint8_t(h + 40), s, v);
    }
    else
    {
        uint8_t h, s, v;
        MColor::ToHSV(c, h, s, v);
        v = std::max<uint8_t>(v, 64);
        colour1 = colour2 = MColor::FromRGBA(0, 0, 0, 255);
        MColor::FromHSV(colour1, 0, 255, v);
        MColor::FromHSV(colour2, 96, 255, v);
    }

    const int32_t length = sample->GetLength();
    const bool vertical = (options & Vertical) != 0;
    double x0 = editor.MinX(), x1 = editor.MaxX(), y0 = editor.MinY(), y1 = editor.MaxY();
    if (vertical)
    {
        // From here on x0..x1 is the range along the samples and y0..y1 the one across them,
        // whichever way the layer is turned.
        std::swap(x0, y0);
        std::swap(x1, y1);
    }
    // Clamping happens in double, before the conversion, so a view outside 0..1 can't overflow the
    // integer. With 1000 samples a view of 0.25 to 1 gives 250 to 999.
    const int32_t first = int32_t(std::clamp(std::trunc(length * x0), 0.0, double(std::max(length - 1, 0))));
    const int32_t last = int32_t(std::clamp(std::trunc(length * x1), 0.0, double(std::max(length - 1, 0))));
    // Declared outside the block below because shown may point to it until the drawing call is
    // done.
    MAudioSample view;
    const MAudioSample* shown = sample;
    if (channel >= 0)
    {
        if (channel >= sample->GetChannelCount())
        {
            target->Free();
            return;
        }
        float* const data[1] = {sample->GetChannel(channel)};
        view.AttachExternal(data, 1, length, 0);
        view.SetSampleRate(sample->GetSampleRate());
        shown = &view;
    }
    if (options & Spectrogram)
    {
        spectrogram.vertical = vertical;
        spectrogram.firstSample = first;
        spectrogram.lastSample = last;
        spectrogram.fLow = float(y0);
        spectrogram.fHigh = float(y1);
        spectrogram.dbFloor = levelLow;
        spectrogram.dbTop = levelHigh;
        RenderSampleSpectrogram(spectrogram, *shown, *target);
        ++renders;
        target->MarkChanged();
        return;
    }
    // The signed scale shows the Y view 0..1 as samples -1..1.
    const double low = scale == 0 ? 2.0 * y0 - 1.0 : y0, high = scale == 0 ? 2.0 * y1 - 1.0 : y1;
    DrawWaveformImage(*shown, *target, vertical, first, last, low, high, colour1, colour2, scale);
    ++renders;
    target->MarkChanged();
}

void MGraphWaveformLayer::Paint(MGraphEditor& editor, MDrawer& drawer)
{
    if (!sample)
        return;
    Render(editor, drawer);
    if (target->GetWidth() <= 0)
        return;
    const MRect& g = editor.GetGraphArea();
    drawer.StretchBlt(g, target, MRect{0, 0, target->GetWidth() - 1, target->GetHeight() - 1}, GetColor(drawer).a,
                      int32_t(MBlendMode::AlphaBlend));
    if (options & ShowLength)
    {
        const MString text = FormatLength(*sample);
        if (!text.IsEmpty())
        {
            MColor colour = GetColor(drawer);
            colour.a = 255;
            drawer.AlignedTextOut(drawer.GetFont(fontIndex), g, text, 2, colour, int32_t(MBlendMode::AlphaBlend));
        }
    }
}
