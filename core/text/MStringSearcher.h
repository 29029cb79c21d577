#pragma once

// A search pattern prepared once (accents removed, case optionally ignored) and then found in
// many texts by a quick search that skips ahead by the character after the window.

#include "core/text/MString.h"

#include <cstdint>
#include <string>

class MStringSearcher
{
public:
    MStringSearcher() = default;
    MStringSearcher(MTextRef pattern, bool matchCase) { Prepare(pattern, matchCase); }

    void Prepare(MTextRef pattern, bool matchCase);
    // Index of the first occurrence at or after start, -1 when there is none.
    int32_t Find(MTextRef text, int32_t start = 0) const;
    // The text as Find compares it: accents removed and, without matchCase, A to Z lowered. A
    // text searched many times is folded once and searched with FindFolded.
    static std::u16string Fold(MTextRef text, bool matchCase);
    // Find in a text that Fold made with this searcher's matchCase.
    int32_t FindFolded(MTextRef folded, int32_t start = 0) const;

    bool MatchesCase() const { return m_matchCase != 0; }
    const MString& GetPattern() const { return m_pattern; }
    int32_t GetShift(uint8_t lowByte) const { return m_shift[lowByte]; }

private:
    template <class Char, class Folder>
    int32_t Search(const Char* text, int32_t length, int32_t start, Folder fold) const;
    template <class Folder> int32_t SearchText(MTextRef text, int32_t start, Folder fold) const;

    int32_t m_matchCase = 0;
    // Whole 16-bit characters, so letters beyond Latin-1 are found as themselves.
    MString m_pattern;
    // The pattern's characters as 16-bit units, read by the search.
    std::u16string m_wide;
    // Indexed by the low 8 bits of a character; characters sharing them take the smallest
    // shift, which keeps the skip safe.
    int32_t m_shift[256] = {};
};
