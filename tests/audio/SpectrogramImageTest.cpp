// The spectrogram picture: where a tone appears, the task split, the edges of the sample, the
// palette ends and the failures.
#include "audio/analysis/MSpectrogramImage.h"
#include "audio/sample/MAudioSample.h"
#include "core/errors/MException.h"
#include "graphics/raster/MBitmap.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// One channel at 48 kHz; the optional amplitude is the peak, and 1.0 is full scale.
void Tone(MAudioSample& s, double hz, int32_t length, float amplitude = 0.5f)
{
    s.SetFormat(1, 48000.0, length, true);
    for (int32_t i = 0; i < length; ++i)
        s.GetChannel(0)[i] = amplitude * float(std::sin(2 * M_PI * hz * i / 48000.0));
}

// Adds up all four components. Starting at -1 lets row 0 count even when the column is entirely
// zero, and the strict comparison keeps the topmost of equal rows.
int32_t BrightestRow(const MBitmap& b, int32_t column)
{
    int32_t best = 0, value = -1;
    for (int32_t y = 0; y < b.GetHeight(); ++y)
    {
        const MColor c = b.Pixel(column, y);
        const int32_t v = c.r + c.g + c.b + c.a;
        if (v > value)
        {
            value = v;
            best = y;
        }
    }
    return best;
}
} // namespace

TEST(SpectrogramImage, AToneLiesAtItsFrequencyAcrossTheImage)
{
    MAudioSample s;
    Tone(s, 1000.0, 48000);
    MBitmap b(MSize{40, 200});
    SpectrogramImageJob job;
    job.dbFloor = -80.0;
    job.dbTop = 0.0;
    RenderSampleSpectrogram(job, s, b);
    EXPECT_GE(job.tasks.size(), 1u);
    const double position = std::log10(1000.0 / 20.0) / 3.0; // on the 20 Hz .. 20 kHz axis
    // Row 0 is the top, so the position is counted from the bottom: log10(50) / 3 is about 0.566,
    // 0.566 x 200 gives 113, and 199 - 113 = 86.
    const int32_t expected = 200 - 1 - int32_t(position * 200);
    for (int32_t column : {5, 20, 35})
        EXPECT_NEAR(BrightestRow(b, column), expected, 2) << column;

    // Vertical: time bottom to top, frequency left to right.
    job.vertical = true;
    // Frequency now runs along the width of 200, so the tone is searched along one row and
    // expected at column 113, without the flip.
    MBitmap v(MSize{200, 30});
    RenderSampleSpectrogram(job, s, v);
    int32_t best = 0, value = -1;
    for (int32_t x = 0; x < 200; ++x)
    {
        const MColor c = v.Pixel(x, 15);
        if (c.r + c.g + c.b + c.a > value)
        {
            value = c.r + c.g + c.b + c.a;
            best = x;
        }
    }
    EXPECT_NEAR(best, int32_t(position * 200), 2);
}

TEST(SpectrogramImage, TasksShareTheColumnsAndTheEdgesAreSilent)
{
    MAudioSample s;
    Tone(s, 440.0, 24000);
    for (uint32_t hardware : {2u, 16u})
    {
        SpectrogramImageJob job;
        job.hardwareThreads = hardware;
        MBitmap b(MSize{7, 50});
        RenderSampleSpectrogram(job, s, b);
        // One task fewer than the hardware threads: 2 give 1 and 16 give 15. The picture has 7
        // columns, so there may be more tasks than columns.
        EXPECT_EQ(job.tasks.size(), hardware == 2 ? 1u : 15u);
    }
    // One column shows the first sample, whose window is half before the sample: still the
    // tone's row, weaker than in the middle.
    SpectrogramImageJob job;
    job.dbFloor = -80.0;
    MBitmap one(MSize{1, 100});
    RenderSampleSpectrogram(job, s, one);
    MBitmap wide(MSize{3, 100});
    RenderSampleSpectrogram(job, s, wide);
    // The middle of three columns lies well inside the sample, where the window is full, and
    // serves as the reference.
    const int32_t row = BrightestRow(wide, 1);
    EXPECT_NEAR(BrightestRow(one, 0), row, 2);
    const MColor edge = one.Pixel(0, row), middle = wide.Pixel(1, row);
    EXPECT_LE(edge.r + edge.g + edge.b, middle.r + middle.g + middle.b);
}

TEST(SpectrogramImage, PaletteEndsAndFailures)
{
    MAudioSample silence;
    silence.SetFormat(1, 48000.0, 10000, true);
    MBitmap b(MSize{10, 20});
    SpectrogramImageJob job;
    job.dbFloor = -60.0;
    job.dbTop = -80.0; // not above the floor: the top becomes floor + 1
    RenderSampleSpectrogram(job, silence, b);
    EXPECT_EQ(b.Pixel(5, 10), job.palette[0]) << "at or below the floor";
    MAudioSample loud;
    Tone(loud, 1000.0, 10000, 1.0f);
    // With a top of -190 dB even the faint spread of the tone counts as loud, so row 0, far from
    // 1000 Hz, reaches the last palette colour.
    job.dbFloor = -200.0;
    job.dbTop = -190.0;
    RenderSampleSpectrogram(job, loud, b);
    EXPECT_EQ(b.Pixel(5, 0), job.palette[4]) << "at or above the top";

    MAudioSample empty;
    // Filled with a visible colour first, so the zeros found afterwards must have been written by
    // the call.
    b.Fill(MColor::FromRGBA(1, 2, 3, 4));
    RenderSampleSpectrogram(job, empty, b);
    EXPECT_EQ(b.Pixel(0, 0), (MColor{0, 0, 0, 0})) << "an empty sample clears the picture";
    // A bitmap without a size is refused even though the job and the sample are usable.
    MBitmap none;
    EXPECT_THROW(RenderSampleSpectrogram(job, loud, none), MException);
}
