// Costs of the value texts every display and settings file goes through: number formatting
// and reading against the C library, a formatted display value, and a keyword lookup.

#include "core/MFormatter.h"
#include "core/MNameLists.h"
#include "core/MString.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>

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
