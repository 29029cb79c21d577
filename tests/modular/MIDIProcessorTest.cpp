// The MIDI processor: decoding, note and pedal bookkeeping, forwarding, and a random stream
// that must never leave a note hanging nor allocate.

#include "modular/midi/MMIDIProcessor.h"

#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

using thrumwell::test::AllocationCounter;
using thrumwell::test::AllocationCountingAvailable;

namespace
{
// Records every hook call as one line of text.
struct Recorder : MMIDIProcessor
{
    // Unlike the other hooks here, this one does not call the base. In the text, h is the count
    // left for this note and s the count for the whole channel: a stray release of 61 while 60 is
    // down reads h0 s1.
    void ProcessNote(MMIDIEvent& e) override
    {
        Log("%s %d:%d v%.4g h%d s%d p%d", e.kind == MMIDIEvent::NoteOn ? "on" : "off", e.channel, e.note,
            e.value, e.heldCount, e.channelCount, e.pedal ? 1 : 0);
    }
    void ProcessAftertouch(MMIDIEvent& e) override
    {
        Log("at %d:%d %.6g", e.channel, e.note, e.value);
        MMIDIProcessor::ProcessAftertouch(e);
    }
    void ProcessVolume(int32_t o, double b, int8_t c, double v) override
    {
        Log("vol %.6g", v);
        MMIDIProcessor::ProcessVolume(o, b, c, v);
    }
    void ProcessPitchBend(int32_t o, double b, int8_t c, double v) override
    {
        Log("bend %.9g", v);
        MMIDIProcessor::ProcessPitchBend(o, b, c, v);
    }
    void ProcessProgramChange(int32_t o, double b, int8_t c, int8_t p) override
    {
        Log("program %d:%d", c, p);
        MMIDIProcessor::ProcessProgramChange(o, b, c, p);
    }
    // The line is logged before the base runs, so a controller comes before whatever it sets off:
    // "cc 0:64 0" is followed by the "off" of each note that the pedal lets go.
    bool ProcessMIDIController(int32_t o, double b, int8_t c, int8_t n, double v) override
    {
        Log("cc %d:%d %.6g", c, n, v);
        return MMIDIProcessor::ProcessMIDIController(o, b, c, n, v);
    }
    // Counted instead of logged. The tests expect 0 throughout, even after controller 123 and
    // after Reset(), so neither may go through this hook.
    void ResetAll() override
    {
        ++resetAlls;
        MMIDIProcessor::ResetAll();
    }
    // snprintf cuts a line at 95 characters, and push_back allocates, so this recorder does not
    // suit the allocation test, which uses a tracker with fixed arrays.
    template <class... A> void Log(const char* format, A... args)
    {
        char line[96];
        std::snprintf(line, sizeof(line), format, args...);
        log.push_back(line);
    }
    std::vector<std::string> log;
    int resetAlls = 0;
};

using Bytes = std::array<uint8_t, 3>;

struct Case
{
    const char* name;
    std::vector<Bytes> messages;
    // One character per message, '1' for true. A '0' does not mean that no hook ran: a program
    // change is logged and still gives '0', and so does controller 1.
    const char* results; // the decoder's result per message
    std::vector<std::string> log;
};
} // namespace

TEST(MMIDIProcessor, EdgeCases)
{
    // The expected numbers come from different scales. Velocity is v/127, so 64 gives 0.5039. A
    // 7-bit controller is (v-1)/126 with 0 kept at 0, so 64 gives 0.5. A pair is
    // (msb*128+lsb-1)/16382: 7=64 with 39=127 is 8319, which gives 0.507752. Pressure is
    // (v-1)/127, so 127 stays below 1. Pitch bend takes its low 7 bits first and is (v-8192)/8192,
    // so the top is 8191/8192.
    const Case cases[] = {
        {"note on with velocity 0 is a note off",
         {{0x90, 60, 127}, {0x90, 60, 0}},
         "11",
         {"on 0:60 v1 h1 s1 p0", "off 0:60 v0 h0 s0 p0"}},
        {"note off without note on keeps 0 and sets the pedal flag",
         {{0x80, 60, 64}},
         "1",
         {"off 0:60 v0.5039 h0 s0 p1"}},
        {"sustain: held back, then released with velocity 0",
         {{0xB0, 64, 127}, {0x90, 60, 100}, {0x80, 60, 64}, {0xB0, 64, 0}},
         "1111",
         {"cc 0:64 1", "on 0:60 v0.7874 h1 s1 p1", "off 0:60 v0.5039 h1 s1 p1", "cc 0:64 0",
          "off 0:60 v0 h0 s0 p0"}},
        {"a stray note-off under the sustain pedal releases nothing at the pedal release",
         {{0x90, 60, 127}, {0xB0, 64, 127}, {0x80, 61, 0}, {0xB0, 64, 0}, {0x80, 60, 0}},
         "11111",
         {"on 0:60 v1 h1 s1 p0", "cc 0:64 1", "off 0:61 v0 h0 s1 p1", "cc 0:64 0", "off 0:60 v0 h0 s0 p0"}},
        {"two note-ons, one note-off",
         {{0x90, 60, 127}, {0x90, 60, 127}, {0x80, 60, 0}},
         "111",
         {"on 0:60 v1 h1 s1 p0", "on 0:60 v1 h2 s2 p0", "off 0:60 v0 h1 s1 p0"}},
        {"a sustain on one channel holds every channel",
         {{0xB0, 64, 127}, {0x93, 62, 127}, {0x83, 62, 0}, {0xB0, 64, 0}},
         "1111",
         {"cc 0:64 1", "on 3:62 v1 h1 s1 p1", "off 3:62 v0 h1 s1 p1", "cc 0:64 0", "off 3:62 v0 h0 s0 p0"}},
        {"sostenuto: key released under the latch, released with the pedal",
         {{0x91, 60, 127}, {0xB1, 66, 127}, {0x81, 60, 0}, {0xB1, 66, 0}},
         "1111",
         {"on 1:60 v1 h1 s1 p0", "cc 1:66 1", "off 1:60 v0 h1 s1 p1", "cc 1:66 0", "off 1:60 v0 h0 s0 p0"}},
        {"sostenuto released while the key is down: the key keeps sounding until its release",
         {{0x91, 60, 127}, {0xB1, 66, 127}, {0xB1, 66, 0}, {0x81, 60, 0}},
         "1111",
         {"on 1:60 v1 h1 s1 p0", "cc 1:66 1", "cc 1:66 0", "off 1:60 v0 h0 s0 p0"}},
        {"sustain and sostenuto: the sustain release leaves the latched note to the sostenuto",
         {{0x90, 60, 127}, {0xB0, 66, 127}, {0xB0, 64, 127}, {0x80, 60, 0}, {0xB0, 64, 0}, {0xB0, 66, 0}},
         "111111",
         {"on 0:60 v1 h1 s1 p0", "cc 0:66 1", "cc 0:64 1", "off 0:60 v0 h1 s1 p1", "cc 0:64 0", "cc 0:66 0",
          "off 0:60 v0 h0 s0 p0"}},
        {"controller 7 then 39: 7-bit at once, then the pair once as 14 bits; a second 39 is 39",
         {{0xB0, 7, 64}, {0xB0, 39, 127}, {0xB0, 39, 127}},
         "110",
         {"cc 0:7 0.5", "vol 0.5", "cc 0:7 0.507752", "vol 0.507752", "cc 0:39 1"}},
        {"controller 39 alone is 39", {{0xB0, 39, 64}}, "0", {"cc 0:39 0.5"}},
        {"other controllers between a pair keep it pending",
         {{0xB0, 1, 1}, {0xB0, 70, 1}, {0xB0, 33, 0}},
         "000",
         {"cc 0:1 0", "cc 0:70 0", "cc 0:1 0.00775241"}},
        {"controller values 0 and 1 both give 0, 127 gives 1",
         {{0xB0, 7, 0}, {0xB0, 7, 1}, {0xB0, 7, 127}},
         "111",
         {"cc 0:7 0", "vol 0", "cc 0:7 0", "vol 0", "cc 0:7 1", "vol 1"}},
        {"pitch bend: centre, top, bottom",
         {{0xE0, 0x00, 0x40}, {0xE0, 0x7F, 0x7F}, {0xE0, 0x00, 0x00}},
         "111",
         {"bend 0", "bend 0.99987793", "bend -1"}},
        {"key and channel pressure",
         {{0xA0, 60, 127}, {0xA0, 60, 0}, {0xA0, 60, 1}, {0xD2, 64, 0}},
         "1111",
         {"at 0:60 0.992126", "at 0:60 0", "at 0:60 0", "at 2:-1 0.496063"}},
        {"program change is forwarded, the decoder says false", {{0xC4, 9, 0}}, "0", {"program 4:9"}},
        {"controller 123 on any channel releases every channel",
         {{0x90, 60, 127}, {0x93, 64, 127}, {0xB5, 123, 0}},
         "111",
         {"on 0:60 v1 h1 s1 p0", "on 3:64 v1 h1 s1 p0", "cc 5:123 0", "off 0:60 v0 h0 s0 p0",
          "off 3:64 v0 h0 s0 p0"}},
        {"system messages and data bytes do nothing (no running status in event lists)",
         {{0xF8, 0, 0}, {0x90, 60, 127}, {60, 0, 0}},
         "010",
         {"on 0:60 v1 h1 s1 p0"}},
    };
    for (const Case& c : cases)
    {
        // A fresh recorder for each case, because pedals, note counts and a pending controller
        // pair would otherwise carry over into the next one.
        Recorder r;
        std::string results;
        for (const Bytes& m : c.messages)
            results += r.ProcessMIDIEvent(0, m.data()) ? '1' : '0';
        // Results and log are compared separately, since a message can be forwarded and still
        // return false.
        EXPECT_EQ(results, c.results) << c.name;
        EXPECT_EQ(r.log, c.log) << c.name;
        EXPECT_EQ(r.resetAlls, 0) << c.name;
    }
}

TEST(MMIDIProcessor, BankNumbersSumsAndBeats)
{
    Recorder r;
    // Controller 0 carries the high part of the bank and 32 the low part. The high part alone is
    // taken as the whole number, giving 3, and the low part then turns it into 3*128+5 = 389.
    // Channel 1 gets only the high part and keeps 9, untouched by channel 2.
    const uint8_t msb[3] = {0xB2, 0, 3}, lsb[3] = {0xB2, 32, 5}, alone[3] = {0xB1, 0, 9};
    r.ProcessMIDIEvent(0, msb);
    EXPECT_EQ(r.GetBank(2), 3);
    r.ProcessMIDIEvent(0, lsb);
    EXPECT_EQ(r.GetBank(2), 3 * 128 + 5);
    r.ProcessMIDIEvent(0, alone);
    EXPECT_EQ(r.GetBank(1), 9);

    // Cross-channel sums, the beat stamp, and a reset that keeps the bank.
    struct Beats : MMIDIProcessor
    {
        void ProcessNote(MMIDIEvent& e) override { beat = e.beat; }
        // Starts at -1, a beat this transport cannot give, so a hook that was not called would
        // show up.
        double beat = -1;
    } b;
    // The beat stamp is the transport position plus the sample offset converted to beats, so
    // position, tempo and sample rate must be set before the first event.
    b.transport.beatPosition = 8;
    b.transport.tempo = 90;
    b.transport.sampleRate = 44100;
    const uint8_t on0[3] = {0x90, 60, 127}, on5[3] = {0x95, 60, 127}, sustain[3] = {0xB0, 64, 127},
                  off0[3] = {0x80, 60, 0};
    b.ProcessMIDIEvent(0, on0);
    b.ProcessMIDIEvent(0, sustain);
    b.ProcessMIDIEvent(441, on5);
    // 441 samples at 44100 Hz are 0.01 s, and 90 beats per minute are 1.5 per second, so the event
    // falls 0.015 beats after beat 8.
    EXPECT_DOUBLE_EQ(b.beat, 8 + 441 * 90.0 / (44100 * 60.0));
    // The sustain pedal is down, so this release is only deferred. Note 60 still counts once on
    // channel 0 and once on channel 5, which gives a held sum of 2 with 1 of them deferred.
    b.ProcessMIDIEvent(0, off0);
    EXPECT_EQ(b.GetHeldSum(60), 2);
    EXPECT_EQ(b.GetDeferredSum(60), 1);
    EXPECT_EQ(b.GetTotalSounding(), 2);
    b.Reset();
    EXPECT_EQ(b.GetTotalSounding(), 0);
    EXPECT_FALSE(b.IsSustainDown());
    // Nothing of the counts outlives the reset: not through the reader, not in a new note's
    // count, not through a sostenuto latch taken on a channel that has not played since.
    EXPECT_EQ(b.GetHeld(0, 60), 0);
    EXPECT_EQ(b.GetHeld(5, 60), 0);
    // Two notes and the sustain pedal are left down before the reset. The log is then cleared, so
    // only what the replay causes is compared.
    Recorder after;
    for (const auto& m : std::vector<Bytes>{{0x90, 60, 100}, {0x90, 61, 100}, {0xB0, 64, 127}})
        after.ProcessMIDIEvent(0, m.data());
    after.Reset();
    after.log.clear();
    // The sostenuto pedal goes down before any new note, so it must find nothing to latch. A count
    // left over from before the reset would show as h2 for the new note 60, or would hold its
    // release back with p1. The final release of 61 has no note-on after the reset and is reported
    // as a stray one, h0 with p1.
    const std::vector<Bytes> replay = {
        {0xB0, 66, 127}, {0x90, 60, 100}, {0x80, 60, 0}, {0xB0, 66, 0}, {0x80, 61, 0}};
    for (const auto& m : replay)
        after.ProcessMIDIEvent(0, m.data());
    EXPECT_EQ(after.GetHeld(0, 60), 0);
    EXPECT_EQ(after.GetHeld(0, 61), 0);
    EXPECT_EQ(after.log,
              (std::vector<std::string>{"cc 0:66 1", "on 0:60 v0.7874 h1 s1 p0", "off 0:60 v0 h0 s0 p0",
                                        "cc 0:66 0", "off 0:61 v0 h0 s0 p1"}));
    EXPECT_EQ(after.resetAlls, 0);
}

TEST(MMIDIProcessor, ForwardingHonoursMaskRangeAndFilter)
{
    Recorder parent, child, narrow;
    // This child takes notes 50 to 55 on channel 1 only. Bit n of the mask stands for event
    // channel n, counted from 0, so 1u << 1 matches status 0x91.
    narrow.lowestNote = 50;
    narrow.highestNote = 55;
    narrow.channelMask = 1u << 1;
    parent.AddChild(&child);
    parent.AddChild(&narrow);
    // Only the first message suits the narrow child: the second is on channel 0 and the third,
    // note 60, lies above 55. The other child keeps its default settings and gets all three.
    const uint8_t a[3] = {0x91, 52, 127}, b[3] = {0x90, 52, 127}, c[3] = {0x91, 60, 127};
    for (const uint8_t* m : {a, b, c})
        parent.ProcessMIDIEvent(0, m);
    EXPECT_EQ(child.log.size(), 3u);
    ASSERT_EQ(narrow.log.size(), 1u);
    EXPECT_EQ(narrow.log[0], "on 1:52 v1 h1 s1 p0");
    // A child's own counts are written into the shared record and the parent's overwrite them.
    EXPECT_EQ(parent.log[0], "on 1:52 v1 h1 s1 p0");

    // The pedal reaches a child both as a controller and as a pedal: the filter refuses both.
    struct NoSustain : MMIDIEventFilter
    {
        // Refusing the controller alone would not be enough, because the pedal also arrives
        // through AcceptSustain and would still set the child's pedal state.
        bool AcceptController(int32_t, double, int8_t, int8_t, double) override { return false; }
        bool AcceptSustain(int32_t, double, int8_t, bool, double) override { return false; }
    } noSustain;
    child.filter = &noSustain;
    const uint8_t down[3] = {0xB0, 64, 127};
    // The filter belongs to the child, so the parent's own pedal state still changes.
    parent.ProcessMIDIEvent(0, down);
    EXPECT_TRUE(parent.IsSustainDown());
    EXPECT_FALSE(child.IsSustainDown());
}

// A random stream (fixed seed) of notes, pedals, all-notes-off and stray note-offs: every note
// that went out as a note-on gets its note-off by the end, and the audio path allocates nothing.
TEST(MMIDIProcessor, RandomStreamLeavesNoNoteHanging)
{
    // Keeps its own balance of notes for each channel and key, independent of the processor's
    // counts, so that the two can be checked against each other at the end.
    struct Tracker : MMIDIProcessor
    {
        void ProcessNote(MMIDIEvent& e) override
        {
            // A note-off with the pedal flag set is not the end of a note. Either it is held back
            // and a second note-off with the flag clear follows, or it is a stray release with
            // nothing to end. Subtracting for it would count a sustained note twice.
            int32_t& n = out[size_t(e.channel)][size_t(e.note)];
            if (e.kind == MMIDIEvent::NoteOn)
                ++n;
            else if (!e.pedal)
                --n;
            // Checked after each event, because a later note-on could bring a negative balance
            // back to 0 and hide it.
            if (n < 0)
                ++negative;
        }
        void ResetAll() override
        {
            ++resetAlls;
            MMIDIProcessor::ResetAll();
        }
        // Fixed arrays, so the tracker itself adds nothing to the allocation count.
        std::array<std::array<int32_t, 128>, 16> out{};
        int negative = 0, resetAlls = 0;
    };
    for (uint32_t seed : {1u, 2u, 3u, 4u})
    {
        Tracker t;
        std::mt19937 random(seed);
        // Counts instead of flags, since the stream may press the same key several times before
        // releasing it.
        std::array<std::array<int32_t, 128>, 16> keys{}; // keys physically down
        auto send = [&](uint8_t s, uint8_t d1, uint8_t d2) {
            const uint8_t m[3] = {s, d1, d2};
            t.ProcessMIDIEvent(0, m);
        };
        {
            // Created after the tracker and the generator, so that only the event stream and the
            // final releases are counted.
            AllocationCounter counter;
            for (int i = 0; i < 20000; ++i)
            {
                // Of 100 draws, 40 are note-ons, 20 plain note-offs, 15 note-ons with velocity 0,
                // 10 sustain, 10 sostenuto, 2 pitch bends, 2 controller 123 or 126, and 1 sustain
                // with an arbitrary value.
                const uint32_t r = random() % 100;
                // Four channels and the eight notes 40 to 47 give only 32 keys, so repeated notes
                // and releases under a pedal come up often.
                const uint8_t ch = uint8_t(random() % 4), note = uint8_t(40 + random() % 8);
                if (r < 40)
                {
                    ++keys[ch][note];
                    // The velocity runs from 1 to 127. A 0 would be decoded as a note-off and
                    // leave the key count one too high.
                    send(uint8_t(0x90 | ch), note, uint8_t(1 + random() % 127));
                }
                else if (r < 75)
                {
                    // The release is sent even when no key is down, which makes it a stray one.
                    // Controllers 123 and 126 do not touch this table either, so releases of keys
                    // they have already silenced are stray as well.
                    if (keys[ch][note] > 0)
                        --keys[ch][note];
                    // Some releases as note-on with velocity 0; a few stray ones.
                    send(uint8_t((r < 60 ? 0x80 : 0x90) | ch), note, 0);
                }
                else if (r < 85)
                    send(uint8_t(0xB0 | ch), 64, uint8_t(random() % 2 ? 127 : 0));
                else if (r < 95)
                    send(uint8_t(0xB0 | ch), 66, uint8_t(random() % 2 ? 127 : 0));
                else if (r < 97)
                    send(uint8_t(0xE0 | ch), uint8_t(random() % 128), uint8_t(random() % 128));
                else if (r < 99)
                    send(uint8_t(0xB0 | ch), uint8_t(random() % 2 ? 123 : 126), 0);
                else
                    send(uint8_t(0xB0 | ch), 64, uint8_t(random() % 128));
            }
            // Keys go up before the pedals, so notes still held by a pedal have to end through the
            // pedal release.
            for (uint8_t ch = 0; ch < 16; ++ch)
                for (uint8_t note = 0; note < 128; ++note)
                    for (; keys[ch][note] > 0; --keys[ch][note])
                        send(uint8_t(0x80 | ch), note, 0);
            // The stream moved the pedals on channels 0 to 3, yet lifting them on channel 0 must
            // end the held notes of every channel.
            send(0xB0, 64, 0);
            send(0xB0, 66, 0);
            if (AllocationCountingAvailable())
            {
                EXPECT_EQ(counter.Allocations(), 0);
            }
        }
        // A surplus on one key could cancel a deficit on another in this sum, which is why the
        // negative count is checked too.
        int32_t hanging = 0;
        for (const auto& row : t.out)
            for (int32_t n : row)
                hanging += n;
        EXPECT_EQ(hanging, 0) << "seed " << seed;
        EXPECT_EQ(t.negative, 0) << "seed " << seed;
        EXPECT_EQ(t.resetAlls, 0) << "seed " << seed;
        EXPECT_EQ(t.GetTotalSounding(), 0) << "seed " << seed;
    }
}

// A processor's channel tables cost no memory until a channel sees a note, and a processor
// made after one that played starts from tables that hold nothing: most of an instance's
// processors never see a note.
TEST(MMIDIProcessor, ChannelTablesTakeMemoryOnlyOnceAChannelIsUsed)
{
    // The four tables are measured as one block that starts at GetChannelTables().
    const size_t page = size_t(sysconf(_SC_PAGESIZE)), bytes = 4 * sizeof(MMIDIChannelTable);
    const auto residentPages = [&](const MMIDIProcessor& p) {
        // mincore needs a page-aligned start, so the range is widened to whole pages: with
        // 4096-byte pages, a table at 4100 is measured from 4096.
        const auto start = reinterpret_cast<uintptr_t>(p.GetChannelTables()) / page * page;
        const auto end = (reinterpret_cast<uintptr_t>(p.GetChannelTables()) + bytes + page - 1) / page * page;
        std::vector<unsigned char> state((end - start) / page);
        EXPECT_EQ(mincore(reinterpret_cast<void*>(start), end - start, state.data()), 0);
        size_t n = 0;
        // Only the lowest bit of each byte says whether the page is resident; the others are
        // reserved.
        for (unsigned char s : state)
            n += s & 1;
        return n;
    };
    // The third byte is fixed at 100, which serves as velocity for the notes and as a pressed
    // pedal for controller 64.
    const auto note = [](MMIDIProcessor& p, uint8_t status, uint8_t key) {
        const uint8_t m[3] = {status, key, 100};
        p.ProcessMIDIEvent(0, m);
    };
    std::vector<std::unique_ptr<MMIDIProcessor>> processors;
    for (int i = 0; i < 40; ++i)
        processors.push_back(std::make_unique<MMIDIProcessor>());
    for (const auto& p : processors)
        EXPECT_EQ(residentPages(*p), 0u);

    MMIDIProcessor& played = *processors[7];
    note(played, 0x95, 60); // channel 5: its rows of the four tables, no more
    note(played, 0xB5, 64); // sustain down, so the note-off is held back
    note(played, 0x85, 60);
    EXPECT_EQ(played.GetDeferredSum(60), 1);
    EXPECT_GE(residentPages(played), 1u);
    EXPECT_LE(residentPages(played), 4u);
    // The neighbour must stay untouched, so playing one processor may not bring in pages of
    // another.
    EXPECT_EQ(residentPages(*processors[8]), 0u);

    // Destroys the played processor with a release still deferred, so the ones made next may be
    // given its memory.
    processors.erase(processors.begin() + 7);
    for (int i = 0; i < 3; ++i)
    {
        auto& fresh = *processors.emplace_back(std::make_unique<MMIDIProcessor>());
        // Comes before the note below, which brings pages in. Recycled tables must again be
        // without memory, not merely zeroed.
        EXPECT_EQ(residentPages(fresh), 0u) << i;
        EXPECT_EQ(fresh.GetHeld(5, 60), 0);
        note(fresh, 0x95, 60);
        // A count of 1, not 2, together with a deferred sum of 0, shows that neither the old note
        // nor its held-back release is still there.
        EXPECT_EQ(fresh.GetHeld(5, 60), 1);
        EXPECT_EQ(fresh.GetDeferredSum(60), 0);
        note(fresh, 0x85, 60);
        EXPECT_EQ(fresh.GetTotalSounding(), 0);
    }
}
