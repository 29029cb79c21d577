// Splitting, joining, word-list scores and search queries.

#include "TextTestUtil.h"

#include "core/text/MIntegerList.h"
#include "core/text/MNameSimilarity.h"
#include "core/text/MString.h"
#include "core/text/MStringArray.h"
#include "core/text/MTextQuery.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using thrumwell::test::Readable;

namespace
{
// Converts every element to std::string, so a whole array compares with an expected vector in one
// EXPECT_EQ.
std::vector<std::string> Fields(const MStringArray& array)
{
    std::vector<std::string> out;
    for (const MString& s : array)
        out.push_back(Readable(s));
    return out;
}

MStringArray List(std::initializer_list<const char*> words)
{
    MStringArray array;
    for (const char* w : words)
        array.Add(MString::Literal(w));
    return array;
}
} // namespace

// Each separator closes one field, and a remainder after the last separator counts only if it is
// not empty. So "a,," gives "a" and one empty field, "," gives a single empty field and "" gives
// none. Empty fields come out as the third argument of Split, here "<e>".
TEST(MStringSplit, FieldsAndEmptyFields)
{
    struct Case
    {
        const char* text;
        std::vector<std::string> fields;
    };
    const std::vector<Case> cases = {
        {"a,b", {"a", "b"}},
        {"a,,b", {"a", "<e>", "b"}},
        {",a", {"<e>", "a"}},
        {"a,", {"a"}},
        {"a,,", {"a", "<e>"}},
        {",", {"<e>"}},
        {"", {}},
        {"abc", {"abc"}},
    };
    for (const Case& c : cases)
    {
        MString text = MString::Literal(c.text);
        MString wide = text;
        // Turns the borrowed 8-bit literal into 16-bit characters of its own, so Split runs over
        // both storage forms and must give the same fields.
        wide.MakeWritable();
        for (const MString* s : {&text, &wide})
        {
            MStringArray array;
            array.Add("kept"); // splitting appends, it does not clear
            s->Split(',', array, "<e>");
            std::vector<std::string> expected = {"kept"};
            expected.insert(expected.end(), c.fields.begin(), c.fields.end());
            EXPECT_EQ(Fields(array), expected) << c.text;
        }
    }
    MStringArray words;
    // Every whitespace character is a separator of its own: two spaces, a tab, "\r" and "\n" close
    // five fields. The empty one at the end lies between "\r" and "\n"; the empty rest after "\n"
    // is dropped.
    MString("  two\twords\r\n").SplitAtWhitespace(words, MString());
    EXPECT_EQ(Fields(words), (std::vector<std::string>{"", "", "two", "words", ""}));

    // A literal byte 233 splits at the 16-bit separator U+00E9.
    MStringArray latin;
    // The literal is in two pieces because a hex escape takes every hex digit that follows, so
    // "\xE9b" would be read as one escape.
    MString("a\xE9"
            "b")
        .Split(u'\u00E9', latin, MString());
    EXPECT_EQ(Fields(latin), (std::vector<std::string>{"a", "b"}));
}

// Words are runs of ASCII letters and digits; joining numbers keeps "Band 2" one word but
// leaves "2x" (digits running into a letter) a word of its own.
TEST(MStringSplit, Words)
{
    struct Case
    {
        const char* text;
        bool join;
        std::vector<std::string> words;
    };
    // A joined number hangs on the word before it by a single space, whatever stood between them:
    // "Band 1 - 2 - Gain" gives "Band 1 2". A leading number has no word to join and stays alone.
    // The byte 0xE9 is no ASCII letter, so it ends "caf".
    const std::vector<Case> cases = {
        {"Band 2 Gain", true, {"Band 2", "Gain"}},
        {"EQ3 (Q 2x)", true, {"EQ3", "Q", "2x"}},
        {"Band 2", false, {"Band", "2"}},
        {"Band 1 - 2 - Gain", true, {"Band 1 2", "Gain"}},
        {"2 Gain 10", true, {"2", "Gain 10"}},
        {"Mix-3%", true, {"Mix 3"}},
        {"", true, {}},
        {" - ", true, {}},
        {"caf\xE9 au", true, {"caf", "au"}},
    };
    for (const Case& c : cases)
    {
        MStringArray words;
        words.Add("kept");
        MString::Literal(c.text).SplitWords(words, c.join);
        std::vector<std::string> expected = {"kept"};
        expected.insert(expected.end(), c.words.begin(), c.words.end());
        EXPECT_EQ(Fields(words), expected) << c.text;
    }
}

TEST(MStringSplit, JoinAndConcat)
{
    MStringArray many;
    for (int i = 0; i < 1000; ++i)
        many.Add("x");
    const MString joined = MStringArray::Join(many, ", ");
    // 1000 characters plus 999 separators of two characters each: 1000 + 1998 = 2998.
    EXPECT_EQ(joined.Length(), 2998);
    EXPECT_EQ(Readable(joined.Mid(0, 7)), "x, x, x");
    EXPECT_EQ(MStringArray::Concat(many).Length(), 1000);
    EXPECT_TRUE(MStringArray::Join(MStringArray(), ", ").IsEmpty());

    MStringArray mixed;
    mixed.Add("caf\xE9");
    // U+0434 does not fit in one byte, so the join mixes an 8-bit literal with 16-bit text and
    // must widen 0xE9 to U+00E9.
    mixed.Add(MString::FromUTF16(u"\u0434", 1));
    const MString text = MStringArray::Join(mixed, "-");
    EXPECT_EQ(thrumwell::test::U16(text), u"caf\u00E9-\u0434");
}

TEST(MStringSplit, MatchScore)
{
    // Equal lists reach the largest int32_t, and a list that matches the whole start of a longer
    // one scores just below it.
    EXPECT_EQ(MStringArray::MatchScore(List({"Gain"}), List({"Gain"})), 2147483647);
    EXPECT_EQ(MStringArray::MatchScore(List({"Input", "Gain"}), List({"Input", "Gain", "Trim"})), 2147483646);
    // "Gain" is the only common word and stands at different positions; a run of one scores 128
    // squared, 16384.
    EXPECT_EQ(MStringArray::MatchScore(List({"Input", "Gain"}), List({"Gain", "Output"})), 16384);
    // A run of two equal words scores (2 x 128) squared and skips both; "Band" then starts a run
    // of one; "Low" against "Level" shares one leading letter.
    EXPECT_EQ(MStringArray::MatchScore(List({"Low", "Band", "Gain", "x"}), List({"Low", "Band", "Level"})),
              65536 + 1 + 16384);
}

TEST(MTextQuery, AlternativesOfWords)
{
    struct Case
    {
        const char* query;
        const char* text;
        bool matches;
    };
    // "|" separates alternatives and "&" the words that must all occur, in any order, as
    // substrings with case and accents ignored. Spaces belong to the words, so " lead" is not
    // found in "lead". Empty words set no condition, and a query without any word matches every
    // text.
    const std::vector<Case> cases = {
        {"drum&kick|snare", "Kick Drum 01", true},
        {"drum&kick|snare", "Snare", true},
        {"drum&kick|snare", "Kick", false},
        {"drum & kick", "Drum-kick", false}, // the words keep their spaces: "drum " and " kick"
        {"drum & kick", "drum  kick", true},
        {"|", "anything", true},
        {"", "anything", true},
        {"a&&b", "ab", true},
        {"caf\xE9", "CAFE noir", true},
        {"bass | lead", "lead", false},
        {"bass | lead", "bass line", true},
    };
    for (const Case& c : cases)
    {
        MTextQuery query;
        query.Parse(MString::Literal(c.query));
        EXPECT_EQ(query.Matches(MString::Literal(c.text)), c.matches) << c.query << " / " << c.text;
    }
    MTextQuery query;
    query.Parse("drum & kick");
    ASSERT_EQ(query.GetGroupCount(), 1);
    EXPECT_EQ(Readable(query.GetGroup(0)[1]->GetPattern()), " kick");
    // Parsing again replaces the earlier groups, and empty alternatives form no group, so the
    // count falls from 1 to 0.
    query.Parse("|");
    EXPECT_EQ(query.GetGroupCount(), 0);
    query.Parse("a|b&c");
    EXPECT_EQ(query.GetGroupCount(), 2);
    query.Clear(false, true);
    EXPECT_EQ(query.GetGroupCount(), 0);
}

TEST(MTextQuery, FindsWordsBeyondLatinOne)
{
    MTextQuery query;
    // The length counts UTF-16 units: three Cyrillic letters, the "|" and four Greek letters make
    // 8.
    query.Parse(MString::FromUTF16(u"\u0431\u0430\u0441|\u03B2\u03B1\u03C3\u03B7", 8));
    EXPECT_TRUE(query.Matches(MString::FromUTF16(u"\u0431\u0430\u0441 1", 5)));
    // U+1F00 is an alpha with a breathing mark; it folds to the plain alpha U+03B1 of the query.
    EXPECT_TRUE(query.Matches(MString::FromUTF16(u"\u03B2\u1F00\u03C3\u03B7", 4)));
    EXPECT_FALSE(query.Matches("1!C")); // the low bytes of the Cyrillic word
}

// Each hit of one name in the other adds 1000 per character, and both lengths are then taken off
// once: "Mid-Side" and "side" give 4000 - 8 - 4 = 3988. Only without any hit do common word
// prefixes count, one point per character. An empty name scores 0 rather than counting as
// contained.
TEST(NameSimilarityTest, ContainmentFirstThenWordPrefixes)
{
    struct Case
    {
        const char* a;
        const char* b;
        int32_t score;
    } cases[] = {
        {"Bass", "bass boost", 4 * 1000 - 4 - 10}, // a in b, case ignored
        {"Lo Cut", "Low", 2},                      // "Lo" whole, "Cut" nothing
        {"hard", "Hard", 8 * 1000 - 8},            // each in the other
        {"aa", "aaa", 2 * 2 * 1000 - 5},           // overlapping hits: "aa" twice in "aaa"
        {"zzz", "Soft", 0},
        {"", "Soft", 0},
        {"Mid-Side", "side", 4 * 1000 - 12},
        {"Sub 12", "Sub12 x", 3 + 2}, // the word prefixes "Sub" and "12"
    };
    for (const Case& c : cases)
        EXPECT_EQ(NameSimilarity(MString::FromCString(c.a), MString::FromCString(c.b)), c.score)
            << c.a << " / " << c.b;
}

// The default -7 stands in for empty pieces only: "x" has no digits and gives 0, and "4y" stops at
// the letter and gives 4. An empty piece at the end is dropped, as in Split, and numbers out of
// range are clamped to the int32_t limits.
TEST(NameSimilarityTest, SplitToIntegersKeepsEmptyPiecesAsDefaults)
{
    struct Case
    {
        const char* text;
        std::vector<int32_t> out;
    } cases[] = {
        {"1,,2", {1, -7, 2}},
        {",5", {-7, 5}},
        {"1,2,", {1, 2}},
        {"", {}},
        {",,", {-7, -7}},
        {"-3,x,4y", {-3, 0, 4}},
        {"99999999999,-99999999999", {INT32_MAX, INT32_MIN}},
    };
    for (const Case& c : cases)
    {
        std::vector<int32_t> out{42};
        MSplitToIntegers(MString::FromCString(c.text), u',', out, -7);
        std::vector<int32_t> expected{42};
        expected.insert(expected.end(), c.out.begin(), c.out.end());
        EXPECT_EQ(out, expected) << c.text << ": appends to what is there";
    }
}
