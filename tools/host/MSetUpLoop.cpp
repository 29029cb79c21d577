#include "MSetUpLoop.h"

#include "MPluginHost.h"

#include <malloc.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

namespace
{
struct SetUp
{
    double rate; // 0: a reactivation with the set-up the instance has
    int32_t frames;
    bool offline;
};
// The first has the largest block, so that the host's own buffers are as large as they get
// before the first reading.
constexpr SetUp kCycle[] = {{48000, 1024, false}, {0, 0, false},     {96000, 1024, false}, {48000, 128, false},
                            {0, 0, false},        {44100, 512, false}, {48000, 1024, true},  {48000, 64, false}};
constexpr int32_t kCycleLength = int32_t(sizeof kCycle / sizeof kCycle[0]);
constexpr int32_t kLargestBlock = 1024;

// A turn whose timer step is due: the plug-in's 100 ms step runs and takes what the set-ups
// queued for it.
void DueTurn(MPluginHost& host)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(120));
    host.IdleEditor();
    host.IdleEditor();
}
} // namespace

int64_t MHeapInUse()
{
    const struct mallinfo2 info = mallinfo2();
    return int64_t(info.uordblks + info.hblkhd);
}

int64_t MResidentBytes()
{
    malloc_trim(0);
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r"))
    {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(f);
    }
    return int64_t(resident) * int64_t(sysconf(_SC_PAGESIZE));
}

bool MRunSetUpLoop(MPluginHost& host, int32_t count, MSetUpLoopFigures& figures)
{
    figures = MSetUpLoopFigures();
    host.audioOnCallingThread = true;
    // A noise-like input, made once at the largest block; a block takes its first frames.
    std::vector<std::vector<float>> in(2, std::vector<float>(size_t(kLargestBlock))), out(2);
    for (size_t c = 0; c < 2; ++c)
        for (size_t k = 0; k < in[c].size(); ++k)
            in[c][k] = float(((k * 2654435761u + c * 40503u) >> 9) % 1000) / 4000.0f - 0.125f;
    std::vector<std::vector<float>> blockIn(2);
    for (auto& channel : blockIn)
        channel.reserve(size_t(kLargestBlock));
    for (auto& channel : out)
        channel.reserve(size_t(kLargestBlock));
    int32_t frames = 0;
    for (int32_t i = 0; i < count; ++i)
    {
        const SetUp& setUp = i == count - 1 ? kCycle[0] : kCycle[i % kCycleLength];
        if (setUp.rate > 0)
        {
            host.offline = setUp.offline;
            if (!host.Setup(setUp.rate, setUp.frames, 2))
                return false;
            frames = setUp.frames;
        }
        else if (!host.Reactivate())
            return false;
        for (size_t c = 0; c < 2; ++c)
        {
            blockIn[c].assign(in[c].begin(), in[c].begin() + frames);
            out[c].assign(size_t(frames), 0.0f);
        }
        for (int b = 0; b < 4; ++b)
            host.Process(blockIn, out, {}, {});
        host.IdleEditor();
        if (i == 0 || i == count - 1)
        {
            DueTurn(host);
            (i == 0 ? figures.heapAfterFirst : figures.heapAfterLast) = MHeapInUse();
            (i == 0 ? figures.residentAfterFirst : figures.residentAfterLast) = MResidentBytes();
        }
    }
    host.offline = false;
    figures.setUps = count;
    return true;
}
