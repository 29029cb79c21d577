// Golden renders of the standard controls in the built-in style through the software drawer at
// scales 1 and 2. The goldens were looked at once; a render must stay within 2 per channel.
// THRUMWELL_UPDATE_GOLDENS=1 writes new goldens instead of comparing.
#include "graphics/drawer/MDrawerToMBitmap.h"
#include "graphics/raster/MBitmap.h"
#include "graphics/text/MFont.h"
#include "gui/controls/buttons/MButton.h"
#include "gui/controls/buttons/MCheckBox.h"
#include "gui/controls/buttons/MRepeaterButton.h"
#include "gui/controls/caption/MStaticControls.h"
#include "gui/controls/progress/MProgressBar.h"
#include "gui/controls/scrolling/MScrollBar.h"
#include "gui/framework/painting/MControlDrawer.h"
#include "gui/styles/MTexturedStyle.h"
#include "storage/files/MFile.h"
#include "storage/module/MModule.h"
#include "support/TextAndStreams.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>

using namespace thrumwell::test;

namespace
{
MString S(const std::string& text)
{
    return MString::FromCString(text.c_str());
}

MTexturedStyle::KnobValue ProgressValue(MControl* control)
{
    MTexturedStyle::KnobValue v;
    if (auto* bar = dynamic_cast<MProgressBar*>(control))
    {
        v.hasSource = true;
        v.value = bar->GetPosition(bar->value);
    }
    return v;
}

MBitmap Render(double scale)
{
    MTexturedStyle style;
    style.displayScale = scale;
    style.ReadElements(nullptr);
    style.knobValueSource = &ProgressValue;

    const int32_t width = style.ScaleX(520), height = style.ScaleY(150);
    MBitmap target(MSize{width, height});
    target.Fill(MColor::FromRGBA(40, 44, 48));
    MDrawerToMBitmap drawer(&target);
    drawer.SetClipRect(MRect{0, 0, width - 1, height - 1});

    std::unique_ptr<MControl> root = MControl::CreateRoot(nullptr);
    MControl* window = new MControl(root.get(), MString("Golden"));
    window->style = &style;
    window->size = MSize{width, height};

    struct Item
    {
        std::function<MControl*(MControl*)> make;
        MSize size;
    };
    auto text = [](const char* t) { return MCaptionRef::FromText(t, 25); };
    const Item items[] = {
        {[&](MControl* p) { return new MButton(p, MString("b"), text("Button")); }, {70, 24}},
        {[&](MControl* p)
         {
             auto* b = new MButton(p, MString("b"), text("Hover"));
             b->SetFlag(MControl::Hovered, true);
             return b;
         },
         {70, 24}},
        {[&](MControl* p)
         {
             auto* b = new MButton(p, MString("b"), text("On"));
             b->buttonFlags |= MButton::Switchable;
             b->SetSwitched(true);
             return b;
         },
         {70, 24}},
        {[&](MControl* p)
         {
             auto* b = new MButton(p, MString("b"), text("Off"));
             b->Enable(false);
             return b;
         },
         {70, 24}},
        {[&](MControl* p) { return MButton::CreateStandard(p, MString("ok"), MButton::Ok); }, {70, 24}},
        {[&](MControl* p)
         {
             auto* b = new MButton(p, MString("b"), text("Flat"));
             b->SetShowBackground(false);
             b->SetFlag(MControl::Hovered, true);
             return b;
         },
         {70, 24}},
        {[&](MControl* p)
         {
             auto* b = new MButton(p, MString("b"), text("Pressed"));
             b->SetShowBackground(false);
             b->buttonFlags |= MButton::PressedByMouse;
             return b;
         },
         {70, 24}},
        {[&](MControl* p) { return new MRepeaterButton(p, MString("r"), text(">")); }, {24, 24}},
        {[&](MControl* p)
         { return new MCheckBox(p, MString("c"), MCaptionRef::FromText("      Off", 24), MBoolBinding::Value(0)); },
         {80, 20}},
        {[&](MControl* p)
         { return new MCheckBox(p, MString("c"), MCaptionRef::FromText("      On", 24), MBoolBinding::Value(1)); },
         {80, 20}},
        {[&](MControl* p)
         { return new MCheckBox(p, MString("c"), MCaptionRef::FromText("      Grayed", 24), MBoolBinding::Value(2)); },
         {100, 20}},
        {[&](MControl* p) { return new MStatic(p, MString("s"), MCaptionRef::FromText("Static text", 24), false); },
         {90, 20}},
        {[&](MControl* p) { return new MLabel(p, MString("l"), MCaptionRef::FromText("Label", 24)); }, {60, 20}},
        {[&](MControl* p) { return new MPanel(p, MString("p"), true); }, {70, 40}},
        {[&](MControl* p)
         {
             auto* s = new MColorSwatch(p, MString("w"));
             s->explicitColor = MColor::FromRGBA(220, 120, 30, 255);
             s->inset = 2;
             s->cornerRadius = 4;
             return s;
         },
         {40, 40}},
        {[&](MControl* p)
         {
             auto* bar = new MProgressBar(p, MString("g"));
             bar->value = 45;
             return bar;
         },
         {140, 18}},
        {[&](MControl* p) { return new MScrollBar(p, MString("h"), 1, 0, 99, 30, 25); }, {140, 14}},
        {[&](MControl* p) { return new MScrollBar(p, MString("v"), 0, 0, 99, 60, 40); }, {14, 80}},
    };
    int32_t x = style.ScaleX(6), y = style.ScaleY(6), rowHeight = 0;
    for (const Item& item : items)
    {
        MControl* c = item.make(window);
        c->size = MSize{style.ScaleX(item.size.width), style.ScaleY(item.size.height)};
        if (x + c->size.width > width - style.ScaleX(6))
        {
            x = style.ScaleX(6);
            y += rowHeight + style.ScaleY(6);
            rowHeight = 0;
        }
        MControlDrawer control(&drawer, MPoint{x, y}, c->size, c, c->GetVisualState(), 0);
        control.SetClipRect(MRect{0, 0, c->size.width - 1, c->size.height - 1});
        if (c->PaintLook(control))
            c->PaintContent(control);
        x += c->size.width + style.ScaleX(6);
        rowHeight = std::max(rowHeight, c->size.height);
    }
    delete window;
    return target;
}

class ControlsGoldenTest : public ::testing::TestWithParam<int>
{
protected:
    static void SetUpTestSuite()
    {
        const std::string folder = Str(MModule::GetDataPath_Global(MString("Fonts")));
        for (const char* name : {"DejaVuSans.ttf", "DejaVuSans-Bold.ttf"})
            MFile::CopyFile(S(std::string("/usr/share/fonts/truetype/dejavu/") + name), S(folder + "/" + name));
    }
    void SetUp() override { MFont::InitializeLibrary(); }
    void TearDown() override { MFont::ShutdownLibrary(); }
};
} // namespace

TEST_P(ControlsGoldenTest, StandardControlsMatchTheGolden)
{
    const int scale = GetParam();
    const MBitmap rendered = Render(scale);
    const std::string path =
        std::string(THRUMWELL_TEST_DATA) + "/controls/standard_scale" + std::to_string(scale) + ".png";
    if (std::getenv("THRUMWELL_UPDATE_GOLDENS"))
    {
        rendered.SavePNG(S(path));
        GTEST_SKIP() << "wrote " << path;
    }
    MBitmap golden;
    golden.LoadPNG(S(path));
    ASSERT_EQ(golden.GetWidth(), rendered.GetWidth());
    ASSERT_EQ(golden.GetHeight(), rendered.GetHeight());
    int32_t worst = 0, x0 = 0, y0 = 0;
    for (int32_t y = 0; y < golden.GetHeight(); ++y)
        for (int32_t x = 0; x < golden.GetWidth(); ++x)
        {
            const MColor a = golden.Pixel(x, y), b = rendered.Pixel(x, y);
            const int32_t d = std::max({std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b),
                                        std::abs(a.a - b.a)});
            if (d > worst)
            {
                worst = d;
                x0 = x;
                y0 = y;
            }
        }
    EXPECT_LE(worst, 2) << "at (" << x0 << ", " << y0 << ")";
}

INSTANTIATE_TEST_SUITE_P(Scales, ControlsGoldenTest, ::testing::Values(1, 2));
