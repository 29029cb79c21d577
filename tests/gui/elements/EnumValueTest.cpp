// Enumerated values over the keyword tables: lookups with their fallbacks, positions, steps,
// storing as keywords, and the first lookups racing.

#include "core/containers/MNameLists.h"
#include "gui/elements/values/MEnumValue.h"
#include "storage/settings/MXMLItem.h"

#include <gtest/gtest.h>

#include <cctype>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace
{
std::unique_ptr<MEnumValue> Make(const MEnumKind& kind,
                                 std::initializer_list<std::pair<const char*, const char*>> keys)
{
    auto v = std::make_unique<MEnumValue>(kind);
    MXMLItem node(MString("value"));
    for (const auto& [k, text] : keys)
        node.SetAttributeText(MXMLKey(MString::FromCString(k)), MString::FromCString(text));
    v->ReadDefinition(node);
    return v;
}

const MEnumKind* const kAllKinds[] = {
    &MEnumKinds::StdIcon,        &MEnumKinds::StdBitmap,     &MEnumKinds::StdCursor,
    &MEnumKinds::StdFont,        &MEnumKinds::StdColor,      &MEnumKinds::HorizontalObjectLayout,
    &MEnumKinds::VerticalObjectLayout, &MEnumKinds::Language, &MEnumKinds::Country,
    &MEnumKinds::ThreadPriority, &MEnumKinds::ControlType,   &MEnumKinds::CaptionType,
    &MEnumKinds::ModalValue,     &MEnumKinds::CheckBoxState, &MEnumKinds::PitchDetectionMode,
    &MEnumKinds::DetectionMode};
} // namespace

// Declared first: the first lookups through these tables race here (each index is built
// exactly once, under the process's lock, then read without one).
TEST(EnumValues, RacingFirstLookupsAgree)
{
    std::vector<std::thread> threads;
    std::vector<int32_t> found(16, -2);
    for (int t = 0; t < 16; ++t)
        threads.emplace_back([&, t] {
            found[t] = t % 2 ? MEnumKinds::Country.Lookup(MString("UnitedKingdom"))
                             : MEnumKinds::Language.Lookup(MString("Nynorsk"));
        });
    for (std::thread& th : threads)
        th.join();
    for (int t = 0; t < 16; ++t)
        EXPECT_EQ(found[t], t % 2 ? 224 : 141);
}

TEST(EnumValues, EveryTableRoundTrips)
{
    const int32_t counts[] = {138, 5, 16, 8, 5, 3, 3, 142, 241, 7, 25, 4, 5, 3, 3, 3};
    const int32_t fallbacks[] = {0, 0, 0, 0, 1, 1, 1, 31, 0, 3, 2, 0, 0, 0, 0, 2};
    for (size_t k = 0; k < std::size(kAllKinds); ++k)
    {
        const MEnumKind& kind = *kAllKinds[k];
        ASSERT_EQ(kind.count, counts[k]) << kind.name;
        EXPECT_EQ(kind.fallback, fallbacks[k]) << kind.name;
        MEnumValue v(kind);
        for (int32_t i = 0; i < kind.count; ++i)
        {
            ASSERT_NE(kind.names[i], nullptr) << kind.name << " " << i;
            const MString keyword = MString::FromCString(kind.names[i]);
            std::string upper = kind.names[i];
            for (char& c : upper)
                c = char(std::toupper(static_cast<unsigned char>(c)));
            EXPECT_EQ(kind.Lookup(keyword), i) << kind.names[i];
            EXPECT_EQ(kind.Lookup(MString::FromCString(upper.c_str())), i) << upper;
            // Stored as the keyword, read back to the same item; shown and stepped by item.
            v.Index() = i;
            MXMLItem root(MString("s"));
            v.Store({MStoreContext::Save, &root});
            v.Index() = (i + 1) % kind.count;
            v.Store({0, &root});
            EXPECT_EQ(v.GetIndex(), i) << kind.names[i];
            EXPECT_EQ(v.ValueToText(), keyword);
            EXPECT_EQ(v.GetStepText(i), keyword);
            EXPECT_EQ(v.ItemOfPosition(v.GetNormalized()), i) << kind.name << " " << i;
            EXPECT_EQ(v.NormalizedToText(v.GetNormalized()), keyword);
        }
        // Numbers are no keywords; nor are empty texts or texts with a trailing blank.
        for (const char* text : {"1", "0", "", " "})
            EXPECT_EQ(kind.Lookup(MString::FromCString(text)), kind.fallback) << kind.name << " '" << text << "'";
        EXPECT_EQ(kind.Lookup(MString::FromCString((std::string(kind.names[kind.count - 1]) + " ").c_str())),
                  kind.fallback);
        EXPECT_EQ(v.GetStepCount(), kind.count);
    }
}

TEST(EnumValues, CursorsFourteenAndFifteenHaveNames)
{
    EXPECT_STREQ(MEnumKinds::StdCursor.names[14], "pin");
    EXPECT_STREQ(MEnumKinds::StdCursor.names[15], "hand");
    EXPECT_EQ(MEnumKinds::StdCursor.Lookup(MString("Pin")), 14);
    EXPECT_EQ(MEnumKinds::StdCursor.Lookup(MString("hand")), 15);
    MEnumValue cursor(MEnumKinds::StdCursor);
    cursor.Index() = 15;
    MXMLItem root(MString("s"));
    cursor.Store({MStoreContext::Save, &root});
    cursor.Index() = 0;
    cursor.Store({0, &root});
    EXPECT_EQ(cursor.GetIndex(), 15);
}

TEST(EnumValues, TablesAreSearchedSeparately)
{
    EXPECT_EQ(MEnumKinds::StdBitmap.Lookup(MString("no")), 1);
    EXPECT_EQ(MEnumKinds::StdCursor.Lookup(MString("no")), 5);
    EXPECT_EQ(MEnumKinds::ModalValue.Lookup(MString("no")), 4);
    EXPECT_EQ(MEnumKinds::HorizontalObjectLayout.Lookup(MString("CENTER")), 1);
    EXPECT_EQ(MEnumKinds::VerticalObjectLayout.Lookup(MString("CENTER")), 1);
    EXPECT_EQ(MEnumKinds::VerticalObjectLayout.Lookup(MString("bottom")), 2);
    // "controlitem" is icon 138, reached by index only.
    EXPECT_EQ(MNamesStdIcon.Find(MString("controlitem")), -1);
    EXPECT_STREQ(MStdIconNames[138], "controlitem");
    EXPECT_EQ(MEnumKinds::PitchDetectionMode.Lookup(MString("Loudest frequency")), 2);
    EXPECT_EQ(MEnumKinds::PitchDetectionMode.Lookup(MString("Loudestfrequency")), 0);
    EXPECT_EQ(MEnumKinds::DetectionMode.Lookup(MString("Accurate by detection")), 1);
    EXPECT_EQ(MEnumKinds::DetectionMode.Lookup(MString("Accuratebydetection")), 2);
}

TEST(EnumValues, DefinitionsDefaultsAndSaving)
{
    auto icon = Make(MEnumKinds::StdIcon, {{"default", "UP"}});
    EXPECT_EQ(icon->GetIndex(), 2);
    EXPECT_EQ(icon->defaultIndex, 2);
    MXMLItem root(MString("s"));
    icon->Store({MStoreContext::Save, &root});
    EXPECT_EQ(root.FindAttribute(MXMLKey(MString("value"))), nullptr);
    EXPECT_EQ(Make(MEnumKinds::StdIcon, {{"default", "nosuchicon"}})->GetIndex(), 0);

    auto language = Make(MEnumKinds::Language, {});
    EXPECT_EQ(language->GetIndex(), 0);
    EXPECT_EQ(language->defaultIndex, 31);
    MXMLItem saved(MString("s"));
    language->Store({MStoreContext::Save, &saved});
    const MXMLAttribute* a = saved.FindAttribute(MXMLKey(MString("value")));
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->value.ToString(), MString("Default"));
    MXMLItem without(MString("s"));
    language->Store({0, &without});
    EXPECT_EQ(language->ValueToText(), MString("English"));

    auto colour = Make(MEnumKinds::StdColor, {{"value", ""}});
    EXPECT_EQ(colour->GetIndex(), 1);
    EXPECT_EQ(colour->defaultIndex, 1);
    auto right = Make(MEnumKinds::HorizontalObjectLayout, {{"value", "Right"}});
    EXPECT_EQ(right->GetIndex(), 2);
    EXPECT_TRUE(right->IsDefault());

    auto named = Make(MEnumKinds::Country, {{"id", "where"}, {"value", "Norway"}, {"default", "Default"}});
    MXMLItem byId(MString("s"));
    named->Store({MStoreContext::Save, &byId});
    ASSERT_NE(byId.FindAttribute(MXMLKey(MString("where"))), nullptr);
    EXPECT_EQ(byId.FindAttribute(MXMLKey(MString("where")))->value.ToString(), MString("Norway"));
    named->Index() = 0;
    named->Store({0, &byId});
    EXPECT_EQ(named->ValueToText(), MString("Norway"));
}

TEST(EnumValues, StepsScrollsAndPositions)
{
    auto state = Make(MEnumKinds::CheckBoxState, {{"value", "on"}});
    EXPECT_TRUE(state->StepCoarse(5, 0));
    EXPECT_EQ(state->ValueToText(), MString("grayed"));
    EXPECT_FALSE(state->StepCoarse(1, 0));

    MEnumValue country(MEnumKinds::Country);
    country.Index() = 100;
    const std::pair<int32_t, int32_t> scrolls[] = {{7, 101}, {8, 103}, {-12, 100}, {0, 100}};
    for (const auto& [n, expected] : scrolls)
    {
        country.StepFine(n);
        EXPECT_EQ(country.GetIndex(), expected) << n;
    }
    country.SetNormalized(1.0);
    EXPECT_EQ(country.GetIndex(), 240);
    country.SetNormalized(-0.3);
    EXPECT_EQ(country.GetIndex(), 0);

    MEnumValue priority(MEnumKinds::ThreadPriority);
    EXPECT_DOUBLE_EQ(priority.TextToNormalized(MString("Normal")), 0.5);
    EXPECT_DOUBLE_EQ(priority.TextToNormalized(MString("3")), 0.5); // the fallback "Normal"

    MEnumValue three(MEnumKinds::CheckBoxState);
    const std::pair<double, int32_t> positions[] = {{0, 0}, {0.5, 1}, {1, 2}, {1.0 / 3, 0}, {0.34, 1}, {2.0 / 3, 2}, {0.66, 1}};
    for (const auto& [x, item] : positions)
        EXPECT_EQ(three.ItemOfPosition(x), item) << x;
    EXPECT_EQ(three.NormalizedToText(0.5), MString("on"));
}
