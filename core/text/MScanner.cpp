/*
 * Takes a source text apart along a pattern and hands its fields out as numbers. The constructor
 * runs Match, which stores the raw text and hexadecimal flag of each field under its placeholder
 * index and counts the placeholders it meets in matched. The Get calls then convert the fields in
 * index order, whatever their order in the pattern, sharing the cursor next. A Get with no field
 * left leaves its output unchanged, so callers can preset defaults.
 */
#include "core/text/MScanner.h"

#include "core/errors/MException.h"
#include "core/text/MFormatter.h"

#include <cfloat>
#include <cmath>
#include <limits>
#include <type_traits>

namespace
{
bool IsBlank(char16_t c)
{
    return c <= 32;
}

// The value of c as a digit of the base (10 or 16), else -1.
int32_t DigitOf(char16_t c, bool hex)
{
    if (c >= u'0' && c <= u'9')
        return c - u'0';
    if (hex)
    {
        if (c >= u'A' && c <= u'F')
            return c - u'A' + 10;
        if (c >= u'a' && c <= u'f')
            return c - u'a' + 10;
    }
    return -1;
}
} // namespace

// Takes both letter cases, so 'f' and 'F' give 15; any other character throws instead of returning
// the -1 that DigitOf uses to end a number.
int32_t HexDigitValue(char16_t c)
{
    const int32_t value = DigitOf(c, true);
    if (value < 0)
        throw MException(MString(), "Invalid character to be converted to a number.", MException::General);
    return value;
}

MScanner::MScanner(MTextRef pattern, MTextRef source) : source(MString::FromText(source))
{
    Match(pattern);
}

void MScanner::Match(MTextRef pattern)
{
    const MTextRef text(source);
    const int32_t plength = pattern.Length();
    const int32_t slength = text.Length();
    int32_t p = 0;
    int32_t s = 0;
    // Stops at the first mismatch or when either text runs out; fields stored up to then remain
    // available to Get.
    while (p < plength && s < slength)
    {
        char16_t c = pattern[p];
        if (c == u'{' && pattern[p + 1] == u'{')
        {
            if (text[s] != u'{')
                break;
            p += 2;
            s += 1;
            continue;
        }
        if (c == u'{')
        {
            ++p;
            const int32_t index = MReadPatternNumber(pattern, p, 3);
            // Counted even when the index does not fit the table, which is why the Get calls test
            // next against MaxFields as well as matched.
            ++matched;
            uint8_t flags = 0;
            for (;;)
            {
                if (p >= plength)
                    throw MException(MString(), "Formatting string ends in an argument specification.",
                                     MException::General);
                const char16_t option = pattern[p++];
                if (option == u'}')
                    break;
                // Width and precision matter for output only; here their digits are read just to
                // step over them. In "{0:02}" the ':' is ignored, '0' is the option and "2" is
                // skipped.
                if (option == u' ' || option == u'0' || option == u'.')
                    MReadPatternNumber(pattern, p, 2);
                else if (option == u'x')
                    flags |= FlagHex;
            }
            // The pattern character right after the placeholder ends the field. For "{0}:{1}" and
            // "12:34" field 0 stops at ':' and holds "12"; the ':' is not consumed here but
            // matched as a literal in the next pass.
            const char16_t delimiter = pattern[p];
            const bool toBlank = IsBlank(delimiter);
            const int32_t start = s;
            while (s < slength && !(toBlank ? IsBlank(text[s]) : text[s] == delimiter))
                ++s;
            // Indexes beyond the table (patterns read from settings) consume their field only.
            if (index >= 0 && index < MaxFields)
            {
                fields[index].text = source.Mid(start, s - start);
                fields[index].flags = flags;
            }
            continue;
        }
        if (c == u'}')
        {
            // The next pattern character is taken literally; a lone '}' at the end stops.
            if (p + 1 >= plength)
                break;
            // An escaped '{' is compared here as a plain character and so does not open a
            // placeholder. An escaped blank falls through to the blank rule below.
            c = pattern[++p];
            if (!IsBlank(c))
            {
                if (text[s] != c)
                    break;
                ++p;
                ++s;
                continue;
            }
        }
        // A run of blanks in the pattern matches a run of any length in the source, but at least
        // one must be there. Control characters such as tabs and line feeds count as blanks.
        if (IsBlank(c))
        {
            if (!IsBlank(text[s]))
                break;
            while (p < plength && IsBlank(pattern[p]))
                ++p;
            while (s < slength && IsBlank(text[s]))
                ++s;
            if (s >= slength)
                break;
            continue;
        }
        if (text[s] != c)
            break;
        ++p;
        ++s;
    }
    // Tells whether the whole pattern was used up; source text left over behind it does not
    // matter.
    complete = p >= plength;
}

// Converts the field at next and returns false, with value untouched, when there is none. The
// narrow flag selects the stricter rule for fields that do not start with a number.
template <typename T> bool MScanner::GetInteger(T& value, bool narrow)
{
    if (next >= matched || next >= MaxFields)
        return false;
    const Field& field = fields[next];
    const MTextRef text(field.text);
    const bool hex = (field.flags & FlagHex) != 0;
    int32_t i = 0;
    const bool negative = text[0] == u'-';
    if (narrow && !negative && DigitOf(text[0], hex) < 0)
    {
        // Neither a number nor a sign: the value is 0 and reading ends here.
        value = 0;
        // Lowering matched to next makes every later Get find no field, of whatever type. Reading
        // "12,x,7" with "{0},{1},{2}" into three int32_t gives 12 and 0 and leaves the third as it
        // was.
        matched = next;
        return true;
    }
    if (negative)
        ++i;
    // Accumulate without sign in the output's width so overflow wraps instead of being
    // undefined.
    using U = std::make_unsigned_t<T>;
    U accumulated = 0;
    const U base = hex ? 16 : 10;
    // Stops at the first character that is no digit of the base: "12ab" gives 12 in decimal and
    // 4779 in hexadecimal. Too large values wrap, so "200" read into an int8_t gives -56.
    for (int32_t digit; (digit = DigitOf(text[i], hex)) >= 0; ++i)
        accumulated = U(accumulated * base + U(digit));
    if (negative)
        accumulated = U(U(0) - accumulated);
    value = static_cast<T>(accumulated);
    ++next;
    return true;
}

MScanner& MScanner::Get(int64_t& value)
{
    // Without the narrow rule a field such as "x" reads as 0 and the next Get goes on with the
    // following field.
    GetInteger(value, false);
    return *this;
}

MScanner& MScanner::Get(int32_t& value)
{
    GetInteger(value, true);
    return *this;
}

MScanner& MScanner::Get(int16_t& value)
{
    GetInteger(value, true);
    return *this;
}

MScanner& MScanner::Get(int8_t& value)
{
    GetInteger(value, true);
    return *this;
}

MScanner& MScanner::Get(double& value)
{
    if (next < matched && next < MaxFields)
    {
        value = fields[next].text.ToDouble();
        ++next;
    }
    return *this;
}

MScanner& MScanner::Get(float& value)
{
    double wide = value;
    // The double overload reports a missing field only by leaving next where it was; comparing the
    // two keeps value untouched in that case.
    const int32_t before = next;
    Get(wide);
    if (next != before)
    {
        // Out-of-range narrowing is undefined; saturate to infinity as the hardware does.
        if (wide > FLT_MAX)
            value = std::numeric_limits<float>::infinity();
        else if (wide < -FLT_MAX)
            value = -std::numeric_limits<float>::infinity();
        else
            value = static_cast<float>(wide);
    }
    return *this;
}
