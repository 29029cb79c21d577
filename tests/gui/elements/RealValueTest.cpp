// The real values of GUI descriptions: snapping to a step, refused steps, log frequencies
// and gains in decibels; and every value type made through the registry.

#include "gui/elements/factories/MElementFactories.h"
#include "gui/elements/values/MElementRealValues.h"
#include "gui/elements/values/MEnumValue.h"
#include "gui/elements/values/MWideIntegerValues.h"
#include "gui/framework/registry/MControlTypeRegistry.h"
#include "core/text/MUnitText.h"
#include "params/values/MUnitValues.h"
#include "storage/settings/MXMLItem.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <typeinfo>

namespace
{
// Makes GUI value objects from a type name plus key/text pairs and checks their snapping, ranges
// and text conversion. Create puts the pairs into an XML item, as a description would hold them,
// and passes it to the registry, so the tests go through the same type lookup and attribute
// reading. The element factories must be installed before that lookup. The caller owns the result,
// which is null for a name that yields no value, and As then gives access to the concrete class.
std::unique_ptr<MTypedValue> Create(const char* type, std::initializer_list<std::pair<const char*, const char*>> keys = {})
{
    MElementFactories::Install();
    MXMLItem node(MString("value"));
    node.SetAttributeText(MXMLKey(MString("type")), MString::FromCString(type));
    for (const auto& [k, text] : keys)
        node.SetAttributeText(MXMLKey(MString::FromCString(k)), MString::FromCString(text));
    return std::unique_ptr<MTypedValue>(MControlTypeRegistry::Get().CreateValue(node));
}

// The cast is to a reference, so a wrong class throws std::bad_cast and fails the test. The
// pointer must not be null, and the reference is valid only while the pointer keeps its object.
template <class V> V& As(const std::unique_ptr<MTypedValue>& v)
{
    return dynamic_cast<V&>(*v);
}
} // namespace

TEST(RealValues, SteppedValuesSnapAndRefuseBadSteps)
{
    auto v = Create("stepdouble");
    auto& stepped = As<MSteppedRealValue>(v);
    // With the step of 0.01, 0.125 is 12.5 steps and must go up to 13. -0.3 is itself a whole
    // number of steps, so its 0 comes from the lower bound, not from snapping.
    const std::pair<double, double> snaps[] = {{0.1234, 0.12}, {0.125, 0.13}, {1.004, 1.0}, {-0.3, 0}};
    for (const auto& [in, out] : snaps)
    {
        stepped.SetNumber(in);
        EXPECT_NEAR(stepped.GetNumber(), out, 1e-12) << in;
    }
    // A step of 0 or below would store NaN: it is refused and 0.01 stays.
    for (const char* step : {"0", "-0.5", "nan", "abc"})
    {
        // The value sits in the same item as the bad step, so it must still be read and snapped:
        // 0.1234 becomes 12 steps of 0.01.
        auto refused = Create("stepdouble", {{"step", step}, {"value", "0.1234"}});
        EXPECT_EQ(As<MSteppedRealValue>(refused).GetStep(), 0.01) << step;
        EXPECT_NEAR(As<MSteppedRealValue>(refused).GetNumber(), 0.12, 1e-12) << step;
        EXPECT_TRUE(std::isfinite(As<MSteppedRealValue>(refused).GetNumber()));
    }

    auto shape = Create("signalgeneratorshape", {{"step", "0.5"}});
    auto& s = As<MSignalShapeValue>(shape);
    EXPECT_EQ(s.GetNumber(), 5);
    s.SetNumber(7.3);
    // 7.3 is 14.6 steps of 0.5, rounded to 15 steps. Multiples of 0.5 are exact in binary, so
    // plain equality is enough here.
    EXPECT_EQ(s.GetNumber(), 7.5);
    s.SetNumber(16);
    EXPECT_EQ(s.GetNumber(), 15);
}

TEST(RealValues, LogFrequencyVolumeAndPan)
{
    auto f = Create("frequencylog");
    auto& log = As<MLogFrequencyValue>(f);
    EXPECT_EQ(log.ValueToText(), FormatFrequency(440));
    // Zero and negative frequencies have no logarithm. The refusal must also leave the stored
    // number alone, which is why 440 Hz is checked again afterwards.
    EXPECT_FALSE(log.SetText(MString("0")));
    EXPECT_FALSE(log.SetText(MString("-5")));
    EXPECT_NEAR(log.GetNumber(), std::log10(440.0), 1e-12);
    EXPECT_TRUE(log.SetText(MString("1 kHz")));
    // The number held is the base-10 logarithm of the frequency in hertz: 1 kHz is 1000 Hz, hence
    // 3.
    EXPECT_NEAR(log.GetNumber(), 3, 1e-12);

    auto g = Create("volume");
    auto& volume = As<MVolumeValue>(g);
    EXPECT_TRUE(volume.SetText(MString("-6")));
    // Text without a unit is read as decibels, while the number held is the linear gain:
    // 10^(-6/20) = 0.501187.
    EXPECT_NEAR(volume.GetNumber(), 0.501187, 1e-6);

    auto p = Create("panorama");
    EXPECT_EQ(p->GetCentreNormalized(), 0.5);
    EXPECT_EQ(p->GetNormalized(), 0.5);
}

TEST(ValueFactories, EveryTypeMakesItsValue)
{
    const char* const types[] = {"int", "int32", "int64", "int16", "float", "double", "stepdouble", "percents",
                                 "signalgeneratorshape", "frequency", "frequencylog", "frequencylinear", "volume",
                                 "panorama", "pitch", "timems", "stdicon", "stdbitmap", "stdcursor", "stdfont",
                                 "stdcolor", "horizontalobjectlayout", "verticalobjectlayout", "language", "country",
                                 "threadpriority", "controltype", "captiontype", "modalvalue", "checkboxstate"};
    for (const char* type : types)
    {
        auto v = Create(type, {{"id", "k"}});
        ASSERT_NE(v, nullptr) << type;
        EXPECT_EQ(v->GetKey(), MString4("k")) << type;
        // One class serves many of these names, so the class alone would not reveal a name bound
        // to the wrong kind; the kind's own name must match the requested type.
        if (auto* e = dynamic_cast<MEnumValue*>(v.get()))
        {
            EXPECT_STREQ(e->GetKind().name, type);
        }
    }
    // The upper-case INT32 checks that the lookup ignores case.
    const auto plain = Create("int"), int32 = Create("INT32"), int64 = Create("int64"),
               int16 = Create("int16");
    const MTypedValue &a = *plain, &b = *int32, &c = *int64, &d = *int16;
    // typeid on a reference to a polymorphic object gives its real class, so this compares what
    // the registry built, not the common base.
    EXPECT_EQ(typeid(a), typeid(b));
    EXPECT_EQ(typeid(c), typeid(MInt64Value));
    EXPECT_EQ(typeid(d), typeid(MInt16Value));
    EXPECT_EQ(Create("button"), nullptr);
    EXPECT_EQ(Create("nosuchtype"), nullptr);

    // The reader's values reach the new object; a failed read leaves nothing behind.
    auto level = Create("int64", {{"min", "-10"}, {"max", "10"}, {"value", "-4"}});
    EXPECT_EQ(As<MInt64Value>(level).GetNumber(), -4);
    // The temporary pointer lives to the end of the full expression, so the reference from As is
    // still valid while ValueToText runs.
    EXPECT_EQ(As<MEnumValue>(Create("language", {{"value", "german"}})).ValueToText(), MString("German"));
}
