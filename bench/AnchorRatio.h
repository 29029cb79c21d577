#pragma once
// Ours against the anchor in the same process. Batches of calls of the two alternate over a
// number of rounds (so both see the same machine load); the ratio of the median batch times,
// ours / anchor, is reported as the counter "ratio", the two medians as "ours_ns" and
// "anchor_ns" per call.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

// Nanoseconds a call of call takes, over a batch of calls in a row.
template <typename Call> double TimeBatch(Call& call, int64_t calls)
{
    using Clock = std::chrono::steady_clock;
    const Clock::time_point start = Clock::now();
    for (int64_t i = 0; i < calls; ++i)
        call();
    return std::chrono::duration<double, std::nano>(Clock::now() - start).count() / double(calls);
}

// Calls in a batch long enough (about 0.2 ms) that the clock's cost and resolution do not count.
template <typename Call> int64_t CallsPerBatch(Call& call)
{
    int64_t calls = 1;
    while (calls < (int64_t(1) << 24) && TimeBatch(call, calls) * double(calls) < 2e5)
        calls *= 2;
    return calls;
}

// The median of values (the middle one of an odd count).
inline double MedianOf(std::vector<double> values)
{
    std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
    return values[values.size() / 2];
}

template <typename Ours, typename Anchor>
void ReportAnchorRatio(benchmark::State& state, Ours ours, Anchor anchor)
{
    const int64_t calls = CallsPerBatch(ours);
    constexpr int kRounds = 21;
    std::vector<double> oursTimes, anchorTimes;
    for (int round = 0; round < kRounds; ++round)
    {
        oursTimes.push_back(TimeBatch(ours, calls));
        anchorTimes.push_back(TimeBatch(anchor, calls));
    }
    const double oursMedian = MedianOf(oursTimes), anchorMedian = MedianOf(anchorTimes);
    state.counters["ours_ns"] = oursMedian;
    state.counters["anchor_ns"] = anchorMedian;
    state.counters["ratio"] = oursMedian / anchorMedian;
}

// The machine's load while the benchmark ran, as counter load_1min: on a shared machine absolute
// times are noisy, and the load says how noisy.
inline void ReportMachineLoad(benchmark::State& state)
{
    double load = 0;
    if (getloadavg(&load, 1) == 1)
        state.counters["load_1min"] = load;
}

// Ratios of rounds (ours / anchor, one per round): their median as counter `name`, their spread
// as `name`_min and `name`_max.
inline void ReportRatioSpread(benchmark::State& state, const std::vector<double>& ratios,
                              const std::string& name = "ratio")
{
    if (ratios.empty())
        return;
    state.counters[name] = MedianOf(ratios);
    state.counters[name + "_min"] = *std::min_element(ratios.begin(), ratios.end());
    state.counters[name + "_max"] = *std::max_element(ratios.begin(), ratios.end());
}
