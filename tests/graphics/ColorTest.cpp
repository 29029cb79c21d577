/*
 * Pins the exact results of colour conversions: HSV in bytes and in floats, hex texts, the band
 * colour table and colourising. Expected values include the rounding, so a change of formula that
 * looks harmless can fail here. Several conversions write into a colour passed in and may keep
 * part of it, so the tests seed that colour first and its earlier value matters.
 */
#include "graphics/raster/MColor.h"

#include <gtest/gtest.h>

#include <tuple>

namespace
{
MColor Rgba(uint8_t r, uint8_t g, uint8_t b, uint8_t a = 255)
{
    return MColor::FromRGBA(r, g, b, a);
}

std::tuple<int, int, int> Hsv(MColor c)
{
    uint8_t h, s, v;
    MColor::ToHSV(c, h, s, v);
    return {h, s, v};
}
} // namespace

TEST(ColorTest, ToHSVCases)
{
    EXPECT_EQ(Hsv(Rgba(255, 0, 0)), std::make_tuple(0, 255, 255));
    EXPECT_EQ(Hsv(Rgba(0, 255, 0)), std::make_tuple(85, 255, 255));
    EXPECT_EQ(Hsv(Rgba(0, 0, 255)), std::make_tuple(170, 255, 255));
    // Hue runs over a byte, about 42.5 per sector. Here the spread is 20, so saturation is 20 *
    // 255 / 30 = 170 and hue is half a sector, 21.
    EXPECT_EQ(Hsv(Rgba(30, 20, 10)), std::make_tuple(21, 170, 30));
    EXPECT_EQ(std::get<0>(Hsv(Rgba(255, 0, 100))), 240); // a negative hue wraps
    EXPECT_EQ(std::get<0>(Hsv(Rgba(255, 0, 10))), 255);
    EXPECT_EQ(Hsv(Rgba(7, 7, 7)), std::make_tuple(0, 0, 7));
}

TEST(ColorTest, FromHSVUsesTheWidenedFactorsAndKeepsAlpha)
{
    MColor c = Rgba(1, 2, 3, 77);
    MColor::FromHSV(c, 0, 255, 255);
    EXPECT_EQ(c, Rgba(255, 0, 0, 77));
    MColor::FromHSV(c, 99, 0, 42);
    EXPECT_EQ(c, Rgba(42, 42, 42, 77));
}

TEST(ColorTest, BandColorsTable)
{
    // Entries 8 and 9 repeat entries 0 and 1.
    const uint8_t expected[10][3] = {{60, 0, 120}, {0, 15, 60}, {0, 120, 120}, {0, 60, 15},  {60, 120, 0},
                                     {60, 45, 0},  {120, 0, 2}, {60, 0, 45},   {60, 0, 120}, {0, 15, 60}};
    for (int k = 0; k < 10; ++k)
        EXPECT_EQ(BandColors[k], Rgba(expected[k][0], expected[k][1], expected[k][2])) << "entry " << k;
}

TEST(ColorTest, HexTexts)
{
    // Braces fill the channels as blue, green, red, alpha, while the text runs red, green, blue,
    // alpha; hence 03 02 01 04.
    EXPECT_EQ(MColor::ToHex(MColor{1, 2, 3, 4}), MString("03020104"));
    EXPECT_EQ(MColor::ToHex(Rgba(255, 0, 0)), MString("FF0000FF"));
    // Reading stops at the first character that is not a hex digit. Exactly eight digits carry an
    // alpha; otherwise the colour is opaque and comes from the low six digits, so 12345 reads as
    // 01 23 45, or 1, 35, 69.
    struct Case
    {
        MString text;
        MColor colour;
    } cases[] = {
        {"FF0000", Rgba(255, 0, 0)},
        {"ff000080", Rgba(255, 0, 0, 128)},
        {"12345", Rgba(1, 35, 69)},
        {"zz", Rgba(0, 0, 0)},
        {"12zz5678", Rgba(0, 0, 0x12)},                           // two digits, though eight characters
        {"FF000080 ", Rgba(255, 0, 0, 128)},                      // eight digits and a trailing space
        {"FF000080FF", Rgba(0, 0x80, 0xFF)},                      // ten digits: the last six
        {MString::FromCString("a0B0c0"), Rgba(0xA0, 0xB0, 0xC0)}, // 16-bit storage
    };
    for (const Case& c : cases)
        EXPECT_EQ(MColor::FromHex(c.text), c.colour);
}

TEST(ColorTest, FromHSVFloat)
{
    MColor c = Rgba(1, 2, 3);
    MColor::FromHSVFloat(c, 1.0f, 1.0f, 1.0f); // sector 6: nothing written
    EXPECT_EQ(c, Rgba(1, 2, 3));
    MColor::FromHSVFloat(c, 0.0f, 1.0f, 1.0f);
    EXPECT_EQ(c, Rgba(255, 0, 0));
    MColor::FromHSVFloat(c, 0.5f, 0.0f, 0.5f);
    EXPECT_EQ(c, Rgba(127, 127, 127)); // grey truncates
    // The same 127.5 that grey cut to 127 becomes 128 here, so the two paths must keep their
    // separate conversions.
    MColor::FromHSVFloat(c, 0.5f, 1.0f, 0.5f);
    EXPECT_EQ(c, Rgba(0, 128, 128)); // 127.5 rounds to even
}

TEST(ColorTest, Colorize)
{
    MColor pixel = Rgba(200, 100, 50, 33);
    MColor invisible = Rgba(0, 255, 0, 0);
    MColor::Colorize(pixel, invisible, false, true, 0);
    EXPECT_EQ(pixel, Rgba(200, 100, 50, 33));

    MColor grey = Rgba(90, 90, 90);
    MColor::Colorize(pixel, grey, false, false, 0);
    EXPECT_EQ(pixel, Rgba(200, 200, 200, 33)); // grey of the pixel's own value, alpha kept

    // Linear brightness: value 200 + 255 - 128, clamped; full saturation kept from the colour.
    pixel = Rgba(200, 100, 50);
    // A named colour is needed because the call overwrites it. Hue 170 * 6 = 1020 falls just short
    // of 1024, where pure blue would lie, which is why some green remains.
    MColor blue = Rgba(0, 0, 255);
    MColor::Colorize(pixel, blue, true, true, 1);
    EXPECT_EQ(pixel, Rgba(0, 3, 255)); // FromHSV(170, 255, 255): the s + 1 factor leaves G at 3
    EXPECT_EQ(blue, Rgba(0, 3, 255));  // the scratch colour holds the colourised value
}
