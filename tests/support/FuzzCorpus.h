#pragma once
// Replays a fuzz target's regression corpus (fuzz/corpus/<target>/) through its entry
// function, so every input that once found a fault stays a test of the normal build.

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace thrumwell::test
{

template <class Entry> void ReplayFuzzCorpus(const char* target, Entry entry)
{
    const std::filesystem::path folder =
        std::filesystem::path(THRUMWELL_TEST_DATA) / ".." / ".." / "fuzz" / "corpus" / target;
    int replayed = 0;
    for (const auto& file : std::filesystem::directory_iterator(folder))
    {
        if (!file.is_regular_file())
            continue;
        SCOPED_TRACE(file.path().string());
        std::ifstream in(file.path(), std::ios::binary);
        const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                         std::istreambuf_iterator<char>());
        entry(bytes.data(), bytes.size()); // ends in a result or a caught MException
        ++replayed;
    }
    EXPECT_GT(replayed, 0) << target;
}

} // namespace thrumwell::test
