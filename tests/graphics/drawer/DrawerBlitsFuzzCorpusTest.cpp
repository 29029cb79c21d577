/*
 * Replays the "drawer_blits" corpus through the DrawBlits fuzz function as one ordinary test.
 */
#include "fuzz/DrawerBlitsFuzz.h"
#include "support/FuzzCorpus.h"

TEST(FuzzCorpus, DrawerBlits)
{
    thrumwell::test::ReplayFuzzCorpus("drawer_blits", thrumwell::fuzz::DrawBlits);
}
