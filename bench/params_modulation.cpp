// RenderParameterBlock for 4 parameters each modulated by 4 rendered triangle sources (one group per
// source, with analog drift), per sample, against copying the same output bytes (memcpy). The
// heap calls made by the timed passes are counted and reported as "heap_calls" (must be 0).

#include "AnchorRatio.h"
#include "params/modulation/MParameterModulation.h"
#include "support/AllocationCounter.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace
{
// Renders four modulated parameters from four triangle sources and compares the cost with copying
// the output. TriangleSource computes its wave sample by sample: phases 0, 0.25, 0.5 and 0.75 give
// 1, 0.5, 0 and 0.5. The benchmark wires sources and parameters together, reserves one shared
// context and runs an untimed pass. The state loop then counts heap calls, and ReportAnchorRatio
// afterwards measures the same pass against memcpy.
class TriangleSource : public MModulationSource
{
public:
    explicit TriangleSource(double f) : frequency(f) {}
    bool IsConstant(MModulationContext&, void*, int32_t) override { return false; }
    double GetValue(MModulationContext&, void*, MParameter*, int32_t, bool) override { return 0.5; }
    void RenderBlock(MModulationContext&, void*, MParameter*, float* out, int32_t count) override
    {
        for (int32_t i = 0; i < count; ++i)
        {
            const double u = phase + i * frequency;
            out[i] = float(std::fabs(2 * (u - std::floor(u)) - 1));
        }
        // Carries the phase into the next block so that the wave continues without a jump. It may
        // grow past 1, since RenderBlock takes off the whole part.
        phase += count * frequency;
    }
    double frequency;
    double phase = 0;
};

void RenderParameterBlockFourByFour(benchmark::State& state)
{
    const int32_t n = int32_t(state.range(0));
    constexpr int32_t kParameters = 4, kSources = 4;
    std::vector<std::unique_ptr<TriangleSource>> triangleSources;
    MModulationSources sources;
    for (int32_t s = 0; s < kSources; ++s)
    {
        // Steps are in cycles per sample: the last source advances 0.0004, a period of 2500
        // samples.
        triangleSources.push_back(std::make_unique<TriangleSource>(0.0001 * (s + 1)));
        // The list holds raw pointers while triangleSources keeps ownership. Growth of that vector
        // moves only the unique_ptrs, so the addresses stay valid.
        sources.sources.push_back(triangleSources.back().get());
    }
    sources.driftOn = true;
    MParameterOwner owner;
    // Declared after owner and sources, whose addresses the parameters are given, so the
    // parameters are destroyed first.
    std::vector<std::unique_ptr<MRealParameter>> parameters;
    for (int32_t p = 0; p < kParameters; ++p)
    {
        auto parameter = std::make_unique<MRealParameter>();
        parameter->value.SetRange(20, 20000);
        parameter->SetupReal(&owner, MString("P"), MString("P"), MString());
        EnableModulation(*parameter, &sources);
        MParameterModulation& m = *parameter->modulation;
        m.Count = kSources;
        for (int32_t g = 0; g < kSources; ++g)
        {
            // A chain length of 1 means slot 0 is the one filled in each group, and group g reads
            // source g.
            m.ChainLength[g] = 1;
            m.Slot(g, 0).Source = g;
            m.Slot(g, 0).Amount.SetNumber(0.1);
        }
        m.Depth.SetNumber(0.5);
        m.AnalogDrift.SetNumber(0.05);
        parameter->modulationOn = 1;
        parameter->modulationRamp = 1;
        m.BlockStart = 100;
        m.BlockEnd = 200;
        parameters.push_back(std::move(parameter));
    }
    MModulationContext context;
    // Sized for the sources, parameters and block length before the timed passes, which are
    // expected to make no heap calls.
    context.Reserve(kSources, kParameters, n);
    context.randomState = 1;
    // Parameters lie one after another: with n = 64, parameter 2 starts at sample 128.
    std::vector<float> out(size_t(n) * kParameters), copy(out.size());
    // BeginPass comes once before the four renders, which share the context.
    const auto pass = [&] {
        context.BeginPass();
        for (int32_t p = 0; p < kParameters; ++p)
            RenderParameterBlock(*parameters[size_t(p)], context, n, out.data() + size_t(p) * size_t(n));
        benchmark::DoNotOptimize(out.data());
    };
    const auto anchor = [&] {
        std::memcpy(copy.data(), out.data(), out.size() * sizeof(float));
        benchmark::DoNotOptimize(copy.data());
    };
    pass(); // the first pass creates the drift states
    int64_t heapCalls = 0;
    for (auto _ : state)
    {
        // A new counter per iteration covers this pass alone; the passes run later by
        // ReportAnchorRatio are not in heap_calls.
        thrumwell::test::AllocationCounter counter;
        pass();
        heapCalls += counter.Allocations();
    }
    ReportAnchorRatio(state, pass, anchor);
    // A pass yields n * 4 samples, so 2560 ns at n = 64 would be 10 ns per sample.
    state.counters["ns_per_sample"] = state.counters["ours_ns"] / double(n * kParameters);
    state.counters["heap_calls"] = double(heapCalls);
    state.SetItemsProcessed(state.iterations() * n * kParameters);
}
} // namespace

BENCHMARK(RenderParameterBlockFourByFour)->Arg(64)->Arg(512)->Arg(4096);
