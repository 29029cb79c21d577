#pragma once

// The stepped parameter kinds: integers, lists, switches and on/off parameters.

#include "params/MParameter.h"
#include "params/values/MIntegerValues.h"

#include <atomic>

class MInt32Parameter : public MParameter
{
public:
    MInt32Parameter() { MInt32Value::MakeSigned(value); }
    MParameterKind GetKind() const override { return MParameterKind::Integer; }
    MTypedValue* GetValueObject() override { return &value; }
    bool SetNormalized(double x) override;
    double GetProcessingNormalized() const override { return GetNormalized(); }
    double GetNormalized() const override;
    double GetDefaultNormalized() const override;
    int32_t GetStepCount() const override { return value.max - value.min + 1; }
    void Clamp() override { value.Clamp(); }
    void Randomize() override;
    MString GetValueText() const override { return value.ValueToText(); }
    MString NormalizedToText(double x) const override { return value.NormalizedToText(x); }
    double TextToNormalized(const MString& text) const override { return value.TextToNormalized(text); }
    void StoreLoad(const MStoreContext& context, bool always) override;

    void Setup(MParameterOwner* owner, const MString& display, const MString& shortIdentifier,
               const MString& help, int32_t initial);
    // The number under a key of the caller's choice; loads are pulled into the range.
    void StoreLoad(const MStoreContext& context, const MString& key, int32_t defaultValue);

    enum : uint8_t
    {
        IntRandomizable = 1 << 4,
        IntSetUp = 1 << 5,       // set by Setup; nothing reads it yet
        IntKeptBySetup = 1 << 7, // the bit Setup keeps
    };
    MInt32Value value;
    uint8_t options = 0;

private:
    double PositionOf(int32_t n) const;
};

class MListParameter : public MParameter
{
public:
    MParameterKind GetKind() const override { return MParameterKind::List; }
    MTypedValue* GetValueObject() override { return &value; }
    bool SetNormalized(double x) override;
    double GetProcessingNormalized() const override { return GetNormalized(); }
    double GetNormalized() const override { return value.GetNormalized(); }
    double GetDefaultNormalized() const override { return value.PositionOfIndex(value.defaultIndex); }
    int32_t GetStepCount() const override { return value.GetItemCount(); }
    void Clamp() override { value.Clamp(); }
    MString GetValueText() const override { return value.ValueToText(); }
    MString NormalizedToText(double x) const override { return value.NormalizedToText(x); }
    double TextToNormalized(const MString& text) const override { return value.TextToNormalized(text); }
    void StoreLoad(const MStoreContext& context, bool always) override;
    int32_t FindItem(const MString& text) const { return value.FindItem(text); }
    // The index under a key of the caller's choice (no store gate): written, by item name or as
    // a number, only when it is not the default index; loaded by name ignoring case and
    // accents, or as a number pulled into the list. An absent key, or a name that matches no
    // item, loads the default index. Marks the value changed.
    void StoreLoad(const MStoreContext& context, const MString& key);
    using MParameter::StoreLoad;

    void SetupChoice(MParameterOwner* owner, const MString& display, const MString& shortIdentifier,
                     const MString& help, int32_t index);

    enum : uint8_t
    {
        ListStoresNames = 1 << 0, // store the item name instead of the index
        ListSetUpMarks = 0x14,    // set by the set-up besides; nothing reads them yet
        ListKeptBySetup = 0xE0,   // the bits the set-up keeps
    };
    MListValue value;
    uint8_t listOptions = 0;
    int32_t listWord = 0;
};

// The 8-bit on/off state shared by switch and on/off parameters.
class MStateParameter : public MParameter
{
public:
    bool SetNormalized(double x) override;
    double GetProcessingNormalized() const override { return GetNormalized(); }
    double GetNormalized() const override { return GetState() ? 1.0 : 0.0; }
    double GetDefaultNormalized() const override { return defaultState ? 1.0 : 0.0; }
    int32_t GetStepCount() const override { return 2; }
    MString GetValueText() const override { return GetState() ? MString("On") : MString("Off"); }
    MString NormalizedToText(double x) const override { return x >= 0.5 ? MString("On") : MString("Off"); }
    // Reads back its own texts: "Off" and "0" (any case) are off, as is a number below 0.5.
    double TextToNormalized(const MString& text) const override;

    // Host automation sets the state on the audio thread while the editor and the host's GUI
    // thread read it (relaxed: plain moves).
    uint8_t GetState() const { return std::atomic_ref<uint8_t>(*valuePtr).load(std::memory_order_relaxed); }
    // The state byte under a key of the caller's choice (no gate, Changed untouched).
    void StoreLoad(const MStoreContext& context, const MString& key, bool defaultValue);
    using MParameter::StoreLoad;

    // The two flags first: the parameter's head ends 8 bytes before a line does, and the pointer
    // with the byte it points at then share the next line (a block reads both).
    uint8_t changed = 0;
    uint8_t defaultState = 0;
    uint8_t* valuePtr = &stateStorage;
    uint8_t stateStorage = 0;

protected:
    virtual bool NotifiesOnSet() const { return false; }
};

class MSwitchParameter : public MStateParameter
{
public:
    // SwitchFlags, as the set-up gives them (their readers lie in the editor).
    enum : uint8_t
    {
        SwitchOptionFlag = 1 << 0,   // the set-up's option flag
        SwitchNoOptionFlag = 1 << 2, // its opposite
        SwitchSetUp = 1 << 3,
        SwitchKeptBySetup = 0xF0, // the bits a set-up keeps
    };

    ~MSwitchParameter() override;
    MParameterKind GetKind() const override { return MParameterKind::Switch; }
    void StoreLoad(const MStoreContext& context, bool always) override;
    using MStateParameter::StoreLoad;

    void Setup(MParameterOwner* owner, const MString& display, const MString& shortIdentifier,
               const MString& help, bool state, int32_t optionValue, bool optionFlag);

    MParameterAttachment* attached = nullptr;
    uint8_t switchFlags = 0;
    int32_t switchOption = 0;
    int64_t switchWord = 0;

protected:
    bool NotifiesOnSet() const override { return true; }
};

// What an on/off parameter may carry: a preset manager, which the switch randomises when it
// is executed and whose current preset is stored with the switch.
class MSwitchAttachment
{
public:
    virtual ~MSwitchAttachment() = default;
    virtual void Randomize() = 0;
    virtual void StoreCurrentPreset(const MStoreContext& context) = 0;
    virtual void UpdatePresetCaption() = 0;
};

class MBoolParameter : public MStateParameter
{
public:
    enum : uint8_t
    {
        // OnOffFlags:
        OnOffKeepsRun = 1 << 2,   // a section start that does not end a stored run
        OnOffNoGroup = 1 << 3,    // names no group in the host's table (a section start ends both)
        OnOffShowsState = 1 << 4, // state stored and shown as the checked mark
        OnOffOption = 1 << 5,
        OnOffKeptBySetup = 0xC0,  // the bits a set-up keeps
        CodeCollapsible = 1 << 2, // OnOffCode: a collapsed state kept in OnOffExtra
        CodeCollapsedByDefault = 1 << 3,
    };

    ~MBoolParameter() override;
    MParameterKind GetKind() const override { return MParameterKind::OnOff; }
    void Execute() override;
    void StoreLoad(const MStoreContext& context, bool always) override;
    using MStateParameter::StoreLoad;
    void DetachControl() override;
    bool UpdateControlState() override;
    void RefreshControl() override;

    void SetupSwitch(MParameterOwner* owner, const MString& display, const MString& shortIdentifier,
                     const MString& help, bool option, bool state);
    void SetupSwitchOff(MParameterOwner* owner, const MString& display, const MString& shortIdentifier,
                        const MString& help, bool option);

    uint8_t onOffCode = 0;
    uint8_t onOffFlags = 0;
    int8_t onOffExtra = 0;
    MSwitchAttachment* attached = nullptr; // owned
    MParameterView* secondControl = nullptr;

private:
    void SetupCommon(MParameterOwner* owner, const MString& display, const MString& shortIdentifier,
                     const MString& help);
};
