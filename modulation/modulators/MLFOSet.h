#pragma once

// The modulators of a plug-in as one control set: it makes them, keeps the "modulators
// active" flag (some modulator enabled and linked) and stores them under the plug-in's item
// "LFOs" ("LFO0", "LFO1", ...) in two passes: settings, then, once the host list is built
// again, "Enabled" and the links. A modulator without an enabled link leaves no item; a load
// that finds no item for a modulator resets it.
//
// THREADS. Creation and the stores run off the audio thread (a load holds the plug-in's locks).

#include "modular/macros/MPluginLinkTargets.h"
#include "modulation/modulators/MLFO.h"
#include "plugin/MAudioPlugin.h"

#include <atomic>
#include <memory>
#include <vector>

class MLFOSet : public MModulatorActivity, public MPluginControlSet
{
public:
    // Numbering base 90000 for modulators from privateFrom on.
    MLFOSet(MAudioPlugin& plugin, const MLFOPluginFacts& facts, int32_t count,
            int32_t privateFrom = INT32_MAX);
    ~MLFOSet() override;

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

    int32_t GetCount() const { return int32_t(modulators.size()); }
    MLFO& operator[](int32_t i) { return *modulators[size_t(i)]; }

    // "Enabled" of "LFOs": all modulators on or off.
    bool modulatorsEnabled = true;

private:
    void StorePass(MStoreContext& context, bool parameters);

    MAudioPlugin& plugin;
    MPluginLinkTargets targets;
    std::vector<std::unique_ptr<MLFO>> modulators;
    std::atomic<bool> active{false};
};
