// The software text output against FreeType's own rendering of the same glyphs at the same
// pen positions, and the shadowed text entry of the drawing interface.
#include "core/streams/MMemoryStream.h"
#include "graphics/drawer/MDrawerToMBitmap.h"
#include "graphics/raster/MAlphaMask.h"
#include "graphics/raster/MBitmap.h"
#include "graphics/raster/MBlendOperators.h"
#include "graphics/text/MFont.h"
#include "graphics/text/MFontFace.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <functional>
#include <vector>

namespace
{
// The font under test and the FreeType reference must load the same file, or the pixels cannot
// match.
const char* const kSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

class TextOut : public ::testing::Test
{
protected:
    void SetUp() override
    {
        MFont::InitializeLibrary();
        const std::string bytes = thrumwell::test::ReadFileBytes(kSans);
        ASSERT_FALSE(bytes.empty());
        MMemoryStream stream;
        stream.Write(bytes.data(), int64_t(bytes.size()));
        stream.Seek(0, 0);
        // Size 14 is repeated in the reference rendering, and the two have to change together.
        font.SetFromStream(stream, false, false, 14, 0);
    }
    void TearDown() override
    {
        // The font is a member and outlives TearDown, so it must be cleared before the library
        // goes down.
        font.Clear();
        MFont::ShutdownLibrary();
    }
    // Reference: FreeType directly, pen from the left edge, baseline at the size's ascender;
    // each glyph pixel inside `size` in drawing order.
    static void ForEachFreeTypePixel(const char* text, MSize size,
                                     const std::function<void(int32_t x, int32_t y, uint8_t coverage)>& pixel)
    {
        FT_Library ft;
        ASSERT_EQ(FT_Init_FreeType(&ft), 0);
        FT_Face ref;
        ASSERT_EQ(FT_New_Face(ft, kSans, 0, &ref), 0);
        // FreeType takes sizes in 64ths of a point. A resolution of 0 for both axes means 72 dpi,
        // at which 14 points are 14 pixels.
        ASSERT_EQ(FT_Set_Char_Size(ref, 14 * 64, 14 * 64, 0, 0), 0);
        const int32_t baseline = int32_t(ref->size->metrics.ascender / 64);
        int32_t pen = 0;
        for (const char* p = text; *p; ++p)
        {
            // Each char is used directly as a character code, so the text has to be ASCII. The
            // load flags select FreeType's automatic hinter and an 8-bit coverage bitmap.
            ASSERT_EQ(FT_Load_Char(ref, FT_ULong(*p), FT_LOAD_RENDER | FT_LOAD_FORCE_AUTOHINT), 0);
            const FT_Bitmap& b = ref->glyph->bitmap;
            for (int32_t y = 0; y < int32_t(b.rows); ++y)
                for (int32_t x = 0; x < int32_t(b.width); ++x)
                {
                    // bitmap_left counts right from the pen, while bitmap_top counts up from the
                    // baseline to the first row and is therefore subtracted. Rows are pitch bytes
                    // apart, which need not equal the width.
                    const int32_t px = pen + ref->glyph->bitmap_left + x,
                                  py = baseline - ref->glyph->bitmap_top + y;
                    if (px >= 0 && py >= 0 && px < size.width && py < size.height)
                        pixel(px, py, b.buffer[y * b.pitch + x]);
                }
            // The advance is in 64ths of a pixel and moves the pen by whole pixels. No kerning is
            // added between letters.
            pen += int32_t(ref->glyph->advance.x / 64);
        }
        FT_Done_Face(ref);
        FT_Done_FreeType(ft);
    }
    static void Fill(MBitmap& bitmap, MSize size, MColor colour)
    {
        bitmap.SetSize(size);
        for (int32_t y = 0; y < size.height; ++y)
            for (int32_t x = 0; x < size.width; ++x)
                bitmap.Pixel(x, y) = colour;
    }
    MFont font;
};

struct TextCall
{
    MRect rect;
    MColor colour;
};

// Records the rectangle and colour that reach DrawAlignedText and does not call the base, so no
// glyph is drawn. That shows what AlignedTextOut makes of its arguments.
class TextRecordingDrawer : public MDrawerToMBitmap
{
public:
    using MDrawerToMBitmap::MDrawerToMBitmap;
    void DrawAlignedText(MFont*, MRect rect, const MString&, uint8_t, MColor colour, int32_t) override
    {
        calls.push_back(TextCall{rect, colour});
    }
    std::vector<TextCall> calls;
};
} // namespace

TEST_F(TextOut, LineMatchesFreeTypeRendering)
{
    const char* text = "Hello, AVWay!";
    const MSize size{160, 30};
    const MColor black{0, 0, 0, 255}, white{255, 255, 255, 255};

    MBitmap expected;
    Fill(expected, size, black);
    // The reference pixels go through the same blend operator that the mode names, so a difference
    // points to glyph shape, position or coverage and not to blending arithmetic.
    ForEachFreeTypePixel(text, size, [&](int32_t x, int32_t y, uint8_t coverage) {
        MBlendOperatorFor<MBlendMode::AlphaBlend>::Apply(expected.Pixel(x, y), white,
                                                         MBlend::PointAlpha(white, coverage));
    });

    MBitmap ours;
    Fill(ours, size, black);
    MDrawerToMBitmap drawer(&ours);
    // The rectangle is inclusive, hence the - 1 on both sides.
    drawer.AlignedTextOut(&font, MRect{0, 0, size.width - 1, size.height - 1}, MString::FromCString(text), 0,
                          white, int32_t(MBlendMode::AlphaBlend));
    // Counting the lit pixels makes sure that two blank images do not pass as equal.
    int32_t differing = 0, lit = 0;
    for (int32_t y = 0; y < size.height; ++y)
        for (int32_t x = 0; x < size.width; ++x)
        {
            differing += !(ours.Pixel(x, y) == expected.Pixel(x, y));
            lit += ours.Pixel(x, y).r != 0;
        }
    EXPECT_EQ(differing, 0);
    EXPECT_GT(lit, 100);
}

// Text drawn into a coverage mask (vertical labels start there) walks the glyphs as the drawers
// do: at full level each pixel is FreeType's coverage, summed where glyphs meet; at a lower level
// scaled by (level + 1) / 256.
TEST_F(TextOut, MaskTextIsTheGlyphCoverage)
{
    const char* text = "Hello, AVWay!";
    const MSize size{160, 30};
    // The sums need more than 8 bits, because two glyphs can both cover a pixel where they meet.
    std::vector<uint32_t> coverage(size_t(size.width * size.height), 0);
    ForEachFreeTypePixel(text, size,
                         [&](int32_t x, int32_t y, uint8_t c) { coverage[size_t(y * size.width + x)] += c; });
    for (const uint8_t level : {uint8_t(255), uint8_t(127)})
    {
        MAlphaMask mask;
        mask.SetSize(size);
        mask.Fill(0);
        mask.DrawText(MRect{0, 0, size.width - 1, size.height - 1}, MString::FromCString(text), font, 0,
                      level);
        int32_t differing = 0, lit = 0;
        for (int32_t y = 0; y < size.height; ++y)
            for (int32_t x = 0; x < size.width; ++x)
            {
                const uint32_t c = coverage[size_t(y * size.width + x)];
                // Level 127 gives the factor 127 + 1 = 128, so coverage 200 becomes (128 * 200) >>
                // 8 = 100. At level 255 the factor is 256 and leaves the coverage as it is, apart
                // from the limit of 255 on the sum.
                const uint32_t expected = level == 255 ? std::min<uint32_t>(c, 255) : (128 * c) >> 8;
                differing += mask.Row(y)[x] != expected;
                lit += mask.Row(y)[x] != 0;
            }
        EXPECT_EQ(differing, 0) << int(level);
        EXPECT_GT(lit, 100);
    }
}

TEST_F(TextOut, ModesOutsideTheTableAndBlanksDrawNothing)
{
    MBitmap target;
    const MColor grey{10, 20, 30, 40};
    Fill(target, MSize{40, 20}, grey);
    MDrawerToMBitmap drawer(&target);
    // The modes 0 and 27 are the nearest values on either side of the valid range 1 to 26, which
    // the next loop runs through with a text of blanks.
    for (const int32_t mode : {0, 27})
        drawer.AlignedTextOut(&font, MRect{0, 0, 39, 19}, MString::FromCString("Ab"), 0, MColor{0, 0, 0, 255},
                              mode);
    for (int32_t mode = 1; mode <= 26; ++mode)
        drawer.AlignedTextOut(&font, MRect{0, 0, 39, 19}, MString::FromCString("  \t "), 0,
                              MColor{0, 0, 0, 255}, mode);
    for (int32_t y = 0; y < 20; ++y)
        for (int32_t x = 0; x < 40; ++x)
            ASSERT_EQ(target.Pixel(x, y), grey);
}

TEST_F(TextOut, EntryAddsOriginsAndDrawsTheShadowFirst)
{
    MBitmap target;
    Fill(target, MSize{8, 8}, MColor{});
    TextRecordingDrawer inner(&target);
    // The origin moves the rectangle {0, 0, 9, 9} to {2, 3, 11, 12}, and the shadow lies one pixel
    // further right and down.
    inner.m_origin = MPoint{2, 3};
    inner.m_textShadow = 128;
    const MColor colour{10, 20, 30, 255};
    inner.AlignedTextOut(&font, MRect{0, 0, 9, 9}, MString::FromCString("x"), 0, colour, 1);
    // The rectangle is 10 rows high, less than one line of text, so the calls below also show that
    // text too tall for its rectangle is still passed on.
    ASSERT_EQ(font.GetFace()->GetLineHeight() > 10, true);
    ASSERT_EQ(inner.calls.size(), 2u);
    EXPECT_EQ(inner.calls[0].rect, (MRect{3, 4, 12, 13}));
    // The shadow has the inverted colour, 255 - 10 = 245 and so on, and takes its alpha of 128
    // from m_textShadow.
    EXPECT_EQ(inner.calls[0].colour, (MColor{245, 235, 225, 128}));
    EXPECT_EQ(inner.calls[1].rect, (MRect{2, 3, 11, 12}));
    EXPECT_EQ(inner.calls[1].colour, colour);

    inner.calls.clear();
    inner.AlignedTextOut(&font, MRect{0, 0, 9, 9}, MString::FromCString("x"), 0, MColor{1, 2, 3, 0}, 1);
    EXPECT_TRUE(inner.calls.empty()); // a transparent colour draws nothing, not even the shadow
}
