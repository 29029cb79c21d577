/*
 * Scores two names in two stages. Containment is tried first in both directions, and its factor of
 * 1000 normally lifts it above any partial match; if neither text holds the other, the words of a
 * are looked up in b by their longest prefix.
 */
#include "core/text/MNameSimilarity.h"

namespace
{
char16_t LowerAscii(char16_t c)
{
    return c >= 'A' && c <= 'Z' ? char16_t(c + 32) : c;
}

bool IsWordChar(char16_t c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// Total length of the occurrences of needle in text.
int64_t Occurrences(const MString& text, const MString& needle)
{
    int64_t sum = 0;
    if (needle.IsEmpty())
        return 0;
    // Stepping by one character lets matches overlap: "aa" in "aaa" is found twice and adds 4.
    for (int32_t at = text.FindNoCase(needle, 0); at >= 0; at = text.FindNoCase(needle, at + 1))
        sum += needle.Length();
    return sum;
}

// Whether b holds a[start, start + length) somewhere.
bool Holds(const MString& b, const MString& a, int32_t start, int32_t length)
{
    for (int32_t i = 0; i + length <= b.Length(); ++i)
    {
        int32_t k = 0;
        while (k < length && LowerAscii(b[i + k]) == LowerAscii(a[start + k]))
            ++k;
        if (k == length)
            return true;
    }
    return false;
}
} // namespace

int32_t NameSimilarity(const MString& a, const MString& b)
{
    const int64_t s = Occurrences(a, b) + Occurrences(b, a);
    if (s >= 1)
    {
        // "Bank" against "Bank 1" gives 4 x 1000 - 4 - 6 = 3990, while two equal "Bank" texts
        // count in both directions and give 7992.
        const int64_t score = s * 1000 - a.Length() - b.Length();
        return score > INT32_MAX ? INT32_MAX : int32_t(score);
    }
    // For "Lead 12" against "Leaf 1" the prefixes "Lea" and "1" are found, so the score is 3 + 1 =
    // 4.
    int32_t score = 0;
    for (int32_t i = 0; i < a.Length();)
    {
        if (!IsWordChar(a[i]))
        {
            ++i;
            continue;
        }
        int32_t end = i;
        while (end < a.Length() && IsWordChar(a[end]))
            ++end;
        // The longest prefix first: a word is short, so the quadratic search stays cheap.
        for (int32_t length = end - i; length > 0; --length)
            if (Holds(b, a, i, length))
            {
                score += length;
                break;
            }
        i = end;
    }
    return score;
}
