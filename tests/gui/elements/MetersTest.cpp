// The meter views: the glow of the write position, a display's colour under a light and a dark
// reference, and the bar panel (one bar for a mono source, eight at most, hidden inactive bars,
// a twelve-channel source that never writes past the eight bars).

#include "ElementsFixture.h"
#include "graphics/drawer/MDrawerToMBitmap.h"
#include "support/GoldenImage.h"

#include "gui/controls/buttons/MButton.h"
#include "gui/controls/lists/MListItem.h"
#include "gui/controls/menus/MPopupMenuList.h"
#include "gui/elements/meters/MMeterViews.h"
#include "gui/graphs/bars/MBarIndicator.h"
#include "gui/graphs/editor/MGraphEditor.h"
#include "gui/graphs/layers/MGraphValueMarker.h"
#include "modulation/modulators/MLevelMeterSet.h"
#include "modulation/modulators/MMeterSource.h"
#include "storage/settings/MXMLItem.h"

using namespace thrumwell::test;

namespace
{

MColor C(int r, int g, int b, int a = 255)
{
    return MColor::FromRGBA(uint8_t(r), uint8_t(g), uint8_t(b), uint8_t(a));
}

// A meter with the given channels holding the given squared levels.
struct Source
{
    explicit Source(int32_t channels)
    {
        meter.Setup(channels, 48000.0);
        for (int32_t i = 0; i < channels; ++i)
        {
            meter.peaks[size_t(i)].squared = double(i + 1) * double(i + 1) / 256.0; // level (i + 1) / 16
            meter.peaks[size_t(i)].maximum = double(i + 2) / 16.0;
        }
        display.meter = &meter;
    }
    MLinearPeakMeter meter;
    MMeterDisplay display;
};

} // namespace

TEST(MeterColours, TheBrightestChannelFollowsTheReference)
{
    struct Case
    {
        MColor own, reference, expected;
    };
    for (Case c :
         {Case{C(200, 100, 50), C(60, 10, 0), C(128, 64, 32)},
          Case{C(200, 100, 50), C(0, 220, 30), C(220, 110, 55)},
          Case{C(0, 0, 0), C(220, 220, 220), C(220, 220, 220)}, Case{C(0, 0, 0), C(50, 50, 50), C(0, 0, 0)},
          Case{C(100, 50, 10, 77), C(30, 30, 30), C(100, 50, 10, 77)}})
        EXPECT_EQ(MMeterLayerColour(c.own, c.reference).Word(), c.expected.Word());
}

TEST(MeterColours, TheGlowUsesTheStyleColourUnlessTheLayerHasItsOwn)
{
    MGraphPositionLayer layer;
    MColor colour;
    uint8_t end = 0;
    layer.GlowColour(C(10, 20, 30, 255), colour, end);
    EXPECT_EQ(colour.Word(), C(10, 20, 30, 255).Word());
    EXPECT_EQ(end, 120); // (255 + 1) * 120 / 256
    layer.alphaScale = 0.0f;
    layer.GlowColour(C(10, 20, 30, 255), colour, end);
    EXPECT_EQ(end, 0); // effective alpha 1: fully transparent at both ends
    layer.alphaScale = 1.0f;
    layer.ownColor = C(255, 0, 0, 128);
    layer.GlowColour(C(10, 20, 30, 200), colour, end);
    EXPECT_EQ(colour.Word(), C(255, 0, 0, 128).Word());
    EXPECT_EQ(end, ((129 * 200 >> 8) + 1) * 120 / 256);
}

TEST(MeterColours, TheLayerFollowsTheDisplayAndTheSetsSwitch)
{
    MLevelMeterSet set;
    MMeterDisplay display;
    display.colour = 0x80112233;
    display.alpha = 0.5;
    MGraphPositionLayer layer;
    MUpdateMeterLayer(display, set, nullptr, layer);
    EXPECT_TRUE(layer.HasLayerFlag(MGraphLayer::LayerVisible));
    EXPECT_EQ(layer.ownColor.Word(), 0x80112233u);
    EXPECT_FLOAT_EQ(layer.alphaScale, 0.5f);
    display.visible = false;
    MUpdateMeterLayer(display, set, nullptr, layer);
    EXPECT_FALSE(layer.HasLayerFlag(MGraphLayer::LayerVisible));
    display.visible = true;
    set.Enabled = false;
    MUpdateMeterLayer(display, set, nullptr, layer);
    EXPECT_FALSE(layer.HasLayerFlag(MGraphLayer::LayerVisible));
}

class MeterBarTest : public ElementsTest
{};

TEST_F(MeterBarTest, AttachedLayersLeaveTheirEditorAndLooseOnesTouchNothing)
{
    auto* editor = new MGraphEditor(owner, MString("Graph"));
    auto* layer = new MGraphPositionLayer();
    editor->AddGraph(layer, false);
    ASSERT_EQ(editor->GetLayers().size(), 1u);
    delete layer;
    EXPECT_TRUE(editor->GetLayers().empty());
    delete new MGraphPositionLayer();
}

TEST_F(MeterBarTest, TheSetsViewBindsItsGuidesAndLeavesTheEditorWhole)
{
    MLevelMeterSet set;
    auto* editor = new MGraphEditor(owner, MString("Graph"));
    {
        MLevelMeterSetView view(set);
        view.Attach(*editor);
        EXPECT_EQ(editor->GetLayers().size(), 5u);
        for (int32_t i = 0; i < 4; ++i)
        {
            EXPECT_EQ(view.GetGuide(i).value, &set.guides[i]);
            EXPECT_FLOAT_EQ(view.GetGuide(i).alphaScale, 0.9f);
            EXPECT_EQ(set.guides[i], 1.0);
        }
        EXPECT_EQ(view.GetPositionLayer().layerFlags, 0x73);
        EXPECT_EQ(view.GetPositionLayer().ownColor.Word(), 0x00FFFFFFu);
    }
    EXPECT_TRUE(editor->GetLayers().empty());
}

TEST_F(MeterBarTest, BarsPerSourceAndActiveChannels)
{
    Source mono(1);
    MMeterBarDisplay one(MString("Level"), mono.display);
    one.CreatePanel(owner);
    EXPECT_EQ(one.GetBars().size(), 1u);
    ASSERT_NE(one.GetValueButton(), nullptr);

    Source eight(8);
    MMeterBarDisplay bars(MString(), eight.display);
    bars.CreatePanel(owner);
    ASSERT_EQ(bars.GetBars().size(), 8u);
    EXPECT_EQ(Str(bars.GetBars()[7]->GetId()), "Channel7");
    bars.SetActiveChannels(3);
    for (size_t i = 0; i < 8; ++i)
        EXPECT_EQ(bars.GetBars()[i]->Is(MControl::Visible), i < 3) << i;
    EXPECT_EQ(bars.GetPanel()->layoutRatioX, 150);
    bars.SetActiveChannels(1);
    EXPECT_EQ(bars.GetPanel()->layoutRatioX, 100);

    // One button per bar: no value button.
    MMeterBarDisplay perBar(MString(), eight.display);
    perBar.barFlags = MMeterBarDisplay::ValueButton | MMeterBarDisplay::ButtonPerBar;
    perBar.CreatePanel(owner);
    EXPECT_EQ(perBar.GetValueButton(), nullptr);
    EXPECT_NE(perBar.GetBars()[0]->GetTextButton(), nullptr);
}

TEST_F(MeterBarTest, ATwelveChannelSourceDrivesEightBarsAndNoMore)
{
    Source twelve(12);
    MMeterBarDisplay bars(MString(), twelve.display);
    bars.barFlags = MMeterBarDisplay::ButtonPerBar;
    bars.CreatePanel(owner);
    bars.SetActiveChannels(12);
    bars.UpdateValues();
    ASSERT_EQ(bars.GetBars().size(), 8u);
    for (int32_t i = 0; i < 8; ++i)
    {
        EXPECT_DOUBLE_EQ(*bars.GetMarker(i)->toValue, (i + 1) / 16.0) << i;
        EXPECT_FALSE(bars.GetBars()[size_t(i)]->GetTextButton()->GetCaptionRef().GetText().IsEmpty());
    }
    // Mono: the value and its maximum go to channel 0, the text to the value button.
    Source mono(1);
    MMeterBarDisplay one(MString(), mono.display);
    one.CreatePanel(owner);
    one.UpdateValues();
    EXPECT_DOUBLE_EQ(*one.GetMarker(0)->toValue, 1 / 16.0);
    EXPECT_EQ(Str(one.GetValueButton()->GetCaptionRef().GetText()), "0.06");
    mono.display.displayMaximum = true;
    one.UpdateValues();
    EXPECT_EQ(Str(one.GetValueButton()->GetCaptionRef().GetText()), "0.12"); // 0.125, half to even
    one.GetValueButton()->Click(MPoint{});                                   // no group: only this meter
    Deliver();
    EXPECT_EQ(mono.meter.GetMaximum(0), 0.0);
    MLevelMeterSet set;
    twelve.display.set = &set;
    set.AddSource(new MLinearPeakMeter());
    set.sources[0]->Setup(1, 48000.0);
    set.sources[0]->peaks[0].maximum = 0.5;
    bars.ResetMeters(false); // without Ctrl: every meter of the set
    EXPECT_EQ(set.sources[0]->GetMaximum(0), 0.0);
    EXPECT_EQ(twelve.meter.GetMaximum(0), 2 / 16.0); // not one of the set's
    twelve.display.set = nullptr;
}

// A right click on a meter's bar opens its menu with "Maximum value"; choosing it makes the
// value text show the maximum since the last reset (and back), and the item saves the choice.
// A display without a meter opens no menu.
TEST_F(MeterBarTest, TheMaximumValueChoiceOfTheRightClickMenuSwitchesWhatTheMeterShows)
{
    Source mono(1);
    MMeterBarDisplay meter(MString("Level"), mono.display);
    owner->SetClientControl(meter.CreatePanel(owner));
    owner->UpdateLayout();
    meter.UpdateValues();
    ASSERT_EQ(Str(meter.GetValueButton()->GetCaptionRef().GetText()), "0.06");
    MBarIndicator* bar = meter.GetBars()[0];
    const auto rightClick = [&] {
        const int32_t x = bar->windowPosition.x + bar->size.width / 2;
        const int32_t y = bar->windowPosition.y + bar->size.height / 2;
        system->InjectMove(owner, x, y);
        system->InjectButton(owner, 1, true, x, y);
        system->InjectButton(owner, 1, false, x, y);
        system->Pump();
        Deliver();
    };
    struct Step
    {
        const char* text; // the value text after the choice
        bool displayMaximum;
    } steps[] = {{"0.12", true}, {"0.06", false}};
    for (const Step& s : steps)
    {
        rightClick();
        ASSERT_NE(meter.GetMenu(), nullptr);
        ASSERT_EQ(meter.GetMenu()->GetCount(), 1);
        EXPECT_EQ(meter.GetMenu()->GetMenuItem(0)->GetValue(), MMeterBarDisplay::kMaximumCommand);
        meter.GetMenu()->Choose(0);
        Deliver();
        EXPECT_EQ(mono.display.displayMaximum, s.displayMaximum);
        EXPECT_EQ(Str(meter.GetValueButton()->GetCaptionRef().GetText()), s.text);
    }
    EXPECT_FALSE(meter.OnCommand(999));

    mono.display.displayMaximum = true;
    MXMLItem saved(MString("Item"));
    mono.display.Store(MStoreContext{MStoreContext::Save, &saved}, false);
    EXPECT_NE(saved.FindAttribute(MXMLKey(MString("DisplayMaximum"))), nullptr);

    MMeterDisplay empty;
    MMeterBarDisplay none(MString(), empty);
    none.CreatePanel(owner);
    none.OpenMenu(nullptr);
    EXPECT_EQ(none.GetMenu(), nullptr);
}

// A set's panel is the set's view while it lives: one bar display per meter-bar item; the
// set's periodic update brings the meters' values to the bars while the panel is shown, and
// a hidden panel stops the feeds (the source's meter takes nothing), until it shows again.
// The set's mode switches between the bars and the time graph.
TEST_F(MeterBarTest, TheSetsPanelIsItsViewAndShowsItsMetersWhileShown)
{
    MLevelMeterSet set;
    MLinearMeterSource source;
    source.Create(MString("Level"), MString("Trace"));
    source.Attach(set);
    set.live = true;
    set.SetChannels(1, 48000);
    auto* panel = new MLevelMeterSetPanel(owner, MString("Meters"), set);
    owner->SetClientControl(panel);
    owner->UpdateLayout();
    ASSERT_EQ(panel->GetBarDisplayCount(), 1);
    MMeterBarDisplay& bars = panel->GetBarDisplay(0);
    const auto text = [&] { return Str(bars.GetValueButton()->GetCaptionRef().GetText()); };

    set.ProcessUpdate();
    ASSERT_TRUE(source.IsLive());
    source.FeedConstant(0, 0.5f, 480);
    set.ProcessUpdate();
    EXPECT_EQ(text(), "0.50");
    EXPECT_EQ(set.layers[0]->updates, 2);

    panel->SetVisible(false);
    set.ProcessUpdate();
    EXPECT_FALSE(source.IsLive());
    source.FeedConstant(0, 0.9f, 480);
    EXPECT_NEAR(source.meter->GetMaximum(0), 0.5, 1e-6) << "a hidden view's meter takes nothing";
    panel->SetVisible(true);
    set.ProcessUpdate();
    EXPECT_TRUE(source.IsLive());

    // The set's trace makes a time graph with the glow and the four guides; the mode shows the
    // graph in place of the bars, and the bars then take no values.
    MGraphEditor* graph = panel->GetTimeGraph();
    ASSERT_NE(graph, nullptr);
    EXPECT_EQ(graph->GetLayers().size(), 6u); // the trace, the glow, the four guides
    EXPECT_FALSE(graph->Is(MControl::Visible));
    EXPECT_TRUE(bars.GetPanel()->Is(MControl::Visible));
    *set.mode = 1;
    set.ProcessUpdate();
    EXPECT_TRUE(graph->Is(MControl::Visible));
    EXPECT_FALSE(bars.GetPanel()->Is(MControl::Visible));
    EXPECT_FALSE(set.WantsValues(*set.layers[0]));

    delete panel;
    EXPECT_EQ(set.view, nullptr);
}

namespace
{

struct TraceDrawer : MDrawerToMBitmap
{
    using MDrawerToMBitmap::MDrawerToMBitmap;
    MColor GetColor(int32_t) override { return MColor::FromRGBA(255, 255, 255, 255); }
    MFont* GetFont(int32_t) override { return nullptr; }
};

// A set of one linear source with its time graph shown, in a window of the fixture.
struct TimeGraph
{
    TimeGraph(MControl* owner, bool timeGraphStatic, bool range)
    {
        if (range)
            source = std::make_unique<MRangeMeterSource>();
        else
            source = std::make_unique<MLinearMeterSource>();
        source->Create(MString("Level"), MString("Trace"));
        source->Attach(set);
        set.live = true;
        set.TimeGraphStatic = timeGraphStatic;
        *set.mode = 1;
        set.SetChannels(1, 48000); // a point per 240 samples
        panel = new MLevelMeterSetPanel(owner, MString("Meters"), set);
        owner->SetClientControl(panel);
        owner->UpdateLayout();
        set.ProcessUpdate(); // the first refresh sizes the history to the graph's width
        trace = set.traces[0];
        trace->colour = trace->defaultColour = 0xFFFF0000; // opaque red
        const MRect& area = panel->GetTimeGraph()->GetGraphArea();
        width = area.right - area.left + 1;
    }
    // One history point at level x (a range meter takes -x/2..x: lower 0, upper x).
    void Feed(float x)
    {
        if (auto* r = dynamic_cast<MRangeMeterSource*>(source.get()))
        {
            float block[240];
            for (int32_t i = 0; i < 240; ++i)
                block[i] = i % 2 ? x : -x / 2;
            const float* buffers[1] = {block};
            r->FeedBlock(buffers, 240, 1);
        }
        else
            source->FeedConstant(0, x, 240);
    }
    // The refreshed graph painted alone over white.
    MBitmap Shot(MControl*)
    {
        set.ProcessUpdate();
        MGraphEditor& graph = *panel->GetTimeGraph();
        MBitmap shot(graph.size);
        shot.Fill(MColor::FromRGBA(255, 255, 255, 255));
        TraceDrawer drawer(&shot);
        drawer.SetClipRect(MRect{0, 0, graph.size.width - 1, graph.size.height - 1});
        graph.PaintContent(drawer);
        return shot;
    }
    // The topmost row of column i of the graph area that differs from the reference; -1: none.
    int32_t Top(const MBitmap& shot, const MBitmap& reference, int32_t i) const
    {
        const MRect& area = panel->GetTimeGraph()->GetGraphArea();
        for (int32_t y = area.top; y <= area.bottom; ++y)
            if (shot.Pixel(area.left + i, y).Word() != reference.Pixel(area.left + i, y).Word())
                return y;
        return -1;
    }
    double Row(double level) const
    {
        const MRect& area = panel->GetTimeGraph()->GetGraphArea();
        return area.bottom - level * (area.bottom - area.top);
    }

    MLevelMeterSet set;
    std::unique_ptr<MMeterSource> source;
    MLevelMeterSetPanel* panel = nullptr;
    MMeterDisplay* trace = nullptr;
    int32_t width = 0;
};

} // namespace

TEST_F(MeterBarTest, TheTimeGraphDrawsTheMetersHistoryOldestFirstInTheTracesLook)
{
    TimeGraph g(owner, false, false);
    ASSERT_GT(g.width, 40);
    ASSERT_EQ(g.source->meter->GetHistoryLength(), g.width);
    g.trace->visible = false;
    const MBitmap empty = g.Shot(owner);
    g.trace->visible = true;

    // A rising level, seven points more than the graph is wide: the ring wraps and the layer
    // puts it back in time order.
    const int32_t points = g.width + 7;
    auto level = [&](int32_t k) { return 0.1 + 0.8 * k / (points - 1); };
    for (int32_t k = 0; k < points; ++k)
        g.Feed(float(level(k)));
    const MBitmap shot = g.Shot(owner);
    shot.SavePNG(MString::FromCString(RenderOutputPath("meter_set_trace.png").c_str()));
    EXPECT_EQ(g.source->meter->rings[0].position, 7);
    MMeterTraceLayer& layer = g.panel->GetTrace(0);
    ASSERT_EQ(layer.values.size(), size_t(g.width));
    for (int32_t i : {0, g.width / 2, g.width - 1})
        EXPECT_NEAR(layer.values[size_t(i)], level(i + 7), 1e-6) << i;

    // Painted: the trace rises to the right, at the rows of its levels, in the item's red.
    const int32_t quarter = g.width / 4, late = 3 * g.width / 4;
    const int32_t early = g.Top(shot, empty, quarter), high = g.Top(shot, empty, late);
    ASSERT_GE(early, 0);
    ASSERT_GE(high, 0);
    EXPECT_LT(high, early);
    EXPECT_NEAR(early, g.Row(level(quarter + 7)), 3);
    EXPECT_NEAR(high, g.Row(level(late + 7)), 3);
    const MRect& area = g.panel->GetTimeGraph()->GetGraphArea();
    const int32_t x = area.left + late, y = high + 1; // under the line's smoothed edge
    const MColor line = shot.Pixel(x, y), under = empty.Pixel(x, y);
    EXPECT_GT(line.r - std::max(line.g, line.b), 60) << std::hex << line.Word();
    const auto distance = [&](MColor p) {
        return std::abs(p.r - under.r) + std::abs(p.g - under.g) + std::abs(p.b - under.b);
    };

    // The item's look changes what is painted: another colour, a lower alpha, hidden.
    struct Case
    {
        uint32_t colour;
        double alpha;
        bool visible;
        bool painted, same;
    };
    for (Case c : {Case{0xFF00FF00, 1.0, true, true, false}, Case{0xFFFF0000, 0.3, true, true, false},
                   Case{0xFFFF0000, 1.0, false, false, false}, Case{0xFFFF0000, 1.0, true, true, true}})
    {
        g.trace->colour = c.colour;
        g.trace->alpha = c.alpha;
        g.trace->visible = c.visible;
        const MBitmap other = g.Shot(owner);
        EXPECT_EQ(g.Top(other, empty, late) >= 0, c.painted) << std::hex << c.colour << " " << c.alpha;
        EXPECT_EQ(other.Pixel(x, y).Word() == line.Word(), c.same) << std::hex << c.colour << " " << c.alpha;
        const MColor painted = other.Pixel(x, y);
        if (c.colour == 0xFF00FF00)
        {
            EXPECT_GT(painted.g - std::max(painted.r, painted.b), 60) << std::hex << painted.Word();
        }
        if (c.alpha < 1)
        {
            EXPECT_LT(distance(painted), distance(line));
        }
    }
}

TEST_F(MeterBarTest, AStaticTimeGraphDrawsTheRingAsStoredWithTheGlowAtItsWritePosition)
{
    TimeGraph g(owner, true, true);
    ASSERT_GT(g.width, 40);
    g.trace->visible = false;
    const MBitmap empty = g.Shot(owner);
    g.trace->visible = true;
    // The range meter's two traces: lower 0, upper the fed level; 20 points past one sweep.
    const int32_t points = g.width + 20;
    for (int32_t k = 0; k < points; ++k)
        g.Feed(k < g.width ? 0.25f : 0.75f);
    const MBitmap shot = g.Shot(owner);
    shot.SavePNG(MString::FromCString(RenderOutputPath("meter_set_static_trace.png").c_str()));
    EXPECT_EQ(g.set.staticWritePosition, 20);
    EXPECT_EQ(g.panel->GetTimeView()->GetPositionLayer().position, 20);
    MMeterTraceLayer& layer = g.panel->GetTrace(0);
    ASSERT_EQ(layer.secondary.size(), size_t(g.width));
    // As stored: the newest points at the start, left of the write position, the old sweep after.
    EXPECT_NEAR(layer.secondary[5], 0.75, 1e-6);
    EXPECT_NEAR(layer.secondary[size_t(g.width - 5)], 0.25, 1e-6);
    EXPECT_NEAR(layer.values[5], 0.0, 1e-6);
    const int32_t fresh = g.Top(shot, empty, 10), old = g.Top(shot, empty, g.width - 10);
    ASSERT_GE(fresh, 0);
    ASSERT_GE(old, 0);
    EXPECT_NEAR(fresh, g.Row(0.75), 3);
    EXPECT_NEAR(old, g.Row(0.25), 3);

    // Refreshing again with nothing new keeps the copies' storage.
    const float* before = layer.secondary.data();
    g.Shot(owner);
    EXPECT_EQ(layer.secondary.data(), before);
}

// The glow at the write position rises from left to right towards the current column, the same at
// every height of the graph: an opaque red layer over white ends at about 47 % red.
TEST_F(MeterBarTest, ThePositionGlowRisesTowardsTheWriteColumnAtEveryHeight)
{
    auto* graph = new MGraphEditor(owner, MString("Graph"));
    owner->SetClientControl(graph);
    owner->UpdateLayout();
    MGraphPositionLayer layer;
    layer.position = 200;
    layer.ownColor = C(255, 0, 0, 255);
    graph->AddGraph(&layer, false);
    MBitmap shot(graph->size);
    shot.Fill(C(255, 255, 255));
    TraceDrawer drawer(&shot);
    drawer.SetClipRect(MRect{0, 0, graph->size.width - 1, graph->size.height - 1});
    layer.Paint(*graph, drawer);
    shot.SavePNG(MString::FromCString(RenderOutputPath("meter_position_glow.png").c_str()));
    const MRect& area = graph->GetGraphArea();
    const int32_t x = layer.position + area.left;
    ASSERT_GT(area.bottom - area.top, 20);
    ASSERT_LT(x, graph->size.width);
    const int32_t rows[] = {area.top, (area.top + area.bottom) / 2, area.bottom};
    for (int32_t y : rows)
    {
        int32_t previous = 255;
        for (int32_t column = x - 5; column <= x; ++column)
        {
            const MColor p = shot.Pixel(column, y);
            EXPECT_GE(p.r, 250) << column << "," << y;
            EXPECT_LE(p.g, previous) << column << "," << y; // redder towards x
            EXPECT_EQ(p.Word(), shot.Pixel(column, rows[0]).Word()) << column << "," << y;
            previous = p.g;
        }
        EXPECT_NEAR(255 - shot.Pixel(x, y).g, 0.47 * 255, 6) << y;
        EXPECT_EQ(shot.Pixel(x - 7, y).Word(), C(255, 255, 255).Word()) << y;
        EXPECT_EQ(shot.Pixel(x + 1, y).Word(), C(255, 255, 255).Word()) << y;
    }
}

// A decibel meter's value button reads in decibels, as its source writes them: half the full
// level is -6 dB, silence minus infinity; the text flag asks for the bare number.
TEST_F(MeterBarTest, ADecibelMetersButtonShowsTheSourcesText)
{
    MDecibelPeakMeter meter;
    meter.Setup(1, 48000.0);
    MMeterDisplay display;
    display.meter = &meter;
    MMeterBarDisplay bars(MString("Level"), display);
    bars.CreatePanel(owner);
    struct Case
    {
        double level;
        uint8_t flags;
        const char* text;
    };
    for (const Case& c : {Case{0.5, MMeterBarDisplay::ValueButton, "-6.02 dB"},
                          Case{0.0, MMeterBarDisplay::ValueButton, "-inf dB"},
                          Case{0.5, MMeterBarDisplay::ValueButton | MMeterBarDisplay::TextFlag, "-6.02"}})
    {
        meter.peaks[0].squared = c.level * c.level;
        bars.barFlags = c.flags;
        bars.UpdateValues();
        EXPECT_EQ(Str(bars.GetValueButton()->GetCaptionRef().GetText()), c.text) << c.level;
    }
}
