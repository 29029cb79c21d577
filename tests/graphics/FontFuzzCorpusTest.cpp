// Replays the font fuzz target's regression corpus through the same entry function, in the
// sandbox's data folders.

#include "fuzz/FontFilesFuzz.h"
#include "support/FuzzCorpus.h"

TEST(FuzzCorpus, FontFiles)
{
    thrumwell::test::ReplayFuzzCorpus("font_files", thrumwell::fuzz::ReadFontFile);
}
