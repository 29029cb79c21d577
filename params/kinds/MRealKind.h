#pragma once

// The layer under every real parameter kind and the template that embeds a real value object
// and keeps a processing copy for the audio thread, with its decibel form. Every setter
// refuses non-finite input and every load pulls the stored number into the range (a
// non-finite stored number loads the default).

#include "params/MParameter.h"
#include "params/values/MUnitValues.h"

#include <type_traits>

class MVariant;

// The layer under every real kind: modulation state and the modulation object.
class MValueParameter : public MParameter
{
public:
    ~MValueParameter() override;
    MParameterKind GetKind() const override { return MParameterKind::Real; }
    MParameterModulation* GetModulation() const override { return modulation; }
    // Gives the parameter its modulation object (owned) and sets the Modulated flag.
    void EnableModulation(MParameterModulation* object);
    // The number the audio thread reads, in the parameter's units.
    virtual double ProcessingValue() const { return 0; }

    // The modulation object, if any; the walks over a whole list test the Modulated flag in
    // the head line first, which every parameter with an object has set.
    MParameterModulation* ModulationIfAny() const { return (flags2 & F2Modulated) ? modulation : nullptr; }

    uint8_t modulationRamp = 0;
    uint8_t modulationOn = 0;
    // The kind's own flags (MRealKind), here where the bytes beside the modulation flags are
    // free.
    bool processingChanged = false;
    enum : uint8_t
    {
        RealModulationAmount = 1 << 0, // a modulation slot's amount
        RealClearedBySetup = 0x07,     // the bits a real set-up clears
    };
    uint8_t realFlags = 0;
    MParameterModulation* modulation = nullptr;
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
    double GetNormalized() const override;
    void SyncProcessingValue() override;
    void ResetRamp() override { rampStart = value.GetNumber(); }
    double GetDefaultNormalized() const override;
    void Clamp() override { value.Clamp(); }
    MString GetValueText() const override { return value.ValueToText(); }
    MString NormalizedToText(double x) const override { return value.NormalizedToText(x); }
    double TextToNormalized(const MString& text) const override { return value.TextToNormalized(text); }
    // Final: the walk's load below stands for it and must read what it reads.
    void StoreLoad(const MStoreContext& context, bool always) final;
    void NoteState(MStoreJournal& journal) final;
    void StoreLoadInWalk(const MStoreContext& context, bool always, MStoreJournal& journal) final;
    // Without a modulation object the load writes the number and the processing copy only.
    bool NoteAndLoadInWalk(const MStoreContext& context, MStoreJournal& journal) final;
    void RestoreNumber(double number) override;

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

    // The processing copy before the value: a load writes both, and the value's cold tail
    // (steps, format) comes last.
    Number* processingValue = &processingStorage;
    Number processingStorage = 0;
    Number rampStart = 0;
    V value;

protected:
    // Loads v (already finite) into number and processing copy, pulled into the range.
    // Inline (as the two below): the load walk runs them for every parameter of a list.
    [[gnu::always_inline]] void LoadNumber(double v);
    // The number a load takes from what is stored (null: nothing): the default when nothing
    // or no finite number is stored.
    [[gnu::always_inline]] double LoadedNumber(const MVariant* stored) const;
    double Clamped(double v) const;

private:
    // The walk's load without a modulation object.
    [[gnu::always_inline]] void LoadNumberInWalk(const MStoreContext& context, bool always,
                                                 MStoreJournal& journal);
};

// The member's class is known here: when it computes its position as its base does (through
// its own curve), the position is computed without dispatch. The refresh of the host values
// after each load reads it for every parameter.
template <class V> double MRealKind<V>::GetNormalized() const
{
    using Base = MRealValueOf<Number>;
    if constexpr (std::is_same_v<decltype(&V::GetNormalized), double (Base::*)() const> &&
                  std::is_same_v<decltype(&V::ValueToNormalized), double (Base::*)(double) const>)
        return value.template PositionThrough<V>();
    else
        return value.GetNormalized();
}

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
