// A modulator's rows in its plug-in's host parameter list (full names under "Modulators - Mod
// N", each with its numbering field) and its share of the plug-in's periodic GUI update.

#include "modulation/modulators/MLFO.h"

#include "core/errors/MException.h"
#include "modular/macros/MLinkMirrorParameter.h"
#include "plugin/MAudioPluginBase.h"

#include <algorithm>

// Lists the rows in a fixed sequence: switch, link mirrors, rate and sync, shape, then one section
// per source. All sources are listed whatever the current mode is. The index, the numbering base
// and the host's side-chain fact are read here, so they have to be set before the call.
void MLFO::AddParameters(MAudioPluginBase& list)
{
    const int32_t c = numberingBase;
    // Raises a numbering value to at least the modulator's base. With a base of 80, K(75) gives 80
    // and K(90000) stays 90000; with a base of 0 each positive value passes unchanged.
    const auto K = [c](int32_t k) { return std::max(c, k); };
    MString number("Mod ");
    // The index counts from zero and the name from one: index 0 gives "Mod 1".
    number.Append(MString::FromInteger(index + 1, 10, 0, u' '));
    const MString g = MString::JoinWithDash(MString("Modulators"), number);
    const auto section = [&g](const char* text) {
        return MString::JoinWithDash(g, MString::FromCString(text));
    };
    const auto add = [&list](MParameter& p, const MString& prefix, int32_t n) {
        list.AddParameterInGroup(&p, prefix, n, -1, true);
    };

    // Clears just this bit; the cast is there because ~ yields an int.
    enabled.flags0 &= uint8_t(~MParameter::F0TopLevel);
    enabled.groupIndex = c;
    list.AddParameter(&enabled, g);
    // Without link parameters there are no mirrors to list.
    if (linkParameters)
        for (int32_t i = 0; i < MirrorGroups; ++i)
            for (int32_t j = 0; j < 3; ++j)
            {
                // Mirrors lie flat, three to a group: group 2, member 1 is mirror 7. A missing one
                // is skipped and the rest still get listed.
                MParameter* p = GetMirror(i * 3 + j);
                if (!p)
                    continue;
                p->flags0 &= uint8_t(~MParameter::F0TopLevel);
                // With a base of 0 the first group gets 0, 3, 0 and later groups 71; a base of 100
                // gives 100 throughout.
                p->groupIndex = i == 0 ? (j == 1 ? K(3) : c) : K(71);
                list.AddParameter(p, g);
            }

    add(frequency, g, c);
    add(sync.syncSwitch, g, K(110000));
    add(sync.Length, g, K(75));
    add(sync.Type, g, K(75));
    if (sync.HasPhase())
        add(sync.Phase, g, K(75));
    // Added directly because its last two arguments differ from those the helper passes.
    if (sync.HasCount())
        list.AddParameterInGroup(&sync.Count, g, K(100200), 1, false);
    add(midiReset, g, 120000);
    const MString shapePrefix = section("Shape");
    // Set before the transformations are visited below, since that call receives no prefix.
    shape.prefix = shapePrefix;
    for (MParameter* p :
         {static_cast<MParameter*>(&shape.shape), static_cast<MParameter*>(&shape.customMorph),
          static_cast<MParameter*>(&shape.stepSequencer), static_cast<MParameter*>(&shape.smoothness)})
        add(*p, shapePrefix, p->groupIndex);
    shape.ForEachTransformation([&](MParameter& p, const MString& group) { add(p, group, K(p.groupIndex)); });

    // Both conditions must hold, otherwise the rows that depend on audio analysis are left out of
    // the list.
    const bool sideChainInputs = host.sideChainInputs && HasAudioInput();
    const MString fo = section("Follower"), en = section("Envelope"), ra = section("Randomizer"),
                  pi = section("Pitch");
    if (sideChainInputs)
    {
        MLFOFollower& f = follower;
        add(sideChain, g, K(120000));
        add(f.lfoModulation, fo, K(10));
        add(f.attack, fo, K(5));
        add(f.release, fo, K(5));
        add(f.hold, fo, K(62));
        add(f.rmsLength, fo, K(62));
        add(f.delay, fo, K(100300));
        add(f.phase, fo, K(5));
        add(f.intervalSize, fo, K(5));
        add(f.threshold, fo, K(5));
        add(f.levelMin, fo, K(9));
        add(f.levelMax, fo, K(9));
        add(f.bandpassMin, fo, K(6));
        add(f.bandpassMax, fo, K(6));
        add(f.bandpassQ, fo, K(6));
        add(pitchModulation, g, K(90000));
        add(transientModulation, g, K(90000));
    }
    MLFOEnvelope& e = envelope;
    add(e.lfoModulation, en, K(10));
    add(e.trigger, en, K(140000));
    // Only the audio detection rows depend on the input. Trigger, phase, interval and ADSR rows
    // are listed regardless, as notes can start the envelope too.
    if (sideChainInputs)
    {
        add(e.thresholdOn, en, K(5));
        add(e.thresholdOff, en, K(5));
        add(e.detectorAttack, en, K(90000));
        add(e.detectorRelease, en, K(90000));
        add(e.detectorHold, en, K(90000));
        add(e.rmsLength, en, K(5));
        add(e.bandpassMin, en, K(90000));
        add(e.bandpassMax, en, K(90000));
        add(e.bandpassQ, en, K(90000));
    }
    add(e.phase, en, K(5));
    add(e.intervalSize, en, K(5));
    // The parameter set is handed only the list, so its prefix must be in place first.
    e.adsrParameters.prefix = en;
    e.adsrParameters.AddParameters(list);
    MLFORandom& r = random;
    for (MParameter* p : {static_cast<MParameter*>(&r.lfoModulation), static_cast<MParameter*>(&r.speed),
                          static_cast<MParameter*>(&r.smoothness), static_cast<MParameter*>(&r.phase),
                          static_cast<MParameter*>(&r.intervalSize)})
        add(*p, ra, K(10));
    if (sideChainInputs)
    {
        MLFOPitch& p = pitch;
        add(p.lfoModulation, pi, K(50));
        add(p.shift.octaves, pi, K(50));
        add(p.shift.semitones, pi, K(50));
        add(p.shift.cents, pi, K(50));
        add(p.minFrequency, pi, K(50));
        add(p.maxFrequency, pi, K(50));
        add(p.minRecognized, pi, K(54));
        add(p.maxRecognized, pi, K(54));
        add(p.detectionMode, pi, 160500);
        add(p.stabilization, pi, K(55));
        add(p.speed, pi, K(74));
        add(p.threshold, pi, K(51));
        add(p.accuracy, pi, K(51));
        add(p.fftSize, pi, K(150000));
        add(p.autoTuneSpeed, pi, K(50));
        add(p.autoTuneDepth, pi, K(50));
    }
}

void MLFO::ProcessUpdate()
{
    // No exception leaves the periodic update: an MException is dropped silently, anything else is
    // traced.
    try
    {
        follower.meters.ProcessUpdate();
        envelope.meters.ProcessUpdate();
        // Tested after the meters, so they update even with highlighting off. Relaxed order is
        // enough for a lone flag that is read again at the next update.
        if (!MSignalGenerator::ShowHighlightPosition.load(std::memory_order_relaxed))
            return;
        // Held across the handler check, the pending check and the post.
        MEventLockGuard guard;
        MBareEvent& refresh = generator.renderedEvent;
        // Posts nothing without a listener or while an earlier refresh is still marked pending, so
        // slow handling does not pile up events.
        if (refresh.GetHandlerCount() > 0 && !refresh.HasPendingHint())
        {
            MEventPayload payload;
            payload.sender = &generator;
            refresh.Post(nullptr, payload);
        }
    }
    catch (const MException&)
    {}
    catch (...)
    {
        MTraceSystemException("MAudioPlugin::MLFO::ProcessUpdate");
    }
}
