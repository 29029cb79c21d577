// Number texts against the C library in the "C" locale, and again with the process switched
// to a decimal-comma locale, which must change nothing.

#include "TextTestUtil.h"

#include "core/errors/MException.h"
#include "core/text/MString.h"

#include <gtest/gtest.h>

#include <bit>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

using thrumwell::test::Readable;

namespace
{
// Sets a process locale for the scope and restores "C" afterwards.
struct ProcessLocale
{
    // setlocale returns null and leaves the locale as it was when the name is not installed; ok
    // records this so that the caller can skip.
    explicit ProcessLocale(const char* name) : ok(std::setlocale(LC_ALL, name) != nullptr) {}
    // Runs on every way out of the scope, including the early return of a failed ASSERT, so later
    // tests do not inherit the locale.
    ~ProcessLocale() { std::setlocale(LC_ALL, "C"); }
    bool ok;
};

// The text the formatting routine must give, computed with printf in the "C" locale.
std::string Reference(double value, int digits)
{
    // The longest fixed text is a value near 1.8e308 with nine decimals: sign, 309 digits, point
    // and 9 digits make 320 characters, which fits.
    char text[512];
    if (digits == 0)
    {
        const double r = std::nearbyint(value); // default rounding: ties to even
        // NaN fails both comparisons and so takes the same result as a value out of range,
        // -2147483648. The range is tested after rounding, so 2147483647.4 still gives 2147483647.
        // Going through an integer also drops the sign of a negative zero.
        const long long n = (r >= -2147483648.0 && r <= 2147483647.0) ? (long long)r : -2147483648LL;
        std::snprintf(text, sizeof text, "%lld", n);
    }
    else if (digits <= 9)
    {
        // Clearing tiny values removes their minus sign as well: -0.0000001 with two digits gives
        // "0.00", while -0.001 is large enough to stay "-0.00".
        if (std::fabs(value) < 1e-6)
            value = 0.0;
        std::snprintf(text, sizeof text, "%.*f", digits, value);
    }
    else
    {
        // From ten digits on, the count means significant digits rather than decimals, and %g
        // drops trailing zeros: 1234.5678 with 12 gives "1234.5678", and 1e-7 gives "1e-07".
        std::snprintf(text, sizeof text, "%.*g", digits, value);
    }
    return text;
}

struct Sample
{
    double value;
    int digits;
};

// Values from every corner: random bit patterns (NaN, infinities, subnormals included),
// values of display size, exact decimal ties and integers near the 32-bit limits.
std::vector<Sample> Samples(int count)
{
    // A fixed seed gives the same samples in every run, so a reported failure can be repeated.
    std::mt19937_64 random(20240517);
    std::vector<Sample> samples;
    samples.reserve(size_t(count));
    for (int i = 0; i < count; ++i)
    {
        double v = 0;
        switch (i % 5)
        {
        case 0:
            v = std::bit_cast<double>(random());
            break;
        case 1:
            // The shift leaves 53 bits, which the subtraction centres on zero; scaling by 2^-60 to
            // 2^-21 then keeps the magnitude at or below 2^31.
            v = std::ldexp(double(int64_t(random() >> 11)) - double(1LL << 52), int(random() % 40) - 60);
            break;
        case 2:
            // Dividing by a power of two up to 2048 is exact, so real halfway cases occur, such as
            // 5 / 2 = 2.5 with no decimals.
            v = double(int64_t(random() % 2000001) - 1000000) / double(1 << (random() % 12)); // ties
            break;
        case 3:
            v = (double(random() % 20001) - 10000.0) * std::pow(10.0, double(int(random() % 13) - 9));
            break;
        default:
            // The integer part runs from -2^31 to 2^31 inclusive, and adding 0, 0.5 or 1 puts
            // samples on both sides of the upper 32-bit limit.
            v = double(int64_t(random() % 4294967297ULL) - 2147483648LL) + 0.5 * double(random() % 3);
            break;
        }
        // Digits run from 0 to 99, the whole range FromDouble accepts; FromDoubleCases checks that
        // -1 and 100 throw.
        samples.push_back({v, int(random() % 100)});
    }
    return samples;
}

// expected: printf's texts; values: strtod's readings of them, both in the "C" locale.
void CheckAll(const std::vector<Sample>& samples, const std::vector<std::string>& expected,
              const std::vector<double>& values)
{
    int failures = 0;
    // Stops after about ten failures, so that one systematic error does not flood the log with
    // 100000 samples.
    for (size_t i = 0; i < samples.size() && failures < 10; ++i)
    {
        const MString text = MString::FromDouble(samples[i].value, int8_t(samples[i].digits));
        if (Readable(text) != expected[i])
        {
            ++failures;
            ADD_FAILURE() << "value " << std::hexfloat << samples[i].value << " digits " << samples[i].digits
                          << ": got " << Readable(text) << ", printf gives " << expected[i];
        }
        // Reading the text back gives what strtod gives in the "C" locale.
        const double back = text.ToDouble();
        const double reference = values[i];
        if (!(std::isnan(back) && std::isnan(reference)) && back != reference)
        {
            ++failures;
            ADD_FAILURE() << "reading " << expected[i] << " gave " << back;
        }
    }
}
} // namespace

TEST(MNumberText, FromDoubleEqualsCLocalePrintfInAnyProcessLocale)
{
    const std::vector<Sample> samples = Samples(100000);
    std::vector<std::string> expected;
    expected.reserve(samples.size());
    std::vector<double> values;
    for (const Sample& s : samples)
    {
        // Both references are computed before the locale changes, because snprintf and strtod
        // follow the process locale and would themselves write and expect a comma afterwards.
        expected.push_back(Reference(s.value, s.digits));
        values.push_back(std::strtod(expected.back().c_str(), nullptr));
    }
    CheckAll(samples, expected, values);

    // ToDouble of the shortest round-trip text gives the value back exactly.
    for (size_t i = 0; i < 2000; ++i)
    {
        char text[64];
        // Seventeen significant digits are enough to identify every finite double, so reading them
        // back must give exact equality. NaN and infinities are left out of that comparison.
        std::snprintf(text, sizeof text, "%.17g", samples[i].value);
        const double back = MString::FromCString(text).ToDouble();
        if (std::isfinite(samples[i].value))
        {
            ASSERT_EQ(back, samples[i].value) << text;
        }
    }

    // Declared only after the first pass, so that pass runs in "C"; where the locale is missing,
    // the checks above have still been made.
    ProcessLocale german("de_DE.UTF-8");
    if (!german.ok)
        GTEST_SKIP() << "locale de_DE.UTF-8 is not installed (scripts/setup-deps installs it); "
                        "the decimal-comma half was skipped";
    char probe[16];
    // Proves that the switch took effect; without it the second pass could succeed merely by
    // running in "C" again.
    std::snprintf(probe, sizeof probe, "%.1f", 0.5);
    ASSERT_STREQ(probe, "0,5") << "the locale did not switch printf to a decimal comma";
    CheckAll(samples, expected, values);
    EXPECT_EQ(MString("0.5").ToDouble(), 0.5);
    EXPECT_EQ(MString::FromCString("1e3").ToDouble(), 1000.0);
}

TEST(MNumberText, FromDoubleCases)
{
    // 0.125 and 0.375 are exact in binary, so with two decimals they are true ties and go to the
    // even digit: "0.12" and "0.38". A null text means the expected value comes from Reference, as
    // 1e300 is too long to write out.
    const struct
    {
        double value;
        int digits;
        const char* text;
    } cases[] = {
        {2.5, 0, "2"},
        {3.5, 0, "4"},
        {-2.5, 0, "-2"},
        {-0.0000001, 2, "0.00"},
        {-0.001, 2, "-0.00"},
        {1.0 / 3.0, 3, "0.333"},
        {1234.5678, 12, "1234.5678"},
        {1e-7, 12, "1e-07"},
        {3e9, 0, "-2147483648"},
        {std::nan(""), 0, "-2147483648"},
        {2147483647.4, 0, "2147483647"},
        {-2147483648.4, 0, "-2147483648"},
        {0.125, 2, "0.12"},
        {0.375, 2, "0.38"},
        {std::numeric_limits<double>::infinity(), 3, "inf"},
        {-std::numeric_limits<double>::infinity(), 12, "-inf"},
        {1e300, 1, nullptr},
    };
    for (const auto& c : cases)
    {
        const MString text = MString::FromDouble(c.value, int8_t(c.digits));
        const std::string expected = c.text ? c.text : Reference(c.value, c.digits);
        EXPECT_EQ(Readable(text), expected) << c.value << " with " << c.digits;
        // Up to 59 characters stay inside the string object and longer texts use the heap. The
        // 1e300 row covers the heap side with 301 digits, a point and one decimal.
        EXPECT_EQ(text.GetMode(), text.Length() <= 59 ? MString::ModeInline : MString::ModeHeap);
    }
    EXPECT_THROW(MString::FromDouble(1.0, -1), MException);
    EXPECT_THROW(MString::FromDouble(1.0, 100), MException);
}

TEST(MNumberText, FromIntegerCases)
{
    // The width counts digits without the sign, and the fill goes between the two: -42 with width
    // 5 gives "-00042" or "-   42". It is a minimum, so 42 with width 1 is not cut. INT64_MIN
    // needs care because its magnitude, 2^63, does not fit in int64_t.
    const struct
    {
        int64_t value;
        int base;
        int width;
        char16_t fill;
        const char* text;
    } cases[] = {
        {255, 16, 4, u'0', "00FF"},
        {-42, 10, 5, u'0', "-00042"},
        {-42, 10, 5, u' ', "-   42"},
        {0, 10, 0, u' ', "0"},
        {-7, 2, 8, u'0', "-00000111"},
        {42, 10, 1, u'0', "42"},
        {INT64_MAX, 10, 0, u' ', "9223372036854775807"},
        {INT64_MIN, 16, 0, u' ', "-8000000000000000"},
        {5, 3, 62, u'0', nullptr},
    };
    for (const auto& c : cases)
    {
        const MString text = MString::FromInteger(c.value, int8_t(c.base), int8_t(c.width), c.fill);
        // 5 in base 3 is 1 * 3 + 2, written "12"; the width of 62 puts 60 zeros before it.
        const std::string expected = c.text ? c.text : std::string(60, '0') + "12";
        EXPECT_EQ(Readable(text), expected);
    }
    // Together with the cases above, these fix the limits: bases 2 and 16 work while 1 and 17
    // throw, and a width of 62 works while 63 throws.
    EXPECT_THROW(MString::FromInteger(1, 1, 0, u' '), MException);
    EXPECT_THROW(MString::FromInteger(1, 17, 0, u' '), MException);
    EXPECT_THROW(MString::FromInteger(1, 10, 63, u' '), MException);
}

TEST(MNumberText, ShortTextsGetAHeapBlockOnlyBeyondTheirRoom)
{
    const MString24 small = MString24::FromDouble(1.0 / 3.0, 20); // "0.33333333333333331483"
    EXPECT_EQ(small.Length(), 22);
    EXPECT_EQ(small.GetMode(), MString24::ModeInline);
    // Sign, "0." and 30 digits make 33 characters, more than the short string type can hold
    // inline. Thirty digits are also more than the 17 needed to read the same double back.
    const MString24 large = MString24::FromDouble(-1.0 / 3.0, 30);
    EXPECT_GE(large.Length(), 24);
    EXPECT_EQ(large.GetMode(), MString24::ModeHeap);
    EXPECT_EQ(large.ToDouble(), -1.0 / 3.0);
}

TEST(MNumberText, ToDoubleCases)
{
    MString wide = MString::FromCString("3,25");
    MString heap = MString::FromCString("  -12.5e1xyz");
    // Room for 100 characters exceeds the 59 kept inline, so this row reads its number from heap
    // storage.
    heap.Reserve(100);
    // A comma counts as the decimal point, but only once: "1,234,5" stops at the second comma and
    // gives 1.234. Text after the number is ignored, and a text without a number gives 0 rather
    // than an error.
    const struct
    {
        MString text;
        double value;
    } cases[] = {
        {wide, 3.25},
        {MString("0,5"), 0.5},
        {MString(" 12abc"), 12.0},
        {MString("abc"), 0.0},
        {MString(""), 0.0},
        {MString("1,234,5"), 1.234},
        {heap, -125.0},
        {MString("+7"), 7.0},
        {MString(".5"), 0.5},
        {MString("\t\n2"), 2.0},
        {MString("0x10"), 16.0},
        {MString("1e-400"), 0.0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.text.ToDouble(), c.value) << Readable(c.text);
    // A character beyond ASCII ends the number like any other letter.
    const char16_t withAccent[] = u"12\u00E95";
    // The length of 4 includes the 5 after the accent, so a reader that skipped the accent would
    // give 125 instead of 12.
    EXPECT_EQ(MString::FromUTF16(withAccent, 4).ToDouble(), 12.0);
    EXPECT_EQ(MString24("2,75").ToDouble(), 2.75);
}

// Every form the C library reads (blanks, signs, hexadecimal, non-finite words, beyond the range
// of double, denormals) gives what strtod gives in the "C" locale, as a literal and as a 16-bit
// text, bit for bit.
TEST(MNumberText, ToDoubleReadsWhatCLocaleStrtodReads)
{
    // Several rows sit on rounding limits: 9007199254740993 is 2^53 + 1, halfway between two
    // doubles, and goes to the even 9007199254740992; 2.4e-324 is less than half the smallest
    // denormal and becomes 0. Others end early, such as "1e", which reads as 1 because its
    // exponent has no digits.
    const char* const texts[] = {
        "0",
        "-0",
        "+0.0",
        "  +.5e+3",
        "- 1",
        "+-1",
        "-+1",
        "--1",
        "+",
        "-",
        "1e",
        "1e+",
        "2.5E-3x",
        "007",
        "0x",
        "-0x",
        "0xg",
        "0x-1",
        "0X1A",
        "-0x1.8p1",
        "0x.8",
        "0x1p-1080",
        "0x1p99999",
        "1e999",
        "-1e999",
        "1e-400",
        "-1e-400",
        "4.9e-324",
        "2.4e-324",
        "1e-310",
        "1e308",
        "1.7976931348623159e308",
        "inf",
        "-INF",
        "Infinity",
        "infinit",
        "nan",
        "-nan(12)",
        "NaNx",
        "\v\f\r 3",
        "\x01 3",
        ".",
        "-.e1",
        "12345678901234567890123",
        "0.30000000000000004",
        "1.5e2.5",
        "1234.5678",
        "9007199254740992",
        "9007199254740993",
        "-0.0000000000000000000001",
        "0.00000000000000000000001",
        "1.2.3",
        "99.5dB",
        "1234567890123456789.5",
    };
    for (const char* text : texts)
    {
        const double expected = std::strtod(text, nullptr); // the test process runs in "C"
        const double literal = MString::Literal(text).ToDouble();
        const double wide = MString::FromCString(text).ToDouble();
        for (double got : {literal, wide})
        {
            // NaN results are compared only as NaN, since their sign and payload bits may differ;
            // all others are compared by bits, which separates -0 from 0.
            if (std::isnan(expected))
                EXPECT_TRUE(std::isnan(got)) << text;
            else
                EXPECT_EQ(std::bit_cast<uint64_t>(got), std::bit_cast<uint64_t>(expected))
                    << text << ": " << got << ", strtod gives " << expected;
        }
    }
    // Plain decimals of every length up to 20 digits and every point position, as read directly
    // from the characters: bit for bit what strtod reads.
    std::mt19937_64 rng(3);
    for (int32_t i = 0; i < 20000; ++i)
    {
        std::string text = i % 3 == 0 ? "-" : "";
        // With point equal to count the loop never reaches it and the text has no point. Digits 4,
        // 0, 7 give ".407" for point 0, "4.07" for 1 and "407" for 3.
        const int32_t count = 1 + int32_t(rng() % 20), point = int32_t(rng() % uint64_t(count + 1));
        for (int32_t d = 0; d < count; ++d)
            text += (d == point ? "." : "") + std::to_string(rng() % 10);
        const double expected = std::strtod(text.c_str(), nullptr);
        ASSERT_EQ(std::bit_cast<uint64_t>(MString::FromCString(text.c_str()).ToDouble()),
                  std::bit_cast<uint64_t>(expected))
            << text;
    }
    // A text longer than any number goes through a copy on the heap.
    const std::string longText = "  -" + std::string(200, '0') + "1,5e-3";
    EXPECT_EQ(MString::FromCString(longText.c_str()).ToDouble(), -1.5e-3);
}

TEST(MNumberText, NonFiniteTextsStayNonFinite)
{
    // Callers that must reject these can tell them apart from real numbers.
    EXPECT_TRUE(std::isnan(MString("nan").ToDouble()));
    EXPECT_TRUE(std::isnan(MString("-NaN").ToDouble()));
    EXPECT_EQ(MString("inf").ToDouble(), std::numeric_limits<double>::infinity());
    EXPECT_EQ(MString("-Infinity").ToDouble(), -std::numeric_limits<double>::infinity());
    EXPECT_EQ(MString("1e999").ToDouble(), std::numeric_limits<double>::infinity());
}

TEST(MNumberText, RoundToInt32)
{
    EXPECT_EQ(MRoundToInt32(0.5), 0);
    EXPECT_EQ(MRoundToInt32(1.5), 2);
    EXPECT_EQ(MRoundToInt32(-1.5), -2);
    EXPECT_EQ(MRoundToInt32(-0.5), 0);
    // INT32_MIN is both a real result and the answer for values out of range: 2147483647.5 rounds
    // to 2^31, which does not fit, whereas -2147483648.5 is a tie that rounds to the even -2^31,
    // which does.
    EXPECT_EQ(MRoundToInt32(2147483647.5), INT32_MIN);
    EXPECT_EQ(MRoundToInt32(-2147483648.5), INT32_MIN);
    EXPECT_EQ(MRoundToInt32(-2147483648.49), INT32_MIN);
    EXPECT_EQ(MRoundToInt32(-std::numeric_limits<double>::infinity()), INT32_MIN);
}
