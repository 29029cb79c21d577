// The waveform picture: its two forms (spans and lines) and where each switches, continuity,
// the scales, the mixing of channels and the failures.
#include "audio/analysis/MWaveformImage.h"
#include "audio/sample/MAudioSample.h"
#include "core/errors/MException.h"
#include "graphics/raster/MBitmap.h"
#include "support/TextAndStreams.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
const MColor kRed = MColor::FromRGBA(255, 0, 0, 255);
const MColor kBlue = MColor::FromRGBA(0, 0, 255, 255);

void Fill(MAudioSample& sample, int32_t channels, int32_t length, float (*f)(int32_t, int32_t))
{
    sample.SetFormat(channels, 48000.0, length, true);
    for (int32_t c = 0; c < channels; ++c)
        for (int32_t i = 0; i < length; ++i)
            sample.GetChannel(c)[i] = f(c, i);
}

int32_t Covered(const MBitmap& b, int32_t x)
{
    int32_t n = 0;
    for (int32_t y = 0; y < b.GetHeight(); ++y)
        n += b.Pixel(x, y).a != 0 ? 1 : 0;
    return n;
}

MBitmap Blank(int32_t w, int32_t h)
{
    MBitmap b(MSize{w, h});
    b.Fill(MColor::FromRGBA(0, 0, 0, 0));
    return b;
}
} // namespace

TEST(WaveformImage, FailuresAndEmptySamples)
{
    MAudioSample sample;
    Fill(sample, 1, 10, [](int32_t, int32_t) { return 0.5f; });
    MBitmap none;
    try
    {
        DrawWaveformImage(sample, none, false, 0, 9, -1, 1, kRed, kBlue, 0);
        FAIL() << "no throw";
    }
    catch (const MException& e)
    {
        EXPECT_EQ(thrumwell::test::Str(e.GetMessage()), "Bitmap is not initialized.");
    }
    MAudioSample empty;
    MBitmap b = Blank(20, 10);
    DrawWaveformImage(empty, b, false, 0, 100, -1, 1, kRed, kBlue, 0);
    for (int32_t x = 0; x < 20; ++x)
        EXPECT_EQ(Covered(b, x), 0);
}

TEST(WaveformImage, SpansFromMoreSamplesThanPixelsLinesFromFewer)
{
    // A silent channel in the span form: one row at the middle, included by continuity.
    MAudioSample silent;
    Fill(silent, 1, 101, [](int32_t, int32_t) { return 0.0f; });
    MBitmap spans = Blank(100, 41);
    DrawWaveformImage(silent, spans, false, 0, 100, -1, 1, kRed, kBlue, 0);
    for (int32_t x : {0, 50, 99})
    {
        EXPECT_EQ(Covered(spans, x), 1) << x;
        EXPECT_NE(spans.Pixel(x, 20).a, 0) << x;
    }
    EXPECT_EQ(spans.Pixel(10, 20).a, 255) << "opaque colour, alpha raised to at least 240";

    // Exactly P samples use the line form; one line for one sample across the whole width.
    MAudioSample ramp;
    Fill(ramp, 1, 100, [](int32_t, int32_t i) { return float(i) / 99.0f * 2.0f - 1.0f; });
    MBitmap lines = Blank(100, 41);
    DrawWaveformImage(ramp, lines, false, 0, 99, -1, 1, kRed, kBlue, 0);
    EXPECT_NE(lines.Pixel(50, 20).a, 0);
    EXPECT_LE(Covered(lines, 50), 3) << "an anti-aliased line, not spans";
    MBitmap single = Blank(50, 21);
    DrawWaveformImage(ramp, single, false, 30, 30, -1, 1, kRed, kBlue, 0);
    for (int32_t x = 0; x < 50; x += 7)
        EXPECT_GT(Covered(single, x), 0) << x;
}

TEST(WaveformImage, ScalesAndChannelMixing)
{
    // Scale 3 on +-0.5: every span crosses zero and fills from pos(ln 0.5 x 0.10857 + 1) down.
    MAudioSample square;
    Fill(square, 1, 400, [](int32_t, int32_t i) { return (i & 1) ? 0.5f : -0.5f; });
    MBitmap b = Blank(100, 100);
    DrawWaveformImage(square, b, false, 0, 399, 0.0, 1.0, kRed, kBlue, 3);
    const int32_t top = int32_t(std::trunc((1.0 - (std::log(0.5) * 0.10857362047581297 + 1.0)) * 100.0));
    EXPECT_EQ(b.Pixel(40, top - 1).a, 0);
    EXPECT_NE(b.Pixel(40, top).a, 0);
    EXPECT_NE(b.Pixel(40, 99).a, 0);
    EXPECT_NEAR(WaveformScaleDecibel80(1e-4), 0.0, 1e-6);
    EXPECT_EQ(WaveformScaleDecibel80(1e-5), 0.0);
    EXPECT_NEAR(WaveformScaleDecibel120(1.0), 1.0, 1e-12);
    EXPECT_NEAR(WaveformScaleDecibel120(1e-6), 0.0, 1e-6);

    // Two opaque channels over the same pixels end as their average.
    MAudioSample stereo;
    Fill(stereo, 2, 1000, [](int32_t, int32_t i) { return (i & 1) ? 0.8f : -0.8f; });
    MBitmap mixed = Blank(100, 50);
    DrawWaveformImage(stereo, mixed, false, 0, 999, -1, 1, kRed, kBlue, 0);
    const MColor p = mixed.Pixel(30, 25);
    EXPECT_EQ(p.r, 127);
    EXPECT_EQ(p.b, 127);
    EXPECT_GE(p.a, 240);

    // Vertical: time runs from the bottom up.
    MAudioSample half;
    Fill(half, 1, 200, [](int32_t, int32_t i) { return i < 100 ? 0.0f : (i & 1) ? 1.0f : -1.0f; });
    MBitmap tall = Blank(21, 100);
    DrawWaveformImage(half, tall, true, 0, 199, -1, 1, kRed, kBlue, 0);
    EXPECT_NE(tall.Pixel(10, 90).a, 0);
    EXPECT_EQ(tall.Pixel(2, 90).a, 0) << "the silent start at the bottom is a thin line";
    EXPECT_NE(tall.Pixel(2, 10).a, 0) << "full scale at the top spans the width";
}
