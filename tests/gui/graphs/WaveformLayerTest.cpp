// The waveform layer: the cached picture and when it is rendered again, the X view, the
// channel choice, the default channel colours and the length text.
#include "GraphFixture.h"

#include "audio/sample/MAudioSample.h"
#include "gui/controls/scrolling/MZoomer.h"
#include "gui/graphs/layers/MGraphWaveformLayer.h"
#include "support/TextAndStreams.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace thrumwell::test;

namespace
{
class WaveformTest : public GraphTest
{
protected:
    void SetUp() override
    {
        GraphTest::SetUp();
        MakeEditor(MSize{300, 160});
        editor->HideZoomersAndAxes();
        editor->optionsA |= MGraphEditor::ZoomX; // the X view is still zoomable
        Layout();
        // Channel 0: silent first half, full scale second half; channel 1 the other way round.
        sample.SetFormat(2, 1000.0, 1000, true);
        for (int32_t i = 0; i < 1000; ++i)
        {
            const float loud = (i & 1) ? 1.0f : -1.0f;
            sample.GetChannel(0)[i] = i < 500 ? 0.0f : loud;
            sample.GetChannel(1)[i] = i < 500 ? loud : 0.0f;
        }
    }
    MAudioSample sample;
};
} // namespace

TEST_F(WaveformTest, RendersOnlyWhenTheViewTheSizeOrTheContentChange)
{
    MGraphWaveformLayer layer;
    editor->AddGraph(&layer, false);
    Paint();
    EXPECT_EQ(layer.renders, 0) << "no sample: nothing drawn, nothing rendered";
    layer.sample = &sample;
    Paint();
    EXPECT_EQ(layer.renders, 1);
    Paint();
    EXPECT_EQ(layer.renders, 1) << "an unchanged repaint only stretches the picture";
    layer.options |= MGraphWaveformLayer::Dirty;
    Paint();
    EXPECT_EQ(layer.renders, 2);
    editor->GetZoomerX()->SetView(0.0, 1.0, 0.5, 0.5, false);
    editor->OnZoomerChanged();
    Paint();
    EXPECT_EQ(layer.renders, 3) << "a view change";
}

TEST_F(WaveformTest, TheXViewChoosesTheSamplesAndTheChannelTheBuffer)
{
    MGraphWaveformLayer layer;
    layer.sample = &sample;
    layer.channel = 0;
    editor->AddGraph(&layer, false);
    const MRect g = editor->GetGraphArea();
    Paint();
    const MBitmap& full = layer.image;
    auto column = [](const MBitmap& b, int32_t x)
    {
        int32_t n = 0;
        for (int32_t y = 0; y < b.GetHeight(); ++y)
            n += b.Pixel(x, y).a != 0 ? 1 : 0;
        return n;
    };
    EXPECT_LE(column(full, 10), 3) << "silent start";
    EXPECT_GT(column(full, full.GetWidth() - 10), full.GetHeight() - 3) << "loud end";
    // The second half only: samples 500 to 999, loud everywhere.
    editor->GetZoomerX()->SetView(0.0, 1.0, 0.5, 0.5, false);
    editor->OnZoomerChanged();
    Paint();
    EXPECT_GT(column(layer.image, 10), layer.image.GetHeight() - 3);
    EXPECT_EQ(layer.image.GetWidth(), g.right - g.left + 1);

    layer.channel = 2; // a stereo sample has no third channel
    layer.options |= MGraphWaveformLayer::Dirty;
    Paint();
    EXPECT_EQ(layer.image.GetWidth(), 0) << "the picture is released";
}

TEST_F(WaveformTest, DefaultColoursAndTheLengthText)
{
    MGraphWaveformLayer layer;
    layer.sample = &sample;
    editor->AddGraph(&layer, false);
    Paint();
    const MBitmap& b = layer.image;
    const MColor first = b.Pixel(b.GetWidth() - 10, b.GetHeight() / 4); // channel 0 alone
    const MColor second = b.Pixel(10, b.GetHeight() / 4);                // channel 1 alone
    EXPECT_GT(first.r, 2 * std::max(first.g, first.b)) << "a red";
    EXPECT_GT(second.g, 2 * std::max(second.r, second.b)) << "a green";
    EXPECT_GE(std::max({first.r, first.g, first.b}), 64);

    struct Case
    {
        int32_t length;
        double rate;
        const char* text;
    };
    for (const Case& c : {Case{96000, 48000.0, "2.000"}, Case{1234, 1000.0, "1.234"}, Case{1000, 0.0, ""},
                          Case{1000, -5.0, ""}})
    {
        MAudioSample s;
        s.SetFormat(1, 48000.0, c.length, true);
        s.SetSampleRate(c.rate);
        EXPECT_EQ(Str(MGraphWaveformLayer::FormatLength(s)), c.text) << c.length << " at " << c.rate;
    }
    layer.options |= MGraphWaveformLayer::ShowLength;
    Paint(); // a length text on top of the picture, no crash with a sample rate of 0 either
    sample.SetSampleRate(0.0);
    Paint();
}

TEST_F(WaveformTest, TheSpectrogramModeShowsTheSpectraOverTime)
{
    // Silence, then a 1 kHz tone: the tone's row lights up in the second half only.
    MAudioSample tone;
    const int32_t n = 48000;
    tone.SetFormat(1, 48000.0, n, true);
    for (int32_t i = 0; i < n; ++i)
        tone.GetChannel(0)[i] = i < n / 2 ? 0.0f : float(0.5 * std::sin(2 * M_PI * 1000.0 * i / 48000.0));
    MGraphWaveformLayer layer;
    layer.sample = &tone;
    layer.options |= MGraphWaveformLayer::Spectrogram;
    layer.levelLow = -100;
    layer.levelHigh = 0;
    editor->AddGraph(&layer, false);
    Paint();
    ASSERT_EQ(layer.renders, 1);
    const MBitmap& image = layer.image;
    const int32_t h = image.GetHeight(), w = image.GetWidth();
    ASSERT_GT(h, 20);
    // 1 kHz sits at log10(1000 / 20) / 3 of the frequency axis, low frequencies at the bottom.
    const int32_t row = h - 1 - int32_t(std::log10(1000.0 / 20.0) / 3.0 * h);
    const int32_t low = h - 1 - int32_t(std::log10(100.0 / 20.0) / 3.0 * h);
    // Three quarters in: the tone's steady part, away from its start and the sample's end.
    const MColor lit = image.Pixel(3 * w / 4, row), quiet = image.Pixel(w / 4, row),
                 away = image.Pixel(3 * w / 4, low);
    EXPECT_EQ(quiet.a, 0) << "silence is the palette's first colour";
    EXPECT_GE(lit.a, 254) << "a palette colour past the first (mixed in 256ths)";
    EXPECT_GT(int32_t(lit.r) + lit.g + lit.b, int32_t(away.r) + away.g + away.b + 200)
        << "the tone's row is the bright one";
}
