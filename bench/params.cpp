// Normalised-to-value conversion of a block of positions (the audio thread's modulation path)
// and evaluation of a compiled expression against the same formula written in C++.

#include "params/curves/MExpression.h"
#include "params/values/MUnitValues.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace
{
// Measures two kinds of work over 4096 positions: converting normalised positions to values, and
// evaluating a formula. The conversion benchmarks differ in value type and in float or double
// samples, with BlockConversion as the shared float loop. The two expression benchmarks walk the
// same x values, one through a compiled MExpression and one through a C++ lambda, so their rates
// can be compared directly. Results are reported as items per second, one item being one position.
constexpr int32_t kBlock = 4096;

// Positions run from 0 to 1 inclusive, as the divisor is 4095. The conversion overwrites its
// input, so work is refilled on every pass; without that, later passes would convert values
// already converted. The refill is part of the measured time.
template <class V> void BlockConversion(benchmark::State& state, V& value)
{
    std::vector<float> positions(kBlock), work(kBlock);
    for (int32_t i = 0; i < kBlock; ++i)
        positions[size_t(i)] = float(i) / float(kBlock - 1);
    for (auto _ : state)
    {
        work = positions;
        value.NormalizedToValueBlock(work.data(), kBlock);
        benchmark::DoNotOptimize(work.data());
    }
    state.SetItemsProcessed(state.iterations() * kBlock);
}

void LinearBlock(benchmark::State& state)
{
    MRealValue v(MValueBinding<double>::Own(0), -24, 24);
    BlockConversion(state, v);
}
void FourthPowerBlock(benchmark::State& state)
{
    MTimeValue v(MValueBinding<double>::Own(0), 0, 2);
    BlockConversion(state, v);
}
void LogBlock(benchmark::State& state)
{
    MLogValue v(MValueBinding<double>::Own(20), 20, 20000);
    BlockConversion(state, v);
}
// Has its own loop because BlockConversion works on float; the double pointer picks the double
// form of the conversion.
void LogBlockDouble(benchmark::State& state)
{
    MLogValue v(MValueBinding<double>::Own(20), 20, 20000);
    std::vector<double> positions(kBlock), work(kBlock);
    for (int32_t i = 0; i < kBlock; ++i)
        positions[size_t(i)] = double(i) / double(kBlock - 1);
    for (auto _ : state)
    {
        work = positions;
        v.NormalizedToValueBlock(work.data(), kBlock);
        benchmark::DoNotOptimize(work.data());
    }
    state.SetItemsProcessed(state.iterations() * kBlock);
}

// At x = 0.5 this gives 1 * 1.5 + 0.25 = 1.75; at x = 1 the product is about 15.8, so the limit
// makes it 4 and the sum 5. A change here must be repeated in the lambda of ExpressionHandWritten.
const char* const kFormula = "limit(fromdb(x*48-24) * (1 + 0.5*sin(x*pi)), 0, 4) + (x > 0.5 ? sqr(x) : x/2)";

void ExpressionTree(benchmark::State& state)
{
    MExpressionVariables vars;
    // Add returns the address of the variable's value, so writing through x is what feeds the next
    // Evaluate. The variable is added before Compile, which is given the same set.
    double* x = vars.Add("x", 0);
    MExpression* e = MExpression::Compile(MString::FromCString(kFormula), vars);
    double sum = 0;
    for (auto _ : state)
    {
        for (int32_t i = 0; i < kBlock; ++i)
        {
            *x = double(i) / kBlock;
            sum += e->Evaluate(vars);
        }
    }
    // Using the sum keeps the evaluations from being removed as dead code.
    benchmark::DoNotOptimize(sum);
    delete e;
    state.SetItemsProcessed(state.iterations() * kBlock);
}

void ExpressionHandWritten(benchmark::State& state)
{
    // The same formula, including the evaluator's choice to compute both branches.
    auto f = [](double x) {
        const double g =
            std::exp((x * 48 - 24) * 0.11512925464970228) * (1 + 0.5 * std::sin(x * 3.141592653589793));
        const double a = std::max(std::min(4.0, g), 0.0);
        const double yes = x * x, no = x / 2;
        // The small margin sends x = 0.5, reached exactly at i = 2048, to the x / 2 branch, giving
        // 0.25.
        return a + (x > 0.5 + 1e-10 ? yes : no);
    };
    double sum = 0;
    for (auto _ : state)
    {
        for (int32_t i = 0; i < kBlock; ++i)
        {
            const double x = double(i) / kBlock;
            // Forces every x to be produced separately, which keeps the loop at one value per step
            // like the Evaluate loop.
            benchmark::DoNotOptimize(x);
            sum += f(x);
        }
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations() * kBlock);
}
} // namespace

BENCHMARK(LinearBlock);
BENCHMARK(FourthPowerBlock);
BENCHMARK(LogBlock);
BENCHMARK(LogBlockDouble);
BENCHMARK(ExpressionTree);
BENCHMARK(ExpressionHandWritten);
