#pragma once
// A multiparameter: one macro value in 0..1 that drives its target parameters through its
// parameter links. ApplyValue hands the value to the links; a second application of the same
// multiparameter (nested or concurrent) returns false at once instead of waiting. It is a
// parameter-link owner: its links store as "Parameter" items (with bank values), save and
// load as presets of their own, and may offer their ranges to the host as mirrors.
//
// Lock order: the owner lock, then each link's lock briefly. The dependents list is copied
// under its own lock and applied after it is released, so that a settings load (owner lock,
// then dependents locks) can never deadlock against an application.

#include "core/text/MString.h"
#include "core/threads/MRelaxed.h"
#include "modular/macros/MParameterLink.h"
#include "modular/macros/MParameterLinkOwner.h"
#include "params/kinds/MSteppedParameters.h"
#include "plugin/MPluginDefinition.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

struct MStoreContext;
class MAudioPluginBase;
class MMacroBankDisplay;
class MMacroEditorHost;
class MMacroOrderControl;
class MMultiParameter;
class MValueModeExpression;
class MStringMap;

// The macro's host-visible parameter. Setting it moves the value (and, without a switch time,
// the switch position); applying it also moves the smoothed value and, through its immediate
// change event, runs the application.
class MMultiParameterValue final : public MParameter
{
public:
    explicit MMultiParameterValue(MMultiParameter& owner) : multi(owner) {}
    bool SetNormalized(double x) override;
    // The applied form of a host, editor or undo value: never waits for a lock, so that the
    // audio thread may call it; a busy owner lock leaves the application to the next block.
    void ApplyNormalized(double x) override;
    double GetNormalized() const override;
    // The value the links follow: the smoothed one.
    double GetProcessingNormalized() const override;
    double GetDefaultNormalized() const override;
    int32_t GetStepCount() const override;
    MString NormalizedToText(double x) const override;
    double TextToNormalized(const MString& text) const override;
    MString GetHelpText() const override;
    MString GetDisplayName(bool withGroup) const;
    bool HasName() const;
    // The immediate change: a change notified after SetNormalized (a macro or a modulator
    // setting this macro as its target) moves the smoothed value to the value; then the value
    // is applied.
    void OnChange(MEventPayload* payload);
    // A range mirror moved one of the links: the value applies again through the new range.
    void OnLinkRangeChanged(MEventPayload* payload);

private:
    MMultiParameter& multi;
};

// Speed, switch time and step count as host parameters over the multiparameter's own fields
// (a real range, or an integer range when integer is given).
class MMultiParameterSetting final : public MParameter
{
public:
    MMultiParameterSetting(double* real, int32_t* integer, double minimum, double maximum)
        : real(real), integer(integer), minimum(minimum), maximum(maximum)
    {}
    bool SetNormalized(double x) override;
    double GetNormalized() const override;
    int32_t GetStepCount() const override { return integer ? int32_t(maximum - minimum) + 1 : 0; }
    MString NormalizedToText(double x) const override;
    double TextToNormalized(const MString& text) const override;

private:
    double FromNormalized(double x) const;
    double* real;
    int32_t* integer;
    double minimum, maximum;
};

// Every stored setting, copyable, so that a load reads into a copy and changes nothing unless
// it succeeds.
struct MMultiParameterSettings
{
    enum ValueModes : int32_t
    {
        Percents,
        SignedPercents,
        ByFirstParameter,
        ByBankName,
        ByBankNamesWithPercents,
        ByBankNameInterpolated,
        ByBankNameInterpolatedLog,
        ByBankNumber,
        ByBankNumberAndName,
        Expression,
        ValueModeCount
    };
    static constexpr int32_t EditorModeCount = 33;
    static constexpr int32_t PanelTypeCount = 19;
    static constexpr uint32_t DefaultColor = 0x808080; // ARGB: alpha 0, no colour

    MString Name, Group, Info;
    int32_t GUIEditorMode = 0;
    int32_t GUIPanelType = 0;
    bool GUISameRow = false, GUISeparateCollapse = false, GUICollapsed = false;
    bool GUIResizable = true, GUIResizableY = false, GUIShowName = true;
    bool GUIAllowSteppedContinous = false, GUIFineControl = false, GUIAdvanced = false;
    bool GUIRandomizable = true, MachineLearningEnable = true, GUIFuncDisabled = false;
    bool Storable = true, StorableInPresets = true, ControlsMPs = false, GenerateDoc = true;
    uint32_t GUIColor = DefaultColor, GUIGroupColor = DefaultColor;
    int32_t GUISelectedTab = 0;
    uint8_t Enabled = 1; // the state bytes of the Enabled and Visible switches
    uint8_t Visible = 1;
    double DefaultValue = 0.5;
    double Origin = 0;
    int32_t ValueMode = Percents;
    bool MinIsOff = false, MaxIsOff = false, OriginIsOff = false;
    MString VMExpression, VMExpressionToValue;
    bool Randomizer = false, ActLikeRandomizer = false, XYPad4Banks = false;
    double XYRatioPower = 3;
    double BankValuePower = 1;
    // Side by side: each block's start reads the three (NeedsProcessing) while they are cold.
    int32_t Mode = 0;
    double Speed = 0;
    double SwitchTime = 0;
    int32_t StepCount = 1;
    bool CyclicMode = false;
    int32_t BankCount = 4;
    // Bank names are short or empty: four empty ones hold no text.
    std::vector<MString4> BankNames{4}, BankNameChecks{4};
    bool ParameterRangesEnabled = false;
};

// Where RegisterParameters places the macro's parameters in the host list.
struct MMultiParameterRegistration
{
    int32_t publicLimit = 2147483647;
    bool hasParent = false;
    int32_t orderBase = 0;
    int32_t orderFirst = 0;
    bool wideOrder = false;
    // Also Switch time, Speed and Step count.
    bool extended = false;
};

class MMultiParameter : public MPresetMultiParameter,
                        public MParameterLinkOwner,
                        public MMultiParameterSettings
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

    // list: the plug-in's multiparameters, read by mpN references and dependents. As a link
    // owner it starts without a plug-in: the owning plug-in sets plugin, so that presets of
    // the links load under its state lock and report replaced parameter names.
    MMultiParameter(MLinkTargets* targets, const std::vector<MMultiParameter*>* list, int32_t index);
    ~MMultiParameter() override;
    MMultiParameter(const MMultiParameter&) = delete;
    MMultiParameter& operator=(const MMultiParameter&) = delete;

    // The value the host or editor sets, limited to 0..1 (NaN keeps the value); the smoothed
    // value follows it at once. False when it moved by less than 1e-8.
    bool SetValue(double v);
    double GetValue() const { return value.load(std::memory_order_relaxed); }

    bool ApplyValue(bool notify, bool immediate) { return Apply(notify, immediate, false); }

    // --- reset, registration and editing ---
    // Every setting back to its initial value, all links deleted. Not while values apply.
    void Reset();
    void UpdateParameterNames();
    // Value into the host list without prefix, Enabled and Visible under
    // "MultiParameters - Param N", with their order keys.
    void RegisterParameters(MAudioPluginBase& plugin, const MMultiParameterRegistration& options);
    // After the links or the parameter list changed: targets resolved, and the Value parameter
    // discrete when a Trigger randomizer or any enabled target is.
    void AttachLinks() override;
    // The owner's reset: every setting back and the links gone.
    void ClearLinks() override { Reset(); }
    // The range mirrors follow "ParameterRangesEnabled" (or the process option); a mirror that
    // moves a link's range re-applies the value.
    bool UpdateLinkParameters() override;
    // Meter mode, driving other multiparameters (ControlsMPs or dependents) or any enabled link.
    bool IsInUse() const override;
    // Another multiparameter reads this one's value (mpN in an expression, or a link to it) or
    // this one drives others.
    bool IsReadByOthers() const;
    // An enabled link evaluates an expression (which may read the links' targets).
    bool HasLinkExpression() const;
    // The links alone, as the plug-in's store keeps them; a load restarts the running state
    // from the value.
    void StoreLinks(const MStoreContext& context);
    bool IsStored() const;
    bool IsContinuous() const;
    // What the editor's selector for this macro lists: one text per item ("~" before a
    // text marks mark-up), the selected and the default item.
    struct SelectorItems
    {
        std::vector<MString> texts;
        int32_t index = 0;
        int32_t defaultIndex = 0;
    };
    SelectorItems GetSelectorItems();
    // The value-entry helper that the current value's unit asks for.
    enum class ValueHelper
    {
        None,
        NoteToFrequencyPanel, // a time in ms
        NoteToFrequencyWindow // a frequency of 20 Hz and up
    };
    ValueHelper GetValueHelper();
    // Empties both bank lists to four empty names, not cyclic.
    void ResetBanks();
    void ResizeBanks();

    // --- presets, banks and the randomizer ---
    double GetNormalized() const override { return GetValue(); }
    // The stored default is taken as read; what the host and presets see is limited to 0..1.
    double GetDefault() const override { return MParameterLink::Limit(DefaultValue); }
    int32_t GetStepCount() const override { return GetValueStepCount(); }
    bool InPresets() const override { return StorableInPresets; }
    void ApplyValue(double v, bool interactive) override;
    void Randomize(bool vary) override;
    // The value under the attribute named by index + 1; absent or not a number: the default.
    // Limited to 0..1 before anything reads it, since bank positions index by it.
    // table, when given, receives the loaded value at this multiparameter's index.
    void LoadPresetValue(const MXMLItem& element, std::vector<double>* table = nullptr);
    void StorePresetValue(MXMLItem& element) const;
    double MapThroughFirstLink(double x);
    double GetBankValue(const MParameterLink& link, int32_t lower, double fraction, int32_t nearest) const;
    double GetBankValueAt(const MParameterLink& link, double x) const;
    bool AddDependent(int32_t index);

    // --- value texts ---
    MString ValueToText(double x);
    double TextToValue(const MString& text);
    MString GetHelpText() const;
    MString GetGroupTitle() const;

    // --- per-block work on the audio thread: never waits for a lock, never allocates ---
    // Starts a Switch or Trigger transition when the value crossed 0.5; true when this block
    // has work (a transition runs, a glide has not arrived, or an application was put off).
    bool NeedsBlockUpdate();
    // Moves transitions and glides by n samples at sample rate fs and applies the value. A
    // lock that another thread holds skips the work; the next block takes it up.
    void UpdateBlock(int32_t n, double fs);
    // Meter mode: the value follows the first enabled link's target, mapped back into the
    // link's Value..MaxValue span. The audio thread only tries the locks (a busy one skips the
    // update); wait: a reader off the audio thread that must see the current reading.
    void UpdateMeter(bool wait = false);
    // After set-up and loads: the running state restarts from the value.
    void SyncState();
    // Steps the value reports to the host; 0 is continuous.
    int32_t GetValueStepCount() const;
    // Some multiparameter in the list moves by itself and needs the per-block calls in short
    // sub-blocks. A linked meter counts only with metersDrive (another multiparameter reads
    // one): a meter that only shows its reading needs its update once a block, not the splits.
    static bool NeedsProcessing(const std::vector<MMultiParameter*>& list, bool metersDrive = true);
    // An application that found the links held (a host ramp step on the audio thread) waits
    // for the next block: the per-block calls are needed for it even when NeedsProcessing is
    // false.
    bool HasPendingApply() const { return applyPending.load(std::memory_order_relaxed); }
    // A value set outside the Value parameter (a host row of its own) is applied by the next
    // block's update: a switch without a switch time has no transition that would apply it.
    void RequestBlockApply() { applyPending.store(true, std::memory_order_relaxed); }
    void ClearDependents();
    // Enters this multiparameter into the dependents lists of the multiparameters that its
    // links' expressions read (mpN) or that its links target. Not on the audio thread.
    void RegisterDependencies();
    // After the multiparameters were loaded: every dependents list rebuilt from scratch.
    static void RegisterAllDependencies(const std::vector<MMultiParameter*>& list);

    // Settings as the attributes and "Parameter" sub-elements of the context's item. A load
    // that throws (a link expression that does not compile) leaves the multiparameter as it was.
    // Absent "GUISameRow" loads sameRowDefault (the modular host's row option).
    void StoreLoad(const MStoreContext& context);
    // One link with, in Banks and Meter modes, its bank values.
    void StoreLink(MParameterLink& link, const MStoreContext& context) override;

    // Takes ownership; under the owner lock.
    void AddLink(std::unique_ptr<MParameterLink> link);
    int32_t GetIndex() const { return index; }
    // The Value parameter's small step (fine control divides it by ten); the large one is ten
    // times this.
    double GetIncrement() const { return GUIFineControl ? 2.5e-5 : 2.5e-4; }
    double GetSampleRate() const { return sampleRate; }
    void SetSampleRate(double fs) { sampleRate = fs; }

    // --- the editor's controls (GUI thread) ---
    // Forgets the controls the editor built (they are the editor's).
    void ClearEditorObjects();
    // Enable and visibility of every control, and the bank display's index, from the state.
    void UpdateControls();
    // The switch or trigger button: toggles (a trigger gets 1), and a randomizer without speed
    // fires one pulse through its links; every macro's controls follow.
    void OnButtonClick();
    // The bank display's selection becomes the value.
    void OnBankSelected();
    // Items, references and help of an order control from "Info"; false when it is empty.
    bool BuildOrderControl(MMacroOrderControl& control);

    MMacroEditorHost* editorHost = nullptr;
    std::vector<MParameterView*> editorControls;
    MMacroBankDisplay* bankDisplay = nullptr;
    // Steps of the bank display outside "Banks" mode.
    int32_t displayItemCount = 0;
    // Its switch state enables this macro's controls.
    MMultiParameter* controlling = nullptr;
    bool hideOnBypass = false;
    // The other axis of the XY pad this macro shares (set by the editor's builder).
    MMultiParameter* xyPartner = nullptr;
    // The lock switch's flag: a lock item makes every listed macro read the first one's.
    double lockFlag = 0;
    double* lockLink = &lockFlag;
    // What the editor's meter displays show: two records (the second for the "down" editor
    // modes), each with two colours as RGBA words and the level the display reads.
    struct MeterRecord
    {
        uint32_t colour1 = 0x000000FFu, colour2 = 0x000000FFu;
        double level = 0;
    };
    MeterRecord meterRecords[2];

    bool sameRowDefault = true;
    // The named texts that an Info starting with "#" refers to (the resource registry's).
    MStringMap* namedTexts = nullptr;
    MMultiParameterValue Value{*this};
    MSwitchParameter EnabledParameter;
    MSwitchParameter VisibleParameter;
    // Switch time, Speed and Step count as host parameters over the fields above: made by the
    // first registration that lists them (RegisterParameters, extended), which few plug-ins ask.
    struct SettingParameters
    {
        explicit SettingParameters(MMultiParameter& owner);
        MMultiParameterSetting speed, switchTime, stepCount;
    };
    const SettingParameters* GetSettingParameters() const { return settingParameters.get(); }

    // What NeedsBlockUpdate reads, on one cache line: it runs for every macro at the start
    // of each block, when these lines have gone cold.
    alignas(64) std::atomic<double> value{0.5};
    std::atomic<double> smoothed{0.5};
    double applied = 0.5;
    // Written by a value set on a host thread while no block runs, also beside a state load on
    // another one: relaxed, as value and smoothed are.
    MRelaxed<double> switchPosition = 0;
    double lastTriggerPosition = 0;
    bool transitionActive = false;

private:
    std::atomic<bool> applyPending{false};

public:
    double transitionDirection = 1;

private:
    friend class MMultiParameterValue;
    // audio: try-locks only; a busy lock returns false (owner) or skips the link (link lock).
    bool Apply(bool notify, bool immediate, bool audio);
    void ApplyLinks(double l, bool audio, bool random);
    void ApplyBanks(double l);
    void ApplyXYPad();
    void RefreshReferences(MParameterExpression& expression);
    void RefreshExpressionVariables(bool audio);
    void SetTarget(const MParameterLink& link, double t);
    void SetBoth(double v);
    // What the last meter update read and left (audio thread): a reading that stays, over the
    // same range, on a value nobody moved, with its notification posted, is not applied again.
    struct MeterReading
    {
        double target = 0, from = 0, to = 0, shown = 0;
        bool settled = false;
    };
    MeterReading meterReading;
    bool HasEnabledLink() const;
    void StoreLoadSettings(const MStoreContext& context, MMultiParameterSettings& s, double& v) const;
    double SteppedValue() const;
    int32_t BankSpan() const { return CyclicMode ? BankCount : BankCount - 1; }
    MString BankName(int32_t k) const;
    MString BankNameText(double x) const;
    MString InterpolatedBankText(double x, bool stepped, bool logarithmic) const;
    // Texts under the owner lock; t is the first link's target's reading of the text.
    MString ValueText_Locked(double x, int32_t& target, double& h);
    double TextToBankValue(const MString& text, double t, bool& found);
    double ParseValueText_Locked(const MString& text, double t);

    const std::vector<MMultiParameter*>* list;
    int32_t index;
    double sampleRate = 48000;
    mutable std::mutex dependentsLock;
    int32_t dependents[MaxDependents];
    int32_t dependentCount = 0;
    std::atomic<int32_t> applyGuard{0};
    std::mutex textLock; // the text readers' turns (ValueToText, TextToValue)
    std::unique_ptr<MValueModeExpression> valueExpression;
    std::unique_ptr<SettingParameters> settingParameters;
};
