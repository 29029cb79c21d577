/*
 * Checks a list of shared texts and two sets that turn texts into 8-bit C strings with stable
 * addresses. List tests follow reference counts and capacity to show who owns a text, and hold
 * sorting and insertion against a stable reference or a check of neighbours. Set tests compare
 * returned pointers as well as characters: MStringSet hands a literal back as it is and stores
 * other equal texts again, while MSharedStringSet keeps one copy for callers on several threads.
 */
#include "core/text/MStringArray.h"

#include "core/errors/MException.h"

#include "TextTestUtil.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <random>
#include <string>
#include <thread>
#include <vector>

using thrumwell::test::Readable;

namespace
{
MString Text(const std::u16string& s)
{
    return MString::FromUTF16(s.data(), int32_t(s.size()));
}

MStringArray Make(std::initializer_list<MString> texts)
{
    MStringArray a;
    for (const MString& t : texts)
        a.Add(t);
    return a;
}

// Readable spells accented letters as escapes, so expected strings hold a doubled backslash for
// them. An empty text shows only by its comma, as in ",a,ab".
std::string Joined(const MStringArray& a)
{
    std::string out;
    for (int32_t i = 0; i < a.GetCount(); ++i)
        out += (i ? "," : "") + Readable(a[i]);
    return out;
}

// Every case pattern of a word: all compare equal ignoring case, none are the same text.
MString CaseVariant(const char* word, unsigned mask)
{
    std::u16string s;
    // Bit i of the mask raises letter i by subtracting 32, which holds for a to z only. Mask 5
    // turns beta into BeTa.
    for (int i = 0; word[i]; ++i)
        s.push_back(char16_t((mask >> i) & 1 ? word[i] - 32 : word[i]));
    return Text(s);
}
} // namespace

TEST(MStringArrayTest, RemoveAtChecksIndexAndHonoursForget)
{
    // A hundred characters live in a counted block. The list's copy shares it, so the count
    // becomes 2 and later tells who let go.
    MString shared = Text(std::u16string(100, u'x'));
    MStringArray a;
    a.Add("first");
    a.Add(shared);
    EXPECT_EQ(shared.GetRefCount(), 2);

    // -1 and 2 lie just outside the list of two. A refused removal must leave both the list and
    // the shared text's references as they were.
    for (int32_t bad : {-1, 2})
    {
        try
        {
            a.RemoveAt(bad, false, false);
            FAIL() << bad;
        }
        catch (const MException& e)
        {
            EXPECT_EQ(e.GetMessage(), "Index out of range.");
            EXPECT_EQ(e.GetCode(), 0);
        }
        EXPECT_EQ(a.GetCount(), 2);
        EXPECT_EQ(shared.GetRefCount(), 2);
    }

    // With forget the caller has taken the text over: its reference stays counted.
    alignas(MString) unsigned char taken[sizeof(MString)];
    // Copying the raw bytes takes the element over without raising the count: two objects stand
    // for one reference until the list forgets its own.
    std::memcpy(taken, static_cast<const void*>(&a[1]), sizeof(MString));
    a.RemoveAt(1, true, true);
    EXPECT_EQ(a.GetCount(), 1);
    EXPECT_EQ(shared.GetRefCount(), 2);
    // No destructor runs by itself for raw storage, so it is called by hand; without it the count
    // would stay at 2.
    reinterpret_cast<MString*>(taken)->~MString();
    EXPECT_EQ(shared.GetRefCount(), 1);

    a.Add(shared);
    // Without forget the list releases the text itself and the count goes from 2 to 1. The
    // capacity ends at the one text left.
    a.RemoveAt(1, false, true);
    EXPECT_EQ(shared.GetRefCount(), 1);
    EXPECT_EQ(a.GetCapacity(), 1);
    EXPECT_EQ(a[0], "first");
}

TEST(MStringArrayTest, AddingOwnElementWhileGrowing)
{
    // The argument lives in the block that the growth moves.
    MStringArray a;
    a.Add(Text(std::u16string(80, u'l')));
    a.Add("two");
    // A full block forces the next Add to grow, which is what puts its argument at risk.
    ASSERT_EQ(a.GetCapacity(), 2);
    a.Add(a[0]);
    // Here the argument sits among the elements that shift to make room at the front. The result
    // is long, long, "two", long, and the three long ones share one block, hence the count of 3.
    a.InsertAt(0, a[2]);
    ASSERT_EQ(a.GetCount(), 4);
    EXPECT_EQ(a[0].Length(), 80);
    EXPECT_EQ(a[3].Length(), 80);
    EXPECT_EQ(a[1].GetRefCount(), 3);
}

TEST(MStringArrayTest, InsertSortedGoesBeforeEqualTexts)
{
    MStringArray a;
    const struct
    {
        MString text;
        int32_t index;
    } steps[] = {{"b", 0}, {"A", 0}, {"c", 2}, {"a", 0}};
    for (const auto& s : steps)
        EXPECT_EQ(a.InsertSorted(s.text), s.index) << Readable(s.text);
    EXPECT_EQ(Joined(a), "a,A,b,c");

    // Long lists bisect; the order must hold with accents and case mixed in.
    std::mt19937 random(5);
    // Ignoring case and accents these ten letters are just a, b, e and z, so three of them make 64
    // distinct texts and 300 insertions must produce many equal ones.
    const std::u16string letters = u"aAbBeE\u00e9\u00c9zZ";
    MStringArray big;
    for (int i = 0; i < 300; ++i)
    {
        std::u16string s;
        for (int k = 0; k < 3; ++k)
            s.push_back(letters[random() % letters.size()]);
        int32_t at = big.InsertSorted(Text(s));
        // The exact comparison ties the returned index to the inserted text, not to an equal one
        // beside it.
        ASSERT_TRUE(big[at] == Text(s));
    }
    for (int32_t i = 1; i < big.GetCount(); ++i)
        ASSERT_LE(CompareNoCase(big[i - 1], big[i]), 0) << Readable(big[i - 1]) << " " << Readable(big[i]);
}

TEST(MStringArrayTest, SortNoCaseIsStableAndIgnoresAccents)
{
    struct Case
    {
        std::vector<std::u16string> input;
        std::string expected;
    };
    const Case cases[] = {
        {{u"b", u"A", u"a", u"B"}, "A,a,b,B"},
        {{u"\u00e9t\u00e9", u"ETE", u"ete", u"\u00c9t\u00e9"}, "\\u00E9t\\u00E9,ETE,ete,\\u00C9t\\u00E9"},
        {{u"zeta", u"\u00c9clair", u"apple", u"eclair"}, "apple,\\u00C9clair,eclair,zeta"},
        {{u"ab", u"a", u""}, ",a,ab"},
        {{}, ""},
        {{u"only"}, "only"},
    };
    for (const Case& c : cases)
    {
        MStringArray a;
        for (const auto& s : c.input)
            a.Add(Text(s));
        a.SortNoCase();
        EXPECT_EQ(Joined(a), c.expected);
    }
}

TEST(MStringArrayTest, SortKeepsTaggedDuplicatesInOrderOnStackAndHeap)
{
    // Texts that compare equal are told apart by their case pattern (the tag); the result
    // must match a stable reference sort exactly, below and above the stack limit.
    const char* words[] = {"delta", "alpha", "gamma", "beta", "omega"};
    std::mt19937 random(9);
    for (int32_t n : {2, 9, 100, kStringSortStackLimit - 1, kStringSortStackLimit, 2500})
    {
        std::vector<MString> texts;
        // Five words with 32 masks give at most 160 texts, so the longest lists hold exact repeats
        // too. Those are interchangeable; the case variants are not.
        for (int32_t i = 0; i < n; ++i)
            texts.push_back(CaseVariant(words[random() % 5], random() % 32));
        std::vector<MString> expected = texts;
        std::stable_sort(expected.begin(), expected.end(),
                         [](const MString& l, const MString& r) { return CompareNoCase(l, r) < 0; });
        MStringArray a;
        for (const MString& t : texts)
            a.Add(t);
        a.SortNoCase();
        for (int32_t i = 0; i < n; ++i)
            ASSERT_TRUE(a[i] == expected[size_t(i)]) << "n=" << n << " at " << i;

        MStringArray b;
        for (const MString& t : texts)
            b.Add(t);
        // The general sort takes a three-way comparison rather than a less-than, and must give the
        // same order as SortNoCase.
        b.Sort([](const MString& l, const MString& r) { return CompareNoCase(l, r); });
        for (int32_t i = 0; i < n; ++i)
            ASSERT_TRUE(b[i] == expected[size_t(i)]) << "n=" << n << " at " << i;
    }
}

TEST(MStringArrayTest, ScratchRoomComesFromTheHeapOnlyFromTheLimitOn)
{
    if (!thrumwell::test::AllocationCountingAvailable())
        GTEST_SKIP() << "allocation counting unavailable in this build";
    for (int32_t n : {kStringSortStackLimit - 1, kStringSortStackLimit})
    {
        MStringArray a;
        for (int32_t i = 0; i < n; ++i)
            a.Add(i % 2 ? MString("odd") : MString("even"));
        // Counting starts after the list is filled, so its own growth is left out. What remains is
        // the sort's scratch room: nothing one below the limit, one block at the limit.
        thrumwell::test::AllocationCounter counter;
        a.SortNoCase();
        EXPECT_EQ(counter.Allocations(), n < kStringSortStackLimit ? 0 : 1) << n;
        EXPECT_EQ(a[0], "even");
        EXPECT_EQ(a[n - 1], "odd");
    }
}

TEST(MStringArrayTest, NaturalOrderSortsNumbersByValue)
{
    MStringArray a = Make({"Track 10", "Track 2", "7", "Track 1", "007", "5"});
    // 7 and 007 have the same value and keep their input order; Track 2 goes before Track 10
    // because 2 is less than 10.
    a.Sort(NaturalCompareStrings);
    EXPECT_EQ(Joined(a), "5,7,007,Track 1,Track 2,Track 10");
}

TEST(MStringArrayTest, FindSortedBisectsIgnoringCaseAndAccents)
{
    MStringArray a = Make({"aif", "flac", "mp3", "tga", "wav"});
    struct Case
    {
        int32_t first, last;
        MString text;
        int32_t expected;
    };
    // Both bounds are inclusive: 0 to 4 finds the last text, wav. 0 to -1 is an empty range, and 3
    // to 4 misses aif although it stands at index 0.
    const Case cases[] = {
        {0, -1, "aif", -1}, {0, 4, "AIF", 0}, {0, 4, "Wav", 4},  {0, 4, "MP3", 2},
        {0, 4, "ogg", -1},  {0, 4, "", -1},   {3, 4, "aif", -1}, {0, 4, Text(u"fl\u00c0c"), 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(a.FindSorted(c.first, c.last, c.text), c.expected) << Readable(c.text);
}

// A row's name is its group and its own name joined with a dash, interned in one step: the
// same text as joining first, literals included, and the same length limit.
TEST(MStringSetTest, JoinsWithADashAsTheJoinedTextWould)
{
    // The address of this literal is compared further down: a literal handed back has this
    // pointer, a copy has another.
    static const char gain[] = "Gain";
    struct Case
    {
        MString first, second;
    };
    const Case cases[] = {
        {MString(), MString(gain)},
        {MString::FromCString("EQ"), MString()},
        {MString::FromCString("EQ"), MString(gain)},
        {MString("EQ - "), MString::FromCString("Gain")},
        {MString::FromCString("EQ -"), MString::FromCString("Gain")},
        {Text(u"B\u00e4nd \u0100"), Text(u"G\u20acin")},
        {MString::FromCString("-"), MString(gain)},
    };
    for (const Case& c : cases)
    {
        MStringSet joined, separate;
        const MString text = MString::JoinWithDash(c.first, c.second);
        const char* expected = separate.Add(text);
        const char* got = joined.AddJoinedWithDash(c.first, c.second);
        EXPECT_STREQ(got, expected) << Readable(text);
        // Both ways must hand back the literal in the same cases, which equal characters alone
        // would not show.
        EXPECT_EQ(got == gain, expected == gain) << Readable(text);
        // The shared set keeps the same text, once.
        MSharedStringSet shared(1024);
        const char* kept = shared.AddJoinedWithDash(c.first, c.second);
        EXPECT_STREQ(kept, expected) << Readable(text);
        EXPECT_EQ(shared.AddJoinedWithDash(c.first, c.second), kept) << Readable(text);
        // The text and its closing zero are counted once although it was added twice. Gain alone
        // counts 5, even when it comes from a literal.
        EXPECT_EQ(shared.GetBytes(), std::strlen(expected) + 1) << Readable(text);
    }
    MStringSet set;
    // 4094, plus 3 for the dash and its blanks, plus 4094 is 8191, the longest text the set takes.
    // One character more throws and leaves the page count at 1.
    const MString half = Text(std::u16string(4094, u'q'));
    EXPECT_EQ(std::strlen(set.AddJoinedWithDash(half, half)), 8191u);
    EXPECT_THROW(set.AddJoinedWithDash(half, Text(std::u16string(4095, u'q'))), MException);
    EXPECT_EQ(set.GetPageCount(), 1);
}

// A shared set keeps each text once, for every caller and thread alike; a full one keeps no new
// text (null) and still finds the ones it has; a text too long for a page is never kept.
TEST(MSharedStringSetTest, KeepsEachTextOnceUpToItsLimit)
{
    // The limit is 20 bytes. Band 1 - Q takes 10 characters and a zero, 11 in all. Band 2 - Q
    // would bring that to 22 and is refused, yet the shorter Gain still fits: 11 + 5 = 16.
    MSharedStringSet set(20);
    const char* band = set.AddJoinedWithDash(MString::FromCString("Band 1"), MString::FromCString("Q"));
    EXPECT_STREQ(band, "Band 1 - Q");
    EXPECT_EQ(set.GetBytes(), 11u);
    EXPECT_EQ(set.AddJoinedWithDash(MString::FromCString("Band 2"), MString::FromCString("Q")), nullptr);
    EXPECT_EQ(set.AddJoinedWithDash(MString("Band 1 - "), MString::FromCString("Q")), band);
    EXPECT_STREQ(set.AddJoinedWithDash(MString(), MString::FromCString("Gain")), "Gain");
    EXPECT_EQ(set.GetBytes(), 16u);
    MSharedStringSet roomy(1 << 20);
    const MString half = Text(std::u16string(4094, u'q'));
    EXPECT_EQ(std::strlen(roomy.AddJoinedWithDash(half, half)), 8191u);
    // The 8192 characters that make MStringSet throw give null here, with plenty of room left
    // under the limit.
    EXPECT_EQ(roomy.AddJoinedWithDash(half, Text(std::u16string(4095, u'q'))), nullptr);

    // Threads adding the same names at once get the same pointers, also while the names they
    // add make the set's lookup grow under the others' finds.
    MSharedStringSet shared(1 << 20);
    // Sized before the threads start, because a later growth would move the vectors they refer to.
    // Each thread fills its own vector, so these need no lock.
    std::vector<std::vector<const char*>> got(4);
    std::vector<std::thread> threads;
    for (auto& mine : got)
        threads.emplace_back([&shared, &mine] {
            for (int32_t i = 0; i < 3000; ++i)
                mine.push_back(shared.AddJoinedWithDash(MString::FromCString("Band"),
                                                        MString::FromInteger(i % 1000, 10, 0, u' ')));
        });
    for (auto& t : threads)
        t.join();
    for (int32_t i = 0; i < 3000; ++i)
    {
        EXPECT_STREQ(got[0][size_t(i)], ("Band - " + std::to_string(i % 1000)).c_str());
        // 3000 requests cover 1000 names, so a repeat within a thread must give the first pointer
        // again, and so must the same request in the other threads.
        EXPECT_EQ(got[0][size_t(i)], got[0][size_t(i % 1000)]);
        for (auto& other : got)
            EXPECT_EQ(other[size_t(i)], got[0][size_t(i)]);
    }
}

TEST(MStringSetTest, InternsEightBitCopiesInPages)
{
    MStringSet set;
    static const char literal[] = "Gain";
    // A static literal outlives the set, so its own address is returned and no page is opened.
    EXPECT_EQ(set.Add(MString(literal)), literal);
    EXPECT_EQ(set.GetPageCount(), 0);

    MString wide = MString::FromCString("Output");
    const char* p1 = set.Add(wide);
    const char* p2 = set.Add(MString::FromCString("Output"));
    // Equal texts that are not literals get separate copies here, unlike in the shared set.
    EXPECT_NE(p1, p2);
    EXPECT_STREQ(p1, "Output");
    EXPECT_STREQ(p2, "Output");
    EXPECT_EQ(set.GetPageCount(), 1);

    const char* folded = set.Add(Text(u"\u0100b\u00e9\u20ac"));
    // The casts matter because char may be signed, and 0xE9 would then be compared as a negative
    // number.
    EXPECT_EQ(uint8_t(folded[0]), 65); // U+0100 folds to A
    EXPECT_EQ(uint8_t(folded[1]), 'b');
    EXPECT_EQ(uint8_t(folded[2]), 0xE9); // below 256: kept as is
    EXPECT_EQ(uint8_t(folded[3]), 0xAC); // no fold: the low 8 bits
    EXPECT_EQ(folded[4], 0);
    // Plain characters before and after folded ones, in runs of every length.
    EXPECT_STREQ(set.Add(Text(u"Low band \u00e9 \u0100 gain")), "Low band \xe9 A gain");
    EXPECT_STREQ(set.Add(Text(u"Outputs\u0100")), "OutputsA");

    const char* longest = set.Add(Text(std::u16string(8191, u'q')));
    // The long text does not fit behind the earlier ones and opens a second page. It leaves no
    // room there, which is why even x needs a third below.
    EXPECT_EQ(set.GetPageCount(), 2);
    EXPECT_EQ(std::strlen(longest), 8191u);
    EXPECT_STREQ(p1, "Output"); // earlier pointers stay valid

    try
    {
        set.Add(Text(std::u16string(8192, u'q')));
        FAIL();
    }
    catch (const MException& e)
    {
        EXPECT_EQ(e.GetMessage(), "MStringSet failure");
        EXPECT_EQ(e.GetCode(), 0);
    }
    EXPECT_EQ(set.GetPageCount(), 2);
    EXPECT_STREQ(set.Add(MString::FromCString("x")), "x");
    EXPECT_EQ(set.GetPageCount(), 3);
}
