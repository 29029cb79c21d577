// The expression benchmark's formula evaluated by muparser, for comparison with our evaluator.
#if defined(THRUMWELL_HAVE_MUPARSER)

#include <benchmark/benchmark.h>
#include <muParser.h>

#include <cmath>

namespace
{

constexpr int kBlock = 4096;

double FromDb(double db)
{
    // The factor is ln(10)/20, so this is 10^(db/20) with a single exp: -24 dB gives about 0.063.
    return std::exp(db * 0.11512925464970228);
}

void ExpressionMuparser(benchmark::State& state)
{
    double x = 0;
    mu::Parser parser;
    // The parser keeps the address of x, so x must outlive it, and each Eval sees the loop's
    // latest assignment without parsing again.
    parser.DefineVar("x", &x);
    parser.DefineFun("fromdb", FromDb);
    parser.SetExpr("min(max(fromdb(x*48-24) * (1 + 0.5*sin(x*_pi)), 0), 4) + (x > 0.5 ? x^2 : x/2)");
    double sum = 0;
    for (auto _ : state)
    {
        for (int i = 0; i < kBlock; ++i)
        {
            // x stays below 1; i up to 2048 takes the x/2 branch, the rest x^2.
            x = double(i) / kBlock;
            sum += parser.Eval();
        }
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations() * kBlock);
}

} // namespace

BENCHMARK(ExpressionMuparser);

#endif
