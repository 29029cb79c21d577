/*
 * Passes MIDI events down a tree of processors and keeps, for each channel and note, how many
 * instances are held and which releases a pedal is holding back. The Perform methods forward to
 * the accepting children first and then update this processor's own counts. A note-off under
 * sustain or sostenuto is only counted; when the pedal rises, ReleaseNote delivers it to this
 * processor alone, since every child tracks its own pedals. Public steps call each other with the
 * lock already held, so the lock must allow its owner to take it again.
 */
#include "modular/midi/MMIDIProcessorBase.h"

#include "core/errors/MException.h"

#include <algorithm>
#include <cstring>

MMIDIProcessorBase::MMIDIProcessorBase()
{
    // Up to 16 children can be added without the vector allocating again.
    children.reserve(16);
    Reset();
}

bool MMIDIProcessorBase::Takes(const MMIDIProcessorBase& child, int8_t channel) const
{
    // The limit of 32 keeps the shift inside the 32-bit mask; a negative channel is refused before
    // it can be used as a shift. The enabled flag is read through its pointer each time, so
    // switching a child off works from the next event.
    return *child.enabled && channel >= 0 && channel < 32 && (child.channelMask & (1u << channel)) != 0;
}

// ---------------------------------------------------------------------------------------------
// Bookkeeping

void MMIDIProcessorBase::Reset()
{
    MLockGuard guard(lock);
    // A disabled child is passed over and keeps its counts as they are.
    for (MMIDIProcessorBase* child : children)
        if (*child->enabled)
            child->Reset();
    sustainDown = sostenutoDown = false;
    // Marking the channels unused stands in for wiping the tables: their rows keep old numbers
    // until EnsureChannelTables clears them at the channel's next note. Code that reads a row must
    // therefore check channelUsed first.
    std::fill(std::begin(channelUsed), std::end(channelUsed), false);
    std::fill(std::begin(deferredSums), std::end(deferredSums), 0);
    std::fill(std::begin(heldSums), std::end(heldSums), 0);
    std::fill(std::begin(sounding), std::end(sounding), 0);
    totalSounding = 0;
}

void MMIDIProcessorBase::ResetAll()
{
    // Drops the counts of this processor without sending note-offs, so it serves where the counts
    // can no longer be relied on. Code that wants the notes ended uses ProcessAllNotesOff.
    MLockGuard guard(lock);
    for (MMIDIProcessorBase* child : children)
        if (*child->enabled)
            child->ResetAll();
    Reset();
}

void MMIDIProcessorBase::EnsureChannelTables(int32_t channel)
{
    // Must run before a channel's rows are read or changed for a note. Later calls return here at
    // once, since clearing again would lose held notes.
    if (channelUsed[channel])
        return;
    for (MMIDIChannelTable* table :
         {&tables.deferred, &tables.latched, &tables.held, &tables.latchedReleases})
        std::memset(table->counts[channel], 0, sizeof(table->counts[channel]));
    channelUsed[channel] = true;
}

void MMIDIProcessorBase::UpdateNoteSums(int32_t note)
{
    // Recomputes the sums over all channels for this one note, and the total over all notes, from
    // the tables. It has to follow each change of the deferred or held counts, or the sums go
    // stale.
    int32_t d = 0, h = 0, total = 0;
    for (int32_t c = 0; c < 16; ++c)
        if (channelUsed[c])
        {
            d += tables.deferred.counts[c][note];
            h += tables.held.counts[c][note];
            total += sounding[c];
        }
    deferredSums[note] = d;
    heldSums[note] = h;
    totalSounding = total;
}

void MMIDIProcessorBase::ProcessNote(MMIDIEvent& event)
{
    // Does nothing with the event; the counting is finished before ProcessNotePerformCore reaches
    // this hook.
    MLockGuard guard(lock);
    (void)event;
}

void MMIDIProcessorBase::DispatchNote(MMIDIEvent& event)
{
    MLockGuard guard(lock);
    ProcessNote(event);
}

void MMIDIProcessorBase::ProcessNotePerformCore(MMIDIEvent& event, bool callHook)
{
    MLockGuard guard(lock);
    try
    {
        // The masks keep the table indexes in bounds whatever the event carries.
        const int32_t c = event.channel & 15, n = event.note & 127;
        EnsureChannelTables(c);
        int32_t& h = tables.held.counts[c][n];
        int32_t& s = sounding[c];
        // The three cases of a note-off below are tried in order: sustain first, then the
        // sostenuto latch, then a real release. Only the last lowers the held count. Example: one
        // key down gives h = 1; its note-off under sustain leaves h at 1 and makes the deferred
        // count 1, and the pedal's release later brings both to 0.
        const int32_t l = tables.latched.counts[c][n];
        bool pedal;
        if (event.kind == MMIDIEvent::NoteOn)
        {
            ++h;
            ++s;
            // For a note-on, pedal only reports whether sustain is down.
            pedal = sustainDown;
        }
        else if (sustainDown)
        {
            ++tables.deferred.counts[c][n];
            pedal = true;
        }
        else if (l >= h)
        {
            // The sostenuto latch covers every held instance (or the note is not held at all).
            if (l > 0)
                ++tables.latchedReleases.counts[c][n];
            pedal = true;
        }
        else
        {
            // Instances struck after the latch are released first: with l = 1 and h = 2 this
            // note-off lowers h to 1, and the next one finds l >= h and waits for the pedal.
            pedal = false;
            if (h > 0)
            {
                --h;
                --s;
            }
        }
        h = std::max(h, 0);
        s = std::max(s, 0);
        // The event carries the counts after this change, so the hook can tell the last release of
        // a key (heldCount 0) from an earlier one.
        event.heldCount = h;
        event.channelCount = s;
        event.pedal = pedal;
        // The channel's count includes this note's, so it can't be smaller unless the counts have
        // come apart. Then everything starts afresh and the hook is not called for this event.
        if (s < h)
        {
            ResetAll();
            return;
        }
        UpdateNoteSums(n);
        // The hook is also called for note-offs that a pedal holds back; event.pedal is what tells
        // them from real releases.
        if (callHook)
            ProcessNote(event);
    }
    catch (const MException&)
    {}
    catch (...)
    {
        MTraceSystemException("MMIDIProcessorBase::ProcessNotePerformCore");
    }
}

void MMIDIProcessorBase::ReleaseNote(int32_t offset, double beat, int32_t channel, int32_t note, int32_t n)
{
    // Never more than are held: a stray note-off under a pedal must not take a count that
    // belongs to another note of the channel, nor send a note-off for a note that is not on.
    int32_t& h = tables.held.counts[channel][note];
    // A negative n, which ProcessSustain can pass, makes the loop run zero times.
    n = std::min(n, h);
    for (int32_t i = 0; i < n; ++i)
    {
        // The counts and sums change before each event goes out, so three releases of a note held
        // three times report 2, 1 and 0.
        --h;
        sounding[channel] = std::max(sounding[channel] - 1, 0);
        UpdateNoteSums(note);
        MMIDIEvent off;
        off.offset = offset;
        off.beat = beat;
        off.channel = int8_t(channel);
        off.note = int8_t(note);
        off.kind = MMIDIEvent::NoteOff;
        off.heldCount = h;
        off.channelCount = sounding[channel];
        DispatchNote(off);
    }
}

void MMIDIProcessorBase::ProcessSustain(int32_t offset, double beat, int8_t channel, bool down, double value)
{
    (void)channel;
    (void)value;
    MLockGuard guard(lock);
    try
    {
        // One pedal state serves all channels, so the release below walks through each used
        // channel, not just the one in the message. With sustain disabled, a pedal press also
        // takes the release path and frees whatever was still deferred.
        sustainDown = sustainEnabled && down;
        if (sustainDown)
            return;
        for (int32_t c = 0; c < 16; ++c)
        {
            if (!channelUsed[c])
                continue;
            for (int32_t n = 0; n < 128; ++n)
            {
                int32_t& d = tables.deferred.counts[c][n];
                if (d <= 0)
                    continue;
                const int32_t l = tables.latched.counts[c][n];
                // Releases that the sostenuto latch still holds wait for its release.
                tables.latchedReleases.counts[c][n] += std::min(d, l);
                // With d = 3 and l = 1, one release moves over to the sostenuto latch and two go
                // out now. When the latch covers more than was deferred, the count is zero or
                // negative and nothing is sent.
                const int32_t count = d - l;
                // Cleared before the note-offs go out, so that the hook already finds these
                // releases settled in the table and the sums.
                d = 0;
                UpdateNoteSums(n);
                ReleaseNote(offset, beat, c, n, count);
            }
        }
    }
    catch (const MException&)
    {}
    catch (...)
    {
        MTraceSystemException("MMIDIProcessorBase::ProcessSustain");
    }
}

void MMIDIProcessorBase::ProcessSostenuto(int32_t offset, double beat, int8_t channel, bool down,
                                          double value)
{
    (void)value;
    MLockGuard guard(lock);
    try
    {
        // As with sustain, a press while sostenuto is disabled is handled as a release.
        sostenutoDown = sostenutoEnabled && down;
        if (sostenutoDown)
        {
            const int32_t c = channel & 15;
            // A channel without notes latches nothing (its rows are cleared at its first note).
            if (channelUsed[c])
            {
                // The latch is a snapshot of what the channel holds at the press; keys struck
                // later are not covered. Releases waiting from an earlier latch are dropped with
                // it, so they can't be counted against the new one.
                std::memcpy(tables.latched.counts[c], tables.held.counts[c],
                            sizeof(tables.latched.counts[c]));
                std::memset(tables.latchedReleases.counts[c], 0, sizeof(tables.latchedReleases.counts[c]));
            }
            return;
        }
        for (int32_t c = 0; c < 16; ++c)
        {
            if (!channelUsed[c])
                continue;
            for (int32_t n = 0; n < 128; ++n)
            {
                int32_t& l = tables.latched.counts[c][n];
                int32_t& r = tables.latchedReleases.counts[c][n];
                // Without a latched instance there is nothing to free, and a leftover waiting
                // count is discarded.
                if (l <= 0)
                {
                    r = 0;
                    continue;
                }
                // Only instances whose key has already gone up are released: with l = 2 and r = 1,
                // one note-off goes out and the other instance stays held until its key is
                // released.
                const int32_t count = std::min(r, l);
                // Both counts are cleared before the dispatch, so the hook sees the latch as
                // already lifted.
                l = 0;
                r = 0;
                ReleaseNote(offset, beat, c, n, count);
            }
        }
    }
    catch (const MException&)
    {}
    catch (...)
    {
        MTraceSystemException("MMIDIProcessorBase::ProcessSostenuto");
    }
}

void MMIDIProcessorBase::ProcessAllNotesOff(int32_t offset, double beat)
{
    MLockGuard guard(lock);
    try
    {
        // Reaches every child, with no test of enabled state, channel or filter, unlike the calls
        // that go through Forward.
        for (MMIDIProcessorBase* child : children)
            child->ProcessAllNotesOff(offset, beat);
        for (int32_t c = 0; c < 16; ++c)
        {
            if (!channelUsed[c])
                continue;
            for (int32_t n = 0; n < 128; ++n)
            {
                // The pedal counts go first, so that nothing remains to be released a second time
                // by a later pedal change.
                tables.deferred.counts[c][n] = tables.latched.counts[c][n] =
                    tables.latchedReleases.counts[c][n] = 0;
                while (tables.held.counts[c][n] > 0)
                {
                    // A held note on a channel that counts no sounding notes means the two counts
                    // disagree; resetting replaces the remaining note-offs. Otherwise each pass
                    // lowers the held count by one, which ends the loop.
                    if (sounding[c] < 1)
                    {
                        ResetAll();
                        return;
                    }
                    ReleaseNote(offset, beat, c, n, 1);
                }
                UpdateNoteSums(n);
            }
            sounding[c] = 0;
        }
        // Also lifts both pedals and marks the channels unused, so the next note starts from
        // cleared rows.
        Reset();
    }
    catch (const MException&)
    {}
    catch (...)
    {
        MTraceSystemException("MMIDIProcessorBase::ProcessAllNotesOff");
    }
}

// ---------------------------------------------------------------------------------------------
// Forwarding

template <typename Accept, typename Deliver>
void MMIDIProcessorBase::Forward(int8_t channel, int32_t note, Accept accept, Deliver deliver)
{
    MLockGuard guard(lock);
    // The lock keeps other threads from changing the list during the loop. The callbacks must not
    // add or remove children of this processor either, as that would invalidate the iteration. A
    // filter is asked only after the channel and note range fit, and a child without one takes
    // everything that does; kAnyNote skips the range for messages that belong to no single key.
    for (MMIDIProcessorBase* child : children)
        if (Takes(*child, channel) &&
            (note == kAnyNote || (note >= child->lowestNote && note <= child->highestNote)) &&
            (!child->filter || accept(*child->filter)))
            deliver(*child);
}

void MMIDIProcessorBase::ForwardNote(MMIDIEvent& event)
{
    // All children get the same event object, and each writes its own counts and pedal flag into
    // it. The processor's own ProcessNotePerformCore runs afterwards and overwrites them with its
    // own.
    Forward(
        event.channel, event.note, [&](MMIDIEventFilter& f) { return f.AcceptNote(event); },
        [&](MMIDIProcessorBase& child) { child.ProcessNotePerform(event, true); });
}

void MMIDIProcessorBase::ProcessNotePerform(MMIDIEvent& event, bool callHook)
{
    MLockGuard guard(lock);
    ForwardNote(event);
    ProcessNotePerformCore(event, callHook);
}

void MMIDIProcessorBase::ForwardSustain(int32_t offset, double beat, int8_t channel, bool down, double value)
{
    Forward(
        channel, kAnyNote,
        [&](MMIDIEventFilter& f) { return f.AcceptSustain(offset, beat, channel, down, value); },
        [&](MMIDIProcessorBase& child) { child.ProcessSustainPerform(offset, beat, channel, down, value); });
}

void MMIDIProcessorBase::ProcessSustainPerform(int32_t offset, double beat, int8_t channel, bool down,
                                               double value)
{
    MLockGuard guard(lock);
    // Children come first, so their held-back notes end before those of this processor.
    ForwardSustain(offset, beat, channel, down, value);
    ProcessSustain(offset, beat, channel, down, value);
}

void MMIDIProcessorBase::ForwardSostenuto(int32_t offset, double beat, int8_t channel, bool down,
                                          double value)
{
    Forward(
        channel, kAnyNote,
        [&](MMIDIEventFilter& f) { return f.AcceptSostenuto(offset, beat, channel, down, value); },
        [&](MMIDIProcessorBase& child) {
            child.ProcessSostenutoPerform(offset, beat, channel, down, value);
        });
}

void MMIDIProcessorBase::ProcessSostenutoPerform(int32_t offset, double beat, int8_t channel, bool down,
                                                 double value)
{
    MLockGuard guard(lock);
    ForwardSostenuto(offset, beat, channel, down, value);
    ProcessSostenuto(offset, beat, channel, down, value);
}

void MMIDIProcessorBase::ProcessAllNotesOffPerform(int32_t offset, double beat, int8_t channel)
{
    MLockGuard guard(lock);
    Forward(
        channel, kAnyNote, [&](MMIDIEventFilter& f) { return f.AcceptAllNotesOff(offset, beat, channel); },
        [&](MMIDIProcessorBase& child) { child.ProcessAllNotesOffPerform(offset, beat, channel); });
    ProcessAllNotesOff(offset, beat);
}

void MMIDIProcessorBase::ProcessAftertouch(MMIDIEvent& event)
{
    // The children's note ranges are not applied: channel pressure arrives with note -1, which
    // names no key.
    Forward(
        event.channel, kAnyNote, [&](MMIDIEventFilter& f) { return f.AcceptAftertouch(event); },
        [&](MMIDIProcessorBase& child) { child.ProcessAftertouch(event); });
}

void MMIDIProcessorBase::ProcessProgramChange(int32_t offset, double beat, int8_t channel, int8_t program)
{
    Forward(
        channel, kAnyNote,
        [&](MMIDIEventFilter& f) { return f.AcceptProgramChange(offset, beat, channel, program); },
        [&](MMIDIProcessorBase& child) { child.ProcessProgramChange(offset, beat, channel, program); });
}

// Volume, pan and pitch bend: the processor keeps the last value and passes it on.
void MMIDIProcessorBase::KeepAndForward(double MMIDIProcessorBase::*kept, ChannelValueAccept accept,
                                        ChannelValueProcess process, int32_t offset, double beat,
                                        int8_t channel, double value)
{
    MLockGuard guard(lock);
    // Kept before the children are called and whatever they accept, so code reading it during the
    // dispatch gets the new value. There is one value per processor, not one per channel; accept
    // and process must belong to the same kind of message as the kept field.
    this->*kept = value;
    Forward(
        channel, kAnyNote, [&](MMIDIEventFilter& f) { return (f.*accept)(offset, beat, channel, value); },
        [&](MMIDIProcessorBase& child) { (child.*process)(offset, beat, channel, value); });
}

void MMIDIProcessorBase::ProcessVolume(int32_t offset, double beat, int8_t channel, double value)
{
    KeepAndForward(&MMIDIProcessorBase::volume, &MMIDIEventFilter::AcceptVolume,
                   &MMIDIProcessorBase::ProcessVolume, offset, beat, channel, value);
}

void MMIDIProcessorBase::ProcessPan(int32_t offset, double beat, int8_t channel, double value)
{
    KeepAndForward(&MMIDIProcessorBase::pan, &MMIDIEventFilter::AcceptPan, &MMIDIProcessorBase::ProcessPan,
                   offset, beat, channel, value);
}

void MMIDIProcessorBase::ProcessPitchBend(int32_t offset, double beat, int8_t channel, double value)
{
    KeepAndForward(&MMIDIProcessorBase::pitchBend, &MMIDIEventFilter::AcceptPitchBend,
                   &MMIDIProcessorBase::ProcessPitchBend, offset, beat, channel, value);
}

bool MMIDIProcessorBase::ProcessMIDIController(int32_t offset, double beat, int8_t channel, int8_t controller,
                                               double value)
{
    MLockGuard guard(lock);
    bool handled = false;
    try
    {
        Forward(
            channel, kAnyNote,
            [&](MMIDIEventFilter& f) { return f.AcceptController(offset, beat, channel, controller, value); },
            [&](MMIDIProcessorBase& child) {
                // The call stands left of the ||, so every accepting child gets the controller
                // even after another has handled it; the other way round, the first success would
                // cut off the rest.
                handled = child.ProcessMIDIController(offset, beat, channel, controller, value) || handled;
            });
        switch (controller)
        {
        case 7:
            ProcessVolume(offset, beat, channel, value);
            return true;
        case 10:
            // Moves 0..1 to -1..1, with 0.5 as the centre: 0.75 becomes 0.5.
            ProcessPan(offset, beat, channel, std::clamp(2 * value - 1, -1.0, 1.0));
            return true;
        case 64:
            // A continuous pedal becomes up or down at the threshold, while the exact value still
            // travels along for filters and children.
            ProcessSustainPerform(offset, beat, channel, value >= pedalThreshold, value);
            return true;
        case 66:
            ProcessSostenutoPerform(offset, beat, channel, value >= pedalThreshold, value);
            return true;
        case 123:
            ProcessAllNotesOff(offset, beat);
            return true;
        case 126:
            ProcessAllNotesOffPerform(offset, beat, channel);
            return true;
        default:
            // Numbers not listed above count as handled only if a child took them.
            return handled;
        }
    }
    catch (const MException&)
    {
        return handled;
    }
    catch (...)
    {
        MTraceSystemException("MMIDIProcessorBase::ProcessMIDIController");
        return false;
    }
}

// ---------------------------------------------------------------------------------------------
// Children

void MMIDIProcessorBase::AddChild(MMIDIProcessorBase* child)
{
    MLockGuard guard(lock);
    // Stored as given and dereferenced for each event, so the child must not be null and must stay
    // alive until RemoveChild. A child added twice gets each event twice.
    children.push_back(child);
}

void MMIDIProcessorBase::RemoveChild(MMIDIProcessorBase* child)
{
    MLockGuard guard(lock);
    // Removes every entry equal to the pointer; one that was never added changes nothing.
    std::erase(children, child);
}
