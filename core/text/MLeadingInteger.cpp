/*
 * Reads an optional minus and a run of ASCII digits, with two overflow rules built on the same
 * sign and digit tests: one caps the magnitude at each digit, the other lets 32-bit arithmetic
 * wrap.
 */
#include "core/text/MLeadingInteger.h"

#include "core/text/MString.h"

#include <algorithm>

namespace
{
bool Digit(char16_t c)
{
    return c >= u'0' && c <= u'9';
}

bool ReadSign(const MString& text, int32_t& at, int32_t end)
{
    if (at < end && text[at] == u'-')
    {
        ++at;
        return true;
    }
    return false;
}
} // namespace

int64_t MReadLeadingInteger(const MString& text, int32_t& at, int32_t end, int64_t limit, bool* digits)
{
    const bool negative = ReadSign(text, at, end);
    const int32_t begin = at;
    int64_t value = 0;
    // With limit 100, "2507" goes 2, 25, 100, 100: the capped digits are still consumed, so at
    // ends after the whole number.
    for (; at < end && Digit(text[at]); ++at)
        value = std::min<int64_t>(value * 10 + (text[at] - u'0'), limit);
    // Measured from behind the sign: a lone "-" reports no digits although at has moved past it.
    if (digits)
        *digits = at > begin;
    return negative ? -value : value;
}

int64_t MLeadingInteger(const MString& text, int64_t limit)
{
    int32_t at = 0;
    return MReadLeadingInteger(text, at, text.Length(), limit);
}

uint32_t MLeadingIntegerWrapped(const MString& text)
{
    int32_t at = 0;
    const bool negative = ReadSign(text, at, text.Length());
    uint32_t value = 0;
    // "4294967297" wraps to 1, and "-1" comes out as 4294967295.
    for (; at < text.Length() && Digit(text[at]); ++at)
        value = value * 10u + uint32_t(text[at] - u'0');
    return negative ? 0u - value : value;
}
