/*
 * Cuts the text at the separators in one pass and appends a number or the default for each piece;
 * out is not cleared, so values already in it stay in front.
 */
#include "core/text/MIntegerList.h"

void MSplitToIntegers(const MString& text, char16_t separator, std::vector<int32_t>& out,
                      int32_t defaultValue)
{
    const int32_t length = text.Length();
    int32_t start = 0;
    while (start < length)
    {
        if (text[start] == separator)
        {
            out.push_back(defaultValue);
            ++start;
            continue;
        }
        int32_t i = start;
        const bool negative = text[i] == '-';
        if (negative)
            ++i;
        int64_t n = 0;
        // Once n is above 2^31 the remaining digits are passed over without being added, so n
        // cannot overflow and the limiting below still sees it out of range.
        for (; i < length && text[i] >= '0' && text[i] <= '9'; ++i)
            if (n <= int64_t(INT32_MAX) + 1)
                n = n * 10 + (text[i] - '0');
        if (negative)
            n = -n;
        n = n < INT32_MIN ? INT32_MIN : (n > INT32_MAX ? INT32_MAX : n);
        out.push_back(int32_t(n));
        while (i < length && text[i] != separator)
            ++i;
        // The separator that ends this piece is used up: only a further one gives a default.
        start = i + 1;
    }
}
