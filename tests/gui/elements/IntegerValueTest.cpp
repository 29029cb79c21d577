// The 64-bit and 16-bit integer values: parsing that saturates, clamping before narrowing,
// steps, positions and the step count of wide ranges.

#include "gui/elements/values/MWideIntegerValues.h"
#include "storage/settings/MXMLItem.h"

#include <gtest/gtest.h>

#include <limits>

namespace
{
constexpr int64_t kMax64 = std::numeric_limits<int64_t>::max();
constexpr int64_t kMin64 = std::numeric_limits<int64_t>::min();

template <class V> void Define(V& v, std::initializer_list<std::pair<const char*, const char*>> keys)
{
    MXMLItem node(MString("value"));
    for (const auto& [k, text] : keys)
        node.SetAttributeText(MXMLKey(MString::FromCString(k)), MString::FromCString(text));
    v.ReadDefinition(node);
}
} // namespace

TEST(IntegerValues, PlainTextParsesAndSaturates)
{
    struct Case
    {
        const char* text;
        int64_t wide;
        int64_t narrow;
    };
    const Case cases[] = {
        {"-12abc", -12, -12},
        {"abc", 0, 0},
        {"+5", 0, 0},
        {" 5", 0, 0},
        {"-", 0, 0},
        {"", 0, 0},
        {"0x10", 0, 0},
        {"32767", 32767, 32767},
        {"32768", 32768, 32767},
        {"-32768", -32768, -32768},
        {"-32769", -32769, -32768},
        {"9223372036854775807", kMax64, 32767},
        {"9223372036854775808", kMax64, 32767},
        {"-9223372036854775808", kMin64, -32768},
        {"-9223372036854775809", kMin64, -32768},
        {"99999999999999999999999", kMax64, 32767},
    };
    for (const Case& c : cases)
    {
        const MString text = MString::FromCString(c.text);
        EXPECT_EQ(MInt64Value::ParsePlain(text), c.wide) << c.text;
        EXPECT_EQ(MInt16Value::ParsePlain(text), c.narrow) << c.text;
    }

    // Stored texts go through the same parse, then into the range.
    MInt16Value v16;
    Define(v16, {{"min", "-32768"}, {"max", "32767"}});
    v16.SetStoredText(MString("40000"));
    EXPECT_EQ(v16.GetNumber(), 32767);
    v16.SetStoredText(MString("-70000"));
    EXPECT_EQ(v16.GetNumber(), -32768);
    MInt64Value v64;
    Define(v64, {{"min", "-9223372036854775808"}, {"max", "9223372036854775807"}});
    v64.SetStoredText(MString("12345678901234567890"));
    EXPECT_EQ(v64.GetNumber(), kMax64);
    EXPECT_EQ(v64.GetStoredText(), MString("9223372036854775807"));
}

TEST(IntegerValues, StepsClampBeforeNarrowingAndNeverWrap)
{
    // A 16-bit value at its top stepped up stays at the top (a wrap would give -32768).
    MInt16Value v16;
    Define(v16,
           {{"min", "-32768"}, {"max", "32767"}, {"value", "32767"}, {"inc", "1000"}, {"maxinc", "30000"}});
    EXPECT_FALSE(v16.StepCoarse(1, 0));
    EXPECT_EQ(v16.GetNumber(), 32767);
    EXPECT_FALSE(v16.StepCoarse(3, 5)); // 30000 three times
    EXPECT_EQ(v16.GetNumber(), 32767);
    EXPECT_TRUE(v16.StepFine(-4000)); // 1000 x 1000 down
    EXPECT_EQ(v16.GetNumber(), -32768);
    EXPECT_TRUE(v16.SetNumber(100000));
    EXPECT_EQ(v16.GetNumber(), 32767);

    MInt64Value v64;
    Define(
        v64,
        {{"min", "-9223372036854775808"}, {"max", "9223372036854775807"}, {"value", "9223372036854775000"}});
    EXPECT_TRUE(v64.StepCoarse(1, 31));
    EXPECT_EQ(v64.GetNumber(), kMax64);
    EXPECT_FALSE(v64.StepFine(2147483647));
    EXPECT_EQ(v64.GetNumber(), kMax64);
    EXPECT_TRUE(v64.StepCoarse(-2147483647, 31));
    EXPECT_EQ(v64.GetNumber(), kMin64);
    EXPECT_TRUE(v64.SetNormalized(1.0));
    EXPECT_EQ(v64.GetNumber(), kMax64);
    EXPECT_TRUE(v64.SetNormalized(0.0));
    EXPECT_EQ(v64.GetNumber(), kMin64);
    EXPECT_EQ(v64.NormalizedToText(1.0), MString("9223372036854775807"));
    EXPECT_EQ(v64.NormalizedToText(2.0), MString("9223372036854775807"));
}

TEST(IntegerValues, StepCountIsNeverZeroNorNegative)
{
    struct Case
    {
        const char* min;
        const char* max;
        int32_t steps;
    };
    const Case cases[] = {
        {"0", "1", 2},
        {"5", "5", 1},
        {"0", "4294967295", 2147483647}, // 2^32 steps: a 32-bit count would be 0
        {"-9223372036854775808", "9223372036854775807", 2147483647},
        {"0", "2147483646", 2147483647},
        {"10", "0", 1}, // min above max
    };
    for (const Case& c : cases)
    {
        MInt64Value v;
        Define(v, {{"min", c.min}, {"max", c.max}});
        EXPECT_EQ(v.GetStepCount(), c.steps) << c.min << ".." << c.max;
        // The item texts divide by the step count: they must stay defined.
        EXPECT_FALSE(v.GetStepText(0).IsEmpty());
    }
    MInt16Value v16;
    Define(v16, {{"min", "-32768"}, {"max", "32767"}});
    EXPECT_EQ(v16.GetStepCount(), 65536);
}

TEST(IntegerValues, DefinitionStepsFormatsAndPositions)
{
    MInt64Value v;
    Define(v, {{"max", "100000"}});
    EXPECT_EQ(v.inc, 25);
    EXPECT_EQ(v.maxinc, 250);
    Define(v, {{"max", "100"}, {"inc", "1"}, {"maxinc", "10"}});
    EXPECT_EQ(v.inc, 1);
    EXPECT_EQ(v.maxinc, 10);
    v.Number() = 0;
    v.StepCoarse(1, 3);
    EXPECT_EQ(v.GetNumber(), 8);
    v.StepCoarse(1, 4);
    EXPECT_EQ(v.GetNumber(), 18); // maxinc caps 16 at 10
    v.Number() = 50;
    const std::pair<int32_t, int64_t> quarters[] = {{7, 51}, {8, 53}, {-3, 52}, {0, 52}};
    for (const auto& [n, expected] : quarters)
    {
        v.StepFine(n);
        EXPECT_EQ(v.GetNumber(), expected) << n;
    }
    // "inc" without "maxinc" lifts maxinc to inc.
    Define(v, {{"max", "100"}, {"inc", "40"}});
    EXPECT_EQ(v.maxinc, 40);

    MInt64Value bpm;
    Define(bpm, {{"max", "300"}, {"value", "120"}, {"format", "{0} bpm"}});
    EXPECT_EQ(bpm.ValueToText(), MString("120 bpm"));
    EXPECT_TRUE(bpm.SetText(MString("90 bpm")));
    EXPECT_EQ(bpm.GetNumber(), 90);
    // The unit is part of the format: a bare number does not match and leaves the value.
    for (const char* text : {"70", "70 ", "70 bp"})
    {
        EXPECT_FALSE(bpm.SetText(MString::FromCString(text))) << text;
        EXPECT_EQ(bpm.GetNumber(), 90) << text;
    }
    EXPECT_FALSE(bpm.IsDefault());

    MInt64Value same;
    Define(same, {{"min", "5"}, {"max", "5"}});
    EXPECT_EQ(same.GetNormalized(), 0);
    EXPECT_EQ(same.NumberOfPosition(0.7), 5);
    MInt16Value small;
    Define(small, {{"max", "3"}});
    EXPECT_EQ(small.NumberOfPosition(0.5), 2);
    EXPECT_EQ(small.NumberOfPosition(0.49), 1);

    // Saving at the default writes nothing; loading without the attribute resets.
    MXMLItem root(MString("settings"));
    MInt16Value stored;
    Define(stored, {{"id", "level"}, {"max", "50"}, {"default", "7"}});
    stored.Store({MStoreContext::Save, &root});
    EXPECT_EQ(root.FindAttribute(MXMLKey(MString("level"))), nullptr);
    stored.Number() = 9;
    stored.Store({MStoreContext::Save, &root});
    ASSERT_NE(root.FindAttribute(MXMLKey(MString("level"))), nullptr);
    stored.Number() = 1;
    stored.Store({0, &root});
    EXPECT_EQ(stored.GetNumber(), 9);
    MXMLItem empty(MString("settings"));
    stored.Store({0, &empty});
    EXPECT_EQ(stored.GetNumber(), 7);
}
