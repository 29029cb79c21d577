#pragma once

// The MIDI processor that decodes raw messages: the root of a plug-in's MIDI tree. It stamps
// events with a beat position from the transport values and sends MIDI out through
// MMIDIOutput.
//
// DECODING. Messages come from the host's event lists one whole message at a time, so there is
// no running status. A control change 0 to 31 is dispatched at once with its 7-bit value and
// becomes pending; its partner 32 to 63 then dispatches the pair once more as one 14-bit value
// under the number of the first (never under its own number) and clears the pending one.

#include "modular/midi/MMIDIProcessorBase.h"

class MMIDIOutput
{
public:
    virtual ~MMIDIOutput() = default;
    virtual void SendMIDIEvent(int32_t offset, const uint8_t bytes[4])
    {
        (void)offset;
        (void)bytes;
    }
};

struct MMIDITransport
{
    double tempo = 120;
    double beatPosition = 0; // at the start of the current block
    double barStart = 0;
    int64_t samplePosition = -1;
    int32_t numerator = 4, denominator = 4;
    double cycleStart = -1, cycleEnd = -1;
    enum : uint8_t
    {
        Playing = 1 << 0,
    };
    uint8_t flags = 0;
    double sampleRate = 48000;
};

class MMIDIProcessor : public MMIDIProcessorBase, public MMIDIOutput
{
public:
    MMIDIProcessor() = default;

    // Decodes one message and dispatches it; false for what is no channel message, for a
    // program change, and for a controller nobody handled.
    bool ProcessMIDIEvent(int32_t offset, const uint8_t* bytes);
    // A 4-byte note message (velocity x 127 rounded) through SendMIDIEvent.
    void SendNote(int32_t offset, int8_t channel, int8_t note, double velocity, bool on);

    MMIDITransport transport;
};
