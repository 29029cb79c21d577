// Accent folding, the comparison families, natural order and key hashes.

#include "TextTestUtil.h"

#include "core/containers/MXMLKey.h"
#include "core/text/MAccentFoldTable.h"
#include "core/text/MString.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace
{
// The comparisons return a difference, such as 69 - 101 = -32, while the tables below give only
// the direction: -32 becomes -1.
int Sign(int32_t v)
{
    return (v > 0) - (v < 0);
}

MString W(const char16_t* text)
{
    // FromUTF16 takes a length, so the units before the closing zero are counted first; an empty
    // text gives 0.
    int32_t n = 0;
    while (text[n])
        ++n;
    return MString::FromUTF16(text, n);
}
} // namespace

TEST(AccentFold, TableShapeAndTellingRows)
{
    EXPECT_EQ(MAccentFoldTable[0].character, 0x00C0);
    EXPECT_EQ(MAccentFoldTable[0].base, 0x0041);
    EXPECT_EQ(MAccentFoldTable[MAccentFoldCount - 1].character, 0xFB4E);
    EXPECT_EQ(MAccentFoldTable[MAccentFoldCount - 1].base, 0x05E4);
    // Strictly ascending, so no character can have two rows.
    for (int i = 1; i < MAccentFoldCount; ++i)
        ASSERT_LT(MAccentFoldTable[i - 1].character, MAccentFoldTable[i].character) << i;

    // A fold goes down to the bare character: 0x01D6, a u with two marks, gives 0x0075 and not the
    // u with one mark. Symbols fold too, as 0x2260 does to the equals sign 0x003D.
    const std::vector<std::pair<char16_t, char16_t>> rows = {
        {0x00C0, 0x0041},
        {0x00C7, 0x0043},
        {0x00D1, 0x004E},
        {0x00E9, 0x0065},
        {0x00FF, 0x0079},
        {0x0100, 0x0041},
        {0x01D6, 0x0075},
        {0x1E08, 0x0043},
        {0x219A, 0x2190},
        {0x0386, 0x0391},
        {0x0390, 0x03B9},
        {0x0401, 0x0415},
        {0x0419, 0x0418},
        {0x0622, 0x0627},
        {0x1F00, 0x03B1},
        {0x304C, 0x304B},
        {0x2260, 0x003D},
        {0xFB2A, 0x05E9},
        // Unchanged: below 192, one-character decompositions, no decomposition, left out.
        {0x00BF, 0x00BF},
        {0x212B, 0x212B},
        {0x2126, 0x2126},
        {0x00C6, 0x00C6},
        {0x00DF, 0x00DF},
        {0x0131, 0x0131},
        {0x0141, 0x0141},
        {0x0152, 0x0152},
        {0xAC00, 0xAC00},
        {0x0344, 0x0344},
        {0x1B06, 0x1B06},
        {0xFFFF, 0xFFFF},
        {0x0434, 0x0434}};
    // The direct Latin table and the sorted table agree.
    for (int c = MAccentFoldLatinBegin; c < MAccentFoldLatinEnd; ++c)
    {
        // The slow scan is the reference: a character without a row is expected to fold to itself.
        char16_t expected = char16_t(c);
        for (int i = 0; i < MAccentFoldCount; ++i)
            if (MAccentFoldTable[i].character == c)
                expected = MAccentFoldTable[i].base;
        ASSERT_EQ(unsigned(FoldAccentChar(char16_t(c))), unsigned(expected)) << std::hex << c;
    }
    for (const auto& [c, base] : rows)
        EXPECT_EQ(unsigned(FoldAccentChar(c)), unsigned(base)) << std::hex << unsigned(c);
}

TEST(Comparison, FamiliesOverEveryWidthPair)
{
    struct Case
    {
        const char* first;
        const char* second;
        int32_t n;
        int noCase;
        int noAccent;
    };
    // n limits the comparison to the first n characters, so abc and abd agree at 2, and zero or a
    // negative n compares nothing. CompareNoAccent still tells case apart: for the accented
    // Caf\xE9 against cafe, C (67) against c (99) decides. The hex escapes stand in literals of
    // their own where a following c or e would be read as another hex digit.
    const std::vector<Case> cases = {
        {"\xC9"
         "clair",
         "eclair", 100, 0, -1}, // É: E (69) against e (101)
        {"abc", "abd", 2, 0, 0},
        {"ab", "abc", 100, -1, -1},
        {"abc", "ab", 100, 1, 1},
        {"Stra\xDF"
         "e",
         "STRASSE", 100, 1, 1}, // ß has no fold
        {"Caf\xE9", "cafe", 100, 0, -1},
        {"abc", "xyz", 0, 0, 0},
        {"abc", "xyz", -3, 0, 0},
        {"", "", 100, 0, 0},
        {"[", "a", 100, -1, -1}, // "[" (91) sorts before "a" once A-Z are lowered
    };
    for (const Case& c : cases)
    {
        // Each text is used as a borrowed literal and as a copy made writable, which gives four
        // pairings per row. The result must not depend on how either text is stored.
        const MString lit8a = MString::Literal(c.first);
        const MString lit8b = MString::Literal(c.second);
        MString wide16a = lit8a;
        wide16a.MakeWritable();
        MString wide16b = lit8b;
        wide16b.MakeWritable();
        const MString* as[] = {&lit8a, &wide16a};
        const MString* bs[] = {&lit8b, &wide16b};
        for (const MString* a : as)
        {
            for (const MString* b : bs)
            {
                EXPECT_EQ(Sign(CompareNoCase(*a, *b, c.n)), c.noCase) << c.first << " / " << c.second;
                EXPECT_EQ(Sign(CompareNoAccent(*a, *b, c.n)), c.noAccent) << c.first << " / " << c.second;
            }
        }
    }
    EXPECT_EQ(CompareNoAccent("\xC9", "e"), 69 - 101);
    // Whole characters beyond Latin-1: Greek with and without accent, Cyrillic.
    EXPECT_EQ(CompareNoCase(W(u"\u1F00\u03B2"), W(u"\u03B1\u03B2")), 0);
    EXPECT_EQ(CompareNoCase(W(u"\u0419"), W(u"\u0418")), 0);
    EXPECT_LT(CompareNoCase(W(u"\u0430"), W(u"\u0431")), 0);
}

TEST(Comparison, MemberCompareWithStarts)
{
    const MString s = "Prefix:Value";
    // The arguments are the own start, the other text, its start and the length. From 7 in
    // Prefix:Value and from 2 in xxVALUE both sides read "value", and the 100 is cut to what is
    // there.
    EXPECT_EQ(s.CompareNoCase(7, "xxVALUE", 2, 100), 0);
    EXPECT_EQ(s.CompareNoCase(0, "PREFIX", 0, 6), 0);
    // At a length of 7 the colon has no partner in PREFIX.
    EXPECT_NE(s.CompareNoCase(0, "PREFIX", 0, 7), 0);
    EXPECT_EQ(s.CompareNoCase(100, "", 100, 5), 0); // starts are cut to the texts
}

TEST(Comparison, NaturalOrder)
{
    struct Case
    {
        const char* first;
        const char* second;
        int expected;
    };
    // A number glued to a letter is compared character by character, so a10 comes before a9. Signs
    // are plain characters, + (43) before - (45), and the blank after a number is skipped, which
    // makes 2 apples equal to 2apples. Leading zeros do not count: 007 equals 7.
    const std::vector<Case> cases = {
        {"Track 2", "Track 10", -1},
        {"007", "7", 0},
        {"a10", "a9", -1},
        {"-5", "5", -1},
        {"+5", "-5", -1},
        {"2 apples", "2apples", 0},
        {"Track 10", "Track 2", 1},
        {"10", "10a", -1},
        {"10a", "10", 1},
        {"x", "X", 0},
        {"\xC9t\xE9 2", "ete 10", -1},
        {"", "", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Sign(NaturalCompare(MString::Literal(c.first), MString::Literal(c.second))), c.expected)
            << c.first << " / " << c.second;

    std::vector<MString> names = {"Track 10", "track 1", "Track 2", "Track 1b"};
    // After the equal number 1 the shorter name ends first, so track 1 comes before Track 1b, and
    // both come before 2 and 10.
    std::stable_sort(names.begin(), names.end(),
                     [](const MString& a, const MString& b) { return NaturalCompare(a, b) < 0; });
    std::vector<std::string> sorted;
    for (const MString& n : names)
        sorted.push_back(thrumwell::test::Readable(n));
    EXPECT_EQ(sorted, (std::vector<std::string>{"track 1", "Track 1b", "Track 2", "Track 10"}));
}

// Names as lists show them: a number counts by value wherever both names hold a digit; the
// stored order above (numbers only at the start or after a blank) stays for what files keep.
TEST(Comparison, NaturalOrderOfShownNames)
{
    struct Case
    {
        const char* first;
        const char* second;
        int stored, shown;
    };
    // b9 against b10 shows where the two orders part: by characters 9 is greater than 1, by value
    // 9 is less than 10. Leading zeros matter to the stored order only, which puts x007y before
    // x7y. Where one name has a digit and the other a letter, as in b10 and bb, both orders
    // compare the characters.
    const Case cases[] = {
        {"b9", "b10", 1, -1},          {"a1", "a10", -1, -1}, {"a2", "a10", 1, -1},
        {"Track 2", "Track 10", -1, -1}, {"x007y", "x7y", -1, 0}, {"take9b", "TAKE10A", 1, -1},
        {"b10", "bb", -1, -1},         {"v1.9", "v1.10", 1, -1}, {"ab", "ab", 0, 0},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(Sign(NaturalCompare(MString::Literal(c.first), MString::Literal(c.second))), c.stored)
            << c.first << " / " << c.second;
        EXPECT_EQ(Sign(NaturalCompareShown(MString::Literal(c.first), MString::Literal(c.second))), c.shown)
            << c.first << " / " << c.second;
        // Swapping the names must turn the sign and keep equal names equal; a sort needs this to
        // reach a consistent order.
        EXPECT_EQ(Sign(NaturalCompareShown(MString::Literal(c.second), MString::Literal(c.first))), -c.shown)
            << c.second << " / " << c.first;
    }
}

TEST(Comparison, KeyHashAndKeys)
{
    EXPECT_EQ(HashNoCase("id"), 0x1B60404Du);
    // The compile-time form must give the same number, or a key built from a constant would miss
    // the same text hashed at run time.
    static_assert(HashNoCaseConst("id") == 0x1B60404Du);
    EXPECT_EQ(HashNoCase(""), 0u);
    EXPECT_EQ(HashNoCase("Gain"), HashNoCase("GAIN"));
    EXPECT_EQ(HashNoCase(MString::FromCString("Gain")), HashNoCaseConst("gain"));
    EXPECT_NE(HashNoCase("Caf\xE9"), HashNoCase("cafe")); // accents are not folded by the hash
    // These two texts are equal to CompareNoCase and still hash differently, so a lookup by hash
    // cannot stand in for the comparison where accents occur.
    EXPECT_EQ(CompareNoCase("Caf\xE9", MString::FromCString("cafe")), 0);

    // One key gets its hash ready-made, the other works it out from ID. They must compare equal
    // although the case differs.
    const MXMLKey byConstant("id", 0x1B60404D);
    MXMLKey bySet;
    bySet.SetText(MString::FromCString("ID"));
    EXPECT_EQ(bySet.GetHash(), 0x1B60404Du);
    EXPECT_EQ(byConstant.Compare(bySet), 0);
    MXMLKey other;
    other.SetText(MString24("name"));
    EXPECT_NE(byConstant.Compare(other), 0);
    // Which key comes first is left open; swapping them must turn the sign, as an ordered list of
    // keys needs.
    EXPECT_EQ(Sign(byConstant.Compare(other)), -Sign(other.Compare(byConstant)));
}
