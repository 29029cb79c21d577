// The audio readers' fuzz corpora (fuzz/corpus/*_audio, seeds from make_audio_seeds.py):
// every input ends in a readable sample or an MException.

#include "fuzz/AudioFuzz.h"
#include "support/FuzzCorpus.h"

using thrumwell::test::ReplayFuzzCorpus;

TEST(AudioFuzzCorpus, EveryReaderSurvivesItsCorpus)
{
    ReplayFuzzCorpus("wav_audio", thrumwell::fuzz::ReadWAVSample);
    ReplayFuzzCorpus("aiff_audio", thrumwell::fuzz::ReadAIFFSample);
    ReplayFuzzCorpus("maf_audio", thrumwell::fuzz::ReadMAFSample);
    ReplayFuzzCorpus("flac_audio", thrumwell::fuzz::DecodeFLACSample);
    ReplayFuzzCorpus("mpeg_audio", thrumwell::fuzz::ReadMPEGSample);
}
