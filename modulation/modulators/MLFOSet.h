#pragma once

// The modulators of a plug-in as one control set: it makes them, keeps the "modulators
// active" flag (some modulator enabled and linked) and stores them under the plug-in's item
// "LFOs" ("LFO0", "LFO1", ...) in two passes: settings, then, once the host list is built
// again, "Enabled" and the links. A modulator without an enabled link leaves no item; a load
// that finds no item for a modulator resets it.
//
// In the plug-in's frame it is the modulator set: it runs every enabled modulator once per
// sub-block before the processing (Prepare), hands them the MIDI the block brings, adds their
// rows to the host list (before the sets that follow it) and runs their periodic update.
//
// A set made on demand (a hosted module's, whose rows no host or editor shows) makes its
// modulators only when a load brings an item for one of them or code asks for one; until then
// it has no rows, stores nothing and costs nothing per block. Each modulator holds two signal
// generators, so this is most of what a hosted module costs to make.
//
// THREADS. Creation, set-up, the stores and the making on demand run off the audio thread (a
// load holds the plug-in's locks); Prepare and ProcessMIDIEvent on the audio thread; TimerStep
// on the GUI timer, which holds processing off only while a pitch detector takes new sizes.
// The modulators are made once, all before `built` is set, and read only after it is.

#include "modular/macros/MPluginLinkTargets.h"
#include "modular/midi/MArp.h"
#include "modular/midi/MMIDIProcessor.h"
#include "modulation/modulators/MLFO.h"
#include "plugin/MAudioPlugin.h"

#include <atomic>
#include <memory>
#include <vector>

class MLFOSet : public MModulatorActivity,
                public MPluginControlSet,
                public MParameterSet,
                public MArpResetTarget
{
public:
    // Numbering base 90000 for modulators from privateFrom on.
    MLFOSet(MAudioPlugin& plugin, const MLFOPluginFacts& facts, int32_t count,
            int32_t privateFrom = INT32_MAX, bool onDemand = false);
    ~MLFOSet() override;

    // The plug-in's facts: rate, channels, transport and phase slots for every modulator.
    void Setup(MAudioPlugin& plugin) override;
    bool NeedsBlockWork() const override { return IsActive() && modulatorsEnabled; }
    void Prepare(float* const* inputs, int32_t frames) override;
    void ProcessMIDIEvent(const MMIDIMessage& message) override;
    void TimerStep() override;
    void AddParameters(MAudioPluginBase& plugin) override;
    // The arpeggiator starts its pattern over: modulators with "ArpReset" restart their phase.
    void ResetArpModulators() override;

    void Store(MStoreContext& context) override;
    void StoreParameters(MStoreContext& context) override;
    const char* GetStoreLabel(bool parameters) const override
    {
        return parameters ? "MAudioPlugin::StoreLFO parameters" : "MAudioPlugin::StoreLFO settings";
    }
    bool TargetsParameter(MAudioPlugin& plugin, const MParameter* p) override;
    void RelinkParameters(MAudioPlugin& plugin) override;
    bool RefreshParameters(MAudioPlugin& plugin) override;

    void UpdateModulatorActivity(MEventPayload* payload) override;
    bool IsActive() const { return active.load(std::memory_order_relaxed); }

    int32_t GetCount() const { return count; }
    // Makes the modulators of a set made on demand; the caller rebuilds the host list.
    MLFO& operator[](int32_t i)
    {
        Build();
        return *modulators[size_t(i)];
    }
    bool IsBuilt() const { return built.load(std::memory_order_acquire); }
    void Build();

    // "Enabled" of "LFOs": all modulators on or off.
    bool modulatorsEnabled = true;

private:
    void StorePass(MStoreContext& context, bool parameters);

    void RefreshHost(MLFO& lfo) const;

    MAudioPlugin& plugin;
    const MLFOPluginFacts facts;
    const int32_t count, privateFrom;
    std::atomic<bool> built{false};
    // Made and not in the host list yet: the next refresh rebuilds the list.
    bool rowsDue = false;
    MPluginLinkTargets targets;
    // Decodes the block's MIDI for the modulators, its children.
    MMIDIProcessor midi;
    std::vector<std::unique_ptr<MLFO>> modulators;
    std::atomic<bool> active{false};
};

// Lets every plug-in with modulators make its modulator set (the frame's hook; once per process).
void MInstallModulators();
