/*
 * Checks the XML layer from the bottom up: splitting lines into tokens, reading delimited text,
 * translating entities, parsing a document and tearing down the item tree. The tokenizer tests
 * feed it from memory through a line source, so line boundaries are under the test's control. The
 * tree tests build items by hand and then check links, ownership and depth during deletion. A
 * counting object reveals which attached objects were destroyed, and an allocation counter shows
 * whether parsing allocates per construct.
 */
#include "StorageTestUtil.h"

#include "core/streams/MMemoryStream.h"
#include "storage/settings/MXMLItem.h"
#include "storage/settings/MXMLTokenizer.h"
#include "support/AllocationCounter.h"

using namespace thrumwell::test;

namespace
{

// Hands out the given lines one by one, without line-end characters, and returns false once they
// are used up. The tokenizer gets a pointer to this object, so it is declared first and outlives
// the tokenizer.
class Lines : public MXMLLineSource
{
public:
    explicit Lines(std::vector<std::u16string> lines) : m_lines(std::move(lines)) {}
    bool NextLine(MString& line) override
    {
        if (m_at >= m_lines.size())
            return false;
        line = Text16(m_lines[m_at++]);
        return true;
    }

private:
    std::vector<std::u16string> m_lines;
    size_t m_at = 0;
};

// Reports its destruction by raising a counter that belongs to the test, which must therefore
// outlive the object.
struct Counted : MXMLItemObject
{
    explicit Counted(int& count) : count(count) {}
    ~Counted() override { ++count; }
    int& count;
};

} // namespace

TEST(XMLTokenizer, TokensAndSymbols)
{
    Lines lines({u"<a b=\"1\"/>"});
    MXMLTokenizer tokenizer(&lines);
    tokenizer.SetXMLClasses();
    std::vector<std::u16string> tokens;
    // An empty token marks the end of the input, so the loop needs no separate check.
    for (MString t = tokenizer.NextToken(); !t.IsEmpty(); t = tokenizer.NextToken())
        tokens.push_back(U16(t));
    EXPECT_EQ(tokens, (std::vector<std::u16string>{u"<", u"a", u"b", u"=", u"\"", u"1", u"\"", u"/", u">"}));
    EXPECT_TRUE(tokenizer.IsEnded());

    Lines more({u"  <x", u"y"});
    MXMLTokenizer symbols(&more);
    symbols.SetXMLClasses();
    EXPECT_EQ(symbols.NextSymbol(), u'<');
    // The next character is a letter, not a symbol, so the answer is 0 and nothing is consumed:
    // NextToken still returns x. The end of input gives 0 as well, as the last line of this test
    // shows.
    EXPECT_EQ(symbols.NextSymbol(), 0);
    EXPECT_EQ(U16(symbols.NextToken()), u"x");
    // A line end closes a token; otherwise x and y would arrive as one.
    EXPECT_EQ(U16(symbols.NextToken()), u"y");
    EXPECT_EQ(symbols.NextSymbol(), 0);
}

TEST(XMLTokenizer, DelimitedTexts)
{
    Lines text({u" hello  big ", u"world <"});
    MXMLTokenizer a(&text);
    // Runs of spaces shrink to one, but a space at either end of the text stays.
    EXPECT_EQ(U16(a.ReadUntilChar('<')), u" hello big world ");

    Lines split({u"ab", u"cd"});
    MXMLTokenizer b(&split);
    // ReadDelimited joins the two lines with nothing between them and leaves the delimiter out of
    // the result.
    EXPECT_EQ(U16(b.ReadDelimited('d', false)), u"abc");
    Lines none({u"ab", u"cd"});
    MXMLTokenizer c(&none);
    EXPECT_MEXCEPTION(c.ReadDelimited('z', false), "Invalid file contents. No ending delimiter found.", 256);
    EXPECT_TRUE(c.IsEnded());
    Lines open({u"  partial text"});
    MXMLTokenizer d(&open);
    // Here a missing delimiter is no error: ReadUntilChar returns what it has read, where
    // ReadDelimited throws.
    EXPECT_EQ(U16(d.ReadUntilChar('<')), u" partial text");
    Lines collapsed({u"x  y"});
    MXMLTokenizer e(&collapsed);
    EXPECT_MEXCEPTION(e.ReadDelimited('"', true), "Invalid file contents. No ending delimiter found.", 256);

    Lines comment({u"one two-->three"});
    MXMLTokenizer f(&comment);
    EXPECT_EQ(U16(f.ReadUntilText("-->")), u"one two");
    // "one two" fills offsets 0 to 6 and the terminator 7 to 9, so reading goes on at 10 and
    // "three" is not lost.
    EXPECT_EQ(f.GetIndex(), 10);
    EXPECT_EQ(U16(f.NextToken()), u"three");
    Lines unterminated({u"one", u"two"});
    MXMLTokenizer g(&unterminated);
    EXPECT_MEXCEPTION(g.ReadUntilText("]]>"), "Invalid file contents. No ending delimiter found.", 256);

    // The terminator counts inside one word, ignoring ASCII case; words join with one space.
    struct Case
    {
        std::vector<std::u16string> lines;
        const char* terminator;
        std::u16string text;
        // Offset just behind the terminator, counted within the current line: in " b-->" that is
        // 5, with the earlier line left out.
        int32_t index;
    } cases[] = {
        {{u"a  -->b"}, "-->", u"a", 6},        {{u"a", u" b-->"}, "-->", u"a b", 5},
        {{u"x- ->y-->"}, "-->", u"x- ->y", 9}, {{u"ab]]>cd]]>"}, "]]>", u"ab", 5},
        {{u"one END two"}, "end", u"one", 7},  {{u"  word"}, "", u"", 2},
    };
    // In "x- ->y-->" the space splits the first dashes, so only the unbroken terminator at offsets
    // 6 to 8 ends the text. An empty terminator yields no text and stops in front of the first
    // word, at offset 2.
    for (const Case& c : cases)
    {
        Lines lines(c.lines);
        MXMLTokenizer tokenizer(&lines);
        EXPECT_EQ(U16(tokenizer.ReadUntilText(MTextRef::Narrow(c.terminator, MTextLength(c.terminator)))),
                  c.text)
            << c.terminator;
        EXPECT_EQ(tokenizer.GetIndex(), c.index) << c.terminator;
    }
}

TEST(XMLTokenizer, CommentsAndSectionsOnOneLineTakeLinearWork)
{
    // Each comment or section used to copy the rest of its line, quadratic in the line
    // (80,000 comments took 20 s); now no construct allocates.
    for (const char* construct : {"<!--c-->", "<![CDATA[ ]]>"})
    {
        std::string text = "<a>";
        for (int i = 0; i < 80000; ++i)
            text += construct;
        text += "x</a>";
        MMemoryStream stream;
        stream.Attach(text.data(), int64_t(text.size()));
        MXMLItem item;
        int64_t allocations = 0;
        {
            // The counter lives only around ParseText, so building the input and running the
            // assertions do not add to the figure.
            AllocationCounter counter;
            item.ParseText(stream);
            allocations = counter.Allocations();
        }
        EXPECT_EQ(U16(item.value.ToString()), u"x");
        // In a sanitizer build nothing is counted and the figure stays zero, so the limit is
        // checked only where it means something.
        if (AllocationCountingAvailable())
        {
            // A single allocation per construct would already give 80000, so the limit leaves room
            // for fixed costs only.
            EXPECT_LT(allocations, 1000) << construct;
        }
    }
}

TEST(XMLEntities, EscapeAndUnescape)
{
    MXMLEntities plain(MXMLEntities::kStandard, 6);
    MXMLEntities fast(MXMLEntities::kStandard, 6);
    fast.BuildLookup();
    const MString text = Text16(u"&<\nx\"'>");
    const std::u16string escaped = u"&amp;&lt;&#10;x&quot;&apos;&gt;";
    EXPECT_EQ(U16(plain.Escape(text)), escaped);
    EXPECT_EQ(U16(fast.Escape(text)), escaped);
    EXPECT_EQ(U16(MXMLItem::EscapeText(text)), escaped);
    EXPECT_EQ(U16(plain.Unescape(Text16(escaped))), U16(text));
    EXPECT_EQ(U16(plain.Unescape("&AMP;")), u"&");
    // Unescaping makes one pass: the & it produces is not combined with the following "lt;" into a
    // new entity.
    EXPECT_EQ(U16(plain.Unescape("&amp;lt;")), u"&lt;");
    // Entities outside the table, a lone & and an unfinished "&am" stay as they are. Numeric forms
    // are no exception: &#10; is in the table, &#65; is not.
    EXPECT_EQ(U16(plain.Unescape("&foo; &#65; &")), u"&foo; &#65; &");
    EXPECT_EQ(U16(plain.Unescape("&am")), u"&am");
}

TEST(XMLItem, DeleteUnlinksFromItsParent)
{
    MXMLItem* root = MXMLItem::NewItem();
    MXMLItem* only = root->AddSubItem("only");
    // Removing the only child has to reset both ends of the list as well as the count.
    only->Delete();
    EXPECT_EQ(root->subItems.first, nullptr);
    EXPECT_EQ(root->subItems.last, nullptr);
    EXPECT_EQ(root->subItems.count, 0);

    MXMLItem* first = root->AddSubItem("1");
    MXMLItem* middle = root->AddSubItem("2");
    MXMLItem* third = root->AddSubItem("3");
    // With neighbours on both sides, the two must be linked to each other in both directions.
    middle->Delete();
    EXPECT_EQ(first->next, third);
    EXPECT_EQ(third->previous, first);
    EXPECT_EQ(root->subItems.count, 2);
    MXMLItem::FreeItem(root);
}

TEST(XMLItem, TeardownReleasesOwnedObjectsAndAttributes)
{
    int deleted = 0;
    MXMLItem* root = MXMLItem::NewItem();
    MXMLItem* child = root->AddSubItem("child");
    MVariant v;
    v.SetBuffer("abc", 3, false);
    child->AddAttribute("a", v);
    child->AddAttribute("b", v);
    // The number beside the pointer tells whether the item owns the object: 1 means it is deleted
    // with the item, 0 means it is left alone.
    child->endObject = {new Counted(deleted), 1};
    child->attributeObject = {new Counted(deleted), 1};
    // This object lives on the stack, so deleting it through the tree would be an invalid free.
    Counted notOwned(deleted);
    child->subItemObject = {&notOwned, 0};
    root->subItemObject = {new Counted(deleted), 1};
    root->AddSubItem("sibling")->AddSubItem("grandchild");
    root->DeleteSubItems();
    // Three owned objects are gone: two held by the child and the one in the root's own
    // subItemObject, which DeleteSubItems releases although the root itself stays.
    EXPECT_EQ(deleted, 3);
    EXPECT_EQ(root->subItems.count, 0);
    EXPECT_EQ(root->subItems.first, nullptr);
    MXMLItem::FreeItem(root);
}

TEST(XMLItem, DeepNestingTearsDownWithoutRecursion)
{
    // Deep enough to overflow the stack of a recursive teardown many times over.
    MXMLItem* root = MXMLItem::NewItem();
    MXMLItem* item = root;
    // Each new item becomes the parent of the next, giving a chain 200000 levels deep.
    for (int i = 0; i < 200000; ++i)
        item = item->AddSubItem("n");
    item->AddAttribute("leaf", MVariant());
    MXMLItem::FreeItem(root);
    // Reaching this line is the result; a teardown that exhausted the stack would crash before it.
    SUCCEED();
}
