// Where a plug-in's memory per instance goes: loads a VST2 library or a VST3 bundle through the
// test host, makes N instances one after the other (each set up at 48 kHz stereo, 512 frames,
// then playing a few blocks on the calling thread) and prints, per instance, the heap it added
// (the C library's allocator statistics) and the resident memory it added. Small enough to run
// under heaptrack or valgrind's massif, which then name the allocations behind the figures.
//
//   thrumwell-instances <plug-in> [<count>]

#include "MPluginHost.h"

#include <malloc.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace
{
size_t HeapBytes()
{
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

long ResidentKb()
{
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r"))
    {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(f);
    }
    return resident * 4;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc < 2 || argc > 3)
    {
        std::fputs("usage: thrumwell-instances <plug-in> [<count>]\n", stderr);
        return 2;
    }
    const std::string path = argv[1];
    const int count = argc > 2 ? std::atoi(argv[2]) : 4;
    if (count < 1 || count > 1024)
    {
        std::fputs("thrumwell-instances: the count is 1 to 1024\n", stderr);
        return 2;
    }
    const bool vst3 = MIsVST3Path(path);
    std::vector<std::unique_ptr<MPluginHost>> hosts;
    std::vector<std::vector<float>> in(2, std::vector<float>(512, 0.01f)), out(2, std::vector<float>(512));
    for (int i = 0; i < count; ++i)
    {
        const size_t heap0 = HeapBytes();
        const long rss0 = ResidentKb();
        hosts.push_back(vst3 ? MMakeVST3Host() : MMakeVST2Host());
        hosts.back()->audioOnCallingThread = true;
        std::string error;
        if (!hosts.back()->Open(path, error) || !hosts.back()->Setup(48000, 512, 2))
        {
            std::fprintf(stderr, "thrumwell-instances: %s\n",
                         error.empty() ? "set-up failed" : error.c_str());
            return 1;
        }
        const size_t heap1 = HeapBytes();
        const long rss1 = ResidentKb();
        for (int b = 0; b < 20; ++b)
            hosts.back()->Process(in, out, {}, {});
        std::printf(
            "instance %d: heap %+zd B after set-up, %+zd B after playing; resident %+ld KiB, %+ld KiB\n",
            i + 1, ssize_t(heap1 - heap0), ssize_t(HeapBytes() - heap0), rss1 - rss0, ResidentKb() - rss0);
    }
    for (auto& host : hosts)
        host->Close();
    return 0;
}
