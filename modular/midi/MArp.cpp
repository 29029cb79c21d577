/*
 * Turns the held keys into a stepped sequence of generated notes. ProcessNote records which keys
 * are down, and Process, called once per block, works out the beat position, walks the steps that
 * fall into the block and lets PlayStep choose notes from the current bank's matrices. Note-ons go
 * out at once through Deliver, while note-offs wait in a sorted list that may reach into later
 * blocks. That list is emptied up to each step and to the block's end, then shifted by the block
 * length. Anything that discards it has to flush it first, or notes keep sounding.
 */
#include "modular/midi/MArp.h"

#include "core/errors/MException.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
const char* const kRateItems[10] = {"1/4x",    "1/4x T", "1/8x",    "1/8x T", "1/16x",
                                    "1/16x T", "1/32x",  "1/32x T", "1/64x",  "1/64x T"};

int32_t Clamp(int32_t v, int32_t lo, int32_t hi)
{
    return std::min(std::max(v, lo), hi);
}

// The events the arpeggiator sends in one block at most: half the smallest outgoing event list
// of the adapters (512 events), so its notes leave room for the rest of the plug-in's output.
constexpr int32_t kMaxBlockEvents = 256;

// A remainder in 0 .. m - 1 also for negative numbers.
int32_t Mod(int64_t v, int32_t m)
{
    const int64_t r = v % m;
    return int32_t(r < 0 ? r + m : r);
}

// The factor of the first set row of a four-row matrix in column col; none gives 0.
double LevelFactor(const uint8_t (&m)[MArpBank::LevelRows][MArpBank::Columns], int32_t col)
{
    for (int32_t row = 0; row < MArpBank::LevelRows; ++row)
        if (m[row][col])
            return 1.0 - 0.25 * row;
    return 0;
}
} // namespace

// ---------------------------------------------------------------------------------------------
// MArpTempoParameter

MArpTempoParameter::MArpTempoParameter()
{
    value.curve = MValueCurve::FourthPower;
    value.positionStep = true;
    value.format = "{0} bpm";
}

MString MArpTempoParameter::GetValueText() const
{
    return IsOff() ? MString("Off") : value.ValueToText();
}

MString MArpTempoParameter::NormalizedToText(double x) const
{
    // The bottom of the range stands for off, in which case Process follows the host's tempo.
    return x <= 1e-10 ? MString("Off") : value.NormalizedToText(x);
}

bool MArpTempoParameter::SetFromPeriod(double period)
{
    value.SetNumber(60.0 / std::max(period, 1.0));
    value.Clamp();
    return true;
}

// ---------------------------------------------------------------------------------------------
// MArp: construction, reset, enable switch

MArp::MArp(MMIDIProcessor& target, MArpResetTarget* modulatorTarget)
    : processor(target), modulators(modulatorTarget), banks(new MArpBank[64])
{
    rate.value.SetItems(kRateItems, 10);
    DefineParameters();
    // Never grows: a note-on is played only while the note-offs of every sounding note fit
    // into the block's event budget, and each sounding note has one pending note-off.
    pending.reserve(kMaxBlockEvents);
    presetClientName = "ARP";
    // Connected last, so the setup of the switch above does not reach the handler.
    enabledParam.changeEvent().Connect(this, &MArp::OnEnabledChanged);
}

MArp::~MArp() = default;

void MArp::DefineParameters()
{
    enabledParam.Setup(nullptr, "Enabled", MString(), MString(), false, 0, false);
    lastEnabled = false;
    steps.value.min = 1;
    steps.value.max = 32;
    steps.Setup(
        nullptr, "Steps", MString(),
        "<name>Step count</name> controls the number of steps in the arpeggiator sequencer. Please "
        "note that <value>up/down</value> and similar generators keep their own order of notes, so "
        "for example if you enable <value>up</value> for all steps, then it doesn't really matter how "
        "many steps you use.",
        8);
    steps.value.format = "{0}";
    rate.SetupChoice(
        nullptr, "Rate", MString(),
        "<name>Rate</name> defines the sequencer speed. It is always in sync with the host and this "
        "parameter essentially controls the speed. The default value of 1/16 means each step takes "
        "1/16th. So in monophonic mode there would be 1 note emitted every 1/16th, 4 times per "
        "quarter note.",
        2);
    octaves.value.min = 1;
    octaves.value.max = 5;
    octaves.Setup(
        nullptr, "Octaves", MString(),
        "<name>Octaves</name> controls how many octaves the arpeggiator can produce. 1 octave means "
        "only the notes you are holding can be generated. A higher number makes it possible to emit "
        "the same notes in higher octaves.",
        1);
    octaves.value.format = "{0}";
    noteLength.value.SetRange(0, 1);
    noteLength.value.SetDefault(1);
    noteLength.SetupReal(nullptr, "Note length", "NoteLength",
                         "<name>Note length</name> controls the length of each note. 100% basically produces "
                         "legato as each note is directly followed by the next one. Lower values makes the "
                         "emitted notes shorter, leading to staccato.");
    noteLength.SetNumber(1);
    noteLength8 = false;
    shuffle.value.SetRange(0, 2);
    shuffle.value.SetDefault(0);
    shuffle.SetupReal(
        nullptr, "Shuffle", MString(),
        "<name>Shuffle</name> modifies the timing so that the arpeggiator stops producing straight "
        "notes, but rather shuffle (for a value of 100%) or even dotted (for a value of 200%).");
    shuffle.SetNumber(0);
    sequenceLength.value.min = 1;
    sequenceLength.value.max = 32;
    sequenceLength.Setup(
        nullptr, "Sequence length", "SequenceLength",
        "<name>Sequencer length</name> controls the maximum sequence length for <value>up, down...</value> "
        "and "
        "other generators. It lets you provide some sense of rhythm.<p><example>For example, if you hold 4 "
        "notes and the number of octaves is 3, then 12 notes are generated by say <value>up</value> "
        "generator "
        "before the sequence starts from the beginning. You may want to select a sequencer length of 8, so "
        "that it starts repeating every 8 notes, which may be more natural in a typical 4/4 "
        "rhythm.</example>",
        32);
    sequenceLength.value.format = "{0}";
    channel.value.min = 0;
    channel.value.max = 16;
    channel.Setup(
        nullptr, "Channel", "Channel",
        "<name>Channel</name> controls the MIDI channel the arpeggiator produces notes on. Of the value "
        "is not 'off', being the minimum, the arp will pass the input notes through and produce the "
        "arpeggiator notes on the selected channel. This can be used together with MIDI filtering to "
        "make different modules respond to different notes - normal and arp notes.",
        0);
    channel.groupIndex = 140000;
    bank.value.min = 1;
    bank.value.max = 64;
    bank.Setup(nullptr, "Bank", "Bank",
               "<name>Bank</name> lets you create multiple arpeggiator matrices and switch between using "
               "automation, modulation etc.",
               1);
    bank.value.format = "{0}";
    bank.groupIndex = 140300;
    tempo.value.SetRange(10, 3200);
    tempo.value.SetDefault(10);
    tempo.SetupReal(nullptr, "Tempo", MString(),
                    "<name>Tempo</name> controls the tempo, which is normally synced to host, but you can "
                    "unsync the arp and let it flow on its own using this control.");
    tempo.SetNumber(10);
    hold.Setup(nullptr, "Hold", MString(),
               "<name>Hold</name> switch makes the arp listen only to note-on messages - pressing a key once "
               "enables it and pressing it second time disables it.",
               false, 0, false);
    for (MParameter* p :
         {static_cast<MParameter*>(&bank), static_cast<MParameter*>(&tempo), static_cast<MParameter*>(&hold)})
        p->flags0 = uint8_t(p->flags0 & ~MParameter::F0Automatable);
    monophonic = false;
    ignoreVelocity = true;
    autoReset = true;
    UseBank(bank.value.GetNumber());
    ClearRuntime();
}

void MArp::ClearRuntime()
{
    // A start far before beat 0 makes Process see a jump and align to the grid when a synced host
    // plays from there. Without sync, both values being equal lets the first step fall at the
    // start of the block.
    position = nextStep = -10;
    std::fill(std::begin(heldCounts), std::end(heldCounts), 0);
    std::fill(std::begin(heldVelocities), std::end(heldVelocities), 1.0);
    stepIndex = 0;
    std::fill(std::begin(counters), std::end(counters), 0);
    notesChanged = false;
    restartWaiting = false;
    MMIDIProcessorBase::Reset();
    // Dropped without being sent: callers must have flushed the list, or have nothing in it.
    pending.clear();
    // The fixed seed makes random choices repeat identically after each reset.
    randomState = 235342;
}

void MArp::Reset()
{
    // Dropping them would leave the generated notes sounding.
    FlushPending();
    ClearRuntime();
}

void MArp::OnEnabledChanged(MEventPayload*)
{
    const bool on = enabledParam.GetState() != 0;
    // Notifications that do not change the state are ignored, so only a real switch resets the
    // processor.
    if (on == lastEnabled)
        return;
    lastEnabled = on;
    processor.ResetAll();
}

MArpBank& MArp::UseBank(int32_t n)
{
    // Bank numbers count from 1, and numbers outside 1 to 64 take the nearest end. The bank is
    // also marked as used.
    n = Clamp(n, 1, 64);
    bankUsed[n - 1] = true;
    return banks[size_t(n - 1)];
}

double MArp::StepsPerQuarter(int32_t i)
{
    i = Clamp(i, 0, 9);
    // Each pair of rates doubles the speed, and the odd one of a pair is its triplet: index 4
    // gives 4 steps per quarter, index 5 gives 6.
    return double(1 << (i / 2)) * ((i & 1) ? 1.5 : 1.0);
}

// ---------------------------------------------------------------------------------------------
// Note input

void MArp::ProcessNote(MMIDIEvent& event)
{
    if (event.kind != MMIDIEvent::NoteOn && event.kind != MMIDIEvent::NoteOff)
        return;
    const int32_t k = event.note & 127;
    // Without hold, presses are counted per key, so a key pressed twice stays held until its
    // second release. A surplus note-off is ignored and the count never goes below 0.
    if (!hold.GetState())
    {
        if (event.kind == MMIDIEvent::NoteOn)
        {
            heldVelocities[k] = event.value;
            ++heldCounts[k];
            // Process restarts the sequence on this flag when automatic reset is on. Releases do
            // not set it, so letting go of a key does not restart anything.
            notesChanged = true;
        }
        else if (heldCounts[k] > 0)
            --heldCounts[k];
        return;
    }
    // With hold on, releases mean nothing and each press toggles its key.
    if (event.kind != MMIDIEvent::NoteOn)
        return;
    if (heldCounts[k] == 0)
    {
        heldCounts[k] = 1;
        heldVelocities[k] = event.value;
        notesChanged = true;
    }
    else
        heldCounts[k] = 0;
}

// ---------------------------------------------------------------------------------------------
// Delivery

uint32_t MArp::NextRandom()
{
    // A linear congruential step modulo 2 to the 48th. Overflow of the 64-bit product is harmless,
    // because the mask keeps only the low 48 bits.
    randomState = (randomState * 25214903917ull + 11u) & ((uint64_t(1) << 48) - 1);
    // The upper 32 bits are returned, as the low bits of such a generator repeat after short
    // periods.
    return uint32_t(randomState >> 16);
}

void MArp::Deliver(MMIDIEvent& event)
{
    {
        // The processor's lock covers only the forwarding and is released before the note is
        // performed and sent.
        MLockGuard guard(processor.lock);
        processor.ForwardNote(event);
    }
    processor.ProcessNotePerformCore(event, true);
    processor.SendNote(event.offset, event.channel, event.note, event.value,
                       event.kind == MMIDIEvent::NoteOn);
    // Note-offs count as well as note-ons, which is what HasRoomForNote relies on.
    ++blockEvents;
}

void MArp::QueueNoteOff(const MMIDIEvent& event)
{
    // Kept in order of offset, then channel; equal ones in the order they came.
    auto at = pending.end();
    // The search runs from the back and stops at the first equal entry, so the new one lands
    // behind its equals. With offsets 100, 300 and 300 waiting, 200 goes in second.
    while (at != pending.begin())
    {
        const MMIDIEvent& before = *(at - 1);
        if (before.offset < event.offset ||
            (before.offset == event.offset && before.channel <= event.channel))
            break;
        --at;
    }
    // No memory is allocated here as long as the list stays within the capacity reserved in the
    // constructor.
    pending.insert(at, event);
}

void MArp::DeliverPendingBefore(int32_t end)
{
    size_t due = 0;
    // The list is sorted by offset, so the first entry that is not yet due ends the search.
    while (due < pending.size() && pending[due].offset < end)
        Deliver(pending[due++]);
    pending.erase(pending.begin(), pending.begin() + ptrdiff_t(due));
}

// With 200 events sent, 54 waiting note-offs still allow a note (256) and 55 do not (257). Playing
// a note raises the sum by 2; delivering a waiting note-off moves 1 from one term to the other and
// leaves it unchanged. The sum therefore stays within the budget for the whole block.
bool MArp::HasRoomForNote() const
{
    // The note-on, and a note-off for every note that would then sound: all of them could fall
    // into this block.
    return blockEvents + int32_t(pending.size()) + 2 <= kMaxBlockEvents;
}

void MArp::FlushPending()
{
    for (MMIDIEvent& e : pending)
    {
        // The notes end at the start of the block instead of at their planned time.
        e.offset = 0;
        Deliver(e);
    }
    pending.clear();
}

// ---------------------------------------------------------------------------------------------
// Step generation

struct MArp::Step
{
    const MArpBank* bank;
    // The matrix column, which is the step index.
    int32_t col;
    // Samples from the start of the block.
    int32_t offset;
    int32_t len;
    // Beat positions of the note-on and, in the next field, of the note-off.
    double n;
    double off;
    // Length in samples; the note-off may lie beyond this block.
    int32_t dur;
    int32_t channel;
    int32_t octaves;
    // The held keys in ascending order. This points into a local array of Process and is valid
    // only while the step is played.
    const int8_t* held;
    // At least 1, because the note choice divides by it.
    int32_t heldCount;
};

// Position p of the generator of note-matrix row 17 to 23 over u = n x Octaves notes; shift
// receives the octave transposition and the result is the index into the held list.
int32_t MArp::Generate(int32_t row, int32_t n, int32_t u, int32_t& shift)
{
    const int32_t l = sequenceLength.value.GetNumber();
    const int32_t L = Clamp(l, 1, 32);
    // Cycle lengths of the generators, cut to the sequence length. Four keys over 3 octaves give u
    // = 12: at length 32 A is 12, B is 24 and C is 22, while at length 8 all three are 8.
    const int32_t A = std::min(u, L), B = std::min(2 * u, L), C = std::min(2 * u - 2, L);
    // The first odd position, or 0 when there is just one note.
    const int32_t E = std::min(u, 2) - 1;
    const int32_t octaveCount = u / n;
    auto alternate = [&](int32_t& c) {
        // Even positions come first, then the odd ones: five notes run 0, 2, 4, 1, 3. The parity
        // of the overrun counter tells which half has just ended.
        if (c >= A)
            c = (c & 1) ? 0 : E;
        const int32_t p = c;
        c += 2;
        return p;
    };
    int32_t p = 0;
    bool mirrored = false;
    switch (row)
    {
    case 17: {
        const uint32_t r = NextRandom();
        p = r < uint32_t(u) ? int32_t(r) : int32_t(r % uint32_t(u));
        break;
    }
    case 18: {
        // Each of these generators has its own counter, which moves on only when its row is set in
        // the played column.
        int32_t& c = counters[0];
        if (c >= A)
            c = 0;
        p = c++;
        break;
    }
    case 19:
        p = alternate(counters[1]);
        break;
    case 20: {
        int32_t& c = counters[2];
        if (c >= A)
            c = 0;
        p = c++;
        mirrored = true;
        break;
    }
    case 21:
        p = alternate(counters[3]);
        mirrored = true;
        break;
    case 22: {
        int32_t& c = counters[4];
        if (c >= C)
            c = 0;
        // Up and down without repeating the ends: four notes give 0, 1, 2, 3, 2, 1. A single note
        // makes C 0, so the counter returns to 0 each time.
        p = c < u ? c : 2 * u - 2 - c;
        ++c;
        break;
    }
    default: {
        int32_t& c = counters[5];
        if (c >= B)
            c = 0;
        // Up and down with both ends repeated: four notes give 0, 1, 2, 3, 3, 2, 1, 0.
        p = c < u ? c : 2 * u - 1 - c;
        ++c;
        break;
    }
    }
    p = Clamp(p, 0, u - 1);
    if (mirrored)
    {
        // Counts from the highest note down. With 4 keys and 3 octaves, p = 0 is the fourth key 24
        // semitones up, and p = 5 the third key 12 up.
        shift = 12 * (octaveCount - 1 - p / n);
        return n - 1 - p % n;
    }
    // Upwards, the same p = 5 is the second key, 12 semitones up.
    shift = 12 * (p / n);
    return p % n;
}

void MArp::PlayStep(const Step& step)
{
    const MArpBank& b = *step.bank;
    const int32_t col = step.col, n = step.heldCount;
    // The list has five places, so the octave matrix must not have more rows than that. Row 0
    // means two octaves up, row 2 no change.
    int32_t octaveList[5], octaveCount = 0;
    for (int32_t row = 0; row < MArpBank::OctaveRows; ++row)
        if (b.octave[row][col])
            octaveList[octaveCount++] = 2 - row;
    // A column without an octave mark plays at the original pitch.
    if (octaveCount == 0)
        octaveList[octaveCount++] = 0;
    const double vf = LevelFactor(b.velocity, col);
    int32_t level = 0;
    for (int32_t row = 0; row < MArpBank::LevelRows; ++row)
        if (b.probability[row][col])
        {
            // The topmost set row decides: row 0 gives 4, row 3 gives 1, and an empty column
            // leaves 0.
            level = 4 - row;
            break;
        }
    const int32_t u = n * step.octaves;
    for (int32_t j = 0; j < MArpBank::NoteRows; ++j)
    {
        if (!b.note[j][col])
            continue;
        int32_t shift = 0, first = 0, last = 0;
        // Rows 0 to 12 play the lowest held key raised by 12 down to 0 semitones. Rows 13 to 16
        // take the second to fifth key, wrapping round: with 3 keys, row 15 is the lowest again.
        // Row 24 plays every held key, and the rows between belong to the generators.
        if (j <= 12)
            shift = 12 - j;
        else if (j <= 16)
            first = last = (j - 12) % n;
        else if (j == 24)
            last = n - 1;
        else
            first = last = Generate(j, n, u, shift);
        for (int32_t i = first; i <= last; ++i)
        {
            const int32_t k0 = step.held[i];
            double v = ignoreVelocity ? 1.0 : heldVelocities[k0];
            // The draw is 0 to 4, so level 4 always plays, level 1 plays two times in five and
            // level 0 once in five. One draw decides for all octave copies of a key.
            if (int32_t(NextRandom() % 5) > level)
                continue;
            v *= vf;
            for (int32_t o = 0; o < octaveCount; ++o)
            {
                const int32_t note = k0 + shift + 12 * octaveList[o];
                // Notes outside the MIDI range are left out, not folded back into it.
                if (note < 0 || note > 127)
                    continue;
                // A busy block plays fewer notes rather than lose the end of any.
                if (!HasRoomForNote())
                    continue;
                MMIDIEvent e;
                e.offset = step.offset;
                e.beat = step.n;
                e.channel = int8_t(step.channel);
                e.note = int8_t(note);
                e.kind = MMIDIEvent::NoteOn;
                e.value = v;
                e.generated = true;
                Deliver(e);
                // Deliver received the event by reference, so the note-off starts from a fresh
                // one.
                e = MMIDIEvent();
                e.offset = step.offset + step.dur;
                e.beat = step.off;
                e.channel = int8_t(step.channel);
                e.note = int8_t(note);
                e.kind = MMIDIEvent::NoteOff;
                e.value = v;
                e.generated = true;
                // Every note-off waits in the list, so the block's events go out in time order.
                QueueNoteOff(e);
            }
        }
    }
}

void MArp::Process(int32_t len)
{
    if (!enabledParam.GetState())
    {
        // A disabled arpeggiator generates nothing, but what it started must still end.
        if (!pending.empty())
            FlushPending();
        return;
    }
    try
    {
        const MMIDITransport& t = processor.transport;
        const bool synced = tempo.IsOff();
        // A host that reports no usable tempo keeps the last good one: a step length from a
        // tempo of 0 or less would be infinite or negative and flood the block with steps.
        if (std::isfinite(t.tempo) && t.tempo > 0)
            lastHostTempo = t.tempo;
        const double T = synced ? lastHostTempo : tempo.value.GetNumber();
        // Written as negated comparisons so that NaN is turned away too.
        if (!(t.sampleRate > 0) || !std::isfinite(t.sampleRate) || !(T > 0))
            return;
        // Samples per beat: 48000 Hz at 120 bpm gives 24000.
        const double spb = t.sampleRate * 60.0 / T;
        // Moves the host position back by four samples, expressed in beats.
        const double host = t.beatPosition - 4.0 / std::max(1.0, spb);
        const MArpBank& current = UseBank(bank.value.GetNumber());
        // Cleared for each block, which also discards what a flush while disabled has counted.
        blockEvents = 0;

        const double d = StepsPerQuarter(rate.value.GetIndex());
        const double lengthScale = noteLength.value.GetNumber() * (noteLength8 ? 8.0 : 1.0);
        const double sh = shuffle.value.GetNumber();
        // The delay of every second step as a fraction of a step: a shuffle of 1 gives 1/3 and 2
        // gives 1/2. The two formulas meet at 1.
        const double s = std::fabs(sh) < 1e-10 ? 0.0 : sh <= 1 ? sh / 3.0 : sh / 6.0 + 1.0 / 6.0;
        const int32_t stepCount = Clamp(steps.value.GetNumber(), 1, 32);
        const bool playing = (t.flags & MMIDITransport::Playing) != 0;
        // The beat at the start of the block. Without sync, or while the host stands still, the
        // arpeggiator's own running position is used.
        const double b = synced && playing && std::isfinite(host) ? host : position;
        double base = position;
        if (playing)
        {
            if (!autoReset)
            {
                // Without automatic reset the step follows the song position in every block. At 4
                // steps per beat, beat 1.1 is 4.4 steps, so the next step is number 5 at beat
                // 1.25.
                base = b;
                nextStep = double(int64_t(std::ceil(b * d))) / d;
                stepIndex = Mod(int64_t(std::trunc(b * d)) + 1, stepCount);
            }
            else if (std::fabs(position - b) >= 1)
            {
                // A gap of a beat or more counts as a jump of the host and realigns the grid.
                // Smaller differences leave the planned next step alone, and the step index is
                // kept in both cases.
                base = b;
                nextStep = double(int64_t(std::ceil(b * d))) / d;
            }
        }
        // The expected start of the next block, which that block compares with the host.
        position = base + len / spb;
        // The number of steps may have been lowered since the last block.
        stepIndex = Mod(stepIndex, stepCount);

        const double x = b * d;
        int64_t g = int64_t(std::ceil(x));
        // A block that begins less than a tenth of a step after a grid point still uses that
        // point: 4.05 gives 4, while 4.5 gives 5.
        if (std::ceil(x) - x > 0.9)
            --g;
        // The even grid point at or below g, where a shuffled sequence has to restart.
        const int64_t g2 = g / 2 * 2;

        int8_t held[128];
        // Negative means that the held keys have not been gathered yet; that happens once, at the
        // first step due in this block.
        int32_t n = -1;
        bool started = false;
        // The limit bounds the work of one block whatever the timing values are.
        for (int32_t iteration = 0; iteration < 1000; ++iteration)
        {
            bool atStart = stepIndex == 0;
            // With shuffle, odd steps are the delayed ones, so a restart waits for an even step.
            // The change flag stays set, and the current step is played as usual in the meantime.
            if (autoReset && notesChanged && s >= 1e-10 && (stepIndex & 1))
                restartWaiting = true;
            else if (autoReset && notesChanged)
            {
                // A restart that waited for an even step starts there: going back to the
                // block's first grid point would play this block's steps a second time.
                if (!restartWaiting)
                    nextStep = double(s >= 1e-10 ? g2 : g) / d;
                restartWaiting = false;
                stepIndex = 0;
                std::fill(std::begin(counters), std::end(counters), 0);
                notesChanged = false;
                atStart = true;
            }
            if (atStart && modulators)
                modulators->ResetArpModulators();
            const double N = nextStep;
            // The tiny bias keeps a step that lies exactly on a sample from landing one sample
            // early through rounding in N - b.
            const int64_t offset = std::max<int64_t>(0, int64_t(std::trunc((N - b) * spb + 1e-6)));
            // The step belongs to a later block; nextStep keeps its beat until then.
            if (offset >= len)
                break;
            // The beat of the following step. At 4 steps per beat and s = 1/3, a step at 0 is
            // followed by one at 1/3 and then by one at 0.5. Rounding back to the grid each time
            // keeps errors from adding up.
            const double Q = (stepIndex & 1) == 0 ? (std::nearbyint(N * d) + 1 + s) / d
                                                  : (std::nearbyint(N * d - s) + 1) / d;
            if (n < 0)
            {
                n = 0;
                for (int32_t k = 0; k < 128; ++k)
                    if (heldCounts[k] > 0)
                        held[n++] = int8_t(k);
            }
            // With no key held the steps still advance, silently.
            if (n > 0)
            {
                // Note-offs due up to the step go first, those at its very sample included.
                DeliverPendingBefore(int32_t(offset) + 1);
                Step step;
                step.bank = &current;
                step.col = stepIndex;
                step.offset = int32_t(offset);
                step.len = len;
                step.n = N;
                const double lenBeats = (Q - N) * lengthScale * LevelFactor(current.length, stepIndex);
                step.off = N + lenBeats;
                const int64_t dur = int64_t(std::trunc(lenBeats * spb));
                // Ending two samples early separates a full-length note from the next: 6000
                // samples become 5998. Very short notes last one sample, and the upper limit keeps
                // the sum of offset and length from overflowing.
                step.dur = int32_t(dur < 4 ? 1 : std::min<int64_t>(dur - 2, INT32_MAX / 2));
                // Settings 0 and 1 both give the first channel, and 10 gives index 9.
                step.channel = std::max(Clamp(channel.value.GetNumber(), 0, 16), 1) - 1;
                step.octaves = Clamp(octaves.value.GetNumber(), 1, 5);
                step.held = held;
                step.heldCount = n;
                PlayStep(step);
            }
            nextStep = Q;
            stepIndex = (stepIndex + 1) % stepCount;
            started = true;
        }
        DeliverPendingBefore(len);
        // Must follow the delivery, since it makes the remaining offsets relative to the next
        // block.
        MovePendingOn(len);
        if (started)
        {
            bool entered = false;
            // The event lock is only tried, so this never waits. If it is taken, or a step event
            // is still queued, this notification is left out.
            if (MEventLock::TryEnter(entered))
            {
                if (stepEvent.GetHandlerCount() > 0 && stepEvent.GetPendingCount() == 0)
                {
                    MEventPayload payload;
                    stepEvent.Post(nullptr, payload);
                }
                MEventLock::Leave(entered);
            }
        }
    }
    catch (const MException&)
    {
        MovePendingOn(len);
    }
    catch (...)
    {
        // The waiting note-offs are moved on first, so their timing continues even though the
        // block failed.
        MovePendingOn(len);
        MTraceSystemException("MArp::Process");
    }
}

// With a block of 512 samples, a note-off at 700 becomes 188. Subtracting the same amount
// throughout and stopping at 0 keeps the offsets ascending, as DeliverPendingBefore requires.
void MArp::MovePendingOn(int32_t len)
{
    // After a failed block the ones it did not deliver go out at the start of the next.
    for (MMIDIEvent& e : pending)
        e.offset = std::max(e.offset - len, 0);
}
