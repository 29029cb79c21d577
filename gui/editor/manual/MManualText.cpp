// Help mark-up to HTML: tag replacement, icon references and the escaping of outside texts.

#include "gui/editor/manual/MManual.h"

namespace
{
// Replaces every occurrence (ASCII case-insensitive); the search goes on after the
// replacement, so a replacement is never searched again for the same tag.
void ReplaceAllNoCase(MString& text, MTextRef tag, MTextRef replacement)
{
    int32_t at = text.FindNoCase(tag, 0);
    while (at >= 0)
    {
        text.Replace(at, tag.Length(), replacement);
        // An empty replacement, as for "</p>", resumes at the same index, where the rest of the
        // text has moved up.
        at = text.FindNoCase(tag, at + replacement.Length());
    }
}

struct Row
{
    const char* markup;
    const char* html;
};

// No replacement contains a tag of another row, so the rows can run in any order; "<shortcut>"
// cannot match inside "<shortcutnop>" because the ">" belongs to the tag. A new row must produce
// only tags that IsKeptTag accepts, or CleanHtml drops them again; class names are limited to
// ASCII letters and digits.
const Row kRows[] = {
    {"<name>", "<span class=\"name\">"},
    {"</name>", "</span>"},
    {"<shortcut>", "<span class=\"shortcut\">"},
    {"</shortcut>", "</span>"},
    {"<shortcutnop>", "<span class=\"shortcutnop\">"},
    {"</shortcutnop>", "</span>"},
    {"<control>", "<span class=\"control\">"},
    {"</control>", "</span>"},
    {"<value>", "<span class=\"value\">"},
    {"</value>", "</span>"},
    {"<range>", "<span class=\"range\">"},
    {"</range>", "</span>"},
    {"<reference>", "<span class=\"reference\">"},
    {"</reference>", "</span>"},
    {"<symbol>", "<span class=\"symbol\">"},
    {"</symbol>", "</span>"},
    {"<example>", "<span class=\"example\">"},
    {"</example>", "</span>"},
    {"<cred>", "<span class=\"cred\">"},
    {"</cred>", "</span>"},
    {"<cblue>", "<span class=\"cblue\">"},
    {"</cblue>", "</span>"},
    {"<cgreen>", "<span class=\"cgreen\">"},
    {"</cgreen>", "</span>"},
    {"<module>", "<span class=\"module\">"},
    {"</module>", "</span>"},
    {"<p>", "<br />"},
    {"</p>", ""},
    {"<l1>", "<h3>"},
    {"</l1>", "</h3>"},
    {"<l2>", "<h2>"},
    {"</l2>", "</h2>"},
    {"<l3>", "<h2>"},
    {"</l3>", "</h2>"},
    {"<header1>", "<h3>"},
    {"</header1>", "</h3>"},
    {"<header2>", "<h2>"},
    {"</header2>", "</h2>"},
};

MTextRef Ref(const char* text)
{
    return MTextRef::Narrow(text, MTextLength(text));
}

bool IsAsciiLetter(char16_t c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool IsDigit(char16_t c)
{
    return c >= '0' && c <= '9';
}

// Whether text[at..] starts a character reference: "&name;", "&#123;" or "&#x1F;".
bool IsEntity(const MString& text, int32_t at)
{
    int32_t i = at + 1;
    const int32_t n = text.Length();
    if (i < n && text[i] == '#')
    {
        ++i;
        const bool hex = i < n && (text[i] == 'x' || text[i] == 'X');
        if (hex)
            ++i;
        const int32_t start = i;
        // Setting bit 0x20 folds capitals to lower case, so "F" and "f" both pass and "g" ends the
        // digits.
        while (i < n && (IsDigit(text[i]) || (hex && IsAsciiLetter(text[i]) && (text[i] | 0x20) <= 'f')))
            ++i;
        return i > start && i < n && text[i] == ';';
    }
    const int32_t start = i;
    while (i < n && (IsAsciiLetter(text[i]) || IsDigit(text[i])))
        ++i;
    // The name is not looked up: "&nbsp;" and "&abc1;" pass alike, while "&nbsp" without the
    // semicolon and "&;" without a name do not.
    return i > start && i < n && text[i] == ';';
}

// The tags a manual page keeps from converted help: the converter's spans, breaks and
// headings and the plain inline tags, written exactly so (attributes other than the span's
// class never pass).
bool IsKeptTag(const MString& tag)
{
    // The whole tag has to match, so "<b>" stays while a "<b ...>" with attributes does not.
    static const char* const kPlain[] = {"<br />", "<br/>", "<br>",  "</span>", "<h2>",  "</h2>",
                                         "<h3>",   "</h3>", "<b>",   "</b>",    "<i>",   "</i>",
                                         "<u>",    "</u>",  "<sub>", "</sub>",  "<sup>", "</sup>"};
    for (const char* plain : kPlain)
        if (CompareNoCase(tag, Ref(plain)) == 0)
            return true;
    const MTextRef open = "<span class=\"";
    // The opening is 13 characters and the closing quote and bracket are two more, so the shortest
    // tag accepted is the 16 of "<span class="a">" and an empty class fails.
    if (tag.Length() <= open.Length() + 2 || tag.CompareNoCase(0, open, 0, open.Length()) != 0 ||
        tag[tag.Length() - 1] != '>' || tag[tag.Length() - 2] != '"')
        return false;
    for (int32_t i = open.Length(); i < tag.Length() - 2; ++i)
        if (!IsAsciiLetter(tag[i]) && !IsDigit(tag[i]))
            return false;
    return true;
}
} // namespace

MString MManual::ConvertMarkupToHtml(const MString& text)
{
    MString out = text;
    for (const Row& row : kRows)
        ReplaceAllNoCase(out, Ref(row.markup), Ref(row.html));
    return out;
}

// "<img icon=ok> button opens" becomes "This button opens", while "<img icon=ok> Ok" only loses
// the tag. The caller's text is changed in place.
void MManual::ReplaceIconReferences(MString& text)
{
    // Each round removes at least the nine characters of the tag and inserts at most four, so
    // the text shrinks and the loop ends.
    for (int32_t b = text.FindNoCase("<img icon", 0); b >= 0; b = text.FindNoCase("<img icon", 0))
    {
        const int32_t close = text.Find(">", b);
        if (close < 0)
        {
            text.Remove(b, text.Length() - b);
            return;
        }
        text.Remove(b, close - b + 1);
        int32_t i = b;
        while (i < text.Length() && text[i] <= 32)
            ++i;
        const char16_t c = i < text.Length() ? text[i] : 0;
        if ((c >= 'A' && c <= 'Z') || IsDigit(c))
            continue;
        // Inserted where the tag stood, ahead of any blanks, so they part it from the next word.
        text.Replace(b, 0, "This");
    }
}

// A text that already holds "&amp;" comes out as "&amp;amp;", so apply this once only. Apostrophes
// pass unchanged, so an attribute value must stand in double quotes.
MString MManual::EscapeHtml(const MString& text)
{
    MString out;
    for (int32_t i = 0; i < text.Length(); ++i)
    {
        const char16_t c = text[i];
        if (c == '&')
            out.Append("&amp;");
        else if (c == '<')
            out.Append("&lt;");
        else if (c == '>')
            out.Append("&gt;");
        else if (c == '"')
            out.Append("&quot;");
        else
            out.Append(text.Mid(i, 1));
    }
    return out;
}

// Copies plain runs whole: plainStart marks the first character not yet written or dropped, and
// flush writes up to the next special one. For example "<b>x</b> & <a href=y>z</a>" gives
// "<b>x</b> &amp; z": the text inside a dropped tag pair remains.
MString MManual::CleanHtml(const MString& html)
{
    MString out;
    const int32_t n = html.Length();
    int32_t plainStart = 0;
    auto flush = [&](int32_t end) {
        if (end > plainStart)
            out.Append(html.Mid(plainStart, end - plainStart));
    };
    for (int32_t i = 0; i < n; ++i)
    {
        const char16_t c = html[i];
        if (c == '<')
        {
            const int32_t close = html.Find(">", i);
            const char16_t next = i + 1 < n ? html[i + 1] : 0;
            // The "<" of "a < b", or one that no ">" follows, is text and gets escaped; "!" lets
            // comments and declarations count as tags, which are then dropped.
            const bool tagLike = close > i && (IsAsciiLetter(next) || next == '/' || next == '!');
            flush(i);
            if (!tagLike)
            {
                out.Append("&lt;");
                plainStart = i + 1;
                continue;
            }
            const MString tag = html.Mid(i, close - i + 1);
            if (IsKeptTag(tag))
                out.Append(tag);
            // The loop's own increment then steps past the ">".
            i = close;
            plainStart = close + 1;
        }
        else if (c == '>' || (c == '&' && !IsEntity(html, i)))
        {
            flush(i);
            if (c == '>')
                out.Append("&gt;");
            else
                out.Append("&amp;");
            plainStart = i + 1;
        }
    }
    flush(n);
    return out;
}
