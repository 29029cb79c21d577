#pragma once

// The concrete parameter kinds: real kinds that embed a value object and keep a processing
// copy for the audio thread, integer, list, switch and on/off parameters, their set-up and
// their keyed storage. Every setter refuses non-finite input and every load pulls the
// stored number into the range (a non-finite stored number loads the default).

#include "params/MIntegerValues.h"
#include "params/MParameter.h"
#include "params/MUnitValues.h"

#include <type_traits>

// The layer under every real kind: modulation state and the modulation object.
class MValueParameter : public MParameter
{
public:
    ~MValueParameter() override;
    int32_t GetKind() const override { return 1; }
    MParameterModulation* GetModulation() const override { return modulation; }
    double GetLimit() const override { return limit; }
    // Gives the parameter its modulation object (owned) and sets the Modulated flag.
    void EnableModulation(MParameterModulation* object);
    // The number the audio thread reads, in the parameter's units.
    virtual double ProcessingValue() const { return 0; }

    uint8_t modulationRamp = 0;
    uint8_t modulationOn = 0;
    uint8_t reservedByte = 0;
    uint8_t modulationPerBlock = 0;
    double blockStart = 0;
    double blockEnd = 0;
    double limit = 1.7e308;
    MParameterModulation* modulation = nullptr;
    int64_t modulationWord = 0;
};

// A real kind over its value class V (MRealValue or a unit kind; MFloatValue for 32 bits).
template <class V> class MRealKind : public MValueParameter
{
public:
    using Number = std::remove_reference_t<decltype(std::declval<V&>().Number())>;

    MRealKind();

    MTypedValue* GetValueObject() override { return &value; }
    void ApplyNormalized(double x) override;
    bool SetNormalized(double x) override;
    double GetProcessingNormalized() const override;
    double GetNormalized() const override { return value.GetNormalized(); }
    void SyncProcessingValue() override;
    void ResetRamp() override { rampStart = value.GetNumber(); }
    double GetDefaultNormalized() const override;
    void Clamp() override { value.Clamp(); }
    MString GetValueText() const override { return value.ValueToText(); }
    MString NormalizedToText(double x) const override { return value.NormalizedToText(x); }
    double TextToNormalized(const MString& text) const override { return value.TextToNormalized(text); }
    void StoreLoad(const MStoreContext& context, bool always) override;

    // Gain at the first sample of a block of count samples and its step per sample; false:
    // the gain is constant. Only the gain kinds ramp.
    virtual bool GetRamp(int32_t count, double& start, double& step, double gain);
    virtual double ValueToStored(double v) const { return v; }
    virtual double StoredToValue(double s) const { return s; }

    // Names the parameter and puts the processing copy and ramp at the value's default; the
    // owner sets the value's range and default before.
    void SetupReal(MParameterOwner* owner, const MString& display, const MString& shortIdentifier,
                   const MString& help);
    // The number under a key of the caller's choice (no store gate, no events).
    void StoreLoad(const MStoreContext& context, const MString& key, double defaultValue);
    // StoreLoad under the short identifier (the display name without one) and the default.
    void StoreLoadByName(const MStoreContext& context);

    Number GetProcessingNumber() const { return *processingValue; }
    double ProcessingValue() const override { return double(*processingValue); }
    // Sets the number, the processing copy and the ramp start together (set-up and tests).
    void SetNumber(double v);

    V value;
    Number rampStart = 0;
    Number processingStorage = 0;
    Number* processingValue = &processingStorage;
    bool processingChanged = false;
    uint8_t realFlags = 0;

protected:
    // Loads v (already finite) into number and processing copy, pulled into the range.
    void LoadNumber(double v);
    double Clamped(double v) const;
};

extern template class MRealKind<MRealValue>;
extern template class MRealKind<MPercentValue>;
extern template class MRealKind<MTimeValue>;
extern template class MRealKind<MTimeMinTextValue>;
extern template class MRealKind<MTimeMinTextSquareValue>;
extern template class MRealKind<MFrequencyMinTextValue>;
extern template class MRealKind<MFrequencyMaxTextValue>;
extern template class MRealKind<MSquareGainValue>;
extern template class MRealKind<MCompressionRatioValue>;
extern template class MRealKind<MRealMaxTextValue>;
extern template class MRealKind<MLinkedPercentValue>;
extern template class MRealKind<MFloatValue>;
extern template class MRealKind<MSignedRealValue>;

// Decibel and gain kinds: ScaleBy adds 20 log10(factor) decibels; GetRamp ramps the linear
// gain from the last ramp's end to the processing number.
template <class V> class MDecibelKind : public MRealKind<V>
{
public:
    bool ScaleBy(double factor) override;
    bool GetRamp(int32_t count, double& start, double& step, double gain) override;
};
extern template class MDecibelKind<MRealValue>;
extern template class MDecibelKind<MRealMaxTextValue>;

class MRealParameter : public MRealKind<MRealValue>
{};
class MDecibelParameter : public MDecibelKind<MRealValue>
{
public:
    MDecibelParameter() { MRealValue::MakeDecibel(value); }
};
class MPercentParameter : public MRealKind<MPercentValue>
{};
class MTimeValueParameter : public MRealKind<MTimeValue>
{};
class MTimeParameter : public MRealKind<MTimeMinTextValue>
{};
class MTimeMinTextParameter : public MRealKind<MTimeMinTextSquareValue>
{
public:
    MTimeMinTextParameter()
    {
        value.minText.text = "Off";
        value.minText.text = "Peak";
    }
};
class MFrequencyMinTextParameter : public MRealKind<MFrequencyMinTextValue>
{};
class MFrequencyMaxTextParameter : public MRealKind<MFrequencyMaxTextValue>
{};

// Stores log10 of the frequency; a stored number within 1e-4 of an end loads that end.
template <class Base> class MLog10Stored : public Base
{
public:
    double ValueToStored(double v) const override;
    double StoredToValue(double s) const override;
};
extern template class MLog10Stored<MFrequencyMinTextParameter>;
extern template class MLog10Stored<MFrequencyMaxTextParameter>;
class MFrequencyMinTextLog10Parameter : public MLog10Stored<MFrequencyMinTextParameter>
{};
class MFrequencyMaxTextLog10Parameter : public MLog10Stored<MFrequencyMaxTextParameter>
{};

class MSquareGainParameter : public MRealKind<MSquareGainValue>
{};
class MSquareGainRampParameter : public MRealKind<MSquareGainValue>
{
public:
    bool ScaleBy(double factor) override;
    bool GetRamp(int32_t count, double& start, double& step, double gain) override;
};
class MCompressionRatioParameter : public MRealKind<MCompressionRatioValue>
{};
class MRealMaxTextParameter : public MRealKind<MRealMaxTextValue>
{};
class MDecibelMaxTextParameter : public MDecibelKind<MRealMaxTextValue>
{};
class MSignedRealParameter : public MRealKind<MSignedRealValue>
{};

class MFloatParameter : public MRealKind<MFloatValue>
{
public:
    MString NormalizedToText(double x) const override;
    double TextToNormalized(const MString& text) const override;
};

// The link parameters of macro and MIDI links; their value may take its texts from the
// link's target parameter.
class MLinkedPercentParameter : public MRealKind<MLinkedPercentValue>
{
public:
    // Stores under a key like StoreLoad (the keyed form).
    void StoreNumericParameter(const MStoreContext& context, const MString& key, double defaultValue)
    {
        StoreLoad(context, key, defaultValue);
    }
};

// Shows 20 - 19.95 x^(1/4) for position x; typed numbers are pulled into 0.05 .. 20 first, so
// no text lands at the wrong end of the range.
class MFourthRootTextParameter : public MRealKind<MRealValue>
{
public:
    MString NormalizedToText(double x) const override;
    double TextToNormalized(const MString& text) const override;
    int64_t extraWord = 0;
};

// A value holding log10 of a frequency in hertz, shown and typed as the frequency.
class MLog10FrequencyParameter : public MRealKind<MRealValue>
{
public:
    MString NormalizedToText(double x) const override;
    double TextToNormalized(const MString& text) const override;
};

// The shared value-text callback for values holding log10 of a frequency.
MString Log10FrequencyText(double x);

class MInt32Parameter : public MParameter
{
public:
    MInt32Parameter() { MInt32Value::MakeSigned(value); }
    int32_t GetKind() const override { return 2; }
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

    MInt32Value value;
    uint8_t options = 0; // 0x10: may be randomised

private:
    double PositionOf(int32_t n) const;
};

class MListParameter : public MParameter
{
public:
    int32_t GetKind() const override { return 3; }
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

    void SetupChoice(MParameterOwner* owner, const MString& display, const MString& shortIdentifier,
                     const MString& help, int32_t index);

    MListValue value;
    uint8_t listOptions = 0; // bit 0: store the item name instead of the index
    int32_t listWord = 0;
};

// The 8-bit on/off state shared by switch and on/off parameters.
class MStateParameter : public MParameter
{
public:
    bool SetNormalized(double x) override;
    double GetProcessingNormalized() const override { return GetNormalized(); }
    double GetNormalized() const override { return *valuePtr ? 1.0 : 0.0; }
    double GetDefaultNormalized() const override { return defaultState ? 1.0 : 0.0; }
    int32_t GetStepCount() const override { return 2; }
    MString GetValueText() const override { return *valuePtr ? MString("On") : MString("Off"); }
    MString NormalizedToText(double x) const override { return x >= 0.5 ? MString("On") : MString("Off"); }
    // Reads back its own texts: "Off" and "0" (any case) are off, as is a number below 0.5.
    double TextToNormalized(const MString& text) const override;

    uint8_t GetState() const { return *valuePtr; }
    // The state byte under a key of the caller's choice (no gate, Changed untouched).
    void StoreLoad(const MStoreContext& context, const MString& key, bool defaultValue);
    using MParameter::StoreLoad;

    uint8_t stateStorage = 0;
    uint8_t* valuePtr = &stateStorage;
    uint8_t changed = 0;
    uint8_t defaultState = 0;

protected:
    virtual bool NotifiesOnSet() const { return false; }
};

class MSwitchParameter : public MStateParameter
{
public:
    ~MSwitchParameter() override;
    int32_t GetKind() const override { return 4; }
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
        OnOffShowsState = 1 << 4, // OnOffFlags: state stored and shown as the checked mark
        OnOffOption = 1 << 5,
        CodeCollapsible = 1 << 2, // OnOffCode: a collapsed state kept in OnOffExtra
        CodeCollapsedByDefault = 1 << 3,
    };

    ~MBoolParameter() override;
    int32_t GetKind() const override { return 7; }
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
