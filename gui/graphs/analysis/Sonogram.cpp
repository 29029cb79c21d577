/*
 * Turns a stream of spectra into a scrolling image in two stages. OnChannelFrame puts raw spectra
 * into a queue, and Paint moves them into the ring, renders the rows between m_rendered and
 * m_write, and compares the current size, range, processing and colours with those last used. A
 * difference renders every row again from the raw spectra. The queue and the row count are shared
 * between the threads under m_viewLock, while rendering and blitting run outside it.
 */
#include "gui/graphs/analysis/Sonogram.h"

#include "audio/analysis/MSpectrogramImage.h"

#include "audio/analysis/MSpectrumAnalyzer.h"
#include "core/errors/MException.h"
#include "core/threads/MTryLock.h"
#include "dsp/spectral/MFFTConvolver.h"
#include "graphics/drawing/MDrawer.h"
#include "gui/graphs/editor/MGraphEditor.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
constexpr int32_t kN = MSpectrumDisplay::kPoints;
} // namespace

Sonogram::Sonogram()
{
    showColorValues = false;
    for (MColor& c : m_colours)
        c = MColor::FromWord(0xFFFFFFFFu);
    Reset();
}

Sonogram::~Sonogram()
{
    if (m_channel)
        m_channel->RemoveListener(this);
}

// Null unlinks. Linking the same channel again returns early, so the listener is not added twice.
// The history stays, so rows of the former channel scroll out as new ones arrive.
void Sonogram::Link(MSpectrumChannel* channel)
{
    if (m_channel == channel)
        return;
    if (m_channel)
        m_channel->RemoveListener(this);
    m_channel = channel;
    if (m_channel)
        m_channel->AddListener(this);
}

// The channel is going away, so the pointer is just dropped; the destructor and Link then no
// longer call into it.
void Sonogram::OnChannelDestroyed(MSpectrumChannel& channel)
{
    if (m_channel == &channel)
        m_channel = nullptr;
}

void Sonogram::GetSpectrum(float* destination)
{
    if (analyzer && m_channel)
        analyzer->GetSpectrum(*m_channel, destination, 0, settings.GetDeharmonize());
    else
        std::fill(destination, destination + kN, 0.0f);
}

// Without an analyzer or a channel this succeeds with silence, so false comes only from the
// analyzer and tells the caller not to use the destination.
bool Sonogram::TryGetSpectrum(float* destination)
{
    if (analyzer && m_channel)
        return analyzer->TryGetSpectrum(*m_channel, destination, 0, settings.GetDeharmonize());
    std::fill(destination, destination + kN, 0.0f);
    return true;
}

// Zero rows make OnChannelFrame refuse frames and the next Paint rebuild the ring. Call it on the
// painting thread: Paint reads the ring and the strips outside the lock.
void Sonogram::Reset()
{
    MLockGuard guard(m_viewLock);
    m_ring.clear();
    m_strips.clear();
    m_rows = m_write = m_rendered = 0;
    m_queued = 0;
    m_width = 0;
}

void Sonogram::OnChannelFrame(MSpectrumChannel&)
{
    // The analysis thread, which may be the audio thread: it never waits (a frame that meets a
    // paint or a reader is dropped) and never allocates (the queue was sized with the ring). Nothing until
    // a paint has sized the ring.
    MTryLock guard(m_viewLock, MLockGuard::Exclusive);
    // A full queue drops the new frame and keeps the waiting ones.
    if (!guard.Held() || m_rows <= 0 || m_queued >= int32_t(m_queue.size()))
        return;
    float* buffer = m_queue[size_t(m_queued)].get();
    // The slot is reused and may still hold an older spectrum. It counts as queued only after a
    // successful read; otherwise the next frame takes the same slot.
    std::fill(buffer, buffer + kN, 0.0f);
    // A frame that meets a reader of the analyzer is dropped like one that meets a paint.
    if (TryGetSpectrum(buffer))
        ++m_queued;
}

MColor Sonogram::Colour(int32_t i) const
{
    if (!analyzer)
        return MColor::FromRGBA(uint8_t(i * 60), uint8_t(i * 60), uint8_t(i * 60), uint8_t(i == 0 ? 0 : 255));
    const MAnalyzerColor& c = analyzer->sonogramColors[i];
    return MColor{c.blue, c.green, c.red, c.alpha};
}

void Sonogram::CreateBitmap(MGraphEditor& editor, int32_t row)
{
    try
    {
        const MRect& g = editor.GetGraphArea();
        const int32_t width = g.right - g.left + 1;
        if (row < 0 || row >= m_rows || width <= 0)
            return;
        MBitmap& strip = *m_strips[size_t(row / kStripRows)];
        if (strip.GetWidth() != width || strip.GetHeight() != kStripRows)
            strip.SetSize(MSize{width, kStripRows});
        strip.MarkChanged();
        // Prefilter and settings work on a copy. The ring keeps the raw spectrum, so Paint can
        // render old rows again with changed settings.
        std::copy(m_ring[size_t(row)].get(), m_ring[size_t(row)].get() + kN, spectrum);
        if (analyzer)
            analyzer->ApplyPrefilter(spectrum);
        settings.Process(spectrum);
        ComputeDisplayValues();
        const double x0 = editor.MinX(), x1 = editor.MaxX();
        ChooseSampler(x0, x1, width);
        MColor colours[5];
        for (int32_t i = 0; i < 5; ++i)
            colours[i] = Colour(i);
        const int32_t line = row % kStripRows;
        for (int32_t j = 0; j < width; ++j)
        {
            // The first pixel falls on x0 and the last on x1; a single column would divide by
            // zero.
            const double x = width > 1 ? x0 + (x1 - x0) * j / (width - 1) : x0;
            const MColor c = SpectrumPaletteColor(colours, Sample(x));
            strip.Pixel(j, line) = c;
        }
        ++rendered;
    }
    catch (const MException&)
    {
    }
    catch (...)
    {
        // An MException ends the row silently, anything else is traced. Paint still counts the row
        // as done, so it is not tried again before a full redraw or new data.
        MTraceSystemException("Sonogram::CreateBitmap");
    }
}

void Sonogram::Paint(MGraphEditor& editor, MDrawer& drawer)
{
    const MRect& g = editor.GetGraphArea();
    if (g.IsEmpty())
        return;
    int32_t moved = 0;
    {
        // Held just for the copying, so that the slow rendering below does not cost the analysis
        // thread its frames.
        MLockGuard guard(m_viewLock);
        for (int32_t q = 0; q < m_queued && m_rows > 0; ++q)
        {
            // m_write steps first and the spectrum goes into the row it left: with 100 rows and
            // m_write at 99, it becomes 0 and row 99 is filled. m_write is thus the oldest row,
            // the next to be overwritten.
            m_write = (m_write + 1) % m_rows;
            const float* source = m_queue[size_t(q)].get();
            std::copy(source, source + kN, m_ring[size_t((m_write - 1 + m_rows) % m_rows)].get());
            ++moved;
        }
        m_queued = 0;
    }
    // More new spectra than rows overwrote rows the walk from r to w would not reach: render
    // them all.
    if (m_rows > 0 && moved >= m_rows)
    {
        // Exactly m_rows new spectra bring m_write back to m_rendered, which the loop below would
        // take for nothing new.
        for (int32_t row = 0; row < m_rows; ++row)
            CreateBitmap(editor, row);
        m_rendered = m_write;
    }
    while (m_rows > 0 && m_rendered != m_write)
    {
        CreateBitmap(editor, m_rendered);
        m_rendered = (m_rendered + 1) % m_rows;
    }

    const int32_t height = g.bottom - g.top + 1, width = g.right - g.left + 1;
    const double slope = settings.GetSlope(), gain = settings.GetGain();
    const double minWidth = settings.smoothing ? settings.smoothing->minimumWidth : 0.0;
    const double maxWidth = settings.smoothing ? settings.smoothing->maximumWidth : 0.0;
    const double x0 = editor.MinX(), x1 = editor.MaxX(), range = GetDecibelRange();
    MColor colours[5];
    bool same = height == m_rows && width == m_width;
    for (int32_t i = 0; i < 5; ++i)
    {
        colours[i] = Colour(i);
        same = same && colours[i] == m_colours[i];
    }
    for (auto [now, before] : {std::pair{slope, m_slope}, std::pair{gain, m_gain}, std::pair{minWidth, m_minWidth},
                               std::pair{maxWidth, m_maxWidth}, std::pair{x0, m_x0}, std::pair{x1, m_x1},
                               std::pair{range, m_range}})
        same = same && std::fabs(now - before) < 1e-10;
    if (!same)
    {
        m_slope = slope;
        m_gain = gain;
        m_minWidth = minWidth;
        m_maxWidth = maxWidth;
        m_x0 = x0;
        m_x1 = x1;
        m_range = range;
        m_width = width;
        std::copy(colours, colours + 5, m_colours);
        // A new width alone keeps the history, because stored spectra do not depend on the pixel
        // width.
        if (height != m_rows)
        {
            // A new height discards the history (under the lock: the analysis side reads the
            // row count).
            MLockGuard guard(m_viewLock);
            m_write = m_rendered = 0;
            m_ring.resize(size_t(height));
            for (auto& row : m_ring)
            {
                if (!row)
                    row = std::make_unique<float[]>(kN);
                std::fill(row.get(), row.get() + kN, 0.0f);
            }
            m_queue.resize(size_t(kMaxQueued));
            for (auto& queued : m_queue)
                if (!queued)
                    queued = std::make_unique<float[]>(kN);
            // Rounds up: 130 rows need (129 + 64) / 64 = 3 strips.
            m_strips.resize(size_t((height - 1 + kStripRows) / kStripRows));
            for (auto& strip : m_strips)
                if (!strip)
                    strip = std::make_unique<MBitmap>();
            m_rows = height;
        }
        for (int32_t row = 0; row < height; ++row)
            CreateBitmap(editor, row);
    }

    const MColor style = drawer.GetColor(1);
    // The added 1 lets full scale keep the style's alpha: 256 * 255 / 256 = 255, while scale 0
    // gives 255 / 256 = 0.
    const int32_t alpha = ((int32_t(alphaScale * 255.0f) & 0xFF) + 1) * style.a / 256;
    // Oldest rows first from the top: ring rows w..h-1, then 0..w-1.
    int32_t y = g.top;
    // Draws ring rows from up to, not including, to, in pieces that stay within one strip: 60 to
    // 130 gives 4, 64 and 2 rows. y is shared, so the second run continues below the first.
    auto blitRun = [&](int32_t from, int32_t to)
    {
        for (int32_t i = from; i < to;)
        {
            const int32_t count = std::min(to - i, kStripRows - (i % kStripRows));
            const MBitmap& strip = *m_strips[size_t(i / kStripRows)];
            if (strip.GetWidth() > 0)
                drawer.BitBlt(MRect{g.left, y, g.right - 1, y + count - 1}, &strip, MPoint{0, i % kStripRows},
                              uint8_t(std::clamp(alpha, 0, 255)), int32_t(MBlendMode::AlphaBlend));
            y += count;
            i += count;
        }
    };
    blitRun(m_write, m_rows);
    blitRun(0, m_write);
}
