// Display texts of physical values: every threshold and fixed word, in any process locale.

#include "TextTestUtil.h"

#include "core/text/MUnitText.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

using thrumwell::test::Readable;
using thrumwell::test::U16;

namespace
{
// Every comparison with NaN is false, so it can slip past a test such as "value <= 0" that catches
// zero and negative input. The cases check that it still gets the fixed word or empty text.
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// Holds a call instead of a finished text, so that each pass over the cases formats anew under the
// locale in force at that moment.
struct UnitCase
{
    std::function<MString()> make;
    std::u16string expected;
};

// Both sides go through Readable, so that a mismatch prints legibly. The index is printed because
// a lambda has no name to tell the cases apart.
void CheckCases(const std::vector<UnitCase>& cases)
{
    for (size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(Readable(MTextRef(cases[i].make())),
                  Readable(MTextRef(cases[i].expected.c_str(), int32_t(cases[i].expected.size()))))
            << "case " << i;
}

// The values lie around the points where the form of a text changes. For decibels, 20 * log10(0.5)
// is -6.02 with two decimals, while 20 * log10(10) is 20.0 with one. A level of 0.01 still prints
// as -40.0, but 1e-11, which is -220 dB, prints as -inf.
std::vector<UnitCase> AllCases()
{
    // Notes count twelve per octave from C-1 at 0, so 127 = 10 * 12 + 7 is G9; -1 must round down
    // to B-2, where plain integer division would give octave -1. 445 Hz lies 1200 * log2(445 /
    // 440) = 19.6 cents above A4, hence +20. A pan of 0.004 rounds to 0% but keeps its side.
    return {
        {[] { return FormatDecibel(1.0); }, u"0.00 dB"},
        {[] { return FormatDecibel(0.5); }, u"-6.02 dB"},
        {[] { return FormatDecibel(10.0); }, u"20.0 dB"},
        {[] { return FormatDecibel(0.0); }, u"silence"},
        {[] { return FormatDecibel(-1.0); }, u"silence"},
        {[] { return FormatDecibel(kNaN); }, u"silence"},
        {[] { return FormatDecibelOrMinusInfinity(0.5); }, u"-6.02"},
        {[] { return FormatDecibelOrMinusInfinity(0.01); }, u"-40.0"},
        {[] { return FormatDecibelOrMinusInfinity(1e-11); }, u"-inf"},
        {[] { return FormatFrequency(0.0); }, u"0 Hz"},
        {[] { return FormatFrequency(kNaN); }, u"0 Hz"},
        {[] { return FormatFrequency(0.5); }, u"0.5000 Hz"},
        {[] { return FormatFrequency(5.0); }, u"5.000 Hz"},
        {[] { return FormatFrequency(-50.0); }, u"-50.00 Hz"},
        {[] { return FormatFrequency(440.0); }, u"440.0 Hz"},
        {[] { return FormatFrequency(1000.0); }, u"1000 Hz"},
        {[] { return FormatFrequency(20000.0); }, u"20.0 kHz"},
        {[] { return FormatNoteName(0); }, u"C-1"},
        {[] { return FormatNoteName(69); }, u"A4"},
        {[] { return FormatNoteName(127); }, u"G9"},
        {[] { return FormatNoteName(-1); }, u"B-2"},
        {[] { return FormatNoteOfFrequency(440.0); }, u"A4"},
        {[] { return FormatNoteOfFrequency(261.6256); }, u"C4"},
        {[] { return FormatNoteOfFrequency(8.1758); }, u"C-1"},
        {[] { return FormatNoteOfFrequency(0.0); }, u""},
        {[] { return FormatNoteOfFrequency(kNaN); }, u""},
        {[] { return FormatCents(445.0); }, u"+20 cents"},
        {[] { return FormatCents(440.0); }, u"0 cents"},
        {[] { return FormatCents(439.24); }, u"-3 cents"},
        {[] { return FormatNoteWithCents(445.0); }, u"A4 (+20 cents)"},
        {[] { return FormatNoteWithCents(0.0); }, u""},
        {[] { return FormatPan(0.0); }, u"center"},
        {[] { return FormatPan(0.004); }, u"0% right"},
        {[] { return FormatPan(-0.5); }, u"50% left"},
        {[] { return FormatPan(1.0); }, u"100% right"},
        {[] { return FormatPhase(0.25); }, u"90\u00B0 (25.0%)"},
        {[] { return FormatPhase(0.0); }, u"0\u00B0 (0%)"},
        {[] { return FormatPhase(-0.5); }, u"-180\u00B0 (-50.0%)"},
        {[] { return FormatPercent(0.005); }, u"0.50%"},
        {[] { return FormatPercent(-0.25); }, u"-25.0%"},
        {[] { return FormatSignedPercent(0.25); }, u"+25.0%"},
        {[] { return FormatSignedPercent(0.0); }, u"0.00%"},
        {[] { return FormatSignedPercent(-0.005); }, u"-0.50%"},
        {[] { return FormatMilliseconds(0.25); }, u"250 ms"},
        {[] { return FormatMilliseconds(0.0025); }, u"2.5 ms"},
        {[] { return FormatMilliseconds(0.0005); }, u"0.50 ms"},
        {[] { return FormatMilliseconds(0.00005); }, u"0.050 ms"},
        {[] { return FormatMilliseconds(0.0); }, u"0 ms"},
        {[] { return FormatTimeLabel(0, true); }, u"0 s"},
        {[] { return FormatTimeLabel(2000, true); }, u"2 s"},
        {[] { return FormatTimeLabel(250, true); }, u"250ms"},
        {[] { return FormatTimeLabel(1500, false); }, u"1,5"},
        {[] { return FormatTimeLabel(1050, false); }, u"1,05"},
        {[] { return FormatTimeLabel(1005, false); }, u"1,005"},
    };
}
} // namespace

TEST(MUnitText, Cases)
{
    CheckCases(AllCases());
}

TEST(MUnitText, DecimalCommaLocaleChangesNothing)
{
    // A failed setlocale returns null and leaves the locale as it was, so skipping here needs no
    // reset.
    if (!std::setlocale(LC_ALL, "de_DE.UTF-8"))
        GTEST_SKIP() << "locale de_DE.UTF-8 is not installed; skipped";
    // Under this locale printf writes a decimal comma, so a formatter relying on it would turn the
    // first case into "0,00 dB". The commas in the time labels are expected in both locales.
    CheckCases(AllCases());
    // strtod would stop at the point under this locale and read 1, giving 1000.
    EXPECT_EQ(ParseFrequency("1.5 kHz"), 1500.0);
    // The locale belongs to the whole process; left in place, it would carry over into later
    // tests.
    std::setlocale(LC_ALL, "C");
}

TEST(MUnitText, ParseFrequency)
{
    EXPECT_EQ(ParseFrequency("1,5 kHz"), 1500.0);
    EXPECT_EQ(ParseFrequency("440"), 440.0);
    EXPECT_EQ(ParseFrequency("2.5KHZ"), 2500.0);
    // Text without a number gives 0, which a caller cannot tell from a real "0 Hz".
    EXPECT_EQ(ParseFrequency("Hz"), 0.0);
    // Words for NaN and infinity come through as non-finite values and not as 0, so a caller that
    // needs a usable frequency has to test for them.
    EXPECT_FALSE(std::isfinite(ParseFrequency("nan Hz")));
    EXPECT_FALSE(std::isfinite(ParseFrequency("inf kHz")));
}
