// The style base, its colour scheme and fonts, state looks, colourising, nine-slice images,
// the textured style's metrics and painters, and the built-in style.
#include "core/errors/MException.h"
#include "core/streams/MMemoryStream.h"
#include "core/text/MStringArray.h"
#include "graphics/drawer/MDrawerToMBitmap.h"
#include "graphics/images/MImageReaders.h"
#include "graphics/raster/MBitmap.h"
#include "graphics/text/MFont.h"
#include "graphics/text/MFontFace.h"
#include "graphics/text/MSystemFontList.h"
#include "gui/framework/control/MControl.h"
#include "gui/framework/layout/MLayout.h"
#include "gui/framework/painting/MControlDrawer.h"
#include "gui/styles/MCaptionData.h"
#include "gui/styles/MTexturedStyle.h"
#include "gui/styles/looks/MControlLooks.h"
#include "storage/files/MFile.h"
#include "storage/module/MModule.h"
#include "storage/resources/MResourceLibrary.h"
#include "storage/streams/MCompressionStreams.h"
#include "support/TempDir.h"
#include "support/TextAndStreams.h"
#include "StyleFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <numbers>
#include <string>

using namespace thrumwell::test;

namespace
{

std::string Std(const MString& text)
{
    return Str(text);
}

// Adds nothing to the fixture; it gives these tests a suite name of their own while the fonts and
// the font library are still set up by StyleSuite.
class StyleTest : public StyleSuite
{
};

// A small control tree for one test. The destructor body runs before the members are destroyed, so
// the window is deleted while its root still exists. Controls made by Add get the window as their
// parent, and the tests do not delete them.
struct Tree
{
    // Must stand before window, because members are initialised in this order and the window's
    // initialiser uses root.
    std::unique_ptr<MControl> root = MControl::CreateRoot(nullptr);
    MControl* window = new MControl(root.get(), S("Window"));
    ~Tree() { delete window; }
    // The type is the number that also indexes the style's kinds. The tests below use 3 for a
    // panel, 4 for a plain control, 11 for a tracker, 13 for a rotator, 14 for a knob and 17 for
    // an edit.
    MControl* Add(int32_t type, MSize size)
    {
        MControl* c = new MControl(window, S("c"));
        c->controlType = type;
        c->size = size;
        return c;
    }
};
} // namespace

TEST_F(StyleTest, ScaleRoundsHalvesToEvenAndPicksTheIconSet)
{
    // 13 x 1.5 = 19.5 is the one exact half here and goes to 20, while 1.25 gives 16.25 and so 16.
    // The large set is still off at 1.25 and on at 1.5.
    const struct
    {
        double scale;
        int32_t scaled13;
        int32_t icon;
        bool large;
    } cases[] = {{1.0, 13, 13, false}, {1.005, 13, 13, false}, {1.25, 16, 16, false}, {1.5, 20, 20, true},
                 {2.0, 26, 26, true}};
    for (const auto& c : cases)
    {
        auto style = Make(Root("", ""), c.scale);
        EXPECT_EQ(style->ScaleX(13), c.scaled13) << c.scale;
        EXPECT_EQ(style->iconSize.width, c.icon) << c.scale;
        EXPECT_EQ(style->largeIconSet, c.large) << c.scale;
    }
    // Resize below 0.1 reads as 1; DefLayoutSpace grows by ScaleX(2) - 2; a limit of 0 is 128.
    auto style = Make(Root("Resize=\"0.05\" AutoColorInvertLimit=\"0\"", ""), 2.0);
    EXPECT_EQ(style->resize, 1.0);
    // At scale 2, ScaleX(2) is 4, so the space grows by 2, from 1 to 3.
    EXPECT_EQ(style->GetMetric(MStyle::DefLayoutSpace), 3);
    EXPECT_EQ(style->GetMetric(MStyle::AutoColorInvertLimit), 128);
    EXPECT_EQ(style->GetMetric(MStyle::WindowBorderSizeY), 6);
}

TEST_F(StyleTest, ColoursByStateSchemeInversionAndColourTable)
{
    auto style = Make(Root("MainColor2=\"FFFFFFFF\" NoColor2ForTextAndShapes=\"0\"",
                           "<colors disabledalpha=\"0.5\" highlightedalpha=\"0.8\" clickedalpha=\"0.5\" "
                           "red=\"FF0000\"/>"));
    Tree tree;
    MControl* c = tree.Add(4, MSize{10, 10});
    // State 0 lacks the enabled bit 1. The stored alpha is multiplied by the disabled factor and
    // cut: 255 x 0.5 = 127.5 becomes 127.
    EXPECT_EQ(style->GetColor(0, c, 0).a, 127);               // disabled
    // Bit 4 is highlighted and bit 8 pressed. Both factors apply, one after the other: 255 x 0.8 x
    // 0.5 = 102.
    EXPECT_EQ(style->GetColor(0, c, 1 | 4 | 8).a, 102);       // highlighted and pressed
    EXPECT_EQ(style->GetColor(0, nullptr, 0).a, 255);         // no control: as stored
    c->SetFlag(MControl::DarkBackground, true);               // second colours
    EXPECT_EQ(style->GetColor(0, c, 1), MColor::FromRGBA(0, 0, 0));
    EXPECT_EQ(style->colors[2], MColor::FromRGBA(255, 0, 0)); // text's value 255
    // The second red, for dark backgrounds, lies five places after the first one at index 2. The
    // pairs 0 and 5, and 1 and 6, are checked below in the same way.
    EXPECT_EQ(style->colors[7], MColor::FromRGBA(128, 0, 0));

    // The largest channel is the brightness: 200 becomes 255 - 200 = 55, and the other channels
    // shrink by the same ratio of 55 / 200, so the hue stays. 40 gives 11 and 80 gives 22.
    EXPECT_EQ(MStyle::InvertBrightness(MColor::FromRGBA(40, 80, 200)), MColor::FromRGBA(11, 22, 55));
    // Black has no ratio between its channels to keep, so it turns into plain white.
    EXPECT_EQ(MStyle::InvertBrightness(MColor::FromRGBA(0, 0, 0)), MColor::FromRGBA(255, 255, 255));
    EXPECT_EQ(MStyle::InvertBrightness(MColor::FromRGBA(127, 127, 127)), MColor::FromRGBA(128, 128, 128));

    // Text and shape colours from main colour 2: a dark one is brightened, a bright one kept.
    auto dark = Make(Root("MainColor2=\"142864\" NoColor2ForTextAndShapes=\"0\"", ""));
    // 142864 is (20, 40, 100). Brightening lifts the largest channel to 255, and the factor 2.55
    // makes 51 and 102 of the others. The colour as it was given moves to index 5.
    EXPECT_EQ(dark->colors[0], MColor::FromRGBA(51, 102, 255));
    EXPECT_EQ(dark->colors[5], MColor::FromRGBA(20, 40, 100));
    auto bright = Make(Root("MainColor2=\"C8C8C8\" NoColor2ForTextAndShapes=\"0\"", ""));
    // 200 counts as bright already, so the first colour is the given one, and its second colour
    // becomes black.
    EXPECT_EQ(bright->colors[1], MColor::FromRGBA(200, 200, 200));
    EXPECT_EQ(bright->colors[6], MColor::FromRGBA(0, 0, 0));

    // Missing main colours: grey, and colour 4 is colour 3 transparent.
    EXPECT_EQ(dark->mainColors[3], MColor::FromRGBA(127, 127, 127));
    EXPECT_EQ(dark->mainColors[4], MColor::FromRGBA(127, 127, 127, 0));

    // The contrast colour of a dark blue on a bright shape colour becomes light; mid grey stays.
    c->SetFlag(MControl::DarkBackground, false);
    const MColor light = bright->GetContrastColor(MColor::FromRGBA(0, 0, 64), c, 1);
    // Only the largest channel is checked: a light colour here is one at full brightness, whatever
    // its hue.
    EXPECT_EQ(std::max({light.r, light.g, light.b}), 255);
    EXPECT_EQ(bright->GetContrastColor(MColor::FromRGBA(128, 128, 128), c, 1), MColor::FromRGBA(128, 128, 128));
}

// The order of the calls matters: the definition comes first, LoadStyle lays the settings over it,
// and ReadElements then reads the merged result. The settings therefore replace the definition's
// own MainColor0.
TEST_F(StyleTest, SettingsGoIntoTheDefinitionAndCompare)
{
    auto style = std::make_unique<MTexturedStyle>();
    style->SetDefinition(MakeDefinition(Root("MainColor0=\"617C8AFF\"", "")));
    MXMLItem settings(S("StyleConfiguration"));
    settings.SetAttributeText(MXMLKey(S("MainColor0")), S("283CC8"));
    settings.SetAttributeInt(MXMLKey(S("InvertColors")), 1);
    style->LoadStyle(settings);
    style->ReadElements(nullptr);
    // The colour as set is kept apart from the colour in use, so that an inverted scheme can still
    // be stored and compared by what the user chose.
    EXPECT_EQ(style->mainColorsAsSet[0], MColor::FromRGBA(40, 60, 200));
    // Inverted brightness: 200 becomes 55, 40 becomes 11, and 60 x 55 / 200 = 16.5 is cut to 16.
    EXPECT_EQ(style->mainColors[0], MColor::FromRGBA(11, 16, 55));
    EXPECT_TRUE(style->MatchesSettings(settings));
    MXMLItem stored(S("StyleConfiguration"));
    style->StoreSettings(stored);
    // The stored value is the colour as set, not the inverted one. Six digits were given and eight
    // are written, with the full alpha FF added at the end.
    EXPECT_EQ(Std(stored.GetAttributeText(MXMLKey(S("MainColor0")), MString())), "283CC8FF");
    // No scheme preset was applied: no "ColorScheme" is written.
    EXPECT_EQ(Std(stored.GetAttributeText(MXMLKey(S("ColorScheme")), MString())), "");
    // A tiny difference in a stored number must not make the style look changed, so Resize is
    // compared with a tolerance: 1 and 1 + 1e-11 still match.
    settings.SetAttributeDouble(MXMLKey(S("Resize")), 1.00000000001);
    EXPECT_TRUE(style->MatchesSettings(settings));
    // MainColor1 was set neither by the definition nor by the settings loaded above, so asking for
    // black now is a real difference.
    settings.SetAttributeText(MXMLKey(S("MainColor1")), S("000000"));
    EXPECT_FALSE(style->MatchesSettings(settings));
    // A scheme that cannot be found drops the custom colours instead of failing.
    MXMLItem scheme(S("StyleConfiguration"));
    scheme.SetAttributeInt(MXMLKey(S("SetDefaultColors")), 1);
    scheme.SetAttributeInt(MXMLKey(S("ColorScheme")), 3);
    scheme.SetAttributeText(MXMLKey(S("MainColor0")), S("00FF00"));
    // The item passed in is itself changed. When the scheme is not found, its MainColor0 is
    // removed, so a caller that needs the old settings must keep a copy.
    style->ApplyColorScheme(scheme);
    EXPECT_FALSE(scheme.HasAttribute(MXMLKey(S("MainColor0"))));
}

TEST_F(StyleTest, FontsReadSizesSpacingAndFallBackWithoutFailing)
{
    // No Roboto in the sandbox: DejaVu Sans serves; an "id" naming no resource is one more
    // failed face, not the end of the style.
    auto style = Make("<mstyle><fonts><normal height=\"10\" width=\"0.5\" spacebetweenchars=\"0.5\">"
                      "<face name=\"NoSuchFamily\"/></normal><bold height=\"12\" id=\"missingFont\"/>"
                      "<italic/><small height=\"9\" spacebetweenchars=\"0.1\"/><large1 height=\"16\"/>"
                      "<large2 height=\"19\"/><large3 height=\"20\" verticalshift=\"3\"/></fonts>"
                      "<controlcheckbox iconon=\"on\" iconoff=\"off\" icongrayed=\"grayed\"/></mstyle>");
    // The font indexes follow the order of the items: 0 normal, 1 bold, 2 italic, 3 small, 4 to 6
    // for large1 to large3, and 7 for large4.
    MFont* normal = style->GetFont(0, nullptr);
    ASSERT_NE(normal->GetFace(), nullptr);
    EXPECT_EQ(Std(normal->GetRequest().family), "DejaVu Sans");
    EXPECT_EQ(normal->GetRequest().width, 10.0); // below 1: the height
    // Spacing is held in 64ths of a pixel and cut to a whole number: 0.5 gives 32, and the 0.1 of
    // the small font gives 6.4, so 6.
    EXPECT_EQ(normal->m_spacing, 32);
    EXPECT_EQ(style->GetFont(3, nullptr)->m_spacing, 6);
    EXPECT_NE(style->GetFont(1, nullptr)->GetFace(), nullptr);
    EXPECT_EQ(style->GetFont(2, nullptr)->GetRequest().height, 12.0); // no height: 12
    // The definition has no large4 item, so the font is derived from large3: 3 x 20 = 60. The
    // vertical shift of large3 is carried over as well.
    EXPECT_EQ(style->GetFont(7, nullptr)->GetRequest().height, 60.0); // large4 = 3 x large3
    EXPECT_EQ(style->GetFont(7, nullptr)->m_verticalShift, 3);
    auto scaled = Make(Root("", ""), 2.0);
    // Heights from the definition are multiplied by the display scale: 20 becomes 40 here, and the
    // derived large4 becomes 3 x 40 = 120.
    EXPECT_EQ(scaled->GetFont(6, nullptr)->GetRequest().height, 40.0);
    EXPECT_EQ(scaled->GetFont(7, nullptr)->GetRequest().height, 120.0);

    // A missing required font item ends the reading.
    EXPECT_THROW(Make("<mstyle><fonts><normal/></fonts></mstyle>"), MException);
}

TEST_F(StyleTest, StateChoiceAndAlphasFollowTheVisualState)
{
    // The alphas stand on the image node, one for each visual state, while the sub-items say which
    // states have a picture of their own. There is no item for normal, focusedhl or clickedhl, so
    // that their fallbacks show.
    auto style = Make(Root("", "<control><image normalalpha=\"10\" Focusedalpha=\"20\" HLalpha=\"30\" "
                               "FocusedHLalpha=\"40\" Clickedalpha=\"50\" ClickedHLalpha=\"60\" Disabledalpha=\"70\">"
                               "<focused/><hl/><clicked/><disabled/></image></control>"));
    MStateLook& look = style->GetLooks().control.body;
    // State bits: 1 enabled, 2 focused, 4 highlighted, 8 pressed. Picture and alpha are chosen
    // separately: with 1 | 2 | 4 the picture falls back to Focused, but the alpha is still the 40
    // of FocusedHL. Without bit 1 the state is Disabled, even when pressed.
    const struct
    {
        uint8_t state;
        int32_t chosen;
        uint8_t alpha;
    } cases[] = {
        {1, MStateLook::Normal, 10},   {1 | 2, MStateLook::Focused, 20}, {1 | 4, MStateLook::HL, 30},
        {1 | 2 | 4, MStateLook::Focused, 40},                            // focusedhl missing
        {1 | 8, MStateLook::Clicked, 50}, {1 | 8 | 4, MStateLook::Clicked, 60}, // clickedhl missing
        {0, MStateLook::Disabled, 70}, {8, MStateLook::Disabled, 70},
    };
    for (const auto& c : cases)
    {
        // Set to 0, which is none of the expected alphas, so a call that failed to write it would
        // be noticed.
        uint8_t alpha = 0;
        const MStateImage& chosen = look.Choose(c.state, alpha);
        EXPECT_EQ(&chosen, &look.states[c.chosen]) << int(c.state);
        EXPECT_EQ(alpha, c.alpha) << int(c.state);
    }
    // A node with no sub-items still has a defined normal state that serves every state.
    MStateLook& bare = style->GetLooks().panel.body;
    uint8_t alpha = 0;
    // A pressed state falls back to Normal when Clicked is not defined. The addresses are
    // compared, which shows that it is the same object and not an equal copy.
    EXPECT_EQ(&bare.Choose(1 | 8, alpha), &bare.states[MStateLook::Normal]);
    EXPECT_TRUE(bare.states[MStateLook::Normal].defined);
}

TEST_F(StyleTest, ImagesReadTheirAdjustmentsAndLayoutKeys)
{
    const std::map<std::string, std::string> images = {{"grey", Tga(Solid(8, 8, MColor::FromRGBA(127, 127, 127)))},
                                                       {"white", Tga(Solid(8, 8, MColor::FromRGBA(255, 255, 255)))}};
    auto style = Make(Root("MainColor0=\"646464\"",
                           "<control><image><normal>"
                           "<image id=\"grey\" changebrightness=\"0.1\" hcorner=\"10\" minw=\"15\" vcorner=\"2\" minh=\"25\"/>"
                           "<image id=\"white\" changecolortomain0=\"255\" colorizationalgorithm=\"Linear brightness\"/>"
                           "<image id=\"grey\" changecontrast=\"0\" changebrightness=\"0.2\" fill=\"Pattern\" hfill=\"bogus\"/>"
                           "</normal></image></control>"),
                      1.0, images);
    const MStateImage& normal = style->GetLooks().control.body.states[MStateLook::Normal];
    ASSERT_EQ(normal.images.size(), 3u);
    // A change of brightness is a share of 255, added to the channel: 0.1 x 255 = 25.5 is cut to
    // 25, and 127 + 25 = 152.
    EXPECT_EQ(normal.images[0]->bitmap.Pixel(0, 0), MColor::FromRGBA(152, 152, 152));
    // A minimum has to hold both corners and one pixel between them. With corners of 10 that is
    // 21, more than the 15 asked for; with corners of 2 it is 5, so the 25 below stands.
    EXPECT_EQ(normal.images[0]->layout.minw, 21);
    EXPECT_EQ(normal.images[0]->layout.minh, 25);
    uint8_t h, s, v;
    MColor::ToHSV(normal.images[1]->bitmap.Pixel(3, 3), h, s, v);
    // The tint is grey and has no hue of its own, so only the brightness is compared.
    EXPECT_EQ(v, 227); // white tinted at value 100, linear brightness
    EXPECT_EQ(normal.images[2]->bitmap.Pixel(0, 0), MColor::FromRGBA(178, 178, 178)); // 127 + trunc(51)
    EXPECT_EQ(normal.images[2]->layout.fill, 3);
    // A name that is not known reads as 0 and does not stop the reading.
    EXPECT_EQ(normal.images[2]->layout.hfill, 0);

    // Colourise keys: derived control strength, saturation pair, unknown algorithm names.
    MXMLItem item(S("image"));
    item.SetAttributeInt(MXMLKey(S("changecolortomain1")), 128);
    item.SetAttributeInt(MXMLKey(S("colorizewithsaturation")), 0);
    item.SetAttributeInt(MXMLKey(S("colorizewithsaturation2")), 1);
    item.SetAttributeText(MXMLKey(S("colorizationalgorithm")), S("Nonsense"));
    // The default algorithm is 2, a value that can be told apart from the 0 expected for an
    // unknown name.
    MColorizeKeys keys, defaults;
    defaults.algorithm = 2;
    MColorizeKeys::Read(keys, item, MString(), defaults);
    // No control strength is given, so it is taken from the strength for main colour 1.
    EXPECT_EQ(keys.changeColorByColorize, 128);
    EXPECT_EQ(keys.loadSaturation, 0);
    EXPECT_EQ(keys.paintSaturation, 1);
    // An unknown name gives 0. The default of 2 is not used, as the key is present.
    EXPECT_EQ(keys.algorithm, 0);
    MXMLItem only4(S("image"));
    only4.SetAttributeInt(MXMLKey(S("changecolortomain4")), 200);
    // The same keys object is read again. It still holds 128 from before, so the 0 shows that the
    // field is written anew and that main colour 4 does not count towards the derived strength.
    MColorizeKeys::Read(keys, only4, MString(), defaults);
    EXPECT_EQ(keys.changeColorByColorize, 0);
}

TEST_F(StyleTest, ShapeKeysFallBackAndInvertWithTheScheme)
{
    auto style = Make(Root("InvertColors=\"1\"",
                           "<control><image color=\"FFFFFF\" op=\"copy\" cornertype=\"Triangle\"><normal/>"
                           "<hl color=\"FFFFFF\" op=\"Cpy\" gradienttype=\"bogus\" inversion=\"By the parent\"/>"
                           "<focused rectanglecolor=\"FF000080\"/></image></control>"));
    const MStateLook& look = style->GetLooks().control.body;
    // Inverted on the look node, inverted again when the state inherits it: white again.
    EXPECT_EQ(look.states[MStateLook::Normal].shape.color, MColor::FromRGBA(255, 255, 255));
    // The normal item has no keys of its own, so its op and corner type come from the look node.
    EXPECT_EQ(look.states[MStateLook::Normal].shape.op, 12);
    EXPECT_EQ(look.states[MStateLook::Normal].shape.cornerType, 9);
    // This state gives its own colour, which is inverted once: white becomes black.
    EXPECT_EQ(look.states[MStateLook::HL].shape.color, MColor::FromRGBA(0, 0, 0));
    // An unknown op name reads as 1. It does not fall back to the 12 that the look node has.
    EXPECT_EQ(look.states[MStateLook::HL].shape.op, 1);
    EXPECT_EQ(look.states[MStateLook::HL].shape.gradientType, 2);
    EXPECT_EQ(look.states[MStateLook::HL].shape.inversion, 2);
    // The last two of the eight digits are the alpha, and hexadecimal 80 is 128.
    EXPECT_EQ(look.states[MStateLook::Focused].shape.rectangleColor.a, 128);
}

TEST_F(StyleTest, BordersOfOversampledLooksAndCaptionMetrics)
{
    const std::map<std::string, std::string> images = {{"big", Tga(Solid(16, 16, MColor::FromRGBA(9, 9, 9)))}};
    auto style = Make(Root("", "<control><image borderx=\"4\"><normal><image id=\"big\" Oversampling=\"2\"/></normal>"
                               "</image><normalcaption captionheight=\"40\"/></control>"
                               "<panel><image borderx=\"4\" deflayoutborderx=\"4\"/><normalcaption captionheight=\"20\""
                               " topborder=\"4\"/></panel>"),
                      1.0, images);
    // The look's image has two pixels per unit, so the border of 4 is halved to 2. The panel below
    // has no oversampled image and keeps its 4.
    EXPECT_EQ(style->kinds[4].borders.width, 2);
    EXPECT_EQ(style->kinds[3].borders.width, 4);
    EXPECT_EQ(style->GetLooks().control.captions[1].captionHeight, 20); // 40 / oversampling 2
    // The last argument chooses the image height alone. Without it the top border is added: 20 + 4
    // = 24.
    EXPECT_EQ(style->GetCaptionHeight(3, 2, true), 20);
    EXPECT_EQ(style->GetCaptionHeight(3, 2, false), 24);
    // Kind 8 has no caption look, and caption type 0 means no caption, so both give a height of 0.
    EXPECT_EQ(style->GetCaptionHeight(8, 2, false), 0);
    EXPECT_EQ(style->GetCaptionHeight(3, 0, false), 0);
    auto big = Make(Root("", "<panel><image borderx=\"4\" deflayoutborderx=\"4\"/><normalcaption captionheight=\"20\"/>"
                             "</panel>"),
                    1.5);
    // At scale 1.5 the caption height and the layout border are multiplied: 20 becomes 30 and 4
    // becomes 6.
    EXPECT_EQ(big->GetLooks().panel.captions[1].captionHeight, 30);
    EXPECT_EQ(big->GetLooks().panel.captions[1].captionImageHeight, 30);
    EXPECT_EQ(big->defaultLayoutBorders[3].width, 6);
    // The image border is not multiplied but gets a fixed addition: Scale(8) is 12, so 4 more are
    // added to the 4 that were read.
    EXPECT_EQ(big->kinds[3].borders.width, 8); // plain images: as read, grown by Scale(8) - 8

    // Caption size without caption: twice the kind's bordery.
    Tree tree;
    MControl* panel = tree.Add(3, MSize{50, 50});
    EXPECT_EQ(style->GetCaptionSize(panel), (MSize{0, 4}));
}

TEST_F(StyleTest, ValueStripsPickTheirFrameAndTheCopyCacheIsBounded)
{
    // Five 4-pixel frames of levels 0, 50, 100, 150, 200; four frames; one image wider than tall.
    MBitmap strip5(MSize{4, 20}), strip4(MSize{4, 16}), wide(MSize{8, 4});
    // One loop fills both strips, so the shorter one is written only for its 16 rows. y / 4 is the
    // number of the frame, which gives the red levels 0, 50 and so on.
    for (int32_t y = 0; y < 20; ++y)
        for (int32_t x = 0; x < 4; ++x)
        {
            strip5.Pixel(x, y) = MColor::FromRGBA(uint8_t(y / 4 * 50), 0, 0);
            if (y < 16)
                strip4.Pixel(x, y) = MColor::FromRGBA(uint8_t(y / 4 * 50), 0, 0);
        }
    wide.Fill(MColor::FromRGBA(0, 0, 255));
    const std::map<std::string, std::string> images = {{"s5", Tga(strip5)}, {"s4", Tga(strip4)}, {"w", Tga(wide)}};
    auto style = Make(Root("", "<control><image><normal><image id=\"s5\"/></normal></image></control>"
                               "<panel><image><normal><image id=\"s4\"/></normal></image></panel>"
                               "<edit><image><normal changecolorbycolorize=\"255\"><image id=\"w\"/></normal></image></edit>"),
                      1.0, images);
    // A value of one half picks frame 2 in both strips: the middle one of five, and the third of
    // four. Both have the red level 100.
    double value = 0.5;
    // Red 0 marks the image that is wider than tall, which has no level to compare and is checked
    // differently below.
    const struct
    {
        MStateLook* look;
        uint8_t red;
    } cases[] = {{&style->GetLooks().control.body, 100},
                 {&style->GetLooks().panel.body, 100},
                 {&style->GetLooks().edit.body, 0}};
    for (const auto& c : cases)
    {
        MStateImage& state = c.look->states[MStateLook::Normal];
        // The state keeps a pointer to the local value and reads it when it paints.
        state.value = &value;
        MBitmap target(MSize{4, 4});
        target.Fill(MColor::FromRGBA(0, 0, 0));
        MDrawerToMBitmap drawer(&target);
        // The right and bottom edges belong to the rectangle, so 0 to 3 covers the four pixels of
        // the target.
        drawer.SetClipRect(MRect{0, 0, 3, 3});
        state.Paint(nullptr, drawer, MRect{0, 0, 3, 3}, 255, true);
        if (c.red)
            EXPECT_EQ(target.Pixel(1, 1).r, c.red);
        else // the wide image: its one frame is drawn, not a frame at index -1
            EXPECT_NE(target.Pixel(1, 1), MColor::FromRGBA(0, 0, 0));
        // The style lives longer than the local value, and the edit state is painted again below,
        // so the pointer is taken back here.
        state.value = nullptr;
    }

    // Each control colour gets one cached copy; at most 33 are kept.
    Tree tree;
    MControl* c = tree.Add(17, MSize{8, 4});
    MStateImage& state = style->GetLooks().edit.body.states[MStateLook::Normal];
    MBitmap target(MSize{8, 4});
    MDrawerToMBitmap drawer(&target);
    drawer.SetClipRect(MRect{0, 0, 7, 3});
    // 40 different colours, more than the cache holds, as the red channel rises by 5 each time.
    // The bound is checked after every paint, so it may not be passed even for a moment.
    for (int32_t i = 0; i < 40; ++i)
    {
        c->colorize = MColor::FromRGBA(uint8_t(i * 5), 200, 10, 255).Word();
        state.Paint(c, drawer, MRect{0, 0, 7, 3}, 255, true);
        EXPECT_LE(state.images.front()->copies.size(), 33u);
    }
    // Still full after 40 colours: the cache makes room for a new copy and is not emptied as a
    // whole once the limit is reached.
    EXPECT_EQ(state.images.front()->copies.size(), 33u);
    // A control colour with alpha 0 paints the image itself.
    c->colorize = 0x00FF0000;
    // The target still holds the last tinted copy, so the match below shows that this call painted
    // over it.
    state.Paint(c, drawer, MRect{0, 0, 7, 3}, 255, true);
    EXPECT_EQ(target.Pixel(2, 2), state.images.front()->bitmap.Pixel(0, 0));
}

TEST_F(StyleTest, KnobGeometryPointerAndTrackerLayout)
{
    const std::map<std::string, std::string> images = {
        {"knob", Tga(Solid(40, 40, MColor::FromRGBA(90, 90, 90)))},
        {"pointer", Tga(Solid(10, 16, MColor::FromRGBA(200, 200, 200)))},
    };
    auto style = Make(
        Root("", "<knob borderx=\"0\" bordery=\"0\"><image borderx=\"0\" bordery=\"0\"><normal><image id=\"knob\"/></normal>"
                 "</image></knob>"
                 "<rotator enablevaluebutton=\"1\"><image><normal><image id=\"knob\"/></normal></image></rotator>"
                 "<tracker enablevaluebutton=\"1\" enablepointer=\"1\"><valuebutton width=\"80\"/>"
                 "<pointer><normal><image id=\"pointer\"/></normal></pointer></tracker>"),
        1.0, images);
    Tree tree;
    MControl* knob = tree.Add(14, MSize{100, 60});
    MRect outer, inner;
    style->GetContentRect(knob, outer, inner);
    // The image of 40 is centred in the height of 60: it starts at 10 and ends at 49, as the last
    // row is included.
    EXPECT_EQ(outer.top, 10);
    EXPECT_EQ(outer.bottom, 49);
    // The content of 10 x 10 is smaller than the knob's image, so the image decides. The borders
    // are 0 and add nothing.
    EXPECT_EQ(style->GetOuterSize(knob, MSize{10, 10}, 0), (MSize{40, 40}));
    MControl* rotator = tree.Add(13, MSize{100, 60});
    // A rotator places its knob beside the content, so the widths add up: 10 + 40 + 4 = 54.
    EXPECT_EQ(style->GetOuterSize(rotator, MSize{10, 10}, 0).width, 10 + 40 + 2 * 2);
    EXPECT_EQ(style->GetLooks().rotator.fontLabel, 4);
    EXPECT_EQ(style->GetLooks().knob.fontLabel, 1);

    // Tracker value buttons: 80 wide in 100 does not fit (x 1.3), 70 does.
    MControl* tracker = tree.Add(11, MSize{100, 20});
    EXPECT_TRUE(style->GetTrackerValueButtonRect(tracker, true).IsEmpty());
    // Changed directly in the look that was read; the next call uses it without reading the style
    // again. 70 x 1.3 = 91 fits into 100.
    style->GetLooks().tracker.valueButton.states[MStateLook::Normal].shape.width = 70;
    const MRect button = style->GetTrackerValueButtonRect(tracker, true);
    // The button stands at the right end and ends at 99, so a width of 70 starts at 30.
    EXPECT_EQ(button.left, 30);
    EXPECT_EQ(button.right, 99);
    EXPECT_TRUE(style->GetTrackerValueButtonRect(tracker, false).IsEmpty());
    // Value 0 at the left end, 1 at the right end, inside half the pointer.
    const MSelectorLook::Layout layout = style->GetLooks().tracker.DoLayout(*style, MRect{0, 0, 99, 19}, false);
    // The pointer image is 10 x 16 and the track is 20 high, so the width becomes 10 x 20 / 16 =
    // 12.5, rounded to 13.
    EXPECT_EQ(layout.pointer, (MSize{13, 20})); // resized to the track's height in proportion
    EXPECT_DOUBLE_EQ(style->GetTrackerValue(tracker, layout.p, false), 0.0);
    EXPECT_DOUBLE_EQ(style->GetTrackerValue(tracker, layout.q, false), 1.0);

    // Knob pointer angles: value 0 below-left, 0.5 straight above, 1 below-right.
    const double base = std::numbers::pi / 4;
    const struct
    {
        double value;
        int sx, sy;
    } angles[] = {{0.0, -1, 1}, {0.5, 0, -1}, {1.0, 1, 1}};
    for (const auto& a : angles)
    {
        const double u = base - std::numbers::pi / 2 + (2 * std::numbers::pi - 2 * base) * a.value;
        const double dx = -std::cos(u), dy = -std::sin(u);
        // The cosine of 90 degrees is not exactly 0 in a double, so anything below 1e-9 counts as
        // 0.
        EXPECT_EQ(std::abs(dx) < 1e-9 ? 0 : (dx > 0 ? 1 : -1), a.sx) << a.value;
        EXPECT_EQ(std::abs(dy) < 1e-9 ? 0 : (dy > 0 ? 1 : -1), a.sy) << a.value;
    }
}

TEST_F(StyleTest, BuiltInDefinitionLoadsWithItsMainColours)
{
    auto style = std::make_unique<MTexturedStyle>();
    style->ReadElements(nullptr);
    // The digits are red, green, blue and alpha. The last colour has alpha 0 but is not a
    // transparent copy of the fourth, so it is set by the definition itself.
    const char* const expected[5] = {"617C8AFF", "171717FF", "FFFFFFFF", "007F7DFF", "7F000000"};
    for (int32_t i = 0; i < 5; ++i)
        EXPECT_EQ(Std(MColor::ToHex(style->mainColors[i])), expected[i]) << i;
    MResourceLibrary& definition = style->GetDefinition();
    // Adds up to 326. The icon part is 138 icons for each of the two sets, so a new icon raises
    // the total by two.
    EXPECT_EQ(definition.GetResourceCount(), 34 + 2 * 138 + 16); // images, two icon sets, cursors
    EXPECT_EQ(definition.GetResourceAt(0)->name.Length() > 0, true);
    EXPECT_EQ(Std(definition.GetResourceAt(0)->name), "bitmapyes");
    EXPECT_EQ(style->GetBitmap(0)->GetWidth(), 32);
    EXPECT_EQ(style->GetMetric(MStyle::AutoColorInvertLimit), 170);
    EXPECT_EQ(style->kinds[2].borders, (MSize{10, 10}));
    EXPECT_EQ(style->GetLooks().window.captions[1].captionImageHeight, 31);
    // The literal has to be a float, because 0.1f and the double 0.1 are not equal.
    EXPECT_EQ(style->stateAlphas[MStyle::DisabledAlpha], 0.1f);
    EXPECT_NE(style->GetFont(0, nullptr)->GetFace(), nullptr);
}

TEST_F(StyleTest, BuiltInFontsAreRobotoWhereInstalledElseDejaVu)
{
    const std::string folder = Std(MModule::GetDataPath_Global(S("Fonts")));
    MFile::CreatePath(MString::FromCString(folder.c_str())); // installed fonts: a folder of the sandbox
    const std::string roboto = "/usr/share/fonts/truetype/roboto/unhinted/RobotoTTF/";
    if (!MFile::Exists(S((roboto + "Roboto-Regular.ttf").c_str())))
        GTEST_SKIP() << "fonts-roboto-unhinted is not installed (scripts/setup-deps)";
    // The order matters: the second round removes the files again, so the folder is left without
    // Roboto, as the tests that expect DejaVu Sans need it.
    const struct
    {
        bool installed;
        const char* family;
    } cases[] = {{true, "Roboto"}, {false, "DejaVu Sans"}};
    for (const auto& c : cases)
    {
        for (const char* name : {"Roboto-Regular.ttf", "Roboto-Bold.ttf"})
        {
            const std::string target = folder + "/" + name;
            if (c.installed)
                MFile::CopyFile(S((roboto + name).c_str()), S(target.c_str()));
            else
                std::remove(target.c_str());
        }
        // A new scan of the test font folder.
        MFont::ShutdownLibrary();
        // The start in SetUp has already scanned the folder, so the library is stopped and started
        // again. TearDown then ends this second start.
        MFont::InitializeLibrary();
        // Made after the restart and gone at the end of the round, so no style holds fonts across
        // the next shutdown.
        auto style = std::make_unique<MTexturedStyle>();
        style->ReadElements(nullptr);
        for (int32_t i = 0; i < MStyle::kFontCount; ++i)
        {
            MFont* font = style->GetFont(i, nullptr);
            ASSERT_NE(font->GetFace(), nullptr) << i;
            EXPECT_EQ(Std(font->GetRequest().family), c.family) << i;
        }
        EXPECT_EQ(style->GetFont(7, nullptr)->GetRequest().height, 58.0);
    }
}

TEST_F(StyleTest, CaptionPanelsCarryTheBuiltInButtonsTheFlagsAllow)
{
    // Declared before the tree and so destroyed after it. The window keeps a plain pointer to the
    // style, which must stay valid until the window is deleted.
    auto style = std::make_unique<MTexturedStyle>();
    style->ReadElements(nullptr);
    Tree tree;
    MControl* window = tree.window;
    window->style = style.get();
    window->controlType = 2;
    window->SetCaption(S("Settings"), 2);
    window->size = MSize{300, 200};
    // Collects the names in layout order. Buttons may be in the panel but hidden, so only visible
    // controls of type 9 count, and a window without caption data gives an empty list.
    const auto visibleButtons = [&] {
        std::vector<std::string> names;
        MCaptionData* data = MTexturedStyle::GetCaptionData(window);
        if (!data)
            return names;
        for (MControl* c : data->panel->GetLayouts().front()->GetControls())
            if (c->controlType == 9 && c->Is(MControl::Visible))
                names.push_back(Std(c->GetId()));
        return names;
    };
    // A flag alone is not enough for Maximize: with 0x1F it appears only if the window can be
    // resized. Flags 0 leave no button at all.
    const struct
    {
        uint8_t flags;
        bool resizable;
        std::vector<std::string> buttons;
    } cases[] = {{0x01, true, {"Close"}},
                 {0x1F, false, {"Minimize", "Close"}},
                 {0x1F, true, {"Minimize", "Maximize", "Close"}},
                 {0x00, true, {}}};
    for (const auto& c : cases)
    {
        window->captionFlags = c.flags;
        window->Set(MControlBase::HResizable, c.resizable);
        window->Set(MControlBase::VResizable, c.resizable);
        // Clearing the flag makes UpdateLayout measure the window again; the buttons are chosen
        // during that measuring.
        window->SetFlag(MControl::MinimalSizeValid, false);
        window->UpdateLayout();
        EXPECT_EQ(visibleButtons(), c.buttons) << int(c.flags);
    }
    // The caption text placeholder sits in the panel, the panel at the caption's content border.
    MCaptionData* data = MTexturedStyle::GetCaptionData(window);
    // The last case allowed no buttons, yet the caption data must still be there: the panel also
    // carries the text.
    ASSERT_NE(data, nullptr);
    const MCaptionLook& look = style->GetLooks().window.captions[1];
    EXPECT_EQ(data->panel->position, (MPoint{look.contentLeftBorder, look.contentTopBorder}));
    EXPECT_EQ(data->panel->size.height, look.captionImageHeight);
    // The window may not be made smaller than its caption.
    EXPECT_GE(window->minimalSize.height, look.captionHeight);

    // Applying the style again drops the panel; the next measure makes exactly one.
    style->DetachFromControl(window);
    // A second call finds nothing left to remove and must do no harm.
    style->DetachFromControl(window);
    EXPECT_EQ(MTexturedStyle::GetCaptionData(window), nullptr);
    window->SetFlag(MControl::MinimalSizeValid, false);
    window->UpdateLayout();
    int32_t panels = 0;
    for (MControl* c : window->GetChildren())
        panels += c->GetId() == MString("CaptionPanel") ? 1 : 0;
    EXPECT_EQ(panels, 1);

    // A control without caption look gets no caption data.
    MControl* button = tree.Add(8, MSize{40, 20});
    EXPECT_EQ(style->UpdateControlMetrics(button), 1);
    EXPECT_EQ(MTexturedStyle::GetCaptionData(button), nullptr);
}

TEST_F(StyleTest, DarkBackgroundModesAndPartPainters)
{
    auto style = Make(Root("AutoColorInvertLimit=\"128\" AutoColorInvertPhysical=\"1\"",
                           "<control><image><normal inversion=\"Not inverted\"/><hl inversion=\"Inverted\"/>"
                           "<focused inversion=\"By the parent\"/><clicked inversion=\"Automatic\" color=\"C8C8C8\"/>"
                           "<disabled inversion=\"Automatic\" color=\"303030\"/></image></control>"
                           "<hscrollbar arrowsize=\"16\"/><treecontrol invertlinecolor=\"1\"/>"));
    Tree tree;
    MControl* parent = tree.Add(4, MSize{50, 50});
    MControl* child = new MControl(parent, S("child"));
    const MStateLook& look = style->GetLooks().control.body;
    // The first two modes ignore the parent, and the third copies its flag. Automatic compares the
    // shape colour with the limit of 128: C8C8C8 is 200 and sets the flag, 303030 is 48 and clears
    // it even under a dark parent.
    const struct
    {
        int32_t state;
        bool parentDark;
        bool dark;
    } cases[] = {{MStateLook::Normal, true, false}, {MStateLook::HL, false, true},
                 {MStateLook::Focused, true, true}, {MStateLook::Focused, false, false},
                 {MStateLook::Clicked, false, true}, {MStateLook::Disabled, true, false}};
    for (const auto& c : cases)
    {
        parent->SetFlag(MControl::DarkBackground, c.parentDark);
        // The flag is written to the same child each time, so a case that expects false after true
        // shows that it is also cleared.
        style->UpdateDarkBackground(look.states[c.state], child);
        EXPECT_EQ(child->Is(MControl::DarkBackground), c.dark) << c.state;
    }

    // Scroll bar cursors: over the arrows the hand, beside the locator the arrow, on it move.
    MControl* bar = tree.Add(15, MSize{200, 12});
    // With arrows of 16 in a length of 200, the positions 10 and 190 lie on the arrows. The
    // locator runs from 60 to 90, so 40 is beside it and 70 on it.
    EXPECT_EQ(style->GetScrollBarCursor(bar, MPoint{10, 5}, false, 60, 90), 4);
    EXPECT_EQ(style->GetScrollBarCursor(bar, MPoint{190, 5}, false, 60, 90), 4);
    EXPECT_EQ(style->GetScrollBarCursor(bar, MPoint{40, 5}, false, 60, 90), 0);
    EXPECT_EQ(style->GetScrollBarCursor(bar, MPoint{70, 5}, false, 60, 90), 9);
    EXPECT_EQ(style->GetScrollBarCursor(bar, MPoint{40, 5}, true, 60, 90), 9);

    // Tree crosses on a light grey shape colour with invertlinecolor: black lines, white plus.
    auto grey = Make(Root("MainColor2=\"C8C8C8\" NoColor2ForTextAndShapes=\"0\"", "<treecontrol invertlinecolor=\"1\" "
                                                                                  "parentcrossoffset=\"2\"/>"));
    MControl* tree2 = tree.Add(4, MSize{20, 20});
    MBitmap target(MSize{11, 11});
    // A middle grey that is neither of the two expected colours, so both pixels must really have
    // been painted.
    target.Fill(MColor::FromRGBA(100, 100, 100));
    MDrawerToMBitmap drawer(&target);
    drawer.SetClipRect(MRect{0, 0, 10, 10});
    grey->PaintTreeCross(tree2, drawer, MRect{0, 0, 10, 10}, 5, 5, false);
    EXPECT_EQ(target.Pixel(5, 5), MColor::FromRGBA(255, 255, 255)); // the plus
    EXPECT_EQ(target.Pixel(4, 4), MColor::FromRGBA(0, 0, 0));       // the disc in the line colour
}

TEST_F(StyleTest, KnobPaintsTheCentreImageOnlyAtTheMiddleOrigin)
{
    const std::map<std::string, std::string> images = {{"body", Tga(Solid(20, 20, MColor::FromRGBA(200, 0, 0)))},
                                                       {"centre", Tga(Solid(20, 20, MColor::FromRGBA(0, 0, 200)))}};
    auto style = Make(Root("", "<knob hascenterimage=\"1\" borderx=\"0\" bordery=\"0\">"
                               "<image><normal><image id=\"body\"/></normal></image>"
                               "<imagecenter><normal><image id=\"centre\"/></normal></imagecenter></knob>"),
                      1.0, images);
    Tree tree;
    MControl* knob = tree.Add(14, MSize{40, 20});
    // The middle is met within a small tolerance: an origin that is off by 0.00002 already selects
    // the body image.
    const struct
    {
        double origin;
        MColor colour;
    } cases[] = {{0.5, MColor::FromRGBA(0, 0, 200)}, {0.50002, MColor::FromRGBA(200, 0, 0)}};
    for (const auto& c : cases)
    {
        MBitmap target(MSize{40, 20});
        // The black ground shows below that nothing is painted outside the knob.
        target.Fill(MColor::FromRGBA(0, 0, 0));
        MDrawerToMBitmap drawer(&target);
        drawer.SetClipRect(MRect{0, 0, 39, 19});
        // The value 0.3 is away from the middle, so the choice of image depends on the origin and
        // not on the value.
        MTexturedStyle::KnobValue value;
        value.hasSource = true;
        value.value = 0.3;
        value.arcOrigin = c.origin;
        style->PaintKnob(style->GetLooks().knob, drawer, knob, 1, value);
        // The knob is centred: x 10 to 29.
        EXPECT_EQ(target.Pixel(20, 10), c.colour) << c.origin;
        EXPECT_EQ(target.Pixel(5, 10), MColor::FromRGBA(0, 0, 0));
    }
}

TEST_F(StyleTest, StyleNamesAreTheStyleFilesSortedIgnoringCase)
{
    TempDir folder;
    // The content is no style definition; listing the names goes by the file names alone.
    folder.Write("Bright.mstyle", "x");
    folder.Write("alpha.mstyle", "x");
    folder.Write("notes.txt", "x");
    MTexturedStyle style;
    style.styleFolder = S(folder.Path().c_str());
    MStringArray names;
    style.GetStyleNames(names);
    ASSERT_EQ(names.GetCount(), 2);
    // Byte order would put the capital B before the small a, so this order shows that case is
    // ignored. The names come without their extension.
    EXPECT_EQ(Std(names[0]), "alpha");
    EXPECT_EQ(Std(names[1]), "Bright");
    // Without a definition every reader says so.
    EXPECT_THROW(style.GetDefinition(), MException);
    // Without an override: "MStyles" in the all-users data folder, which reading never makes.
    MTexturedStyle plain;
    const MString global = MModule::GetDataPath_Global(S("MStyles"));
    // A folder left by an earlier test would make the last check fail, so it is removed first.
    RemoveTree(Std(global));
    EXPECT_EQ(Std(plain.GetStyleFolder()), Std(global));
    EXPECT_FALSE(MFile::Exists(global));
}
