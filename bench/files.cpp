// Listing a folder of 10,000 files: the folder search and the sorted file list against the
// find program on the same folder (which includes starting a process).

#include "core/errors/MException.h"
#include "core/text/MStringArray.h"
#include "platform/MPlatformText.h"
#include "storage/files/MFile.h"
#include "storage/files/MFileFinder.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace
{
constexpr int kFiles = 10000;

const std::string& Folder()
{
    // Never destroyed: the removal at exit still needs it.
    static const std::string& folder = *new std::string([] {
        std::string pattern = "/tmp/thrumwell-bench-files-XXXXXX";
        if (!mkdtemp(pattern.data()))
            std::abort();
        for (int i = 0; i < kFiles; ++i)
        {
            const std::string name = pattern + "/preset " + std::to_string(i) + ".preset";
            const int fd = open(name.c_str(), O_CREAT | O_WRONLY, 0600);
            if (fd >= 0)
                close(fd);
        }
        std::atexit([] {
            try
            {
                MFile::Delete(MPlatformPathFromNative(Folder()));
            }
            catch (const MException& e)
            {
                std::fprintf(stderr, "%s\n", MPlatformNativePath(e.GetMessage()).c_str());
            }
        });
        return pattern;
    }());
    return folder;
}

void FolderSearch(benchmark::State& state)
{
    const MString path = MPlatformPathFromNative(Folder());
    for (auto _ : state)
    {
        MFileFinder finder(path, true, true, nullptr);
        MFileFinderEntry entry;
        int count = 0;
        while (finder.Next(entry))
            ++count;
        if (count != kFiles)
            state.SkipWithError("wrong count");
        benchmark::DoNotOptimize(count);
    }
    state.SetItemsProcessed(state.iterations() * kFiles);
}
BENCHMARK(FolderSearch)->Unit(benchmark::kMillisecond);

void SortedFileList(benchmark::State& state)
{
    const MString path = MPlatformPathFromNative(Folder());
    for (auto _ : state)
    {
        MStringArray list;
        MFile::GetFileList(false, true, path, path, false, list);
        if (list.GetCount() != kFiles)
            state.SkipWithError("wrong count");
    }
    state.SetItemsProcessed(state.iterations() * kFiles);
}
BENCHMARK(SortedFileList)->Unit(benchmark::kMillisecond);

void FindProgram(benchmark::State& state)
{
    const std::string command = "find '" + Folder() + "' -mindepth 1 -maxdepth 1";
    for (auto _ : state)
    {
        FILE* pipe = popen(command.c_str(), "r");
        char buffer[65536];
        int lines = 0;
        size_t n;
        while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
            for (size_t i = 0; i < n; ++i)
                lines += buffer[i] == '\n';
        pclose(pipe);
        if (lines != kFiles)
            state.SkipWithError("wrong count");
    }
    state.SetItemsProcessed(state.iterations() * kFiles);
}
BENCHMARK(FindProgram)->Unit(benchmark::kMillisecond);
} // namespace
