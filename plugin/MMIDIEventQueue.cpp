/*
 * Queues MIDI events for block processing: Schedule appends them, SortByPosition puts them in time
 * order, and Advance removes the delivered ones from the front and moves the rest into the next
 * block's time. At the limit, Schedule gives up parameter changes first and then other events, but
 * not a queued note-off, since losing one would leave a note sounding.
 */
#include "plugin/MMIDIEventQueue.h"

#include <algorithm>

MMIDIEventQueue::MMIDIEventQueue()
{
    events.reserve(kLimit + 1);
}

bool MMIDIEventQueue::IsNoteOff(const uint8_t message[4])
{
    const uint8_t kind = message[0] & 0xF0;
    // In MIDI a note-on with velocity 0 means note-off.
    return kind == 0x80 || (kind == 0x90 && message[2] == 0);
}

bool MMIDIEventQueue::IsParameterChange(const uint8_t message[4])
{
    const uint8_t kind = message[0] & 0xF0;
    return kind == 0xA0 || kind == 0xB0 || kind == 0xC0 || kind == 0xD0 || kind == 0xE0;
}

bool MMIDIEventQueue::DropOldestReplaceable()
{
    auto oldest = std::find_if(events.begin(), events.end(),
                               [](const MMIDIEvent& e) { return IsParameterChange(e.message); });
    if (oldest == events.end())
        oldest = std::find_if(events.begin(), events.end(),
                              [](const MMIDIEvent& e) { return !IsNoteOff(e.message); });
    if (oldest == events.end())
        return false;
    events.erase(oldest);
    return true;
}

bool MMIDIEventQueue::Schedule(int32_t position, const uint8_t message[4])
{
    // With only note-offs queued at the limit, a further note-off still goes in and any other
    // message is refused.
    if (GetCount() >= kLimit && !DropOldestReplaceable() && !IsNoteOff(message))
        return false;
    MMIDIEvent event{position, {message[0], message[1], message[2], message[3]}};
    events.push_back(event);
    return true;
}

void MMIDIEventQueue::SortByPosition()
{
    // Insertion sort: stable, in place, and the adapters deliver nearly sorted events.
    for (size_t i = 1; i < events.size(); ++i)
    {
        const MMIDIEvent e = events[i];
        size_t j = i;
        for (; j > 0 && events[j - 1].position > e.position; --j)
            events[j] = events[j - 1];
        events[j] = e;
    }
}

void MMIDIEventQueue::RemoveRange(int32_t first, int32_t last)
{
    // Advance with nothing delivered passes a last of -1, which removes nothing.
    last = std::min(last, GetCount() - 1);
    if (events.empty() || first < 0 || last < first)
        return;
    events.erase(events.begin() + first, events.begin() + last + 1);
}

int32_t MMIDIEventQueue::Advance(int32_t delivered, int32_t length)
{
    RemoveRange(0, delivered - 1);
    // After a block of 512 samples, an event at 600 stands at 88.
    for (MMIDIEvent& e : events)
        e.position -= length;
    return length;
}
