// The element type registry's hash maps against an independent Python model, and lookups, with
// every name the GUI's libraries add at start-up.

#include "gui/editor/MGUIInstall.h"
#include "gui/framework/registry/MControlTypeRegistry.h"

#include <gtest/gtest.h>

#include <array>
#include <cctype>
#include <cstdio>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace
{
std::string RunReference()
{
    const std::string command = "python3 " THRUMWELL_TEST_DATA "/gui/registry_buckets.py";
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    std::string out;
    if (!pipe)
        return out;
    std::array<char, 4096> buffer;
    size_t n;
    while ((n = fread(buffer.data(), 1, buffer.size(), pipe.get())) > 0)
        out.append(buffer.data(), n);
    return out;
}

// The names the registry knows, bucket by bucket. A kind another test added and took away
// again keeps its entry (entries are never freed, so lookups need no lock) but names nothing:
// only kinds with a maker count.
std::string Describe(const MControlTypeRegistry& registry)
{
    std::ostringstream out;
    const auto dump = [&](const char* label, int32_t count, auto bucketAt, auto known) {
        for (int32_t b = 0; b < count; ++b)
        {
            out << label << ' ' << b;
            for (const MControlTypeFactory* entry : bucketAt(b))
                if (known(entry->GetName()))
                    out << ' ' << entry->GetName();
            out << '\n';
        }
    };
    const auto any = [](const std::string&) { return true; };
    const auto ref = [](const std::string& name) { return MTextRef::Narrow(name.c_str(), int32_t(name.size())); };
    dump("element", MControlTypeRegistry::ElementBuckets, [&](int32_t b) -> auto& { return registry.GetElementBucket(b); }, any);
    dump("value", MControlTypeRegistry::ValueTypeBuckets, [&](int32_t b) -> auto& { return registry.GetValueTypeBucket(b); }, any);
    dump("item", MControlTypeRegistry::ItemKindBuckets, [&](int32_t b) -> auto& { return registry.GetItemKindBucket(b); },
         [&](const std::string& name) { return registry.FindItemMaker(ref(name)) != nullptr; });
    dump("build", MControlTypeRegistry::ItemKindBuckets, [&](int32_t b) -> auto& { return registry.GetBuildKindBucket(b); },
         [&](const std::string& name) { return registry.FindBuildMaker(ref(name)) != nullptr; });
    return out.str();
}

std::vector<std::string> AllNames(const MControlTypeRegistry& registry, bool elements)
{
    std::vector<std::string> names;
    const int32_t count = elements ? MControlTypeRegistry::ElementBuckets : MControlTypeRegistry::ValueTypeBuckets;
    for (int32_t b = 0; b < count; ++b)
        for (const MControlTypeFactory* entry :
             elements ? registry.GetElementBucket(b) : registry.GetValueTypeBucket(b))
            names.push_back(entry->GetName());
    return names;
}

MString RegistryName(const std::string& s)
{
    return MString::FromCString(s.c_str());
}
} // namespace

TEST(ElementTypeRegistry, BucketsMatchThePythonModel)
{
    const std::string reference = RunReference();
    if (reference.empty())
        GTEST_SKIP() << "python3 not available";
    MInstallGUI();
    EXPECT_EQ(Describe(MControlTypeRegistry::Get()), reference);
}

TEST(ElementTypeRegistry, EveryNameInAnyCaseAndOnlyInItsOwnMap)
{
    MInstallGUI();
    const MControlTypeRegistry& registry = MControlTypeRegistry::Get();
    const std::vector<std::string> elements = AllNames(registry, true), values = AllNames(registry, false);
    ASSERT_EQ(elements.size(), 47u);
    ASSERT_EQ(values.size(), 30u);
    const auto check = [&](const std::vector<std::string>& names, bool element) {
        for (const std::string& name : names)
        {
            std::string upper = name, mixed = name;
            for (size_t i = 0; i < name.size(); ++i)
            {
                upper[i] = char(std::toupper(name[i]));
                mixed[i] = i % 2 ? upper[i] : name[i];
            }
            const MControlTypeFactory* entry =
                element ? registry.FindElement(RegistryName(name)) : registry.FindValueType(RegistryName(name));
            ASSERT_NE(entry, nullptr) << name;
            EXPECT_STREQ(entry->GetName(), name.c_str());
            for (const std::string& spelled : {upper, mixed})
                EXPECT_EQ(element ? registry.FindElement(RegistryName(spelled)) : registry.FindValueType(RegistryName(spelled)), entry)
                    << spelled;
            // The two maps are separate: "button" is no value type, "int64" no element.
            EXPECT_EQ(element ? registry.FindValueType(RegistryName(name)) : registry.FindElement(RegistryName(name)), nullptr)
                << name;
        }
    };
    check(elements, true);
    check(values, false);

    EXPECT_EQ(registry.FindElement(MString()), nullptr);
    EXPECT_EQ(registry.FindValueType(MString()), nullptr);
    EXPECT_EQ(MControlTypeRegistry::HashName(MString()), 0u);
    EXPECT_EQ(registry.FindElement(MString("item")), nullptr);
    EXPECT_EQ(registry.FindElement(MString("value")), nullptr);
    EXPECT_EQ(registry.FindElement(MString("gridx")), nullptr);
}

TEST(ElementTypeRegistry, HashFoldsOnlyAsciiLetters)
{
    const auto bucket = [](MTextRef name, int32_t count) {
        return MControlTypeRegistry::BucketOf(MControlTypeRegistry::HashName(name), count);
    };
    EXPECT_EQ(bucket(MString("grid"), 32), 17);
    EXPECT_EQ(bucket(MString("GrId"), 32), 17);
    EXPECT_EQ(bucket(MString("int"), 32), 2);
    EXPECT_EQ(bucket(MString("int"), 8), 2);

    // An accented letter is not folded: the name hashes elsewhere and misses, although the
    // comparison inside a bucket would take the two as equal.
    const MControlTypeRegistry& registry = MControlTypeRegistry::Get();
    const char16_t accented[] = u"gr\u00EDd";
    const char16_t plain[] = u"grid";
    EXPECT_NE(registry.FindElement(MTextRef(plain, 4)), nullptr);
    EXPECT_NE(MControlTypeRegistry::HashName(MTextRef(accented, 4)), MControlTypeRegistry::HashName(MTextRef(plain, 4)));
    EXPECT_EQ(registry.FindElement(MTextRef(accented, 4)), nullptr);
    const char16_t knob[] = u"kn\u00F6b";
    EXPECT_EQ(registry.FindElement(MTextRef(knob, 4)), nullptr);
    // A byte of an 8-bit text enters as a signed byte: 0xE9 hashes as 0xFFE9, not as U+00E9.
    const char narrow[] = "\xE9";
    const char16_t widened[] = u"\xFFE9";
    const char16_t latin[] = u"\u00E9";
    EXPECT_EQ(MControlTypeRegistry::HashName(MTextRef::Narrow(narrow, 1)),
              MControlTypeRegistry::HashName(MTextRef(widened, 1)));
    EXPECT_NE(MControlTypeRegistry::HashName(MTextRef::Narrow(narrow, 1)),
              MControlTypeRegistry::HashName(MTextRef(latin, 1)));
}

TEST(ElementTypeRegistry, SortedInsertionLinearAndBisected)
{
    // Names inserted in a scrambled order end sorted, through the linear scan (below 8) and
    // the bisection (from 8); an equal name goes in front of the one already there.
    const char* const names[] = {"m", "c", "x", "a", "q", "e", "z", "b", "k", "d", "y", "n", "f", "Q", "a"};
    std::vector<std::unique_ptr<MControlTypeFactory>> entries;
    MControlTypeRegistry::Bucket bucket;
    std::vector<int32_t> places;
    for (const char* name : names)
    {
        entries.push_back(std::make_unique<MControlTypeFactory>(name));
        places.push_back(MControlTypeRegistry::InsertSorted(bucket, entries.back().get()));
    }
    std::string order;
    for (const MControlTypeFactory* entry : bucket)
        order += entry->GetName();
    EXPECT_EQ(order, "aabcdefkmnQqxyz");
    EXPECT_EQ(bucket[0], entries[14].get()); // the second "a" stands before the first
    EXPECT_EQ(bucket[10], entries[13].get()); // "Q" in front of "q"
    EXPECT_EQ(places[13], 9);
    EXPECT_EQ(places[14], 0);
    EXPECT_EQ(bucket.GetCapacity(), 16);
}
