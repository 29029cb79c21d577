/*
 * Tidies names and help texts with ASCII-only letter rules. One function trims and recases a copy,
 * the other rewrites its argument through a series of replacements whose order decides what counts
 * as mark-up and what as text.
 */
#include "core/text/MPresetText.h"

namespace
{
bool IsUpper(char16_t c)
{
    return c >= 'A' && c <= 'Z';
}

bool IsLower(char16_t c)
{
    return c >= 'a' && c <= 'z';
}

bool IsDigit(char16_t c)
{
    return c >= '0' && c <= '9';
}

// Replaces every occurrence of from (found ignoring case) by to.
void ReplaceNoCase(MString& text, MTextRef from, MTextRef to)
{
    // The search resumes behind the inserted text, so a replacement is not itself searched again
    // in the same call.
    for (int32_t at = text.FindNoCase(from, 0); at >= 0; at = text.FindNoCase(from, at + to.Length()))
        text.Replace(at, from.Length(), to);
}
} // namespace

MString CapitalizeText(const MString& source)
{
    int32_t begin = 0, end = source.Length();
    while (begin < end && source[begin] <= 32)
        ++begin;
    while (end > begin && source[end - 1] <= 32)
        --end;
    MString text = source.Mid(begin, end - begin);
    if (text.IsEmpty())
        return text;
    char16_t* chars = text.MakeWritable();
    if (IsLower(chars[0]))
        chars[0] = char16_t(chars[0] - 32);
    // Finds the character that decides the casing, skipping punctuation and blanks: "A-b" is
    // decided by the "b" and keeps its case, "X1 LEAD" by the "1" and becomes "X1 lead".
    int32_t i = 1;
    while (i < text.Length() && !IsUpper(chars[i]) && !IsLower(chars[i]) && !IsDigit(chars[i]))
        ++i;
    if (i < text.Length() && IsLower(chars[i]))
        return text;
    for (int32_t k = 1; k < text.Length(); ++k)
        if (IsUpper(chars[k]))
            chars[k] = char16_t(chars[k] + 32);
    return text;
}

void MarkupToPlainText(MString& text)
{
    // Line breaks must be converted before the loop below, which would delete them like any other
    // tag.
    ReplaceNoCase(text, MTextRef("<br />"), MTextRef("\n"));
    ReplaceNoCase(text, MTextRef("<br/>"), MTextRef("\n"));
    ReplaceNoCase(text, MTextRef("<br>"), MTextRef("\n"));
    for (;;)
    {
        const int32_t open = text.FindNoCase(MTextRef("<"), 0);
        if (open < 0)
            break;
        const int32_t close = text.FindNoCase(MTextRef(">"), open);
        // A "<" without a later ">" ends the tag removal and stays in the text.
        if (close < 0)
            break;
        text.Remove(open, close - open + 1);
    }
    // Removal moves the next character to at, so the search goes on from the same place.
    for (int32_t at = text.FindNoCase(MTextRef(">"), 0); at >= 0; at = text.FindNoCase(MTextRef(">"), at))
        text.Remove(at, 1);
    // Decoded after the tags are gone, so "&lt;b&gt;" survives as the text "<b>". The ampersand
    // comes last in the table: "&amp;lt;" ends as "&lt;" instead of being decoded twice.
    static const char* const entities[][2] = {{"&lt;", "<"},    {"&gt;", ">"},   {"&apos;", "'"},
                                              {"&quot;", "\""}, {"&#10;", "\n"}, {"&amp;", "&"}};
    for (const auto& e : entities)
        ReplaceNoCase(text, MTextRef::Narrow(e[0], MTextLength(e[0])),
                      MTextRef::Narrow(e[1], MTextLength(e[1])));
    ReplaceNoCase(text, MTextRef("&nbsp;"), MTextRef(" "));
}
