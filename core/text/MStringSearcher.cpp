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
    return SearchText(folded, start, [](char16_t c) { return c; });
}

std::u16string MStringSearcher::Fold(MTextRef text, bool matchCase)
{
    std::u16string folded(size_t(text.Length()), u'\0');
    for (int32_t i = 0; i < text.Length(); ++i)
        folded[size_t(i)] = Normalize(text[i], matchCase);
    return folded;
}
