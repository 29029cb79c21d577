#pragma once

// The host-facing object of one plug-in instance, as far as the plug-in base classes reach the
// host through it: edit gestures and automated values, and the request to re-read parameter
// names. Each host adapter derives from it and overrides what its host supports; the base
// operations do nothing. The adapters' side (set-up, audio, state chunks, touches and the
// latency timer) builds on this class.

#include "core/MEvent.h"

#include <cstdint>

class MAudioPluginBase;

class MAudioPluginInterface : public MEventTarget
{
public:
    MAudioPluginInterface() = default;
    ~MAudioPluginInterface() override;

    // A control of the parameter was touched (kind 0, left button down) or released (3).
    virtual void TouchAutomation(int32_t index, int64_t kind, int64_t value)
    {
        (void)index;
        (void)kind;
        (void)value;
    }
    virtual void BeginEdit(int32_t index) { (void)index; }
    virtual void PerformEdit(int32_t index, double normalized)
    {
        (void)index;
        (void)normalized;
    }
    virtual void PerformEdit2(int32_t index, double normalized) { PerformEdit(index, normalized); }
    virtual void EndEdit(int32_t index) { (void)index; }
    virtual void UpdateParameterNames() {}
    virtual void NotifyPresetChanged() {}

    // Passes a host-visible parameter's value to the host. The plug-in's AutomationSending
    // counter is raised for the call, so a host that answers with the same value at once is
    // not told again. Failures end quietly (an MException) or are traced.
    void SendAutomation(MAudioPluginBase& plugin, int32_t index, double normalized);
};
