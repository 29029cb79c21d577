/*
 * Checks how a modulator's tempo sync turns a note length, a type and a count into a rate, and the
 * rate with the host's tempo into a phase and an increment per sample. UpdateRate derives the rate
 * from the parameters; ComputePhase then changes the caller's phase and increment in place, or
 * leaves them alone when the switch is off or the tempo is unusable. Storing and loading is
 * covered last, with lengths outside the range.
 */
#include "modulation/generators/MHostSyncParameters.h"

#include "SettingsDump.h"
#include "plugin/MAudioPluginBase.h"
#include "storage/settings/MXMLItem.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

using thrumwell::test::AllocationCounter;
using thrumwell::test::AllocationCountingAvailable;
using thrumwell::test::DumpSettings;

namespace
{
// The defaults describe a host that reports no position (-1) and is stopped.
MTransportInfo Transport(double tempo, double position = -1, bool playing = false)
{
    MTransportInfo t;
    t.tempo = tempo;
    t.position = position;
    t.flags = playing ? MTransportInfo::Playing : 0;
    return t;
}

std::string Name(const MParameter& p)
{
    const MString n = MString::FromString4(p.displayName);
    std::string s;
    for (int32_t i = 0; i < n.Length(); ++i)
        s.push_back(char(n[i]));
    return s;
}
} // namespace

TEST(MHostSyncParameters, DefinitionOrderAndRates)
{
    MModulatorHostSync sync;
    EXPECT_DOUBLE_EQ(sync.rate, 4.0);
    MParameterOwner owner;
    MModulatorHostSync defined(0);
    // The options add "Phase", "Modify" and "Count" to the list, and the suffix lands on the first
    // name alone. "Modify" comes before "Count" in the expected order.
    defined.options = MHostSyncParameters::OptionPhase | MHostSyncParameters::OptionCount |
                      MHostSyncParameters::OptionModify;
    defined.suffix = MString("2");
    defined.DefineHostSyncParameters(&owner);
    std::vector<std::string> names;
    for (int32_t i = 0; i < owner.parameterList.GetCount(); ++i)
        names.push_back(Name(*owner.parameterList[i]));
    EXPECT_EQ(names,
              (std::vector<std::string>{"Synchronization 2", "Length", "Type", "Phase", "Modify", "Count"}));
    EXPECT_EQ(defined.switchLayout, 3);
    EXPECT_EQ(sync.switchLayout, 2);
    EXPECT_EQ(defined.Count.groupIndex, 110300);
    EXPECT_EQ(defined.Modify.groupIndex, 110300);

    struct Case
    {
        // The rate is in cycles per four quarter notes: 2^(length - 7), times 1, 3/2, 4/3 or 5/4
        // for types 0 to 3, divided by the count. Length 9 with type 1 gives 4 * 1.5 = 6; at 160
        // bpm that is 6 * 160 / 240 = 4 cycles a second, a period of 0.25 s.
        int32_t length, type, count;
        double tempo, rate, period; // period in seconds
    };
    const Case cases[] = {
        {9, 0, 1, 120, 4, 0.5},  // one cycle per quarter note
        {9, 1, 1, 160, 6, 0.25}, // "1 / 4" triplets
        {9, 2, 1, 120, 16.0 / 3, 0.375},
        {9, 0, 3, 120, 4.0 / 3, 1.5}, // three quarter notes
        {0, 3, 1, 120, 1.25 / 128, 2 * 128 / 1.25},
        {9, 7, 1, 120, 4, 0.5}, // an unknown type acts as "Straight"
    };
    for (const Case& c : cases)
    {
        sync.Length.value.Index() = c.length;
        sync.Type.value.Index() = c.type;
        sync.Count.value.Number() = c.count;
        sync.UpdateRate();
        EXPECT_DOUBLE_EQ(sync.rate, c.rate) << c.length << " " << c.type;
        *sync.syncSwitch.valuePtr = 1;
        double phase = 0, increment = 0;
        sync.ComputePhase(Transport(c.tempo), phase, increment, 48000);
        // The increment is in cycles per sample, so its product with the sample rate is the
        // frequency in Hz.
        EXPECT_NEAR(1.0 / (increment * 48000), c.period, 1e-9);
    }
}

TEST(MHostSyncParameters, PhaseFromTheHostAndNoTempo)
{
    MModulatorHostSync sync;
    double phase = 0.3, increment = 1e-5;
    sync.ComputePhase(Transport(120, 10, true), phase, increment, 48000); // switched off
    EXPECT_EQ(phase, 0.3);
    EXPECT_EQ(increment, 1e-5);
    *sync.syncSwitch.valuePtr = 1;
    sync.ComputePhase(Transport(120, 10, true), phase, increment, 48000);
    EXPECT_DOUBLE_EQ(phase, 10.25);
    // Rate 4 at 120 bpm is 4 * 120 / 240 = 2 cycles a second, and 2 / 48000 is 1 / 24000.
    EXPECT_DOUBLE_EQ(increment, 1.0 / 24000);
    phase = 0.3;
    sync.ComputePhase(Transport(120, 10, false), phase, increment, 48000); // not playing
    EXPECT_EQ(phase, 0.3);
    sync.ComputePhase(Transport(120, -1, true), phase, increment, 48000); // no position
    EXPECT_EQ(phase, 0.3);

    // Without a tempo the caller's generator runs free: same phase and increment, and the
    // block loop (with the watchdog) ends.
    const double none[] = {-1.0, 0.0, std::numeric_limits<double>::quiet_NaN(),
                           -std::numeric_limits<double>::infinity()};
    for (double tempo : none)
    {
        double p = 0.5, inc = 1.0 / 48000;
        // If the loop hangs, the alarm signal ends the process after 20 seconds; alarm(0) below
        // cancels it.
        alarm(20);
        for (int32_t block = 0; block < 1000; ++block)
        {
            sync.UpdateRate();
            sync.ComputePhase(Transport(tempo, 4, true), p, inc, 48000);
            p += 64 * inc;
        }
        alarm(0);
        EXPECT_EQ(inc, 1.0 / 48000) << tempo;
        EXPECT_NEAR(p, 0.5 + 1000 * 64.0 / 48000, 1e-9) << tempo;
    }

    // A synced run advances 1/24000 per sample at 120 bpm and allocates nothing.
    if (AllocationCountingAvailable())
    {
        double p = 0, inc = 0;
        AllocationCounter counter;
        for (int32_t block = 0; block < 1000; ++block)
        {
            sync.UpdateRate();
            // The transport is stopped, so the position passed in does not set the phase: p grows
            // by the increments alone, to 1000 * 64 / 24000.
            sync.ComputePhase(Transport(120, block * 64 / 24000.0, false), p, inc, 48000);
            p += 64 * inc;
        }
        EXPECT_EQ(counter.Allocations(), 0);
        EXPECT_NEAR(p, 64000.0 / 24000, 1e-9);
    }
}

TEST(MHostSyncParameters, StoreAndLoad)
{
    MModulatorHostSync sync;
    MXMLItem item(MString("Sync"));
    MStoreContext save;
    save.Flags = MStoreContext::Save;
    save.Item = &item;
    sync.StoreHostSync(save);
    // A length is stored as its index minus 7, so the default index 9 appears as 2. The other
    // parameters stand at their defaults and are not written.
    EXPECT_EQ(DumpSettings(item), (std::vector<std::string>{"0 Sync Length=i:2"}));

    struct Case
    {
        const char* what;
        int32_t stored; // "Length", or 99 for none
        int32_t index;
    };
    // Loading adds 7 and holds the result within 0 to 14: 20 would be 27 and becomes 14, -10 would
    // be -3 and becomes 0. Adding 7 to 2147483647 would overflow 32 bits, yet it must end at 14
    // too. A missing length reads as 0, index 7, and does not keep the index from before.
    const Case cases[] = {
        {"absent", 99, 7}, {"20", 20, 14}, {"-10", -10, 0}, {"2", 2, 9}, {"huge", 2147483647, 14}};
    for (const Case& c : cases)
    {
        MXMLItem stored;
        if (c.stored != 99)
            stored.SetAttributeInt(MXMLKey(MString("Length")), c.stored);
        stored.SetAttributeDouble(MXMLKey(MString("Phase")), 0.5);
        // The rate is divided by the count, so a stored 0 has to come back as 1.
        stored.SetAttributeInt(MXMLKey(MString("Count")), 0);
        MStoreContext load;
        load.Item = &stored;
        sync.StoreHostSync(load);
        EXPECT_EQ(sync.Length.value.GetIndex(), c.index) << c.what;
        EXPECT_DOUBLE_EQ(sync.GetPhaseOffset(), 0.5) << c.what;
        EXPECT_EQ(sync.Count.value.GetNumber(), 1) << c.what;
        // No UpdateRate call stands between the load and this check: loading refreshes the rate
        // itself. Index 14 gives 128 and index 0 gives 1/128.
        EXPECT_DOUBLE_EQ(sync.rate, std::ldexp(1.0, c.index - 7)) << c.what;
    }
}
