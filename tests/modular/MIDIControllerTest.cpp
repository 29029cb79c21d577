// Controller links and note controllers driven through the plug-in's MIDI handler: the link
// mapping, toggles and triggers, the channel rule, note sources, the note-controller modes,
// storage and registration.

#include "ModularTestSupport.h"
#include "modular/macros/MParameterLink.h"
#include "modular/midi/MPluginMIDIHandler.h"
#include "storage/settings/MXMLItem.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace
{
// Stands in for the plug-in's parameters: two plain numbers the links write to. Only two names
// resolve, "A" to 0 and "B" to 1, and anything else gives -1.
struct Targets : MLinkTargets
{
    int32_t GetTargetCount() const override { return int32_t(values.size()); }
    double GetTarget(int32_t i) const override { return values[size_t(i)]; }
    bool SetTarget(int32_t i, double v) override
    {
        // Counts every call, also one that leaves the value as it was. Tests can therefore notice
        // a write that the value alone wouldn't show.
        ++sets;
        const bool changed = values[size_t(i)] != v;
        // The index is not checked: -1 cast to size_t lies far outside the vector, so a caller has
        // to leave out links without a target.
        values[size_t(i)] = v;
        return changed;
    }
    // The name is passed in and out: an outdated name is overwritten with the current one, so "Old
    // A" comes back as "A" together with index 0.
    int32_t FindTarget(MString& name) override
    {
        if (name == MString("Old A"))
            name = MString("A");
        return name == MString("A") ? 0 : name == MString("B") ? 1 : -1;
    }
    // Parentheses matter here: they give two zeros, while braces around 2 and 0.0 would make a
    // list holding the values 2 and 0.
    std::vector<double> values = std::vector<double>(2, 0.0);
    int sets = 0;
};

// Runs the handler without a plug-in. Messages go in through Send, moved targets show up in the
// Targets object, and events the handler wants played later are only recorded. The handler works
// on the caller's Targets, so declare that one first and let it live longer.
struct Handler : MPluginMIDIHandler
{
    Handler(Targets& t, int32_t count = 4) : MPluginMIDIHandler(nullptr, nullptr, &t, count) {}
    void ScheduleMIDIEvent(int32_t offset, const uint8_t bytes[4]) override
    {
        // Nothing is played back from this list, so a test that needs a scheduled event to arrive
        // must send it itself. An entry reads offset, status, two data bytes, fourth byte.
        scheduled.push_back({offset, bytes[0], bytes[1], bytes[2], bytes[3]});
    }
    void Send(uint8_t s, uint8_t d1, uint8_t d2)
    {
        const uint8_t m[3] = {s, d1, d2};
        ProcessMIDIEvent(0, m);
    }
    std::vector<std::vector<int32_t>> scheduled;
};

// Link 0 on target 0 with source CC 1 and the given settings.
MMIDIControllerLink& Link(Handler& h, int32_t i = 0, int32_t source = 1, int32_t target = 0)
{
    // The reference points into the handler, so later changes to it act on the live link. Settings
    // not assigned here, such as Channel, Toggle or FullRange, keep what an earlier call or test
    // step left in them. A target of -1 still gets the name "B".
    MMIDIControllerLink& l = h.GetLink(i);
    l.Enabled.SetNormalized(1);
    l.Controller.value.Index() = source;
    l.targetIndex = target;
    l.ParameterName = target == 0 ? MString("A") : MString("B");
    return l;
}
} // namespace

TEST(MMIDIControllerLink, RangeModes)
{
    // One message sent through a link in one range mode. The value, maxValue and range columns are
    // normalized, and expected is what the target must hold afterwards.
    struct Row
    {
        int32_t mode;
        double value, maxValue, range;
        bool invert;
        uint8_t cc; // 0 -> x 0, 64 -> x 0.5, 127 -> x 1
        double expected;
    };
    // Worked limits, for value v. Mode 0 goes range / 2 to both sides, cut equally at the nearer
    // end: 0.9 with range 1 gives 0.8 to 1. Mode 1 keeps the width and shifts it instead: 0.9 with
    // 0.4 gives 0.6 to 1. Mode 2 goes up from v, mode 3 down from it, with the far end clamped
    // before interpolating: 0.3 down by 0.5 ends at 0, so the middle is 0.15. Mode 4 runs from
    // Value to MaxValue. Mode 7 stays at Value.
    const Row rows[] = {
        {0, 0.9, 1, 1, false, 127, 1.0},   {0, 0.9, 1, 1, false, 0, 0.8},
        {0, 0.3, 1, 0.2, false, 127, 0.4}, {1, 0.9, 1, 0.4, false, 0, 0.6},
        {1, 0.9, 1, 0.4, false, 127, 1.0}, {1, 0.9, 1, 0.4, false, 64, 0.8},
        {2, 0.3, 1, 0.5, false, 127, 0.8}, {2, 0.8, 1, 0.5, false, 127, 1.0},
        {2, 0.3, 1, 0.5, false, 0, 0.3},   {3, 0.3, 1, 0.5, false, 127, 0.0},
        {3, 0.3, 1, 0.5, false, 64, 0.15}, {3, 0.3, 1, 0.5, true, 127, 0.3},
        {4, 0.2, 0.6, 1, true, 0, 0.6},    {4, 0.2, 0.6, 1, true, 127, 0.2},
        {4, 0.2, 0.6, 1, false, 64, 0.4},  {7, 0.4, 1, 1, false, 127, 0.4},
        {7, 0.4, 1, 1, false, 0, 0.4},
    };
    for (const Row& r : rows)
    {
        // New targets and a new handler per row, so no channel, latch or earlier value carries
        // over from the row before.
        Targets t;
        Handler h(t);
        MMIDIControllerLink& l = Link(h);
        l.FullRange = r.mode;
        l.Value.SetNormalized(r.value);
        l.MaxValue.SetNormalized(r.maxValue);
        l.Range.SetNormalized(r.range);
        l.Invert.SetNormalized(r.invert ? 1 : 0);
        h.Send(0xB0, 1, r.cc);
        // The tolerance is tight enough to pin the centre: controller value 64 has to count as
        // exactly 0.5. A plain 64 / 127 = 0.5039 would give 0.8016 in the mode 1 row instead of
        // 0.8.
        EXPECT_NEAR(t.values[0], r.expected, 1e-12) << "mode " << r.mode << " cc " << int(r.cc);
    }
}

TEST(MMIDIControllerLink, ToggleTriggerAndRelease)
{
    Targets t;
    Handler h(t);
    MMIDIControllerLink& l = Link(h);
    l.Toggle = true;
    int flips = 0;
    double last = t.values[0];
    // Only the steps from 0.2 to 0.7 and from 0.3 to 0.9 are presses. 0.8 follows a value that was
    // already high, and 0.3 merely lets go, so the target changes twice and ends where it began.
    for (double x : {0.2, 0.7, 0.8, 0.3, 0.9})
    {
        h.ApplyMIDIControllerLink(l, x, 0, 1);
        flips += t.values[0] != last;
        last = t.values[0];
    }
    EXPECT_EQ(flips, 2);
    l.Trigger = true; // no edge detection: every message flips
    // The repeated 0.2 is low both times and flips all the same, so with Trigger on neither the
    // height of the value nor its predecessor counts.
    for (double x : {0.2, 0.2, 0.9})
    {
        h.ApplyMIDIControllerLink(l, x, 0, 1);
        EXPECT_NE(t.values[0], last);
        last = t.values[0];
    }
    EXPECT_TRUE(h.scheduled.empty()); // a toggle schedules no release

    // Trigger, range mode 4: a press sets MaxValue and queues the release 1024 samples on.
    l.Toggle = false;
    // The link was never given a range mode, so this relies on the default of 4. Both numbers are
    // exact in binary, which allows EXPECT_EQ below.
    l.Value.SetNormalized(0.25);
    l.MaxValue.SetNormalized(0.75);
    // The target jumps to MaxValue itself, not to a position for 100 out of 127.
    h.Send(0xB3, 1, 100);
    EXPECT_EQ(t.values[0], 0.75);
    ASSERT_EQ(h.scheduled.size(), 1u);
    // The queued release repeats status and controller number of the press, so it comes back on
    // the same channel and reaches the same link, this time with value 0.
    EXPECT_EQ(h.scheduled[0], (std::vector<int32_t>{1024, 0xB3, 1, 0, 1}));
    h.Send(0xB3, 1, 0); // the release
    EXPECT_EQ(t.values[0], 0.25);
    // Still the one entry from the press: a release must not queue another release.
    EXPECT_EQ(h.scheduled.size(), 1u);
    // Note sources schedule nothing.
    l.Controller.value.Index() = MMIDIControllerLink::SourceNoteOnOff;
    h.Send(0x90, 60, 100);
    EXPECT_EQ(t.values[0], 0.75);
    EXPECT_EQ(h.scheduled.size(), 1u);

    // Without a target nothing is set, but the latch still follows.
    Targets t2;
    Handler h2(t2);
    // The link is enabled and has a source but targetIndex is -1. The message must get as far as
    // the latch and stop before SetTarget.
    MMIDIControllerLink& free = Link(h2, 0, 1, -1);
    free.Toggle = true;
    h2.Send(0xB0, 1, 127);
    EXPECT_TRUE(free.toggleLatch);
    EXPECT_EQ(t2.sets, 0);
}

TEST(MMIDIControllerLink, ChannelRuleSourcesAndMainControllers)
{
    Targets t;
    // Relies on single channel being on by default; the test switches it off only further down.
    Handler h(t);
    MMIDIControllerLink& cc = Link(h, 0, 1, 0);
    // Single channel: any channel until a note-on, then only that channel.
    h.Send(0xB5, 1, 127);
    EXPECT_EQ(t.values[0], 1.0);
    // The low four bits of the status byte carry the channel, counted from 0. This note-on binds
    // the links to 3, so 0xB5 is ignored from here on and 0xB3 gets through.
    h.Send(0x93, 60, 100);
    h.Send(0xB5, 1, 0);
    EXPECT_EQ(t.values[0], 1.0);
    h.Send(0xB3, 1, 0);
    EXPECT_EQ(t.values[0], 0.0);
    cc.Channel = 6; // channel setting 6: MIDI channel 5 only
    // The link's own setting wins over single channel: the last note was on 3, yet 0xB3 is now
    // refused and 0xB5 accepted. The setting is one above the number in the status byte, 6 for 5.
    h.Send(0xB3, 1, 127);
    EXPECT_EQ(t.values[0], 0.0);
    h.Send(0xB5, 1, 127);
    EXPECT_EQ(t.values[0], 1.0);

    // Velocity (on & off) ignores single channel and moves three times under the sustain
    // pedal; velocity (on) once.
    cc.Enabled.SetNormalized(0);
    Link(h, 1, MMIDIControllerLink::SourceVelocity, 0);
    Link(h, 2, MMIDIControllerLink::SourceVelocityOn, 1);
    // Four writes are expected in total: the velocity link moves at note-on, at note-off and when
    // the pedal is lifted, and the note-on-only link adds one.
    const int before = t.sets;
    // The pedal is sent on channel 0 and the note on 9, so this also shows that lifting the pedal
    // ends a sustained note of another channel.
    h.Send(0xB0, 64, 127);
    h.Send(0x99, 40, 127);
    EXPECT_EQ(t.values[0], 1.0);
    h.Send(0x89, 40, 64);
    // Velocities are divided by 127 directly, so 64 gives 0.5039 here, unlike a controller value
    // of 64, which counts as 0.5.
    EXPECT_NEAR(t.values[0], 64 / 127.0, 1e-12);
    h.Send(0xB0, 64, 0);
    EXPECT_EQ(t.values[0], 0.0);
    EXPECT_EQ(t.sets - before, 4);
    EXPECT_EQ(t.values[1], 1.0);

    // Pitch bend at the centre: 0.5. Main 2 follows the table's second entry; Main 4 is silent.
    h.GetLink(1).Enabled.SetNormalized(0);
    h.GetLink(2).Enabled.SetNormalized(0);
    // Link 0 is used again and still has channel setting 6, which would refuse 0xE0. Setting 0
    // leaves the choice to the single channel rule, and that has to be off because earlier notes
    // came on other channels.
    Link(h, 0, MMIDIControllerLink::SourcePitchBend, 0).Channel = 0;
    h.singleChannel = false;
    // The low seven bits come first: 0x00 and 0x40 make 0x40 * 128 = 8192. The result has to be
    // exactly 0.5, and 8192 / 16383 would miss that.
    h.Send(0xE0, 0x00, 0x40);
    EXPECT_EQ(t.values[0], 0.5);
    // Entry n holds the source that Main n + 1 follows, so Main 2 reads entry 1, controller 7.
    // Main 4 reads 135, which no controller number from 0 to 127 can match. The array must outlive
    // its use by the handler.
    int32_t table[16] = {1, 7, 11, 135, 135, 135, 135, 135, 135, 135, 135, 135, 135, 135, 135, 135};
    h.mainControllers = table;
    Link(h, 0, MMIDIControllerLink::SourceMain1 + 1, 0);
    h.Send(0xB0, 7, 127);
    EXPECT_EQ(t.values[0], 1.0);
    Link(h, 0, MMIDIControllerLink::SourceMain1 + 3, 0);
    // The target is already at 1.0 and every message below carries 127, so a wrong write would not
    // change the value. The write count shows it.
    const int sets = t.sets;
    for (uint8_t c = 0; c < 128; ++c)
        h.Send(0xB0, c, 127);
    EXPECT_EQ(t.sets, sets);

    // Controllers disabled: the pedals and volume still work, no link reacts.
    Link(h, 0, 7, 0);
    h.controllersEnabled = false;
    // Written straight into the targets, so a link that still reacted would be seen replacing 0.3
    // with 1.0.
    t.values[0] = 0.3;
    h.Send(0xB0, 7, 127);
    EXPECT_EQ(h.volume, 1.0);
    EXPECT_EQ(t.values[0], 0.3);
}

TEST(MMIDINoteController, Modes)
{
    // One key event for a note controller. The current column is the target's value before the
    // event, which the toggling modes depend on; sets tells whether the event may move the target
    // at all.
    struct Row
    {
        int32_t mode;
        int32_t noteMin, noteMax;
        bool fonr, on;
        int32_t key;
        double velocity, current;
        bool sets;
        double expected;
    };
    // Position of 440 Hz on a logarithmic scale from 20 Hz to 20 kHz. That span is three decades,
    // hence the 3: (2.6435 - 1.3010) / 3 = 0.4475.
    const double log440 = (std::log10(440.0) - std::log10(20.0)) / 3;
    // Mode 0 is the place in the key range: (60 - 36) / (84 - 36) = 0.5. Keys outside are refused,
    // or clamped with FONR. Mode 1 is the place in the octave: 66 % 12 = 6 of 11. Modes 2 and 3
    // use the frequency, linear and logarithmic. Modes 4 to 7 compare with the default key 48, 5
    // and 7 in any octave; 6 and 7 toggle. Modes 8 to 10 scale the velocity, for both events,
    // note-on or note-off: 0.2 + 0.6 * 0.25 = 0.35.
    const Row rows[] = {
        {0, 36, 84, false, true, 60, 1, 0, true, 0.5},
        {0, 36, 84, false, true, 30, 1, 0, false, 0},
        {0, 36, 84, true, true, 30, 1, 0, true, 0},
        {0, 36, 84, false, false, 60, 1, 0, false, 0}, // key modes ignore note-offs
        {0, 60, 60, false, true, 60, 1, 0, true, 1},   // one-key range: a step, never 0/0
        {0, 60, 60, true, true, 61, 1, 0, true, 1},
        {0, 60, 60, true, true, 59, 1, 0, true, 0},
        {1, 0, 127, false, true, 71, 1, 0, true, 1},
        {1, 0, 127, false, true, 60, 1, 0, true, 0},
        {1, 0, 127, false, true, 66, 1, 0, true, 6 / 11.0},
        {2, 0, 127, false, true, 69, 1, 0, true, 420.0 / 19980},
        {2, 60, 60, false, true, 60, 1, 0, true, 1},
        {2, 60, 60, true, true, 59, 1, 0, true, 0},
        {3, 0, 127, false, true, 69, 1, 0, true, log440},
        {3, 57, 81, false, true, 69, 1, 0, true, 0.5},
        {3, 60, 60, false, true, 60, 1, 0, true, 1},
        {3, 60, 60, true, true, 72, 1, 0, true, 1},
        {3, 60, 60, true, true, 48, 1, 0, true, 0},
        {4, 0, 127, false, true, 48, 1, 0, true, 0.8},
        {4, 0, 127, false, false, 48, 1, 0, true, 0.2},
        {4, 0, 127, false, true, 60, 1, 0, false, 0},
        {5, 0, 127, false, true, 72, 1, 0, true, 0.8},
        {6, 0, 127, false, true, 48, 1, 0.3, true, 0.8},
        {6, 0, 127, false, true, 48, 1, 0.8, true, 0.2},
        {6, 0, 127, false, false, 48, 1, 0.3, false, 0},
        {7, 0, 127, false, true, 36, 1, -1, true, 0.8}, // no target: MaxValue
        {8, 60, 127, false, true, 59, 0.5, 0, false, 0},
        {8, 60, 127, false, true, 60, 0.5, 0, true, 0.5},
        {8, 60, 127, false, false, 60, 0.25, 0, true, 0.35},
        {9, 0, 127, false, false, 60, 0.5, 0, false, 0},
        {10, 0, 127, false, true, 60, 0.5, 0, false, 0},
        {10, 0, 127, false, false, 60, 1, 0, true, 0.8},
    };
    for (const Row& r : rows)
    {
        MMIDINoteController nc(nullptr, 0);
        nc.mode = r.mode;
        nc.NoteMin = r.noteMin;
        nc.NoteMax = r.noteMax;
        nc.FONR = r.fonr;
        // The expected numbers of modes 0 to 3 are plain positions from 0 to 1, so those rows keep
        // the default limits. The later modes get 0.2 and 0.8, which tells Value and MaxValue
        // apart from 0 and 1.
        if (r.mode >= 4)
        {
            nc.Value.SetNormalized(0.2);
            nc.MaxValue.SetNormalized(0.8);
        }
        // Lies outside the normalized range, so a call that claims success without writing a
        // result fails the comparison.
        double v = -1;
        EXPECT_EQ(nc.ValueForNote(r.on, r.key, r.velocity, 0, r.current, v), r.sets) << "mode " << r.mode;
        if (r.sets)
        {
            EXPECT_NEAR(v, r.expected, 1e-6) << "mode " << r.mode << " key " << r.key;
            EXPECT_TRUE(std::isfinite(v));
        }
    }
}

// The held-note count of the note controllers counts a sustained note once, so it never goes
// below 0 and pitch bends go on moving the target for the next key.
TEST(MMIDINoteController, HeldCountAndPitchBend)
{
    Targets t;
    Handler h(t);
    // Note controllers are off unless switched on for the handler, in addition to each one's own
    // Enabled.
    h.noteControllersEnabled = true;
    MMIDINoteController& nc = h.GetNoteController(0);
    nc.Enabled.SetNormalized(1);
    nc.targetIndex = 0;
    nc.ParameterName = MString("A");
    h.Send(0xB0, 64, 127);
    h.Send(0x90, 69, 100);
    h.Send(0x80, 69, 0);
    // The key is up but the pedal holds the note, so it still counts. Lifting the pedal then takes
    // it off once: had the note-off already counted down, the result would be -1.
    EXPECT_EQ(h.GetHeldNoteCount(), 1);
    h.Send(0xB0, 64, 0);
    EXPECT_EQ(h.GetHeldNoteCount(), 0);
    h.Send(0x80, 70, 0); // stray
    EXPECT_EQ(h.GetHeldNoteCount(), 0);

    const int sets = t.sets;
    h.Send(0xE0, 0x7F, 0x7F); // no key held: nothing
    EXPECT_EQ(t.sets, sets);
    // Back to the centre, 8192, before the key is pressed. The note then gives plain 440 Hz,
    // position 0.4475 in the default logarithmic mode.
    h.Send(0xE0, 0x00, 0x40);
    h.Send(0x90, 69, 100);
    EXPECT_NEAR(t.values[0], (std::log10(440.0) - std::log10(20.0)) / 3, 1e-6);
    const double atA = t.values[0];
    h.Send(0xE0, 0x7F, 0x7F); // about a semitone up
    EXPECT_GT(t.values[0], atA);
    // The full bend is 16383, or (16383 - 8192) / 8192 = 8191 / 8192 of a semitone, which raises
    // 440 Hz to about 466.2 Hz and the position to about 0.4558.
    EXPECT_NEAR(t.values[0], (std::log10(440.0 * std::pow(2.0, (8191.0 / 8192) / 12)) - std::log10(20.0)) / 3,
                1e-6);
}

TEST(MIDIControllerStorage, RoundTripsGapsAndPresets)
{
    Targets t;
    Handler h(t, 3);
    MXMLItem empty(MString("Plugin"));
    // The context is passed as an lvalue. Dereferencing the unique_ptr provides one that lives
    // until the end of this statement.
    h.StoreControllers(*std::make_unique<MStoreContext>(MStoreContext{MStoreContext::Save, &empty}));
    // Settings at their defaults write nothing, neither attributes nor child elements.
    EXPECT_EQ(empty.GetAttributeCount() + empty.GetSubItemCount(), 0);

    MMIDIControllerLink& second = Link(h, 1, 7, 1);
    second.FullRange = 2;
    second.Trigger = true;
    second.Channel = 4;
    second.Value.SetNormalized(0.125);
    h.GetLink(0).Enabled.SetNormalized(1); // enabled but no target name: not stored
    // Never enabled, but it has a target name. The name alone decides whether a controller is
    // stored.
    MMIDINoteController& nc = h.GetNoteController(2);
    nc.ParameterName = MString("A");
    nc.mode = MMIDINoteController::Velocity;
    nc.Shift.value.Number() = -12;
    h.doNotLoadFromPresets = true;
    h.noteControllersEnabled = true;

    MXMLItem state(MString("Plugin"));
    MStoreContext save{MStoreContext::Save, &state};
    h.StoreControllers(save);
    MXMLItem* controllers = state.FindSubItem(MString("Controllers"));
    ASSERT_NE(controllers, nullptr);
    // One child for three links: unnamed ones leave a gap. The number in the element name is the
    // index of the link, so the second link is Controller1 and returns to its own place when
    // loaded.
    EXPECT_EQ(controllers->GetSubItemCount(), 1);
    EXPECT_NE(controllers->FindSubItem(MString("Controller1")), nullptr);
    ASSERT_NE(state.FindSubItem(MString("NoteControllers")), nullptr);
    EXPECT_NE(state.FindSubItem(MString("NoteControllers"))->FindSubItem(MString("NoteController2")),
              nullptr);

    // A saved state replaces the links even with DoNotLoadFromPresets: the first and third
    // are reset, the second restored.
    Targets t2;
    Handler loaded(t2, 3);
    // Links 0 and 2 start out with settings that differ from the defaults, otherwise a load that
    // skips them could not be told from one that resets them.
    Link(loaded, 0, 9, 0).FullRange = 0;
    Link(loaded, 2, 9, 0);
    // Without the Save flag the same call loads.
    MStoreContext load{0, &state};
    loaded.StoreControllers(load);
    EXPECT_EQ(loaded.GetLink(0).targetIndex, -1);
    EXPECT_EQ(loaded.GetLink(0).FullRange, 4);
    EXPECT_EQ(loaded.GetLink(0).Controller.value.GetIndex(), 1);
    EXPECT_EQ(loaded.GetLink(0).Enabled.GetState(), 0);
    EXPECT_EQ(loaded.GetLink(2).Enabled.GetState(), 0);
    const MMIDIControllerLink& l = loaded.GetLink(1);
    // The index is found again by looking up the stored name "B" in the new targets.
    EXPECT_EQ(l.targetIndex, 1);
    EXPECT_EQ(l.Controller.value.GetIndex(), 7);
    EXPECT_EQ(l.FullRange, 2);
    EXPECT_TRUE(l.Trigger);
    EXPECT_EQ(l.Channel, 4);
    EXPECT_NEAR(l.Value.GetNormalized(), 0.125, 1e-12);
    EXPECT_TRUE(loaded.doNotLoadFromPresets);
    EXPECT_TRUE(loaded.noteControllersEnabled);
    EXPECT_EQ(loaded.GetNoteController(2).mode, MMIDINoteController::Velocity);
    EXPECT_EQ(loaded.GetNoteController(2).Shift.value.GetNumber(), -12);
    EXPECT_EQ(loaded.GetNoteController(2).targetIndex, 0);

    // A preset leaves the links alone (only their targets are found again) while
    // DoNotLoadFromPresets is on; note controllers load from presets.
    MXMLItem preset(MString("Plugin"));
    preset.flags |= MXMLItem::FlagPresetTree;
    // Both the name and the index are out of date, 5 being beyond the two targets. The lookup must
    // repair the pair while FullRange and the rest stay as they are.
    loaded.GetLink(1).ParameterName = MString("Old A");
    loaded.GetLink(1).targetIndex = 5;
    loaded.StoreControllers(*std::make_unique<MStoreContext>(MStoreContext{0, &preset}));
    EXPECT_EQ(loaded.GetLink(1).targetIndex, 0);
    EXPECT_EQ(loaded.GetLink(1).ParameterName, MString("A"));
    EXPECT_EQ(loaded.GetLink(1).FullRange, 2);
    // The preset holds no note controllers, so loading it resets this one to no target.
    EXPECT_EQ(loaded.GetNoteController(2).targetIndex, -1);
    EXPECT_TRUE(loaded.doNotLoadFromPresets);
    // Without the option the same preset resets everything to the defaults.
    loaded.doNotLoadFromPresets = false;
    // Moved away from its default, so that the return to true below proves the reset.
    loaded.singleChannel = false;
    loaded.StoreControllers(*std::make_unique<MStoreContext>(MStoreContext{0, &preset}));
    EXPECT_EQ(loaded.GetLink(1).targetIndex, -1);
    EXPECT_TRUE(loaded.singleChannel);
    EXPECT_EQ(preset.FindSubItem(MString("Controllers")), nullptr); // the empty element is removed

    // Without links nothing but the two enabled attributes is read or written.
    Targets t3;
    Handler none(t3, 0);
    none.controllersEnabled = false;
    none.doNotLoadFromPresets = true;
    MXMLItem bare(MString("Plugin"));
    none.StoreControllers(*std::make_unique<MStoreContext>(MStoreContext{MStoreContext::Save, &bare}));
    // The single attribute is that of controllersEnabled, which differs from its default.
    // doNotLoadFromPresets differs too but is not written without links.
    EXPECT_EQ(bare.GetAttributeCount(), 1);
    EXPECT_EQ(bare.GetSubItemCount(), 0);
}

TEST(MIDIControllerStorage, NoteControllerModeTexts)
{
    // The mode text and the separate Logarithmic attribute as they may be found in stored data,
    // with the mode number that loading must arrive at.
    struct Row
    {
        const char* mode;
        int logarithmic; // -1: absent
        int32_t expected;
    };
    // Texts match in any letter case, an unknown text falls back to 0, and a missing attribute
    // gives the default 3. Logarithmic, when present, overrides the text: 0 makes it 2 and 1 makes
    // it 3, whatever Mode says.
    for (const Row& r : {Row{"logarithmic", -1, 3}, Row{"VELOCITY (OFF)", -1, 10}, Row{"nonsense", -1, 0},
                         Row{"", -1, 0}, Row{nullptr, -1, 3}, Row{"Velocity", 0, 2}, Row{"Key", 1, 3}})
    {
        MXMLItem item(MString("NoteController0"));
        // Needed in each row: without a target name, loading would reset the mode to 3 and ignore
        // the text.
        item.SetAttributeText(MXMLKey(MString("ParameterName")), MString("B"));
        if (r.mode)
            item.SetAttributeText(MXMLKey(MString("Mode")), MString::FromCString(r.mode));
        if (r.logarithmic >= 0)
        {
            MVariant v;
            v.SetInt8(int8_t(r.logarithmic));
            item.SetAttribute(MXMLKey(MString("Logarithmic")), v);
        }
        Targets t;
        MMIDINoteController nc(nullptr, 0);
        nc.Store(MStoreContext{0, &item}, &t);
        EXPECT_EQ(nc.mode, r.expected) << (r.mode ? r.mode : "(none)");
        EXPECT_EQ(nc.targetIndex, 1);
    }
    // An empty name resets the note controller whatever else is stored.
    MXMLItem item(MString("NoteController0"));
    item.SetAttributeText(MXMLKey(MString("Mode")), MString("Key"));
    item.SetAttributeInt(MXMLKey(MString("Note")), 60);
    MMIDINoteController nc(nullptr, 0);
    // Three different numbers keep the outcomes apart: 30 was set before, 60 is stored, and only
    // the default 48 proves a reset.
    nc.Note = 30;
    nc.Store(MStoreContext{0, &item}, nullptr);
    EXPECT_EQ(nc.Note, 48);
    EXPECT_EQ(nc.mode, MMIDINoteController::Logarithmic);
}

TEST(MMIDIControllerLink, SourceNames)
{
    // Names carry the source number in three digits, and in some groups a count of their own that
    // starts at 1. Source 150 is the last in the list.
    EXPECT_STREQ(MMIDIControllerLink::GetSourceName(0), "Global 000 Bank select");
    EXPECT_STREQ(MMIDIControllerLink::GetSourceName(3), "Global 003");
    EXPECT_STREQ(MMIDIControllerLink::GetSourceName(21), "User 021 Knob 6");
    EXPECT_STREQ(MMIDIControllerLink::GetSourceName(31), "User 031 Ctrl 10");
    EXPECT_STREQ(MMIDIControllerLink::GetSourceName(63), "X 063");
    EXPECT_STREQ(MMIDIControllerLink::GetSourceName(79), "Synth 079 Control 5");
    EXPECT_STREQ(MMIDIControllerLink::GetSourceName(90), "Synth 090 Tone 11");
    EXPECT_STREQ(MMIDIControllerLink::GetSourceName(119), "Utility 119");
    EXPECT_STREQ(MMIDIControllerLink::GetSourceName(127), "Action 127 Poly on");
    EXPECT_STREQ(MMIDIControllerLink::GetSourceName(130), "Special Velocity (on & off)");
    EXPECT_STREQ(MMIDIControllerLink::GetSourceName(150), "Main 16");
}

// A stored link without a target name is reset whatever else it carries; a source outside the
// list is refused (the default source), and numbers load back clamped.
TEST(MIDIControllerStorage, LinkItems)
{
    Targets t;
    MMIDIControllerLink link(nullptr, 0);
    link.FullRange = 1;
    link.Channel = 3;
    MXMLItem nameless(MString("Controller0"));
    nameless.SetAttributeInt(MXMLKey(MString("FullRange")), 2);
    nameless.SetAttributeInt(MXMLKey(MString("Enabled")), 1);
    link.Store(MStoreContext{0, &nameless}, &t);
    // The default 4 is neither the earlier 1 nor the stored 2, so the link was reset rather than
    // left alone or loaded.
    EXPECT_EQ(link.FullRange, 4);
    EXPECT_EQ(link.Channel, 0);
    EXPECT_EQ(link.Enabled.GetState(), 0);

    MXMLItem item(MString("Controller0"));
    item.SetAttributeText(MXMLKey(MString("ParameterName")), MString("Old A"));
    // One past the last source, 150. It is refused in favour of source 1, not clamped to 150,
    // whereas Value 7.5 and MaxValue -1 are clamped to 1 and 0.
    item.SetAttributeInt(MXMLKey(MString("Controller")), 151);
    item.SetAttributeDouble(MXMLKey(MString("Value")), 7.5);
    item.SetAttributeDouble(MXMLKey(MString("MaxValue")), -1);
    link.Store(MStoreContext{0, &item}, &t);
    EXPECT_EQ(link.targetIndex, 0);
    EXPECT_EQ(link.ParameterName, MString("A")); // the current name written back
    EXPECT_EQ(link.Controller.value.GetIndex(), 1);
    EXPECT_EQ(link.Value.GetNormalized(), 1.0);
    EXPECT_EQ(link.MaxValue.GetNormalized(), 0.0);

    // A name that resolves to nothing is kept, without a target.
    item.SetAttributeText(MXMLKey(MString("ParameterName")), MString("Gone"));
    link.Store(MStoreContext{0, &item}, &t);
    EXPECT_EQ(link.targetIndex, -1);
    // Keeping the name lets a later lookup find the target if it exists again.
    EXPECT_EQ(link.ParameterName, MString("Gone"));
}

TEST(MIDIControllerLink, ValueTextsAreThoseOfTheTargetParameter)
{
    // Target 1 reads in hertz over 0 to 200; target 0 has no parameter behind it.
    struct HertzTargets : Targets
    {
        HertzTargets()
        {
            hertz.value.SetRange(0, 200);
            hertz.value.format = "{0.1} Hz";
        }
        MParameter* GetTargetParameter(int32_t i) const override { return i == 1 ? &hertz : nullptr; }
        // Mutable because the const getter has to hand out a non-const pointer to it.
        mutable MRealParameter hertz;
    } targets;
    Handler h(targets);
    for (MLinkValueParameter* p : {&h.GetLink(0).Value, &h.GetNoteController(0).MaxValue})
    {
        // Each value parameter takes its texts from the target of the link or note controller it
        // belongs to, so the index to change must be that of the same owner.
        int32_t& target =
            p == &h.GetLink(0).Value ? h.GetLink(0).targetIndex : h.GetNoteController(0).targetIndex;
        target = 1;
        // 0.25 of the 0 to 200 range reads as 50 Hz, and 150 / 200 = 0.75 on the way back.
        p->SetNormalized(0.25);
        EXPECT_EQ(Str(p->GetValueText()), "50.0 Hz");
        EXPECT_EQ(Str(p->NormalizedToText(0.5)), "100.0 Hz");
        EXPECT_DOUBLE_EQ(p->TextToNormalized(MString("150 Hz")), 0.75);
        // The parameter itself is untouched and still holds 0.25. Only the target changes, so the
        // text must be worked out from the current index at each call; without a target parameter
        // it is a percentage.
        target = 0;
        EXPECT_EQ(Str(p->GetValueText()), "25.0%");
        EXPECT_DOUBLE_EQ(p->TextToNormalized(MString("40")), 0.4);
    }
}
