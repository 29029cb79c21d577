// The mark-up parse of rich text: what elements, paragraphs and runs a text becomes, tag
// sets, rows and list items, entities, syntax errors and the guards against recursion.
#include "core/errors/MException.h"
#include "graphics/richtext/MRichText.h"
#include "graphics/richtext/MRichTextBlocks.h"
#include "graphics/richtext/MRichTextParagraph.h"
#include "graphics/richtext/MRichTextTable.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace
{
// A line break becomes '~', so an expected string can show it: "a&#10;b" reads back as "a~b".
// Other characters are cut to one char, so expectations must stay within plain single-byte text.
std::string ToStd(const MString& text)
{
    std::string out;
    for (int32_t i = 0; i < text.Length(); ++i)
        out += text[i] == '\n' ? '~' : char(text[i]);
    return out;
}

// A compact picture of the tree: P<align>[s](runs) for paragraphs, each run as
// font/colour/alpha with '*' for ci and its text in quotes; R(...) rows, C(...) cells,
// L, Box, Ind, Img<kind>:<source> blocks.
std::string Dump(MRichTextElement& element)
{
    // The casts are tried in turn and the first match names the element. One that matched both the
    // indicator and the rectangle test would print as Ind, so the order of these branches is part
    // of the output.
    if (auto* paragraph = dynamic_cast<MRichTextParagraph*>(&element))
    {
        // The low two bits hold the alignment: the cases below give 1 for center, 2 for right and
        // 3 for justify. Bit 0x10 marks a single-line paragraph.
        std::string out = "P" + std::to_string(paragraph->GetFlags() & 3);
        if (paragraph->GetFlags() & 0x10)
            out += "s";
        out += "(";
        for (int32_t i = 0; i < paragraph->GetRunCount(); ++i)
        {
            const MRichTextRun& run = paragraph->GetRun(i);
            if (i)
                out += " ";
            // An index of -1 means that no tag has chosen a font or colour for the run.
            out += std::to_string(run.fontIndex) + "/" + std::to_string(run.colourIndex);
            // Alpha 0 stands for "no explicit colour". A colour given as FF0000 gets full alpha
            // and prints as #FF0000FF.
            if (run.explicitColour.a)
                out += "#" + ToStd(MColor::ToHex(run.explicitColour));
            if (run.alpha != 255)
                out += "a" + std::to_string(run.alpha);
            if (run.ci)
                out += "*";
            // A run carries either text or an inline element, which is dumped recursively in
            // brackets.
            out += run.element ? "[" + Dump(*run.element) + "]" : "'" + ToStd(run.text) + "'";
        }
        return out + ")";
    }
    if (auto* image = dynamic_cast<MRichTextImage*>(&element))
        return "Img" + std::to_string(image->m_kind) + ":" + std::to_string(image->m_source);
    if (dynamic_cast<MRichTextLine*>(&element))
        return "L";
    if (dynamic_cast<MRichTextIndicator*>(&element))
        return "Ind";
    if (dynamic_cast<MRichTextRectangle*>(&element))
        return "Box";
    // The document and a plain container both print a bare bracket, which lets a clone's dump be
    // compared with that of its document.
    std::string out = dynamic_cast<MRichTextRow*>(&element)    ? "R("
                      : dynamic_cast<MRichTextCell*>(&element) ? "C("
                                                               : "(";
    // This cast is unchecked. Every element type without children must have returned above, so a
    // new leaf type needs its own branch before this point.
    auto& container = static_cast<MRichTextBase&>(element);
    for (int32_t i = 0; i < container.GetChildCount(); ++i)
        out += (i ? " " : "") + Dump(*container.GetChild(i));
    return out + ")";
}

std::string Parse(const char* markup, bool singleLine = false)
{
    MRichText document(singleLine);
    document.SetText(MString::FromCString(markup));
    return Dump(document);
}

// Gives the exception text for markup that must fail. If parsing succeeds, the result is "no
// error", which matches no expected message, so the case fails.
std::string ParseError(const char* markup)
{
    MRichText document;
    try
    {
        document.SetText(MString::FromCString(markup));
    }
    catch (const MException& e)
    {
        return ToStd(e.GetMessage());
    }
    return "no error";
}
} // namespace

TEST(RichTextParse, RunsAndParagraphsTable)
{
    struct Case
    {
        const char* markup;
        const char* tree;
    };
    // A later font tag replaces the earlier one, so bold followed by <s> gives font 3, while the
    // colour is kept separately. Alpha keeps only its low byte: 300 - 256 = 44. An image id packs
    // its letters with the first one lowest: "AB" is 65 + 66 * 256 = 16961. A line splits the
    // paragraph around it, but a rectangle or indicator leaves the text together and follows it.
    const Case cases[] = {
        {"plain text", "(P0(-1/-1'plain text'))"},
        {"a  \n\t  b", "(P0(-1/-1'a b'))"},
        {"<b>bold</b><i>it</i>", "(P0(1/-1'bold' 2/-1'it' -1/-1''))"},
        {"<b><cred><s>x", "(P0(3/2'x'))"},
        {"<p><p>text", "(P0(-1/-1'') P0(-1/-1'text'))"},
        {"<b></p>text", "(P0(1/-1'') P0(1/-1'text'))"},
        {"<center>x</center>y", "(P1(-1/-1'x') P1(-1/-1'y'))"},
        {"<right>x</right><justify>y", "(P2(-1/-1'x') P3(-1/-1'y'))"},
        {"<spacer/>x", "(P0(-1/-1'x'))"},
        {"a<spacer/>b", "(P0(-1/-1'a  b'))"},
        {"<alpha value=128>x", "(P0(-1/-1a128'x'))"},
        {"<alpha>x</alpha>y", "(P0(-1/-1'x' -1/-1'y'))"},
        {"<alpha value=300>x", "(P0(-1/-1a44'x'))"},
        {"<c color=FF0000>r</c>n", "(P0(-1/0#FF0000FF'r' -1/-1'n'))"},
        {"<c>x</c></c>y", "(P0(-1/-1'x' -1/-1'y'))"},
        {"<ci>box</ci>", "(P0(-1/-1*'box' -1/-1''))"},
        {"</ci><ci>x", "(P0(-1/-1'x'))"},
        {"<b></b></b></b>x", "(P0(-1/-1'x'))"},
        {"a<hline>b", "(P0(-1/-1'a') L P0(-1/-1'b'))"},
        {"a<rectangle>b", "(P0(-1/-1'ab') Box)"},
        {"a<indicator value=0.5>b", "(P0(-1/-1'ab') Ind)"},
        {"<img icon=presets />x", "(P0(-1/-1[Img1:111] -1/-1'x'))"},
        {"<img icon=nosuch>", "(P0(-1/-1[Img1:0] -1/-1''))"},
        {"<img bitmap=question>", "(P0(-1/-1[Img2:3] -1/-1''))"},
        {"<img id=AB>", "(P0(-1/-1[Img0:16961] -1/-1''))"},
        {"x<header1>Title</header1>y", "(P0(-1/-1'x') P0(-1/-1'') P0(4/-1'Title' -1/-1'') P0(-1/-1'') "
                                       "P0(-1/-1'y'))"},
        {"<unknown a=1>x</unknown>", "(P0(-1/-1'x'))"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Parse(c.markup), c.tree) << c.markup;
    // The constructor flag is the default for paragraphs, and a singleline attribute overrides it
    // for its own paragraph.
    EXPECT_EQ(Parse("x<p singleline=0>y", true), "(P0s(-1/-1'x') P0(-1/-1'y'))");
}

TEST(RichTextParse, EntitiesAndSections)
{
    struct Case
    {
        const char* markup;
        const char* text;
    };
    // Entity names match in either case, and an unknown entity such as &nbsp; stays as written.
    // CDATA keeps its tags as text but loses the blanks at both ends.
    const Case cases[] = {
        {"a&#10;b", "a~b"},     {"&AMP;", "&"}, {"&lt;b&gt;", "<b>"},           {"&quot;&apos;", "\"'"},
        {"&nbsp;x", "&nbsp;x"}, {"&ampX", "&"}, {"<![CDATA[  <b>  ]]>", "<b>"}, {"a<!-- <b> -->b", "ab"},
    };
    for (const Case& c : cases)
    {
        MRichText document;
        document.SetText(MString::FromCString(c.markup));
        // This has to be an ASSERT, because the next line takes child 0 without checking that it
        // exists.
        ASSERT_EQ(document.GetChildCount(), 1) << c.markup;
        auto& paragraph = dynamic_cast<MRichTextParagraph&>(*document.GetChild(0));
        std::string text;
        // Joining the runs keeps the case independent of how the parser splits the text.
        for (int32_t i = 0; i < paragraph.GetRunCount(); ++i)
            text += ToStd(paragraph.GetRun(i).text);
        EXPECT_EQ(text, c.text) << c.markup;
    }
}

TEST(RichTextParse, RowsCellsAndListItems)
{
    struct Case
    {
        const char* markup;
        const char* tree;
    };
    // Text directly inside a row but outside its cells is dropped. A <tr> directly inside a row
    // opens no second one; only a <tr> within a cell nests. A list item is a row of two cells, the
    // bullet image and then the content.
    const Case cases[] = {
        {"<tr>lost<td>a</td>lost<td>b</td>lost</tr>after",
         "(R(C(P0(-1/-1'a')) C(P0(-1/-1'b'))) P0(-1/-1'after'))"},
        {"<td>x</td></tr>y", "(P0(-1/-1'xy'))"},
        {"<tr><tr><td>a", "(R(C(P0(-1/-1'a'))))"},
        {"<tr><td><tr><td>in</tr>out</tr>end", "(R(C(R(C(P0(-1/-1'in'))) P0(-1/-1'out'))) P0(-1/-1'end'))"},
        {"<li>item</li>next", "(R(C(Img1:90) C(P0(-1/-1'item'))) P0(-1/-1'next'))"},
        {"<li size=1>a</li><li size=7>b</li>",
         "(R(C(Img1:89) C(P0(-1/-1'a'))) R(C(Img1:91) C(P0(-1/-1'b'))))"},
        {"<tr><td>a</td></tr></tr>", "(R(C(P0(-1/-1'a'))))"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Parse(c.markup), c.tree) << c.markup;

    // The dump does not show cell attributes, so those of the bullet cell are checked on the row
    // itself.
    MRichText document;
    document.SetText(MString::FromCString("<li>x</li>"));
    auto& row = dynamic_cast<MRichTextRow&>(*document.GetChild(0));
    EXPECT_EQ(row.GetCell(0)->m_autosize, 1);
    EXPECT_EQ(row.GetCell(0)->m_valign, 1);
    EXPECT_EQ(row.GetCell(0)->m_padding, 2);
    EXPECT_EQ(MRichTextImage::kBullet1, MRichTextImage::FindIcon(MString("bullet1")));
}

TEST(RichTextParse, TagSetsReplayInOrderAndEndTagsInReverse)
{
    struct Case
    {
        const char* markup;
        const char* tree;
    };
    // Opening a set applies its tags in the order of definition, and its end tag undoes them. The
    // tags stay independent: in the <ref> case </i> ends only the font, so 'n' keeps colour 2. A
    // definition opened inside another collects the tags that follow it, so y holds <i> alone.
    const Case cases[] = {
        {"<tagset name=x><b></tagset><x>t</x>u", "(P0(1/-1't' -1/-1'u'))"},
        {"<tagset name=x><b></tagset>a<x/>b", "(P0(-1/-1'a' -1/-1'b'))"},
        {"<tagset name=\"reference\"><cred><i></tagset><reference>r</reference>n", "(P0(2/2'r' -1/-1'n'))"},
        {"<tagset name=ref><cred><i></tagset><ref>r</i>n", "(P0(2/2'r' -1/2'n'))"},
        // Text inside a definition is ordinary text; a second definition adds to the first.
        {"<tagset name=x>seen<b></tagset><tagset name=x><cred></tagset><x>t", "(P0(-1/-1'seen' 1/2't'))"},
        {"<tagset name=a><b></tagset><tagset name=y><a></tagset><y>t</y>u", "(P0(1/-1't' -1/-1'u'))"},
        {"<tagset name=x><b><tagset name=y><i></tagset><y>t", "(P0(2/-1't'))"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Parse(c.markup), c.tree) << c.markup;
}

TEST(RichTextParse, TagSetsThatNameEachOtherEnd)
{
    // A set naming itself used to replay itself until the stack ran out.
    EXPECT_EQ(Parse("<tagset name=x><x></tagset><x>t"), "(P0(-1/-1't'))");
    // Here x applies bold and then y, and y names x again. That inner x adds nothing, so the text
    // is simply bold.
    EXPECT_EQ(Parse("<tagset name=x><b><y></tagset><tagset name=y><x></tagset><x>t"), "(P0(1/-1't'))");
    // Sets that each name the next one several times would replay for ages: bounded.
    std::string markup;
    // Every set names its successor eight times, so a full replay of s0 would reach s39 8^39
    // times. The last set names s40, which is never defined.
    for (int32_t i = 0; i < 40; ++i)
    {
        markup += "<tagset name=s" + std::to_string(i) + ">";
        for (int32_t k = 0; k < 8; ++k)
            markup += "<s" + std::to_string(i + 1) + ">";
        markup += "<b></tagset>";
    }
    markup += "<s0>t";
    const auto start = std::chrono::steady_clock::now();
    MRichText document;
    document.SetText(MString::FromCString(markup.c_str()));
    // The limit is generous on purpose: it tells a bounded replay from an endless one and does not
    // measure speed.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
    EXPECT_EQ(document.GetChildCount(), 1);
}

TEST(RichTextParse, RowNestingIsBounded)
{
    // Each nested row is two more levels of a tree that is walked recursively.
    std::string markup;
    // Table rows and list items alternate so that both ways of opening a row count towards the
    // same limit.
    for (int32_t i = 0; i < 100000; ++i)
        markup += i % 2 ? "<li>" : "<tr><td>";
    MRichText document;
    document.SetText(MString::FromCString(markup.c_str()));
    int32_t depth = 0;
    // Follows the last child at each level, since the newest row is always opened there; in a list
    // item that is the content cell, not the bullet. A null element makes the cast fail and ends
    // the loop.
    for (MRichTextElement* element = &document; auto* container = dynamic_cast<MRichTextBase*>(element);)
    {
        depth += dynamic_cast<MRichTextRow*>(element) != nullptr;
        element = container->GetChildCount() ? container->GetChild(container->GetChildCount() - 1) : nullptr;
    }
    // Equality checks both sides: nesting stops at the limit, and rows up to it are still built.
    EXPECT_EQ(depth, MRichText::kMaxRowDepth);
    // Copying the deepest permitted tree, and destroying both copies at the end of the test, must
    // also finish without exhausting the stack.
    std::unique_ptr<MRichTextElement> clone(document.Clone());
}

TEST(RichTextParse, ErrorsKeepWhatWasParsed)
{
    struct Case
    {
        const char* markup;
        const char* message;
    };
    const Case cases[] = {
        {"a<b c>", "Invalid file contents. Invalid character found where attribute was expected. '>'"},
        {"a</b c>", "Invalid file contents. Invalid closing element syntax. 'b'"},
        {"a<b/=>", "Invalid file contents. Invalid element finishing sequence. '='"},
        {"a<b c=1 =>", "Invalid file contents. Special character found where attribute was expected. '='"},
        {"</li>", "Index out of range."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ParseError(c.markup), c.message) << c.markup;

    // SetText is not all or nothing. After the exception the document still holds the text read
    // before the faulty tag.
    MRichText document;
    EXPECT_THROW(document.SetText(MString::FromCString("kept<b c>")), MException);
    EXPECT_EQ(Dump(document), "(P0(-1/-1'kept'))");
}

TEST(RichTextParse, OutsideTextIsEscapedIntoMarkup)
{
    const MString name = MString::FromCString("a<b>&c \"d\"");
    EXPECT_EQ(ToStd(MRichText::Escape(name)), "a&lt;b&gt;&amp;c &quot;d&quot;");
    MRichText document;
    // Format escapes its arguments but not the pattern. The <p> and <cred> here act as tags, while
    // the <b> inside the name is shown as text.
    document.SetText(MRichText::Format("Delete?<p><cred>{0}</cred>", {name}));
    EXPECT_EQ(Dump(document), "(P0(-1/-1'Delete?') P0(-1/2'a<b>&c \"d\"' -1/-1''))");
}

TEST(RichTextParse, SizeValuesTable)
{
    struct Case
    {
        const char* text;
        int32_t kind, value, metric;
    };
    // Kind 0 is a plain number, 1 a percentage and 2 a named metric. A trailing % decides the kind
    // even after stray characters, so "5x%" is 5 percent. "-3" does not count as a number; it is
    // looked up as a name and, like any unknown name, gives metric 0. Names match in either case.
    const Case cases[] = {
        {"", 0, 0, 0},
        {"12", 0, 12, 0},
        {"50%", 1, 50, 0},
        {"5x%", 1, 5, 0},
        {"-3", 2, 0, 0},
        {"nosuch", 2, 0, 0},
        {"maxstdiconsizex", 2, 0, 18},
        {"UnitColorizeTracker", 2, 0, 49},
    };
    for (const Case& c : cases)
    {
        const MRichTextSize size = MRichTextSize::Parse(MString::FromCString(c.text));
        EXPECT_EQ(size.kind, c.kind) << c.text;
        EXPECT_EQ(size.value, c.value) << c.text;
        EXPECT_EQ(size.metric, c.metric) << c.text;
    }
}

TEST(RichTextParse, DocumentCloneIsAPlainContainer)
{
    MRichText document;
    document.SetText(MString::FromCString("<tagset name=x><b></tagset><tr><td>a<td>b</tr><x>c"));
    std::unique_ptr<MRichTextElement> clone(document.Clone());
    // Clone returns the tree without the document type around it, whereas Duplicate returns a full
    // MRichText.
    EXPECT_EQ(dynamic_cast<MRichText*>(clone.get()), nullptr);
    EXPECT_EQ(Dump(*clone), Dump(document));
    std::unique_ptr<MRichText> copy(document.Duplicate());
    EXPECT_EQ(Dump(*copy), Dump(document));
    // The copy has no tag set definitions, yet its tree is equal, because <x> was already turned
    // into a bold run during the parse.
    EXPECT_EQ(copy->GetTagSetCount(), 0);
}
