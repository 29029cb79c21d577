#include "params/values/MValue.h"
#include "params/values/MIntegerValues.h"
#include "params/values/MUnitValues.h"

#include "TestTree.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>

namespace
{
const double kValueNaN = std::numeric_limits<double>::quiet_NaN();
const double kValueInf = std::numeric_limits<double>::infinity();

void Real(MRealValue& v, double lo, double hi, double number, const char* format)
{
    v.SetRange(lo, hi);
    v.Number() = number;
    v.format = MString::FromCString(format);
    v.UpdateRange();
}
} // namespace

TEST(MRealValue, NumberPositionTextTable)
{
    struct Case
    {
        const char* format;
        double lo, hi, number;
        const char* text;
        double position;
    } cases[] = {
        {"{0.2}", 0, 1, 0.5, "0.50", 0.5},
        {"{+0.2} dB", -24, 24, 3, "+3.00 dB", 27.0 / 48},
        {"{+0.2} dB", -24, 24, -6, "-6.00 dB", 18.0 / 48},
        {"", 0, 10, 2.5, "2.5000", 0.25},
    };
    for (const Case& c : cases)
    {
        MRealValue v;
        v.SetRange(c.lo, c.hi);
        v.format = MString::FromCString(c.format);
        v.Number() = c.number;
        EXPECT_EQ(Str(v.ValueToText()), c.text) << c.format;
        EXPECT_NEAR(v.GetNormalized(), c.position, 1e-12);
        EXPECT_EQ(Str(v.NormalizedToText(c.position)), c.text);
        EXPECT_NEAR(v.TextToNormalized(MString::FromCString(c.text)), c.position, 1e-12);
        v.Number() = c.lo;
        EXPECT_TRUE(v.SetText(MString::FromCString(c.text)));
        EXPECT_NEAR(v.GetNumber(), c.number, 1e-12);
    }
}

TEST(MRealValue, SettersFollowTheRules)
{
    MRealValue v;
    Real(v, 0, 1, 0.2, "{0.2}");
    // A text without digits does not match the format.
    EXPECT_FALSE(v.SetText("abc"));
    EXPECT_DOUBLE_EQ(v.GetNumber(), 0.2);
    EXPECT_EQ(v.TextToNormalized("abc"), 0);
    // Without a format the same text reads as 0.
    v.format = MString4();
    EXPECT_TRUE(v.SetText("abc"));
    EXPECT_DOUBLE_EQ(v.GetNumber(), 0);
    // Out of range texts are pulled to the nearer end.
    v.SetText("7");
    EXPECT_DOUBLE_EQ(v.GetNumber(), 1);

    v.inc = 0.001;
    v.maxinc = 0.0025;
    v.Number() = 0.5;
    v.StepCoarse(3, 2);
    EXPECT_NEAR(v.GetNumber(), 0.5075, 1e-12);
    v.StepFine(-5);
    EXPECT_NEAR(v.GetNumber(), 0.5025, 1e-12);

    v.stepCount = 5;
    v.Number() = 0.3;
    EXPECT_DOUBLE_EQ(v.GetNormalizedQuantized(), 0.25);
    v.Number() = 0.4;
    EXPECT_DOUBLE_EQ(v.GetNormalizedQuantized(), 0.5);

    // Continuous values step through position 0.
    v.stepCount = 0;
    EXPECT_EQ(Str(v.GetStepText(3)), "0.0000");
    v.SetStep(2);
    EXPECT_EQ(v.GetNumber(), 0);

    // The changed mark is set by setters even when the number stays.
    v.SetChanged(false);
    EXPECT_FALSE(v.SetNormalized(0));
    EXPECT_TRUE(v.IsChanged());
}

TEST(MRealValue, RangeFormAndDefinition)
{
    double field = 0;
    MRealValue bound(MValueBinding<double>::At(&field), 20, 20000);
    EXPECT_EQ(bound.defaultValue, 0);
    EXPECT_EQ(field, 20);
    EXPECT_DOUBLE_EQ(bound.inc, (20000 - 20) * 2.5e-4);
    bound.SetNormalized(1);
    EXPECT_EQ(field, 20000);

    TestTree def;
    def.SetAttribute("min", TextValue("-2"));
    def.SetAttribute("max", DoubleValue(4));
    def.SetAttribute("value", TextValue("1.5"));
    def.SetAttribute("format", TextValue("{0.1} s"));
    def.SetAttribute("id", TextValue("Time"));
    MRealValue v;
    v.ReadDefinition(def.root);
    EXPECT_EQ(v.min, -2);
    EXPECT_EQ(v.max, 4);
    EXPECT_EQ(v.GetNumber(), 1.5);
    EXPECT_EQ(v.defaultValue, 1.5); // "value" without "default"
    EXPECT_EQ(Str(v.ValueToText()), "1.5 s");
    EXPECT_EQ(Str(MString(v.GetKey())), "Time");
    EXPECT_DOUBLE_EQ(v.inc, 6 * 2.5e-4);

    // A non-finite definition number is ignored.
    TestTree bad;
    bad.SetAttribute("max", TextValue("inf"));
    bad.SetAttribute("value", TextValue("nan"));
    v.ReadDefinition(bad.root);
    EXPECT_EQ(v.max, 4);
    EXPECT_EQ(v.GetNumber(), 1.5);
}

TEST(MRealValue, NonFiniteInputIsRefused)
{
    MRealValue v;
    Real(v, -1, 1, 0.25, "{0.2}");
    v.SetDefault(0.5);
    for (const char* text : {"nan", "inf", "-inf", "1e999", "NaN"})
    {
        EXPECT_FALSE(v.SetText(MString::FromCString(text))) << text;
        EXPECT_EQ(v.GetNumber(), 0.25);
    }
    // Words do not match the format (position 0); a number too large keeps the position.
    EXPECT_EQ(v.TextToNormalized("inf"), 0);
    EXPECT_NEAR(v.TextToNormalized("1e999"), v.GetNormalized(), 1e-12);
    v.format = MString4();
    EXPECT_FALSE(v.SetText("inf"));
    EXPECT_NEAR(v.TextToNormalized("1e999"), v.GetNormalized(), 1e-12);
    EXPECT_FALSE(v.SetNormalized(kValueNaN));
    EXPECT_FALSE(v.SetNormalized(kValueInf));
    EXPECT_EQ(v.GetNumber(), 0.25);
    EXPECT_FALSE(v.SetFromSeconds(kValueNaN));
    // A stored non-finite text restores the default.
    v.SetStoredText("nan");
    EXPECT_EQ(v.GetNumber(), 0.5);
    v.Number() = 0.25;
    v.SetStoredText("-inf");
    EXPECT_EQ(v.GetNumber(), 0.5);
    // A NaN written through an outside binding is repaired by Clamp.
    v.Number() = kValueNaN;
    v.Clamp();
    EXPECT_EQ(v.GetNumber(), 0.5);

    MFloatValue f;
    f.SetRange(0, 1);
    EXPECT_FALSE(f.SetText("1e300")); // beyond a 32-bit float
    EXPECT_EQ(f.GetNumber(), 0);
}

TEST(MRealValue, StoreWritesOnlyWhatDiffersFromTheDefault)
{
    MRealValue v;
    Real(v, 0, 1, 0.1, "{0.2}");
    v.SetDefault(0.1 + 1e-11);
    TestTree node;
    v.Store(SaveTo(node));
    EXPECT_EQ(node.Text("value"), "(absent)");
    v.SetDefault(0);
    v.Store(SaveTo(node));
    EXPECT_EQ(node.Text("value"), "0.1");

    MFloatValue f;
    f.Number() = 0.1f;
    TestTree floatNode;
    f.Store(SaveTo(floatNode));
    EXPECT_EQ(floatNode.Text("value"), "0.10000000");

    TestTree empty;
    v.Number() = 0.7;
    v.Store(LoadFrom(empty));
    EXPECT_EQ(v.GetNumber(), 0);
    v.Store(LoadFrom(node));
    EXPECT_EQ(v.GetNumber(), 0.1);
}

TEST(MIntegerValues, RulesOfTheIntegerKinds)
{
    MInt32Value v(MValueBinding<int32_t>::Own(0), 0, 100);
    v.UpdateRange();
    EXPECT_EQ(v.inc, 1);
    EXPECT_EQ(v.maxinc, 10);
    v.max = 100000;
    v.UpdateRange();
    EXPECT_EQ(v.inc, 25);
    EXPECT_EQ(v.maxinc, 250);

    v.inc = 2;
    v.Number() = 50;
    v.StepFine(9);
    EXPECT_EQ(v.GetNumber(), 54);
    v.StepFine(-3);
    EXPECT_EQ(v.GetNumber(), 52);
    EXPECT_FALSE(v.StepFine(0));

    MInt32Value small(MValueBinding<int32_t>::Own(0), 0, 3);
    EXPECT_EQ(small.NormalizedToValue(0.5), 2);
    EXPECT_EQ(small.NormalizedToValue(kValueNaN), 0);
    EXPECT_EQ(small.NormalizedToValue(7), 3);
    EXPECT_EQ(small.GetStepCount(), 4);

    MInt32Value signedValue(MValueBinding<int32_t>::Own(0), -10, 10);
    MInt32Value::MakeSigned(signedValue);
    signedValue.Number() = 3;
    EXPECT_EQ(Str(signedValue.ValueToText()), "+3");
    EXPECT_TRUE(signedValue.SetText("-4"));
    EXPECT_EQ(signedValue.GetNumber(), -4);
    EXPECT_TRUE(signedValue.SetText("+5"));
    EXPECT_EQ(signedValue.GetNumber(), 5);
    EXPECT_FALSE(signedValue.SetText("abc"));
    EXPECT_TRUE(signedValue.SetText("99"));
    EXPECT_EQ(signedValue.GetNumber(), 10);

    MPowerOfTwoValue p(MValueBinding<int32_t>::Own(0), 0, 16);
    struct
    {
        const char* typed;
        int32_t exponent;
        const char* shown;
    } powers[] = {{"1", 0, "1"}, {"7", 2, "4"}, {"-5", 0, "1"}, {"1024", 10, "1024"}, {"1500", 10, "1024"}};
    for (const auto& c : powers)
    {
        p.SetText(MString::FromCString(c.typed));
        EXPECT_EQ(p.GetNumber(), c.exponent) << c.typed;
        EXPECT_EQ(Str(p.ValueToText()), c.shown);
    }
    EXPECT_EQ(Str(p.NormalizedToText(0.5)), "256");

    MBoolValue b;
    struct
    {
        const char* stored;
        int8_t state;
    } bools[] = {{"0", 0}, {"0yes", 0}, {"", 0}, {"1", 1}, {"yes", 1}, {"-", 1}};
    for (const auto& c : bools)
    {
        b.SetStoredText(MString::FromCString(c.stored));
        EXPECT_EQ(b.GetNumber(), c.state) << c.stored;
    }
}

TEST(MListValue, ItemsByPositionNameAndStep)
{
    static const char* const kItems[] = {"Alpha", "Beta", "Gamma"};
    MListValue v(kItems, 3, 0);
    struct
    {
        double position;
        const char* name;
    } cases[] = {{0, "Alpha"}, {0.33, "Alpha"}, {0.34, "Beta"}, {0.5, "Beta"}, {0.67, "Gamma"}, {1, "Gamma"}};
    for (const auto& c : cases)
    {
        v.SetNormalized(c.position);
        EXPECT_EQ(Str(v.ValueToText()), c.name) << c.position;
        EXPECT_EQ(Str(v.NormalizedToText(c.position)), c.name);
    }
    EXPECT_TRUE(v.SetText("beta"));
    EXPECT_EQ(v.GetIndex(), 1);
    EXPECT_DOUBLE_EQ(v.GetNormalized(), 0.5);
    EXPECT_FALSE(v.SetText("Delta"));
    EXPECT_EQ(v.GetIndex(), 1);
    EXPECT_EQ(v.TextToNormalized("GAMMA"), 1);
    // Steps from outside the table stay inside it.
    v.SetStep(7);
    EXPECT_EQ(v.GetIndex(), 2);
    v.SetStep(-3);
    EXPECT_EQ(v.GetIndex(), 0);
    EXPECT_FALSE(v.SetNormalized(kValueNaN));

    // The name is stored, so a reordered table keeps the choice.
    v.SetText("Gamma");
    TestTree node;
    v.Store(SaveTo(node));
    EXPECT_EQ(node.Text("value"), "Gamma");
    static const char* const kReordered[] = {"Gamma", "Alpha", "Beta"};
    MListValue w(kReordered, 3, 1);
    w.Store(LoadFrom(node));
    EXPECT_EQ(w.GetIndex(), 0);

    // Positions on a band boundary belong to the band above: index floor(count x position).
    static const char* const kFour[] = {"A", "B", "C", "D"};
    MListValue two(kItems, 2, 0);
    MListValue four(kFour, 4, 0);
    const struct
    {
        MListValue& list;
        double position;
        int32_t index;
    } boundaries[] = {{two, 0.5, 1},    {two, 0.4999, 0},  {four, 0.25, 1}, {four, 0.5, 2},
                      {four, 0.75, 3},  {four, 0.7499, 2}, {four, 1, 3},    {four, 1.5, 3},
                      {four, -0.25, 0}, {v, 1.0 / 3, 1},   {v, 2.0 / 3, 2}};
    for (const auto& c : boundaries)
        EXPECT_EQ(c.list.IndexOfPosition(c.position), c.index)
            << c.list.GetItemCount() << " at " << c.position;

    MListValue one(kItems, 1, 0);
    EXPECT_EQ(one.GetNormalized(), 0);
    MListValue none(nullptr, 0, 2);
    EXPECT_EQ(none.GetIndex(), 0);
    EXPECT_EQ(Str(none.NormalizedToText(0.7)), "");
}

TEST(MUnitValues, ExamplesOfTheKinds)
{
    MPercentValue percent(MValueBinding<double>::Own(0), 0, 1);
    EXPECT_TRUE(percent.SetText("50"));
    EXPECT_DOUBLE_EQ(percent.GetNumber(), 0.5);
    percent.SetText("20");
    EXPECT_TRUE(percent.SetText("50%"));
    EXPECT_DOUBLE_EQ(percent.GetNumber(), 0.5);
    EXPECT_EQ(Str(percent.ValueToText()), "50.0%");

    MTimeValue time(MValueBinding<double>::Own(0), 0, 2);
    EXPECT_DOUBLE_EQ(time.NormalizedToValue(0.5), 0.125);
    EXPECT_EQ(Str(time.NormalizedToText(0.5)), "125 ms");
    EXPECT_TRUE(time.SetText("250"));
    EXPECT_DOUBLE_EQ(time.GetNumber(), 0.25);
    EXPECT_TRUE(time.SetFromSeconds(0));
    EXPECT_EQ(time.GetNumber(), 0);

    MLogValue freq(MValueBinding<double>::Own(0), 20, 20000);
    EXPECT_NEAR(freq.NormalizedToValue(0.5), 632.4555, 1e-3);
    EXPECT_NEAR(freq.ValueToNormalized(632.4555320336759), 0.5, 1e-12);
    for (const char* text : {"1 kHz", "1 KHZ", "1khz", "1000"})
    {
        freq.Number() = 20;
        EXPECT_TRUE(freq.SetText(MString::FromCString(text)));
        EXPECT_DOUBLE_EQ(freq.GetNumber(), 1000) << text;
    }
    EXPECT_FALSE(freq.SetFromSeconds(0));
    EXPECT_TRUE(freq.SetFromSeconds(0.01));
    EXPECT_NEAR(freq.GetNumber(), 100, 1e-9);

    MFrequencyMinTextValue minText(MValueBinding<double>::Own(20), 20, 20000);
    minText.minText.text = "Off";
    EXPECT_EQ(Str(minText.ValueToText()), "Off");
    EXPECT_EQ(Str(minText.NormalizedToText(0)), "Off");
    EXPECT_EQ(minText.TextToNormalized("off"), 0);
    MFrequencyMaxTextValue maxText(MValueBinding<double>::Own(20), 20, 20000);
    maxText.maxText.text = "Off";
    EXPECT_EQ(Str(maxText.NormalizedToText(1)), "Off");
    EXPECT_EQ(maxText.TextToNormalized("Off"), 1);

    MCompressionRatioValue ratio(MValueBinding<double>::Own(1), 0, 20);
    EXPECT_EQ(Str(ratio.NormalizedToText(1)), "Infinity");
    EXPECT_EQ(Str(ratio.ValueToText()), "1.00 : 1");
    ratio.Number() = 4;
    EXPECT_EQ(Str(ratio.ValueToText()), "4.00 : 1");
    ratio.Number() = 0.5;
    EXPECT_EQ(Str(ratio.ValueToText()), "1 : 1.50");
    EXPECT_TRUE(ratio.SetText("1 : 1.25"));
    EXPECT_DOUBLE_EQ(ratio.GetNumber(), 0.75);
    EXPECT_EQ(ratio.TextToNormalized("Infinity"), 1);

    MSignedRealValue pitch(MValueBinding<double>::Own(0), -12, 12);
    EXPECT_EQ(Str(pitch.ValueToText()), "0");
    pitch.Number() = 1.5;
    EXPECT_EQ(Str(pitch.ValueToText()), "+1.50");
    pitch.Number() = -1.5;
    EXPECT_EQ(Str(pitch.ValueToText()), "-1.50");
    EXPECT_DOUBLE_EQ(pitch.GetCentreNormalized(), 0.5);

    MSquareGainValue gain(MValueBinding<double>::Own(1), 0, 2);
    EXPECT_EQ(Str(gain.ValueToText()), "0.00 dB");
    EXPECT_TRUE(gain.SetText("-6"));
    EXPECT_NEAR(gain.GetNumber() * gain.GetNumber(), std::pow(10.0, -6.0 / 20), 1e-12);

    MCurvedPercentValue curved(MValueBinding<double>::Own(0), 0, 1);
    EXPECT_DOUBLE_EQ(curved.NormalizedToValue(0.5), 0.25);
    MRealMaxTextValue maxReal(MValueBinding<double>::Own(0), 0, 1);
    EXPECT_DOUBLE_EQ(maxReal.NormalizedToValue(0.5), 0.0625);
}

// text(parse(text)) is the same text, and parse(text(x)) lands where the text shows, for
// every kind over its whole range.
TEST(MUnitValues, TextsRoundTripOverTheRange)
{
    std::vector<std::unique_ptr<MRealValue>> kinds;
    kinds.push_back(std::make_unique<MRealValue>(MValueBinding<double>::Own(0), -5, 5));
    auto db = std::make_unique<MRealValue>(MValueBinding<double>::Own(0), -24, 24);
    MRealValue::MakeDecibel(*db);
    kinds.push_back(std::move(db));
    kinds.push_back(std::make_unique<MPercentValue>(MValueBinding<double>::Own(0), 0, 1));
    kinds.push_back(std::make_unique<MCurvedPercentValue>(MValueBinding<double>::Own(0), 0, 2));
    kinds.push_back(std::make_unique<MPanValue>(MValueBinding<double>::Own(0), -1, 1));
    kinds.push_back(std::make_unique<MTimeValue>(MValueBinding<double>::Own(0), 0, 2));
    auto tmin = std::make_unique<MTimeMinTextValue>(MValueBinding<double>::Own(0), 0, 1);
    tmin->minText.text = "Off";
    kinds.push_back(std::move(tmin));
    kinds.push_back(std::make_unique<MLinearTimeValue>(MValueBinding<double>::Own(0), 0, 1));
    kinds.push_back(std::make_unique<MLogValue>(MValueBinding<double>::Own(0), 20, 20000));
    kinds.push_back(std::make_unique<MLinearFrequencyValue>(MValueBinding<double>::Own(0), 20, 20000));
    auto fmax = std::make_unique<MFrequencyMaxTextValue>(MValueBinding<double>::Own(0), 20, 20000);
    fmax->maxText.text = "Off";
    kinds.push_back(std::move(fmax));
    kinds.push_back(std::make_unique<MCompressionRatioValue>(MValueBinding<double>::Own(1), 0, 20));
    kinds.push_back(std::make_unique<MSignedRealValue>(MValueBinding<double>::Own(0), -12, 12));
    kinds.push_back(std::make_unique<MSquareGainValue>(MValueBinding<double>::Own(1), 0.01, 2));

    for (size_t k = 0; k < kinds.size(); ++k)
    {
        MRealValue& v = *kinds[k];
        const double span = v.max - v.min;
        for (int i = 0; i <= 200; ++i)
        {
            const double x = i / 200.0;
            const double number = v.NormalizedToValue(x);
            const MString text = v.NormalizedToText(x);
            // The number a text reads back as lies within the text's display rounding.
            const double back = v.TextToNormalized(text);
            EXPECT_NEAR(v.NormalizedToValue(back), number, 0.006 * std::fabs(number) + 3e-3 * span)
                << "kind " << k << " " << Str(text);
            // After one reading the text is stable: reading and showing again changes nothing.
            const MString shown = v.NormalizedToText(back);
            EXPECT_EQ(Str(v.NormalizedToText(v.TextToNormalized(shown))), Str(shown)) << "kind " << k;
            // Typing the text sets the same number as the position it reads back as.
            v.SetText(text);
            EXPECT_NEAR(v.GetNumber(), v.NormalizedToValue(back), 1e-9 * (1 + std::fabs(number)))
                << "kind " << k;
            const MString typed = v.ValueToText();
            v.SetText(typed);
            EXPECT_EQ(Str(v.ValueToText()), Str(typed)) << "kind " << k;
        }
    }
}
