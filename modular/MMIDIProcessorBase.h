#pragma once

// The MIDI processor of a plug-in as far as hosting needs it: a list of child processors (the
// MIDI processors of hosted modules) that some events are passed on to, and the event filter
// a hosted processor puts in front of its module.
//
// THREADS. The dispatch operations run on the audio thread and neither allocate nor wait when
// the lock pointer is null. A modular host leaves it null: its child list changes only with
// the host's processing lock held exclusively, and the audio thread dispatches while it holds
// that lock shared, so a list change never overlaps a walk. With a lock set, every dispatch
// takes it for the whole walk.

#include "core/threads/MLock.h"

#include <cstdint>
#include <vector>

struct MMIDINoteEvent
{
    int32_t position = 0;
    double beat = 0;
    int32_t channel = 0; // 0 to 15
    int32_t note = 60;
    double velocity = 1.0; // 0 to 1
    bool on = true;
};

// Consulted by a MIDI processor before it handles an event as usual: false keeps it away.
class MMIDIEventFilter
{
public:
    virtual ~MMIDIEventFilter() = default;
    virtual bool FilterNote(MMIDINoteEvent& event) = 0;
    virtual bool FilterController(int32_t number, double value) = 0;
    virtual bool FilterSustain(bool on) = 0;
    virtual bool FilterSostenuto(bool on) { return (void)on, true; }
    virtual bool FilterAllNotesOff() { return true; }
    virtual bool FilterAftertouch() { return true; }
    virtual bool FilterProgramChange() { return true; }
    virtual bool FilterValueA(double value) { return (void)value, true; }
    virtual bool FilterValueB(double value) { return (void)value, true; }
    virtual bool FilterPitchBend() { return true; }
};

class MMIDIProcessorBase
{
public:
    virtual ~MMIDIProcessorBase() = default;

    virtual bool Reset() { return true; }
    // A note from the host: the filter, then the core handling.
    virtual void ProcessNote(MMIDINoteEvent& event);
    virtual void ProcessNoteLocked(MMIDINoteEvent& event);
    virtual void ProcessAllNotesOff(int32_t position, double beat)
    {
        (void)position;
        (void)beat;
    }
    virtual bool ProcessSostenuto(int32_t position, double beat, int32_t channel, bool on)
    {
        (void)position, (void)beat, (void)channel;
        sostenuto = on;
        return true;
    }
    virtual void ProcessController(int32_t number, double value);
    virtual void ProcessSustain(bool on);
    // The core note-on and note-off handling; the base hands it to the note sink.
    virtual void ProcessNotePerformCore(const MMIDINoteEvent& event, bool flag);

    // Passed on to the children that take them, then handled here.
    virtual bool DispatchSostenuto(int32_t position, double beat, int32_t channel, bool on);
    virtual bool DispatchReset();
    virtual void DispatchAllNotesOff(int32_t position, double beat, int32_t channel);
    virtual void DispatchValueA(int32_t position, double beat, int32_t channel, double value);
    virtual void DispatchValueB(int32_t position, double beat, int32_t channel, double value);

    // Child list edits: never on the audio thread (see THREADS).
    void AddChild(MMIDIProcessorBase* child);
    void RemoveChild(MMIDIProcessorBase* child);
    const std::vector<MMIDIProcessorBase*>& GetChildren() const { return children; }

    MLock* lock = nullptr;
    uint8_t enabledStorage = 1;
    uint8_t* enabled = &enabledStorage;
    uint32_t channelMask = 0xFFFF; // bit c: MIDI channel c (0 to 15) is accepted
    MMIDIEventFilter* filter = nullptr;
    double valueA = 0.5;
    double valueB = 0;
    bool sostenuto = false;
    // Where the core handling delivers notes (a hosted module's MIDI input).
    void (*noteSink)(void* context, const MMIDINoteEvent& event) = nullptr;
    void* noteSinkContext = nullptr;

private:
    enum class Kind
    {
        Sostenuto,
        AllNotesOff,
        ValueA,
        ValueB,
    };
    bool Takes(const MMIDIProcessorBase& child, int32_t channel, Kind kind, double value, bool on) const;

    std::vector<MMIDIProcessorBase*> children;
};
