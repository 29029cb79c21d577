#pragma once
// Ours against the anchor in the same process. Batches of calls of the two alternate over a
// number of rounds (so both see the same machine load); the ratio of the median batch times,
// ours / anchor, is reported as the counter "ratio", the two medians as "ours_ns" and
// "anchor_ns" per call.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <vector>

template <typename Ours, typename Anchor>
void ReportAnchorRatio(benchmark::State& state, Ours ours, Anchor anchor)
{
    using Clock = std::chrono::steady_clock;
    const auto timeBatch = [](auto& call, int64_t calls) {
        const Clock::time_point start = Clock::now();
        for (int64_t i = 0; i < calls; ++i)
            call();
        return std::chrono::duration<double, std::nano>(Clock::now() - start).count();
    };
    // A batch long enough (about 0.2 ms) that the clock's cost and resolution do not count.
    int64_t calls = 1;
    while (calls < (int64_t(1) << 24) && timeBatch(ours, calls) < 2e5)
        calls *= 2;
    constexpr int kRounds = 21;
    std::vector<double> oursTimes, anchorTimes;
    for (int round = 0; round < kRounds; ++round)
    {
        oursTimes.push_back(timeBatch(ours, calls) / double(calls));
        anchorTimes.push_back(timeBatch(anchor, calls) / double(calls));
    }
    std::nth_element(oursTimes.begin(), oursTimes.begin() + kRounds / 2, oursTimes.end());
    std::nth_element(anchorTimes.begin(), anchorTimes.begin() + kRounds / 2, anchorTimes.end());
    const double oursMedian = oursTimes[kRounds / 2], anchorMedian = anchorTimes[kRounds / 2];
    state.counters["ours_ns"] = oursMedian;
    state.counters["anchor_ns"] = anchorMedian;
    state.counters["ratio"] = oursMedian / anchorMedian;
}
