#pragma once
// A temporary folder of count entries named "<stem> <i><extension>", made before a run and
// removed after it: subfolders or empty files. The process id keeps parallel runs apart.

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

struct BenchFolder
{
    enum Entries
    {
        Subfolders,
        Files,
    };
    BenchFolder(const char* tag, Entries entries, int count, const char* stem, const char* extension = "")
    {
        path = std::filesystem::temp_directory_path() /
               ("thrumwell-bench-" + std::string(tag) + "-" + std::to_string(getpid()));
        std::filesystem::create_directories(path);
        for (int i = 0; i < count; ++i)
        {
            const std::filesystem::path entry = path / (stem + (" " + std::to_string(i)) + extension);
            if (entries == Subfolders)
                std::filesystem::create_directories(entry);
            else
                std::ofstream{entry};
        }
    }
    ~BenchFolder() { std::filesystem::remove_all(path); }
    BenchFolder(const BenchFolder&) = delete;
    BenchFolder& operator=(const BenchFolder&) = delete;
    std::filesystem::path path;
};
