// Cost of the double IIR chains: cycles (time-stamp counter) per sample per section for
// 8 sections over 256-sample chunks, per build, against a plain direct-form loop; and a merged
// pair against the same two sections run one after the other. The BuildAgainstSSE2 rows time
// a wide build's chain against the SSE2 build's in alternating rounds and report the ratio.
//
// Each call filters the same bounded chunk into a separate output while the states run on, as
// a stream does. (Filtering the output again in place multiplies the chain's gain in each call
// until the signal sits at the +-100000 clamp, where the wide builds go sample by sample: that
// timed the clamp, not the chain.)

#include "AnchorRatio.h"
#include "core/system/ProcessorLevel.h"
#include "kernels/iir/IirSections.h"

#include <benchmark/benchmark.h>
#include <x86intrin.h>

#include <atomic>
#include <cmath>
#include <random>
#include <vector>

namespace
{

constexpr int32_t kChunk = 256;

// Relaxed: the ratio rows rebind for every call, and a full barrier per slot would weigh on both
// sides of the ratio.
template <typename Slot> void BindSlot(Slot& slot, KernelBuild build)
{
    slot.bound.store(slot.Build(build), std::memory_order_relaxed);
}

void BindAll(KernelBuild build)
{
    BindSlot(ProcessBiquadDouble, build);
    BindSlot(ProcessBiquadFloat, build);
    BindSlot(ProcessFourthOrderDouble, build);
    BindSlot(MergeBiquadPair, build);
    BindSlot(BuildBiquadBlockMatrix, build);
    BindSlot(BuildFourthOrderBlockMatrix, build);
    BindSlot(ProcessBiquadCascade, build);
    BindSlot(ProcessBiquadLanes, build);
}

bool CanRun(KernelBuild build)
{
    const int32_t level = ComputeProcessorLevel(HostProcessorIdentification());
    return build == KernelBuild::SSE2 || (build == KernelBuild::AVX2 && level >= 8) || level >= 9;
}

std::vector<BiquadRecord> MakeSections(int32_t count)
{
    std::vector<BiquadRecord> sections(count);
    for (int32_t i = 0; i < count; ++i)
    {
        const double r = 0.9 - 0.05 * (i % 4), theta = 0.1 + 0.3 * i;
        BiquadRecord& f = sections[i];
        f.b0 = 0.2;
        f.b1 = 0.1;
        f.b2 = 0.05;
        f.c1 = 2 * r * std::cos(theta);
        f.c2 = -r * r;
        f.changed = true;
    }
    return sections;
}

std::vector<float> MakeSignal()
{
    std::mt19937 rng(1);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    std::vector<float> signal(kChunk);
    for (float& v : signal)
        v = u(rng);
    return signal;
}

void ReportCycles(benchmark::State& state, uint64_t cycles, int32_t sections)
{
    state.counters["cycles/sample/section"] =
        double(cycles) / (double(state.iterations()) * kChunk * sections);
    state.SetItemsProcessed(int64_t(state.iterations()) * kChunk);
}

// A chain of sections with its states, its input chunk and its output.
struct ChainFixture
{
    std::vector<BiquadRecord> sections;
    std::vector<MBiquadState> states;
    std::vector<float> input = MakeSignal();
    std::vector<float> output = std::vector<float>(kChunk);
    bool merge;
    int32_t count = kChunk;

    ChainFixture(int32_t sectionCount, bool merged, int32_t frames = kChunk)
        : sections(MakeSections(sectionCount)), states(sectionCount, MBiquadState{}), merge(merged),
          count(frames)
    {
        PreparePairMerging(sections.data(), sectionCount);
    }
    ~ChainFixture()
    {
        for (BiquadRecord& f : sections)
            f.ReleaseCascadeBlock();
    }
    void Run()
    {
        ProcessBiquadCascade(sections.data(), states.data(), int32_t(sections.size()), input.data(),
                             output.data(), count, merge);
        benchmark::DoNotOptimize(output.data());
    }
};

void Chain(benchmark::State& state, KernelBuild build, int32_t sectionCount, bool merge)
{
    if (!CanRun(build))
    {
        state.SkipWithError("build not supported here");
        return;
    }
    BindAll(build);
    ChainFixture chain(sectionCount, merge);
    uint64_t cycles = 0;
    for (auto _ : state)
    {
        const uint64_t start = __rdtsc();
        chain.Run();
        cycles += __rdtsc() - start;
    }
    ReportCycles(state, cycles, sectionCount);
    BindAll(CurrentKernelBuild());
}

// The wide build's chain (ours) against the SSE2 build's (anchor) on the same sections, in
// blocks of `frames` (64: the product's block size).
void BuildAgainstSSE2(benchmark::State& state, KernelBuild build, int32_t sectionCount, int32_t frames)
{
    if (!CanRun(build))
    {
        state.SkipWithError("build not supported here");
        return;
    }
    ChainFixture wide(sectionCount, false, frames), baseline(sectionCount, false, frames);
    for (auto _ : state)
    {
        ReportAnchorRatio(
            state,
            [&] {
                BindAll(build);
                wide.Run();
            },
            [&] {
                BindAll(KernelBuild::SSE2);
                baseline.Run();
            });
    }
    BindAll(CurrentKernelBuild());
}

// Reference point: the textbook direct form I, one section after the other, in double.
void ScalarDirectForm(benchmark::State& state)
{
    std::vector<BiquadRecord> sections = MakeSections(8);
    std::vector<MBiquadState> states(8, MBiquadState{});
    std::vector<float> signal = MakeSignal();
    std::vector<double> work(kChunk);
    uint64_t cycles = 0;
    for (auto _ : state)
    {
        const uint64_t start = __rdtsc();
        for (int32_t i = 0; i < kChunk; ++i)
            work[i] = signal[i];
        for (size_t k = 0; k < sections.size(); ++k)
        {
            const BiquadRecord& f = sections[k];
            MBiquadState& s = states[k];
            for (int32_t i = 0; i < kChunk; ++i)
            {
                const double x = work[i];
                const double y = f.b0 * x + f.b1 * s.x1 + f.b2 * s.x2 + f.c1 * s.y1 + f.c2 * s.y2;
                s.x2 = s.x1;
                s.x1 = x;
                s.y2 = s.y1;
                s.y1 = y;
                work[i] = y;
            }
        }
        for (int32_t i = 0; i < kChunk; ++i)
            signal[i] = float(work[i]);
        cycles += __rdtsc() - start;
        benchmark::DoNotOptimize(signal.data());
    }
    ReportCycles(state, cycles, 8);
}

// `lanes` chains of `sectionCount` sections each, side by side in one lane call (ours) against
// the same chains through the chain kernel one after the other (anchor), over `frames` (at most
// the fixture's chunk).
void LanesAgainstChains(benchmark::State& state, KernelBuild build, int32_t lanes, int32_t sectionCount,
                        int32_t frames)
{
    if (!CanRun(build))
    {
        state.SkipWithError("build not supported here");
        return;
    }
    BindAll(build);
    std::vector<ChainFixture> chains, laneChains;
    chains.reserve(size_t(lanes)); // the lanes point into the fixtures
    laneChains.reserve(size_t(lanes));
    for (int32_t l = 0; l < lanes; ++l)
    {
        chains.emplace_back(sectionCount, false, frames);
        laneChains.emplace_back(sectionCount, false, frames);
    }
    std::vector<std::vector<BiquadRecord*>> filters(static_cast<size_t>(lanes));
    std::vector<std::vector<MBiquadState*>> states(static_cast<size_t>(lanes));
    BiquadLanes set;
    set.laneCount = lanes;
    for (int32_t l = 0; l < lanes; ++l)
    {
        ChainFixture& c = laneChains[size_t(l)];
        for (int32_t i = 0; i < sectionCount; ++i)
        {
            filters[size_t(l)].push_back(&c.sections[size_t(i)]);
            states[size_t(l)].push_back(&c.states[size_t(i)]);
        }
        set.sectionCounts[l] = sectionCount;
        set.filters[l] = filters[size_t(l)].data();
        set.states[l] = states[size_t(l)].data();
        set.inputs[l] = c.input.data();
        set.outputs[l] = c.output.data();
    }
    for (auto _ : state)
    {
        ReportAnchorRatio(
            state,
            [&] {
                ProcessBiquadLanes(&set, frames);
                benchmark::DoNotOptimize(set.outputs[0]);
            },
            [&] {
                for (ChainFixture& c : chains)
                    c.Run();
            });
    }
    state.counters["ours_ns/sample/section"] =
        state.counters["ours_ns"] / (double(frames) * lanes * sectionCount);
    BindAll(CurrentKernelBuild());
}

} // namespace

BENCHMARK(ScalarDirectForm);
BENCHMARK_CAPTURE(LanesAgainstChains, AVX2_4lanes_2sections_256frames, KernelBuild::AVX2, 4, 2, 256);
BENCHMARK_CAPTURE(LanesAgainstChains, AVX512_4lanes_2sections_256frames, KernelBuild::AVX512, 4, 2, 256);
BENCHMARK_CAPTURE(LanesAgainstChains, AVX2_4lanes_1section_64frames, KernelBuild::AVX2, 4, 1, 64);
BENCHMARK_CAPTURE(LanesAgainstChains, AVX2_2lanes_12sections_256frames, KernelBuild::AVX2, 2, 12, 256);
// The product's default chain at 64 frames per block: the bass split, the crossover, the equalizer.
BENCHMARK_CAPTURE(LanesAgainstChains, AVX512_4lanes_2sections_64frames, KernelBuild::AVX512, 4, 2, 64);
BENCHMARK_CAPTURE(LanesAgainstChains, AVX512_4lanes_1section_64frames, KernelBuild::AVX512, 4, 1, 64);
BENCHMARK_CAPTURE(LanesAgainstChains, AVX512_2lanes_2sections_64frames, KernelBuild::AVX512, 2, 2, 64);
BENCHMARK_CAPTURE(LanesAgainstChains, SSE2_4lanes_2sections_256frames, KernelBuild::SSE2, 4, 2, 256);
BENCHMARK_CAPTURE(Chain, SSE2_8sections, KernelBuild::SSE2, 8, false);
BENCHMARK_CAPTURE(Chain, AVX2_8sections, KernelBuild::AVX2, 8, false);
BENCHMARK_CAPTURE(Chain, AVX512_8sections, KernelBuild::AVX512, 8, false);
BENCHMARK_CAPTURE(Chain, SSE2_8sections_merged, KernelBuild::SSE2, 8, true);
BENCHMARK_CAPTURE(Chain, AVX2_8sections_merged, KernelBuild::AVX2, 8, true);
BENCHMARK_CAPTURE(Chain, AVX512_8sections_merged, KernelBuild::AVX512, 8, true);
BENCHMARK_CAPTURE(Chain, SSE2_pair_separate, KernelBuild::SSE2, 2, false);
BENCHMARK_CAPTURE(Chain, SSE2_pair_merged, KernelBuild::SSE2, 2, true);
BENCHMARK_CAPTURE(Chain, AVX2_pair_separate, KernelBuild::AVX2, 2, false);
BENCHMARK_CAPTURE(Chain, AVX2_pair_merged, KernelBuild::AVX2, 2, true);
BENCHMARK_CAPTURE(Chain, AVX512_pair_separate, KernelBuild::AVX512, 2, false);
BENCHMARK_CAPTURE(Chain, AVX512_pair_merged, KernelBuild::AVX512, 2, true);
BENCHMARK_CAPTURE(BuildAgainstSSE2, AVX2_2sections_64frames, KernelBuild::AVX2, 2, 64)->Iterations(1);
BENCHMARK_CAPTURE(BuildAgainstSSE2, AVX2_2sections_256frames, KernelBuild::AVX2, 2, 256)->Iterations(1);
BENCHMARK_CAPTURE(BuildAgainstSSE2, AVX2_8sections_64frames, KernelBuild::AVX2, 8, 64)->Iterations(1);
BENCHMARK_CAPTURE(BuildAgainstSSE2, AVX2_8sections_256frames, KernelBuild::AVX2, 8, 256)->Iterations(1);
BENCHMARK_CAPTURE(BuildAgainstSSE2, AVX512_2sections_64frames, KernelBuild::AVX512, 2, 64)->Iterations(1);
BENCHMARK_CAPTURE(BuildAgainstSSE2, AVX512_2sections_256frames, KernelBuild::AVX512, 2, 256)->Iterations(1);
BENCHMARK_CAPTURE(BuildAgainstSSE2, AVX512_8sections_64frames, KernelBuild::AVX512, 8, 64)->Iterations(1);
BENCHMARK_CAPTURE(BuildAgainstSSE2, AVX512_8sections_256frames, KernelBuild::AVX512, 8, 256)->Iterations(1);
