// Replays the text-form fuzz targets' regression corpora through the same entry functions.

#include "support/FuzzCorpus.h"
#include "fuzz/TextFormsFuzz.h"

using thrumwell::test::ReplayFuzzCorpus;

TEST(FuzzCorpus, TextForms)
{
    ReplayFuzzCorpus("base64_text", thrumwell::fuzz::FuzzBase64Text);
    ReplayFuzzCorpus("number_text", thrumwell::fuzz::FuzzNumberText);
    ReplayFuzzCorpus("codec_text", thrumwell::fuzz::FuzzCodecText);
}
