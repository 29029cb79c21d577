#pragma once
// The link targets of a plug-in: the rows of its host parameter table.

#include "modular/macros/MParameterLink.h"

class MAudioPluginBase;

class MPluginLinkTargets final : public MLinkTargets
{
public:
    explicit MPluginLinkTargets(MAudioPluginBase& plugin) : plugin(plugin) {}
    int32_t GetTargetCount() const override;
    double GetTarget(int32_t index) const override;
    // A real change reaches the parameter's processing copy and is notified.
    bool SetTarget(int32_t index, double value) override;
    int32_t FindTarget(MString& name) override;
    uint8_t GetTargetFlags(int32_t index) const override;
    MParameter* GetTargetParameter(int32_t index) const override;
    MString TargetToText(int32_t index, double value) const override;
    double TextToTarget(int32_t index, const MString& text) const override;

private:
    MAudioPluginBase& plugin;
};
