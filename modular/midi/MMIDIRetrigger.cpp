/*
 * Decides which notes restart the owner, and loads or saves that filter with the restart settings.
 * ProcessNote tests in turn the switch, note kind, note range, channel and velocity, and calls
 * Retrigger for a note that passes them all.
 */
#include "modular/midi/MMIDIRetrigger.h"

#include "dsp/store/MStoreAttributes.h"

MMIDIRetrigger::MMIDIRetrigger()
{
    name = "MIDI reset - (Re)Trigger";
}

void MMIDIRetrigger::ProcessNote(MMIDIEvent& event)
{
    MLockGuard guard(lock);
    if (!triggerEnabled)
        return;
    if (event.kind == MMIDIEvent::NoteOn)
    {
        // With noteOnOnlyFirst, a second key pressed while the first sounds arrives with
        // channelCount 2 and restarts nothing.
        if (!noteOn || (noteOnOnlyFirst && event.channelCount > 1))
            return;
    }
    else if (event.kind == MMIDIEvent::NoteOff)
    {
        if (!noteOff || (noteOffOnlyLast && event.channelCount != 0))
            return;
    }
    else
        return;
    if (event.note < minNote || event.note > maxNote)
        return;
    // The setting counts from 1 and the event from 0, so setting 1 takes event channel 0.
    if (channel != 0 && channel != event.channel + 1)
        return;
    // The tolerance lets through a velocity that rounding left just outside a bound.
    if (event.value < minVelocity - 1e-10 || event.value > maxVelocity + 1e-10)
        return;
    Retrigger();
}

void MMIDIRetrigger::Store(const MStoreContext& context)
{
    StoreLoadSwitch(context, "Enabled", triggerEnabled, false);
    StoreLoadSwitch(context, "NoteOn", noteOn, true);
    StoreLoadSwitch(context, "NoteOnOnlyFirst", noteOnOnlyFirst, false);
    StoreLoadSwitch(context, "NoteOff", noteOff, false);
    StoreLoadSwitch(context, "NoteOffOnlyLast", noteOffOnlyLast, false);
    StoreLoadReal(context, "MinVelocity", minVelocity, 0);
    StoreLoadReal(context, "MaxVelocity", maxVelocity, 1);
    StoreLoadInteger(context, "Channel", channel, 0);
    StoreLoadInteger(context, "MinNote", minNote, 0);
    StoreLoadInteger(context, "MaxNote", maxNote, 127);
    StoreLoadReal(context, "Phase", phase, 0);
    StoreLoadSwitch(context, "SingleShot", singleShot, false);
    StoreLoadSwitch(context, "SingleShotReset", singleShotReset, true);
}
