// The sub-bass module with all three voices, per stereo frame, at small and large host blocks,
// with the recursive and the linear-phase crossover, against memcpy of the same samples; and
// the worst single block over two seconds of 64-sample blocks (the linear-phase filters
// transform once per 8192 samples, so one block in 128 carries that hop), in thread CPU time
// so that being preempted on a shared machine does not count.

#include "AnchorRatio.h"

#include "modules/lowhaven/LowhavenModule.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <ctime>
#include <memory>
#include <vector>

namespace
{
std::unique_ptr<LowhavenModule> MakeModule(bool linear)
{
    auto module = std::make_unique<LowhavenModule>(MInstanceDescriptor{nullptr, "MLowhaven", "Special"});
    module->channelCount = 2;
    module->sampleRate = module->processingRate = 48000;
    *module->subEnabled.valuePtr = 1;
    *module->sub2Enabled.valuePtr = 1;
    *module->linearPhase.valuePtr = linear ? 1 : 0;
    module->wetHighPass.SetNumber(30);
    module->Reset();
    module->ParametersChanged();
    return module;
}

void BM_LowhavenPerFrame(benchmark::State& state)
{
    const int32_t frames = int32_t(state.range(0));
    const bool linear = state.range(1) != 0;
    auto module = MakeModule(linear);
    const size_t count = size_t(frames);
    std::vector<float> in0(count), in1(count), out0(count), out1(count);
    for (int32_t i = 0; i < frames; ++i)
        in0[size_t(i)] = in1[size_t(i)] = float(0.5 * std::sin(2 * M_PI * 55 * i / 48000.0));
    float* ins[2] = {in0.data(), in1.data()};
    float* outs[2] = {out0.data(), out1.data()};
    for (auto _ : state)
        ReportAnchorRatio(
            state,
            [&] {
                module->ProcessBasicPlugin(ins, outs, frames);
                benchmark::ClobberMemory();
            },
            [&] {
                std::memcpy(outs[0], ins[0], sizeof(float) * size_t(frames));
                std::memcpy(outs[1], ins[1], sizeof(float) * size_t(frames));
                benchmark::ClobberMemory();
            });
    state.counters["ns_per_frame"] = state.counters["ours_ns"] / frames;
    state.SetLabel(linear ? "linear phase; anchor memcpy of the block"
                          : "recursive; anchor memcpy of the block");
}

void BM_LowhavenWorstBlock(benchmark::State& state)
{
    const bool linear = state.range(0) != 0;
    auto module = MakeModule(linear);
    constexpr int32_t kBlock = 64;
    std::vector<float> a(kBlock), b(kBlock);
    float* channels[2] = {a.data(), b.data()};
    const auto now = [] {
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return double(t.tv_sec) * 1e6 + double(t.tv_nsec) * 1e-3;
    };
    double worst = 0, total = 0;
    int64_t blocks = 0;
    for (auto _ : state)
        for (int32_t k = 0; k < 2 * 48000 / kBlock; ++k)
        {
            for (int32_t i = 0; i < kBlock; ++i)
                a[size_t(i)] = b[size_t(i)] = float(0.5 * std::sin(0.007 * (k * kBlock + i)));
            const double t0 = now();
            module->ProcessBasicPlugin(channels, channels, kBlock);
            benchmark::ClobberMemory();
            const double us = now() - t0;
            worst = std::max(worst, us);
            total += us;
            ++blocks;
        }
    state.counters["worst_block_us"] = worst;
    state.counters["mean_block_us"] = total / double(blocks);
    state.SetLabel(linear ? "linear phase, 64-sample blocks" : "recursive, 64-sample blocks");
}

// What a move of "Range" costs with linear phase on: both FFT filters are designed again at the
// start of the next block (the IIR band's impulse response, its spectrum, the filter spectrum).
void BM_LowhavenLinearPhaseRebuild(benchmark::State& state)
{
    auto module = MakeModule(true);
    double range = 60;
    for (auto _ : state)
    {
        range = range == 60 ? 61 : 60;
        module->range.SetNumber(range);
        module->ParametersChanged();
        benchmark::ClobberMemory();
    }
    state.SetLabel("ParametersChanged after a split change, 48 kHz (8192 taps)");
}
} // namespace

BENCHMARK(BM_LowhavenPerFrame)->Args({64, 0})->Args({1024, 0})->Args({64, 1})->Args({1024, 1})->Iterations(1);
BENCHMARK(BM_LowhavenWorstBlock)->Arg(0)->Arg(1)->Iterations(1);
BENCHMARK(BM_LowhavenLinearPhaseRebuild)->Unit(benchmark::kMicrosecond);
