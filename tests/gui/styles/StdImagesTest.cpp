// The built-in style's standard icons and cursor images: every icon drawn, distinct and sized
// to the style's icon size in both sets; the cursors with their hot spots on ink; a style file
// without them borrows the built-in ones; and the generator writes the same bytes every run.

#include "core/containers/MNameLists.h"
#include "core/streams/MMemoryStream.h"
#include "graphics/images/MImageReaders.h"
#include "graphics/raster/MBitmap.h"
#include "gui/styles/MTexturedStyle.h"
#include "storage/resources/MResourceLibrary.h"
#include "StyleFixture.h"
#include "support/TempDir.h"
#include "support/TextAndStreams.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using namespace thrumwell::test;

namespace
{
// No definition is set here, so ReadElements takes the built-in one. displayScale has to be set
// first, because the icon size and the choice of icon set come out of the reading.
std::unique_ptr<MTexturedStyle> BuiltIn(double scale)
{
    auto style = std::make_unique<MTexturedStyle>();
    style->displayScale = scale;
    style->ReadElements(nullptr);
    return style;
}

// Copies the mask as one block of width x height bytes, so that two icons can be compared with ==.
// The rows are taken to follow one another without padding, as the indexing in Sheet also does.
std::vector<uint8_t> Coverage(const MAlphaMask& mask)
{
    return std::vector<uint8_t>(mask.GetCoverage(), mask.GetCoverage() + size_t(mask.GetWidth()) * size_t(mask.GetHeight()));
}

// Black icons on white, ten to a row, each in a cell of side + 6 pixels.
void Sheet(MBitmap& sheet, MTexturedStyle& style, int32_t top, int32_t side)
{
    const int32_t cell = side + 6;
    for (int32_t i = 0; i < MStyle::kIconCount; ++i)
    {
        const MAlphaMask& icon = *style.GetIcon(i);
        // Icon 27 with side 13 has a cell of 19 pixels and sits in column 7, row 2, so it starts
        // at x 136 and at y top + 41.
        const int32_t x0 = 3 + (i % 10) * cell, y0 = top + 3 + (i / 10) * cell;
        for (int32_t y = 0; y < icon.GetHeight(); ++y)
            for (int32_t x = 0; x < icon.GetWidth(); ++x)
            {
                // Full coverage, 255, becomes black and 0 becomes white.
                const uint8_t level = uint8_t(255 - icon.GetCoverage()[y * icon.GetWidth() + x]);
                sheet.Pixel(x0 + x, y0 + y) = MColor::FromRGBA(level, level, level, 255);
            }
    }
}

void WritePng(const MBitmap& bitmap, const std::string& path)
{
    MMemoryStream bytes;
    PNGWrite(bitmap, bytes);
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.GetData()), bytes.GetSize());
}

// A file that cannot be opened yields an empty string, which is why the generator test also checks
// the size.
std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
} // namespace

using StdImages = StyleSuite;

TEST_F(StdImages, EveryIconIsDrawnDistinctAndSizedForBothSets)
{
    // 13 pixels at scale 1 (small set), 20 at 1.5 and 26 at 2 (large set).
    const struct
    {
        double scale;
        int32_t side;
        bool large;
    } cases[] = {{1.0, 13, false}, {1.5, 20, true}, {2.0, 26, true}};
    // Ten icons to a row make 14 rows for 138 icons. The three sizes together need 14 x (19 + 26 +
    // 32) = 1078 pixels, and the widest cell, 32, sets the width of the sheet.
    int32_t rows = 0;
    for (const auto& c : cases)
        rows += 14 * (c.side + 6);
    MBitmap sheet(MSize{10 * 32 + 6, rows + 6});
    sheet.Fill(MColor::FromRGBA(255, 255, 255, 255));
    int32_t top = 0;
    for (const auto& c : cases)
    {
        auto style = BuiltIn(c.scale);
        ASSERT_EQ(style->iconSize, (MSize{c.side, c.side}));
        ASSERT_EQ(style->largeIconSet, c.large);
        // Starts empty for each size, so an icon is compared with the others of its own size.
        std::vector<std::vector<uint8_t>> seen;
        for (int32_t i = 0; i < MStyle::kIconCount; ++i)
        {
            const MAlphaMask& icon = *style->GetIcon(i);
            ASSERT_EQ(icon.GetWidth(), c.side) << MStdIconNames[i];
            ASSERT_EQ(icon.GetHeight(), c.side) << MStdIconNames[i];
            const std::vector<uint8_t> coverage = Coverage(icon);
            // A fully covered pixel adds 255. At side 13 a filled square would give 43095, so the
            // sum must lie above 1077 and below 32321.
            int64_t ink = 0;
            for (const uint8_t a : coverage)
                ink += a;
            // Some ink, and not a filled square.
            EXPECT_GT(ink, 255 * c.side * c.side / 40) << MStdIconNames[i] << " at " << c.side;
            EXPECT_LT(ink, 255 * c.side * c.side * 3 / 4) << MStdIconNames[i] << " at " << c.side;
            EXPECT_EQ(std::find(seen.begin(), seen.end(), coverage), seen.end()) << MStdIconNames[i];
            seen.push_back(coverage);
            // The second lookup answers from the decoded icon.
            EXPECT_EQ(style->GetIcon(i), &icon);
        }
        // One step outside the range at either end gives null, not a neighbouring icon.
        EXPECT_EQ(style->GetIcon(-1), nullptr);
        EXPECT_EQ(style->GetIcon(MStyle::kIconCount), nullptr);
        Sheet(sheet, *style, top, c.side);
        top += 14 * (c.side + 6);
    }
    // For a person to look at: the whole sheet at three sizes.
    if (const char* folder = std::getenv("THRUMWELL_ICON_SHEET"))
    {
        WritePng(sheet, std::string(folder) + "/icons.png");
    }
}

TEST_F(StdImages, CursorImagesCarryTheirHotSpotsOnInk)
{
    auto style = BuiltIn(1.0);
    // The positions count pixels of the oversampled bitmaps, as the search for ink below uses them
    // directly as pixel indexes.
    const int16_t hot[16][2] = {{1, 1},   {14, 22}, {25, 22}, {13, 19}, {19, 1},  {25, 18}, {8, 0},  {14, 5},
                                {10, 0},  {35, 33}, {30, 18}, {30, 23}, {36, 16}, {10, 0},  {1, 1},  {1, 1}};
    // Four characters packed with the first in the lowest byte, which gives 0x69726353.
    const uint32_t indexTag = uint32_t('S') | uint32_t('c') << 8 | uint32_t('r') << 16 | uint32_t('i') << 24;
    for (int32_t kind = 0; kind < MStyle::kStdImageCount; ++kind)
    {
        MStyle::StdImage& image = style->GetStdImage(kind);
        ASSERT_GT(image.bitmap.GetWidth(), 0) << kind;
        EXPECT_EQ(image.bitmap.GetOversampling(), 2) << kind;
        EXPECT_EQ(image.hotspotX, hot[kind][0]) << kind;
        EXPECT_EQ(image.hotspotY, hot[kind][1]) << kind;
        EXPECT_EQ(image.alphaThreshold, 50);
        EXPECT_EQ(intptr_t(image.tags.Find(indexTag)), kind);
        EXPECT_EQ(&style->GetStdImage(kind), &image);
        // Ink (above the threshold) within two pixels of the hot spot.
        uint8_t best = 0;
        // The search window is cut at the edges of the bitmap: for the hot spot {8, 0} it covers x
        // 6 to 10 and y 0 to 2.
        for (int32_t y = std::max(0, image.hotspotY - 2); y <= image.hotspotY + 2 && y < image.bitmap.GetHeight(); ++y)
            for (int32_t x = std::max(0, image.hotspotX - 2); x <= image.hotspotX + 2 && x < image.bitmap.GetWidth(); ++x)
                best = std::max(best, image.bitmap.Pixel(x, y).a);
        EXPECT_GT(best, 50) << kind;
    }
    if (const char* folder = std::getenv("THRUMWELL_ICON_SHEET"))
    {
        MBitmap sheet(MSize{8 * 80, 2 * 80});
        sheet.Fill(MColor::FromRGBA(120, 140, 160, 255));
        for (int32_t kind = 0; kind < 16; ++kind)
        {
            const MBitmap& b = style->GetStdImage(kind).bitmap;
            const int32_t x0 = (kind % 8) * 80 + 2, y0 = (kind / 8) * 80 + 2;
            // With the start 2 pixels into the cell, the limit of 78 keeps a larger image out of
            // the next cell.
            for (int32_t y = 0; y < b.GetHeight() && y < 78; ++y)
                for (int32_t x = 0; x < b.GetWidth() && x < 78; ++x)
                {
                    const MColor p = b.Pixel(x, y);
                    MColor& d = sheet.Pixel(x0 + x, y0 + y);
                    // Source over background in whole numbers: 200 at alpha 128 over 120 gives
                    // (25600 + 15240) / 255 = 160.
                    auto mix = [&](uint8_t s, uint8_t t) { return uint8_t((s * p.a + t * (255 - p.a)) / 255); };
                    d = MColor::FromRGBA(mix(p.r, d.r), mix(p.g, d.g), mix(p.b, d.b), 255);
                }
            const MPoint h{x0 + style->GetStdImage(kind).hotspotX, y0 + style->GetStdImage(kind).hotspotY};
            sheet.Pixel(h.x, h.y) = MColor::FromRGBA(255, 0, 0, 255);
        }
        WritePng(sheet, std::string(folder) + "/cursors.png");
    }
}

TEST_F(StdImages, AStyleFileWithoutIconsBorrowsTheBuiltInOnes)
{
    auto builtIn = BuiltIn(1.0);
    auto style = Make(Root("", ""));
    // Without this check the comparison below could pass on an icon that the definition brought
    // itself.
    EXPECT_FALSE(style->GetDefinition().HasResource(MString("stdiconsmall26")));
    // Both styles are read at scale 1, so the masks have the same size and can be compared byte by
    // byte.
    EXPECT_EQ(Coverage(*style->GetIcon(26)), Coverage(*builtIn->GetIcon(26)));
    EXPECT_GT(style->GetStdImage(9).bitmap.GetWidth(), 0);
}

TEST_F(StdImages, TheGeneratorWritesTheSameBytesEveryRun)
{
    TempDir temp;
    std::string outputs[2];
    for (int32_t run = 0; run < 2; ++run)
    {
        const std::string path = temp.Path() + "/style" + std::to_string(run) + ".cpp";
        // The quotes keep a path with spaces in one piece when the shell splits the command.
        const std::string command =
            std::string("'") + THRUMWELL_MAKE_STYLE + "' '" + THRUMWELL_STYLE_XML + "' '" + path + "'";
        ASSERT_EQ(std::system(command.c_str()), 0);
        outputs[run] = ReadFile(path);
    }
    // Two empty outputs would also be equal, so the size is checked first.
    EXPECT_GT(outputs[0].size(), 100000u);
    // A plain truth test, because EXPECT_EQ would print both long texts when they differ.
    EXPECT_TRUE(outputs[0] == outputs[1]);
}
