// Replays the storage fuzz targets' regression corpora through the same entry functions.

#include "support/FuzzCorpus.h"
#include "fuzz/HTTPReplyFuzz.h"
#include "fuzz/ResourceLibraryFuzz.h"
#include "fuzz/StorageFuzzEntries.h"

using thrumwell::test::ReplayFuzzCorpus;

TEST(FuzzCorpus, ValueDecoder)
{
    ReplayFuzzCorpus("value_decoder", thrumwell::fuzz::DecodeValues);
}

TEST(FuzzCorpus, XMLTokenizer)
{
    ReplayFuzzCorpus("xml_tokenizer", thrumwell::fuzz::TokenizeXML);
}

// Both corpora share one case, each with its own entry function. ReplayFuzzCorpus runs for the
// large libraries only after the first call returns, so an exception or crash in the first replay
// leaves the second corpus unread.
TEST(FuzzCorpus, ResourceLibraries)
{
    ReplayFuzzCorpus("resource_library", thrumwell::fuzz::ReadResourceLibrary);
    ReplayFuzzCorpus("large_resource_library", thrumwell::fuzz::ReadLargeResourceLibrary);
}

TEST(FuzzCorpus, HTTPReplies)
{
    ReplayFuzzCorpus("http_reply", thrumwell::fuzz::ReadHTTPReply);
}
