/*
 * Replays the "rich_text" fuzz corpus through the rich text parse function.
 */
#include "fuzz/RichTextFuzz.h"
#include "support/FuzzCorpus.h"

TEST(FuzzCorpus, RichTextMarkup)
{
    thrumwell::test::ReplayFuzzCorpus("rich_text", thrumwell::fuzz::ParseRichText);
}
