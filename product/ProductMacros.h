#pragma once

// The product's macros: a fixed number of multiparameters, each with a host row, stored under
// "MultiParameters" ("MultiParameter0", ...) in the full settings. The host row and the
// multiparameter share one value; a change from the host or the editor is applied to the
// links by the audio thread at the next block (try-locks only), a bank or preset applies at
// once.
//
// THREADS. Prepare and Finish run on the audio thread and neither allocate nor wait: they
// only call the multiparameters' block updates.
//
// METERS. The module meters and the meter macros that show them are read by the editor while
// it shows, and by macros whose expressions refer to a meter macro or read their links'
// targets; no host row shows them and no state or main preset stores them (those hold the
// public macros). While nothing reads them the blocks neither feed the module meters nor
// follow the meter macros; once a reader arrives the module meters start again from their
// first readings and the meter macros take theirs at once, before the reader sees anything.

#include "modular/host/MAudioPluginWithFX.h"
#include "modular/macros/MMultiParameter.h"
#include "modular/macros/MPluginLinkTargets.h"
#include "params/kinds/MRealParameters.h"
#include "plugin/MAudioPlugin.h"

#include <atomic>
#include <memory>
#include <vector>

class ProductMacro;

// The host row of one macro: 0..1, the macro's value, shown and typed as the macro's own
// value texts with the macro's steps (a switch is two).
class ProductMacroParameter : public MRealParameter
{
public:
    bool SetNormalized(double x) override;
    void ApplyNormalized(double x) override;
    int32_t GetStepCount() const override;
    MString GetValueText() const override { return NormalizedToText(GetNormalized()); }
    MString NormalizedToText(double x) const override;
    double TextToNormalized(const MString& text) const override;
    ProductMacro* macro = nullptr;

private:
    void PassToMacro(double x);
};

class ProductMacro : public MMultiParameter
{
public:
    ProductMacro(MLinkTargets* targets, const std::vector<MMultiParameter*>* list, int32_t index);

    bool InPresets() const override { return storableInPresets; }
    bool InBanks() const override { return storable; }
    // Banks and presets: the value goes to the links at once and the host row follows.
    void ApplyValue(double v, bool interactive) override;

    bool storable = true, storableInPresets = true;
    ProductMacroParameter row;
};

class ProductMacroSet : public MPluginControlSet
{
public:
    ProductMacroSet(MAudioPlugin& plugin, int32_t count);
    ~ProductMacroSet() override;

    void Setup(MAudioPlugin& plugin) override;
    bool NeedsBlockWork() const override;
    void Prepare(float* const* inputs, int32_t frames) override;
    void Finish(int32_t frames) override;
    // Settings and links of every macro; their values reach the links in StoreParameters,
    // once the host list is built again.
    void Store(MStoreContext& context) override;
    void StoreParameters(MStoreContext& context) override;
    const char* GetStoreLabel(bool parameters) const override
    {
        return parameters ? "MAudioPlugin::StoreMultiParameters parameters"
                          : "MAudioPlugin::StoreMultiParameters settings";
    }

    // A reader of the meters (the editor while it shows; not on the audio thread).
    void AddMeterReader();
    void RemoveMeterReader();
    bool MetersFollowed() const { return metersFollowed.load(std::memory_order_relaxed); }

    int32_t GetCount() const { return int32_t(macros.size()); }
    ProductMacro& operator[](int32_t i) { return *macros[size_t(i)]; }
    const std::vector<MMultiParameter*>& GetList() const { return list; }

private:
    MAudioPlugin& plugin;
    MPluginLinkTargets targets;
    std::vector<std::unique_ptr<ProductMacro>> macros;
    std::vector<MMultiParameter*> list;
    bool loaded = false; // the settings pass of the current load found "MultiParameters"
    // The blocks feed the meters while a reader exists or a macro may read one.
    void UpdateMeterFollowing();
    MAudioPluginWithFX* host = nullptr; // the module meters' host (null: none)
    std::atomic<int32_t> meterReaders{0};
    std::atomic<bool> metersFollowed{true};
    // A meter macro is read by another (its reading reaches parameters within the block): the
    // blocks then split as for a moving macro; a meter that only shows needs no splits.
    std::atomic<bool> metersDrive{false};
};
