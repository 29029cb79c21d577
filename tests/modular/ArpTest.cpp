#include "ModularTestSupport.h"
#include "modular/midi/MArp.h"
#include "modular/midi/MPluginMIDIHandler.h"
#include "storage/settings/MXMLItem.h"
#include "tests/support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

namespace
{
// The plug-in's MIDI processor as the arpeggiator sees it: what goes out to the host, and a
// child that records the events it is forwarded (with their beat positions).
struct Sent
{
    int64_t at; // absolute sample position
    uint8_t status, note, velocity;
};

struct Output : MMIDIProcessor
{
    std::vector<Sent> sent;
    int64_t blockStart = 0;
    int32_t resets = 0;

    void SendMIDIEvent(int32_t offset, const uint8_t bytes[4]) override
    {
        sent.push_back({blockStart + offset, bytes[0], bytes[1], bytes[2]});
    }
    void ResetAll() override
    {
        ++resets;
        MMIDIProcessor::ResetAll();
    }
};

struct Child : MMIDIProcessorBase
{
    std::vector<MMIDIEvent> events;
    void ProcessNote(MMIDIEvent& event) override { events.push_back(event); }
};

struct Rig
{
    Output out;
    Child child;
    MArp arp{out};

    Rig()
    {
        out.AddChild(&child);
        out.transport.sampleRate = 48000;
        out.transport.tempo = 120;
        out.transport.beatPosition = 0;
        out.transport.flags = 1;    // playing
        arp.rate.value.Index() = 4; // "1/16x"
        arp.enabledParam.SetNormalized(1);
        arp.enabledParam.NotifyChanged();
        out.sent.reserve(1 << 16);
        child.events.reserve(1 << 16);
    }
    MArpBank& Bank() { return arp.UseBank(1); }
    void OnlyRow(int32_t row)
    {
        std::memset(Bank().note, 0, sizeof Bank().note);
        std::memset(Bank().note[row], 1, MArpBank::Columns);
    }
    void Press(int32_t note, double velocity = 1.0, bool on = true)
    {
        MMIDIEvent e;
        e.note = int8_t(note);
        e.value = velocity;
        e.kind = on ? MMIDIEvent::NoteOn : MMIDIEvent::NoteOff;
        arp.ProcessNotePerformCore(e, true);
    }
    void Run(int32_t blocks, int32_t len = 512)
    {
        for (int32_t i = 0; i < blocks; ++i)
        {
            arp.Process(len);
            out.blockStart += len;
            // As a host reports it: from the sample position, not summed block by block.
            out.transport.beatPosition = double(out.blockStart) * out.transport.tempo / (60 * 48000.0);
        }
    }
    std::vector<Sent> Ons() const
    {
        std::vector<Sent> r;
        for (const Sent& s : out.sent)
            if ((s.status & 0xF0) == 0x90)
                r.push_back(s);
        return r;
    }
    std::vector<int32_t> OnNotes() const
    {
        std::vector<int32_t> r;
        for (const Sent& s : Ons())
            r.push_back(s.note);
        return r;
    }
    // Note-ons minus note-offs per channel and note: all zero when nothing hangs.
    bool NothingHangs() const
    {
        int32_t balance[16][128] = {};
        for (const Sent& s : out.sent)
            balance[s.status & 15][s.note] += (s.status & 0xF0) == 0x90 ? 1 : -1;
        for (auto& row : balance)
            for (int32_t b : row)
                if (b != 0)
                    return false;
        return true;
    }
};

// The published 48-bit linear congruential generator, written out independently.
struct ReferenceRandom
{
    uint64_t state = 235342;
    uint32_t Next()
    {
        state = (state * 0x5DEECE66Dull + 0xB) % (uint64_t(1) << 48);
        return uint32_t(state >> 16);
    }
};
} // namespace

TEST(Arp, OneHeldNoteOnTheSixteenthGridFourSamplesLateAndTwoSamplesShort)
{
    Rig rig;
    rig.Press(60);
    rig.Run(60); // 30720 samples
    const std::vector<Sent> ons = rig.Ons();
    ASSERT_GE(ons.size(), 5u);
    const int64_t expected[] = {4, 6004, 12004, 18004, 24004};
    for (int32_t i = 0; i < 5; ++i)
    {
        EXPECT_EQ(ons[size_t(i)].at, expected[i]) << i;
        EXPECT_EQ(ons[size_t(i)].note, 60);
        EXPECT_EQ(ons[size_t(i)].velocity, 127);
    }
    // Each note-off follows 5998 samples later, also across block boundaries.
    std::vector<int64_t> offs;
    for (const Sent& s : rig.out.sent)
        if ((s.status & 0xF0) == 0x80)
            offs.push_back(s.at);
    ASSERT_GE(offs.size(), 4u);
    for (int32_t i = 0; i < 4; ++i)
        EXPECT_EQ(offs[size_t(i)], expected[i] + 5998) << i;
    // The child got the same notes with their grid positions.
    ASSERT_GE(rig.child.events.size(), 2u);
    EXPECT_EQ(rig.child.events[0].beat, 0.0);
}

TEST(Arp, ShuffleDelaysOddStepsByAThirdOfAStep)
{
    Rig rig;
    rig.arp.rate.value.Index() = 2; // two steps per quarter note
    rig.arp.shuffle.SetNumber(1.0);
    rig.Press(60);
    rig.Run(120, 480); // 2.4 quarter notes
    std::vector<double> beats;
    for (const MMIDIEvent& e : rig.child.events)
        if (e.kind == MMIDIEvent::NoteOn)
            beats.push_back(e.beat);
    const double expected[] = {0, 2.0 / 3, 1, 5.0 / 3, 2};
    ASSERT_GE(beats.size(), 5u);
    for (int32_t i = 0; i < 5; ++i)
        EXPECT_NEAR(beats[size_t(i)], expected[i], 1e-12) << i;
}

TEST(Arp, GeneratorsWalkTheHeldNotesAcrossOctaves)
{
    struct Case
    {
        int32_t row;
        std::vector<int32_t> held;
        int32_t octaves, sequenceLength;
        std::vector<int32_t> notes;
    };
    const Case cases[] = {
        {18, {60, 64}, 2, 32, {60, 64, 72, 76, 60, 64, 72, 76}},
        {18, {60, 64}, 2, 3, {60, 64, 72, 60, 64, 72}},
        {20, {60, 64}, 2, 32, {76, 72, 64, 60, 76, 72}},
        {19, {60, 64}, 2, 32, {60, 72, 64, 76, 60, 72}},
        {21, {60, 64}, 2, 32, {76, 64, 72, 60, 76, 64}},
        {22, {60, 62, 64, 65}, 1, 32, {60, 62, 64, 65, 64, 62, 60, 62}},
        {23, {60, 62, 64, 65}, 1, 32, {60, 62, 64, 65, 65, 64, 62, 60, 60}},
        {22, {60}, 1, 32, {60, 60, 60}},
        {19, {60}, 1, 32, {60, 60, 60}},
        {24, {60, 64}, 1, 32, {60, 64, 60, 64}},
        {14, {60, 64, 67}, 1, 32, {67, 67}},
        {0, {60}, 1, 32, {72, 72}},
    };
    for (const Case& c : cases)
    {
        Rig rig;
        rig.OnlyRow(c.row);
        rig.arp.octaves.value.Number() = c.octaves;
        rig.arp.sequenceLength.value.Number() = c.sequenceLength;
        for (int32_t note : c.held)
            rig.Press(note);
        rig.Run(200);
        std::vector<int32_t> got = rig.OnNotes();
        ASSERT_GE(got.size(), c.notes.size()) << c.row;
        got.resize(c.notes.size());
        EXPECT_EQ(got, c.notes) << "row " << c.row;
    }
}

TEST(Arp, OctaveVelocityAndProbabilityRowsShapeEachStep)
{
    Rig rig;
    MArpBank& b = rig.Bank();
    std::memset(b.octave, 0, sizeof b.octave);
    std::memset(b.octave[1], 1, MArpBank::Columns); // +1
    std::memset(b.octave[4], 1, MArpBank::Columns); // -2
    std::memset(b.velocity, 0, sizeof b.velocity);
    std::memset(b.velocity[2], 1, MArpBank::Columns); // 0.5
    rig.Press(60);
    rig.Run(3);
    const std::vector<Sent> ons = rig.Ons();
    ASSERT_GE(ons.size(), 2u);
    EXPECT_EQ(ons[0].note, 72);
    EXPECT_EQ(ons[1].note, 36);
    EXPECT_EQ(ons[0].velocity, 64); // 0.5 x 127 rounded
}

TEST(Arp, RandomPicksAndProbabilitySkipsFollowTheGeneratorBitForBit)
{
    Rig rig;
    rig.OnlyRow(17);
    MArpBank& b = rig.Bank();
    std::memset(b.probability, 0, sizeof b.probability);
    std::memset(b.probability[2], 1, MArpBank::Columns); // plays when r mod 5 <= 2
    const int32_t held[] = {60, 64, 67};
    for (int32_t n : held)
        rig.Press(n);
    rig.arp.octaves.value.Number() = 2;
    rig.Run(100, 6000); // 100 steps
    ReferenceRandom ref;
    std::vector<int32_t> expected;
    const uint32_t u = 6;
    for (int32_t step = 0; step < 100; ++step)
    {
        const uint32_t r = ref.Next();
        const uint32_t p = r < u ? r : r % u;
        if (ref.Next() % 5 > 2)
            continue;
        expected.push_back(held[p % 3] + 12 * int32_t(p / 3));
    }
    const std::vector<int32_t> got = rig.OnNotes();
    EXPECT_EQ(got, expected);
    EXPECT_LT(got.size(), 100u); // some were skipped
}

TEST(Arp, NoProbabilityRowPlaysOneInFiveAndNoVelocityRowPlaysSilently)
{
    Rig rig;
    MArpBank& b = rig.Bank();
    std::memset(b.probability, 0, sizeof b.probability);
    std::memset(b.velocity, 0, sizeof b.velocity);
    rig.Press(60);
    rig.Run(1000, 6000); // 1000 steps
    ReferenceRandom ref;
    int32_t expected = 0;
    for (int32_t i = 0; i < 1000; ++i)
        expected += ref.Next() % 5 == 0;
    const std::vector<Sent> ons = rig.Ons();
    EXPECT_EQ(int32_t(ons.size()), expected);
    for (const Sent& s : ons)
        EXPECT_EQ(s.velocity, 0);
}

TEST(Arp, HoldTogglesNotesAndNoteOffsReleaseWithoutHold)
{
    Rig rig;
    rig.Press(60);
    EXPECT_EQ(rig.arp.GetHeldCount(60), 1);
    rig.Press(60, 1, false);
    rig.Press(60, 1, false); // never below 0
    EXPECT_EQ(rig.arp.GetHeldCount(60), 0);
    rig.arp.hold.SetNormalized(1);
    rig.Press(62);
    rig.Press(62, 1, false);
    EXPECT_EQ(rig.arp.GetHeldCount(62), 1);
    rig.Press(62);
    EXPECT_EQ(rig.arp.GetHeldCount(62), 0);
}

TEST(Arp, DisablingOrResettingMidNoteLeavesNoHangingNote)
{
    for (int32_t mode = 0; mode < 2; ++mode)
    {
        Rig rig;
        rig.arp.noteLength8 = true; // notes last eight steps
        rig.Press(60);
        rig.Run(3);
        ASSERT_GT(rig.arp.GetPendingCount(), 0);
        ASSERT_FALSE(rig.NothingHangs());
        if (mode == 0)
        {
            rig.arp.enabledParam.SetNormalized(0);
            rig.arp.enabledParam.NotifyChanged();
            rig.Run(1);
        }
        else
            rig.arp.Reset();
        EXPECT_EQ(rig.arp.GetPendingCount(), 0) << mode;
        EXPECT_TRUE(rig.NothingHangs()) << mode;
    }
}

TEST(Arp, EnablingTwiceResetsTheProcessorOnce)
{
    Rig rig;
    const int32_t before = rig.out.resets;
    rig.arp.enabledParam.NotifyChanged();
    EXPECT_EQ(rig.out.resets, before);
    rig.arp.enabledParam.SetNormalized(0);
    rig.arp.enabledParam.NotifyChanged();
    EXPECT_EQ(rig.out.resets, before + 1);
}

TEST(Arp, AHostTempoOfZeroOrLessKeepsTheLastGoodOne)
{
    Rig rig;
    rig.Press(60);
    rig.Run(47); // 24064 samples: steps at 4, 6004, 12004, 18004, 24004
    const size_t before = rig.Ons().size();
    for (double bad : {0.0, -120.0, std::nan("")})
    {
        rig.out.transport.tempo = bad;
        rig.arp.Process(6000);
        rig.out.blockStart += 6000;
        rig.out.transport.beatPosition += 0.25;
    }
    // Three blocks of one step each at the last good tempo, not a flood.
    EXPECT_EQ(rig.Ons().size(), before + 3);
}

TEST(Arp, HostileValuesAreClampedOnLoadAndCheckedAtUse)
{
    struct Hostile
    {
        const char* key;
        int32_t value;
        int32_t clamped;
    };
    const Hostile table[] = {{"Steps", 0, 1},    {"Steps", 99, 32},        {"Octaves", 0, 1},
                             {"Octaves", 9, 5},  {"SequenceLength", 0, 1}, {"Channel", 17, 16},
                             {"Channel", -5, 0}, {"Bank", 0, 1},           {"Bank", 65, 64},
                             {"Rate", 12, 9},    {"Rate", -3, 0}};
    for (const Hostile& h : table)
    {
        Rig rig;
        MXMLItem item(MString("Arp"));
        item.SetAttributeInt(MXMLKey(MString::FromCString(h.key)), h.value);
        rig.arp.Store(MStoreContext{0, &item}, true);
        const MArp& a = rig.arp;
        const int32_t got = std::strcmp(h.key, "Steps") == 0            ? a.steps.value.GetNumber()
                            : std::strcmp(h.key, "Octaves") == 0        ? a.octaves.value.GetNumber()
                            : std::strcmp(h.key, "SequenceLength") == 0 ? a.sequenceLength.value.GetNumber()
                            : std::strcmp(h.key, "Channel") == 0        ? a.channel.value.GetNumber()
                            : std::strcmp(h.key, "Bank") == 0           ? a.bank.value.GetNumber()
                                                                        : a.rate.value.GetIndex();
        EXPECT_EQ(got, h.clamped) << h.key << " " << h.value;
    }
    {
        Rig rig;
        MXMLItem item(MString("Arp"));
        item.SetAttributeDouble(MXMLKey(MString("Tempo")), 1e9);
        item.SetAttributeDouble(MXMLKey(MString("NoteLength")), 5);
        item.SetAttributeDouble(MXMLKey(MString("Shuffle")), -1);
        rig.arp.Store(MStoreContext{0, &item}, true);
        EXPECT_EQ(rig.arp.tempo.value.GetNumber(), 3200);
        EXPECT_EQ(rig.arp.noteLength.value.GetNumber(), 1);
        EXPECT_EQ(rig.arp.shuffle.value.GetNumber(), 0);
    }
    // Raw out-of-range numbers that bypass the load are checked where they are used: no
    // division by zero, no bank outside the table, and note-offs stay note-offs.
    Rig rig;
    rig.arp.enabledParam.SetNormalized(1);
    rig.arp.steps.value.Number() = 0;
    rig.arp.octaves.value.Number() = 0;
    rig.arp.sequenceLength.value.Number() = 0;
    rig.arp.channel.value.Number() = 17;
    rig.arp.bank.value.Number() = 65;
    rig.arp.noteLength.value.Number() = 0.5;
    rig.Press(60);
    rig.Run(40);
    rig.arp.Reset();
    ASSERT_FALSE(rig.out.sent.empty());
    for (const Sent& s : rig.out.sent)
        EXPECT_EQ(s.status & 0x0F, 15);
    EXPECT_TRUE(rig.NothingHangs());
    EXPECT_TRUE(rig.arp.HasBank(64));
}

TEST(Arp, SettingsWriteOnlyWhatDiffersAndLoadTheRulesOfEachMatrix)
{
    Output out;
    MArp fresh(out);
    MXMLItem saved(MString("Arp"));
    fresh.Store(MStoreContext{MStoreContext::Save, &saved}, true);
    EXPECT_EQ(saved.GetAttributeCount(), 1); // "Rate" 2: the store default is 4
    EXPECT_EQ(saved.FindAttribute(MXMLKey(MString("Rate")))->value.ToInt(), 2);
    EXPECT_EQ(saved.GetSubItemCount(), 0);

    fresh.rate.value.Index() = 4;
    MXMLItem empty(MString("Arp"));
    fresh.Store(MStoreContext{MStoreContext::Save, &empty}, true);
    EXPECT_EQ(empty.GetAttributeCount() + empty.GetSubItemCount(), 0);

    // An empty octave column is saved with its middle row set.
    MArp arp(out);
    std::memset(arp.UseBank(1).octave, 0, 5 * MArpBank::Columns);
    arp.UseBank(1).octave[0][3] = 1;
    arp.UseBank(5).note[0][0] = 1;
    arp.UseBank(2);
    MXMLItem item(MString("Arp"));
    arp.Store(MStoreContext{MStoreContext::Save, &item}, true);
    uint8_t octave[5][32];
    ASSERT_EQ(item.FindSubItem(MString("OctaveMatrix"))->GetValueData(octave, 160, true, 1), 160);
    EXPECT_EQ(octave[0][3], 1);
    EXPECT_EQ(octave[2][3], 0);
    EXPECT_EQ(octave[2][4], 1);
    EXPECT_TRUE(item.FindSubItem(MString("Bank5")) != nullptr);
    EXPECT_TRUE(item.FindSubItem(MString("Bank2")) != nullptr); // used, at defaults: empty item
    EXPECT_EQ(item.FindSubItem(MString("Bank2"))->GetSubItemCount(), 0);

    // Loading frees banks the state does not hold.
    MArp other(out);
    other.UseBank(3);
    item.FindSubItem(MString("Bank2"))->Delete();
    other.Store(MStoreContext{0, &item}, true);
    EXPECT_FALSE(other.HasBank(2));
    EXPECT_FALSE(other.HasBank(3));
    ASSERT_TRUE(other.HasBank(5));
    EXPECT_EQ(other.UseBank(5).note[0][0], 1);

    // A short "Matrix" keeps its bytes and clears the rest; a short "OctaveMatrix" is ignored.
    MXMLItem shortItem(MString("Arp"));
    const uint8_t ten[10] = {1, 0, 1, 0, 1, 0, 1, 0, 1, 0};
    shortItem.GetOrAddSubItem(MString("Matrix"))->SetValueData(ten, 10, false);
    shortItem.GetOrAddSubItem(MString("OctaveMatrix"))->SetValueData(ten, 10, false);
    shortItem.SetAttributeInt(MXMLKey(MString("IgnoreVelocity")), 0);
    other.Store(MStoreContext{0, &shortItem}, true);
    MArpBank& b = other.UseBank(1);
    EXPECT_EQ(b.note[0][0], 1);
    EXPECT_EQ(b.note[0][1], 0);
    EXPECT_EQ(b.note[18][0], 0);
    EXPECT_TRUE(b.IsOctaveMatrixDefault());
    EXPECT_FALSE(other.ignoreVelocity);
    EXPECT_EQ(other.rate.value.GetIndex(), 4);
}

TEST(Arp, ParameterTextsRatesAndPresetName)
{
    Output out;
    MArp arp(out);
    EXPECT_EQ(arp.channel.GetValueText(), MString("Off"));
    arp.channel.value.Number() = 5;
    EXPECT_EQ(arp.channel.GetValueText(), MString("5"));
    EXPECT_EQ(arp.tempo.GetValueText(), MString("Off"));
    EXPECT_EQ(arp.tempo.NormalizedToText(0), MString("Off"));
    arp.tempo.SetNormalized(0.5);
    EXPECT_NEAR(arp.tempo.value.GetNumber(), 209.375, 1e-9);
    EXPECT_EQ(MArp::StepsPerQuarter(5), 6.0);
    EXPECT_EQ(MArp::StepsPerQuarter(9), 24.0);
    EXPECT_EQ(arp.presetClientName, MString("ARP")); // the name its presets go by
}

TEST(Arp, TheBlockPathNeverAllocates)
{
    if (!thrumwell::test::AllocationCountingAvailable())
        GTEST_SKIP();
    Rig rig;
    rig.arp.noteLength8 = true;
    for (int32_t n : {60, 64, 67})
        rig.Press(n);
    rig.Bank().note[24][3] = 1; // a chord now and then
    rig.Run(20);
    thrumwell::test::AllocationCounter counter;
    rig.Run(2000, 256);
    rig.Press(62);
    rig.Run(100, 64);
    EXPECT_EQ(counter.Allocations(), 0);
}

// Within a block the events go out in time order: a pending note-off never jumps ahead of an
// earlier note-on (notes eight steps long, 90 %, 1/16 at 120 bpm, blocks of 4096), and a
// note-off at the sample of a note-on goes first.
TEST(Arp, EventsLeaveInTimeOrder)
{
    Rig rig;
    rig.arp.noteLength8 = true;
    rig.arp.noteLength.SetNumber(0.9);
    rig.Press(60);
    rig.Run(40, 4096);
    ASSERT_GT(rig.out.sent.size(), 40u);
    for (size_t i = 1; i < rig.out.sent.size(); ++i)
        ASSERT_LE(rig.out.sent[i - 1].at, rig.out.sent[i].at) << i;
    // The child hears them in the same order (its offsets are relative to each block).
    for (size_t i = 1; i < rig.child.events.size(); ++i)
        ASSERT_LE(rig.child.events[i - 1].beat, rig.child.events[i].beat) << i;
}

// Random settings, held chords and block lengths: every block's events are in time order and
// within the block budget, the pending list never grows past its reserve (no allocation), and
// after a reset every note that started has ended.
TEST(Arp, BusyRandomStreamsStayInOrderWithinBudgetAndEndEveryNote)
{
    std::mt19937 rng(61);
    int64_t busiest = 0;
    for (int round = 0; round < 60; ++round)
    {
        Rig rig;
        rig.arp.noteLength8 = rng() % 2 == 0;
        rig.arp.noteLength.SetNumber(double(rng() % 101) / 100);
        rig.arp.rate.value.Index() = int32_t(rng() % 10);
        rig.arp.octaves.value.Number() = 1 + int32_t(rng() % 5);
        rig.arp.shuffle.SetNumber(double(rng() % 3) / 2);
        for (int32_t c = 0; c < MArpBank::Columns; ++c)
        {
            for (int32_t row = 0; row < MArpBank::NoteRows; ++row)
                rig.Bank().note[row][c] = rng() % 6 == 0;
            for (int32_t row = 0; row < MArpBank::OctaveRows; ++row)
                rig.Bank().octave[row][c] = rng() % 2;
        }
        const int32_t held = 1 + int32_t(rng() % 24);
        for (int32_t k = 0; k < held; ++k)
            rig.Press(36 + int32_t(rng() % 60));
        const size_t capacity = rig.out.sent.capacity();
        thrumwell::test::AllocationCounter counter;
        for (int b = 0; b < 30; ++b)
        {
            const int32_t len = 1 + int32_t(rng() % 8192);
            const size_t first = rig.out.sent.size();
            rig.Run(1, len);
            const size_t count = rig.out.sent.size() - first;
            busiest = std::max<int64_t>(busiest, int64_t(count));
            ASSERT_LE(count, 256u) << round << " " << b;
            for (size_t i = first + 1; i < rig.out.sent.size(); ++i)
                ASSERT_LE(rig.out.sent[i - 1].at, rig.out.sent[i].at) << round << " " << b;
            ASSERT_LE(rig.arp.GetPendingCount(), 256) << round;
        }
        if (thrumwell::test::AllocationCountingAvailable() && rig.out.sent.capacity() == capacity)
        {
            EXPECT_EQ(counter.Allocations(), 0) << round;
        }
        rig.arp.Reset();
        EXPECT_TRUE(rig.NothingHangs()) << round;
    }
    EXPECT_GT(busiest, 200); // the budget was reached
}

TEST(Arp, RegistrationRaisesTagsButKeepsTheLargerOnes)
{
    TestHost host;
    Output out;
    MArp arp(out);
    arp.RegisterParameters(host, 91100);
    EXPECT_EQ(arp.steps.groupIndex, 91100);
    EXPECT_EQ(arp.channel.groupIndex, 140000);
    EXPECT_EQ(arp.bank.groupIndex, 140300);
    EXPECT_FALSE(arp.hold.flags0 & MParameter::F0Automatable);
    EXPECT_TRUE(arp.steps.flags0 & MParameter::F0Automatable);
}

TEST(Arp, AsAControlSetItStoresUnderArpAndLeavesNoEmptyItem)
{
    Output out;
    MArpSet set(out);
    set.arp.rate.value.Index() = 4;
    MXMLItem root(MString("Settings"));
    MStoreContext save{MStoreContext::Save, &root};
    set.Store(save);
    EXPECT_EQ(root.FindSubItem(MString("Arp")), nullptr);
    set.arp.steps.value.Number() = 5;
    set.Store(save);
    ASSERT_NE(root.FindSubItem(MString("Arp")), nullptr);
    MArpSet other(out);
    MStoreContext load{0, &root};
    other.Store(load);
    EXPECT_EQ(other.arp.steps.value.GetNumber(), 5);
    EXPECT_EQ(other.arp.rate.value.GetIndex(), 4);
}

TEST(Arp, NotesThroughTheMIDIHandlerAreArpeggiatedOnceWithoutAllocating)
{
    MPluginMIDIHandler handler(nullptr, nullptr, nullptr, 0);
    Child child;
    handler.AddChild(&child);
    MArp arp(handler);
    handler.arpeggiator = &arp;
    handler.transport.sampleRate = 48000;
    handler.transport.tempo = 120;
    handler.transport.flags = 1;
    arp.rate.value.Index() = 4;
    arp.enabledParam.SetNormalized(1);
    arp.enabledParam.NotifyChanged();
    child.events.reserve(1024);

    thrumwell::test::AllocationCounter counter;
    const uint8_t c[4] = {0x90, 60, 127, 0};
    handler.ProcessMIDIEvent(0, c);
    // Channel "Off": only the arpeggiator hears the key.
    EXPECT_TRUE(child.events.empty());
    EXPECT_EQ(arp.GetHeldCount(60), 1);
    for (int64_t start = 0; start < 24 * 512; start += 512)
    {
        handler.transport.beatPosition = double(start) / 24000;
        arp.Process(512);
    }
    if (thrumwell::test::AllocationCountingAvailable())
    {
        EXPECT_EQ(counter.Allocations(), 0);
    }
    int32_t ons = 0; // steps at samples 4, 6004 and 12004
    for (const MMIDIEvent& event : child.events)
    {
        EXPECT_TRUE(event.generated);
        ons += event.kind == MMIDIEvent::NoteOn;
    }
    EXPECT_EQ(ons, 3);
    EXPECT_EQ(arp.GetHeldCount(60), 1);

    // A generated note that comes back through note input takes the plain path only.
    MMIDIEvent back = child.events[0];
    const size_t seen = child.events.size();
    handler.ProcessNotePerform(back, true);
    EXPECT_EQ(arp.GetHeldCount(60), 1);
    EXPECT_EQ(child.events.size(), seen + 1);

    // The sustain pedal: the children, hearing only generated notes, keep it up.
    const uint8_t pedal[4] = {0xB0, 64, 127, 0};
    handler.ProcessMIDIEvent(0, pedal);
    EXPECT_TRUE(arp.IsSustainDown());
    EXPECT_TRUE(handler.IsSustainDown());
    EXPECT_FALSE(child.IsSustainDown());

    // Channel 1: the key reaches the children as well as the arpeggiator.
    arp.channel.value.SetNumber(1);
    const uint8_t e[4] = {0x90, 64, 127, 0};
    handler.ProcessMIDIEvent(0, e);
    EXPECT_EQ(child.events.back().note, 64);
    EXPECT_FALSE(child.events.back().generated);
    EXPECT_EQ(arp.GetHeldCount(64), 1);
    const uint8_t up[4] = {0xB0, 64, 0, 0};
    handler.ProcessMIDIEvent(0, up);
    handler.ProcessMIDIEvent(0, pedal);
    EXPECT_TRUE(child.IsSustainDown());
}

// A key held while its notes stop taking the plug-in's own path (the arpeggiator switched on
// with Channel "Off", or Channel set to "Off") would sound on at the modules: its release goes
// only to the arpeggiator. The children get its note-off at the next block instead.
TEST(Arp, ARoutingChangeReleasesTheKeysTheChildrenHold)
{
    for (int way = 0; way < 2; ++way)
    {
        MPluginMIDIHandler handler(nullptr, nullptr, nullptr, 0);
        Child child;
        handler.AddChild(&child);
        MArp arp(handler);
        handler.arpeggiator = &arp;
        handler.transport.flags = 1;
        child.events.reserve(1024);
        if (way == 1)
        {
            arp.channel.value.SetNumber(1);
            arp.enabledParam.SetNormalized(1);
            arp.enabledParam.NotifyChanged();
        }
        const uint8_t key[4] = {0x90, 60, 100, 0}, other[4] = {0x91, 64, 100, 0};
        handler.ProcessMIDIEvent(0, key);
        handler.ProcessMIDIEvent(0, other);
        handler.Prepare(nullptr, 512);
        arp.Process(512);
        // Only what the input gave the children counts here, not the arpeggiator's notes.
        auto balance = [&](int32_t note) {
            int32_t b = 0;
            for (const MMIDIEvent& e : child.events)
                if (!e.generated && e.note == note)
                    b += e.kind == MMIDIEvent::NoteOn ? 1 : -1;
            return b;
        };
        ASSERT_EQ(balance(60), 1) << way;
        if (way == 0)
        {
            arp.enabledParam.SetNormalized(1);
            arp.enabledParam.NotifyChanged();
        }
        else
            arp.channel.value.SetNumber(0);
        handler.Prepare(nullptr, 512);
        arp.Process(512);
        EXPECT_EQ(balance(60), 0) << way;
        EXPECT_EQ(balance(64), 0) << way;
        // The releases now reach the arpeggiator alone; the children get nothing twice.
        const uint8_t up[4] = {0x80, 60, 0, 0};
        handler.ProcessMIDIEvent(0, up);
        EXPECT_EQ(balance(60), 0) << way;
        EXPECT_EQ(arp.GetHeldCount(60), 0) << way;
        // Back to the plug-in's path: a new key reaches the children again.
        arp.channel.value.SetNumber(1);
        handler.Prepare(nullptr, 512);
        handler.ProcessMIDIEvent(0, key);
        EXPECT_EQ(balance(60), 1) << way;
    }
}

TEST(Arp, TheModularHostOffersItsParametersAsRowsOfTheArpeggiatorGroup)
{
    struct ArpHost : MModularEffect
    {
        ArpHost() : MModularEffect(MInstanceDescriptor{nullptr, "MQorx", "Effects"})
        {
            options |= OptArpeggiatorWanted;
            Initialize();
        }
    } host;
    ASSERT_NE(host.arpeggiator, nullptr);
    MArp& arp = host.arpeggiator->arp;
    EXPECT_EQ(host.midiHandler->arpeggiator, &arp);
    const char* const names[] = {"Enabled",         "Steps",   "Rate", "Octaves", "Note length", "Shuffle",
                                 "Sequence length", "Channel", "Bank", "Tempo",   "Hold"};
    for (const char* name : names)
    {
        const int32_t row = host.FindParameterByName(Text(std::string("Arpeggiator - ") + name));
        ASSERT_GE(row, 0) << name;
        EXPECT_GE(host.GetRow(row).param->groupIndex, 91100) << name;
    }
    EXPECT_EQ(host.GetRow(host.FindParameterIndex(&arp.channel)).param->groupIndex, 140000);
}

// A key pressed on an odd (shuffled) step makes the restart wait for the next even step; once
// it comes, the clock must restart from where it has got to, not from the block's first grid
// point, or the steps already played in the block sound again and cut the real ones short.
TEST(Arp, ADeferredRestartStartsAtTheNextEvenStepAndReplaysNothing)
{
    struct Case
    {
        double shuffle;
        int32_t len;
    };
    for (const Case c : {Case{1.0, 4096}, Case{2.0, 6000}, Case{0.0, 4096}})
    {
        Rig rig;
        rig.arp.shuffle.SetNumber(c.shuffle);
        rig.Press(60);
        rig.Run(1, c.len);
        rig.Press(64);
        rig.Run(2, c.len);
        rig.arp.Reset();
        // In time order, each note on at most once at a time, and never a note-off for a
        // note that is not sounding.
        int32_t sounding[128] = {};
        for (size_t i = 0; i < rig.out.sent.size(); ++i)
        {
            const Sent& s = rig.out.sent[i];
            if (i > 0)
            {
                EXPECT_LE(rig.out.sent[i - 1].at, s.at) << c.shuffle << " " << i;
            }
            const bool on = (s.status & 0xF0) == 0x90;
            sounding[s.note] += on ? 1 : -1;
            EXPECT_GE(sounding[s.note], 0) << c.shuffle << " note-off without a note at " << s.at;
            EXPECT_LE(sounding[s.note], 1) << c.shuffle << " note doubled at " << s.at;
        }
        EXPECT_TRUE(rig.NothingHangs()) << c.shuffle;
        // Every step sounds once: no two note-ons of one note at the same sample.
        const std::vector<Sent> ons = rig.Ons();
        for (size_t i = 1; i < ons.size(); ++i)
            for (size_t j = 0; j < i; ++j)
                EXPECT_FALSE(ons[i].at == ons[j].at && ons[i].note == ons[j].note) << c.shuffle;
    }
}

// Keys pressed and released at random between blocks, random shuffle: every block's events stay
// in time order and every note-on is ended by exactly one note-off, never one that ends nothing.
TEST(Arp, RandomKeysAndShuffleKeepEveryNoteMatched)
{
    std::mt19937 rng(103);
    for (int round = 0; round < 40; ++round)
    {
        Rig rig;
        rig.arp.shuffle.SetNumber(double(rng() % 5) / 2);
        rig.arp.rate.value.Index() = int32_t(rng() % 8);
        int32_t sounding[128] = {};
        size_t seen = 0;
        for (int b = 0; b < 24; ++b)
        {
            const int32_t key = 48 + int32_t(rng() % 24);
            rig.Press(key, 1.0, rig.arp.GetHeldCount(key) == 0);
            rig.Run(1, 64 + int32_t(rng() % 6000));
            for (; seen < rig.out.sent.size(); ++seen)
            {
                const Sent& s = rig.out.sent[seen];
                if (seen > 0)
                {
                    ASSERT_LE(rig.out.sent[seen - 1].at, s.at) << round << " " << b;
                }
                sounding[s.note] += (s.status & 0xF0) == 0x90 ? 1 : -1;
                ASSERT_GE(sounding[s.note], 0) << round << " " << b;
            }
        }
        rig.arp.Reset();
        EXPECT_TRUE(rig.NothingHangs()) << round;
    }
}
