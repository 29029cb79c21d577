#include "core/text/MStringSearcher.h"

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
    for (int32_t i = 0; i < m; ++i)
        m_shift[m_pattern[i] & 0xFF] = m - i;
}

template <class Folder> int32_t MStringSearcher::Search(MTextRef text, int32_t start, Folder fold) const
{
    const int32_t m = m_pattern.Length();
    const int32_t last = text.Length() - m;
    if (start < 0)
        start = 0;
    if (start > last)
        return -1;
    if (m < 1)
        return start;
    const MTextRef pattern(m_pattern);
    for (int32_t k = start; k <= last;)
    {
        int32_t i = 0;
        while (i < m && fold(text[k + i]) == pattern[i])
            ++i;
        if (i == m)
            return k;
        // At the end of the text this reads the terminator.
        k += m_shift[fold(text[k + m]) & 0xFF];
    }
    return -1;
}

int32_t MStringSearcher::Find(MTextRef text, int32_t start) const
{
    const bool matchCase = m_matchCase != 0;
    return Search(text, start, [matchCase](char16_t c) { return Normalize(c, matchCase); });
}

int32_t MStringSearcher::FindFolded(MTextRef folded, int32_t start) const
{
    return Search(folded, start, [](char16_t c) { return c; });
}

std::u16string MStringSearcher::Fold(MTextRef text, bool matchCase)
{
    std::u16string folded(size_t(text.Length()), u'\0');
    for (int32_t i = 0; i < text.Length(); ++i)
        folded[size_t(i)] = Normalize(text[i], matchCase);
    return folded;
}
