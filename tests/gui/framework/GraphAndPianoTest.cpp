// Graph layer colours and ranges, the meter curve, the layer's menu, and the note piano link.

#include "GuiFixture.h"

#include "core/text/MUnitText.h"
#include "graphics/drawer/MDrawerToMBitmap.h"
#include "graphics/raster/MBitmap.h"
#include "gui/framework/graph/MGraphLayer.h"
#include "gui/framework/piano/MNoteToFrequencyPiano.h"
#include "gui/controls/MStandardControls.h"
#include "gui/controls/menus/MPopupMenuList.h"
#include "storage/settings/MXMLItem.h"

#include <algorithm>

using namespace thrumwell::test;

namespace
{
// A bitmap drawer with a colour table of its own.
class TableDrawer : public MDrawerToMBitmap
{
public:
    using MDrawerToMBitmap::MDrawerToMBitmap;
    MColor GetColor(int32_t index) override { return table[size_t(index) % 4]; }
    MColor table[4] = {MColor::FromRGBA(10, 20, 30, 200), MColor::FromRGBA(0, 0, 255, 128),
                       MColor::FromRGBA(255, 0, 0, 0), MColor::FromRGBA(0, 255, 0, 255)};
};
} // namespace

TEST(GraphLayer, ColourAlphaFollowsOwnColourIndexAndScale)
{
    TableDrawer drawer;
    MGraphLayer layer;
    struct Case
    {
        int32_t index;
        MColor own;
        float scale;
        uint8_t alpha;
        uint8_t red;
    } cases[] = {
        {0, MColor{}, 0.5f, 100, 10},                      // indexed 200, halved
        {1, MColor::FromRGBA(7, 8, 9, 255), 1.0f, 128, 7}, // ((255 + 1) * 128) >> 8
        {1, MColor::FromRGBA(7, 8, 9, 255), 0.5f, 64, 7},  // ((127 + 1) * 128) >> 8
        {2, MColor{}, 1.0f, 1, 255},                       // 0 is reported as 1
        {3, MColor{}, 3.0f, 255, 0},                       // clamped
    };
    for (const Case& c : cases)
    {
        layer.colorIndex = c.index;
        layer.ownColor = c.own;
        layer.alphaScale = c.scale;
        const MColor colour = layer.GetColor(drawer);
        EXPECT_EQ(colour.a, c.alpha) << c.index;
        EXPECT_EQ(colour.r, c.red) << c.index;
    }
    double x0, x1, y0, y1;
    layer.GetRange(x0, x1, y0, y1);
    EXPECT_EQ(x0, 0.0);
    EXPECT_EQ(x1, 1.0);
    EXPECT_EQ(y0, 0.0);
    EXPECT_EQ(y1, 1.0);
}

TEST(GraphLayer, MeterCurveDrawsClampedHistoryAcrossTheArea)
{
    MBitmap bitmap(MSize{60, 40});
    std::fill_n(bitmap.GetPixels(), 60 * 40, MColor{});
    TableDrawer drawer(&bitmap);
    drawer.SetClipRect(MRect{0, 0, 59, 39});
    MMeterCurveLayer meter;
    meter.colorIndex = 3; // opaque green
    meter.minY = 0.0;
    meter.maxY = 1.0;
    meter.yScale = -30.0; // a value of 1 is 30 pixels up from row 35
    meter.yOrigin = 35.0;
    meter.fillAlpha = 0.0f;
    meter.lineWidth = 1;
    // Longer than the 50 columns: only the first 50 values, one per column; 2.0 is drawn at 1.
    meter.values.assign(80, 0.5);
    meter.values[10] = 2.0;
    meter.PaintCurve(MRect{5, 0, 54, 39}, drawer);
    EXPECT_TRUE(meter.GetDots().empty()); // dot alpha 0: no dots
    EXPECT_GT(bitmap.Pixel(15, 5).g, 0);  // column 5 + 10: the maximum's row
    EXPECT_GT(bitmap.Pixel(30, 20).g, 0); // the 0.5 row
    EXPECT_EQ(bitmap.Pixel(57, 20).g, 0); // outside the graph area

    // A shorter history is spread over the width; dots wherever the curve leaves the baseline.
    meter.values = {0.0, 1.0, 0.0, 1.0, 0.0};
    meter.dotAlpha = 1.0f;
    meter.PaintCurve(MRect{5, 0, 54, 39}, drawer);
    ASSERT_EQ(meter.GetDots().size(), 2u);
    EXPECT_EQ(meter.GetDots()[0].x, 15); // 5 + 1 * 50 / 5
    EXPECT_EQ(meter.GetDots()[0].y, 5);
    EXPECT_EQ(meter.GetDots()[1].x, 35);
}

namespace
{
class ChoiceLayer : public MGraphLayer
{
public:
    void FillMenu(MPopupMenuList& menu) override
    {
        for (int32_t i = 0; i < items; ++i)
            menu.AddItem(new MListItem(MString("Item"), MString(), -1, 10 + i));
    }
    void OnMenuChoice(MPopupMenuList&, intptr_t value, MControl*) override { choices.push_back(value); }
    int32_t items = 2;
    std::vector<intptr_t> choices;
};
} // namespace

using GraphMenuTest = GuiTest;

TEST_F(GraphMenuTest, TheLayerOwnsItsMenuAndReleasesItAfterTheChoice)
{
    MControl* win = MakeWindow("Graph", MSize{300, 200});
    win->Show();
    system->Pump();
    ChoiceLayer layer;
    layer.OpenMenu(win);
    ASSERT_NE(layer.GetMenu(), nullptr);
    layer.GetMenu()->Choose(1);
    Deliver(); // the closed event, then the release
    Deliver();
    EXPECT_EQ(layer.choices, (std::vector<intptr_t>{11}));
    EXPECT_EQ(layer.GetMenu(), nullptr);

    // Opening again while a menu is shown replaces it; closing the new one reports once.
    layer.OpenMenu(win);
    layer.OpenMenu(win);
    layer.GetMenu()->Dismiss();
    Deliver();
    Deliver();
    EXPECT_EQ(layer.choices, (std::vector<intptr_t>{11, -1}));

    layer.items = 0;
    layer.OpenMenu(win);
    EXPECT_EQ(layer.GetMenu(), nullptr); // nothing to show
    layer.items = 1;
    layer.OpenMenu(win); // left open: the layer's destructor releases it
}

namespace
{
class Field : public MNoteTextField
{
public:
    MString GetNoteText() const override { return text; }
    void SetNoteText(const MString& value) override { text = value; }
    MString text;
};

class Keys : public MPianoKeys
{
public:
    using MPianoKeys::MPianoKeys;
    int32_t GetSelectedKey() const override { return key; }
    void SetSelectedKey(int32_t value) override { key = value; }
    void SetShowSelectedKey(bool on) override { showSelected = on; }
    int32_t key = -1;
    bool showSelected = false;
};
} // namespace

TEST(NotePiano, FieldTextAndPianoKeyFollowEachOther)
{
    std::unique_ptr<MControl> root = MControl::CreateRoot(nullptr);
    MControl* window = new MControl(root.get(), MString("Picker"));
    Field field;
    field.text = MString("200");
    auto* keys = new Keys(window, MString("Piano"));
    auto* panel = new MNoteToFrequencyPiano(window, &field, keys);
    EXPECT_EQ(keys->key, 127);
    EXPECT_TRUE(keys->showSelected);
    EXPECT_FALSE(keys->Is(MControl::EnableSaveState));

    struct Case
    {
        const char* text;
        int32_t key;
    } cases[] = {{"-5", 0}, {"", 0}, {"abc", 0}, {"64 (E4)", 64}, {"99999999999", 127}, {"12x3", 12}};
    for (const Case& c : cases)
    {
        field.text = MString::FromCString(c.text);
        MXMLItem state(MString("state"));
        panel->LoadState(state);
        EXPECT_EQ(keys->key, c.key) << c.text;
    }

    keys->key = 60;
    MTwoValueEventPayload click;
    panel->OnPianoClick(&click);
    EXPECT_EQ(Str(field.text), "60 (" + Str(FormatNoteName(60)) + ")");
    delete window;
}
