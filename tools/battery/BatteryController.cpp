// The controller and the component as the validators call them: values flushed while nothing
// plays, every value set on the controller and read back, an instance ended and begun again,
// the MIDI controller mapping and the program lists.

#include "BatteryCases.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <thread>

namespace battery
{
namespace
{
// A value of the parameter's own steps away from 0, which every row can hold exactly.
double StepValue(int32_t steps)
{
    // Halfway up, rounded to a whole step: 1 step gives 1/1 = 1, 2 steps give 1/2, 3 steps give
    // 2/3. The integer division has to come before the cast, or 2 steps would give 0.75, which
    // lies between two steps. A count of 0 or less takes 0.3.
    return steps > 0 ? double((steps + 1) / 2) / steps : 0.3;
}

// Puts "; " between items, so "a" and "b" become "a; b"; an empty list gives an empty text.
std::string Joined(const std::vector<std::string>& items)
{
    std::string text;
    for (const std::string& item : items)
        text += (text.empty() ? "" : "; ") + item;
    return text;
}

// An absolute bound is enough for values from 0 to 1: 0.3 kept as a float is off by about 1e-8. A
// NaN on either side compares false and so fails the check.
bool Near(double a, double b)
{
    // VST2 hands values over as floats.
    return std::fabs(a - b) < 1e-6;
}
} // namespace

std::string FlushWhileNothingPlays(const Context& context)
{
    auto host = Open(context.library);
    const MHostPluginInfo info = host->Scan();
    Check(!info.parameterIds.empty(), "no parameters");
    const uint32_t row = info.parameterIds[0];
    // Taken before the flush, because it serves twice: as the state the flush must change and as
    // the one that must later win over it.
    const std::vector<uint8_t> saved = host->SaveState();
    const double before = host->GetParameter(row);
    // Lands at least 0.25 from the old value (0.3 goes to 0.75, 0.5 goes to 0.25), so a flush that
    // did nothing cannot pass the read-back.
    const double moved = before < 0.5 ? 0.75 : 0.25;
    std::vector<MHostAutomation> flush = {{row, 0, moved}};
    const bool bypass = info.bypassId >= 0;
    if (bypass)
        flush.push_back({uint32_t(info.bypassId), 0, 1.0});
    // With no channels in or out, the call carries only the parameter changes.
    Audio none;
    host->Process({}, none, {}, flush);
    // What the flush brought counts at once: it reads back and is saved.
    Check(Near(host->GetParameter(row), moved),
          Format("%s reads %g after a flush of %g", info.parameterNames[0].c_str(), host->GetParameter(row),
                 moved));
    // Compared exactly, without Near, since 1.0 survives the trip through a float unchanged.
    Check(!bypass || host->GetParameter(uint32_t(info.bypassId)) == 1.0,
          Format("the bypass reads %g after a flush that switched it on",
                 host->GetParameter(uint32_t(info.bypassId))));
    const std::vector<uint8_t> flushed = host->SaveState();
    // Reading the value back does not prove that a save holds it, so the bytes are compared as
    // well.
    Check(flushed != saved, "the state saved after the flush is the one saved before it");
    // A state loaded after the flush wins over it: the next block plays the loaded state.
    Check(host->LoadState(saved), "the state saved before the flush was refused");
    // One block of exactly 512 samples. It must run between the load and the reads below: a
    // flushed value still pending would only come back when a block is processed.
    const Audio in = BassLine(48000, 512.0 / 48000);
    const Audio out = Run(*host, in, 512);
    CheckFinite(out, "output after the load");
    Check(Near(host->GetParameter(row), before),
          Format("%s reads %g after loading a state saved with %g", info.parameterNames[0].c_str(),
                 host->GetParameter(row), before));
    if (bypass)
    {
        Check(host->GetParameter(uint32_t(info.bypassId)) == 0.0,
              "bypassed after loading a state saved unbypassed: the flushed bypass came back with the block");
        // The parameter may read 0 while the audio path is still bypassed, so the sound itself is
        // checked: somewhere the output must differ from the input by more than 1e-3.
        Check(MaxDifference(out, in) > 1e-3,
              "the block after the load plays the input as it came (bypassed)");
    }
    // The state saved after the flush holds what it brought.
    Check(host->LoadState(flushed), "the state saved after the flush was refused");
    // Read with no block after the load, so a loaded state has to count at once, as a flush does.
    Check(Near(host->GetParameter(row), moved),
          Format("%s reads %g after loading the flushed state", info.parameterNames[0].c_str(),
                 host->GetParameter(row)));
    Check(!bypass || host->GetParameter(uint32_t(info.bypassId)) == 1.0,
          "the state saved after the flushed bypass does not hold it");
    // Flushes on the audio thread beside loads on this one: the two meet in the plug-in's
    // switch (a sanitizer build shows a race there).
    std::atomic<bool> stop{false};
    // Lets the loading loop see how far the audio thread has come, and ends up in the summary.
    std::atomic<int64_t> flushes{0};
    std::thread audio([&] {
        Audio nothing;
        // A copy, since the loop overwrites the values on this thread.
        std::vector<MHostAutomation> values = flush;
        for (int64_t n = 0; !stop.load(); ++n, flushes.fetch_add(1))
        {
            // Every value swings between 0 and 1 from one flush to the next, the bypass too, so
            // successive flushes differ.
            for (MHostAutomation& value : values)
                value.value = double(n % 2);
            host->Process({}, nothing, {}, values);
        }
    });
    int loads = 0;
    // Makes at least 40 loads, then goes on until 2,000 flushes have run beside them. The cap of
    // 4,000 loads ends the loop even if the audio thread hardly gets a turn. Even rounds load the
    // state from before the flush, odd ones the flushed state.
    for (; loads < 40 || (flushes.load() < 2000 && loads < 4000); ++loads)
        Check(host->LoadState(loads % 2 ? flushed : saved), "a load beside the flushes was refused");
    stop.store(true);
    // The join has to come before the next Run, or two threads would process the same instance at
    // once.
    audio.join();
    CheckFinite(Run(*host, in, 512), "output after the flushes beside loads");
    return Format("a flush of %s%s took effect at once: read back, saved, and a later load won; %lld flushes "
                  "beside %d loads",
                  info.parameterNames[0].c_str(), bypass ? " and the bypass" : "", (long long)flushes.load(),
                  loads);
}

std::string ControllerValuesReadBack(const Context& context)
{
    auto host = Open(context.library);
    const MHostPluginInfo info = host->Scan();
    Check(!info.parameterIds.empty(), "no parameters");
    // Works out the wanted value anew from the step count, so both passes below compare with
    // exactly what was set.
    const auto check = [&](size_t p, const char* when) {
        const uint32_t id = info.parameterIds[p];
        const double wanted = StepValue(info.parameterSteps[p]), read = host->GetParameter(id);
        Check(Near(read, wanted), Format("%s: parameter %u (%s) set to %g reads %g", when, id,
                                         info.parameterNames[p].c_str(), wanted, read));
    };
    for (size_t p = 0; p < info.parameterIds.size(); ++p)
    {
        host->SetControllerValue(info.parameterIds[p], StepValue(info.parameterSteps[p]));
        check(p, "at once");
    }
    // The second pass finds a parameter that read back well at first but was changed by setting a
    // later one.
    for (size_t p = 0; p < info.parameterIds.size(); ++p)
        check(p, "after every one was set");
    return Format("%zu parameters set on the controller read back what was set", info.parameterIds.size());
}

std::string TerminateAndInitialize(const Context& context)
{
    auto host = Open(context.library);
    // The reference for every round, so a slow drift from round to round shows too.
    const MHostPluginInfo first = host->Scan();
    constexpr int kRounds = 3;
    for (int round = 1; round <= kRounds; ++round)
    {
        // A refusal means different things by format: in VST3 an instance can be initialized
        // again, so there it is a failure.
        if (!host->Reinitialize())
        {
            Check(!MIsVST3Path(context.library), Format("round %d: initialize failed", round));
            throw Skipped("the format has no terminate and initialize of one instance");
        }
        const MHostPluginInfo again = host->Scan();
        Check(again.buses == first.buses,
              Format("round %d: %zu buses (%s), %zu after the first initialize", round, again.buses.size(),
                     Joined(again.buses).c_str(), first.buses.size()));
        // Compares the ids and their order, not just the count; the message gives only the counts,
        // which may be equal when this fails.
        Check(again.parameterIds == first.parameterIds,
              Format("round %d: %zu parameters, %zu after the first initialize", round,
                     again.parameterIds.size(), first.parameterIds.size()));
        // Set up again in each round, before any audio, as the instance has just been through
        // terminate and initialize.
        Check(host->Setup(48000, 512, 2), Format("round %d: the set-up was refused", round));
        const Audio out = Run(*host, BassLine(48000, 0.05), 512);
        CheckFinite(out, Format("round %d: output", round));
        // Silence is finite and would pass the check above, so the output must also rise over
        // 1e-3.
        Check(Peak(out) > 1e-3, Format("round %d: silent", round));
    }
    return Format("%d rounds of terminate and initialize, the buses as the first time (%s) and playing",
                  kRounds, Joined(first.buses).c_str());
}

std::string MidiControllerMapping(const Context& context)
{
    auto host = Open(context.library);
    const MHostPluginInfo info = host->Scan();
    bool mapped = false;
    uint32_t id = 0;
    // A probe with bus, channel and controller 0. The return value says whether there is a mapping
    // to ask at all; mapped says whether this one controller has a parameter.
    if (!host->MidiControllerAssignment(0, 0, 0, mapped, id))
        throw Skipped("the format or the plug-in maps no MIDI controllers");
    const auto registered = [&](uint32_t p) {
        return std::find(info.parameterIds.begin(), info.parameterIds.end(), p) != info.parameterIds.end();
    };
    // Every channel and a few past, every controller number (130 program change, 131 poly
    // pressure, 132 quarter frame) and a few past.
    std::vector<int16_t> channels, controllers;
    for (int16_t c = 0; c < 16; ++c)
        channels.push_back(c);
    for (int16_t c = 0; c < 140; ++c)
        controllers.push_back(c);
    // Numbers outside the valid range, negative ones included. With them there are 18 channels and
    // 144 controllers, so 2,592 queries for each bus.
    channels.insert(channels.end(), {-1, 16});
    controllers.insert(controllers.end(), {-1, 255, 1000, 32767});
    int32_t asked = 0, mappings = 0, strays = 0;
    std::string firstStray;
    // Bus 0 is asked even when the scan found no event inputs, so the loops never run empty.
    for (int32_t bus = 0; bus < std::max<int32_t>(1, int32_t(info.eventInputs.size())); ++bus)
        for (const int16_t channel : channels)
            for (const int16_t controller : controllers)
            {
                Check(host->MidiControllerAssignment(bus, channel, controller, mapped, id),
                      "the mapping went away");
                ++asked;
                mappings += mapped;
                // An unmapped controller is fine here, and its id is not looked at; only a mapping
                // to an unknown id counts as a stray.
                if (!mapped || registered(id))
                    continue;
                // Only the first stray is put into words; the rest are counted, which keeps the
                // failure to one line.
                if (strays++ == 0)
                    firstStray =
                        Format("bus %d, channel %d, controller %d to %u", bus, channel, controller, id);
            }
    Check(strays == 0, Format("%d of %d controller numbers mapped to ids that are no parameters, first: %s",
                              strays, asked, firstStray.c_str()));
    // The loops above would accept a plug-in that maps nothing, so controllers 0 to 129 must each
    // be mapped on the first bus and channel. Those from 130 up may stay unmapped.
    for (int16_t controller = 0; controller < 130; ++controller)
        Check(host->MidiControllerAssignment(0, 0, controller, mapped, id) && mapped,
              Format("controller %d of the first channel is not mapped", controller));
    return Format("%d of %d controller numbers mapped, each to a registered parameter", mappings, asked);
}

std::string ProgramLists(const Context& context)
{
    auto host = Open(context.library);
    const MHostPluginInfo info = host->Scan();
    if (info.units == 0)
        throw Skipped("the format describes no units");
    for (const MHostProgramList& list : info.programLists)
    {
        Check(list.selectable,
              Format("the program list \"%s\" of %d programs has no program-change parameter on "
                     "a unit of it: no host can select a program",
                     list.name.c_str(), list.programs));
        // Two programs with the same name look alike in a host's menu: 128 programs with 127
        // distinct names fail.
        Check(list.distinctNames == list.programs,
              Format("the program list \"%s\": %d of %d programs named apart", list.name.c_str(),
                     list.distinctNames, list.programs));
    }
    return Format("%d unit(s), %zu program list(s), each selectable", info.units, info.programLists.size());
}
} // namespace battery
