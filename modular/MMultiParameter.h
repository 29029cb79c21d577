#pragma once
// A multiparameter: one macro value in 0..1 that drives its target parameters through its
// parameter links. ApplyValue hands the value to the links; a second application of the same
// multiparameter (nested or concurrent) returns false at once instead of waiting.
//
// Lock order: the owner lock, then each link's lock briefly. The dependents list is copied
// under its own lock and applied after it is released, so that a settings load (owner lock,
// then dependents locks) can never deadlock against an application.

#include "core/text/MString.h"
#include "modular/MParameterLink.h"
#include "plugin/MPluginDefinition.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

struct MStoreContext;

class MMultiParameter : public MPresetMultiParameter
{
public:
    enum Modes : int32_t
    {
        Normal,
        Switch,
        Trigger,
        Banks,
        Meter,
        ModeCount
    };
    static constexpr int32_t MaxDependents = 64;

    // list: the plug-in's multiparameters, read by mpN references and dependents.
    MMultiParameter(MLinkTargets* targets, const std::vector<MMultiParameter*>* list, int32_t index);
    ~MMultiParameter() override;
    MMultiParameter(const MMultiParameter&) = delete;
    MMultiParameter& operator=(const MMultiParameter&) = delete;

    // The value the host or editor sets, limited to 0..1 (NaN keeps the value); the smoothed
    // value follows it at once. False when it moved by less than 1e-8.
    bool SetValue(double v);
    double GetValue() const { return value.load(std::memory_order_relaxed); }

    bool ApplyValue(bool notify, bool immediate) { return Apply(notify, immediate, false); }

    // --- presets, banks and the randomizer ---
    double GetNormalized() const override { return GetValue(); }
    double GetDefault() const override { return DefaultValue; }
    int32_t GetStepCount() const override { return GetValueStepCount(); }
    void ApplyValue(double v, bool interactive) override;
    void Randomize(bool vary) override;
    // The value under the attribute named by index + 1; absent or not a number: the default.
    // Limited to 0..1 before anything reads it, since bank positions index by it.
    void LoadPresetValue(const MXMLItem& element);
    void StorePresetValue(MXMLItem& element) const;
    double MapThroughFirstLink(double x);
    double GetBankValue(const MParameterLink& link, int32_t lower, double fraction, int32_t nearest) const;
    double GetBankValueAt(const MParameterLink& link, double x) const;
    bool AddDependent(int32_t index);

    // --- per-block work on the audio thread: never waits for a lock, never allocates ---
    // Starts a Switch or Trigger transition when the value crossed 0.5; true when this block
    // has work (a transition runs or a glide has not arrived).
    bool NeedsBlockUpdate();
    // Moves transitions and glides by n samples at sample rate fs and applies the value. A
    // lock that another thread holds skips the work; the next block takes it up.
    void UpdateBlock(int32_t n, double fs);
    // Meter mode: the value follows the first enabled link's target, mapped back into the
    // link's Value..MaxValue span.
    void UpdateMeter();
    // After set-up and loads: the running state restarts from the value.
    void SyncState();
    // Steps the value reports to the host; 0 is continuous.
    int32_t GetValueStepCount() const;
    // Some multiparameter in the list moves by itself and needs the per-block calls.
    static bool NeedsProcessing(const std::vector<MMultiParameter*>& list);
    void ClearDependents();
    // Enters this multiparameter into the dependents lists of the multiparameters that its
    // links' expressions read (mpN) or that its links target. Not on the audio thread.
    void RegisterDependencies();
    // After the multiparameters were loaded: every dependents list rebuilt from scratch.
    static void RegisterAllDependencies(const std::vector<MMultiParameter*>& list);

    // Settings as the attributes and "Parameter" sub-elements of the context's item. A load
    // that throws (a link expression that does not compile) leaves the multiparameter as it was.
    void StoreLoad(const MStoreContext& context);

    // Takes ownership; under the owner lock.
    void AddLink(std::unique_ptr<MParameterLink> link);
    int32_t GetLinkCount() const { return int32_t(links.size()); }
    MParameterLink& GetLink(int32_t i) { return *links[size_t(i)]; }

    MString Name;
    int32_t Mode = Normal;
    int32_t StepCount = 1;
    double Speed = 0;
    double SwitchTime = 0;
    double DefaultValue = 0.5;
    bool Enabled = true;
    bool GUIFuncDisabled = false;
    bool GUIAllowSteppedContinous = false;
    bool Randomizer = false;
    bool XYPad4Banks = false;
    double XYRatioPower = 3;
    double BankValuePower = 1;
    int32_t BankCount = 4;
    bool CyclicMode = false;

    std::atomic<double> value{0.5};
    std::atomic<double> smoothed{0.5};
    double applied = 0.5;
    double switchPosition = 0;
    double lastTriggerPosition = 0;
    bool transitionActive = false;
    double transitionDirection = 1;

private:
    // audio: try-locks only; a busy lock returns false (owner) or skips the link (link lock).
    bool Apply(bool notify, bool immediate, bool audio);
    void ApplyLinks(double l, bool audio, bool random);
    void ApplyBanks(double l);
    void RefreshReferences(MParameterExpression& expression);
    void RefreshExpressionVariables(bool audio);
    void SetTarget(const MParameterLink& link, double t);
    void SetBoth(double v);

    MLinkTargets* targets;
    const std::vector<MMultiParameter*>* list;
    int32_t index;
    std::vector<std::unique_ptr<MParameterLink>> links;
    std::recursive_mutex ownerLock;
    std::mutex dependentsLock;
    int32_t dependents[MaxDependents];
    int32_t dependentCount = 0;
    std::atomic<int32_t> applyGuard{0};
};
