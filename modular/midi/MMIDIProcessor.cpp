/*
 * Decodes one raw channel message into an event or a direct call and passes it to the dispatching
 * methods of the base class. The processor's lock is held from the first byte to the end of the
 * dispatch, which also protects the pending half of a controller pair. Exceptions end here as a
 * false result.
 */
#include "modular/midi/MMIDIProcessor.h"

#include "core/errors/MException.h"

#include <algorithm>
#include <cmath>

namespace
{
double Pressure(uint8_t byte)
{
    const int32_t p = byte & 0x7F;
    return p == 0 ? 0.0 : (p - 1) / 127.0;
}

double SevenBit(int32_t v)
{
    // 0 and 1 both give 0, which puts the middle value 64 exactly at 63 / 126 = 0.5 and 127 at 1.
    return (std::max(v, 1) - 1) / 126.0;
}
} // namespace

bool MMIDIProcessor::ProcessMIDIEvent(int32_t offset, const uint8_t* bytes)
{
    MLockGuard guard(lock);
    try
    {
        const uint8_t status = bytes[0];
        const uint8_t kind = status & 0xF0;
        if (kind < 0x80 || kind == 0xF0)
            return false;
        const int8_t channel = int8_t(status & 0x0F);
        // Samples to beats: at tempo 120 and 48000 Hz, offset 24000 adds one beat.
        const double beat = transport.beatPosition + offset * transport.tempo / (transport.sampleRate * 60.0);
        MMIDIEvent event;
        event.offset = offset;
        event.beat = beat;
        event.channel = channel;
        switch (kind)
        {
        case 0x80:
        case 0x90:
            event.note = int8_t(bytes[1] & 0x7F);
            event.value = (bytes[2] & 0x7F) / 127.0;
            // By MIDI convention a note-on with velocity 0 is a note-off.
            event.kind = kind == 0x90 && bytes[2] != 0 ? MMIDIEvent::NoteOn : MMIDIEvent::NoteOff;
            ProcessNotePerform(event, true);
            return true;
        case 0xA0:
            event.note = int8_t(bytes[1] & 0x7F);
            event.value = Pressure(bytes[2]);
            event.kind = MMIDIEvent::Pressure;
            ProcessAftertouch(event);
            return true;
        case 0xD0:
            event.note = -1;
            event.value = Pressure(bytes[1]);
            event.kind = MMIDIEvent::Pressure;
            ProcessAftertouch(event);
            return true;
        case 0xE0:
            // Bytes 0 and 64 give the centre, 0; the ends are -1 and 8191 / 8192.
            ProcessPitchBend(offset, beat, channel,
                             ((bytes[2] & 0x7F) * 128 + (bytes[1] & 0x7F) - 8192) / 8192.0);
            return true;
        case 0xC0:
            ProcessProgramChange(offset, beat, channel, int8_t(bytes[1] & 0x7F));
            return false;
        default:
            break;
        }
        const int32_t c = bytes[1] & 0x7F, v = bytes[2] & 0x7F;
        int32_t number = c, bank = v;
        double x = SevenBit(v);
        // Controller 1 with 64 and then 33 with 0 gives w = 8192 and x = 8191 / 16382 = 0.5 under
        // number 1. Without its matching first half, 33 goes out as an ordinary 7-bit controller.
        if (c >= 32 && c <= 63 && c - 32 == pendingController)
        {
            const int32_t w = pendingValue * 128 + v;
            x = (std::max(w, 1) - 1) / 16382.0;
            pendingController = -1;
            number = c - 32;
            bank = w;
        }
        else if (c <= 31)
        {
            pendingController = int8_t(c);
            pendingValue = int8_t(v);
        }
        // The bank is stored at the first half and again, as the 14-bit number, when the pair is
        // complete.
        if (number == 0)
            bankNumbers[channel] = bank;
        return ProcessMIDIController(offset, beat, channel, int8_t(number), x);
    }
    catch (const MException&)
    {
        return false;
    }
    catch (...)
    {
        MTraceSystemException("MMIDIProcessor::ProcessMIDIEvent");
        return false;
    }
}

void MMIDIProcessor::SendNote(int32_t offset, int8_t channel, int8_t note, double velocity, bool on)
{
    const uint8_t bytes[4] = {uint8_t((on ? 0x90 : 0x80) | (channel & 0x0F)), uint8_t(note & 0x7F),
                              uint8_t(std::lround(std::clamp(velocity, 0.0, 1.0) * 127.0)), 1};
    SendMIDIEvent(offset, bytes);
}
