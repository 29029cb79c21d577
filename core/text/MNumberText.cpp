// Number texts. Settings and presets must read back the same on every machine, so nothing
// here goes through the process locale: formatting uses std::to_chars (the "C" locale's
// digits and rounding) and reading uses std::from_chars (strtod_l with a "C" locale object made
// once only for numbers beyond the range of double).

#include "core/errors/MException.h"
#include "core/text/MString.h"

#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <cstring>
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

bool IsBlank(char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// A number beyond the range of double, whose value from_chars leaves alone: what strtod gives
// (an infinity, a zero or the nearest denormal, with the sign).
double ReadOutOfRange(const char* text, const char* end)
{
    const std::string number(text, end);
    const locale_t locale = CLocale();
    if (locale != locale_t(0))
        return strtod_l(number.c_str(), nullptr, locale);
    // No locale object (out of memory at start-up): long double's wider range tells.
    long double wide = 0;
    std::from_chars(number.data() + (number[0] == '+'), number.data() + number.size(), wide);
    return double(wide);
}

// Reads the leading number of [text, end) as strtod does in the "C" locale: blanks and one
// sign before it, decimal or "0x" hexadecimal digits, "inf", "infinity" and "nan" in any case;
// no number gives 0. from_chars reads the digits (it knows no locale), but takes no blanks, no
// plus sign and no "0x", so those are ours.
double ReadNumber(const char* text, const char* end)
{
    while (text < end && IsBlank(*text))
        ++text;
    const char* number = text;
    const bool negative = text < end && *text == '-';
    if (text < end && (*text == '+' || *text == '-'))
        ++text;
    if (text == end || *text == '+' || *text == '-')
        return 0.0; // from_chars would take a second sign
    double value = 0.0;
    std::from_chars_result read;
    if (end - text > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X') && text[2] != '+' &&
        text[2] != '-')
    {
        read = std::from_chars(text + 2, end, value, std::chars_format::hex);
        if (read.ec == std::errc::invalid_argument)
            read = std::from_chars(text, text + 1, value); // "0x" without digits is the 0
    }
    else
    {
        read = std::from_chars(text, end, value);
    }
    if (read.ec == std::errc::invalid_argument)
        return 0.0;
    if (read.ec == std::errc::result_out_of_range)
        return ReadOutOfRange(number, read.ptr);
    return negative ? -value : value;
}
// Powers of ten a double holds exactly.
constexpr double kExactPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                        1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                        1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// The plain decimals that displays and settings hold, read straight from the text's own
// characters: blanks, one sign, digits with at most one point (a comma counts as one), ended by
// anything that cannot continue a number. With at most 2^53 as the digits' integer and at most
// 22 decimals, one division of two exact doubles rounds as strtod does. Anything else (an
// exponent, hexadecimal, "inf" and "nan", longer digit strings) is left to ReadNumber: false.
template <typename Char> bool ReadPlainDecimal(const Char* text, int32_t length, double& value)
{
    int32_t i = 0;
    while (i < length && text[i] < 128 && IsBlank(char(text[i])))
        ++i;
    const bool negative = i < length && text[i] == '-';
    if (i < length && (text[i] == '+' || text[i] == '-'))
        ++i;
    uint64_t digits = 0;
    int32_t significant = 0, decimals = 0;
    bool point = false, any = false;
    for (; i < length; ++i)
    {
        const uint32_t c = uint32_t(text[i]);
        if (c - '0' < 10)
        {
            any = true;
            if (digits != 0 || c != '0')
                ++significant;
            if (significant > 19)
                return false;
            digits = digits * 10 + (c - '0');
            decimals += point;
        }
        else if ((c == '.' || c == ',') && !point)
            point = true;
        else
            break;
    }
    if (!any || decimals > 22 || digits > (uint64_t(1) << 53))
        return false;
    if (i < length && (text[i] == 'e' || text[i] == 'E' || text[i] == 'x' || text[i] == 'X'))
        return false;
    const double magnitude = double(digits) / kExactPowersOfTen[decimals];
    value = negative ? -magnitude : magnitude;
    return true;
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
    // Plain decimals are read from the characters where they are; a literal without a comma
    // through ReadNumber in place; anything else through an 8-bit copy (commas as points) that
    // ends at the first character beyond ASCII (no number goes on past one).
    double plain = 0;
    if (m_mode == ModeLiteral
            ? ReadPlainDecimal(reinterpret_cast<const unsigned char*>(m_literal), m_length, plain)
            : ReadPlainDecimal(Chars(), m_length, plain))
        return plain;
    if (m_mode == ModeLiteral && !std::memchr(m_literal, ',', size_t(m_length)))
        return ReadNumber(m_literal, m_literal + m_length);
    char small[64];
    std::string large;
    char* copy = small;
    if (m_length > int32_t(sizeof small))
    {
        large.resize(size_t(m_length));
        copy = large.data();
    }
    // Locals only in the loop: the char stores could alias anything else.
    const auto take = [copy, count = m_length](const auto* chars) {
        int32_t length = 0;
        for (; length < count; ++length)
        {
            const char16_t c = chars[length];
            if (c == 0 || c > 127)
                break;
            copy[length] = c == u',' ? '.' : char(c);
        }
        return length;
    };
    const int32_t length =
        m_mode == ModeLiteral ? take(reinterpret_cast<const unsigned char*>(m_literal)) : take(Chars());
    return ReadNumber(copy, copy + length);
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
