// The retrigger processor: its trigger filter as a child of the plug-in's processor, and its
// settings.

#include "modular/midi/MMIDIProcessor.h"
#include "modular/midi/MMIDIRetrigger.h"
#include "storage/settings/MXMLItem.h"

#include <gtest/gtest.h>

namespace
{
struct Counter : MMIDIRetrigger
{
    void Retrigger() override { ++count; }
    int count = 0;
};

struct RetriggerRig
{
    RetriggerRig() { root.AddChild(&trigger); }
    int Send(uint8_t s, uint8_t d1, uint8_t d2)
    {
        const int before = trigger.count;
        const uint8_t m[3] = {s, d1, d2};
        root.ProcessMIDIEvent(0, m);
        return trigger.count - before;
    }
    MMIDIProcessor root;
    Counter trigger;
};
} // namespace

TEST(MMIDIRetrigger, Filter)
{
    RetriggerRig rig;
    EXPECT_EQ(rig.trigger.name, MString("MIDI reset - (Re)Trigger"));
    EXPECT_EQ(rig.Send(0x90, 60, 100), 0); // the initial settings pass nothing
    rig.Send(0x80, 60, 0);
    rig.trigger.triggerEnabled = true;
    EXPECT_EQ(rig.Send(0x95, 10, 1), 1);
    EXPECT_EQ(rig.Send(0x85, 10, 0), 0);

    // Only first: a second key on the same channel does not trigger; on another channel it does.
    rig.trigger.noteOnOnlyFirst = true;
    EXPECT_EQ(rig.Send(0x90, 60, 100), 1);
    EXPECT_EQ(rig.Send(0x90, 62, 100), 0);
    EXPECT_EQ(rig.Send(0x91, 62, 100), 1);
    // Only last: releasing one of two keys does not trigger, releasing the last does.
    rig.trigger.noteOff = rig.trigger.noteOffOnlyLast = true;
    rig.trigger.noteOn = false;
    EXPECT_EQ(rig.Send(0x80, 60, 0), 0);
    EXPECT_EQ(rig.Send(0x80, 62, 0), 1);
    // A release held back by the sustain pedal still reaches the filter (the count stays 1).
    rig.trigger.noteOffOnlyLast = false;
    rig.Send(0xB0, 64, 127);
    EXPECT_EQ(rig.Send(0x81, 62, 0), 1);
    EXPECT_EQ(rig.Send(0xB0, 64, 0), 1); // and the release at the pedal release

    // Velocity bounds with their tolerance, note range, channel 1 = event channel 0.
    rig.trigger.noteOn = true;
    rig.trigger.noteOff = rig.trigger.noteOnOnlyFirst = false;
    struct Velocity
    {
        double v;
        bool passes;
    };
    for (Velocity c : {Velocity{0.5, true}, Velocity{0.5 - 1e-11, true}, Velocity{0.5 - 1e-9, false}})
    {
        rig.trigger.minVelocity = 0.5;
        MMIDIEvent e;
        e.kind = MMIDIEvent::NoteOn;
        e.note = 60;
        e.value = c.v;
        e.channelCount = 1;
        const int before = rig.trigger.count;
        rig.trigger.ProcessNote(e);
        EXPECT_EQ(rig.trigger.count - before, c.passes ? 1 : 0) << c.v;
    }
    rig.trigger.minVelocity = 0;
    rig.trigger.minNote = 50;
    rig.trigger.maxNote = 52;
    EXPECT_EQ(rig.Send(0x90, 49, 100) + rig.Send(0x90, 53, 100), 0);
    EXPECT_EQ(rig.Send(0x90, 50, 100) + rig.Send(0x90, 52, 100), 2);
    rig.trigger.channel = 1;
    EXPECT_EQ(rig.Send(0x91, 51, 100), 0);
    EXPECT_EQ(rig.Send(0x90, 51, 100), 1);
}

TEST(MMIDIRetrigger, SettingsAndSingleShotLimit)
{
    Counter t;
    EXPECT_EQ(t.GetSingleShotLimit(), 1.0);
    t.singleShotReset = false;
    EXPECT_EQ(t.GetSingleShotLimit(), 0.9998779296875);
    t.singleShotReset = true;

    MXMLItem item(MString("Retrigger"));
    MStoreContext save{MStoreContext::Save, &item};
    t.Store(save);
    EXPECT_EQ(item.GetAttributeCount(), 0); // defaults write nothing

    t.triggerEnabled = t.noteOff = t.singleShot = true;
    t.noteOn = t.singleShotReset = false;
    t.minVelocity = 0.25;
    t.channel = 3;
    t.maxNote = 100;
    t.phase = 0.75;
    t.Store(save);
    Counter loaded;
    loaded.Store(MStoreContext{0, &item});
    EXPECT_TRUE(loaded.triggerEnabled && loaded.noteOff && loaded.singleShot);
    EXPECT_FALSE(loaded.noteOn || loaded.singleShotReset);
    EXPECT_EQ(loaded.minVelocity, 0.25);
    EXPECT_EQ(loaded.channel, 3);
    EXPECT_EQ(loaded.maxNote, 100);
    EXPECT_EQ(loaded.phase, 0.75);

    MXMLItem empty(MString("Retrigger"));
    loaded.Store(MStoreContext{0, &empty});
    EXPECT_FALSE(loaded.triggerEnabled || loaded.noteOff || loaded.singleShot);
    EXPECT_TRUE(loaded.noteOn && loaded.singleShotReset);
    EXPECT_EQ(loaded.maxNote, 127);
    EXPECT_EQ(loaded.phase, 0);
}
