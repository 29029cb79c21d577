// Leading integers: the sign, where reading stops, and both overflow rules (a cap on the
// magnitude, 32-bit wrap-around) on texts past the 32-bit range.

#include "core/text/MLeadingInteger.h"
#include "core/text/MString.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>

namespace
{
struct LeadingCase
{
    const char* text;
    int64_t capped;   // with the magnitude capped at INT32_MAX
    uint32_t wrapped; // modulo 2^32
};

const LeadingCase kCases[] = {
    {"", 0, 0},
    {"-", 0, 0},
    {"abc", 0, 0},
    {"42", 42, 42},
    {"-42", -42, 0xFFFFFFD6u},
    {"17 dB", 17, 17},
    {"0012x9", 12, 12},
    {"--5", 0, 0},
    {" 5", 0, 0},
    {"2147483647", INT32_MAX, 0x7FFFFFFFu},
    {"2147483648", INT32_MAX, 0x80000000u},
    {"-2147483648", -int64_t(INT32_MAX), 0x80000000u},
    {"4294967297", INT32_MAX, 1},
    {"-4294967295", -int64_t(INT32_MAX), 1},
    {"99999999999999999999999", INT32_MAX, 0xF67FFFFFu},
};
} // namespace

TEST(MLeadingInteger, CapsOrWrapsAsAsked)
{
    for (const LeadingCase& c : kCases)
    {
        const MString text = MString::FromCString(c.text);
        EXPECT_EQ(MLeadingInteger(text, INT32_MAX), c.capped) << c.text;
        EXPECT_EQ(MLeadingIntegerWrapped(text), c.wrapped) << c.text;
    }
}

TEST(MLeadingInteger, ReadsWithinRangeAndSaysWhetherDigitsWereThere)
{
    const MString text = MString::FromCString("p-123456|7");
    int32_t at = 1;
    bool digits = false;
    EXPECT_EQ(MReadLeadingInteger(text, at, 5, 1000000, &digits), -123);
    EXPECT_TRUE(digits);
    EXPECT_EQ(at, 5); // stops at the end given, not at the end of the digits

    at = 1;
    EXPECT_EQ(MReadLeadingInteger(text, at, text.Length(), 1000, &digits), -1000);
    EXPECT_EQ(at, 8);

    at = 8;
    EXPECT_EQ(MReadLeadingInteger(text, at, text.Length(), 1000, &digits), 0);
    EXPECT_FALSE(digits);
    EXPECT_EQ(at, 8);

    at = 1; // a sign alone is no number
    EXPECT_EQ(MReadLeadingInteger(text, at, 2, 1000, &digits), 0);
    EXPECT_FALSE(digits);
}
