// Replays the GUI readers' fuzz corpora through the same entry functions.

#include "fuzz/GUIReadersFuzz.h"
#include "support/FuzzCorpus.h"

TEST(FuzzCorpus, GUIReaders)
{
    thrumwell::test::ReplayFuzzCorpus("envelope_csv", thrumwell::fuzz::ParseEnvelopeText);
    thrumwell::test::ReplayFuzzCorpus("gui_description", thrumwell::fuzz::ReadGUIDescription);
    thrumwell::test::ReplayFuzzCorpus("preset_backup", thrumwell::fuzz::RestorePresetBackup);
    thrumwell::test::ReplayFuzzCorpus("style_definition", thrumwell::fuzz::LoadStyleDefinition);
}
