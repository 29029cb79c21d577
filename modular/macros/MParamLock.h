#pragma once

// The parameter lock: a list of links whose target parameters keep their values when settings
// or presets are loaded. The plug-in captures the targets' values before every store or load
// of its settings and writes them back afterwards (MPluginControlSet's bracket).
//
// NESTING. Only the outermost capture takes values and only the matching outermost restore
// writes them back; a lock that was disabled when the capture began neither captures, restores
// nor counts, so enabling it by the load itself does not unbalance the pair.

#include "modular/macros/MParameterLinkOwner.h"
#include "plugin/MAudioPlugin.h"

class MParamLock : public MParameterLinkOwner
{
public:
    MParamLock(MLinkTargets* targets, MAudioPlugin* plugin);

    void ClearLinks() override;
    void Capture();
    void Restore();
    // "Enabled" and the links, under the context's item ("ParamLock").
    void Store(const MStoreContext& context);

    int32_t nesting = 0;
    bool Enabled = false;
    bool active = false;
    bool changed = false;
};

// The lock as one of the plug-in's control sets: the "ParamLock" item and the load bracket.
class MParamLockSet : public MPluginControlSet
{
public:
    MParamLockSet(MLinkTargets* targets, MAudioPlugin* plugin) : lock(targets, plugin) {}
    // Saving removes the item again when it holds nothing; a preset tree only relinks.
    void Store(MStoreContext& context) override;
    StoreStep GetStoreStep() const override { return StoreStep::ParamLock; }
    const char* GetStoreLabel(bool) const override { return "MAudioPlugin::StoreParamLock"; }
    void RelinkParameters(MAudioPlugin& plugin) override;
    void CaptureParameters() override { lock.Capture(); }
    void RestoreParameters() override { lock.Restore(); }

    MParamLock lock;
};
