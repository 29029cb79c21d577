/*
 * Ties each case function to the name it is listed under, so a runner can walk one table and call
 * every row the same way. A case gets what it needs from the shared Context and keeps nothing here
 * between runs. It ends by returning its summary, by throwing Failure, or, when the library's
 * format lacks what it tests, by throwing Skipped, as several of the controller and editor cases
 * do. Adding a case takes a declaration under the group of its source file and a row in the table;
 * without the row it still compiles but is not listed.
 */
#pragma once

// The battery's cases. Each runs in a process of its own and returns what it saw (one line);
// a failure throws battery::Failure with the reason. After every case the runner checks that
// none of the process calls it counted allocated or waited.

#include "BatterySupport.h"

namespace battery
{
// An aggregate filled by position in kCases, name first and function second, so swapping the two
// fields breaks every row.
struct Case
{
    // Points at a string literal, which lives as long as the process; nothing frees it.
    const char* name;
    std::string (*run)(const Context& context);
};

// Instances and libraries coming and going (BatteryLifetime.cpp).
std::string InstancesInARow(const Context& context);
std::string InstancesAtOnce(const Context& context);
std::string LoadAndUnload(const Context& context);
std::string CreateWhileReleasing(const Context& context);
std::string TwoLibrariesAtOnce(const Context& context);
std::string ReleasedInsideItsTurnsCallOut(const Context& context);
std::string ReleasedWhileItsTurnRuns(const Context& context);
std::string ReleasedBesideTurnsWithoutAPause(const Context& context);
std::string TerminatedInsideItsTurnsCallOut(const Context& context);
// Audio (BatteryAudio.cpp).
std::string AnyBlockSizes(const Context& context);
std::string SampleRates(const Context& context);
std::string SetUpsKeepNoMemory(const Context& context);
std::string InPlace(const Context& context);
std::string ExtremeInput(const Context& context);
std::string Bypass(const Context& context);
std::string Latency(const Context& context);
std::string FreshThreads(const Context& context);
std::string ProcessLevelBetweenBlocks(const Context& context);
std::string MonoSetUps(const Context& context);
// Parameters and state (BatteryState.cpp).
std::string OddAutomation(const Context& context);
std::string StateBetweenBlocks(const Context& context);
std::string StateWhileProcessing(const Context& context);
std::string MacrosFromBothThreads(const Context& context);
std::string DamagedStates(const Context& context);
std::string HostileStates(const Context& context);
// The controller and the component as validators call them (BatteryController.cpp).
std::string FlushWhileNothingPlays(const Context& context);
// Needs no audio block: the values are set and read with processing never started by the case.
std::string ControllerValuesReadBack(const Context& context);
// A refused Reinitialize fails the case for a VST3 library and skips it for any other format.
std::string TerminateAndInitialize(const Context& context);
// Skipped if the very first query is refused; after that, a refusal of any query is a failure.
std::string MidiControllerMapping(const Context& context);
// Skipped with zero units, but units without a single program list pass.
std::string ProgramLists(const Context& context);
// Values from the host's other threads while blocks run (BatteryValueRoads.cpp).
std::string ExportsWhileTheGuiFollowsTheLane(const Context& context);
std::string AValueSetDuringTheLastBlockIsKept(const Context& context);
std::string NoDryBlockWhileTheGuiSetsValues(const Context& context);
std::string ReadsBesideBlocksAndOtherReads(const Context& context);
std::string ExportsBesideAReadingGuiThread(const Context& context);
std::string BlocksOnSeveralThreadsBesideReadsAndSets(const Context& context);
std::string ASaveRightAfterTheLastBlockHoldsTheValue(const Context& context);
// The editor under Xvfb (BatteryEditor.cpp).
std::string EditorWithHostThreads(const Context& context);
// Each of the two host threads makes at least 10 instances and goes on until the 12 editor opens
// are over.
std::string InstancesBesideAnEditor(const Context& context);
// Two instances get the same input, and a difference above 1e-5 (-100 dBFS) in any block fails.
std::string EditorOpensWithoutChangingTheSound(const Context& context);
// VST3 only, since it lets go of a view object while the run loop still holds it.
std::string ViewReleasedBeforeRemoved(const Context& context);
std::string HostErrorsAfterTheEditor(const Context& context);
// Passes once at least 500 pixels differ from the picture taken before the values were set.
std::string EditorFollowsTheController(const Context& context);
// Heap growth is measured from the 20th open on, so what the first opens set up once does not
// count.
std::string EditorOpenedManyTimes(const Context& context);
// The counterpart for libraries that are not VST3, which it skips.
std::string EditorClosedThenReleasedOnAWorker(const Context& context);
// Runs four combinations of terminate and open view, 8 rounds each, so 32 instances.
std::string ReleasedOnAWorkerBesideALockedRunLoop(const Context& context);

// Being inline, the table is one object however many sources include this header, and its length
// follows from its rows. The rows keep the order of the declarations above. A name is free text
// and need not echo its function: "parameters from both threads" runs MacrosFromBothThreads.
inline const Case kCases[] = {
    {"instances in a row", InstancesInARow},
    {"instances at once", InstancesAtOnce},
    {"load and unload", LoadAndUnload},
    {"create while releasing", CreateWhileReleasing},
    {"two libraries at once", TwoLibrariesAtOnce},
    {"released inside its turn's call out, under the host's lock", ReleasedInsideItsTurnsCallOut},
    {"released while its turn runs", ReleasedWhileItsTurnRuns},
    {"released on a worker beside turns without a pause", ReleasedBesideTurnsWithoutAPause},
    {"terminated on a worker inside its turn's call out", TerminatedInsideItsTurnsCallOut},
    {"block sizes", AnyBlockSizes},
    {"sample rates and set-up changes", SampleRates},
    {"1,000 set-ups keep no memory", SetUpsKeepNoMemory},
    {"in place", InPlace},
    {"silent, denormal and loud input", ExtremeInput},
    {"bypass", Bypass},
    {"latency", Latency},
    {"first blocks on fresh threads", FreshThreads},
    {"process level turning between blocks", ProcessLevelBetweenBlocks},
    {"mono set-ups on fresh threads", MonoSetUps},
    {"odd automation", OddAutomation},
    {"state between blocks", StateBetweenBlocks},
    {"state while processing", StateWhileProcessing},
    {"parameters from both threads", MacrosFromBothThreads},
    {"damaged states", DamagedStates},
    {"hostile states", HostileStates},
    {"values flushed while nothing plays", FlushWhileNothingPlays},
    {"values set on the controller read back", ControllerValuesReadBack},
    {"terminate and initialize three times", TerminateAndInitialize},
    {"MIDI controller mapping", MidiControllerMapping},
    {"program lists", ProgramLists},
    {"exports identical while the GUI thread follows the lane", ExportsWhileTheGuiFollowsTheLane},
    {"a value set during the last block before a stop is kept", AValueSetDuringTheLastBlockIsKept},
    {"no dry block while the GUI thread sets values beside real-time blocks", NoDryBlockWhileTheGuiSetsValues},
    {"reads beside blocks and beside other reads", ReadsBesideBlocksAndOtherReads},
    {"exports identical beside a GUI thread that reads and sets", ExportsBesideAReadingGuiThread},
    {"blocks on one, two or three threads beside reads and sets", BlocksOnSeveralThreadsBesideReadsAndSets},
    {"a save right after the last block holds the value set", ASaveRightAfterTheLastBlockHoldsTheValue},
    {"editor beside saving, loading and automating threads", EditorWithHostThreads},
    {"instances made and released on two threads beside an editor", InstancesBesideAnEditor},
    {"editor opened while playing", EditorOpensWithoutChangingTheSound},
    {"view released before removed", ViewReleasedBeforeRemoved},
    {"host X errors after the editor", HostErrorsAfterTheEditor},
    {"editor follows values set on the controller with no block", EditorFollowsTheController},
    {"editor opened and closed 200 times", EditorOpenedManyTimes},
    {"editor closed, then moved and released on a worker beside another editor",
     EditorClosedThenReleasedOnAWorker},
    {"released on a worker while a locked run loop serves its timers", ReleasedOnAWorkerBesideALockedRunLoop},
};
} // namespace battery
