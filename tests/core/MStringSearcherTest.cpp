#include "TextTestUtil.h"

#include "core/text/MString.h"
#include "core/text/MStringSearcher.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
MString Wide(const char16_t* text)
{
    int32_t n = 0;
    while (text[n])
        ++n;
    return MString::FromUTF16(text, n);
}

// The folded text's characters as bytes while each fits in one; shorter when one does not.
std::string NarrowOf(const std::u16string& folded)
{
    std::string narrow;
    for (char16_t c : folded)
        if (c > 0xFF)
            break;
        else
            narrow.push_back(char(c));
    return narrow;
}

// Plain reference: the same normalisation, tried at every position.
int32_t NaiveFind(const MString& pattern, bool matchCase, const MString& text, int32_t start)
{
    MString p = pattern;
    p.RemoveAccents();
    if (!matchCase)
        p.MakeLower();
    MString t = text;
    t.RemoveAccents();
    if (!matchCase)
        t.MakeLower();
    for (int32_t k = start < 0 ? 0 : start; k + p.Length() <= t.Length(); ++k)
        if (t.Mid(k, p.Length()) == p || p.IsEmpty())
            return k;
    return -1;
}
} // namespace

TEST(MStringSearcher, ShiftTable)
{
    const MStringSearcher s("needle", false);
    EXPECT_EQ(s.GetShift('e'), 1);
    EXPECT_EQ(s.GetShift('l'), 2);
    EXPECT_EQ(s.GetShift('d'), 3);
    EXPECT_EQ(s.GetShift('n'), 6);
    EXPECT_EQ(s.GetShift('x'), 7);
    EXPECT_EQ(s.GetShift(0), 7);
}

TEST(MStringSearcher, CaseAndAccents)
{
    struct Case
    {
        MString pattern;
        bool matchCase;
        MString text;
        int32_t start;
        int32_t expected;
    };
    const std::vector<Case> cases = {
        {"E", false, "caf\xE9", 0, 3},
        {"e", true, "\xC9t\xE9", 0, 2}, // the É folds to "E", which differs from "e"
        {"e", true, "\xC9", 0, -1},
        {"CAFE", false, "Le Caf\xC9 noir", 0, 3},
        {"", false, "abc", 1, 1},
        {"", false, "abc", 4, -1},
        {"abc", false, "ab", 0, -1},
        {"b", false, "abcabc", 2, 4},
        {"b", false, "abcabc", -3, 1},
        // Whole characters beyond Latin-1: Cyrillic, Greek with accent, CJK.
        {Wide(u"\u0434\u0430"), false, Wide(u"\u0434\u0430 4a"), 0, 0},
        {Wide(u"\u0434"), false, "4", 0, -1}, // U+0434 is not the digit 4
        {Wide(u"\u03B1\u03B2"), false, Wide(u"x\u1F00\u03B2"), 0, 1},
        {Wide(u"\u97F3"), false, Wide(u"\u9AD8\u97F3"), 0, 1},
        {Wide(u"\u0134"), false, "4", 0, -1}, // low byte 0x34 must not make it "4"
    };
    for (const Case& c : cases)
    {
        const MStringSearcher searcher(c.pattern, c.matchCase);
        EXPECT_EQ(searcher.Find(c.text, c.start), c.expected)
            << thrumwell::test::Readable(c.pattern) << " in " << thrumwell::test::Readable(c.text);
        // The folded text as found, wide and, where every character fits, narrow.
        const std::u16string folded = MStringSearcher::Fold(c.text, c.matchCase);
        EXPECT_EQ(searcher.FindFolded(MTextRef(folded.data(), int32_t(folded.size())), c.start), c.expected)
            << thrumwell::test::Readable(c.pattern) << " in folded " << thrumwell::test::Readable(c.text);
        if (const std::string narrow = NarrowOf(folded); narrow.size() == folded.size())
        {
            EXPECT_EQ(searcher.FindFolded(MTextRef::Narrow(narrow.data(), int32_t(narrow.size())), c.start),
                      c.expected)
                << thrumwell::test::Readable(c.pattern) << " in narrow " << thrumwell::test::Readable(c.text);
        }
    }
}

TEST(MStringSearcher, AgreesWithPlainSearchOnMixedTexts)
{
    // Characters that share low bytes with each other (0x0161/0x0061, 0x0434/0x0034) stress the
    // byte-indexed shift table.
    const char16_t alphabet[] = {u'a', u'b', u'A', u'\u0161', u'\u0434', u'4', u'\u00E9', u'e', u' '};
    uint32_t seed = 12345;
    auto next = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 16; };
    for (int round = 0; round < 300; ++round)
    {
        char16_t text[40];
        char16_t pattern[4];
        const int tn = int(next() % 40);
        const int pn = 1 + int(next() % 3);
        for (int i = 0; i < tn; ++i)
            text[i] = alphabet[next() % 9];
        for (int i = 0; i < pn; ++i)
            pattern[i] = alphabet[next() % 9];
        const MString t = MString::FromUTF16(text, tn);
        const MString p = MString::FromUTF16(pattern, pn);
        for (bool matchCase : {false, true})
        {
            const MStringSearcher searcher(p, matchCase);
            const int32_t expected = NaiveFind(p, matchCase, t, 0);
            ASSERT_EQ(searcher.Find(t, 0), expected) << round;
            // The folded text, searched as the preset window searches its remembered texts.
            const std::u16string folded = MStringSearcher::Fold(t, matchCase);
            ASSERT_EQ(searcher.FindFolded(MTextRef(folded.data(), int32_t(folded.size())), 0), expected)
                << round;
            if (const std::string narrow = NarrowOf(folded); narrow.size() == folded.size())
            {
                ASSERT_EQ(searcher.FindFolded(MTextRef::Narrow(narrow.data(), int32_t(narrow.size())), 0),
                          expected)
                    << round;
            }
        }
    }
}
