// Where a plug-in's memory per instance goes: loads a VST2 library or a VST3 bundle through the
// test host, makes N instances one after the other (each set up at 48 kHz stereo, 512 frames,
// then playing a few blocks on the calling thread) and prints, per instance, the heap it added
// (the C library's allocator statistics) and the resident memory it added. Small enough to run
// under heaptrack or valgrind's massif, which then name the allocations behind the figures.
// With --maps it also prints, for the first and the last instance, the resident memory each kind
// of mapping gained (from /proc/self/smaps): the library's code, read-only data and relocated
// data apart from the heap and the anonymous mappings of large blocks. With --pages it lists,
// after the first instance, the file offsets of the plug-in library's pages that are resident
// in this process (from /proc/self/pagemap), one "pages <perms> <offset>" line each: matched
// against the library's sections and symbols, they name what its load touched. With --hold the
// instances stay open at exit: heaptrack's leak report then lists everything they hold.
// With --setups it makes one instance and sets it up <count> times instead (default 1,000; the
// cycle of MSetUpLoop.h: reactivations, rates, block sizes, an export's), printing the heap after
// the first set-up and after the last: what a set-up keeps shows as bytes per set-up, and under
// heaptrack (run once with 1 and once with many, then heaptrack_print -d) as what grew.
//
//   thrumwell-instances [--maps | --pages | --hold | --setups] <plug-in> [<count>]

#include "MPluginHost.h"
#include "MSetUpLoop.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace
{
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

// Resident KiB per kind of mapping: its file (or [heap], [stack], [anon]) and its permissions.
std::map<std::string, long> ResidentByMapping()
{
    std::map<std::string, long> kinds;
    FILE* f = std::fopen("/proc/self/smaps", "r");
    if (!f)
        return kinds;
    char line[4096];
    std::string kind;
    while (std::fgets(line, sizeof line, f))
    {
        char perms[8] = {};
        unsigned long from = 0, to = 0;
        int nameAt = 0;
        long kb = 0;
        if (std::sscanf(line, "%lx-%lx %7s %*s %*s %*s %n", &from, &to, perms, &nameAt) == 3 && nameAt > 0)
        {
            std::string name = line + nameAt;
            while (!name.empty() && (name.back() == '\n' || name.back() == ' '))
                name.pop_back();
            if (const size_t slash = name.rfind('/'); slash != std::string::npos)
                name = name.substr(slash + 1);
            kind = (name.empty() ? std::string("[anon]") : name) + " " + perms;
        }
        else if (std::sscanf(line, "Rss: %ld kB", &kb) == 1)
            kinds[kind] += kb;
    }
    std::fclose(f);
    return kinds;
}

// Prints the file offset of every resident page of the mappings of a file whose name contains
// `library`.
void PrintResidentPages(const std::string& library)
{
    FILE* maps = std::fopen("/proc/self/maps", "r");
    const int pagemap = open("/proc/self/pagemap", O_RDONLY);
    if (!maps || pagemap < 0)
    {
        if (maps)
            std::fclose(maps);
        std::fputs("thrumwell-instances: no page map to read\n", stderr);
        return;
    }
    const long page = sysconf(_SC_PAGESIZE);
    char line[4096];
    while (std::fgets(line, sizeof line, maps))
    {
        unsigned long from = 0, to = 0, offset = 0;
        char perms[8] = {};
        int nameAt = 0;
        if (std::sscanf(line, "%lx-%lx %7s %lx %*s %*s %n", &from, &to, perms, &offset, &nameAt) != 4 ||
            nameAt == 0 || !std::strstr(line + nameAt, library.c_str()))
            continue;
        for (unsigned long at = from; at < to; at += page)
        {
            uint64_t entry = 0;
            if (pread(pagemap, &entry, sizeof entry, off_t(at / page * sizeof entry)) == sizeof entry &&
                (entry >> 63) != 0)
                std::printf("pages %s %lx\n", perms, offset + (at - from));
        }
    }
    close(pagemap);
    std::fclose(maps);
}

void PrintGrowth(const char* what, const std::map<std::string, long>& before,
                 const std::map<std::string, long>& after)
{
    std::printf("  %s, resident KiB gained by mapping:\n", what);
    for (const auto& [kind, kb] : after)
    {
        const auto was = before.find(kind);
        const long grown = kb - (was == before.end() ? 0 : was->second);
        if (grown != 0)
            std::printf("    %+6ld  %s\n", grown, kind.c_str());
    }
}

// One instance set up count times (MSetUpLoop.h).
int SetUpsOfOneInstance(const std::string& path, bool vst3, int count)
{
    const std::unique_ptr<MPluginHost> host = vst3 ? MMakeVST3Host() : MMakeVST2Host();
    host->vst3ContextRunLoop = true; // the plug-in's turns without an editor
    std::string error;
    if (!host->Open(path, error))
    {
        std::fprintf(stderr, "thrumwell-instances: %s\n", error.c_str());
        return 1;
    }
    const size_t heap0 = size_t(MHeapInUse());
    MSetUpLoopFigures figures;
    if (!MRunSetUpLoop(*host, count, figures))
    {
        std::fputs("thrumwell-instances: set-up failed\n", stderr);
        return 1;
    }
    std::printf("set-ups %d: heap %+zd B after the first, %+zd B after the last (%+.1f B a set-up); "
                "resident %+.1f B a set-up\n",
                count, ssize_t(figures.heapAfterFirst - heap0), ssize_t(figures.heapAfterLast - heap0),
                figures.HeapPerSetUp(), figures.ResidentPerSetUp());
    host->Close();
    return 0;
}
} // namespace

int main(int argc, char** argv)
{
    constexpr const char* kUsage =
        "usage: thrumwell-instances [--maps | --pages | --hold | --setups] <plug-in> [<count>]\n";
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0))
    {
        std::fputs(kUsage, stdout);
        return 0;
    }
    const bool maps = argc > 1 && std::strcmp(argv[1], "--maps") == 0;
    const bool pages = argc > 1 && std::strcmp(argv[1], "--pages") == 0;
    const bool hold = argc > 1 && std::strcmp(argv[1], "--hold") == 0;
    const bool setups = argc > 1 && std::strcmp(argv[1], "--setups") == 0;
    if (maps || pages || hold || setups)
    {
        --argc;
        ++argv;
    }
    // An option it does not know is no library name.
    if (argc < 2 || argc > 3 || argv[1][0] == '-')
    {
        if (argc > 1 && argv[1][0] == '-')
            std::fprintf(stderr, "thrumwell-instances: unknown option '%s'\n", argv[1]);
        std::fputs(kUsage, stderr);
        return 2;
    }
    const std::string path = argv[1];
    const int count = argc > 2 ? std::atoi(argv[2]) : (setups ? 1000 : 4);
    if (count < 1 || count > (setups ? 1000000 : 1024))
    {
        std::fputs(setups ? "thrumwell-instances: the count is 1 to 1000000\n"
                          : "thrumwell-instances: the count is 1 to 1024\n",
                   stderr);
        return 2;
    }
    const bool vst3 = MIsVST3Path(path);
    if (setups)
        return SetUpsOfOneInstance(path, vst3, count);
    std::vector<std::unique_ptr<MPluginHost>> hosts;
    std::vector<std::vector<float>> in(2, std::vector<float>(512, 0.01f)), out(2, std::vector<float>(512));
    for (int i = 0; i < count; ++i)
    {
        const bool mapped = maps && (i == 0 || i == count - 1);
        const auto maps0 = mapped ? ResidentByMapping() : std::map<std::string, long>();
        const size_t heap0 = size_t(MHeapInUse());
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
        const size_t heap1 = size_t(MHeapInUse());
        const long rss1 = ResidentKb();
        if (pages && i == 0)
        {
            const std::string binary = MPluginBinaryPath(path);
            PrintResidentPages(binary.substr(binary.rfind('/') + 1));
        }
        for (int b = 0; b < 20; ++b)
            hosts.back()->Process(in, out, {}, {});
        std::printf(
            "instance %d: heap %+zd B after set-up, %+zd B after playing; resident %+ld KiB, %+ld KiB\n",
            i + 1, ssize_t(heap1 - heap0), ssize_t(size_t(MHeapInUse()) - heap0), rss1 - rss0, ResidentKb() - rss0);
        if (mapped)
            PrintGrowth(i == 0 ? "the first instance" : "the last instance", maps0, ResidentByMapping());
    }
    if (hold)
    {
        std::fflush(stdout);
        _exit(0);
    }
    for (auto& host : hosts)
        host->Close();
    return 0;
}
