// An analyzer item of the layout as the editor paints it: the layers and looks stored in the
// item's settings (the averaging kinds, line widths, colours, the comparison spectrum and the
// sonogram) are what reaches the screen, and the audio side feeding them neither allocates nor
// waits.

#include "EditorFixture.h"

#include "audio/analysis/MSpectrumAnalyzer.h"
#include "core/encoding/MBase64.h"
#include "graphics/drawer/MDrawerToMBitmap.h"
#include "graphics/raster/MBitmap.h"
#include "gui/editor/MEditorAnalysis.h"
#include "gui/editor/MEditorRender.h"
#include "support/AllocationCounter.h"
#include "support/GoldenImage.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <thread>
#include <vector>

using namespace editortest;

namespace
{
constexpr MAnalyzerColor kGreen{0, 255, 0, 255}, kRed{0, 0, 255, 255}, kMagenta{255, 0, 255, 255};

bool Near(MColor c, MAnalyzerColor to)
{
    const auto close = [](uint8_t a, uint8_t b) { return std::abs(int32_t(a) - int32_t(b)) < 40; };
    return close(c.r, to.red) && close(c.g, to.green) && close(c.b, to.blue);
}

// The analyzer settings an item stores, as the item's Base64 text.
std::string StoredSettings(const std::function<void(MSpectrumAnalyzer&)>& change)
{
    MSpectrumAnalyzer stored;
    change(stored);
    MXMLItem tree;
    stored.Store(MStoreContext{MStoreContext::Save, &tree});
    MMemoryStream bytes;
    tree.Save(bytes, true);
    return Str(MBase64::EncodeStream(bytes, true, true));
}
} // namespace

// The software drawer, noting the widest spectrum line of a colour (it draws every line one
// pixel wide; the width is the look's, which the OpenGL drawer shows).
class LineRecorder : public MDrawerToMBitmap
{
public:
    LineRecorder(MBitmap* target, MAnalyzerColor colour) : MDrawerToMBitmap(target), m_colour(colour) {}
    void PaintHorizontalPolyLine(MPointFArray& points, const MPen& pen, MPoint offset) override
    {
        if (Near(pen.colour, m_colour))
            widest = std::max(widest, pen.width);
        MDrawerToMBitmap::PaintHorizontalPolyLine(points, pen, offset);
    }
    int32_t widest = 0;

private:
    MAnalyzerColor m_colour;
};

struct Painted
{
    int32_t pixels = 0;    // near the colour
    int32_t lineWidth = 0; // of the widest spectrum line in the colour
};

class EditorAnalyzerTest : public EditorTest
{
protected:
    // The editor with one analyzer item of these settings, fed a second of a 1 kHz tone on the
    // audio thread, refreshed by its timer and painted.
    Painted Paint(const std::string& settings, MAnalyzerColor colour, MBitmap* kept = nullptr)
    {
        const std::string layout =
            R"(<plugin><control type="analyzer" source="2" pos="0,0" size="400,200">)" + settings +
            "</control></plugin>";
        EXPECT_EQ(Build(layout), "");
        MPluginEditor& editor = Editor();
        EXPECT_EQ(editor.GetAnalyzers().size(), 1u);
        MBitmap picture;
        // The first paint lays out and sizes the sonogram's rows; spectra after it become rows.
        MRenderEditor(editor, picture);
        Feed(100);
        editor.Refresh();
        picture.Fill(MColor::FromRGBA(0, 0, 0, 255));
        LineRecorder drawer(&picture, colour);
        MPaintEditorTree(editor, drawer);
        Painted painted;
        painted.lineWidth = drawer.widest;
        for (int32_t y = 0; y < picture.GetHeight(); ++y)
            for (int32_t x = 0; x < picture.GetWidth(); ++x)
                painted.pixels += Near(picture.Pixel(x, y), colour) ? 1 : 0;
        if (kept)
            kept->Swap(picture);
        return painted;
    }

    void Feed(int32_t blocks)
    {
        MAnalyzerHooks& hooks = plugin->GetDefinition().analyzerHooks;
        const int32_t n = 512;
        std::vector<float> tone(size_t(2 * n));
        float* channels[2] = {tone.data(), tone.data() + n};
        int64_t allocations = 0, waits = 0;
        std::thread audio([&] {
            thrumwell::test::AllocationCounter counter;
            for (int32_t b = 0; b < blocks; ++b)
            {
                for (int32_t i = 0; i < n; ++i)
                    tone[size_t(i)] = tone[size_t(n + i)] =
                        float(0.5 * std::sin(2 * M_PI * 1000.0 * (b * n + i) / 48000.0));
                hooks.Feed(2, channels, n, 2);
            }
            allocations = counter.Allocations();
            waits = counter.Waits();
        });
        audio.join();
        if (thrumwell::test::AllocationCountingAvailable())
        {
            EXPECT_EQ(allocations, 0) << "the audio thread allocated";
            EXPECT_EQ(waits, 0) << "the audio thread waited";
        }
    }
};

TEST_F(EditorAnalyzerTest, TheStoredLayersAndLooksAreWhatIsPainted)
{
    // The peak hold alone, in green and with its line width; nothing green without it.
    const auto peakHold = [](MSpectrumAnalyzer& a) {
        a.layerSwitches[0] = false;
        a.layerSwitches[3] = true;
        a.looks[3].colors[1] = kGreen;
        a.looks[3].fill = 0;
        a.looks[3].lineWidth = 3;
    };
    const Painted held = Paint(StoredSettings(peakHold), kGreen);
    EXPECT_GT(held.pixels, 100) << "a line across the plot";
    EXPECT_EQ(held.lineWidth, 3);
    EXPECT_EQ(
        Paint(StoredSettings([](MSpectrumAnalyzer& a) { a.looks[3].colors[1] = kGreen; }), kGreen).pixels, 0)
        << "the peak hold is off";

    // The moving average in its stored colour, filled.
    const Painted filled = Paint(StoredSettings([](MSpectrumAnalyzer& a) {
                                     a.looks[0].colors[1] = kGreen;
                                     a.looks[0].fill = 1;
                                     a.rainbowEnabled = false;
                                     a.alpha = 1;
                                 }),
                                 kGreen);
    EXPECT_GT(filled.pixels, 2 * held.pixels);

    // The comparison spectrum only with "ComparisonEnable".
    const auto compared = [](bool on) {
        return [on](MSpectrumAnalyzer& a) {
            a.comparisonEnable = on;
            std::fill(std::begin(a.comparison), std::end(a.comparison), 0.5f);
            a.comparisonLook.colors[0] = a.comparisonLook.colors[1] = kRed;
            a.comparisonLook.fill = 0;
        };
    };
    EXPECT_EQ(Paint(StoredSettings(compared(false)), kRed).pixels, 0);
    EXPECT_GT(Paint(StoredSettings(compared(true)), kRed).pixels, 100);

    // The sonogram only with its "Enabled", in its colours (the curve's colour strip, which
    // takes them too, is off).
    const auto sonogram = [](bool on) {
        return [on](MSpectrumAnalyzer& a) {
            a.sonogramEnabled = on;
            a.sonogramAlpha = 1;
            a.alpha = 1;
            a.looks[0].showColorValues = false;
            for (MAnalyzerColor& c : a.sonogramColors)
                c = kMagenta;
        };
    };
    EXPECT_EQ(Paint(StoredSettings(sonogram(false)), kMagenta).pixels, 0);
    EXPECT_GT(Paint(StoredSettings(sonogram(true)), kMagenta).pixels, 5000);
}

TEST_F(EditorAnalyzerTest, TheFrequencyAndLevelGridsAndTheAxisColoursAreWhatIsPainted)
{
    // No curve, so that the picture is the axes and grids alone.
    const auto axes = [](MAnalyzerColor axis, MAnalyzerColor grid) {
        return [=](MSpectrumAnalyzer& a) {
            std::fill(std::begin(a.layerSwitches), std::end(a.layerSwitches), false);
            a.resolutiondB = -90;
            a.axisColor = axis;
            a.gridColor = grid;
        };
    };
    EXPECT_EQ(Paint(StoredSettings(axes(MAnalyzerColor{}, MAnalyzerColor{})), kRed).pixels, 0);
    EXPECT_EQ(Paint(StoredSettings(axes(MAnalyzerColor{}, MAnalyzerColor{})), kMagenta).pixels, 0);
    EXPECT_GT(Paint(StoredSettings(axes(kMagenta, kRed)), kMagenta).pixels, 50)
        << "labels in the axis colour";
    MBitmap picture;
    EXPECT_GT(Paint(StoredSettings(axes(kMagenta, kRed)), kRed, &picture).pixels, 200) << "grid lines";
    thrumwell::test::ExpectMatchesGolden(picture, THRUMWELL_TEST_DATA "/gui/editor_analyzer_axes.png");
    {
        // The dB scale is on the right, in the room the graph leaves it; nothing on the left,
        // where the analyzer has no axis.
        const MEditorAnalyzerDisplay& shown = *Editor().GetAnalyzers()[0];
        const MRect g = shown.GetGraphArea();
        const MPoint at = shown.windowPosition;
        EXPECT_GE(shown.clientRect.right - g.right, 30) << "room for the right-hand labels";
        EXPECT_LE(g.left - shown.clientRect.left, 5) << "no room kept for left labels";
        const auto labelPixels = [&](int32_t from, int32_t to) {
            int32_t count = 0;
            for (int32_t y = at.y + g.top; y <= at.y + g.bottom; ++y)
                for (int32_t x = std::max(0, from); x <= to && x < picture.GetWidth(); ++x)
                    count += Near(picture.Pixel(x, y), kMagenta) ? 1 : 0;
            return count;
        };
        EXPECT_GT(labelPixels(at.x + g.right + 3, at.x + shown.clientRect.right), 20) << "dB labels";
        EXPECT_EQ(labelPixels(at.x, at.x + g.left - 3), 0) << "no 0..100 % labels";
    }

    // The X axis is the frequency grid: 1 kHz sits at log10(1000 / 20) / 3 of it.
    MEditorAnalyzerDisplay& display = *Editor().GetAnalyzers()[0];
    ASSERT_EQ(display.gridX, display.layers.frequencyGrid.get());
    bool kilohertz = false;
    for (const MGraphGrid::MarkInfo& mark : display.layers.frequencyGrid->GetMarks())
        kilohertz = kilohertz || std::abs(mark.value - std::log10(50.0) / 3) < 1e-9;
    EXPECT_TRUE(kilohertz);

    // The editor's analyzer has its second value axis follow "ResolutiondB" (flag 0x20).
    const auto levels = [&] {
        std::vector<std::string> texts;
        for (const MGraphGrid::MarkInfo& mark : display.layers.levelGrid.GetMarks())
            texts.push_back(Str(mark.text));
        return texts;
    };
    EXPECT_EQ(display.gridY, nullptr);
    EXPECT_EQ(display.gridY2, &display.layers.levelGrid);
    EXPECT_EQ(display.axisY2Min, -90.0);
    EXPECT_EQ(display.axisY2Max, 0.0);
    ASSERT_FALSE(levels().empty());
    EXPECT_EQ(levels().front(), "-90 dB");
    EXPECT_EQ(levels().back(), "0 dB");

    // A new floor rebuilds the grid; with flag 0x10 the first value axis follows too.
    display.analyzer.resolutiondB = -60;
    display.analyzer.capabilities |= MSpectrumAnalyzer::kFirstAxisFollowsResolution;
    display.analyzer.RefreshDisplays();
    EXPECT_EQ(display.gridY, &display.layers.levelGrid);
    EXPECT_EQ(display.axisYMin, -60.0);
    EXPECT_EQ(display.axisY2Min, -60.0);
    EXPECT_EQ(levels().front(), "-60 dB");
}
