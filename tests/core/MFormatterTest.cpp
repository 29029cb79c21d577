// The "{0}" formatter and its reverse, the scanner: case tables from the system's own
// patterns, escapes, unterminated patterns, and scanning back what the formatter wrote.

#include "TextTestUtil.h"

#include "core/errors/MException.h"
#include "core/text/MFormatter.h"
#include "core/text/MScanner.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <tuple>
#include <vector>

using thrumwell::test::Readable;

namespace
{
// Arguments come as a callback because the cases differ in how many they pass and of which types.
// A null expected text stands for the long zero-padded result that the loop builds itself.
struct FormatCase
{
    const char* pattern;
    std::function<void(MFormatter&)> args;
    const char* expected;
};

// Runs the body and returns the text of the MException it throws. The fixed text returned
// otherwise makes a missing throw fail the caller's comparison. Exceptions of other types pass
// through.
std::string Message(const std::function<void()>& body)
{
    try
    {
        body();
    }
    catch (const MException& e)
    {
        return Readable(e.GetMessage());
    }
    return "(no exception)";
}
} // namespace

// Each case pairs a pattern with its arguments, passed in index order whatever their place in the
// text. In "{0}{1}{0}" only the last {0} is filled, hence "BA". A placeholder without an argument
// leaves nothing behind, and surplus arguments are ignored.
TEST(MFormatter, Cases)
{
    // A plus sign in the specification marks positive values only, and zero stays bare, even when
    // it comes from rounding -0.0000001 to two decimals. The width counts digits without the sign,
    // and padding goes between the two: -5 at width 3 gives "-005" or "-  5". Halves that are
    // exact in binary go to the even digit, so 2.5 gives "2" and 3.5 gives "4". A closing brace
    // makes a brace after it literal, so "}{" writes "{" and opens no placeholder.
    const std::vector<FormatCase> cases = {
        {"Module with id {0} has not been found.", [](MFormatter& f) { f.Arg("EQ"); },
         "Module with id EQ has not been found."},
        {"{1} {0}", [](MFormatter& f) { f.Arg("A").Arg("B"); }, "B A"},
        {"{1}{0}", [](MFormatter& f) { f.Arg("A").Arg("B"); }, "BA"},
        {"{0}{1}{0}", [](MFormatter& f) { f.Arg("A").Arg("B"); }, "BA"},
        {"{2}{0}{1}", [](MFormatter& f) { f.Arg("a").Arg("b").Arg("c"); }, "cab"},
        {"{0}{1} ({2+} cents)", [](MFormatter& f) { f.Arg("A").Arg("4").Arg(7); }, "A4 (+7 cents)"},
        {"{0}{1} ({2+} cents)", [](MFormatter& f) { f.Arg("A").Arg("4").Arg(-7); }, "A4 (-7 cents)"},
        {"{0}{1} ({2+} cents)", [](MFormatter& f) { f.Arg("A").Arg("4").Arg(0); }, "A4 (0 cents)"},
        {"{0:02}:{1:02}:{2:02}", [](MFormatter& f) { f.Arg(7).Arg(5).Arg(30); }, "07:05:30"},
        {"{0:03}", [](MFormatter& f) { f.Arg(int64_t(-5)); }, "-005"},
        {"{0 3}", [](MFormatter& f) { f.Arg(-5); }, "-  5"},
        {"{0:04}-{1:02}-{2:02}", [](MFormatter& f) { f.Arg(2024).Arg(5).Arg(17); }, "2024-05-17"},
        {"{+0.2} dB", [](MFormatter& f) { f.Arg(3.14159); }, "+3.14 dB"},
        {"{+0.2} dB", [](MFormatter& f) { f.Arg(0.0); }, "0.00 dB"},
        {"{+0.2} dB", [](MFormatter& f) { f.Arg(-0.0000001); }, "0.00 dB"},
        {"{+0.2} dB", [](MFormatter& f) { f.Arg(-3.14159); }, "-3.14 dB"},
        {"{0.2}%", [](MFormatter& f) { f.Arg(12.345); }, "12.35%"},
        {"{0}", [](MFormatter& f) { f.Arg(0.5); }, "0.5000"},
        {"{0}", [](MFormatter& f) { f.Arg(-12); }, "-12"},
        {"{0.0}", [](MFormatter& f) { f.Arg(2.5); }, "2"},
        {"{0.0}", [](MFormatter& f) { f.Arg(3.5); }, "4"},
        {"{0.12}", [](MFormatter& f) { f.Arg(1234.5678); }, "1234.5678"},
        {"{0;+.02}", [](MFormatter& f) { f.Arg(1.0); }, "+1.00"},
        {"{+0.1}", [](MFormatter& f) { f.Arg(1e-11); }, "0.0"},
        {"{2x;02}{1x;02}{0x;02}", [](MFormatter& f) { f.Arg(255).Arg(10).Arg(1); }, "010AFF"},
        {"{0x}", [](MFormatter& f) { f.Arg(int64_t(-26)); }, "-1A"},
        {"{0x}", [](MFormatter& f) { f.Arg(UINT64_MAX); }, "FFFFFFFFFFFFFFFF"},
        {"{0+}", [](MFormatter& f) { f.Arg(uint32_t(3)); }, "+3"},
        {"{0+}", [](MFormatter& f) { f.Arg(uint32_t(0)); }, "0"},
        {"{0:099}", [](MFormatter& f) { f.Arg(1); }, nullptr}, // width limited to 62
        {"{{0}}", [](MFormatter&) {}, "{0}"},
        {"a}}b}{c", [](MFormatter&) {}, "a}b{c"},
        {"lone}", [](MFormatter&) {}, "lone"},
        {"no placeholders", [](MFormatter&) {}, "no placeholders"},
        {"Window_{0}.winstate", [](MFormatter& f) { f.Arg("x"); }, "Window_x.winstate"},
        {"{0} and {1}", [](MFormatter& f) { f.Arg("only"); }, "only and "},
        {"{40}{0}", [](MFormatter& f) { f.Arg("a").Arg("b"); }, "a"}, // index beyond the table
        {"{0}", [](MFormatter& f) { f.Arg("a").Arg("surplus"); }, "a"},
    };
    for (const FormatCase& c : cases)
    {
        MFormatter f{MTextRef::Narrow(c.pattern, MTextLength(c.pattern))};
        c.args(f);
        // The width of 99 is cut to 62, which leaves 61 zeros in front of the digit 1.
        const std::string expected = c.expected ? c.expected : std::string(61, '0') + "1";
        // No closing call is needed: the result can be read after any number of arguments, even
        // none, as the patterns without placeholders show.
        EXPECT_EQ(Readable(f.result), expected) << "pattern " << c.pattern;
    }
}

TEST(MFormatter, CountAndLongLiteralText)
{
    EXPECT_EQ(MFormatter("plain").GetCount(), 0);
    // The count is the highest index plus one, not the number of placeholders: indexes 3 and 1
    // give 4.
    EXPECT_EQ(MFormatter("{3}{1}").GetCount(), 4);
    // Literal text longer than the 255-character runs keeps every character and position.
    std::string longText(600, 'x');
    // Every seventh character is changed so that a lost, repeated or shifted run shows up.
    // Identical characters would hide a shift.
    for (size_t i = 0; i < longText.size(); i += 7)
        longText[i] = char('a' + i % 26);
    // The second long piece makes {1} depend on a position kept correctly across several runs and
    // the insertion of the first argument.
    const std::string pattern = longText + "{0}" + longText + "{1}";
    MFormatter f{MTextRef::Narrow(pattern.c_str(), int32_t(pattern.size()))};
    f.Arg("A").Arg("B");
    EXPECT_EQ(Readable(f.result), longText + "A" + longText + "B");
}

TEST(MFormatter, UnterminatedPatternsThrow)
{
    // The patterns break off after an index, inside a precision, right after the brace and after a
    // colon. In "{{{" the first two braces are an escaped one, and the third opens a specification
    // that never ends.
    for (const char* pattern : {"abc{0", "{0.2", "{", "x{0:", "{{{"})
    {
        // Starts with a message that cannot match, so the checks after the handler also fail when
        // nothing was thrown.
        MException caught(MString(), "none");
        try
        {
            // The constructor itself must throw, before any argument is passed.
            MFormatter f{MTextRef::Narrow(pattern, MTextLength(pattern))};
            ADD_FAILURE() << pattern << " did not throw";
        }
        catch (const MException& e)
        {
            caught = e;
        }
        EXPECT_EQ(Readable(caught.GetMessage()), "Formatting string ends in an argument specification.")
            << pattern;
        EXPECT_EQ(caught.GetCode(), 0);
        EXPECT_TRUE(caught.GetContext().IsEmpty());
    }
}

TEST(MFormatter, ExceptionTakesTheMessageOfAFormatter)
{
    // The exception lives on the heap so that it outlasts the formatter, which is destroyed with
    // the inner block. The message must therefore not depend on the formatter's storage.
    MException* kept = nullptr;
    {
        MFormatter f("Module with id {0} has not been found.");
        f.Arg(MString::FromCString("Saturator"));
        kept = new MException("Registry", f, MException::InvalidArgument);
    }
    EXPECT_EQ(Readable(kept->GetMessage()), "Module with id Saturator has not been found.");
    EXPECT_EQ(Readable(kept->GetContext()), "Registry");
    EXPECT_EQ(kept->GetCode(), MException::InvalidArgument);
    delete kept;
}

TEST(MFormatter, WideArgumentsStayWide)
{
    const char16_t degree[] = u"\u00B0C";
    MFormatter f("{0} {1}");
    // The length of 2 leaves out the terminating zero. The pattern is narrow and this argument is
    // 16-bit, so the result has to carry both.
    f.Arg(21).Arg(MTextRef(degree, 2));
    EXPECT_EQ(thrumwell::test::U16(f.result), u"21 \u00B0C");
}

TEST(MScanner, Cases)
{
    {
        // The outputs start at -1 so that a field that was never read can be told from one read as
        // 0.
        int32_t w = -1, h = -1;
        MScanner("{0},{1}", "640,480").Get(w).Get(h);
        EXPECT_EQ(w, 640);
        EXPECT_EQ(h, 480);
    }
    {
        int32_t w = -1, h = -1;
        // The source ends before the comma, so the second field is not reached and h keeps its
        // value.
        MScanner("{0},{1}", "640").Get(w).Get(h);
        EXPECT_EQ(w, 640);
        EXPECT_EQ(h, -1);
    }
    {
        int32_t a = 0, b = 0, c = 0, d = 0;
        // Width specifications written for the formatter are accepted when scanning too. The
        // digits after the dot are a field of their own and give 789, not a fraction.
        MScanner("{0:02}:{1:02}:{2:02}.{3}", "12:34:56.789").Get(a).Get(b).Get(c).Get(d);
        EXPECT_EQ(a, 12);
        EXPECT_EQ(b, 34);
        EXPECT_EQ(c, 56);
        EXPECT_EQ(d, 789);
    }
    {
        double ratio = -1;
        // One blank in the pattern matches a run of blanks in the source, but at least one must be
        // there. "1:2.5" therefore fails before the field and counts no match.
        MScanner("1 : {0}", "1  :   2.5").Get(ratio);
        EXPECT_EQ(ratio, 2.5);
        ratio = -1;
        MScanner s("1 : {0}", "1:2.5");
        s.Get(ratio);
        EXPECT_EQ(ratio, -1);
        EXPECT_EQ(s.GetMatched(), 0);
    }
    {
        int32_t a = 0, b = 0, c = 0;
        // Hex digits are read in either case and may carry a sign: -1A is -(16 + 10) = -26.
        MScanner("{0x} {1x} {2x}", "ff FF -1A").Get(a).Get(b).Get(c);
        EXPECT_EQ(a, 255);
        EXPECT_EQ(b, 255);
        EXPECT_EQ(c, -26);
    }
    {
        // Runs of blanks of any kind match, and a field ends at a blank.
        int64_t a = 0, b = 0;
        // The tab and blank run counts as one separator, and the text left after the second field
        // does no harm.
        MScanner("{0} {1}", "12\t\t 34 tail").Get(a).Get(b);
        EXPECT_EQ(a, 12);
        EXPECT_EQ(b, 34);
    }
    {
        // Escaped braces and a placeholder between literals.
        int64_t v = 0;
        // The outer brace pairs are literal braces, so the pattern means an opening brace, field 0
        // and a closing brace.
        MScanner("{{{0}}}", "{42}").Get(v);
        EXPECT_EQ(v, 42);
    }
    {
        double d = 0;
        float f = 0;
        // A comma is read as the decimal sign here, which works because the pattern separates the
        // fields with a semicolon. The second value is beyond the range of a float and becomes
        // infinity.
        MScanner("{0};{1}", "3,25;1e300").Get(d).Get(f);
        EXPECT_EQ(d, 3.25);
        EXPECT_EQ(f, std::numeric_limits<float>::infinity());
    }
    {
        // Overflow wraps in the output's width instead of saturating.
        int8_t small = 0;
        int16_t middle = 0;
        // 300 - 256 leaves 44 and 70000 - 65536 leaves 4464.
        MScanner("{0} {1}", "300 70000").Get(small).Get(middle);
        EXPECT_EQ(small, int8_t(300 - 256));
        EXPECT_EQ(middle, int16_t(70000 - 65536));
    }
    {
        // Complete only when the whole pattern was met, the literals after the last field too.
        const std::tuple<const char*, const char*, bool> cases[] = {
            {"{0} bpm", "90 bpm", true}, {"{0} bpm", "90", false}, {"{0} bpm", "90 ", false},
            {"{0} bpm", "90 bp", false}, {"{0}", "90", true},      {"{0},{1}", "1,2", true},
            {"{0},{1}", "1", false},     {"x{0}", "y1", false}};
        // IsComplete is asked without any Get call, so the answer depends on pattern and source
        // alone and not on how many fields were fetched.
        for (const auto& [pattern, source, complete] : cases)
            EXPECT_EQ(MScanner(MString::FromCString(pattern), MString::FromCString(source)).IsComplete(),
                      complete)
                << pattern << " / " << source;
    }
    {
        // A source that differs at the first literal yields nothing and throws nothing.
        int32_t v = 9;
        MScanner s("x{0}", "y12");
        s.Get(v);
        EXPECT_EQ(v, 9);
    }
}

// Reading a field without digits stores 0 in every width tried here. With a 16-bit or 32-bit
// output it also ends the reading, so later outputs keep their old values. With a 64-bit output
// the scan goes on to the next field.
TEST(MScanner, NarrowReadOfAFieldWithoutDigitsEndsReading)
{
    int32_t a = 5, b = 5;
    int64_t c = 5;
    // The source starts with the separator, so field 0 is empty: a becomes 0, and b and c stay 5
    // although 7 and 8 follow.
    MScanner s("{0},{1},{2}", ",7,8");
    s.Get(a).Get(b).Get(c);
    EXPECT_EQ(a, 0);
    EXPECT_EQ(b, 5);
    EXPECT_EQ(c, 5);

    int64_t wide = 5, after = 0;
    // The same empty field read into 64 bits does not stop the scan, so the 7 is still delivered.
    MScanner("{0},{1}", ",7").Get(wide).Get(after);
    EXPECT_EQ(wide, 0);
    EXPECT_EQ(after, 7);

    int16_t word = 5, later = 5;
    // Letters instead of an empty field have the same effect on a 16-bit output.
    MScanner("{0},{1}", "ab,7").Get(word).Get(later);
    EXPECT_EQ(word, 0);
    EXPECT_EQ(later, 5);
}

TEST(MScanner, UnterminatedPatternThrowsAndHexDigits)
{
    EXPECT_EQ(Message([] { MScanner("{0", "12"); }), "Formatting string ends in an argument specification.");
    EXPECT_EQ(Message([] { MScanner("a{0.2", "a12"); }),
              "Formatting string ends in an argument specification.");
    EXPECT_EQ(HexDigitValue(u'0'), 0);
    EXPECT_EQ(HexDigitValue(u'9'), 9);
    EXPECT_EQ(HexDigitValue(u'A'), 10);
    EXPECT_EQ(HexDigitValue(u'f'), 15);
    // These are mostly the direct neighbours of the accepted ranges: '/' and ':' around the
    // digits, '@' before 'A', and the letters after 'f' and 'F'. The last one is a digit in
    // Unicode but not an ASCII one, and is refused as well.
    for (char16_t bad : {u'g', u'G', u' ', u'/', u':', u'@', u'\u0661'})
        EXPECT_EQ(Message([bad] { HexDigitValue(bad); }), "Invalid character to be converted to a number.");
}

TEST(MScanner, ReadsBackWhatTheFormatterWrote)
{
    // A fixed seed repeats the same values on each run, so a failure can be reproduced.
    std::mt19937_64 random(7);
    for (int i = 0; i < 2000; ++i)
    {
        const int64_t a = int64_t(random());
        const int32_t b = int32_t(random());
        // The shift leaves 31 bits, so the value fits the signed 32-bit output that it is read
        // back into.
        const uint32_t hex = uint32_t(random() >> 33);
        // The shift leaves 53 bits, as many as a double holds exactly. Subtracting 2^52 centres
        // them around zero, and the scale from 2^-40 to 2^39 spreads the sizes.
        const double real =
            std::ldexp(double(int64_t(random() >> 11)) - double(1LL << 52), int(random() % 80) - 40);
        // The field for real asks for a precision of 17 because that value is compared exactly
        // below. The last field writes two decimals and gets a tolerance of half a unit in the
        // second one.
        MFormatter f("{0} x {1:09};{2x;08} {3.17}|{4+.2}");
        const double rounded = std::round(real * 100.0) / 100.0;
        f.Arg(a).Arg(b).Arg(hex).Arg(real).Arg(rounded);
        int64_t a2 = 0;
        int32_t b2 = 0, hex2 = 0;
        double real2 = 0, rounded2 = 0;
        // The scanner takes the very pattern the formatter used, so signs, padding and hex have to
        // be understood in both directions.
        MScanner("{0} x {1:09};{2x;08} {3.17}|{4+.2}", f.result)
            .Get(a2)
            .Get(b2)
            .Get(hex2)
            .Get(real2)
            .Get(rounded2);
        ASSERT_EQ(a2, a) << Readable(f.result);
        ASSERT_EQ(b2, b) << Readable(f.result);
        ASSERT_EQ(uint32_t(hex2), hex) << Readable(f.result);
        ASSERT_EQ(real2, real) << Readable(f.result);
        ASSERT_NEAR(rounded2, rounded, 0.005) << Readable(f.result);
    }
}
