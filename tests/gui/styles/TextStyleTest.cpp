// The text look of the image-based controls: reading with font templates, the attribute
// readers, the text preparation, the font rebuild tolerance and the drawing recipe.
#include "core/streams/MMemoryStream.h"
#include "graphics/drawer/MDrawerToMBitmap.h"
#include "graphics/raster/MBitmap.h"
#include "graphics/text/MFont.h"
#include "gui/styles/image/MTextStyle.h"
#include "storage/files/MFile.h"
#include "storage/module/MModule.h"
#include "storage/settings/MXMLItem.h"
#include "support/TextAndStreams.h"

#include <gtest/gtest.h>

#include <string>

using namespace thrumwell::test;

namespace
{
// Fills root by way of a memory stream, since ParseText reads from a stream. The length comes from
// xml.size(), so no terminator reaches the parser.
void Parse(MXMLItem& root, const std::string& xml)
{
    MMemoryStream stream;
    stream.Write(xml.data(), int64_t(xml.size()));
    // Writing leaves the stream position behind the last byte; without the rewind the parser would
    // start at the end of the text.
    stream.Seek(0, 0);
    root.ParseText(stream);
}

// The sub-item of the root with the given "name" attribute.
const MXMLItem& Named(const MXMLItem& root, const char* name)
{
    // Scans the direct sub-items in order and returns the first match. An item without a "name"
    // attribute reads as an empty string and is passed over.
    for (MXMLItem* i = root.GetFirstSubItem(); i; i = i->GetNext())
        if (Str(i->GetAttributeText(MXMLKey(MString("name")), MString())) == name)
            return *i;
    // The result is a reference, so a missing item has nothing to return; throwing ends the test
    // with the wanted name in the message.
    throw std::runtime_error(name);
}
} // namespace

TEST(TextStyle, DefaultsTemplatesAndPrecedence)
{
    MXMLItem root;
    // The key disabledalpha has three possible sources with different numbers: 44 on the parent,
    // 70 in the template and 90 on the items. The value read therefore tells which source won.
    Parse(root, "<controls disabledalpha=\"44\">"
                "<font1 fontheight=\"24\" font=\"DejaVu Sans\" fontbold=\"1x\" fontshift=\"3;-2\" "
                "color=\"EEEEEE\" disabledalpha=\"70\" fontlayout=\"RIGHT\" fontspacebetweenchars=\"0,5\"/>"
                "<control name=\"plain\"/>"
                "<control name=\"own\" disabledalpha=\"90\"/>"
                "<control name=\"t\" fonttemplate=\"1\" disabledalpha=\"90\"/>"
                "<control name=\"t18\" fonttemplate=\"1\" fontheight=\"18\" fontlayout=\"middle\"/>"
                "<control name=\"missing\" fonttemplate=\"7\" fontlayout=\"left\" fontshift=\"abc\"/>"
                "</controls>");
    // One object takes every read below, so a value left over from an earlier description would
    // show up in a later check.
    MTextStyle s;
    s.ReadDescription(Named(root, "plain"));
    EXPECT_EQ(Str(s.faceName), "Roboto");
    EXPECT_EQ(s.height, 20.0);
    EXPECT_EQ(s.color, MColor::FromRGBA(0, 0, 0, 255));
    EXPECT_EQ(s.layout, MTextStyle::LayoutCenter);
    EXPECT_EQ(s.offset, (MPoint{0, 0}));
    EXPECT_EQ(s.disabledAlpha, 44) << "the parent's";
    // Without a template the item's own 90 comes before the parent's 44.
    s.ReadDescription(Named(root, "own"));
    EXPECT_EQ(s.disabledAlpha, 90);

    s.ReadDescription(Named(root, "t"));
    EXPECT_EQ(s.height, 24.0);
    EXPECT_EQ(Str(s.faceName), "DejaVu Sans");
    EXPECT_EQ(s.bold, 1) << "leading digits of a template number";
    EXPECT_EQ(s.spacing, 0.5) << "a comma as decimal point";
    EXPECT_EQ(s.offset, (MPoint{3, -2}));
    EXPECT_EQ(s.color, MColor::FromRGBA(0xEE, 0xEE, 0xEE, 255));
    EXPECT_EQ(s.layout, MTextStyle::LayoutRight);
    EXPECT_EQ(s.disabledAlpha, 70) << "the template's, the item's own is ignored";

    // For height and layout the item goes before its template: 18 replaces 24 and "middle"
    // replaces "RIGHT". This is the reverse of disabledalpha, where the template's 70 beat the
    // item's 90.
    s.ReadDescription(Named(root, "t18"));
    EXPECT_EQ(s.height, 18.0);
    EXPECT_EQ(s.layout, MTextStyle::LayoutCenter);

    // No such template: the item and the defaults; a second read resets the first's keys.
    s.ReadDescription(Named(root, "missing"));
    // The read before left 18 here and bold at 1, so 20 and 0 show that absent keys return to
    // their defaults. The unreadable fontshift "abc" gives the zero offset.
    EXPECT_EQ(s.height, 20.0);
    EXPECT_EQ(Str(s.faceName), "Roboto");
    EXPECT_EQ(s.bold, 0);
    EXPECT_EQ(s.layout, MTextStyle::LayoutLeft);
    EXPECT_EQ(s.offset, (MPoint{0, 0}));
}

TEST(TextStyle, PointsAndColours)
{
    MXMLItem item;
    Parse(item,
          "<control a=\"3;-2\" b=\"3,-2\" c=\"abc\" d=\"7\" e=\"12;\" hex8=\"10203040\" hex6=\"EEEEEE\"/>");
    // Both separators are accepted and a missing second number becomes 0, so "7" gives {7, 0}.
    // Text without a number gives {0, 0}; the default {5, 6} is used when the attribute itself is
    // absent.
    const struct
    {
        const char* key;
        MPoint point;
    } points[] = {{"a", {3, -2}}, {"b", {3, -2}}, {"c", {0, 0}},
                  {"d", {7, 0}},  {"e", {12, 0}}, {"none", {5, 6}}};
    for (const auto& p : points)
        EXPECT_EQ(ReadPoint(item, p.key, MPoint{5, 6}), p.point) << p.key;
    // Writing uses the comma, one of the two separators ReadPoint accepts, so a written point can
    // be read back.
    EXPECT_EQ(Str(WritePoint(MPoint{455, 39})), "455,39");
    EXPECT_EQ(Str(WritePoint(MPoint{-1, 0})), "-1,0");
    // Eight digits are red, green, blue and alpha in that order; six digits leave the alpha at
    // 255.
    EXPECT_EQ(ReadColor(item, "hex8", MColor{}), MColor::FromRGBA(0x10, 0x20, 0x30, 0x40));
    EXPECT_EQ(ReadColor(item, "hex6", MColor{}), MColor::FromRGBA(0xEE, 0xEE, 0xEE, 255));
    EXPECT_EQ(ReadColor(item, "none", MColor::FromRGBA(1, 2, 3, 4)), MColor::FromRGBA(1, 2, 3, 4));
}

TEST(TextStyle, PrepareText)
{
    // Each row switches on the steps it names. Decimals are cut and not rounded, so "2.50" becomes
    // "2"; removing a unit also removes the space before it; and the byte \xE9 passes through
    // upper-casing unchanged.
    const struct
    {
        uint8_t upper, newline, units, decimals;
        const char* spaceChars;
        const char* in;
        const char* out;
    } cases[] = {
        {0, 0, 0, 0, " ", "Band # 1 ^x", "Band 1 \nx"},
        {0, 0, 0, 0, " ", "a # # b", "a # b"},
        {0, 0, 0, 1, " ", "Band # 1 - 2.50 kHz", "Band 1 - 2 kHz"},
        {0, 0, 1, 0, " ", "12.5 dB", "12.5"},
        {0, 0, 0, 1, " ", "12.5 dB", "12 dB"},
        {0, 0, 1, 1, " ", "12.5 dB", "12"},
        {0, 0, 0, 1, " ", "0.25", "0"},
        {1, 0, 0, 0, " ", "12 ms \xE9", "12 MS \xE9"},
        {0, 1, 0, 0, ",;", "a,b;c d", "a\nb\nc d"},
        {0, 1, 0, 0, " ", "a b", "a\nb"},
        // Breaks come before units removal: the unit after a broken space stays.
        {0, 1, 1, 0, " ", "12.5 dB", "12.5\ndB"},
    };
    for (const auto& c : cases)
    {
        // A fresh style for each row keeps the switches of one row out of the next.
        MTextStyle s;
        s.upperCase = c.upper;
        s.spaceIsNewline = c.newline;
        s.removeUnits = c.units;
        s.removeDecimals = c.decimals;
        // These are the characters that become breaks when spaceIsNewline is set. With ",;" the
        // space in "c d" is not listed and stays.
        s.spaceChars = MString::FromCString(c.spaceChars);
        EXPECT_EQ(Str(s.PrepareText(MString::FromCString(c.in))), c.out) << c.in;
    }
    MString t("abc,abc");
    // The second argument is a set of characters, not a word to search for: two a and two c make 4
    // replacements. The text is changed in place and the count is returned.
    EXPECT_EQ(ReplaceCharsWithText(t, MString("ca"), MString("--")), 4);
    EXPECT_EQ(Str(t), "--b--,--b--");
}

class TextStyleFont : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        const std::string folder = Str(MModule::GetDataPath_Global(MString("Fonts")));
        MFile::CreatePath(MString::FromCString(folder.c_str())); // installed fonts: a folder of the sandbox
        MFile::CopyFile(MString("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"),
                        MString::FromCString((folder + "/DejaVuSans.ttf").c_str()));
        // Roboto may be absent on the machine, so the copy is conditional and the fall-back test
        // makes the same check.
        if (MFile::Exists(MString::FromCString(kRoboto)))
            MFile::CopyFile(MString::FromCString(kRoboto),
                            MString::FromCString((folder + "/Roboto-Regular.ttf").c_str()));
    }
    // The other font tests of this program expect no Roboto in the folder.
    static void TearDownTestSuite()
    {
        const std::string target = Str(MModule::GetDataPath_Global(MString("Fonts"))) + "/Roboto-Regular.ttf";
        if (MFile::Exists(MString::FromCString(target.c_str())))
            MFile::DeleteFile(MString::FromCString(target.c_str()));
    }
    static constexpr const char* kRoboto =
        "/usr/share/fonts/truetype/roboto/unhinted/RobotoTTF/Roboto-Regular.ttf";
    // The library runs around each test body. Styles are locals of the body, so their fonts are
    // gone before TearDown shuts the library down.
    void SetUp() override { MFont::InitializeLibrary(); }
    void TearDown() override { MFont::ShutdownLibrary(); }
};

TEST_F(TextStyleFont, RebuildToleranceFallbackAndAdjustments)
{
    MTextStyle s;
    s.faceName = MString("No Such Family");
    s.spacing = 0.3;
    s.verticalShift = 3;
    s.verticalSpace = 5;
    if (MFile::Exists(MString::FromCString(kRoboto)))
    {
        s.UpdateFont(1.0, 1.0);
        EXPECT_EQ(Str(s.font.GetRequest().family), "Roboto") << "an unknown face falls back";
        EXPECT_NE(s.font.GetFace(), nullptr);
    }
    s.faceName = MString("DejaVu Sans");
    // The height and the vertical values follow the second scale, the spacing the first: the
    // default height 20 * 2.5 gives 50, 3 * 2.5 gives 7.5 and 5 * 2.5 gives 12.5.
    s.UpdateFont(1.5, 2.5);
    ASSERT_NE(s.font.GetFace(), nullptr);
    EXPECT_EQ(s.font.GetRequest().height, 50.0);
    EXPECT_EQ(s.font.m_spacing, 29) << "nearest(float(1.5 * 0.3) * 64) = nearest(28.8)";
    EXPECT_EQ(s.font.m_verticalShift, 8) << "7.5 to the even neighbour";
    EXPECT_EQ(s.font.m_verticalSpace, 12) << "12.5 to the even neighbour";
    // The cached scale is replaced on a rebuild, so finding the old 1.5 in it shows that the font
    // was kept.
    s.UpdateFont(1.5 + 1e-11, 2.5);
    EXPECT_EQ(s.cachedScale.x, 1.5) << "below the tolerance: no rebuild";
    s.UpdateFont(1.5 + 1e-9, 2.5);
    EXPECT_EQ(s.cachedScale.x, 1.5 + 1e-9);
    EXPECT_EQ(s.font.m_spacing, 29);
}

TEST_F(TextStyleFont, DrawsPreparedTextShiftedAndFadedWhenDisabled)
{
    MTextStyle s;
    s.faceName = MString("DejaVu Sans");
    s.height = 14;
    s.color = MColor::FromRGBA(255, 255, 255, 255);
    s.layout = MTextStyle::LayoutLeft;
    s.offset = MPoint{10, 0};
    s.removeUnits = 1;
    // Draws white text on black and returns the brightest red value, with the leftmost lit column
    // in firstColumn. If nothing was drawn the result is 0 and the column stays 100.
    const auto ink = [&](bool enabled, double scale, int32_t& firstColumn) {
        MBitmap target(MSize{100, 30});
        target.Fill(MColor::FromRGBA(0, 0, 0, 255));
        MDrawerToMBitmap drawer(&target);
        drawer.SetClipRect(MRect{0, 0, 99, 29});
        s.Draw(drawer, MSize{100, 30}, MString("8 dB"), enabled, scale, 1.0);
        int32_t brightest = 0;
        firstColumn = 100;
        for (int32_t y = 0; y < 30; ++y)
            for (int32_t x = 0; x < 100; ++x)
                if (target.Pixel(x, y).r > 0)
                {
                    brightest = std::max<int32_t>(brightest, target.Pixel(x, y).r);
                    firstColumn = std::min(firstColumn, x);
                }
        return brightest;
    };
    int32_t at1 = 0, at2 = 0, lastDisabled = 0;
    EXPECT_GT(ink(true, 1.0, at1), 200);
    // The offset puts the text at column 10; the four columns of room are for the blank edge of
    // the first glyph.
    EXPECT_GE(at1, 10);
    EXPECT_LT(at1, 14);
    ink(true, 2.0, at2);
    EXPECT_GE(at2, 20) << "the offset scales";
    const int32_t faded = ink(false, 1.0, lastDisabled);
    EXPECT_GT(faded, 0);
    // The limit of 31 leaves one step above the computed 30 for rounding in the blend.
    EXPECT_LE(faded, 31) << "alpha ((255 + 1) * 30) >> 8 = 30";
}
