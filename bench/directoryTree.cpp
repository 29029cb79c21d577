// A directory tree opening a folder of 10,000 subfolders: the node lists them on the GUI thread
// (folders only, hidden names left out, the per-folder settings looked up, natural order), as
// the folder dialogs do with icons on, against the anchor, a bare readdir of the same folder
// and a std::sort of the names. The floor case adds to the anchor the two checks per folder
// that no listing with icons and settings can skip (its own ".directoryicon" and
// ".dirsettings").

#include "AnchorRatio.h"
#include "BenchFolder.h"
#include "gui/browsers/tree/MDirectoryNode.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace
{
void ListFolders(benchmark::State& state, bool settings, bool floor = false)
{
    BenchFolder folder("tree", BenchFolder::Subfolders, 10000, "kit");
    const MString path = MString::FromCString(folder.path.c_str());
    size_t rows = 0;
    const auto ours = [&] {
        // With settings: the folder icon is asked for (none without a GUI) and ".dirsettings" looked up.
        MDirectoryNode root(path, false, settings, 0);
        root.EnsureChildren();
        rows = root.GetChildCount();
        benchmark::DoNotOptimize(rows);
    };
    const auto anchor = [&] {
        std::vector<std::string> names;
        if (DIR* dir = opendir(folder.path.c_str()))
        {
            while (dirent* entry = readdir(dir))
                if (entry->d_name[0] != '.' && entry->d_type == DT_DIR)
                {
                    names.emplace_back(entry->d_name);
                    if (floor)
                        for (const char* file : {"/.directoryicon", "/.dirsettings"})
                        {
                            struct stat st;
                            const std::string inner = names.back() + file;
                            benchmark::DoNotOptimize(fstatat(dirfd(dir), inner.c_str(), &st, AT_SYMLINK_NOFOLLOW));
                        }
                }
            closedir(dir);
        }
        std::sort(names.begin(), names.end());
        benchmark::DoNotOptimize(names.data());
    };
    for (auto _ : state)
        ours();
    state.counters["rows"] = double(rows);
    ReportAnchorRatio(state, ours, anchor);
}

void BM_TreeListsTenThousandFolders(benchmark::State& state)
{
    ListFolders(state, false);
}
BENCHMARK(BM_TreeListsTenThousandFolders)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_TreeListsTenThousandFoldersWithSettings(benchmark::State& state)
{
    ListFolders(state, true);
}
BENCHMARK(BM_TreeListsTenThousandFoldersWithSettings)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_TreeListsTenThousandFoldersWithSettingsAgainstFloor(benchmark::State& state)
{
    ListFolders(state, true, true);
}
BENCHMARK(BM_TreeListsTenThousandFoldersWithSettingsAgainstFloor)->Unit(benchmark::kMillisecond)->Iterations(3);
} // namespace
