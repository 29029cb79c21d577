// Accent folding, the comparison families and the key hash of texts.

#include "core/text/MAccentFoldTable.h"
#include "core/text/MString.h"

#include <cstdint>

// Compares and hashes texts after folding accents, and for most walks case too. A comparison
// enters through Dispatch, which picks the walk instantiated for the two character widths. The
// walk runs until a difference, a NUL shared by both texts or n characters, so with n beyond their
// lengths both texts must end in a NUL. Hashing goes by the text's length instead. Nothing is
// allocated and no state is kept between calls.
char16_t FoldAccentChar(char16_t c)
{
    if (c < 192)
        return c;
    if (c < MAccentFoldLatinEnd)
        return MAccentFoldLatin[c - MAccentFoldLatinBegin];
    // The bisection needs the table ascending by character; a character without an entry falls
    // through and is returned unchanged.
    int32_t lo = 0;
    int32_t hi = MAccentFoldCount - 1;
    while (lo <= hi)
    {
        const int32_t mid = (lo + hi) >> 1;
        const uint16_t key = MAccentFoldTable[mid].character;
        if (key == c)
            return MAccentFoldTable[mid].base;
        if (key < c)
            lo = mid + 1;
        else
            hi = mid - 1;
    }
    return c;
}

namespace
{
inline int32_t Fold(uint16_t c)
{
    return c < 192 ? c : FoldAccentChar(c);
}

inline int32_t FoldLower(uint16_t c)
{
    if (c < 192)
        return (c >= 'A' && c <= 'Z') ? c + 32 : c;
    // Folding comes before lowering because the base letter may itself be a capital, which the A
    // to Z test must still see.
    const int32_t f = FoldAccentChar(c);
    return (f >= 'A' && f <= 'Z') ? f + 32 : f;
}

// The walks are written once over the two character widths, so each of the four pairs of
// 8-bit and 16-bit texts gets its own tight loop.
template <bool IgnoreCase, class A, class B> int32_t CompareWalk(const A* a, const B* b, int32_t n)
{
    for (int32_t i = 0; i < n; ++i)
    {
        const uint16_t ra = a[i];
        const uint16_t rb = b[i];
        // Equal raw characters need no folding, and a shared NUL ends both texts before n runs
        // out.
        if (ra == rb)
        {
            if (ra == 0)
                return 0;
            continue;
        }
        const int32_t ca = IgnoreCase ? FoldLower(ra) : Fold(ra);
        const int32_t cb = IgnoreCase ? FoldLower(rb) : Fold(rb);
        // A text that ends first contributes its NUL here and so sorts first: "ab" against "abc"
        // gives 0 - 99 = -99.
        if (ca != cb)
            return ca - cb;
    }
    return 0;
}

bool IsNumberChar(uint16_t c)
{
    return (c >= '0' && c <= '9') || c == '+' || c == '-';
}

template <class A> int32_t NumberRun(const A* p, int32_t n, int64_t& value)
{
    // Accumulates unsigned, so a run too long for 64 bits wraps instead of being undefined signed
    // overflow.
    uint64_t v = 0;
    int32_t i = 0;
    while (i < n && IsNumberChar(uint16_t(p[i])))
    {
        v = v * 10 + uint64_t(int64_t(int32_t(uint16_t(p[i])) - 48));
        ++i;
    }
    value = int64_t(v);
    return i;
}

// Numbers are compared by value at the start, after another number and after a blank or control
// character. With DigitsAnywhere they also count inside words: "a10" against "a9" gives 1 (10 >
// 9), without it '1' - '9' = -8.
template <bool DigitsAnywhere, class A, class B> int32_t NaturalWalk(const A* p, const B* q, int32_t n)
{
    for (;;)
    {
        if (n <= 0)
            return 0;
        if (IsNumberChar(uint16_t(*p)) && IsNumberChar(uint16_t(*q)))
        {
            int64_t vp = 0;
            int64_t vq = 0;
            int32_t rp = NumberRun(p, n, vp);
            int32_t rq = NumberRun(q, n, vq);
            if (vp != vq)
                return vp < vq ? -1 : 1;
            // Equal values may have runs of different length ("007" and "7"), so each text is read
            // and advanced by its own run.
            const uint16_t after_p = uint16_t(p[rp]);
            const uint16_t after_q = uint16_t(q[rq]);
            if (after_p == 0)
                return 0 - int32_t(after_q);
            if (after_q == 0)
                return 1;
            // One blank or control character after a number is skipped in each text on its own, so
            // "1 a" and "1a" compare equal.
            if (after_p <= 32)
                ++rp;
            if (after_q <= 32)
                ++rq;
            p += rp;
            q += rq;
            n -= rp < rq ? rp : rq;
            continue;
        }
        for (;;)
        {
            if (n <= 0)
                return 0;
            const int32_t ca = FoldLower(uint16_t(*p));
            const int32_t cb = FoldLower(uint16_t(*q));
            if (ca != cb)
                return ca - cb;
            if (ca == 0)
                return 0;
            const uint16_t just = uint16_t(*p);
            ++p;
            ++q;
            --n;
            if (just <= 32)
                break; // a number may begin after a blank or control character
            if (DigitsAnywhere && n > 0 && *p >= '0' && *p <= '9' && *q >= '0' && *q <= '9')
                break; // or, in names as shown, where both texts hold a digit
        }
    }
}

using UChar8 = unsigned char;

template <template <class, class> class Walk>
int32_t Dispatch(const MTextRef& first, const MTextRef& second, int32_t n)
{
    // Read as unsigned, so characters from 128 up stay positive and reach the folding with their
    // 16-bit values. Each narrow pointer is used only where its text is narrow.
    const auto* a8 = reinterpret_cast<const UChar8*>(first.NarrowData());
    const auto* b8 = reinterpret_cast<const UChar8*>(second.NarrowData());
    if (first.IsWide())
        return second.IsWide() ? Walk<char16_t, char16_t>::Run(first.WideData(), second.WideData(), n)
                               : Walk<char16_t, UChar8>::Run(first.WideData(), b8, n);
    return second.IsWide() ? Walk<UChar8, char16_t>::Run(a8, second.WideData(), n)
                           : Walk<UChar8, UChar8>::Run(a8, b8, n);
}

// Dispatch takes a class template, which a function template cannot stand in for, hence these
// wrappers.
template <class A, class B> struct NoCaseWalk
{
    static int32_t Run(const A* a, const B* b, int32_t n) { return CompareWalk<true>(a, b, n); }
};
template <class A, class B> struct NoAccentWalk
{
    static int32_t Run(const A* a, const B* b, int32_t n) { return CompareWalk<false>(a, b, n); }
};
template <class A, class B> struct NaturalWalker
{
    static int32_t Run(const A* a, const B* b, int32_t n) { return NaturalWalk<false>(a, b, n); }
};
template <class A, class B> struct NaturalShownWalker
{
    static int32_t Run(const A* a, const B* b, int32_t n) { return NaturalWalk<true>(a, b, n); }
};
} // namespace

int32_t CompareNoCase(MTextRef first, MTextRef second, int32_t n)
{
    return Dispatch<NoCaseWalk>(first, second, n);
}

int32_t CompareNoAccent(MTextRef first, MTextRef second, int32_t n)
{
    return Dispatch<NoAccentWalk>(first, second, n);
}

int32_t NaturalCompare(MTextRef first, MTextRef second, int32_t n)
{
    return Dispatch<NaturalWalker>(first, second, n);
}

int32_t NaturalCompareShown(MTextRef first, MTextRef second, int32_t n)
{
    return Dispatch<NaturalShownWalker>(first, second, n);
}

namespace
{
template <class C> uint32_t HashWalk(const C* chars, int32_t n)
{
    // Both widths feed the same character values into the steps; an empty text hashes to
    // HashNoCaseFinish(0).
    uint32_t h = 0;
    for (int32_t i = 0; i < n; ++i)
        h = HashNoCaseStep(h, chars[i]);
    return HashNoCaseFinish(h);
}
} // namespace

uint32_t HashNoCase(MTextRef text)
{
    if (text.IsWide())
        return HashWalk(text.WideData(), text.Length());
    return HashWalk(reinterpret_cast<const UChar8*>(text.NarrowData()), text.Length());
}
