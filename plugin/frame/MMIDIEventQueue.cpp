/*
 * Keeps the events sorted by position, which the binary search for an insertion point and the
 * search for the next event both rely on. Entries in front of the delivering index are already
 * handed over, and neither dropping nor inserting touches them until the dispatch removes them.
 */
#include "plugin/frame/MMIDIEventQueue.h"

#include <cstring>

MMIDIEventQueue::MMIDIEventQueue()
{
    // The extra entry takes the first note-off that arrives when kLimit note-offs are already
    // queued.
    events.reserve(kLimit + 1);
}

bool MMIDIEventQueue::IsNoteOff(const uint8_t bytes[4])
{
    const uint8_t kind = bytes[0] & 0xF0;
    // A note-on with velocity 0 counts as a note-off, as MIDI defines it: 0x93, 60, 0 ends note
    // 60.
    return kind == 0x80 || (kind == 0x90 && bytes[2] == 0);
}

bool MMIDIEventQueue::IsParameterChange(const uint8_t bytes[4])
{
    const uint8_t kind = bytes[0] & 0xF0;
    return kind == 0xA0 || kind == 0xB0 || kind == 0xC0 || kind == 0xD0 || kind == 0xE0;
}

bool MMIDIEventQueue::DropOldestReplaceable()
{
    const auto first = events.begin() + delivering;
    auto oldest =
        std::find_if(first, events.end(), [](const MMIDIMessage& e) { return IsParameterChange(e.bytes); });
    if (oldest == events.end())
        oldest = std::find_if(first, events.end(), [](const MMIDIMessage& e) { return !IsNoteOff(e.bytes); });
    if (oldest == events.end())
        return false;
    events.erase(oldest);
    return true;
}

bool MMIDIEventQueue::Schedule(int32_t position, const uint8_t bytes[4])
{
    // The order matters: an entry is dropped only when the queue is full, and a note-off gets in
    // even when nothing could be dropped.
    if (GetCount() >= kLimit && !DropOldestReplaceable() && !IsNoteOff(bytes))
        return false;
    MMIDIMessage message;
    message.position = position;
    std::memcpy(message.bytes, bytes, 4);
    // After the events of the same time: the block needs no sort, and a sort would need a buffer.
    auto at = std::upper_bound(events.begin() + delivering, events.end(), position,
                               [](int32_t p, const MMIDIMessage& e) { return p < e.position; });
    events.insert(at, message);
    return true;
}

bool MMIDIEventQueue::NextPosition(int32_t& position) const
{
    for (const MMIDIMessage& e : events)
        if (e.position > 0)
        {
            position = e.position;
            return true;
        }
    return false;
}

void MMIDIEventQueue::RemoveRange(int32_t first, int32_t last)
{
    last = std::min(last, GetCount() - 1);
    // Advance with nothing delivered asks for 0..-1 and ends here.
    if (events.empty() || first < 0 || last < first)
        return;
    events.erase(events.begin() + first, events.begin() + last + 1);
}

int32_t MMIDIEventQueue::Advance(int32_t delivered, int32_t length)
{
    RemoveRange(0, delivered - 1);
    for (MMIDIMessage& e : events)
        e.position -= length;
    return length;
}
