// Costs of the value texts every display and settings file goes through: number formatting
// and reading against the C library, a formatted display value, and a keyword lookup.

#include "bench/AnchorRatio.h"
#include "core/containers/MNameLists.h"
#include "core/text/MFormatter.h"
#include "core/text/MString.h"

#include <benchmark/benchmark.h>

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace
{
void FromDoubleFixed(benchmark::State& state)
{
    double v = 1234.56789;
    for (auto _ : state)
    {
        MString text = MString::FromDouble(v, 4);
        benchmark::DoNotOptimize(text);
        v += 0.001;
    }
}
BENCHMARK(FromDoubleFixed);

void SnprintfFixed(benchmark::State& state)
{
    double v = 1234.56789;
    char text[64];
    for (auto _ : state)
    {
        std::snprintf(text, sizeof text, "%.4f", v);
        benchmark::DoNotOptimize(text);
        v += 0.001;
    }
}
BENCHMARK(SnprintfFixed);

void ToDoubleWithComma(benchmark::State& state)
{
    const MString text = MString::FromCString("1234,5678");
    for (auto _ : state)
        benchmark::DoNotOptimize(text.ToDouble());
}
BENCHMARK(ToDoubleWithComma);

// ToDouble of a stored (16-bit) text, with a decimal point or a comma, and of a literal,
// against std::from_chars of the same digits ("ratio" = ours / from_chars).
void ToDoubleAgainstFromChars(benchmark::State& state, const MString& text)
{
    const char* const digits = "1234.5678";
    const char* const end = digits + std::strlen(digits);
    const auto ours = [&] { benchmark::DoNotOptimize(text.ToDouble()); };
    const auto anchor = [&] {
        double value = 0;
        std::from_chars(digits, end, value);
        benchmark::DoNotOptimize(value);
    };
    for (auto _ : state)
        ours();
    ReportAnchorRatio(state, ours, anchor);
}
BENCHMARK_CAPTURE(ToDoubleAgainstFromChars, stored, MString::FromCString("1234.5678"));
BENCHMARK_CAPTURE(ToDoubleAgainstFromChars, storedWithComma, MString::FromCString("1234,5678"));
BENCHMARK_CAPTURE(ToDoubleAgainstFromChars, literal, MString("1234.5678"));

void StrtodPlain(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(std::strtod("1234.5678", nullptr));
}
BENCHMARK(StrtodPlain);

void FormatDisplayValue(benchmark::State& state)
{
    double v = -3.14159;
    for (auto _ : state)
    {
        MFormatter f("{+0.2} dB");
        f.Arg(v);
        benchmark::DoNotOptimize(f.result);
        v += 0.01;
    }
}
BENCHMARK(FormatDisplayValue);

void NameTableFind(benchmark::State& state)
{
    const MString texts[] = {"LowShelf", "notch", "HighPass6", "unknown"};
    int i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(MNamesEqFilterType.Find(texts[i++ & 3]));
}
BENCHMARK(NameTableFind);
} // namespace

BENCHMARK_MAIN();
