#pragma once

// The MIDI events of the coming block, in processing-sample positions relative to the start of
// the next sub-block, kept in time order as they arrive (an event goes after those of the same
// time, so their order stays). The adapters fill it on the audio thread before the block; the
// block loop delivers the due events at every sub-block start and shortens the sub-block to the
// next one.
//
// The queue is bounded: beyond kLimit entries a new event first pushes out the oldest parameter
// change (controllers, pressure, pitch bend, program changes), then the oldest other event that
// is no note-off. A note-off is never dropped, so no note can be left hanging; only when the
// queue holds nothing but note-offs does an incoming event other than a note-off go unqueued.
// Room for kLimit entries is taken at construction, so the audio thread allocates only for more
// than kLimit note-offs in one block. The room is pages of its own, which cost memory only once
// events fill them: most plug-in objects of a chain never get a MIDI event.

#include "core/memory/MPageRoom.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

struct MMIDIMessage
{
    int32_t position = 0; // samples at the processing rate from the start of the block
    uint8_t bytes[4] = {};
};

class MMIDIEventQueue
{
public:
    static constexpr int32_t kLimit = 1024;

    MMIDIEventQueue();

    // Queues an event (see the bound above); false when the event itself was not queued.
    bool Schedule(int32_t position, const uint8_t bytes[4]);
    // Removes entries first..last (last clamped to the end); nothing for a bad range.
    void RemoveRange(int32_t first, int32_t last);
    void Clear() { events.clear(); }

    // Delivers the events due at the sub-block start (position 0 or below) and returns length
    // limited to the next event and, with considerRamps, to nextRampPoint. The remaining
    // positions move on by the returned length.
    template <class Deliver>
    int32_t DispatchDue(int32_t length, bool considerRamps, int32_t nextRampPoint, Deliver&& deliver)
    {
        if (events.empty())
            return length;
        if (events.front().position > 0)
            return Advance(0, std::min(length, events.front().position));
        // A delivery may schedule (a trigger's release): each event is handed over as a copy,
        // and while delivering, Schedule neither drops nor inserts before the next due one.
        delivering = 0;
        while (delivering < GetCount() && events[size_t(delivering)].position <= 0)
        {
            const MMIDIMessage message = events[size_t(delivering++)];
            deliver(message);
        }
        const int32_t delivered = delivering;
        delivering = 0;
        if (delivered < GetCount())
            length = std::min(length, events[size_t(delivered)].position);
        if (considerRamps)
            length = std::min(length, nextRampPoint);
        return Advance(delivered, length);
    }
    // The position of the first event still ahead (above 0), or none (false).
    bool NextPosition(int32_t& position) const;

    int32_t GetCount() const { return int32_t(events.size()); }
    bool IsEmpty() const { return events.empty(); }
    const MMIDIMessage& operator[](int32_t i) const { return events[size_t(i)]; }

    static bool IsNoteOff(const uint8_t bytes[4]);
    static bool IsParameterChange(const uint8_t bytes[4]);

private:
    // Removes the first `delivered` entries and moves the rest on by length; returns length.
    int32_t Advance(int32_t delivered, int32_t length);
    // Removes the oldest entry that the bound may drop; false when there is none.
    bool DropOldestReplaceable();

    std::vector<MMIDIMessage, MPageAllocator<MMIDIMessage>> events;
    int32_t delivering = 0; // entries at the front already handed over by DispatchDue
};
