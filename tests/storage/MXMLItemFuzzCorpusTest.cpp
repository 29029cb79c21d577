#include "fuzz/SettingsTreeFuzz.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <string>

// Replays the fuzz targets' corpus in the normal build, so every input that once found a
// fault stays a regression test.
TEST(MXMLItemFuzzCorpus, ReplaysEveryInput)
{
    const std::filesystem::path root =
        std::filesystem::path(THRUMWELL_TEST_DATA) / ".." / ".." / "fuzz" / "corpus";
    int replayed = 0;
    for (const char* target : {"mbx_reader", "xml_reader"})
        for (const auto& entry : std::filesystem::directory_iterator(root / target))
        {
            std::ifstream in(entry.path(), std::ios::binary);
            std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
            if (std::string(target) == "mbx_reader")
                thrumwell::fuzz::FuzzMBX(data, bytes.size());
            else
                thrumwell::fuzz::FuzzXML(data, bytes.size());
            ++replayed;
        }
    EXPECT_GT(replayed, 0);
}
