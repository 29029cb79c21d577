// The build the kernel slots bind on this machine for the kernels whose AVX-512 build can lose to
// the AVX2 one (both wide builds exist for them): the complex multiply at 255 and 4,095 pairs,
// the conjugate multiply and the pair multiply-add at 4,095 pairs, and AddBlock at 256 and 4,096
// floats (a block of the product's and a long one). Anchor: the AVX2 build of the same kernel on
// the same arrays, run alternately with ours in one process (ReportAnchorRatio): "ratio" is the
// AVX-512 build / the AVX2 build, "bound_ratio" the build the slot binds / the faster of the two
// (1 when the dispatcher chose well), "bound_build" 0 SSE2, 1 AVX2, 2 AVX-512.

#include "kernels/small/SmallVectorOps.h"
#include "kernels/vectorlib/VectorLibKernels.h"

#include "bench/AnchorRatio.h"
#include "bench/BenchBuilds.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

namespace
{
std::vector<float> da(2 * 4096, 0.25f), db(2 * 4096, -0.5f), dc(2 * 4096, 0.125f), dd(2 * 4096, 0.75f),
    dout(2 * 4096);

// run(build, count) on the arrays above, build 1 AVX2, 2 AVX-512 (the builds themselves, not
// the slot's table, which may name one build for both); bound is the build the slot binds.
template <typename Run> void BothWideBuilds(benchmark::State& state, Run run, KernelBuild bound)
{
    if (!BuildRunnable(2))
        return state.SkipWithError("build not supported here: no AVX-512, so only one wide build runs");
    const int32_t count = int32_t(state.range(0));
    const auto build = [&](int b) {
        return [&, b] {
            run(b, count);
            benchmark::ClobberMemory();
        };
    };
    const auto wide = build(2), narrow = build(1);
    for (auto _ : state)
        wide();
    ReportAnchorRatio(state, wide, narrow);
    const double ratio = state.counters["ratio"];
    state.counters["bound_build"] = double(int32_t(bound));
    state.counters["bound_ratio"] = bound == KernelBuild::AVX512 ? std::max(1.0, ratio)
                                    : bound == KernelBuild::AVX2 ? std::max(1.0, 1.0 / ratio)
                                                                 : 0;
    state.SetLabel(std::string("bound: ") + kBuildNames[int32_t(bound)]);
}

// Which build a bound function is: builds[1] AVX2, builds[2] AVX-512 (callers bind it first).
template <typename Fn> KernelBuild BuildOf(Fn bound, Fn avx2, Fn avx512)
{
    return bound == avx512 ? KernelBuild::AVX512 : bound == avx2 ? KernelBuild::AVX2 : KernelBuild::SSE2;
}
#define THRUMWELL_BOUND_BUILD(name) BuildOf(name.Bound(), &kernel_avx2::name, &kernel_avx512::name)
#define THRUMWELL_WIDE_BUILD(name, b) ((b) == 2 ? &kernel_avx512::name : &kernel_avx2::name)

void DispatchComplexMultiply(benchmark::State& state)
{
    VectorLibComplexMultiply(dout.data(), da.data(), db.data(), 1);
    BothWideBuilds(
        state,
        [](int b, int32_t n) {
            THRUMWELL_WIDE_BUILD(VectorLibComplexMultiply, b)(dout.data(), da.data(), db.data(), n);
        },
        THRUMWELL_BOUND_BUILD(VectorLibComplexMultiply));
}
BENCHMARK(DispatchComplexMultiply)->Arg(255)->Arg(4095);

void DispatchComplexMultiplyConjugate(benchmark::State& state)
{
    VectorLibComplexMultiplyConjugate(dout.data(), da.data(), db.data(), 1);
    BothWideBuilds(
        state,
        [](int b, int32_t n) {
            THRUMWELL_WIDE_BUILD(VectorLibComplexMultiplyConjugate, b)(dout.data(), da.data(), db.data(), n);
        },
        THRUMWELL_BOUND_BUILD(VectorLibComplexMultiplyConjugate));
}
BENCHMARK(DispatchComplexMultiplyConjugate)->Arg(255)->Arg(4095);

void DispatchComplexMultiplyAddPair(benchmark::State& state)
{
    VectorLibComplexMultiplyAddPair(dout.data(), da.data(), db.data(), dc.data(), dd.data(), 1);
    BothWideBuilds(
        state,
        [](int b, int32_t n) {
            THRUMWELL_WIDE_BUILD(VectorLibComplexMultiplyAddPair, b)
            (dout.data(), da.data(), db.data(), dc.data(), dd.data(), n);
        },
        THRUMWELL_BOUND_BUILD(VectorLibComplexMultiplyAddPair));
}
BENCHMARK(DispatchComplexMultiplyAddPair)->Arg(255)->Arg(4095);

void DispatchAddBlock(benchmark::State& state)
{
    AddBlock(dout.data(), da.data(), 1);
    BothWideBuilds(
        state,
        [](int b, int32_t n) {
            THRUMWELL_WIDE_BUILD(AddBlock, b)
            (dout.data(), da.data(), n);
        },
        THRUMWELL_BOUND_BUILD(AddBlock));
}
BENCHMARK(DispatchAddBlock)->Arg(256)->Arg(4096);
} // namespace
