// Replays the fuzz targets' regression corpora through the same entry functions.

#include "fuzz/StorageFuzzEntries.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <vector>

namespace
{

std::vector<std::filesystem::path> CorpusFiles(const char* target)
{
    const std::filesystem::path folder =
        std::filesystem::path(THRUMWELL_TEST_DATA) / ".." / ".." / "fuzz" / "corpus" / target;
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.is_regular_file())
            files.push_back(entry.path());
    return files;
}

template <class Entry> void Replay(const char* target, Entry entry)
{
    const auto files = CorpusFiles(target);
    EXPECT_FALSE(files.empty());
    for (const auto& file : files)
    {
        SCOPED_TRACE(file.string());
        std::ifstream in(file, std::ios::binary);
        const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                         std::istreambuf_iterator<char>());
        entry(bytes.data(), bytes.size()); // ends in a result or a caught MException
    }
}

} // namespace

TEST(FuzzCorpus, ValueDecoder)
{
    Replay("value_decoder", thrumwell::fuzz::DecodeValues);
}

TEST(FuzzCorpus, XMLTokenizer)
{
    Replay("xml_tokenizer", thrumwell::fuzz::TokenizeXML);
}
