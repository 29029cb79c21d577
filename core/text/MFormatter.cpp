/*
 * Builds a text from a pattern with numbered placeholders such as {0} or {1+.2}. The constructor
 * parses the pattern once, leaving the literal text in result and each placeholder's position and
 * options in table. Each argument call then formats its value by the entry at next and inserts it
 * there, so arguments go by index and not by their order in the pattern. Every insertion moves the
 * positions still to be filled.
 */
#include "core/text/MFormatter.h"

#include "core/errors/MException.h"

namespace
{
[[noreturn]] void RaiseUnterminated()
{
    throw MException(MString(), "Formatting string ends in an argument specification.", MException::General);
}

// Digits of an unsigned value with the formatter's padding; at most 64 digits and 62 fill.
MString UnsignedText(uint64_t value, int base, int width, char16_t fill)
{
    static const char digits[] = "0123456789ABCDEF";
    char16_t text[72];
    int32_t at = 72;
    // The body runs once even for zero, which gives "0" and not an empty text. Digits are stored
    // from the end backwards, lowest first.
    do
    {
        text[--at] = char16_t(digits[value % uint64_t(base)]);
        value /= uint64_t(base);
    } while (value != 0);
    // Fill only lengthens the text: 255 with width 5 and fill '0' becomes 00255, while a number
    // longer than the width stays whole.
    while (72 - at < width)
        text[--at] = fill;
    return MString::FromUTF16(text + at, 72 - at);
}

// Widths come from patterns, which may be read from settings: keep them within what the
// number texts take.
int8_t ClampWidth(int8_t width)
{
    return width < 0 ? 0 : (width > 62 ? 62 : width);
}
} // namespace

int32_t MReadPatternNumber(MTextRef text, int32_t& at, int32_t limit)
{
    const int32_t length = text.Length();
    // The limit counts the minus sign too: with a limit of 2, "-12" is read as -1 and the 2 is
    // left for the caller. Without digits the result is 0, so {} means the same as {0}.
    const int32_t end = limit < length - at ? at + limit : length;
    bool negative = false;
    if (at < end && text[at] == u'-')
    {
        negative = true;
        ++at;
    }
    int32_t value = 0;
    while (at < end && text[at] >= u'0' && text[at] <= u'9')
    {
        value = value * 10 + (text[at] - u'0');
        ++at;
    }
    return negative ? -value : value;
}

MFormatter::MFormatter(MTextRef pattern)
{
    for (Placeholder& entry : table)
        entry = Placeholder{-1, 0, 0, ' ', 4, 0};
    Parse(pattern);
}

void MFormatter::Parse(MTextRef pattern)
{
    const int32_t length = pattern.Length();
    char16_t literal[256];
    int32_t buffered = 0;
    auto flush = [&] {
        if (buffered > 0)
            result.Append(MTextRef(literal, buffered));
        buffered = 0;
    };
    auto add = [&](char16_t c) {
        literal[buffered++] = c;
        literal[buffered] = 0;
        // Flushing at 255 keeps the last element free for the terminating zero.
        if (buffered == 255)
            flush();
    };

    int32_t p = 0;
    while (p < length)
    {
        const char16_t c = pattern[p];
        if (c == u'{' && pattern[p + 1] == u'{')
        {
            add(u'{');
            p += 2;
            continue;
        }
        if (c == u'}')
        {
            // Escape: the next character is literal; a lone '}' at the end is dropped.
            if (p + 1 < length)
                add(pattern[p + 1]);
            p += 2;
            continue;
        }
        if (c != u'{')
        {
            add(c);
            ++p;
            continue;
        }

        ++p;
        const int32_t index = MReadPatternNumber(pattern, p, 3);
        // Indexes beyond the table (possible in patterns read from settings) are parsed and
        // otherwise ignored.
        Placeholder scratch{-1, 0, 0, ' ', 4, 0};
        Placeholder& entry = index >= 0 && index < MaxPlaceholders ? table[index] : scratch;
        if (&entry != &scratch)
        {
            if (index + 1 > count)
                count = index + 1;
            // Text still waiting in literal counts too, since result lags behind until the next
            // flush: in "ab{0}" the position is 0 + 2.
            entry.position = result.Length() + buffered;
            // Adjacent placeholders share a position, so each also notes how many others were
            // already there; Insert uses this order to keep them in pattern sequence.
            for (int32_t other = 0; other < count; ++other)
            {
                if (other != index && table[other].position == entry.position)
                    ++entry.order;
            }
        }
        for (;;)
        {
            if (p >= length)
                RaiseUnterminated();
            const char16_t option = pattern[p++];
            if (option == u'}')
                break;
            switch (option)
            {
            case u' ':
            case u'0':
                entry.fill = char(option);
                // In {0 5} the fill is a space and the width 5, so ArgUnsigned(42) gives three
                // spaces and 42.
                entry.width = int8_t(MReadPatternNumber(pattern, p, 2));
                break;
            case u'.':
                // A negative number wraps in the unsigned byte, -5 becoming 251, which Arg(double)
                // then recognises as above 99.
                entry.precision = uint8_t(MReadPatternNumber(pattern, p, 2));
                break;
            case u'+':
                entry.flags |= FlagPlus;
                break;
            case u'x':
                entry.flags |= FlagHex;
                break;
            default:
                break;
            }
        }
    }
    flush();
}

void MFormatter::Insert(MTextRef text)
{
    if (next >= MaxPlaceholders)
        return;
    const Placeholder e = table[next];
    // An index missing from the pattern has a negative position. Its argument is dropped, yet next
    // still advances, so later arguments keep their own index.
    if (e.position >= 0)
    {
        const int32_t at = e.position < result.Length() ? e.position : result.Length();
        const int32_t added = text.Length();
        result.Replace(at, 0, text);
        for (int32_t i = next + 1; i < count; ++i)
        {
            Placeholder& other = table[i];
            // Moves what lies behind the inserted text. In "{1}{0}" both positions are 0, with
            // order 0 for index 1 and order 1 for index 0. Inserting "A" for index 0 leaves index
            // 1 at 0, so "B" then lands in front and gives "BA".
            if (other.position > e.position || (other.position == e.position && other.order > e.order))
                other.position += added;
        }
    }
    ++next;
}

MFormatter& MFormatter::Arg(MTextRef text)
{
    Insert(text);
    return *this;
}

MFormatter& MFormatter::ArgSigned(int64_t value)
{
    // Tested here as well as in Insert, because the table entry is read before Insert is reached.
    if (next >= MaxPlaceholders)
        return *this;
    const Placeholder& e = table[next];
    const int8_t base = (e.flags & FlagHex) ? 16 : 10;
    MString text = MString::FromInteger(value, base, ClampWidth(e.width), char16_t(e.fill));
    if ((e.flags & FlagPlus) && value > 0)
        text.Replace(0, 0, "+");
    Insert(text);
    return *this;
}

MFormatter& MFormatter::ArgUnsigned(uint64_t value)
{
    if (next >= MaxPlaceholders)
        return *this;
    const Placeholder& e = table[next];
    MString text = UnsignedText(value, (e.flags & FlagHex) ? 16 : 10, ClampWidth(e.width), char16_t(e.fill));
    // The sign goes in front of the padded text and is not counted in the width: 5 with width 3
    // and fill '0' becomes +005. Zero gets no sign.
    if ((e.flags & FlagPlus) && value != 0)
        text.Replace(0, 0, "+");
    Insert(text);
    return *this;
}

MFormatter& MFormatter::Arg(double value)
{
    if (next >= MaxPlaceholders)
        return *this;
    const Placeholder& e = table[next];
    // Two pattern digits give at most 99; a '-' before them gives nothing sensible, read as 0.
    const int8_t precision = e.precision > 99 ? 0 : int8_t(e.precision);
    MString text = MString::FromDouble(value, precision);
    // Values up to 1e-10, zero and negative ones included, get no plus.
    if ((e.flags & FlagPlus) && value > 1e-10)
        text.Replace(0, 0, "+");
    Insert(text);
    return *this;
}

// Takes the formatter's result as it stands, so the arguments must be added before; a placeholder
// that received none leaves no mark in the message.
MException::MException(const MString& context, const MFormatter& formatter, int32_t code)
    : m_context(context), m_message(formatter.result), m_code(code)
{}
