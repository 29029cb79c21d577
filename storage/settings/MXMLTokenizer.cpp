/*
 * Splits lines from a source into tokens, symbols and delimited runs of text, and turns characters
 * into entities and back. The reading methods go through Ensure, which fetches a line when the
 * current one is used up, so m_line and m_index form one shared position and each call continues
 * where the last stopped. The class table steers NextToken and NextSymbol; the Read methods look
 * only for white space and their terminator. The entity class works on whole strings, apart from
 * the tokenizer.
 */
#include "storage/settings/MXMLTokenizer.h"

#include "core/encoding/MTextCodec.h"
#include "core/errors/MException.h"

#include <cstring>
#include <string>

namespace
{

MTextRef Part(const MString& text, int32_t start, int32_t count)
{
    if (const char* literal = text.GetLiteral())
        return MTextRef::Narrow(literal + start, count);
    return MTextRef(text.GetBuffer() + start, count);
}

MString FromChars(const std::u16string& chars)
{
    return MString::FromUTF16(chars.data(), int32_t(chars.size()));
}

void AppendPart(std::u16string& out, const MString& text, int32_t start, int32_t count)
{
    for (int32_t i = 0; i < count; ++i)
        out.push_back(text[start + i]);
}

[[noreturn]] void NoEndingDelimiter()
{
    throw MException(MString(), "Invalid file contents. No ending delimiter found.", MException::StreamData);
}

bool IsWhite(char16_t c)
{
    return c <= 32;
}

char16_t LowerAscii(char16_t c)
{
    return c >= 'A' && c <= 'Z' ? char16_t(c + 32) : c;
}

// Whether the terminator stands at text[at], ignoring ASCII case, without white space in it.
bool MatchesNoCase(const MString& text, int32_t at, MTextRef terminator)
{
    if (terminator.Length() > text.Length() - at)
        return false;
    for (int32_t i = 0; i < terminator.Length(); ++i)
    {
        const char16_t c = text[at + i];
        if (IsWhite(c) || LowerAscii(c) != LowerAscii(terminator[i]))
            return false;
    }
    return true;
}

} // namespace

bool MXMLCodecLineSource::NextLine(MString& line)
{
    return m_codec.ReadLine(m_reader, line);
}

MXMLTokenizer::MXMLTokenizer(MXMLLineSource* source) : m_source(source)
{
    // Until other classes are set, only the zero character separates, so a token runs to the end
    // of the line and there are no symbols.
    std::memset(m_classes, Ordinary, sizeof(m_classes));
    m_classes[0] = Separator;
}

void MXMLTokenizer::SetXMLClasses()
{
    std::memset(m_classes, Ordinary, sizeof(m_classes));
    for (int c = 0; c <= 32; ++c)
        m_classes[c] = Separator;
    // '?', '-', '[' and the single quote stay ordinary, so "?xml" is one token.
    for (char c : {'!', '"', '/', '<', '=', '>'})
        m_classes[uint8_t(c)] = Symbol;
}

uint8_t MXMLTokenizer::ClassOf(char16_t c) const
{
    // Codes beyond the table, and bytes above 127 of 8-bit lines, are ordinary.
    if (c > 255 || (c > 127 && !m_line.IsWide()))
        return Ordinary;
    return m_classes[c];
}

// After true, m_line[m_index] is a valid character; the loop passes over empty lines. The end is
// final: later calls do not ask the source again. fetched is set but not cleared, so the caller
// starts it at false.
bool MXMLTokenizer::Ensure(bool* fetched)
{
    while (m_index >= m_line.Length())
    {
        if (m_ended || !m_source || !m_source->NextLine(m_line))
        {
            m_ended = 1;
            m_line = MString();
            m_index = 0;
            return false;
        }
        m_index = 0;
        if (fetched)
            *fetched = true;
    }
    return true;
}

// A symbol that ends a token is left for the next call, while one separator is consumed: "a =" and
// "a=" both give "a", then "=". A token ends with its line, and an empty result means the end of
// the input.
MString MXMLTokenizer::NextToken()
{
    while (Ensure() && ClassOf(m_line[m_index]) == Separator)
        ++m_index;
    if (m_ended)
        return MString();
    if (ClassOf(m_line[m_index]) == Symbol)
    {
        const char16_t c = m_line[m_index++];
        return MString::FromUTF16(&c, 1);
    }
    const int32_t start = m_index;
    while (m_index < m_line.Length() && ClassOf(m_line[m_index]) == Ordinary)
        ++m_index;
    MString token = MString::FromText(Part(m_line, start, m_index - start));
    if (m_index < m_line.Length() && ClassOf(m_line[m_index]) == Separator)
        ++m_index;
    return token;
}

// Returns 0 both before an ordinary character, which stays unread, and at the end of the input;
// IsEnded tells them apart.
char16_t MXMLTokenizer::NextSymbol()
{
    while (Ensure() && ClassOf(m_line[m_index]) == Separator)
        ++m_index;
    if (m_ended || ClassOf(m_line[m_index]) != Symbol)
        return 0;
    return m_line[m_index++];
}

// White space runs and line changes become one space: "one  two<" read up to '<' gives "one two".
// Running out of input throws only with failAtEnd; otherwise the text read so far is returned.
MString MXMLTokenizer::Collapse(char16_t delimiter, bool failAtEnd)
{
    std::u16string text;
    for (;;)
    {
        bool white = false;
        for (;;)
        {
            // A line change counts as white space, and so does fetching the very first line, so
            // the result can begin with a space.
            if (!Ensure(&white))
            {
                if (failAtEnd)
                    NoEndingDelimiter();
                return FromChars(text);
            }
            if (!IsWhite(m_line[m_index]))
                break;
            white = true;
            ++m_index;
        }
        if (m_line[m_index] == delimiter)
        {
            ++m_index;
            if (white)
                text.push_back(' ');
            return FromChars(text);
        }
        // A word that met the delimiter has already returned below, so text gathered before this
        // point ended at white space or a line end and needs a space after it.
        if (!text.empty() || white)
            text.push_back(' ');
        const int32_t start = m_index;
        while (m_index < m_line.Length() && !IsWhite(m_line[m_index]) && m_line[m_index] != delimiter)
            ++m_index;
        AppendPart(text, m_line, start, m_index - start);
        if (m_index < m_line.Length() && m_line[m_index] == delimiter)
        {
            ++m_index;
            return FromChars(text);
        }
    }
}

MString MXMLTokenizer::ReadUntilChar(char16_t delimiter)
{
    return Collapse(delimiter, false);
}

MString MXMLTokenizer::ReadDelimited(char16_t delimiter, bool collapse)
{
    if (collapse)
        return Collapse(delimiter, true);
    // Kept as read: white space stays, and a value over several lines is joined with nothing put
    // between them.
    std::u16string text;
    for (;;)
    {
        if (!Ensure())
            NoEndingDelimiter();
        const int32_t start = m_index;
        while (m_index < m_line.Length() && m_line[m_index] != delimiter)
            ++m_index;
        AppendPart(text, m_line, start, m_index - start);
        if (m_index < m_line.Length())
        {
            ++m_index;
            return FromChars(text);
        }
    }
}

MString MXMLTokenizer::ReadUntilText(MTextRef terminator)
{
    // Word by word, each character looked at once: the terminator counts only inside one
    // word, so the first place it matches ends the text. Words are joined by one space.
    const int32_t length = terminator.Length();
    std::u16string text;
    for (;;)
    {
        while (Ensure() && IsWhite(m_line[m_index]))
            ++m_index;
        if (m_ended)
            NoEndingDelimiter();
        if (length == 0)
            return FromChars(text);
        const int32_t start = m_index;
        bool found = false;
        while (m_index < m_line.Length() && !IsWhite(m_line[m_index]))
        {
            // Tried at each character of the word, so "x]]]>" with the terminator "]]>" gives
            // "x]".
            found = MatchesNoCase(m_line, m_index, terminator);
            if (found)
                break;
            ++m_index;
        }
        if (m_index > start)
        {
            if (!text.empty())
                text.push_back(' ');
            AppendPart(text, m_line, start, m_index - start);
        }
        if (found)
        {
            m_index += length;
            return FromChars(text);
        }
    }
}

// ---- entities ----

const MXMLEntity MXMLEntities::kStandard[6] = {
    {u'&', "amp"}, {u'<', "lt"}, {u'>', "gt"}, {u'\'', "apos"}, {u'"', "quot"}, {u'\n', "#10"},
};

// Indexed by character code. A replacement counts only while its flag is set, since rebuilding
// clears the flags but not the old strings.
struct MXMLEntities::Lookup
{
    uint8_t flags[256];
    MString replacements[256];
};

MXMLEntities::MXMLEntities(const MXMLEntity* entities, int32_t count) : m_entities(entities), m_count(count)
{}

MXMLEntities::~MXMLEntities()
{
    delete m_lookup;
}

void MXMLEntities::BuildLookup()
{
    if (!m_lookup)
        m_lookup = new Lookup();
    std::memset(m_lookup->flags, 0, sizeof(m_lookup->flags));
    for (int32_t i = 0; i < m_count; ++i)
    {
        const char16_t c = m_entities[i].character;
        // Characters from 256 up have no slot; once a lookup exists, Escape copies them unchanged.
        if (c > 255)
            continue;
        m_lookup->flags[c] = 1;
        MString replacement = "&";
        replacement.Append(MTextRef::Narrow(m_entities[i].name, MTextLength(m_entities[i].name)));
        replacement.Append(";");
        m_lookup->replacements[c] = replacement;
    }
}

MString MXMLEntities::Escape(const MString& text) const
{
    if (m_lookup)
    {
        std::u16string out;
        out.reserve(size_t(text.Length()));
        for (int32_t i = 0; i < text.Length(); ++i)
        {
            const char16_t c = text[i];
            if (c < 256 && m_lookup->flags[c])
                AppendPart(out, m_lookup->replacements[c], 0, m_lookup->replacements[c].Length());
            else
                out.push_back(c);
        }
        return FromChars(out);
    }
    MString result = text;
    // The table's order matters: with '&' first, "<" becomes "&lt;". Were '&' later, that result
    // would be escaped again to "&amp;lt;". The lookup path goes over the text once and has no
    // such rule.
    for (int32_t i = 0; i < m_count; ++i)
    {
        MString replacement = "&";
        replacement.Append(MTextRef::Narrow(m_entities[i].name, MTextLength(m_entities[i].name)));
        replacement.Append(";");
        result.ReplaceAll(m_entities[i].character, replacement);
    }
    return result;
}

// One pass whose output is not looked at again: "&amp;lt;" gives "&lt;", not "<". Names match in
// any letter case.
MString MXMLEntities::Unescape(const MString& text) const
{
    std::u16string out;
    out.reserve(size_t(text.Length()));
    int32_t i = 0;
    const int32_t n = text.Length();
    while (i < n)
    {
        const char16_t c = text[i];
        if (c != '&')
        {
            out.push_back(c);
            ++i;
            continue;
        }
        int32_t match = -1;
        for (int32_t e = 0; e < m_count && match < 0; ++e)
        {
            const int32_t length = MTextLength(m_entities[e].name);
            if (length <= n - i - 1 &&
                CompareNoCase(Part(text, i + 1, length), MTextRef::Narrow(m_entities[e].name, length),
                              length) == 0)
                match = e;
        }
        // An unknown name is no error: the '&' is kept and the rest is copied as ordinary text, so
        // "&foo;" comes out unchanged.
        if (match < 0)
        {
            out.push_back('&');
            ++i;
            continue;
        }
        // The "&", the name and the one character after it (the ";") give way to the character.
        out.push_back(m_entities[match].character);
        i += 1 + MTextLength(m_entities[match].name) + 1;
    }
    return FromChars(out);
}
