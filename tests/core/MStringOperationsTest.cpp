// Cutting, changing and searching texts; every case runs on a borrowed literal, an inline text
// and a heap text so that the storage mode never changes a result.

#include "TextTestUtil.h"

#include "core/errors/MException.h"
#include "core/text/MString.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using thrumwell::test::Readable;
using thrumwell::test::U16;

namespace
{
// The same characters in the three modes (the heap one is a long text cut down, which keeps
// its block).
std::vector<MString> InAllModes(const char* literal)
{
    MString borrowed = MString::Literal(literal);
    MString inlined = MString::FromCString(literal);
    MString heap = MString::FromCString(literal);
    // A short text would stay inline. Asking for room for 100 characters moves it into a heap
    // block, and the check confirms that it did.
    heap.Reserve(100);
    EXPECT_EQ(heap.GetMode(), MString::ModeHeap);
    return {borrowed, inlined, heap};
}

// One edit with the text it starts from and the text it must leave; the name appears in the
// failure message.
struct EditCase
{
    const char* name;
    const char* input;
    std::function<void(MString&)> edit;
    const char* expected;
};
} // namespace

TEST(MStringOperations, EditsInEveryMode)
{
    // These ranges are clipped rather than refused: Remove(2, 100) cuts to the end, a start of -1
    // or at the end removes nothing, and Replace at 10 in abc appends. The self cases read from
    // the very text being changed, so replacing the b of abc with abc must give aabcc, not
    // characters already overwritten. MakeLower leaves byte C9 alone, RemoveControlChars keeps tab
    // and line feed but drops the carriage return, and ReplaceAll ignores case while ReplaceChar
    // does not.
    const std::vector<EditCase> cases = {
        {"Remove tail", "abcdef", [](MString& s) { s.Remove(2, 100); }, "ab"},
        {"Remove negative", "abcdef", [](MString& s) { s.Remove(-1, 2); }, "abcdef"},
        {"Remove past end", "abcdef", [](MString& s) { s.Remove(6, 1); }, "abcdef"},
        {"Replace middle", "abcdef", [](MString& s) { s.Replace(1, 2, "XYZ"); }, "aXYZdef"},
        {"Replace past end", "abc", [](MString& s) { s.Replace(10, 0, "!"); }, "abc!"},
        {"Append", "abc", [](MString& s) { s.Append("def"); }, "abcdef"},
        {"Append self", "abc", [](MString& s) { s.Append(s); }, "abcabc"},
        {"Replace with self", "abc", [](MString& s) { s.Replace(1, 1, s); }, "aabcc"},
        {"MakeLower", "AbC\xC9z", [](MString& s) { s.MakeLower(); }, "abc\xC9z"},
        {"TrimLeft", " \t\r\nx y ", [](MString& s) { s.TrimLeft(); }, "x y "},
        {"TrimRight spaces only", "   ", [](MString& s) { s.TrimRight(); }, ""},
        {"TrimRightSpacesAndDigits", "Gain 12", [](MString& s) { s.TrimRightSpacesAndDigits(); }, "Gain"},
        {"TrimLeftSpacesAndDigits", "12 dB", [](MString& s) { s.TrimLeftSpacesAndDigits(); }, "dB"},
        {"RemoveWhitespace", " a b\tc\n", [](MString& s) { s.RemoveWhitespace(); }, "abc"},
        {"RemoveControlChars", "a\tb\r\n\x01\x1F", [](MString& s) { s.RemoveControlChars(); }, "a\tb\n"},
        {"KeepAlphanumeric", "a-1_B.\xE9", [](MString& s) { s.KeepAlphanumeric(); }, "a1B"},
        {"KeepIf decimal", "-1,5 e.3x", [](MString& s) { s.KeepIf(MFilterDecimal); }, "-1,5.3"},
        {"KeepIf integer", "-1,5", [](MString& s) { s.KeepIf(MFilterInteger); }, "-15"},
        {"ReplaceAll grows", "Banana", [](MString& s) { EXPECT_EQ(s.ReplaceAll('a', "aa"), 3); },
         "Baanaanaa"},
        {"ReplaceAll both cases", "Alpha", [](MString& s) { EXPECT_EQ(s.ReplaceAll('a', "x"), 2); }, "xlphx"},
        {"ReplaceChar exact", "Alpha", [](MString& s) { EXPECT_EQ(s.ReplaceChar('a', 'o'), 1); }, "Alpho"},
        {"RemoveAccents",
         "\xC9"
         "clair \xE7",
         [](MString& s) { s.RemoveAccents(); }, "Eclair c"},
    };
    for (const EditCase& c : cases)
    {
        for (MString s : InAllModes(c.input))
        {
            // Read before the edit, which may move the text to another mode.
            const int32_t mode = s.GetMode();
            // In heap mode this copy shares its block with s, so the edit has to detach before it
            // writes.
            const MString before = s;
            c.edit(s);
            EXPECT_EQ(Readable(s), Readable(MString::FromCString(c.expected))) << c.name << ", mode " << mode;
            // The closing zero must be readable at index Length(), whatever the edit did to the
            // length.
            EXPECT_EQ(s[s.Length()], 0) << c.name;
            // The copy taken before the edit is never changed by it.
            EXPECT_EQ(Readable(before), Readable(MString::FromCString(c.input))) << c.name;
        }
    }
}

TEST(MStringOperations, EditsOutsideLatinOne)
{
    MString s = MString::FromUTF16(u"\u0434\u0430 \u1F00", 4);
    s.RemoveAccents();
    EXPECT_EQ(U16(s), u"\u0434\u0430 \u03B1");
    s.MakeLower(); // only A-Z are lowered
    EXPECT_EQ(U16(s), u"\u0434\u0430 \u03B1");
    // Byte E9 of the 8-bit literal becomes the character U+00E9 inside the wide text.
    s.Replace(0, 1, "\xE9");
    EXPECT_EQ(U16(s), u"\u00E9\u0430 \u03B1");
}

TEST(MStringOperations, Mid)
{
    struct Case
    {
        int32_t start, count;
        const char* expected;
    };
    // A start of -5 counts as 0 and keeps the full count of 3. A count beyond the end is cut, and
    // zero or less gives an empty text.
    const std::vector<Case> cases = {{-5, 3, "abc"}, {4, 10, "ef"},    {6, 1, ""},    {2, 0, ""},
                                     {2, -1, ""},    {0, 6, "abcdef"}, {1, 4, "bcde"}};
    for (const Case& c : cases)
        for (const MString& s : InAllModes("abcdef"))
            EXPECT_EQ(Readable(s.Mid(c.start, c.count)), c.expected) << c.start << "," << c.count;

    MString heap = MString::FromCString("0123456789012345678901234567890123456789012345678901234567890123");
    // The count of 1000 is cut to the length, and asking for the whole text gives a second
    // reference to the same block instead of a copy.
    MString whole = heap.Mid(0, 1000);
    EXPECT_EQ(whole.GetBuffer(), heap.GetBuffer());
    EXPECT_EQ(heap.GetRefCount(), 2);
    MString lit = "literal text";
    EXPECT_EQ(lit.Mid(0, 12).GetLiteral(), lit.GetLiteral());
    // Only the whole literal keeps the borrowed address; the part "ite" is copied into inline
    // storage.
    EXPECT_EQ(lit.Mid(1, 3).GetMode(), MString::ModeInline);
}

TEST(MStringOperations, FindNoCase)
{
    struct Case
    {
        const char* text;
        const char* needle;
        int32_t start;
        int32_t expected;
        int32_t expectedReverse;
    };
    // start is the first index tried going forward and the highest one tried going backward.
    // abcabc holds bc at 1 and 4: from 2 the forward search finds 4 and the reverse search 1. An
    // empty needle is not found. Accented letters match neither by case nor by base letter, so
    // byte C9 does not find E9.
    const std::vector<Case> cases = {
        {"Hello", "LO", 0, 3, -1}, {"Hello", "", 0, -1, -1},       {"Hello", "l", 10, -1, 3},
        {"Hello", "h", 1, -1, 0},  {"Hello", "hello!", 0, -1, -1}, {"abcabc", "BC", 2, 4, 1},
        {"x", "x", 1, -1, 0},      {"caf\xE9", "\xC9", 0, -1, -1},
    };
    for (const Case& c : cases)
    {
        for (const MString& s : InAllModes(c.text))
        {
            EXPECT_EQ(s.FindNoCase(MString::Literal(c.needle), c.start), c.expected)
                << c.text << "/" << c.needle;
            EXPECT_EQ(s.ReverseFindNoCase(MString::Literal(c.needle), c.start), c.expectedReverse)
                << c.text << "/" << c.needle;
        }
    }
    // The exact searches: case counts, a wide needle finds a literal's bytes, and a reverse
    // start beyond the text searches from length - needle length.
    const std::vector<Case> exact = {
        {"Hello", "LO", 0, -1, -1},
        {"Hello", "lo", 0, 3, 3},
        {"Band 1 - Gain - Q", " - ", 7, 13, 13},
        {"Band 1 - Gain - Q", " - ", 0, 6, 13},
        {"abcabc", "bc", 5, -1, 4},
        {"abc", "c", 3, -1, 2},
        {"abc", "abcd", 0, -1, -1},
    };
    for (const Case& c : exact)
        for (const MString& s : InAllModes(c.text))
        {
            const MString wide = MString::FromCString(c.needle);
            EXPECT_EQ(s.Find(wide, c.start), c.expected) << c.text << "/" << c.needle;
            // Starts at 1000 and not at c.start, so the last match is expected: in the 17
            // characters of Band 1 - Gain - Q a needle of 3 is first tried at 14 and found at 13.
            EXPECT_EQ(s.ReverseFind(MString::Literal(c.needle), 1000), c.expectedReverse)
                << c.text << "/" << c.needle;
        }
    // From 3 the match at 4 is out of reach and the one at 1 is found. A start of -1 leaves
    // nothing to try and is no error here, while FindNoCase and Replace below throw for it.
    EXPECT_EQ(MString("abcabc").ReverseFind("bc", 3), 1);
    EXPECT_EQ(MString("abcabc").ReverseFind("bc", -1), -1);
    // A byte 233 of a literal is the character U+00E9.
    const char16_t e[] = u"\u00E9";
    // The length of 1 leaves out the array's closing zero, which would otherwise be part of the
    // needle.
    EXPECT_EQ(MString("caf\xE9").FindNoCase(MTextRef(e, 1), 0), 3);
    EXPECT_THROW(MString("abc").FindNoCase("a", -1), MException);
    EXPECT_THROW(MString("abc").Replace(-1, 0, "a"), MException);
}

TEST(MStringOperations, JoinWithDash)
{
    struct Case
    {
        const char* first;
        const char* second;
        const char* expected;
    };
    // No dash is added when the first text already ends in a dash and a blank, as "a- " does. A
    // lone - lacks the blank and gets the full separator, giving "- - x". If one side is empty the
    // other stands alone.
    const std::vector<Case> cases = {{"Equalizer 1 - ", "Gain", "Equalizer 1 - Gain"},
                                     {"Equalizer 1", "Gain", "Equalizer 1 - Gain"},
                                     {"Equalizer", "", "Equalizer"},
                                     {"", "Gain", "Gain"},
                                     {"-", "x", "- - x"},
                                     {"a- ", "b", "a- b"}};
    for (const Case& c : cases)
        EXPECT_EQ(Readable(MString::JoinWithDash(MString::Literal(c.first), MString::Literal(c.second))),
                  c.expected);
    MString first = MString::FromCString("a long first text that must live in a heap block of its own!!");
    // With nothing to append, the first text's own block is handed back rather than a copy.
    EXPECT_EQ(MString::JoinWithDash(first, MString()).GetBuffer(), first.GetBuffer());
}

TEST(MStringOperations, FiltersAndKinds)
{
    EXPECT_EQ(MFilterAllChars.Kind(), 23);
    EXPECT_EQ(MFilterAlphanumeric.Kind(), 3);
    EXPECT_EQ(MFilterInteger.Kind(), 2);
    EXPECT_EQ(MFilterDecimal.Kind(), 6);
    EXPECT_TRUE(MFilterAllChars.Accept(0x4E00));
    // The letter U+00E9 is refused, in line with the KeepAlphanumeric case above, which drops it.
    EXPECT_FALSE(MFilterAlphanumeric.Accept(0xE9));
}

TEST(MStringOperations, EmptyTextsStayCheap)
{
    // A new text is in literal mode. Edits that find nothing to do must leave it there, since
    // another mode would mean that storage was set up for no characters.
    MString s;
    EXPECT_EQ(s.ReplaceChar('a', 'b'), 0);
    EXPECT_EQ(s.GetMode(), MString::ModeLiteral);
    s.Append("");
    EXPECT_EQ(s.GetMode(), MString::ModeLiteral);
    s.Remove(0, 1);
    EXPECT_EQ(s.GetMode(), MString::ModeLiteral);
}
