// Byte forms of texts.

#include "support/AllocationCounter.h"

#include "core/memory/MBuffer.h"
#include "core/text/MString.h"

#include <gtest/gtest.h>

#include <cstring>

TEST(MStringBytes, ToBytes)
{
    const char literal[] = "caf\xE9";
    const MString borrowed = literal;
    const MBuffer lent = borrowed.ToBytes(true);
    EXPECT_TRUE(lent.IsBorrowed());
    // The same address shows that neither the string nor the buffer copied the literal.
    EXPECT_EQ(lent.GetData(), reinterpret_cast<const uint8_t*>(literal));
    // Four characters and the terminating zero, which the argument true includes.
    EXPECT_EQ(lent.GetSize(), 5);

    const char16_t wide[] = {u'a', u'\u0100', u'\u0434', u'\u00E9', 0};
    const MString text = MString::FromUTF16(wide, 4);
    const MBuffer bytes = text.ToBytes(false);
    ASSERT_EQ(bytes.GetSize(), 4);
    EXPECT_FALSE(bytes.IsBorrowed());
    EXPECT_EQ(bytes.GetData()[0], 'a');
    EXPECT_EQ(bytes.GetData()[1], 65);   // U+0100 folds to "A"
    EXPECT_EQ(bytes.GetData()[2], 0x34); // no fold: the low 8 bits
    EXPECT_EQ(bytes.GetData()[3], 0xE9);
    // With true a zero follows the four characters, at index 4.
    EXPECT_EQ(text.ToBytes(true).GetData()[4], 0);
}

TEST(MStringBytes, ToUTF16Buffer)
{
    const MString text = MString::FromCString("abc");
    {
        // The inner scope keeps the counter to this one conversion.
        thrumwell::test::AllocationCounter counter;
        const MBuffer units = text.ToUTF16Buffer(true);
        EXPECT_TRUE(units.IsBorrowed());
        EXPECT_EQ(units.GetData(), reinterpret_cast<const uint8_t*>(text.GetBuffer()));
        // Three characters and the terminator, at two bytes each.
        EXPECT_EQ(units.GetSize(), 8);
        if (thrumwell::test::AllocationCountingAvailable())
        {
            EXPECT_EQ(counter.Allocations(), 0);
        }
    }
    // The narrow literal has no UTF-16 form to lend, so the buffer must own a new block. The "x"
    // is no hexadecimal digit and so ends the escape.
    const MString literal = "\xE9x";
    const MBuffer widened = literal.ToUTF16Buffer(true);
    EXPECT_FALSE(widened.IsBorrowed());
    const uint8_t expected[] = {0xE9, 0, 'x', 0, 0, 0};
    ASSERT_EQ(widened.GetSize(), 6);
    EXPECT_EQ(std::memcmp(widened.GetData(), expected, 6), 0);
    // Without the terminator, two units of two bytes remain.
    EXPECT_EQ(literal.ToUTF16Buffer(false).GetSize(), 4);
}

TEST(MBuffer, OwnsOrBorrows)
{
    uint8_t outside[4] = {1, 2, 3, 4};
    MBuffer borrowed = MBuffer::Borrow(outside, 4);
    MBuffer moved = static_cast<MBuffer&&>(borrowed);
    // The source is emptied by the move, so only one object still refers to the block.
    EXPECT_EQ(borrowed.GetData(), nullptr);
    EXPECT_TRUE(moved.IsBorrowed());
    moved.Clear(); // never frees what it borrowed
    EXPECT_EQ(outside[3], 4);
    MBuffer owned = MBuffer::Allocate(16);
    EXPECT_FALSE(owned.IsBorrowed());
    EXPECT_EQ(owned.GetSize(), 16);
    // A size of zero gives a null pointer, not an empty block.
    EXPECT_EQ(MBuffer::Allocate(0).GetData(), nullptr);
}

TEST(MBuffer, CopyAttachFreeAndResize)
{
    uint8_t outside[4] = {1, 2, 3, 4};

    // A copy of a borrowed block owns its bytes.
    MBuffer lent = MBuffer::Borrow(outside, 4);
    // Copying does not hand on the borrowed state, so the copy stays valid without the outside
    // array.
    MBuffer copy = lent;
    EXPECT_FALSE(copy.IsBorrowed());
    EXPECT_NE(copy.GetData(), outside);
    EXPECT_EQ(std::memcmp(copy.GetData(), outside, 4), 0);

    // Attach frees the owned block and borrows; Free forgets the outside block untouched.
    copy.Attach(outside, 3);
    EXPECT_TRUE(copy.IsBorrowed());
    EXPECT_EQ(copy.GetData(), outside);
    copy.Free();
    EXPECT_EQ(copy.GetData(), nullptr);
    EXPECT_EQ(copy.GetSize(), 0);
    EXPECT_EQ(outside[2], 3);

    // Resizing keeps the bytes that fit; a borrowed block is copied, never resized in place.
    lent.SetSize(6);
    // Growing turns the borrowed block into an owned one. Only the first four bytes are compared,
    // since the two added ones have no expected value here.
    EXPECT_FALSE(lent.IsBorrowed());
    EXPECT_EQ(lent.GetSize(), 6);
    EXPECT_EQ(std::memcmp(lent.GetData(), outside, 4), 0);
    lent.SetSize(2);
    EXPECT_EQ(lent.GetSize(), 2);
    EXPECT_EQ(lent.GetData()[1], 2);

    MBuffer empty;
    MBuffer emptyCopy = empty;
    EXPECT_EQ(emptyCopy.GetSize(), 0);
    EXPECT_FALSE(emptyCopy.IsBorrowed());
}
