// Splitting texts into text lists, joining lists into texts and comparing word lists.

#include "core/errors/MException.h"
#include "core/text/MString.h"
#include "core/text/MStringArray.h"

#include <cstring>

namespace
{
template <class IsSeparator>
void SplitText(const MString& text, MStringArray& array, const MString& empty, IsSeparator isSeparator)
{
    const int32_t length = text.Length();
    int32_t p = 0;
    while (p < length)
    {
        // Each separator beyond the one that ends a field adds an empty field.
        while (isSeparator(text[p]))
        {
            array.Add(empty);
            if (++p == length)
                return;
        }
        int32_t end = p + 1;
        while (end < length && !isSeparator(text[end]))
            ++end;
        array.Add(text.Mid(p, end - p));
        p = end + 1;
    }
}
} // namespace

template <int N> void MStringN<N>::Split(char16_t separator, MStringArray& array, const MString& empty) const
{
    SplitText(MString(*this), array, empty, [separator](char16_t c) { return c == separator; });
}

template <int N> void MStringN<N>::SplitAtWhitespace(MStringArray& array, const MString& empty) const
{
    SplitText(MString(*this), array, empty, [](char16_t c) { return c <= 32; });
}

namespace
{
bool IsAsciiLetter(char16_t c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool IsAsciiDigit(char16_t c)
{
    return c >= '0' && c <= '9';
}

bool IsWordChar(char16_t c)
{
    return IsAsciiLetter(c) || IsAsciiDigit(c);
}
} // namespace

template <int N> void MStringN<N>::SplitWords(MStringArray& array, bool joinNumbers) const
{
    const MStringN& text = *this;
    const int32_t n = Length();
    int32_t i = 0;
    while (i < n)
    {
        if (!IsWordChar(text[i]))
        {
            ++i;
            continue;
        }
        int32_t end = i;
        while (end < n && IsWordChar(text[end]))
            ++end;
        MString word = text.Mid(i, end - i);
        i = end;
        // Digits alone after the separators belong to the word ("Band 2"); digits that run
        // into a letter ("2x") start a word of their own.
        while (joinNumbers)
        {
            int32_t next = i;
            while (next < n && !IsWordChar(text[next]))
                ++next;
            int32_t digits = next;
            while (digits < n && IsAsciiDigit(text[digits]))
                ++digits;
            if (digits == next || (digits < n && IsAsciiLetter(text[digits])))
                break;
            word.Append(" ");
            word.Append(text.Mid(next, digits - next));
            i = digits;
        }
        array.Add(word);
    }
}

template void MStringN<60>::Split(char16_t, MStringArray&, const MString&) const;
template void MStringN<24>::Split(char16_t, MStringArray&, const MString&) const;
template void MStringN<4>::Split(char16_t, MStringArray&, const MString&) const;
template void MStringN<60>::SplitAtWhitespace(MStringArray&, const MString&) const;
template void MStringN<24>::SplitAtWhitespace(MStringArray&, const MString&) const;
template void MStringN<4>::SplitAtWhitespace(MStringArray&, const MString&) const;
template void MStringN<60>::SplitWords(MStringArray&, bool) const;
template void MStringN<24>::SplitWords(MStringArray&, bool) const;
template void MStringN<4>::SplitWords(MStringArray&, bool) const;

namespace
{
void AppendChars(char16_t* dst, MTextRef text)
{
    if (text.IsWide())
    {
        std::memcpy(dst, text.WideData(), size_t(text.Length()) * 2);
        return;
    }
    for (int32_t i = 0; i < text.Length(); ++i)
        dst[i] = text[i];
}

// One allocation for the whole result: the total length is known before copying.
MString JoinTexts(const MStringArray& array, MTextRef separator)
{
    const int32_t count = array.GetCount();
    if (count == 0)
        return MString();
    int64_t total = int64_t(separator.Length()) * (count - 1);
    for (const MString& text : array)
        total += text.Length();
    if (total > 0x1FFFFFFF)
        throw MException(MString(), "Out of memory.", 0);
    MString result;
    if (total == 0)
        return result;
    char16_t* out = result.Reserve(int32_t(total));
    int32_t at = 0;
    for (int32_t i = 0; i < count; ++i)
    {
        if (i > 0)
        {
            AppendChars(out + at, separator);
            at += separator.Length();
        }
        AppendChars(out + at, array[i]);
        at += array[i].Length();
    }
    result.SetLength(at);
    return result;
}
} // namespace

MString MStringArray::Join(const MStringArray& array, MTextRef separator)
{
    return JoinTexts(array, separator);
}

MString MStringArray::Concat(const MStringArray& array)
{
    return JoinTexts(array, "");
}

int32_t MStringArray::MatchScore(const MStringArray& a, const MStringArray& b)
{
    const int32_t na = a.GetCount();
    const int32_t nb = b.GetCount();
    int32_t found = 0;
    for (int32_t h = 0; h < na; ++h)
    {
        for (int32_t j = 0; j < nb; ++j)
        {
            if (CompareNoAccent(a[h], b[j]) == 0)
            {
                ++found;
                break;
            }
        }
    }
    if (found >= na || found >= nb)
    {
        const int32_t db = nb - found < 0 ? found - nb : nb - found;
        const int32_t da = na - found < 0 ? found - na : na - found;
        return 2147483647 - (db > da ? db : da);
    }
    int64_t sum = 0;
    for (int32_t h = 0; h < na; ++h)
    {
        int32_t j = 0;
        while (j < nb)
        {
            if (CompareNoCase(a[h], b[j]) == 0)
            {
                int32_t run = 1;
                while (h + run < na && j + run < nb && CompareNoCase(a[h + run], b[j + run]) == 0)
                    ++run;
                sum += int64_t(128 * run) * int64_t(128 * run);
                j += run;
            }
            else
            {
                const int32_t shorter = a[h].Length() < b[j].Length() ? a[h].Length() : b[j].Length();
                int32_t shared = 0;
                while (shared < shorter && a[h][shared] == b[j][shared])
                    ++shared;
                sum += shared;
                ++j;
            }
        }
    }
    // Long lists can add up past 32 bits; stay below the score of equal lists.
    return sum >= 2147483646 ? 2147483646 : int32_t(sum);
}
