#pragma once

// A MIDI processor that turns the notes it receives into a restart of its owner (a modulator):
// a note that passes the trigger filter calls Retrigger. It also carries the owner's restart
// settings (phase, single shot). The filter setting "Enabled" is separate from the processor's
// own enable flag: the processor may receive notes while the filter passes none.

#include "modular/midi/MMIDIProcessorBase.h"

struct MStoreContext;

class MMIDIRetrigger : public MMIDIProcessorBase
{
public:
    MMIDIRetrigger();

    // The trigger filter; runs after the bookkeeping, so channelCount is the number of notes
    // sounding on the channel after the event (a note-off held back by a pedal counts too).
    void ProcessNote(MMIDIEvent& event) override;
    virtual void Retrigger() = 0;

    // Where a single-shot owner stops its phase instead of wrapping.
    double GetSingleShotLimit() const { return singleShotReset ? 1.0 : 8191.0 / 8192.0; }
    // Only the settings that differ from their defaults are written; absent ones load the default.
    void Store(const MStoreContext& context);

    bool noteOn = true;
    bool noteOnOnlyFirst = false;
    bool noteOff = false;
    bool noteOffOnlyLast = false;
    double minVelocity = 0;
    double maxVelocity = 1;
    int32_t minNote = 0;
    int32_t maxNote = 127;
    int32_t channel = 0; // 0: any, 1 to 16
    double phase = 0;
    bool triggerEnabled = false;
    bool singleShot = false;
    bool singleShotReset = true;
};
