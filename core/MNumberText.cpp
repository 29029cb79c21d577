// Number texts. Settings and presets must read back the same on every machine, so nothing
// here goes through the process locale: formatting uses std::to_chars (the "C" locale's
// digits and rounding) and reading uses strtod_l with a "C" locale object made once.

#include "core/MException.h"
#include "core/MString.h"

#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <locale.h>
#include <string>

namespace
{
locale_t CLocale()
{
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", locale_t(0));
    return locale;
}

[[noreturn]] void RaiseArgument(const char* what)
{
    throw MException(MString(), MString::FromCString(what), MException::InvalidArgument);
}

// Reads the leading number of a NUL-terminated 8-bit text as atof does in the "C" locale.
double ReadNumber(const char* text)
{
    const locale_t locale = CLocale();
    if (locale == locale_t(0))
    {
        // No locale object (out of memory at start-up): from_chars knows no locale either,
        // but skips neither blanks nor a plus sign, and reads no hexadecimal form.
        while (*text == ' ' || (*text >= '\t' && *text <= '\r'))
            ++text;
        if (*text == '+' && text[1] != '-')
            ++text;
        double value = 0;
        const char* end = text + MTextLength(text);
        std::from_chars(text, end, value);
        return value;
    }
    return strtod_l(text, nullptr, locale);
}
} // namespace

int32_t MRoundToInt32(double value)
{
    if (!(value >= -2147483648.5 && value <= 2147483647.5))
        return INT32_MIN;
    // floor and the difference to it are exact in double arithmetic.
    double whole = std::floor(value);
    const double rest = value - whole;
    if (rest > 0.5 || (rest == 0.5 && std::fmod(whole, 2.0) != 0.0))
        whole += 1.0;
    if (whole > 2147483647.0)
        return INT32_MIN;
    return static_cast<int32_t>(whole);
}

template <int N> MStringN<N> MStringN<N>::FromInteger(int64_t value, int8_t base, int8_t width, char16_t fill)
{
    if (base < 2 || base > 16)
        RaiseArgument("Invalid number base.");
    if (width < 0 || width > 62)
        RaiseArgument("Invalid number width.");
    static const char digits[] = "0123456789ABCDEF";
    // 64 binary digits of the most negative value and a sign fit.
    char16_t text[72];
    int32_t at = 72;
    uint64_t magnitude = value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
    do
    {
        text[--at] = char16_t(digits[magnitude % uint64_t(base)]);
        magnitude /= uint64_t(base);
    } while (magnitude != 0);
    while (72 - at < width)
        text[--at] = fill;
    if (value < 0)
        text[--at] = u'-';
    return FromUTF16(text + at, 72 - at);
}

template <int N> MStringN<N> MStringN<N>::FromDouble(double value, int8_t digits)
{
    if (digits < 0 || digits > 99)
        RaiseArgument("Invalid number of digits.");
    if (digits == 0)
        return FromInteger(MRoundToInt32(value), 10, 0, u' ');
    // Fixed notation of the largest double with 9 decimals needs 320 characters.
    char text[400];
    std::to_chars_result written;
    if (digits <= 9)
    {
        if (std::fabs(value) < 1e-6)
            value = 0.0;
        written = std::to_chars(text, text + sizeof text - 1, value, std::chars_format::fixed, digits);
    }
    else
    {
        written = std::to_chars(text, text + sizeof text - 1, value, std::chars_format::general, digits);
    }
    const int32_t length = written.ec == std::errc() ? int32_t(written.ptr - text) : 0;
    text[length] = 0;
    return FromText(MTextRef::Narrow(text, length));
}

template <int N> double MStringN<N>::ToDouble() const
{
    // A literal without a comma is read in place; anything else through an 8-bit copy that
    // ends at the first character beyond ASCII (no number goes on past one).
    if (m_mode == ModeLiteral)
    {
        bool comma = false;
        for (int32_t i = 0; i < m_length && !comma; ++i)
            comma = m_literal[i] == ',';
        if (!comma)
            return ReadNumber(m_literal);
    }
    std::string copy;
    copy.reserve(size_t(m_length));
    for (int32_t i = 0; i < m_length; ++i)
    {
        const char16_t c = (*this)[i];
        if (c == 0 || c > 127)
            break;
        copy.push_back(c == u',' ? '.' : char(c));
    }
    return ReadNumber(copy.c_str());
}

template MStringN<60> MStringN<60>::FromInteger(int64_t, int8_t, int8_t, char16_t);
template MStringN<24> MStringN<24>::FromInteger(int64_t, int8_t, int8_t, char16_t);
template MStringN<4> MStringN<4>::FromInteger(int64_t, int8_t, int8_t, char16_t);
template MStringN<60> MStringN<60>::FromDouble(double, int8_t);
template MStringN<24> MStringN<24>::FromDouble(double, int8_t);
template MStringN<4> MStringN<4>::FromDouble(double, int8_t);
template double MStringN<60>::ToDouble() const;
template double MStringN<24>::ToDouble() const;
template double MStringN<4>::ToDouble() const;
