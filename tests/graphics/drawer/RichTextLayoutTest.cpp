// Layout, measuring and painting of rich text through a drawer with a small style: column
// widths, row and cell sizes, blocks, backgrounds and the colours of runs.
#include "graphics/richtext/MRichText.h"
#include "graphics/richtext/MRichTextBlocks.h"
#include "graphics/richtext/MRichTextParagraph.h"
#include "graphics/richtext/MRichTextTable.h"

#include "StyleDrawer.h"

#include <gtest/gtest.h>

using thrumwell::test::DrawCall;
using thrumwell::test::StyleDrawer;

namespace
{
class RichTextLayout : public ::testing::Test
{
protected:
    MRichText& Parse(const char* markup)
    {
        document = std::make_unique<MRichText>();
        document->SetText(MString::FromCString(markup));
        context = MRichTextContext{document.get(), &drawer, 0, drawer.GetColor(0)};
        return *document;
    }
    MRichTextRow& Row(int32_t index = 0) { return dynamic_cast<MRichTextRow&>(*document->GetChild(index)); }
    std::vector<int32_t> Widths(MRichTextRow& row)
    {
        std::vector<int32_t> out;
        for (int32_t i = 0; i < row.GetCellCount(); ++i)
            out.push_back(row.GetCell(i)->m_assignedWidth);
        return out;
    }

    StyleDrawer drawer;
    std::unique_ptr<MRichText> document;
    MRichTextContext context;
};
} // namespace

TEST_F(RichTextLayout, CellsWithoutWidthShareTheFreePercent)
{
    struct Case
    {
        const char* markup;
        std::vector<int32_t> percents;
    };
    const Case cases[] = {
        {"<tr><td>a<td>b</tr>", {50, 50}},
        {"<tr><td>a<td>b<td>c</tr>", {33, 33, 34}},
        {"<tr><td width=100%>a<td>b</tr>", {100, 0}},
        {"<tr><td width=20%>a<td>b<td>c<td width=10>d</tr>", {20, 40, 40, 0}},
    };
    for (const Case& c : cases)
    {
        MRichTextRow& row = (Parse(c.markup), Row());
        row.ComputeColumnWidths(context);
        std::vector<int32_t> percents;
        for (int32_t i = 0; i < row.GetCellCount(); ++i)
            percents.push_back(
                row.GetCell(i)->m_width.kind == MRichTextSize::Percent ? row.GetCell(i)->m_width.value : 0);
        EXPECT_EQ(percents, c.percents) << c.markup;
    }
}

TEST_F(RichTextLayout, LayoutDeductsCellSpacesAndPaintDoesNot)
{
    MRichText& doc = Parse("<tr cellspaces=4 padding=0><td padding=0>a<td padding=0>b<td padding=0>c</tr>");
    doc.Layout(context, 308, 1000);
    EXPECT_EQ(Widths(Row()), (std::vector<int32_t>{99, 99, 102}));
    doc.Paint(context, MRect{0, 0, 307, 99}, 0);
    EXPECT_EQ(Widths(Row()), (std::vector<int32_t>{101, 101, 104}));
}

TEST_F(RichTextLayout, FixedAndPercentWidthsAndTheirNeeds)
{
    const int32_t adv = drawer.Advance();
    // A fixed cell of 10 pixels plus its frame of 2 * 2; the percent cell needs its text.
    MRichText& doc = Parse("<tr><td width=10>a<td width=50%>abcd</tr>");
    int32_t used = 0;
    doc.Measure(context, 1000, used);
    EXPECT_EQ(Widths(Row())[0], 14);
    EXPECT_EQ(used, 14 + ((50 + 100 * (4 * adv + 4) - 1) / 50));
    // The share-less cell gets width 0 and the measure ignores it.
    MRichText& full = Parse("<tr><td width=100%>ab<td>abcdefgh</tr>");
    full.Measure(context, 1000, used);
    EXPECT_EQ(Widths(Row())[1], 0);
    EXPECT_EQ(used, 2 * adv + 4);
    EXPECT_EQ(full.GetMinWidth(context), 2 * adv + 4);
}

TEST_F(RichTextLayout, ListBulletIsAsWideAsTheIconPlusItsPadding)
{
    MRichText& doc = Parse("<li>item</li>");
    doc.Layout(context, 300, 1000);
    EXPECT_EQ(Widths(Row())[0], drawer.icon.GetWidth() + 8);
    EXPECT_EQ(Widths(Row())[1], 300 - drawer.icon.GetWidth() - 8);
    EXPECT_EQ(drawer.icons.back(), MRichTextImage::kBullet1 + 1);
}

TEST_F(RichTextLayout, RowHeightsAndEmptyRows)
{
    MRichText& doc = Parse("<tr height=100%><td>a</tr>");
    EXPECT_EQ(doc.Layout(context, 200, 180), 180);
    MRichText& fixed = Parse("<tr height=50><td>a</tr>");
    int32_t used = 0;
    EXPECT_EQ(fixed.Measure(context, 200, used), 50);
    EXPECT_EQ(fixed.GetLineHeight(context), 50);
    EXPECT_GE(fixed.Layout(context, 200, 1000), 50);
    MRichText& empty = Parse("<tr padding=3 border=1></tr>");
    EXPECT_EQ(empty.Layout(context, 200, 1000), 8);
}

TEST_F(RichTextLayout, ParagraphHeightsAndWidths)
{
    const int32_t line = drawer.LineHeight(), adv = drawer.Advance();
    MRichText& doc = Parse("<p><p>x");
    EXPECT_EQ(doc.Layout(context, 100, 1000), 2 * line);
    EXPECT_EQ(doc.GetChild(0)->m_height, line);
    // Empty runs between letters are skipped: four letters in a row.
    MRichText& runs = Parse("ab<b></b>cd");
    int32_t used = 0;
    runs.Measure(context, 1000, used);
    EXPECT_EQ(used, 4 * adv);
    // Multi-line: the widest word; single line: the whole line.
    EXPECT_EQ(Parse("abc de").GetMinWidth(context), 3 * adv);
    EXPECT_EQ(Parse("<p singleline=1>abc de").GetMinWidth(context), 6 * adv);
    EXPECT_FALSE(Parse("<p singleline=1>abc de").IsMultiLine());
    EXPECT_EQ(Parse("x<l2>y").GetLineHeight(context), drawer.LineHeight(5));
    // A container laid out in less height than it needs reports that height.
    EXPECT_EQ(Parse("a<p>b<p>c").Layout(context, 100, line), line);
}

TEST_F(RichTextLayout, LineBlockCoversItsMiddleRows)
{
    MRichTextLine line;
    line.m_size = 3;
    Parse("");
    line.Paint(context, MRect{0, 0, 99, 19}, 0);
    const auto fills = drawer.Calls("Fill");
    ASSERT_EQ(fills.size(), 1u);
    EXPECT_EQ(fills[0].rect, (MRect{6, 8, 93, 10}));
    EXPECT_EQ(fills[0].colour, (MColor::FromRGBA(100, 100, 100, 200)));
    drawer.calls.clear();
    line.m_alpha = 0;
    line.Paint(context, MRect{0, 0, 99, 19}, 0);
    EXPECT_TRUE(drawer.Calls("Fill").empty());
}

TEST_F(RichTextLayout, BlockWidthsAndIndicatorBar)
{
    MRichText& doc = Parse("<rectangle width=50% height=4 valign=top>"
                           "<rectangle width=MaxStdIconSizeX height=4 align=right valign=top>");
    doc.GetChild(0)->Paint(context, MRect{0, 0, 200, 9}, 0);
    doc.GetChild(1)->Paint(context, MRect{0, 0, 100, 9}, 0);
    const auto fills = drawer.Calls("Fill");
    ASSERT_EQ(fills.size(), 2u);
    EXPECT_EQ(fills[0].rect, (MRect{0, 0, 99, 3}));
    EXPECT_EQ(fills[1].rect, (MRect{0, 0, 100, 3})); // the metric is wider than the space

    MRichText& bar = Parse("<indicator min=0 max=1 middle=0.5 value=0.25 width=100% height=100%>"
                           "<indicator value=7 middle=0 bordercolor=00000000 width=100% height=100%>");
    drawer.calls.clear();
    bar.GetChild(0)->Paint(context, MRect{0, 0, 100, 9}, 0);
    bar.GetChild(1)->Paint(context, MRect{0, 0, 100, 9}, 0);
    const auto gradients = drawer.Calls("Gradient");
    ASSERT_EQ(gradients.size(), 4u);
    EXPECT_EQ(gradients[0].rect, (MRect{25, 1, 50, 4}));
    EXPECT_EQ(gradients[1].rect, (MRect{25, 5, 50, 8}));
    EXPECT_EQ(gradients[2].rect, (MRect{0, 1, 100, 4}));
    // Equal min and max put every position at the smallest integer: nothing sensible, no fault.
    MRichTextIndicator flat;
    flat.m_max = 0;
    EXPECT_EQ(flat.Offset(0.5, 100), INT32_MIN);
    flat.Paint(context, MRect{0, 0, 100, 9}, 0);
}

TEST_F(RichTextLayout, ContrastOfBlackIsWhite)
{
    // Black has largest channel 0: it used to be divided by before it was tested.
    EXPECT_EQ(MRichTextContrast(MColor::FromRGBA(0, 0, 0, 77)), (MColor::FromRGBA(255, 255, 255, 77)));
    EXPECT_EQ(MRichTextContrast(MColor::FromRGBA(50, 25, 0, 9)), (MColor::FromRGBA(255, 127, 0, 9)));
    EXPECT_EQ(MRichTextContrast(MColor::FromRGBA(128, 0, 0)), (MColor::FromRGBA(0, 0, 0)));
    // Black text in a ci box: the box in black, the glyphs brought to white.
    drawer.colours[0] = MColor::FromRGBA(0, 0, 0);
    MRichText& doc = Parse("<ci>x</ci>");
    context.colour = drawer.GetColor(0);
    doc.Layout(context, 100, 100);
    doc.Paint(context, MRect{0, 0, 99, 99}, 0);
    ASSERT_FALSE(drawer.Calls("Mask").empty());
    EXPECT_EQ(drawer.Calls("Fill").at(0).colour, (MColor::FromRGBA(0, 0, 0)));
    EXPECT_EQ(drawer.Calls("Mask").at(0).colour, (MColor::FromRGBA(255, 255, 255)));
}

TEST_F(RichTextLayout, RunColoursAndCiOnInvertedBackgrounds)
{
    // An explicit colour keeps its hue and takes the brightness of the text colour (200).
    MRichText& doc = Parse("<c color=FF0000>x</c><alpha value=127>y");
    doc.Layout(context, 100, 100);
    doc.Paint(context, MRect{0, 0, 99, 99}, 0);
    auto masks = drawer.Calls("Mask");
    ASSERT_EQ(masks.size(), 2u);
    EXPECT_EQ(masks[0].colour, (MColor::FromRGBA(200, 0, 0, 255)));
    EXPECT_EQ(masks[1].colour, (MColor::FromRGBA(200, 200, 200, 127)));

    // On an inverted background a ci box uses the inverted text colour and keeps its glyphs.
    MRichText& ci = Parse("<p invert=1><ci>x");
    drawer.calls.clear();
    ci.Layout(context, 100, 100);
    ci.Paint(context, MRect{0, 0, 99, 99}, 0);
    const auto gradients = drawer.Calls("Gradient");
    ASSERT_EQ(gradients.size(), 2u);
    EXPECT_EQ(gradients[0].colour, (MColor::FromRGBA(200, 200, 200, 255)));
    EXPECT_EQ(drawer.Calls("Fill").at(0).colour, (MColor::FromRGBA(200, 200, 200, 255)));
    masks = drawer.Calls("Mask");
    ASSERT_EQ(masks.size(), 1u);
    EXPECT_EQ(masks[0].colour, (MColor::FromRGBA(200, 200, 200, 255)));
}

TEST_F(RichTextLayout, BackgroundsInvertFillAndRings)
{
    MRichTextBase element;
    Parse("");
    // Invert on an inverted background: the text colour inverted, content not inverted.
    element.m_invert = 1;
    EXPECT_EQ(element.PaintBackground(context, MRect{0, 0, 9, 9}, 1, 0, 255), 0u);
    EXPECT_EQ(drawer.Calls("Gradient").at(0).colour, (MColor::FromRGBA(55, 55, 55, 255)));
    // A dark fill colour on an inverted background is raised; a bright one turns black.
    element.m_invert = 0;
    element.m_fillColour = MColor::FromRGBA(0, 64, 0, 255);
    drawer.calls.clear();
    EXPECT_EQ(element.PaintBackground(context, MRect{0, 0, 9, 9}, 1, 0, 255), 0u);
    EXPECT_EQ(drawer.Calls("Gradient").at(0).colour, (MColor::FromRGBA(0, 255, 0, 255)));
    // "fillalpha" 50 is hex: 0x50.
    MRichText& doc = Parse("<p fillalpha=50>x");
    EXPECT_EQ(doc.GetChild(0)->m_fillAlpha, 0x50);
    // Two rings of a cell in the text colour at ((a + 1) * 0x80) >> 8.
    MRichText& cell = Parse("<tr><td border=2 borderalpha=80>x</tr>");
    drawer.calls.clear();
    cell.Layout(context, 100, 100);
    cell.Paint(context, MRect{0, 0, 99, 99}, 0);
    const auto rings = drawer.Calls("Rectangle");
    ASSERT_EQ(rings.size(), 2u);
    const int32_t bottom = Row().m_height - 1;
    EXPECT_EQ(rings[0].rect, (MRect{0, 0, 99, bottom}));
    EXPECT_EQ(rings[1].rect, (MRect{1, 1, 98, bottom - 1}));
    // The content sits inside the rings and the padding.
    EXPECT_EQ(drawer.Calls("Mask").at(0).rect.left >= 4, true);
    EXPECT_EQ(rings[0].colour, (MColor::FromRGBA(200, 200, 200, 0x80)));
}

TEST_F(RichTextLayout, InlineImageTakesOneCharacterAndIsPaintedInItsCell)
{
    const int32_t adv = drawer.Advance();
    MRichText& doc = Parse("a<img icon=presets>b");
    int32_t used = 0;
    doc.Measure(context, 1000, used);
    EXPECT_EQ(used, 2 * adv + drawer.icon.GetWidth());
    doc.Layout(context, 1000, 100);
    doc.Paint(context, MRect{0, 0, 999, 99}, 0);
    const auto masks = drawer.Calls("Mask");
    ASSERT_EQ(masks.size(), 3u);
    EXPECT_EQ(masks[1].rect.left, adv);
    EXPECT_EQ(masks[1].rect.right - masks[1].rect.left + 1, drawer.icon.GetWidth());
}

TEST_F(RichTextLayout, ImageTableByCode)
{
    MBitmap picture(MSize{6, 4});
    MRichText& doc = Parse("<img id=LOGO><img number=7>");
    ASSERT_TRUE(doc.SetImage(uint32_t('L') | uint32_t('O') << 8 | uint32_t('G') << 16 | uint32_t('O') << 24,
                             &picture, nullptr));
    picture.SetFlags(0);
    auto& paragraph = dynamic_cast<MRichTextParagraph&>(*doc.GetChild(0));
    auto& logo = dynamic_cast<MRichTextImage&>(*paragraph.GetRun(0).element);
    auto& missing = dynamic_cast<MRichTextImage&>(*paragraph.GetRun(1).element);
    EXPECT_EQ(logo.GetNaturalSize(context), (MSize{6, 4}));
    EXPECT_EQ(missing.GetNaturalSize(context), (MSize{0, 0}));
    // A clone has no table: the code finds nothing there.
    std::unique_ptr<MRichTextElement> clone(doc.Clone());
    MRichTextContext cloned{clone.get(), &drawer, 0, drawer.GetColor(0)};
    EXPECT_EQ(logo.GetNaturalSize(cloned), (MSize{0, 0}));
}

TEST_F(RichTextLayout, GeometryAtTheEndsOfTheRangeStaysDefined)
{
    // Sums at the ends of the 32-bit range once overflowed (found by the fuzzer under UBSan).
    MRichText& doc =
        Parse("<tr border=3><td width=2147483647>a<td border=2 fill=203040>b<ci>c</tr>"
              "<rectangle bordercolor=FFFFFF80><indicator value=1 bordercolor=FFFFFFFF><hline>x");
    int32_t used = 0;
    doc.Measure(context, INT32_MIN, used);
    doc.Measure(context, INT32_MAX, used);
    doc.Layout(context, INT32_MIN, INT32_MIN);
    doc.Layout(context, INT32_MAX, INT32_MAX);
    for (const MRect& rect : {MRect{INT32_MAX - 3, INT32_MAX - 3, INT32_MAX, INT32_MAX},
                              MRect{INT32_MIN, INT32_MIN, INT32_MIN + 2, INT32_MIN + 2},
                              MRect{INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX}})
    {
        doc.Paint(context, rect, 0);
        for (int32_t i = 0; i < doc.GetChildCount(); ++i)
            doc.GetChild(i)->Paint(context, rect, 1);
    }
    EXPECT_EQ(MRichTextShrink(MRect{INT32_MAX, INT32_MIN, INT32_MIN, INT32_MAX}, 1),
              (MRect{INT32_MAX, INT32_MIN + 1, INT32_MIN, INT32_MAX - 1}));
}
