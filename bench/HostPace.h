#pragma once

#include "AnchorRatio.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

// Blocks handed over at the host's pace: one every frames / 48 kHz, the thread sleeping in
// between as a host's audio thread waits for its device. With `sweep`, 1 MiB is written before
// each block (twice this machine's level-2 cache), as the host's other plug-ins and its GUI
// would, so every block starts with its code and data out of the core's caches.
class MHostPace
{
public:
    MHostPace(int32_t frames, bool sweep, double rate = 48000)
        : period(std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(frames / rate))),
          times(size_t(std::max(1, int32_t(0.25 * rate / frames)))),
          others(sweep ? (size_t(1) << 20) / sizeof(uint64_t) : 0)
    {}
    // The median ns a block takes over 0.25 s of blocks: a block that the machine's other work
    // preempted does not count as the plug-in's.
    template <typename Block> double Median(Block&& block)
    {
        return Median([] {}, block);
    }
    // The same with `before` run untimed ahead of each block, after the sweep.
    template <typename Before, typename Block> double Median(Before&& before, Block&& block)
    {
        Clock::time_point due = Clock::now();
        for (double& time : times)
        {
            due += period;
            for (size_t i = 0; i < others.size(); i += 8) // a line each
                others[i] += 1;
            before();
            benchmark::ClobberMemory();
            const Clock::time_point start = Clock::now();
            block();
            time = std::chrono::duration<double, std::nano>(Clock::now() - start).count();
            std::this_thread::sleep_until(due);
        }
        return MedianOf(times);
    }

private:
    using Clock = std::chrono::steady_clock;
    Clock::duration period;
    std::vector<double> times;
    std::vector<uint64_t> others;
};

