// Storage model of the text type: modes, block sizes, sharing and copy-on-write.

#include "TextTestUtil.h"
#include "support/AllocationCounter.h"

#include "core/text/MString.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

using thrumwell::test::AllocationCounter;
using thrumwell::test::AllocationCountingAvailable;
using thrumwell::test::U16;

namespace
{
// The digits repeat from '0', which the copy-on-write test below relies on when it replaces every
// '0'. The array is const, so a string built from it borrows the characters instead of copying
// them.
const char kLong200[] =
    "0123456789012345678901234567890123456789012345678901234567890123456789012345678901234567"
    "8901234567890123456789012345678901234567890123456789012345678901234567890123456789012345"
    "678901234567890123456789";

// The source buffer dies on return, so the text must be a copy: inline up to 59 characters, in a
// heap block from 60.
MString Repeat(char16_t c, int32_t n)
{
    std::u16string s(size_t(n), c);
    return MString::FromUTF16(s.data(), n);
}

// GTEST_SKIP returns from the enclosing function, so this belongs directly in a test body, before
// the first counter. The caller supplies the closing semicolon.
#define REQUIRE_ALLOCATION_COUNTING()                                                                        \
    if (!AllocationCountingAvailable())                                                                      \
    GTEST_SKIP() << "allocation counting is not available in sanitizer builds"
} // namespace

TEST(MStringStorage, LayoutAndSizes)
{
    // An 8-byte header precedes the inline room. One of the 60 units is kept for the terminator,
    // which leaves 59 characters; the other instances hold 23 and 3.
    EXPECT_EQ(sizeof(MString), 8u + 60 * 2);
    EXPECT_EQ(sizeof(MString24), 8u + 24 * 2);
    EXPECT_EQ(sizeof(MString4), 8u + 8); // the inline room is exactly a pointer
    MString empty;
    EXPECT_EQ(empty.GetMode(), MString::ModeLiteral);
    EXPECT_EQ(empty.Length(), 0);
    // Index 0 of an empty text is its terminator and may be read.
    EXPECT_EQ(empty[0], 0);
}

// The size in bytes is the next power of two that holds 2 x length + 10. Length 11 needs exactly
// 32 and stays there, while 12 needs 34 and moves to 64; likewise 123 fills 256 and 124 needs 258,
// so 512.
TEST(MStringStorage, BlockSizesArePowersOfTwoOfTwiceLengthPlusTen)
{
    struct Case
    {
        int32_t length;
        int32_t blockSize;
    };
    // Built through Reserve on MString4 so that every length (also short ones) lands in a block.
    const std::vector<Case> cases = {{4, 32},    {5, 32},    {11, 32},   {12, 64},    {60, 256},
                                     {123, 256}, {124, 512}, {200, 512}, {1000, 2048}};
    for (const Case& c : cases)
    {
        MString4 s;
        s.Reserve(c.length);
        EXPECT_EQ(s.GetMode(), MString4::ModeHeap) << c.length;
        EXPECT_EQ(s.GetBlockSize(), c.blockSize) << c.length;
        EXPECT_EQ(s.GetRefCount(), 1);
    }
}

TEST(MStringStorage, ModesByLengthPerInstance)
{
    struct Case
    {
        int32_t length;
        int32_t mode60, mode24, mode4;
    };
    // The modes are written as numbers: 0 literal, 1 inline, 2 heap. The lengths sit on both sides
    // of each instance's limit, 3/4, 23/24 and 59/60, and an empty text counts as literal.
    const std::vector<Case> cases = {{0, 0, 0, 0},  {1, 1, 1, 1},  {3, 1, 1, 1},  {4, 1, 1, 2},
                                     {23, 1, 1, 2}, {24, 1, 2, 2}, {59, 1, 2, 2}, {60, 2, 2, 2}};
    for (const Case& c : cases)
    {
        const std::string ascii(size_t(c.length), 'x');
        EXPECT_EQ(MString::FromCString(ascii.c_str()).GetMode(), c.mode60) << c.length;
        EXPECT_EQ(MString24::FromCString(ascii.c_str()).GetMode(), c.mode24) << c.length;
        EXPECT_EQ(MString4::FromCString(ascii.c_str()).GetMode(), c.mode4) << c.length;
    }
}

TEST(MStringStorage, ShortTextsAndLiteralsNeverAllocate)
{
    REQUIRE_ALLOCATION_COUNTING();
    AllocationCounter counter;
    {
        // The inner scope destroys all the strings before the count is read, so their destructors
        // are covered too.
        MString literal = kLong200; // borrowed, whatever its length
        MString copyOfLiteral = literal;
        MString s59 = MString::FromCString("12345678901234567890123456789012345678901234567890123456789");
        EXPECT_EQ(s59.Length(), 59);
        MString copy59 = s59;
        copy59.Append("");
        s59.MakeWritable();
        // 59 is the most that fits inline, so this request is already met.
        s59.Reserve(59);
        MString24 s23 = MString24::FromCString("12345678901234567890123");
        MString4 s3 = MString4::FromCString("abc");
        MString fromShort = s23;
        MString24 narrowed = MString::FromCString("short");
        MString empty;
        empty = literal;
        EXPECT_EQ(copyOfLiteral.GetMode(), MString::ModeLiteral);
        EXPECT_EQ(copy59.GetMode(), MString::ModeInline);
        EXPECT_EQ(s3.GetMode(), MString4::ModeInline);
        EXPECT_EQ(fromShort.GetMode(), MString::ModeInline);
        EXPECT_EQ(narrowed.GetMode(), MString24::ModeInline);
    }
    EXPECT_EQ(counter.Allocations(), 0);
}

TEST(MStringStorage, ThousandCopiesOfALongTextAllocateOnce)
{
    REQUIRE_ALLOCATION_COUNTING();
    std::vector<MString> copies;
    // The reserve must come before the counter starts and must cover all 1000 elements; a vector
    // that grew in the loop would add allocations to the count.
    copies.reserve(1000); // the vector's own block is not the text's business
    AllocationCounter counter;
    {
        MString original = MString::FromCString(kLong200);
        for (int i = 0; i < 1000; ++i)
            copies.push_back(original);
        // The original and its 1000 copies each hold one reference.
        EXPECT_EQ(original.GetRefCount(), 1001);
        EXPECT_EQ(copies[999].GetBuffer(), original.GetBuffer());
    }
    EXPECT_EQ(counter.Allocations(), 1);
    // The original has left its scope, which takes one reference away without freeing the block.
    EXPECT_EQ(copies[0].GetRefCount(), 1000);
    // clear() keeps the vector's capacity, so the single free counted is the text block, released
    // by its last owner.
    copies.clear();
    EXPECT_EQ(counter.Frees(), 1);
}

TEST(MStringStorage, LiteralCopyIsBorrowedUntilChanged)
{
    MString a = kLong200;
    MString b = a;
    EXPECT_EQ(b.GetMode(), MString::ModeLiteral);
    // EXPECT_EQ on char pointers compares addresses, so this shows that b points at the array
    // itself and not at an equal text.
    EXPECT_EQ(b.GetLiteral(), kLong200);
    b.MakeWritable();
    EXPECT_EQ(b.GetMode(), MString::ModeHeap);
    // 2 x 200 + 10 = 410, rounded up to 512.
    EXPECT_EQ(b.GetBlockSize(), 512);
    EXPECT_EQ(b.Length(), 200);
    b.ReplaceChar('0', 'X');
    EXPECT_EQ(a.GetLiteral(), kLong200);
    EXPECT_EQ(kLong200[0], '0');
    EXPECT_EQ(b[0], 'X');
}

TEST(MStringStorage, WritableBufferIsCopiedNotBorrowed)
{
    char buffer[16] = "scratch";
    MString s = buffer;
    MString t;
    t = buffer;
    // Changed only after both the constructor and the assignment have run; a string that had
    // borrowed the buffer would now read "Xcratch".
    buffer[0] = 'X';
    EXPECT_NE(s.GetMode(), MString::ModeLiteral);
    EXPECT_NE(t.GetMode(), MString::ModeLiteral);
    EXPECT_EQ(s, "scratch");
    EXPECT_EQ(t, "scratch");
}

TEST(MStringStorage, CopyOnWriteLeavesOtherOwnerUntouched)
{
    // 60 is the shortest length that lands in a heap block here, and only heap blocks are shared.
    MString shared = Repeat('a', 60);
    MString copy = shared;
    EXPECT_EQ(shared.GetRefCount(), 2);
    EXPECT_EQ(copy.GetBuffer(), shared.GetBuffer());
    // The block has two owners, so the copy first moves to a block of its own; each block is then
    // left with one reference.
    copy.ReplaceChar('a', 'b');
    EXPECT_EQ(shared.GetRefCount(), 1);
    EXPECT_EQ(copy.GetRefCount(), 1);
    EXPECT_EQ(U16(shared), std::u16string(60, u'a'));
    EXPECT_EQ(U16(copy), std::u16string(60, u'b'));

    // A heap text cut down to 30 characters is copied inline, not shared.
    MString cut = Repeat('c', 80);
    // The count reaches past the end and removes just the 50 characters that are there. The text
    // keeps its block although 30 characters would fit inline.
    cut.Remove(30, 100);
    EXPECT_EQ(cut.GetMode(), MString::ModeHeap);
    MString cutCopy = cut;
    EXPECT_EQ(cutCopy.GetMode(), MString::ModeInline);
    EXPECT_EQ(cut.GetRefCount(), 1);
    EXPECT_EQ(U16(cutCopy), std::u16string(30, u'c'));

    // A smaller instance shares a heap text too long for it; making it writable copies.
    {
        MString4 four = cut; // 30 > 3: shares the block
        EXPECT_EQ(cut.GetRefCount(), 2);
        // A block with a second owner must not be written to, so the text moves to a new one and
        // the count of cut falls back to 1.
        four.MakeWritable();
        EXPECT_EQ(four.GetMode(), MString4::ModeHeap);
        EXPECT_EQ(cut.GetRefCount(), 1);
    }
}

TEST(MStringStorage, CopiesBetweenInstances)
{
    MString forty = Repeat('q', 40);
    EXPECT_EQ(forty.GetMode(), MString::ModeInline);
    MString24 narrow = forty; // inline 40 does not fit 23: a new block of its own
    EXPECT_EQ(narrow.GetMode(), MString24::ModeHeap);
    EXPECT_EQ(narrow.GetRefCount(), 1);
    // 2 x 40 + 10 = 90, rounded up to 128.
    EXPECT_EQ(narrow.GetBlockSize(), 128);
    MString back = narrow; // heap 40 fits 59: inline
    EXPECT_EQ(back.GetMode(), MString::ModeInline);
    EXPECT_EQ(U16(back), U16(forty));

    MString4 id = MString4::FromCString("xyz");
    MString wide = MString::FromString4(id);
    EXPECT_EQ(wide.GetMode(), MString::ModeInline);
    EXPECT_TRUE(wide == "xyz");
    MString24 assigned;
    assigned.Assign(id);
    EXPECT_TRUE(assigned == "xyz");
}

TEST(MStringStorage, ReserveFollowsTheModes)
{
    MString s = MString::FromCString("abc");
    s.Reserve(59);
    EXPECT_EQ(s.GetMode(), MString::ModeInline);
    s.Reserve(60);
    EXPECT_EQ(s.GetMode(), MString::ModeHeap);
    EXPECT_EQ(s.GetBlockSize(), 256);
    EXPECT_TRUE(s == "abc");
    // 123 characters is the most a 256-byte block takes, so 124 forces the next size.
    s.Reserve(124);
    EXPECT_EQ(s.GetBlockSize(), 512);
    s.Reserve(10); // never shrinks
    EXPECT_EQ(s.GetBlockSize(), 512);
    EXPECT_TRUE(s == "abc");

    MString lit = "abc";
    // A borrowed literal has no room to write in, so even a small request copies the text into the
    // instance.
    lit.Reserve(5);
    EXPECT_EQ(lit.GetMode(), MString::ModeInline);
    EXPECT_TRUE(lit == "abc");
}

TEST(MStringStorage, AppendingGrowsByPowersOfTwo)
{
    REQUIRE_ALLOCATION_COUNTING();
    MString s;
    AllocationCounter counter;
    for (int i = 0; i < 10000; ++i)
        s.Append("x");
    EXPECT_EQ(s.Length(), 10000);
    // One block at 60 characters, then a reallocation per doubling up to 32768 bytes.
    EXPECT_LE(counter.Allocations(), 10);
    // 10000 characters need 20010 bytes. Doubling from 256 to 32768 takes eight blocks, within the
    // limit of 10 above.
    EXPECT_EQ(s.GetBlockSize(), 32768);
}

TEST(MStringStorage, LatinOneBytesWidenToTheSameCode)
{
    const char literal[] = "caf\xE9";
    const MString borrowed = literal;
    // Where char is signed, the byte 0xE9 is negative; widened with its sign it would become
    // 0xFFE9 instead of 0xE9.
    EXPECT_EQ(borrowed[3], 0xE9);
    EXPECT_EQ(MString::FromCString(literal)[3], 0xE9);
    MString writable = literal;
    writable.MakeWritable();
    EXPECT_EQ(writable.GetMode(), MString::ModeInline);
    EXPECT_EQ(U16(writable), u"caf\u00E9");
    EXPECT_TRUE(writable == borrowed);
}

TEST(MStringStorage, SelfAssignmentKeepsTheText)
{
    MString lit = "literal";
    MString inl = MString::FromCString("inline");
    MString heap = Repeat('h', 100);
    // One text per mode. The heap text is the delicate one: releasing the old block before taking
    // the new one would free the very characters being assigned.
    MString* ps[] = {&lit, &inl, &heap};
    for (MString* p : ps)
    {
        const std::u16string before = U16(*p);
        const int32_t mode = p->GetMode();
        MString& alias = *p;
        *p = alias;
        EXPECT_EQ(U16(*p), before);
        EXPECT_EQ(p->GetMode(), mode);
    }
    // The assignment neither leaked a reference nor dropped one.
    EXPECT_EQ(heap.GetRefCount(), 1);
}

TEST(MStringStorage, MoveTakesTheBlock)
{
    MString heap = Repeat('m', 100);
    const char16_t* chars = heap.GetBuffer();
    MString moved = static_cast<MString&&>(heap);
    // The same address as before the move shows that the block changed hands without a copy, and
    // the source is left empty.
    EXPECT_EQ(moved.GetBuffer(), chars);
    EXPECT_EQ(moved.GetRefCount(), 1);
    EXPECT_TRUE(heap.IsEmpty());
}

// The copies, writes and destructors of four threads all change the reference count of one block,
// so a lost update would leave a wrong final count or free the block too early.
TEST(MStringStorage, SharedBlockSurvivesCopiesOnManyThreads)
{
    const MString original = Repeat('t', 300);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&original, t] {
            for (int i = 0; i < 20000; ++i)
            {
                MString copy = original;
                if (i % 100 == t)
                    copy.ReplaceChar('t', 'x'); // copy-on-write on this thread only
                // 300 characters exceed the 23 that fit inline, so this conversion takes another
                // reference to the block that copy uses.
                MString24 narrow = copy;
            }
        });
    // The threads hold original by reference, so they must end before the count is checked and
    // before it is destroyed.
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(original.GetRefCount(), 1);
    EXPECT_EQ(U16(original), std::u16string(300, u't'));
}
