#pragma once

#include "AnchorRatio.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

// What a host leaves in the core's caches between two blocks of one instance.
//   None: nothing else runs; the wait alone.
//   LevelTwo: 1 MiB written (twice this machine's level-2 cache), as the host's other plug-ins
//     and its GUI would: the instance's lines come from the shared last-level cache.
//   Everything: twice the last-level cache written, as a host's graph, its disk and export
//     threads and the machine's other work leave it: the instance's code and data come from
//     memory. An export in Ardour costs per block what this costs, not what LevelTwo does.
enum class MSweep
{
    None,
    LevelTwo,
    Everything,
};

// The last-level cache's size from sysfs, or 32 MiB where it is not told.
inline size_t LastLevelCacheBytes()
{
    size_t largest = 0;
    for (int index = 0; index < 8; ++index)
    {
        std::ifstream file("/sys/devices/system/cpu/cpu0/cache/index" + std::to_string(index) + "/size");
        std::string text;
        if (!(file >> text) || text.empty())
            continue;
        size_t bytes = size_t(std::strtoull(text.c_str(), nullptr, 10));
        if (text.back() == 'K')
            bytes <<= 10;
        else if (text.back() == 'M')
            bytes <<= 20;
        largest = std::max(largest, bytes);
    }
    return largest > 0 ? largest : size_t(32) << 20;
}

// Blocks handed over at the host's pace: one every frames / 48 kHz, the thread sleeping in
// between as a host's audio thread waits for its device, after the sweep that `sweep` names, so
// every block starts with its code and data where a host leaves them. A sweep longer than the
// period leaves no wait: blocks then follow each other as in a freewheeling export.
class MHostPace
{
public:
    MHostPace(int32_t frames, MSweep sweep, double rate = 48000)
        : period(std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(frames / rate))),
          times(size_t(std::max(1, int32_t(0.25 * rate / frames)))),
          others(SweepBytes(sweep) / sizeof(uint64_t))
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
    static size_t SweepBytes(MSweep sweep)
    {
        switch (sweep)
        {
        case MSweep::None:
            return 0;
        case MSweep::LevelTwo:
            return size_t(1) << 20;
        case MSweep::Everything:
            return 2 * LastLevelCacheBytes();
        }
        return 0;
    }

    using Clock = std::chrono::steady_clock;
    Clock::duration period;
    std::vector<double> times;
    std::vector<uint64_t> others;
};

