/*
 * Checks the growable arrays from the capacity rule up to ownership. The elements sit either in
 * room inside the array object or in a heap block, and many tests ask which of the two is in use
 * after an add, removal, move or resize. This matters because an array using its inside room
 * points into itself, so that pointer has to be renewed whenever the object changes address. The
 * last tests cover arrays of pointers, where removal also decides who deletes the object.
 */
#include "core/containers/MArray.h"
#include "core/errors/MException.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace
{

// True when the data pointer lies within the bytes of the array object, which means the inline
// room is in use. An empty array without storage has a null pointer and gives false.
template <typename A> bool PointsIntoItself(const A& array)
{
    auto p = reinterpret_cast<const char*>(array.GetData());
    auto self = reinterpret_cast<const char*>(&array);
    return p >= self && p < self + sizeof(A);
}

// Expects both the message and code 0. FAIL returns from this helper alone, so the calling test
// goes on.
template <typename A> void ExpectIndexOutOfRange(A& array, int32_t index)
{
    try
    {
        array.RemoveAt(index, true);
        FAIL() << "no exception for index " << index;
    }
    catch (const MException& e)
    {
        EXPECT_EQ(e.GetMessage(), MString("Index out of range."));
        EXPECT_EQ(e.GetCode(), 0);
    }
}

// Counts live objects so that a missed or doubled delete shows as a wrong number. The implicit
// copy constructor does not count, so the tests handle these objects by pointer.
struct Counted
{
    static int alive;
    int value = 0;
    explicit Counted(int v) : value(v) { ++alive; }
    ~Counted() { --alive; }
};
int Counted::alive = 0;

struct Point
{
    double x, y;
};

} // namespace

TEST(MArrayTest, PreferredCapacityRule)
{
    struct Case
    {
        int32_t n, inlineRoom, expected;
    };
    // Zero or less needs no room, a count that fits the inline room is taken as it is, and
    // anything larger goes to the next power of two. So 5 with room for 6 stays 5, but 7 with room
    // for 6 becomes 8.
    const Case cases[] = {
        {0, 0, 0},    {1, 0, 1},       {2, 0, 2},  {3, 0, 4}, {5, 0, 8},    {1000, 0, 1024},
        {3, 1, 4},    {3, 2, 4},       {4, 4, 4},  {5, 4, 8}, {20, 32, 20}, {32, 32, 32},
        {33, 32, 64}, {1024, 0, 1024}, {-3, 8, 0}, {5, 6, 5}, {7, 6, 8},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MArrayPreferredCapacity(c.n, c.inlineRoom), c.expected)
            << "n=" << c.n << " N=" << c.inlineRoom;
}

TEST(MArrayTest, AddFollowsCapacityRuleAndInlineRoom)
{
    // capacity and storage after each Add for N = 2: inline up to 2, then powers of two.
    MArray<int32_t, 2> a;
    const int32_t expectedCapacity[] = {1, 2, 4, 4, 8, 8, 8, 8, 16};
    for (int32_t i = 0; i < 9; ++i)
    {
        a.Add(i * 10);
        EXPECT_EQ(a.GetCapacity(), expectedCapacity[i]) << "count " << i + 1;
        EXPECT_EQ(PointsIntoItself(a), i < 2) << "count " << i + 1;
    }
    for (int32_t i = 0; i < 9; ++i)
        EXPECT_EQ(a[i], i * 10);

    MArray<int32_t, 32> big;
    for (int32_t i = 0; i < 20; ++i)
        big.Add(i);
    EXPECT_EQ(big.GetCapacity(), 20);
    EXPECT_TRUE(PointsIntoItself(big));
    for (int32_t i = 20; i < 33; ++i)
        big.Add(i);
    EXPECT_EQ(big.GetCapacity(), 64);
    EXPECT_FALSE(PointsIntoItself(big));
    for (int32_t i = 0; i < 33; ++i)
        EXPECT_EQ(big[i], i);
}

TEST(MArrayTest, ShrinkingMovesBackIntoInlineRoom)
{
    MArray<int32_t, 2> a;
    a.Add(1);
    a.Add(2);
    a.Add(3);
    ASSERT_EQ(a.GetCapacity(), 4);
    ASSERT_FALSE(a.UsesInlineRoom());
    EXPECT_EQ(a[0], 1);
    EXPECT_EQ(a[1], 2);

    // Two elements fit the inline room again, so shrinking copies them back into the object and
    // the capacity drops from 4 to 2.
    a.RemoveAt(0, true);
    EXPECT_EQ(a.GetCount(), 2);
    EXPECT_EQ(a.GetCapacity(), 2);
    EXPECT_TRUE(PointsIntoItself(a));
    EXPECT_EQ(a[0], 2);
    EXPECT_EQ(a[1], 3);

    a.RemoveAt(1, false); // without shrink the capacity stays
    EXPECT_EQ(a.GetCapacity(), 2);
    a.RemoveAt(0, true);
    EXPECT_EQ(a.GetCapacity(), 0);
    EXPECT_EQ(a.GetData(), nullptr);
}

TEST(MArrayTest, RemoveAtBadIndexThrowsAndChangesNothing)
{
    MArray<int32_t> a;
    ExpectIndexOutOfRange(a, 0);
    for (int32_t i = 0; i < 3; ++i)
        a.Add(i);
    for (int32_t bad : {-1, 3, 100})
    {
        ExpectIndexOutOfRange(a, bad);
        ASSERT_EQ(a.GetCount(), 3);
        EXPECT_EQ(a.GetCapacity(), 4);
        EXPECT_EQ(a[0], 0);
        EXPECT_EQ(a[2], 2);
    }
    EXPECT_THROW(a.At(3), MException);
    EXPECT_THROW(a.At(-1), MException);
    EXPECT_EQ(a.At(2), 2);
}

TEST(MArrayTest, InsertAtClampsIndex)
{
    MArray<int32_t, 4> a;
    struct Case
    {
        int32_t index, value, expectedIndex;
    };
    // A negative index inserts at the front and one past the end appends; the return value is the
    // index really used. The contents grow as 1, then 2 1, then 2 1 3, then 2 4 1 3, and so on.
    // The fifth insert exceeds the inline room of 4, hence the capacity of 8.
    const Case cases[] = {{0, 1, 0}, {-5, 2, 0}, {12, 3, 2}, {1, 4, 1}, {4, 5, 4}, {100, 6, 5}};
    for (const Case& c : cases)
        EXPECT_EQ(a.InsertAt(c.index, c.value), c.expectedIndex);
    const int32_t expected[] = {2, 4, 1, 3, 5, 6};
    ASSERT_EQ(a.GetCount(), 6);
    EXPECT_EQ(a.GetCapacity(), 8);
    for (int32_t i = 0; i < 6; ++i)
        EXPECT_EQ(a[i], expected[i]) << i;
}

TEST(MArrayTest, SetCountZeroFillsAndFreesBlock)
{
    MArray<int32_t> a;
    a.SetCount(3);
    EXPECT_EQ(a.GetCapacity(), 4);
    ASSERT_EQ(a.GetCount(), 3);
    for (int32_t v : a)
        EXPECT_EQ(v, 0);

    a[0] = 7;
    a.SetCount(1);
    EXPECT_EQ(a.GetCapacity(), 1);
    EXPECT_EQ(a[0], 7);
    a.SetCount(0);
    EXPECT_EQ(a.GetCapacity(), 0);
    EXPECT_EQ(a.GetData(), nullptr);
    a.SetCount(-4);
    EXPECT_EQ(a.GetCount(), 0);

    // Zero-filled new elements also after shrinking and growing in place.
    MArray<int32_t, 8> b;
    // Five elements stay in the inline room of 8, so the slot that held 9 is still there after the
    // count drops to 4. Growing again must clear it.
    b.SetCount(5);
    b[4] = 9;
    b.SetCount(4);
    b.SetCount(5);
    EXPECT_EQ(b[4], 0);
}

TEST(MArrayTest, AlignedStorageStaysAlignedAndKeepsContents)
{
    MArray<double, 2, true> a;
    for (int32_t i = 0; i < 300; ++i)
    {
        a.Add(i * 0.5);
        if (!a.UsesInlineRoom())
        {
            // Just the heap block is checked for 32-byte alignment; the inline room lies wherever
            // the array object was placed.
            ASSERT_EQ(reinterpret_cast<uintptr_t>(a.GetData()) % 32, 0u) << "count " << a.GetCount();
        }
    }
    for (int32_t i = 0; i < 300; ++i)
        ASSERT_EQ(a[i], i * 0.5);
    while (a.GetCount() > 3)
        a.RemoveAt(a.GetCount() - 1, true);
    EXPECT_EQ(a.GetCapacity(), 4);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(a.GetData()) % 32, 0u);
    EXPECT_EQ(a[2], 1.0);
}

TEST(MArrayTest, DeleteAllClearsWithOrWithoutStorage)
{
    MArray<int32_t, 2> a;
    for (int32_t i = 0; i < 5; ++i)
        a.Add(i);
    // Without freeing, the count drops to 0 but the block of 8 stays for reuse. The second call
    // releases it although there are no elements left.
    a.DeleteAll(false, false);
    EXPECT_EQ(a.GetCount(), 0);
    EXPECT_EQ(a.GetCapacity(), 8);
    a.DeleteAll(false, true);
    EXPECT_EQ(a.GetCapacity(), 0);
    EXPECT_EQ(a.GetData(), nullptr);
    a.DeleteAll(true, true); // nothing to clear
    EXPECT_EQ(a.GetCount(), 0);
}

TEST(MArrayTest, MoveKeepsInlineElementsPointingAtNewRoom)
{
    MArray<int32_t, 4> a;
    a.Add(1);
    a.Add(2);
    MArray<int32_t, 4> b(std::move(a));
    EXPECT_TRUE(PointsIntoItself(b));
    EXPECT_EQ(b.GetCount(), 2);
    EXPECT_EQ(b[1], 2);
    EXPECT_EQ(a.GetCount(), 0);
    EXPECT_EQ(a.GetData(), nullptr);
}

TEST(MArrayTest, ArraysOfInlineArraysAreRelinkedAfterTheirBlockMoves)
{
    using Bucket = MArray<int32_t, 4>;
    // Buckets with 1 to 4 entries use their inline room and those with 5 or 6 a heap block. When
    // the outer block moves, an inline bucket's data pointer would still refer to the old block
    // unless it is set again, whereas a heap bucket's pointer must stay as it is.
    MArray<Bucket> buckets;
    buckets.SetCount(32);
    for (int32_t b = 0; b < 32; ++b)
        for (int32_t i = 0; i < b % 7; ++i) // 0..6 entries: empty, inline and heap buckets
            buckets[b].Add(b * 100 + i);

    // Grow the outer block a few times so it moves, then shrink it.
    std::vector<int> dummy;
    for (int32_t n : {64, 1024, 4096, 32})
    {
        buckets.SetCapacity(n);
        dummy.assign(1000, n); // churn the heap between moves
        for (int32_t b = 0; b < 32; ++b)
        {
            const Bucket& bucket = buckets[b];
            ASSERT_EQ(bucket.GetCount(), b % 7);
            ASSERT_EQ(PointsIntoItself(bucket), bucket.UsesInlineRoom()) << "bucket " << b;
            for (int32_t i = 0; i < bucket.GetCount(); ++i)
                ASSERT_EQ(bucket[i], b * 100 + i);
        }
    }

    // Removing a bucket moves the ones after it down.
    buckets.RemoveAt(0);
    for (int32_t b = 0; b < 31; ++b)
        ASSERT_EQ(PointsIntoItself(buckets[b]), buckets[b].UsesInlineRoom());
    // The former bucket 1 is now first; its single entry is 1 * 100 + 0.
    EXPECT_EQ(buckets[0][0], 100);
}

TEST(MArrayTest, ElementsOwningBlocksAreZeroedAndFreed)
{
    // Per-channel sample blocks: new channels start empty, dropped ones free their blocks
    // (a sanitizer build reports a leak otherwise).
    MArray<MArray<float, 0, true>, 2> channels;
    channels.SetCount(3);
    for (auto& channel : channels)
    {
        EXPECT_EQ(channel.GetData(), nullptr);
        EXPECT_EQ(channel.GetCount(), 0);
        channel.SetCount(100);
    }
    // Going from 3 to 1 moves the outer array from its heap block back into its inline room. The
    // first channel must keep its own block of 100 samples through that move.
    channels.SetCount(1);
    EXPECT_EQ(channels[0].GetCount(), 100);
    EXPECT_TRUE(PointsIntoItself(channels));
}

TEST(MPointerArrayTest, OwningOperationsDeleteUnlessForget)
{
    Counted::alive = 0;
    {
        MPointerArray<Counted> list;
        for (int32_t i = 0; i < 6; ++i)
            EXPECT_EQ(list.Add(new Counted(i))->value, i);
        EXPECT_EQ(Counted::alive, 6);

        list.RemoveAt(0, false, true);
        EXPECT_EQ(Counted::alive, 5);
        Counted* kept = list[0];
        // After two removals the list holds the objects 2 to 5. The third argument asks for
        // shrinking, so the capacity falls from 8 to 4.
        list.RemoveAt(0, true, true); // forget: the caller takes it over
        EXPECT_EQ(Counted::alive, 5);
        delete kept;
        EXPECT_EQ(list.GetCapacity(), 4);

        list.TruncateOwned(10, false); // beyond the count: nothing
        EXPECT_EQ(list.GetCount(), 4);
        list.TruncateOwned(2, false);
        EXPECT_EQ(Counted::alive, 2);
        EXPECT_EQ(list.GetCapacity(), 2);
        EXPECT_EQ(list[1]->value, 3);
        list.TruncateOwned(0, false);
        EXPECT_EQ(Counted::alive, 0);
        EXPECT_EQ(list.GetData(), nullptr);

        EXPECT_THROW(list.RemoveAt(0, false, false), MException);

        // This object lives on the stack, so deleting it through the list would be invalid. The
        // list must let go of it before the scope ends.
        Counted held(42);
        list.Add(&held);
        list.DeleteAll(true, true); // forget: not deleted
        EXPECT_EQ(list.GetCount(), 0);
        EXPECT_EQ(list.GetCapacity(), 0);

        list.Add(new Counted(1));
        list.Add(new Counted(2));
        list.DeleteAllOwned();
        EXPECT_EQ(Counted::alive, 1); // only `held`
    }
}

TEST(MPointerArrayTest, AssignMakesDeepCopyOfRecords)
{
    MOwnedPointerArray<Point> a;
    MOwnedPointerArray<Point> b;
    for (int32_t i = 0; i < 5; ++i)
        a.Add(new Point{double(i), -double(i)});
    b.Add(new Point{9, 9});
    b.Assign(a);
    ASSERT_EQ(b.GetCount(), 5);
    EXPECT_EQ(b.GetCapacity(), 8);
    for (int32_t i = 0; i < 5; ++i)
    {
        // Different addresses with equal values show that the records themselves were copied.
        // Reading b[4] after a has deleted its records confirms that nothing is shared.
        EXPECT_NE(a[i], b[i]);
        EXPECT_EQ(b[i]->x, i);
        EXPECT_EQ(b[i]->y, -i);
    }
    a.DeleteAllOwned();
    EXPECT_EQ(b[4]->x, 4);
    b.DeleteAllOwned();
}
