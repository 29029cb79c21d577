#pragma once
// Times a routine and its anchor in alternating rounds of one benchmark (register it with
// UseManualTime): absolute times on a shared machine mean little, their ratio does.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>

// Runs `ours` and `anchor` once each per iteration, each timed on its own; the iteration time
// is ours; the anchor's mean time and the ratio of the two sums are reported as counters.
template <typename Ours, typename Anchor>
inline void TimeBesideAnchor(benchmark::State& state, Ours ours, Anchor anchor, int64_t itemsPerRun)
{
    using Clock = std::chrono::steady_clock;
    double oursSeconds = 0.0, anchorSeconds = 0.0;
    for (auto _ : state)
    {
        const auto t0 = Clock::now();
        ours();
        benchmark::ClobberMemory();
        const auto t1 = Clock::now();
        anchor();
        benchmark::ClobberMemory();
        const auto t2 = Clock::now();
        const double s = std::chrono::duration<double>(t1 - t0).count();
        oursSeconds += s;
        anchorSeconds += std::chrono::duration<double>(t2 - t1).count();
        state.SetIterationTime(s);
    }
    state.counters["anchor_ns"] =
        benchmark::Counter(anchorSeconds * 1e9 / double(state.iterations()), benchmark::Counter::kDefaults);
    state.counters["ratio"] = oursSeconds / anchorSeconds;
    state.SetItemsProcessed(state.iterations() * itemsPerRun);
}
