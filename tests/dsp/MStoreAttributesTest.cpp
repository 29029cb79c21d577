// Stored attribute names hashed when compiled: they find what keys made from texts stored, in
// short and long (indexed) attribute lists, and a saved key keeps its own copy of the name.
#include "dsp/store/MStoreAttributes.h"
#include "storage/settings/MXMLItem.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace
{
// A stored name, the name a load asks for (equal ignoring case) and the value stored.
struct Case
{
    const char* stored;
    MStoreKey asked;
    double value;
};

constexpr Case kCases[] = {
    {"Attack", "Attack", 1.5},
    {"release", "RELEASE", 2.5},
    {"VMExpressionToValue", "VMExpressionToValue", 3.5},
    {"GUIEnabled", "guienabled", 4.5},
    {"X", "x", 5.5},
    {"Harmonic7", "Harmonic7", 6.5},
    {"A_very_long_attribute_name_past_the_inline_room", "A_very_long_attribute_name_past_the_inline_room",
     7.5},
};
} // namespace

TEST(MStoreKey, FindsWhatKeysMadeFromTextsStored)
{
    // Three fillers keep the list short; forty give it its key index.
    for (int32_t fillers : {0, 3, 40})
    {
        SCOPED_TRACE(fillers);
        MXMLItem item;
        for (int32_t i = 0; i < fillers; ++i)
            item.SetAttributeInt(MXMLKey(MString::FromCString(("Filler" + std::to_string(i)).c_str())), i);
        for (const Case& c : kCases)
            item.SetAttributeDouble(MXMLKey(MString::FromCString(c.stored)), c.value);
        for (const Case& c : kCases)
        {
            SCOPED_TRACE(c.stored);
            EXPECT_EQ(c.asked.Lookup().GetHash(), MXMLKey(MString::FromCString(c.asked.Name())).GetHash());
            EXPECT_EQ(MStoreKey::Built(c.asked.Name()).Lookup().GetHash(), c.asked.Lookup().GetHash());
            double loaded = 0;
            StoreLoadReal(MStoreContext{0, &item}, c.asked, loaded, -1);
            EXPECT_EQ(loaded, c.value);
        }
        double missing = 0;
        StoreLoadReal(MStoreContext{0, &item}, "Sustain", missing, -1);
        EXPECT_EQ(missing, -1);
        bool on = true;
        StoreLoadSwitch(MStoreContext{0, &item}, MStoreKey::Built("Filler"), on, false);
        EXPECT_FALSE(on);
    }
}

TEST(MStoreKey, ASavedKeyOwnsItsName)
{
    // A numbered name built in a buffer that changes after the save.
    MXMLItem item;
    char name[24];
    for (int32_t k = 2; k <= 4; ++k)
    {
        std::snprintf(name, sizeof name, "Harmonic%d", int(k));
        double v = k;
        StoreLoadReal(MStoreContext{MStoreContext::Save, &item}, MStoreKey::Built(name), v, 0);
    }
    std::snprintf(name, sizeof name, "Overwritten");
    ASSERT_EQ(item.GetAttributeCount(), 3);
    for (int32_t k = 2; k <= 4; ++k)
    {
        const std::string stored = "Harmonic" + std::to_string(k);
        const MVariant* v = item.FindValue(MXMLKey(MString::FromCString(stored.c_str())));
        ASSERT_NE(v, nullptr) << stored;
        EXPECT_EQ(v->ToDouble(), k);
    }
}
