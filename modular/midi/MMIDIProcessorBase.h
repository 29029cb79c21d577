#pragma once

// A node in a tree of MIDI receivers. It keeps per-channel counts of held notes and the state
// of the sustain and sostenuto pedals, turns pedal releases and all-notes-off into the note-offs
// they imply, and forwards every event to its children, each of which may refuse it through
// its channel mask, its note range or a filter. Derived classes react in ProcessNote.
//
// PEDALS. One sustain and one sostenuto state per processor, not per channel: a pedal on one
// channel holds back the note-offs of all channels and its release releases them on all.
// A sostenuto release releases only the latched notes whose keys went up meanwhile; a key
// still down keeps sounding until its own release (a release that cut a held key would
// silence a note the player still holds).
//
// THREADS. Every operation takes the lock (re-entrant; null: none) for its whole duration.
// The per-channel tables are fixed arrays with an in-use mark, so the audio thread never
// allocates; a hosting processor without a lock must only change its child list while no
// dispatch runs (a modular host does it with its processing lock held exclusively).

#include "core/memory/MPageRoom.h"
#include "core/text/MString.h"
#include "core/threads/MLock.h"

#include <atomic>
#include <cstdint>
#include <vector>

struct MMIDIEvent
{
    enum : uint8_t
    {
        NoteOff = 0,
        NoteOn = 1,
        Pressure = 2,
    };
    int32_t offset = 0; // samples into the current block
    double beat = 0;    // quarter notes
    int8_t channel = 0; // 0 to 15
    int8_t note = 0;    // 0 to 127; -1 for channel pressure
    uint8_t kind = NoteOff;
    double value = 0; // velocity or pressure, 0 to 1
    // Written by the bookkeeping: instances of the note held on the channel after the event,
    // notes sounding on the channel, and for a note-off whether a pedal held it back (for a
    // note-on whether the sustain pedal is down).
    int32_t heldCount = 0;
    int32_t channelCount = 0;
    bool pedal = false;
    // Made by the arpeggiator: note input that finds it again passes it by, so a generated
    // note is never arpeggiated a second time.
    bool generated = false;
};

// Sixteen per-channel rows of 128 counts. The processor keeps one "used" flag per channel for
// all its tables: a channel's rows are cleared when it first sees a note and read only while
// it is used, so a reset drops the flags alone and the pages of unused rows stay untouched.
struct MMIDIChannelTable
{
    int32_t counts[16][128];
};

// Asked by a parent before it forwards an event to the child that owns the filter.
class MMIDIEventFilter
{
public:
    virtual ~MMIDIEventFilter() = default;
    virtual bool AcceptNote(MMIDIEvent& event) { return (void)event, true; }
    virtual bool AcceptController(int32_t offset, double beat, int8_t channel, int8_t controller,
                                  double value)
    {
        return (void)offset, (void)beat, (void)channel, (void)controller, (void)value, true;
    }
    virtual bool AcceptSustain(int32_t offset, double beat, int8_t channel, bool down, double value)
    {
        return (void)offset, (void)beat, (void)channel, (void)down, (void)value, true;
    }
    virtual bool AcceptSostenuto(int32_t offset, double beat, int8_t channel, bool down, double value)
    {
        return (void)offset, (void)beat, (void)channel, (void)down, (void)value, true;
    }
    virtual bool AcceptAllNotesOff(int32_t offset, double beat, int8_t channel)
    {
        return (void)offset, (void)beat, (void)channel, true;
    }
    virtual bool AcceptAftertouch(MMIDIEvent& event) { return (void)event, true; }
    virtual bool AcceptProgramChange(int32_t offset, double beat, int8_t channel, int8_t program)
    {
        return (void)offset, (void)beat, (void)channel, (void)program, true;
    }
    virtual bool AcceptVolume(int32_t offset, double beat, int8_t channel, double value)
    {
        return (void)offset, (void)beat, (void)channel, (void)value, true;
    }
    virtual bool AcceptPan(int32_t offset, double beat, int8_t channel, double value)
    {
        return (void)offset, (void)beat, (void)channel, (void)value, true;
    }
    virtual bool AcceptPitchBend(int32_t offset, double beat, int8_t channel, double value)
    {
        return (void)offset, (void)beat, (void)channel, (void)value, true;
    }
};

class MMIDIProcessorBase
{
public:
    MMIDIProcessorBase();
    virtual ~MMIDIProcessorBase() = default;
    MMIDIProcessorBase(const MMIDIProcessorBase&) = delete;
    MMIDIProcessorBase& operator=(const MMIDIProcessorBase&) = delete;

    // Children (enabled ones) and own bookkeeping back to no notes and pedals up; no note-off
    // is sent. Bank numbers, volume, pan, pitch bend and the pending controller stay.
    virtual void Reset();
    // The hook for derived classes: every note event after the bookkeeping.
    virtual void ProcessNote(MMIDIEvent& event);
    // ProcessNote with the lock held: the note-offs the processor generates.
    virtual void DispatchNote(MMIDIEvent& event);
    virtual void ProcessNotePerform(MMIDIEvent& event, bool callHook);
    virtual void ProcessAllNotesOff(int32_t offset, double beat);
    virtual void ProcessSustainPerform(int32_t offset, double beat, int8_t channel, bool down, double value);
    virtual void ProcessSostenutoPerform(int32_t offset, double beat, int8_t channel, bool down,
                                         double value);
    virtual void ResetAll();
    virtual void ProcessAllNotesOffPerform(int32_t offset, double beat, int8_t channel);
    virtual void ProcessAftertouch(MMIDIEvent& event);
    virtual void ProcessProgramChange(int32_t offset, double beat, int8_t channel, int8_t program);
    virtual void ProcessVolume(int32_t offset, double beat, int8_t channel, double value);
    virtual void ProcessPan(int32_t offset, double beat, int8_t channel, double value);
    virtual void ProcessPitchBend(int32_t offset, double beat, int8_t channel, double value);
    virtual bool ProcessMIDIController(int32_t offset, double beat, int8_t channel, int8_t controller,
                                       double value);

    void ProcessNotePerformCore(MMIDIEvent& event, bool callHook);
    void ProcessSustain(int32_t offset, double beat, int8_t channel, bool down, double value);
    void ProcessSostenuto(int32_t offset, double beat, int8_t channel, bool down, double value);
    void UpdateNoteSums(int32_t note);
    void EnsureChannelTables(int32_t channel);
    void ForwardNote(MMIDIEvent& event);
    void ForwardSustain(int32_t offset, double beat, int8_t channel, bool down, double value);
    void ForwardSostenuto(int32_t offset, double beat, int8_t channel, bool down, double value);

    // Child list edits: never while a dispatch runs (see THREADS).
    void AddChild(MMIDIProcessorBase* child);
    void RemoveChild(MMIDIProcessorBase* child);
    const std::vector<MMIDIProcessorBase*>& GetChildren() const { return children; }

    int32_t GetHeld(int32_t channel, int32_t note) const
    {
        return channelUsed[channel & 15] ? tables.held.counts[channel & 15][note & 127] : 0;
    }
    int32_t GetSounding(int32_t channel) const { return sounding[channel & 15]; }
    int32_t GetTotalSounding() const { return totalSounding; }
    int32_t GetHeldSum(int32_t note) const { return heldSums[note & 127]; }
    int32_t GetDeferredSum(int32_t note) const { return deferredSums[note & 127]; }
    int32_t GetBank(int32_t channel) const { return bankNumbers[channel & 15]; }
    bool IsSustainDown() const { return sustainDown; }
    bool IsSostenutoDown() const { return sostenutoDown; }
    // Where the four per-channel tables lie, side by side: their pages take memory only once a
    // channel sees a note.
    const void* GetChannelTables() const { return &tables; }

    uint8_t enabledStorage = 1;
    uint8_t* enabled = &enabledStorage; // an owner may point it at a switch of its own
    MString name;
    double volume = 0.5;
    double pan = 0;
    double pitchBend = 0;
    uint32_t channelMask = 0xFFFFFFFFu; // bit c: a parent forwards events of channel c
    int8_t lowestNote = 0, highestNote = 127;
    bool sustainEnabled = true, sostenutoEnabled = true;
    int8_t pendingController = -1;
    int8_t pendingValue = 0;
    double pedalThreshold = 0.5;
    MMIDIEventFilter* filter = nullptr;
    MLock* lock = nullptr;

protected:
    int32_t bankNumbers[16] = {};

private:
    static constexpr int32_t kAnyNote = -1000;

    bool Takes(const MMIDIProcessorBase& child, int8_t channel) const;
    // The one walk every event takes to the children: each enabled child whose channel mask
    // takes the channel, whose note range holds note (kAnyNote: no range) and whose filter, if
    // it has one, accepts the event (accept(filter)) gets it (deliver(child)).
    template <typename Accept, typename Deliver>
    void Forward(int8_t channel, int32_t note, Accept accept, Deliver deliver);
    using ChannelValueAccept = bool (MMIDIEventFilter::*)(int32_t, double, int8_t, double);
    using ChannelValueProcess = void (MMIDIProcessorBase::*)(int32_t, double, int8_t, double);
    void KeepAndForward(double MMIDIProcessorBase::*kept, ChannelValueAccept accept,
                        ChannelValueProcess process, int32_t offset, double beat, int8_t channel,
                        double value);
    // n generated note-offs of one note (pedal releases, all-notes-off).
    void ReleaseNote(int32_t offset, double beat, int32_t channel, int32_t note, int32_t n);

    // The four per-channel tables, side by side in pages of their own that read as zeros: most
    // processors never see a note, and a channel's rows take memory only once it does.
    struct ChannelTables
    {
        MMIDIChannelTable deferred, latched, held;
        // Note-offs of latched notes that the sostenuto pedal holds back, released with it.
        MMIDIChannelTable latchedReleases;
    };

    std::vector<MMIDIProcessorBase*> children;
    bool sustainDown = false, sostenutoDown = false;
    // Page rooms keep an ended room's mapping for the next one of its size, so processors that
    // come and go with a chain map and unmap little.
    MPageRoom tablesRoom{sizeof(ChannelTables)};
    ChannelTables& tables = *static_cast<ChannelTables*>(tablesRoom.Data());
    bool channelUsed[16] = {};
    int32_t deferredSums[128] = {};
    int32_t heldSums[128] = {};
    int32_t sounding[16] = {};
    int32_t totalSounding = 0;

    friend class MMIDIProcessor;
};

// A processor whose notes go to a sink: the MIDI input of a hosted module.
class MMIDINoteInput : public MMIDIProcessorBase
{
public:
    void ProcessNote(MMIDIEvent& event) override
    {
        MMIDIProcessorBase::ProcessNote(event);
        if (noteSink && inputOn.load(std::memory_order_relaxed))
            noteSink(noteSinkContext, event);
    }

    void (*noteSink)(void* context, const MMIDIEvent& event) = nullptr;
    void* noteSinkContext = nullptr;
    // The module's MIDI input switch (set by the host's routing, read on the MIDI thread).
    std::atomic<bool> inputOn{true};
};
