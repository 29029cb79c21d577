// The skin's pictures, fixed texts, click areas and needles: their looks and sizes, what they
// paint enabled and disabled, and what clicks on them do, driven by injected input.
#include "ImageGui.h"

#include "core/errors/MException.h"
#include "graphics/images/MImageRegistry.h"
#include "gui/controls/image/MImageControl.h"
#include "gui/controls/image/MImageControls.h"
#include "gui/controls/image/MImageSetControl.h"
#include "gui/controls/image/MImageShape.h"
#include "gui/controls/image/MImageText.h"

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

using namespace thrumwell::test;

TEST_F(ImageGuiTest, PicturesTakeTheirImageSizeFadeWhenDisabledAndLetClicksThrough)
{
    images.Paint("plate", MSize{30, 20},
                 [](int32_t, int32_t) { return MColor::FromRGBA(255, 255, 255, 255); });
    images.Paint("plateoff", MSize{24, 16},
                 [](int32_t, int32_t) { return MColor::FromRGBA(0, 255, 0, 255); });
    auto* under = new Beneath(win, MString("under"));
    under->size = MSize{60, 60};
    PlaceAt(under, MPoint{10, 10});
    auto* only = new MImageControl(win, MString("only"));
    only->ReadLook(Item("imagedisabled=\"plateoff\""), &images.map);
    EXPECT_EQ(only->size, (MSize{24, 16})) << "the disabled image's size";
    EXPECT_EQ(Inked(Render(only)), 0) << "nothing while enabled";
    only->Enable(false);
    EXPECT_EQ(Render(only).Pixel(5, 5), MColor::FromRGBA(0, 255, 0, 255))
        << "the disabled image at full alpha";

    auto* faded = new MImageControl(win, MString("faded"));
    faded->ReadLook(Item("image=\"plate\" alpha=\"128\""), &images.map);
    PlaceAt(faded, MPoint{20, 20});
    EXPECT_EQ(faded->size, (MSize{30, 20}));
    EXPECT_GT(Render(faded).Pixel(5, 5).r, 120);
    faded->Enable(false);
    // ((128 + 1) * 30) >> 8 = 15 of white over black.
    EXPECT_NEAR(Render(faded).Pixel(5, 5).r, 15, 1);

    auto* text = new MImageText(win, MString("text"));
    text->ReadLook(Item("size=\"50,20\" text=\"\""), nullptr);
    PlaceAt(text, MPoint{10, 40});
    EXPECT_EQ(Inked(Render(text)), 0) << "an empty text paints nothing";
    Click(MPoint{25, 25});
    Click(MPoint{15, 45});
    EXPECT_EQ(under->presses, 2) << "presses on a picture or a text reach the control beneath";
    EXPECT_EQ(ErrorOf([&] { MImageText(win, MString("t")).ReadLook(Item("text=\"A\""), nullptr); }),
              "Could not find required attribute (size).");
}

namespace
{
std::vector<std::string>& Traced()
{
    static std::vector<std::string> traced;
    return traced;
}
void RecordTrace(const MString& text) noexcept
{
    Traced().push_back(Str(text));
}
} // namespace

// A skin image whose header claims a size over a payload that does not decode: its first paint
// reports the error once and the window paints on, the picture after it too; later paints draw
// nothing for it, without an error.
TEST_F(ImageGuiTest, ABrokenImageFailsOnceAndTheWindowPaintsOn)
{
    std::vector<uint8_t> broken(36, 0xFF);
    std::memcpy(broken.data(), "MIMG", 4);
    const int32_t fields[6] = {20, 20, 0, 0, 0, 0};
    std::memcpy(broken.data() + 4, fields, sizeof fields);
    RegisterEmbeddedImages(images.map, "broken", broken.data(), int32_t(broken.size()));
    images.Paint("plate", MSize{30, 20},
                 [](int32_t, int32_t) { return MColor::FromRGBA(255, 255, 255, 255); });
    Traced().clear();
    const MTraceSink previous = MSetTraceSink(RecordTrace);
    auto* bad = new MImageControl(win, MString("bad"));
    bad->ReadLook(Item("image=\"broken\""), &images.map);
    bad->position = MPoint{0, 0};
    auto* good = new MImageControl(win, MString("good"));
    good->ReadLook(Item("image=\"plate\""), &images.map);
    const auto goodIsShown = [&] {
        const MBitmap& front = Native(win).front;
        return front.GetWidth() > 45 && front.Pixel(45, 5) == MColor::FromRGBA(255, 255, 255, 255);
    };
    PlaceAt(good, MPoint{40, 0});
    system->Advance(100);
    EXPECT_TRUE(goodIsShown()) << "the first paint, which meets the failure";
    EXPECT_EQ(Traced(), std::vector<std::string>{"Error loading image from a data storage."});
    win->Invalidate();
    system->Advance(100);
    EXPECT_TRUE(goodIsShown()) << "a later paint";
    MSetTraceSink(previous);
    EXPECT_EQ(Traced(), std::vector<std::string>{"Error loading image from a data storage."});
    EXPECT_EQ(Inked(Render(bad)), 0) << "the failed image draws nothing";
}

TEST_F(ImageGuiTest, TextsArePreparedAtReadingAndDrawnInTheirLook)
{
    auto* text = new MImageText(win, MString("t"));
    text->ReadLook(Item("size=\"120,24\" text=\"Low # Cut^x\" uppercase=\"1\" font=\"" + face +
                        "\" "
                        "fontheight=\"14\" color=\"FFFFFF\""),
                   nullptr);
    EXPECT_EQ(Str(text->text), "LOW CUT\nX");
    EXPECT_GT(Inked(Render(text)), 20);
    text->Enable(false);
    const MBitmap faded = Render(text);
    int32_t brightest = 0;
    for (int32_t y = 0; y < faded.GetHeight(); ++y)
        for (int32_t x = 0; x < faded.GetWidth(); ++x)
            brightest = std::max<int32_t>(brightest, faded.Pixel(x, y).r);
    EXPECT_LE(brightest, 31) << "the disabled alpha 30";
}

TEST_F(ImageGuiTest, SetAreasSetTheirTargetInOneGesturePerClick)
{
    parameter.value.SetRange(-20, 20);
    parameter.value.format = "{0.1} dB";
    parameter.SetNumber(5);
    auto* toMin = new MImageSetControl(win, MString("min"), &parameter);
    toMin->ReadLook(Item("value=\"3 dB\" ratio=\"0\" size=\"20,20\""), nullptr);
    PlaceAt(toMin, MPoint{0, 0});
    auto* toText = new MImageSetControl(win, MString("text"), &parameter);
    toText->ReadLook(Item("value=\"10.0 dB\" size=\"20,20\""), nullptr);
    PlaceAt(toText, MPoint{30, 0});
    EXPECT_EQ(toText->ratio, -1.0);

    Click(MPoint{5, 5});
    EXPECT_EQ(parameter.value.GetNumber(), -20.0) << "ratio 0: the minimum";
    Click(MPoint{35, 5});
    EXPECT_NEAR(parameter.value.GetNumber(), 10.0, 1e-9) << "the value text as the parameter reads it";
    EXPECT_EQ(host.events, "BVEBVE");
    EXPECT_EQ(toText->GetCursor(MPoint{1, 1}, nullptr), MControl::CursorLink);
    // A right click is no gesture.
    Click(MPoint{35, 5}, 1);
    EXPECT_EQ(host.events, "BVEBVE");
    EXPECT_EQ(ErrorOf([&] { toText->ReadLook(Item("size=\"20,20\""), nullptr); }),
              "Could not find required attribute (value).");
}

TEST_F(ImageGuiTest, NeedlesKeepTheLengthOfTheMinVector)
{
    const struct
    {
        MPoint max;
        double value;
        MPointF end;
    } cases[] = {
        {{90, 50}, 0.0, {10, 50}},
        {{90, 50}, 1.0, {90, 50}},
        {{90, 50}, 0.5, {50, 50}}, // the directions cancel: no length
        {{50, 10}, 0.5, {50 - 40 / std::sqrt(2.0), 50 - 40 / std::sqrt(2.0)}},
    };
    for (const auto& c : cases)
    {
        MImageShape needle(win, MString("n"), nullptr);
        needle.ReadLook(Item("size=\"100,100\" center=\"50,50\" min=\"10,50\" max=\"" +
                             std::to_string(c.max.x) + "," + std::to_string(c.max.y) + "\""),
                        nullptr);
        const MPointF end = needle.NeedleEnd(c.value);
        EXPECT_NEAR(end.x, c.end.x, 1e-9) << c.value;
        EXPECT_NEAR(end.y, c.end.y, 1e-9) << c.value;
    }
    // Points are relative to the control's position; the zoom scales them.
    MImageShape placed(win, MString("p"), parameter.GetValueObject());
    placed.position = MPoint{40, 40};
    placed.ReadLook(
        Item("size=\"30,30\" center=\"50,50\" min=\"50,60\" max=\"60,50\" color=\"FF0000\" linewidth=\"2\""),
        nullptr);
    EXPECT_EQ(placed.centre, (MPoint{10, 10}));
    placed.scale = MPointF{2.0, 2.0};
    parameter.SetNormalized(0.0);
    EXPECT_NEAR(placed.NeedleEnd(0.0).y, 40.0, 1e-9);
    placed.size = MSize{60, 60};
    const MBitmap b = Render(&placed);
    EXPECT_EQ(b.Pixel(20, 30), MColor::FromRGBA(255, 0, 0, 255)) << "a red needle down from the centre";
    EXPECT_EQ(b.Pixel(30, 30), MColor::FromRGBA(0, 0, 0, 255));
    EXPECT_EQ(
        ErrorOf([&] { MImageShape(win, MString("x"), nullptr).ReadLook(Item("size=\"1,1\""), nullptr); }),
        "Could not find required attribute (center).");
}

TEST_F(ImageGuiTest, ControlsAreMadeByTheirItemType)
{
    MImageControls::Install();
    MImageControls::Args args;
    args.parent = win;
    args.id = MString("x");
    args.target = &parameter;
    for (const char* type : {"image", "TEXT", "set", "needle"})
    {
        MControl* c = MImageControls::Create(MTextRef::Narrow(type, int32_t(strlen(type))), args);
        ASSERT_NE(c, nullptr) << type;
        EXPECT_NE(MImageControls::LookOf(c), nullptr) << type;
        delete c;
    }
    EXPECT_EQ(MImageControls::Create("nosuchtype", args), nullptr);
}
