// A small skin of image-based controls rendered through the software drawer at zoom 1 and 2:
// a knob of drawn frames with its units, a meter filler, a rect-mode switch, a value display
// with its bar, a slider, a menu with arrows, a needle, an order control and an XY pad. The goldens were
// looked at once; a render must stay within 2 per channel. THRUMWELL_UPDATE_GOLDENS=1 writes new goldens.
#include "ImageGui.h"

#include "gui/controls/image/MImageButton.h"
#include "gui/controls/image/MImageKnob.h"
#include "gui/controls/image/MImageMenu.h"
#include "gui/controls/image/MImageOrderControl.h"
#include "gui/controls/image/MImageShape.h"
#include "gui/controls/image/MImageSlider.h"
#include "gui/controls/image/MImageSwitch.h"
#include "gui/controls/image/MImageXYPad.h"
#include "params/kinds/MSteppedParameters.h"
#include "support/GoldenImage.h"

#include <cmath>
#include <numbers>

using namespace thrumwell::test;

namespace
{
const char* const kModes[] = {"Soft", "Warm # Tube", "Hard"};

// 32 knob frames of 48 by 48: a dark disc with a light pointer from 40 to 320 degrees.
void DrawKnobStrip(MBitmap& strip)
{
    strip.Fill(MColor::FromRGBA(18, 20, 24, 255)); // the plate the knob sits on
    MDrawerToMBitmap d(&strip);
    d.SetClipRect(MRect{0, 0, strip.GetWidth() - 1, strip.GetHeight() - 1});
    for (int32_t i = 0; i < 32; ++i)
    {
        const MPoint c{24, 48 * i + 24};
        d.FillCircle(c, 21, MColor::FromRGBA(200, 120, 40, 255), int32_t(MBlendMode::AlphaBlend));
        d.FillCircle(c, 18, MColor::FromRGBA(40, 44, 52, 255), int32_t(MBlendMode::AlphaBlend));
        const double a = (40.0 + 280.0 * i / 31.0) * std::numbers::pi / 180.0;
        MPen pen;
        pen.colour = MColor::FromRGBA(240, 240, 240, 255);
        pen.width = 3;
        d.Line(MPointF{double(c.x), double(c.y)}, MPointF{c.x - 15 * std::sin(a), c.y + 15 * std::cos(a)},
               pen);
    }
}
} // namespace

class ImageGoldenTest : public ImageGuiTest, public ::testing::WithParamInterface<int>
{};

TEST_P(ImageGoldenTest, ASkinOfImageControlsMatchesTheGolden)
{
    const double zoom = GetParam();
    MBitmap& strip = images.Add("knob", MSize{48, 48 * 32});
    DrawKnobStrip(strip);
    images.Paint("metr", MSize{120, 16}, [](int32_t x, int32_t) {
        return MColor::FromRGBA(uint8_t(40 + x * 2), uint8_t(220 - x), 60, 255);
    });
    images.Paint("field", MSize{90, 22}, [](int32_t x, int32_t y) {
        const bool edge = x < 2 || y < 2 || x > 87 || y > 19;
        return edge ? MColor::FromRGBA(90, 96, 110, 255) : MColor::FromRGBA(24, 26, 30, 255);
    });
    images.Paint("handle", MSize{12, 20},
                 [](int32_t x, int32_t) { return MColor::FromRGBA(uint8_t(180 + x * 5), 190, 200, 255); });
    MRealParameter drive, level;
    drive.SetNormalized(0.7);
    level.value.SetRange(-24, 6);
    level.value.format = "{0.1} dB";
    level.value.centre = 0;
    level.SetNumber(-3);
    MListParameter mode;
    mode.value.SetItems(kModes, 3);
    mode.value.Index() = 1;

    const std::string font = "font=\"" + face + "\" ";
    auto* knob = new MImageKnob(win, MString("k"), drive.GetValueObject());
    knob->SetParameter(&drive);
    knob->ReadLook(
        Item("image=\"knob\" unitsinside=\"1\" unitsinsidecolor=\"FFFFFF\" fontheight=\"9\" " + font),
        &images.map);
    auto* meter = new MImageKnob(win, MString("m"), level.GetValueObject());
    meter->ReadLook(Item("image=\"metr\" count=\"16\" autofillerx=\"1\""), &images.map);
    auto* sw = new MImageSwitch(win, MString("s"), mode.GetValueObject());
    sw->ReadLook(
        Item("count=\"3\" size=\"90,16\" rectenable=\"1\" rectcolor0=\"5A6070\" rectcolor1=\"E08030\" "
             "rectfilled0=\"0\" rectround=\"4\" spacing=\"4\""),
        &images.map);
    auto* display = new MImageButton(win, MString("u"), &level);
    display->ReadLook(Item("image=\"field\" hl=\"1\" hlcolor=\"E0803080\" corner=\"3,3\" " + font +
                           "fontheight=\"11\" color=\"F0F0F0\""),
                      &images.map);
    auto* slider = new MImageSlider(win, MString("sl"), drive.GetValueObject());
    slider->ReadLook(Item("image=\"handle\" size=\"120,20\" color=\"E0803060\" colorbg=\"30343C\""),
                     &images.map);
    auto* menu = new MImageMenu(win, MString("mn"), mode.GetValueObject());
    menu->ReadLook(
        Item("image=\"field\" corner=\"3,3\" showarrows=\"1\" arrowcolor=\"E08030\" "
             "arrowfillcolor=\"E0803080\" arrowx=\"5\" arroww=\"6\" arrowh=\"5\" hidecategory=\"1\" " +
             font + "fontheight=\"11\" color=\"F0F0F0\""),
        &images.map);
    auto* needle = new MImageShape(win, MString("n"), drive.GetValueObject());
    needle->position = MPoint{200, 70};
    needle->ReadLook(
        Item("size=\"60,40\" center=\"230,105\" min=\"205,100\" max=\"255,100\" color=\"F0F0F0\" "
             "linewidth=\"2\""),
        nullptr);

    auto* order = new MImageOrderControl(win, MString("o"), nullptr);
    order->ReadLook(Item("size=\"160,18\" items=\"Sub;Sat;EQ;Dyn\" round=\"4\" bgalpha=\"255\" " + font +
                         "fontheight=\"10\" color=\"F0F0F0\""),
                    &images.map);
    images.Paint("dot", MSize{10, 10}, [](int32_t x, int32_t y) {
        const int32_t dx = x - 5, dy = y - 5;
        return dx * dx + dy * dy <= 20 ? MColor::FromRGBA(240, 240, 240, 255) : MColor{};
    });
    MRealParameter padY;
    padY.SetNormalized(0.25);
    auto* pad = new MImageXYPad(win, MString("p"), drive.GetValueObject(), padY.GetValueObject());
    pad->ReadLook(Item("image=\"dot\" imagebg=\"field\" corner=\"3,3\" size=\"60,44\""), &images.map);

    const struct
    {
        MControl* control;
        MImageLookTarget* look;
        MPoint at;
    } placed[] = {{knob, knob, {10, 10}},       {meter, meter, {70, 12}},    {sw, sw, {70, 30}},
                  {display, display, {70, 52}}, {slider, slider, {200, 10}}, {menu, menu, {200, 38}},
                  {needle, needle, {200, 70}},  {order, order, {10, 96}},    {pad, pad, {270, 66}}};
    const MSize canvas{MNearest(340 * zoom), MNearest(120 * zoom)};
    MBitmap target(canvas);
    target.Fill(MColor::FromRGBA(18, 20, 24, 255));
    MDrawerToMBitmap drawer(&target);
    drawer.SetClipRect(MRect{0, 0, canvas.width - 1, canvas.height - 1});
    for (const auto& p : placed)
    {
        // As the editor zooms: the scale factors, the size and the place scaled.
        p.look->scale = MPointF{zoom, zoom};
        const MSize s{MNearest(p.control->size.width * zoom), MNearest(p.control->size.height * zoom)};
        p.control->size = s;
        MControlDrawer d(&drawer, MPoint{MNearest(p.at.x * zoom), MNearest(p.at.y * zoom)}, s, p.control,
                         p.control->GetVisualState(), 0);
        d.SetClipRect(MRect{0, 0, s.width - 1, s.height - 1});
        if (p.control->PaintLook(d))
            p.control->PaintContent(d);
    }
    thrumwell::test::ExpectMatchesGolden(
        target, std::string(THRUMWELL_TEST_DATA) + "/controls/image_skin_zoom" + std::to_string(GetParam()) + ".png");
}

INSTANTIATE_TEST_SUITE_P(Zooms, ImageGoldenTest, ::testing::Values(1, 2));
