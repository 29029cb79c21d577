#include "core/text/MStringSearcher.h"

#include <algorithm>
#include <cstring>

namespace
{
inline char16_t Normalize(char16_t c, bool matchCase)
{
    if (c >= 192)
        c = FoldAccentChar(c);
    if (!matchCase && c >= 'A' && c <= 'Z')
        c = char16_t(c + 32);
    return c;
}
} // namespace

void MStringSearcher::Prepare(MTextRef pattern, bool matchCase)
{
    m_matchCase = matchCase ? 1 : 0;
    m_pattern = MString::FromText(pattern);
    m_pattern.RemoveAccents();
    if (!matchCase)
        m_pattern.MakeLower();
    const int32_t m = m_pattern.Length();
    for (int32_t& shift : m_shift)
        shift = m + 1;
    m_wide.resize(size_t(m));
    for (int32_t i = 0; i < m; ++i)
    {
        m_shift[m_pattern[i] & 0xFF] = m - i;
        m_wide[size_t(i)] = m_pattern[i];
    }
}

// The text is read through its own character type: a test of the width at every character
// costs as much as the comparison (folded texts are searched on every search keystroke).
template <class Char, class Folder>
int32_t MStringSearcher::Search(const Char* text, int32_t length, int32_t start, Folder fold) const
{
    const int32_t m = int32_t(m_wide.size());
    const int32_t last = length - m;
    if (start < 0)
        start = 0;
    if (start > last)
        return -1;
    if (m < 1)
        return start;
    const char16_t* pattern = m_wide.data();
    for (int32_t k = start; k <= last;)
    {
        int32_t i = 0;
        while (i < m && fold(char16_t(text[k + i])) == pattern[i])
            ++i;
        if (i == m)
            return k;
        // At the end of the text this reads the terminator.
        k += m_shift[fold(char16_t(text[k + m])) & 0xFF];
    }
    return -1;
}

template <class Folder> int32_t MStringSearcher::SearchText(MTextRef text, int32_t start, Folder fold) const
{
    if (text.IsWide())
        return Search(text.WideData(), text.Length(), start, fold);
    return Search(reinterpret_cast<const unsigned char*>(text.NarrowData()), text.Length(), start, fold);
}

int32_t MStringSearcher::Find(MTextRef text, int32_t start) const
{
    const bool matchCase = m_matchCase != 0;
    return SearchText(text, start, [matchCase](char16_t c) { return Normalize(c, matchCase); });
}

int32_t MStringSearcher::FindFolded(MTextRef folded, int32_t start) const
{
    // A narrow folded text (the preset window's, at every search keystroke) is scanned for the
    // pattern's first character by memchr, which outruns the skip on texts of a few words.
    const int32_t m = int32_t(m_wide.size());
    if (folded.IsWide() || m < 1 || m_wide[0] > 0xFF)
        return SearchText(folded, start, [](char16_t c) { return c; });
    const auto* text = reinterpret_cast<const unsigned char*>(folded.NarrowData());
    const int32_t last = folded.Length() - m;
    for (int32_t k = std::max(start, int32_t(0)); k <= last; ++k)
    {
        const void* first = std::memchr(text + k, int(m_wide[0]), size_t(last - k + 1));
        if (!first)
            return -1;
        k = int32_t(static_cast<const unsigned char*>(first) - text);
        int32_t i = 1;
        while (i < m && char16_t(text[k + i]) == m_wide[size_t(i)])
            ++i;
        if (i == m)
            return k;
    }
    return -1;
}

std::u16string MStringSearcher::Fold(MTextRef text, bool matchCase)
{
    std::u16string folded(size_t(text.Length()), u'\0');
    for (int32_t i = 0; i < text.Length(); ++i)
        folded[size_t(i)] = Normalize(text[i], matchCase);
    return folded;
}
