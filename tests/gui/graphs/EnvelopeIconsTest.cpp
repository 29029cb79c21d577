// The envelope menu's point-type pictures: the anti-aliased line and disc that add coverage,
// and all 13 masks pixel-exact against the independent drawing of tests/data/graphs
// (make_envelope_icons.py), with a sheet of them as a reviewed picture.
#include "GraphFixture.h"

#include "gui/graphs/envelope/MEnvelopeMenuIcons.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <vector>

using namespace thrumwell::test;

namespace
{
// Every test mask is 48 by 48 and zeroed, so any covered pixel comes from the call under test. The
// helpers below hard-code that size.
struct Blank : MAlphaMask
{
    Blank()
    {
        SetSize(MSize{48, 48});
        Fill(0);
    }
};

// The covered pixels of one row (x from, x to), or (-1, -1).
std::pair<int32_t, int32_t> RowSpan(MAlphaMask& mask, int32_t y)
{
    // -1 marks "nothing found yet". Only the outermost covered pixels are kept, so a gap inside a
    // row goes unnoticed.
    int32_t from = -1, to = -1;
    for (int32_t x = 0; x < 48; ++x)
        if (mask.At(x, y))
        {
            if (from < 0)
                from = x;
            to = x;
        }
    return {from, to};
}

bool Same(MAlphaMask& a, MAlphaMask& b)
{
    // Both masks must hold at least 48 * 48 coverage bytes, since the lengths are not compared.
    return std::equal(a.GetCoverage(), a.GetCoverage() + 48 * 48, b.GetCoverage());
}
} // namespace

TEST(EnvelopeIcons, LinesAddCoverageAlongTheirPath)
{
    Blank a;
    AddMaskLine(a, MPointF{3, 45}, MPointF{13.5, 45}, 255);
    for (int32_t y = 0; y < 48; ++y)
        for (int32_t x = 0; x < 48; ++x)
            EXPECT_EQ(a.At(x, y), (y == 45 && x >= 3 && x <= 13) ? 255 : 0) << x << "," << y;

    Blank b, c;
    // The same segment drawn from either end must give identical coverage, even with fractional
    // coordinates.
    AddMaskLine(b, MPointF{5, 40}, MPointF{30.7, 12.2}, 255);
    AddMaskLine(c, MPointF{30.7, 12.2}, MPointF{5, 40}, 255);
    EXPECT_TRUE(Same(b, c));

    Blank v;
    AddMaskLine(v, MPointF{3, 45}, MPointF{3, 3}, 255);
    for (int32_t y = 0; y < 48; ++y)
        EXPECT_EQ(RowSpan(v, y), (y >= 3 && y <= 45) ? std::make_pair(3, 3) : std::make_pair(-1, -1)) << y;

    // A half-covered diagonal saturates when drawn twice.
    Blank d;
    AddMaskLine(d, MPointF{3.5, 3.5}, MPointF{20.5, 20.5}, 255);
    const uint8_t once = d.At(10, 10);
    AddMaskLine(d, MPointF{3.5, 3.5}, MPointF{20.5, 20.5}, 255);
    EXPECT_LT(once, 255);
    // The sum is formed as int, so it cannot wrap before the cap: 180 twice is 360, which becomes
    // 255.
    EXPECT_EQ(d.At(10, 10), std::min(255, 2 * once));
    AddMaskLine(d, MPointF{3.5, 3.5}, MPointF{20.5, 20.5}, 255);
    AddMaskLine(d, MPointF{3.5, 3.5}, MPointF{20.5, 20.5}, 255);
    // Four passes reach 255 only if one pass adds at least 64, as 4 * 63 is 252.
    EXPECT_EQ(d.At(10, 10), 255);
}

TEST(EnvelopeIcons, DiscsCoverTheirRowsAndStayInsideTheClip)
{
    Blank a;
    AddMaskDisc(a, MPoint{24, 30}, 2, 255);
    // Spans for rows 28 to 32, the centre row 30 plus and minus the radius; the loop also checks
    // that rows 27 and 33 stay empty.
    const std::pair<int32_t, int32_t> rows[] = {{23, 25}, {22, 26}, {22, 26}, {22, 26}, {23, 25}};
    for (int32_t y = 27; y <= 33; ++y)
        EXPECT_EQ(RowSpan(a, y), y >= 28 && y <= 32 ? rows[y - 28] : std::make_pair(-1, -1)) << y;
    EXPECT_EQ(a.At(24, 30), 255);
    EXPECT_LT(a.At(22, 29), 255); // an outer pixel, weighted by its distance
    EXPECT_EQ(a.At(22, 30), 255);  // 2 away: fully inside the radius plus one

    Blank b;
    // Both discs miss the mask entirely: 60 - 2 is past column 47, and -5 + 2 is above row 0.
    AddMaskDisc(b, MPoint{60, 24}, 2, 255);
    AddMaskDisc(b, MPoint{24, -5}, 2, 255);
    Blank empty;
    EXPECT_TRUE(Same(b, empty));
}

TEST(EnvelopeIcons, AllThirteenMatchTheReferencePixelForPixel)
{
    std::ifstream in(std::string(THRUMWELL_TEST_DATA) + "/graphs/envelope_icons.bin", std::ios::binary);
    const std::vector<uint8_t> reference{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // An unopened file gives an empty vector; stopping here keeps the loop from indexing past its
    // end.
    ASSERT_EQ(reference.size(), size_t(13 * 48 * 48));
    MBitmap sheet(MSize{13 * 50, 50});
    sheet.Fill(MColor::FromRGBA(20, 20, 24));
    for (int32_t t = 0; t < 13; ++t)
    {
        EnvelopeMenuIcon icon;
        DrawCurvatureIcon(icon, t);
        const uint8_t* want = reference.data() + size_t(t) * 48 * 48;
        int32_t differing = 0;
        // Mismatches are counted so that a wrong icon reports one failure, not up to 2304.
        for (int32_t i = 0; i < 48 * 48; ++i)
            differing += icon.mask.GetCoverage()[i] != want[i];
        EXPECT_EQ(differing, 0) << "type " << t;
        for (int32_t y = 0; y < 48; ++y)
            for (int32_t x = 0; x < 48; ++x)
            {
                const uint8_t v = icon.mask.At(x, y);
                // Coverage blends from the sheet's background to white: 0 gives (20, 20, 24), 128
                // gives (137, 137, 139), 255 gives white.
                sheet.Pixel(t * 50 + 1 + x, 1 + y) = MColor::FromRGBA(uint8_t(20 + (v * 235) / 255),
                                                                      uint8_t(20 + (v * 235) / 255),
                                                                      uint8_t(24 + (v * 231) / 255));
            }
        if (t == 4 || t == 5)
        {
            EXPECT_EQ(icon.mask.At(24, 24), 255) << "the handle disc of type " << t;
        }
    }
    ExpectGolden(sheet, "envelope_icons");
}
