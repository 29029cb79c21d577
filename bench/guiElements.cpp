// 1e6 element-type lookups through the registry's hash maps against the anchor, an
// std::unordered_map keyed by std::string with a case-folding hash and equality, over the
// same mix of names (every element name in three spellings, plus unknown child names such
// as "item" and "value" that descriptions hold as data).

#include "AnchorRatio.h"
#include "gui/controls/MStandardControls.h"
#include "gui/elements/factories/MElementFactories.h"
#include "gui/framework/registry/MControlTypeRegistry.h"

#include <benchmark/benchmark.h>

#include <cctype>
#include <string>
#include <unordered_map>
#include <vector>

namespace
{
struct FoldedHash
{
    size_t operator()(const std::string& s) const
    {
        size_t h = 1469598103934665603ull;
        for (char c : s)
            h = (h ^ size_t(std::tolower(static_cast<unsigned char>(c)))) * 1099511628211ull;
        return h;
    }
};
struct FoldedEqual
{
    bool operator()(const std::string& a, const std::string& b) const
    {
        if (a.size() != b.size())
            return false;
        for (size_t i = 0; i < a.size(); ++i)
            if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
                return false;
        return true;
    }
};

constexpr int kLookups = 1000000;

void BM_ElementTypeLookups(benchmark::State& state)
{
    // The names the controls and the elements add to the framework's own.
    MStandardControls::Install();
    MElementFactories::Install();
    const MControlTypeRegistry& registry = MControlTypeRegistry::Get();
    std::unordered_map<std::string, const MControlTypeFactory*, FoldedHash, FoldedEqual> anchor;
    std::vector<std::string> names;
    for (int32_t b = 0; b < MControlTypeRegistry::ElementBuckets; ++b)
        for (const MControlTypeFactory* entry : registry.GetElementBucket(b))
        {
            anchor.emplace(entry->GetName(), entry);
            std::string upper = entry->GetName(), mixed = entry->GetName();
            for (size_t i = 0; i < upper.size(); ++i)
            {
                upper[i] = char(std::toupper(static_cast<unsigned char>(upper[i])));
                if (i == 0)
                    mixed[i] = upper[i];
            }
            names.insert(names.end(), {entry->GetName(), upper, mixed});
        }
    for (const char* unknown : {"item", "value", "column", "font"})
        names.emplace_back(unknown);
    // The description reader hands over texts it holds: both sides get them ready made.
    std::vector<MString> texts;
    for (const std::string& n : names)
        texts.push_back(MString::FromCString(n.c_str()));

    const auto ours = [&] {
        size_t found = 0;
        for (int i = 0; i < kLookups; ++i)
            found += registry.FindElement(texts[size_t(i) % texts.size()]) != nullptr;
        benchmark::DoNotOptimize(found);
    };
    const auto theirs = [&] {
        size_t found = 0;
        for (int i = 0; i < kLookups; ++i)
            found += anchor.find(names[size_t(i) % names.size()]) != anchor.end();
        benchmark::DoNotOptimize(found);
    };
    for (auto _ : state)
        ours();
    ReportAnchorRatio(state, ours, theirs);
}
BENCHMARK(BM_ElementTypeLookups)->Unit(benchmark::kMillisecond);
} // namespace

BENCHMARK_MAIN();
