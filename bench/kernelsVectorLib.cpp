// The vector library's slot kernels, per build, against memcpy of 1024 floats in the same run
// ("ratio" = ours / memcpy); the exponential also against expf per element.
#include "bench/AnchorRatio.h"
#include "kernels/vectorlib/VectorLib.h"
#include "kernels/vectorlib/VectorLibKernels.h"

#include "bench/BenchBuilds.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace
{
constexpr int32_t kCount = 1024;

struct Builds
{
    void (*add)(float*, const float*, const float*, int32_t);
    void (*multiply)(float*, const float*, const float*, int32_t);
    void (*multiplyConstant)(float*, const float*, float, int32_t);
    void (*floatToDouble)(double*, const float*, int32_t);
    void (*doubleToFloat)(float*, const double*, int32_t);
};
#define THRUMWELL_BUILDS(ns)                                                                                 \
    {                                                                                                        \
        ns::VectorLibAdd, ns::VectorLibMultiply, ns::VectorLibMultiplyConstant, ns::VectorLibFloatToDouble,  \
            ns::VectorLibDoubleToFloat                                                                       \
    }
const Builds kBuilds[] = {THRUMWELL_BUILDS(kernel_sse2), THRUMWELL_BUILDS(kernel_avx2),
                          THRUMWELL_BUILDS(kernel_avx512)};
#undef THRUMWELL_BUILDS

// Times op (one call over kCount elements) and reports it against memcpy of kCount elements of
// the anchor's type: floats, or doubles for the conversions (the bytes of their wider side).
template <typename Anchor = float, typename Op> void AgainstMemcpy(benchmark::State& state, Op op)
{
    const int build = int(state.range(0));
    if (!BuildRunnable(build))
        return state.SkipWithError("build not supported here");
    state.SetLabel(kBuildNames[build]);
    std::vector<Anchor> from(kCount, Anchor(0.5)), to(kCount);
    const auto anchor = [&] {
        std::memcpy(to.data(), from.data(), kCount * sizeof(Anchor));
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    };
    const auto ours = [&] {
        op(kBuilds[build]);
        benchmark::ClobberMemory();
    };
    for (auto _ : state)
        ours();
    state.SetItemsProcessed(state.iterations() * kCount);
    ReportAnchorRatio(state, ours, anchor);
}

std::vector<float> a(kCount, 1.25f), b(kCount, 0.75f), y(kCount);
std::vector<double> wide(kCount, 0.1);

void Add(benchmark::State& state)
{
    AgainstMemcpy(state, [](const Builds& f) { f.add(y.data(), a.data(), b.data(), kCount); });
}
BENCHMARK(Add)->DenseRange(0, 2);

void Multiply(benchmark::State& state)
{
    AgainstMemcpy(state, [](const Builds& f) { f.multiply(y.data(), a.data(), b.data(), kCount); });
}
BENCHMARK(Multiply)->DenseRange(0, 2);

void MultiplyConstant(benchmark::State& state)
{
    AgainstMemcpy(state, [](const Builds& f) { f.multiplyConstant(y.data(), a.data(), 0.5f, kCount); });
}
BENCHMARK(MultiplyConstant)->DenseRange(0, 2);

void FloatToDouble(benchmark::State& state)
{
    AgainstMemcpy<double>(state, [](const Builds& f) { f.floatToDouble(wide.data(), a.data(), kCount); });
}
BENCHMARK(FloatToDouble)->DenseRange(0, 2);

void DoubleToFloat(benchmark::State& state)
{
    AgainstMemcpy<double>(state, [](const Builds& f) { f.doubleToFloat(y.data(), wide.data(), kCount); });
}
BENCHMARK(DoubleToFloat)->DenseRange(0, 2);

// The library's entry points as callers see them (through the slot bound for this machine).
void LibraryAddInPlace(benchmark::State& state)
{
    state.SetLabel(kBuildNames[int(CurrentKernelBuild())]);
    std::vector<float> from(kCount, 0.5f), to(kCount);
    const auto ours = [&] {
        VectorAddInPlace(y.data(), a.data(), kCount);
        benchmark::ClobberMemory();
    };
    const auto anchor = [&] {
        std::memcpy(to.data(), from.data(), kCount * sizeof(float));
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    };
    for (auto _ : state)
        ours();
    ReportAnchorRatio(state, ours, anchor);
}
BENCHMARK(LibraryAddInPlace);

void LibraryExponential(benchmark::State& state)
{
    state.SetLabel(kBuildNames[int(CurrentKernelBuild())]);
    std::vector<float> x(kCount), out(kCount);
    for (int32_t i = 0; i < kCount; ++i)
        x[i] = float(i) / kCount * 20.0f - 10.0f;
    const auto ours = [&] {
        VectorExponential(out.data(), x.data(), kCount);
        benchmark::ClobberMemory();
    };
    const auto anchor = [&] {
        for (int32_t i = 0; i < kCount; ++i)
            out[i] = std::exp(x[i]);
        benchmark::ClobberMemory();
    };
    for (auto _ : state)
        ours();
    state.SetItemsProcessed(state.iterations() * kCount);
    ReportAnchorRatio(state, ours, anchor);
}
BENCHMARK(LibraryExponential);

} // namespace

namespace
{
// The complex pair kernels at 4,095 pairs, each build against the SSE2 build in the same run
// (ratio = this build / SSE2).
constexpr int32_t kPairs = 4095;
std::vector<float> za(2 * kPairs, 0.25f), zb(2 * kPairs, -0.5f), zout(2 * kPairs);

// ours(build) against anchor(), both over the pair arrays.
template <typename Ours, typename Anchor> void AgainstAnchor(benchmark::State& state, Ours run, Anchor other)
{
    const int build = int(state.range(0));
    if (!BuildRunnable(build))
        return state.SkipWithError("build not supported here");
    state.SetLabel(kBuildNames[build]);
    const auto ours = [&] {
        run(KernelBuild(build));
        benchmark::ClobberMemory();
    };
    const auto anchor = [&] {
        other();
        benchmark::ClobberMemory();
    };
    for (auto _ : state)
        ours();
    state.SetItemsProcessed(state.iterations() * kPairs);
    ReportAnchorRatio(state, ours, anchor);
}

template <typename Kernel> void AgainstSSE2(benchmark::State& state, Kernel kernel)
{
    AgainstAnchor(state, kernel, [&] { kernel(KernelBuild::SSE2); });
}

// The builds themselves: the slot's table names the AVX2 build for AVX-512 processors too.
void ComplexMultiply(benchmark::State& state)
{
    AgainstSSE2(state, [](KernelBuild b) {
        constexpr void (*builds[])(float*, const float*, const float*, int32_t) = {
            &kernel_sse2::VectorLibComplexMultiply, &kernel_avx2::VectorLibComplexMultiply,
            &kernel_avx512::VectorLibComplexMultiply};
        builds[int32_t(b)](zout.data(), za.data(), zb.data(), kPairs);
    });
}
BENCHMARK(ComplexMultiply)->DenseRange(0, 2);

// What moving the multiply's bytes costs: each build's add reads and writes the same three arrays
// of 4,095 pairs with one operation a vector, against the SSE2 complex multiply. The multiply's
// ratio cannot fall far below this one's while the arrays come from the second-level cache (the
// add walks from the arrays' start, so half its 256-bit stores split a cache line; the multiply
// aligns its stores first and may come in just under it).
void ComplexMultiplyBytesFloor(benchmark::State& state)
{
    AgainstAnchor(
        state, [](KernelBuild b) { VectorLibAdd.Build(b)(zout.data(), za.data(), zb.data(), 2 * kPairs); },
        [] { VectorLibComplexMultiply.Build(KernelBuild::SSE2)(zout.data(), za.data(), zb.data(), kPairs); });
}
BENCHMARK(ComplexMultiplyBytesFloor)->DenseRange(0, 2);

void ComplexMultiplyConjugate(benchmark::State& state)
{
    AgainstSSE2(state, [](KernelBuild b) {
        VectorLibComplexMultiplyConjugate.Build(b)(zout.data(), za.data(), zb.data(), kPairs);
    });
}
BENCHMARK(ComplexMultiplyConjugate)->DenseRange(0, 2);

void ComplexMagnitude(benchmark::State& state)
{
    AgainstSSE2(state,
                [](KernelBuild b) { VectorLibComplexMagnitude.Build(b)(zout.data(), za.data(), kPairs); });
}
BENCHMARK(ComplexMagnitude)->DenseRange(0, 2);

// The library's magnitude as callers see it against the plain loop it replaced (hypot in double).
void LibraryComplexMagnitude(benchmark::State& state)
{
    state.SetLabel(kBuildNames[int(CurrentKernelBuild())]);
    const auto ours = [&] {
        VectorComplexMagnitude(zout.data(), za.data(), kPairs);
        benchmark::ClobberMemory();
    };
    const auto anchor = [&] {
        for (int32_t k = 0; k < kPairs; ++k)
            zout[size_t(k)] = float(std::hypot(double(za[size_t(2 * k)]), double(za[size_t(2 * k + 1)])));
        benchmark::ClobberMemory();
    };
    for (auto _ : state)
        ours();
    ReportAnchorRatio(state, ours, anchor);
}
BENCHMARK(LibraryComplexMagnitude);

} // namespace
