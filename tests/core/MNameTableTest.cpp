// Static name tables: the worked index layouts, lookups ignoring case, the keyword lists as
// a stored format, and first lookups from many threads at once.

#include "core/containers/MNameTable.h"
#include "core/containers/MNameLists.h"

#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <string>
#include <thread>
#include <vector>

namespace
{
// The position in each array is the index Find must return, so reordering the names also changes
// the slot layouts expected below.
const char* const kMidiAudio[2] = {"MIDI", "Audio"};
const char* const kEqTypes[10] = {"Peak",     "PeakAnalog", "LowShelf",  "HighShelf", "LowPass",
                                  "HighPass", "LowPass6",   "HighPass6", "BandPass",  "Notch"};

// Copies N slots into a vector so that a whole layout is compared and printed at once; N must not
// exceed the number of entries behind values.
template <int N> std::vector<int32_t> Slots(const int32_t* values)
{
    return std::vector<int32_t>(values, values + N);
}

MTextRef Ref(const char* text)
{
    return MTextRef::Narrow(text, MTextLength(text));
}
} // namespace

TEST(MNameTable, WorkedExamplesAreReproduced)
{
    MNameTable<2> midiAudio(kMidiAudio);
    EXPECT_EQ(MNameTableDetail::HashPrefix("MIDI", 1), 544u);
    EXPECT_EQ(MNameTableDetail::HashPrefix("Audio", 1), 484u);
    // The index is built by the first lookup, so Find comes before the getters that read the
    // prefix length and the slots.
    EXPECT_EQ(midiAudio.Find("audio"), 1);
    EXPECT_EQ(midiAudio.GetPrefixLength(), 1);
    EXPECT_EQ(Slots<2>(midiAudio.GetSlotNames()), (std::vector<int32_t>{0, 1}));
    // A slot's next value is the slot to try after it, and a value equal to the table size ends
    // the chain: slot 0 (MIDI) leads to slot 1 (Audio), whose 2 ends it.
    EXPECT_EQ(Slots<2>(midiAudio.GetSlotNext()), (std::vector<int32_t>{1, 2}));

    MNameTable<10> eq(kEqTypes);
    EXPECT_EQ(eq.Find("lowshelf"), 2);
    // Five letters is the first length at which HighShelf and HighPass differ.
    EXPECT_EQ(eq.GetPrefixLength(), 5);
    EXPECT_EQ(Slots<10>(eq.GetSlotNames()), (std::vector<int32_t>{0, 1, 5, 6, 2, 4, 7, 8, 9, 3}));
    // Slot 5 holds name 4, LowPass, and leads to slot 3, which holds name 6, LowPass6: their first
    // five letters agree, so they have to share a chain.
    EXPECT_EQ(Slots<10>(eq.GetSlotNext()), (std::vector<int32_t>{10, 8, 6, 10, 10, 3, 10, 10, 10, 10}));
}

TEST(MNameTable, Lookups)
{
    const MNameTable<10>& eq = MNamesEqFilterType;
    // Only a whole name matches: "Low" begins four of the names yet finds none, and a trailing
    // blank counts as a character. The literal with \xE8 is split because the "a" after it would
    // be read as another hexadecimal digit.
    const struct
    {
        MString text;
        int32_t index;
    } cases[] = {
        {"lowshelf", 2},
        {"LOWSHELF", 2},
        {"PEAKANALOG", 1},
        {"notch", 9},
        {"Low", -1},
        {"Notch ", -1},
        {"", -1},
        {MString::FromCString("HighPass6"), 7},
        {MString::FromCString("P\xE8"
                              "ak"),
         -1}, // accent inside the hashed prefix
        {MString::FromCString("LowPass\xE9"), -1},
        {MString::FromCString("BandP\xE0ss"), 8}, // accent beyond it: the comparison ignores it
    };
    for (const auto& c : cases)
        EXPECT_EQ(eq.Find(c.text), c.index) << "text index " << (&c - cases);
    EXPECT_EQ(MNamesUnitName.Find(""), 0);
    EXPECT_EQ(MNamesUnitName.Find("NoteAndCents"), 9);
    EXPECT_EQ(MNamesAlignment.Find("xxx"), 7);
    const char16_t wide[] = u"HIGHSHELF";
    EXPECT_EQ(eq.Find(MTextRef(wide, 9)), 3);
}

TEST(MNameTable, KeywordListsKeepTheirStoredOrder)
{
    // A few fixed points of the stored format; every name of every list finds itself.
    EXPECT_STREQ(MNamesChannelMode.GetName(11), "Surround");
    EXPECT_STREQ(MNamesControlType.GetName(24), "menubar");
    EXPECT_STREQ(MNamesTempoSync.GetName(24), "1/64 T");
    EXPECT_STREQ(MNamesGUIEditorMode.GetName(32), "Order big");
    EXPECT_STREQ(MNamesCrossoverType.GetName(9), "Tonal/Transient");
    EXPECT_STREQ(MNamesFontKind.GetName(7), "large4");
    EXPECT_STREQ(MNamesAlignment.GetName(3), "yyy");
    EXPECT_STREQ(MNamesDetectorSpeed.GetName(7), "Custom (logarithmic)");

    // Counts the tables checked, so that a call lost from the long list below makes the final
    // total fail.
    int lists = 0;
    auto check = [&lists](const auto& table) {
        ++lists;
        for (int32_t i = 0; i < table.Count; ++i)
        {
            // Each name must return its own index, so two names of one list that differ only in
            // case would fail here: one lookup cannot return both indices.
            EXPECT_EQ(table.Find(Ref(table.GetName(i))), i) << table.GetName(i);
            std::string upper = table.GetName(i);
            for (char& c : upper)
                c = char(c >= 'a' && c <= 'z' ? c - 32 : c);
            EXPECT_EQ(table.Find(Ref(upper.c_str())), i) << upper;
        }
    };
    check(MNamesCurveSmoothingType), check(MNamesAudioEnvelopeThreshold), check(MNamesModulationDomain);
    check(MNamesGeneratorMode), check(MNamesAdaptionAlgorithm), check(MNamesColorizeAlgorithm);
    check(MNamesPitchDetectionMode), check(MNamesRandomMode), check(MNamesTVOBy),
        check(MNamesSampleDetectionMode);
    check(MNamesFontLayout), check(MNamesTextHAlign), check(MNamesTextVAlign), check(MNamesCheckState);
    check(MNamesFollowerMode), check(MNamesTransientMode), check(MNamesAnalyzerChannelMode),
        check(MNamesInversion);
    check(MNamesCaptionType), check(MNamesMultiParameterMode), check(MNamesModulatorMode);
    check(MNamesMessageBitmap), check(MNamesMarkupColor), check(MNamesFillType), check(MNamesModalValue);
    check(MNamesModulationOp), check(MNamesReleaseTimeMode), check(MNamesActionMode),
        check(MNamesThreadPriority);
    check(MNamesCrossoverMode), check(MNamesADSRTempoSyncMode), check(MNamesFontKind),
        check(MNamesGradientType);
    check(MNamesDetectorSpeed), check(MNamesCornerTarget), check(MNamesWindowType), check(MNamesEqFilterType);
    check(MNamesUnitName), check(MNamesMultiParameterValueMode), check(MNamesNoteControllerMode);
    check(MNamesCornerType), check(MNamesAlignment), check(MNamesCurvePointType), check(MNamesChannelMode);
    check(MNamesCrossoverType), check(MNamesGUIPanelType), check(MNamesControlType), check(MNamesTempoSync);
    check(MNamesGUIEditorMode);
    EXPECT_EQ(lists, 49);
}

TEST(MNameTable, SixteenThreadsMakeTheFirstLookupTogether)
{
    // Fresh tables for every round, so each round races on an unbuilt index.
    for (int round = 0; round < 8; ++round)
    {
        MNameTable<10> eq(kEqTypes);
        // The count must equal the number of threads started below; with fewer arrivals they would
        // all wait forever.
        std::latch start(16);
        std::atomic<int> misses{0};
        std::vector<std::thread> threads;
        for (int t = 0; t < 16; ++t)
        {
            // The loop variable t is captured by value because it changes while the threads run;
            // everything else is shared and outlives them.
            threads.emplace_back([&, t] {
                start.arrive_and_wait();
                for (int k = 0; k < 10; ++k)
                {
                    // Each thread walks all ten names from its own starting point, so the first
                    // lookups ask for different names: thread 3 begins with name 3, thread 12 with
                    // name 2.
                    const int i = (k + t) % 10;
                    if (eq.Find(Ref(kEqTypes[i])) != i)
                        ++misses;
                }
            });
        }
        // Joining comes before the assertion, since a failed ASSERT returns at once and destroying
        // a thread that is still joinable ends the process.
        for (std::thread& thread : threads)
            thread.join();
        ASSERT_EQ(misses.load(), 0) << "round " << round;
    }
}
