#pragma once

// Value objects: the number behind every knob, slider, host automation lane and stored
// setting, with its range, steps, default and display format. A value converts its number to
// and from display text and to and from a normalised position 0..1 (knob travel and host
// automation) through its kind's curve, and stores itself in a settings tree.
//
// No setter lets a non-finite number in: a NaN or infinity from typed text, a stored text, a
// definition or a position is refused (a stored one restores the default), so the number a
// parameter hands the audio code is always finite and inside the range.

#include "core/text/MString.h"
#include "core/threads/MRelaxed.h"

#include <atomic>
#include <cstdint>

class MControl;
class MXMLItem;
struct MStoreContext;

// Where a value's number lives: inside the value (target null) or in a field of another
// object, such as a parameter's processing state or a module's settings record.
template <typename T> struct MValueBinding
{
    T value{};
    T* target = nullptr; // null: the value keeps the number itself
    // Raised by every set, on whichever thread sets the value (a host thread while no block
    // runs, the audio thread at a block start): relaxed, as the number itself is.
    MRelaxed<bool> changed = true;

    static MValueBinding Own(T initial) { return {initial, nullptr, true}; }
    static MValueBinding At(T* field) { return {field ? *field : T{}, field, true}; }
};

class MValue
{
public:
    MValue() = default;
    MValue(const MValue&) = delete;
    MValue& operator=(const MValue&) = delete;
    virtual ~MValue();

    virtual MString GetStoredText() const { return MString(); }
    virtual void SetStoredText(const MString& text) { (void)text; }
    // Returns whether the number changed.
    virtual bool Reset() = 0;
    virtual bool IsDefault() const { return false; }
    // Saving writes GetStoredText under the key unless the value is at its default; loading
    // reads it back, and a missing attribute restores the default.
    virtual void Store(const MStoreContext& context);

    const MString4& GetKey() const { return key; }
    void SetKey(const MString4& k) { key = k; }
    bool IsDiscrete() const { return discrete; }

protected:
    MString4 key = "value";
    // Last: the kinds' first members fill the tail.
    bool discrete = false;
};

class MTypedValue : public MValue
{
public:
    // Reads "id", "min", "max", "default", "value" and "format" of a definition item.
    virtual void ReadDefinition(const MXMLItem& item);
    virtual const MCharFilter& GetCharacterFilter() const = 0;
    MString GetText() const { return ValueToText(); }
    virtual MString ValueToText() const = 0;
    // Parses display text; false and no change when the text does not fit the format or
    // names a non-finite number.
    virtual bool SetText(const MString& text) = 0;
    virtual void OpenEditWindow(MControl* owner) { (void)owner; }
    virtual void Clamp() = 0;
    virtual bool StepCoarse(int32_t count, int32_t shift) = 0;
    virtual bool StepFine(int32_t count) = 0;
    virtual bool SetFromSeconds(double seconds)
    {
        (void)seconds;
        return false;
    }
    virtual double ShapeForward(double x) const { return x; }
    virtual double ShapeInverse(double x) const { return x; }
    virtual void ShapeInverseBlock(double* x, int32_t count) const
    {
        (void)x;
        (void)count;
    }
    virtual void ShapeInverseBlock(float* x, int32_t count) const
    {
        (void)x;
        (void)count;
    }
    virtual double ValueToNormalized(double v) const = 0;
    virtual double GetNormalized() const = 0;
    virtual double GetNormalizedQuantized() const { return GetNormalized(); }
    virtual bool SetNormalized(double x) = 0;
    virtual MString NormalizedToText(double x) const = 0;
    // The position of a typed text without changing the value; 0 when the text does not fit
    // the format. A text naming a non-finite number gives the current position.
    virtual double TextToNormalized(const MString& text) const = 0;
    virtual double GetCentreNormalized() const { return 0; }
    virtual int32_t GetStepCount() const { return 0; }
    // The text shown for step index of GetStepCount (position 0 for continuous values).
    virtual MString GetStepText(int32_t index) const;
    virtual bool SetStep(int32_t index);
    virtual int32_t Reserved() const { return 0; }
};

class MNumericValue : public MTypedValue
{
public:
    virtual void UpdateRange() = 0;
    virtual double NormalizedToValue(double x) const = 0;
    // Maps a block of positions to numbers in place: the kind's curve, then min + x(max - min).
    virtual void NormalizedToValueBlock(double* x, int32_t count) const = 0;
    virtual void NormalizedToValueBlock(float* x, int32_t count) const = 0;
};

enum class MValueCurve : uint8_t
{
    Linear,
    Square,     // number = min + (max - min) x^2
    FourthPower // number = min + (max - min) x^4
};

// The real-valued kinds in double (MRealValue) and single precision (MFloatValue): one body,
// computed in double precision and stored in the number type T.
template <typename T> class MRealValueOf : public MNumericValue
{
public:
    // The curve of MRealValue's positions (the other kinds keep it linear). Declared first,
    // so that it fills the base's tail beside the number: a position reads both.
    MValueCurve curve = MValueCurve::Linear;
    // MRealValue's: StepFine moves the position by 2.5e-4 per count. Here, so that it fills
    // the tail with the curve.
    bool positionStep = false;
    int32_t stepCount = 0;

protected:
    // First, beside the range: reading the number and its position touches these.
    MValueBinding<T> binding;
    T* number;

public:
    // Range 0 to 1, default 0, own number 0, inc 2.5e-4, maxinc 0.0025, format "{0.2}".
    MRealValueOf();
    // The number lives where the binding says; the binding's number before clamping becomes
    // the default.
    MRealValueOf(const MValueBinding<T>& binding, T min, T max);

    T& Number() { return *number; }
    T GetNumber() const { return Num(); }
    // Sets the number, marks it changed and clamps; non-finite numbers are refused.
    bool SetNumber(double v);
    bool IsChanged() const { return binding.changed; }
    void SetChanged(bool on) { binding.changed = on; }
    // Points the value at another number (the binding rule of the constructor).
    void Bind(T* field);

    T min = 0, max = 1, defaultValue = 0, inc = T(2.5e-4), maxinc = T(0.0025);
    double centre = 0;
    MString4 format = "{0.2}";

    void SetRange(T lo, T hi)
    {
        min = lo;
        max = hi;
    }
    void SetDefault(T v) { defaultValue = v; }

    MString GetStoredText() const override;
    void SetStoredText(const MString& text) override;
    bool Reset() override;
    bool IsDefault() const override;
    void Store(const MStoreContext& context) override;
    void ReadDefinition(const MXMLItem& item) override;
    const MCharFilter& GetCharacterFilter() const override;
    MString ValueToText() const override;
    bool SetText(const MString& text) override;
    void Clamp() override;
    bool StepCoarse(int32_t count, int32_t shift) override;
    bool StepFine(int32_t count) override;
    double ValueToNormalized(double v) const override;
    double GetNormalized() const override;
    double GetNormalizedQuantized() const override;
    bool SetNormalized(double x) override;
    MString NormalizedToText(double x) const override;
    double TextToNormalized(const MString& text) const override;
    double GetCentreNormalized() const override { return ShapeForward(centre); }
    void UpdateRange() override;
    double NormalizedToValue(double x) const override;
    void NormalizedToValueBlock(double* x, int32_t count) const override;
    void NormalizedToValueBlock(float* x, int32_t count) const override;

    // Display text of a number through the format (4 decimals without one).
    MString FormatNumber(double v) const;
    // A typed text read through the format; false when it does not match or is not finite.
    bool ParseNumber(const MString& text, double& v) const;
    // clamp((v - min) / (max - min), 0, 1), 0 for a NaN fraction.
    double LinearFraction(double v) const
    {
        const double f = (v - double(min)) / (double(max) - double(min));
        if (!(f > 0))
            return 0;
        return f < 1 ? f : 1;
    }
    // GetNormalized as this class computes it, with the curve of V (the value's own class)
    // called directly.
    template <class V> double PositionThrough() const
    {
        if (max == min)
            return 0;
        return static_cast<const V*>(this)->V::ShapeForward(LinearFraction(double(Num())));
    }

protected:
    // Assigns v when it differs from the number; returns whether it did.
    bool Assign(double v);
    // The number as the value's own methods read and write it: host automation sets it on the
    // audio thread while the editor reads it for its captions (relaxed: plain moves on x86).
    T Num() const { return std::atomic_ref<T>(*number).load(std::memory_order_relaxed); }
    void Put(T v) { std::atomic_ref<T>(*number).store(v, std::memory_order_relaxed); }
};

extern template class MRealValueOf<double>;
extern template class MRealValueOf<float>;

// The shapes that map a linear fraction f of the range to a knob position and back.
// The double-precision value. Its unit kinds change the curve, whether the fine step moves
// the number or the knob position, and the three text hooks below.
class MRealValue : public MRealValueOf<double>
{
public:
    MRealValue() = default;
    MRealValue(const MValueBinding<double>& binding, double min, double max) : MRealValueOf(binding, min, max)
    {}
    // The range form shown in decibels ("{+0.2} dB").
    static void MakeDecibel(MRealValue& value) { value.format = "{+0.2} dB"; }

    MString ValueToText() const override { return TextOfValue(GetNumber()); }
    MString NormalizedToText(double x) const override { return TextOfPosition(x); }
    bool SetText(const MString& text) override;
    double TextToNormalized(const MString& text) const override;
    bool StepFine(int32_t count) override;
    double ShapeForward(double f) const override;
    double ShapeInverse(double x) const override;
    void ShapeInverseBlock(double* x, int32_t count) const override;
    void ShapeInverseBlock(float* x, int32_t count) const override;

    // The position moves by count x 2.5e-4 (within 0..1) and the number follows.
    bool StepPosition(int32_t count);

protected:
    virtual MString TextOfValue(double v) const { return FormatNumber(v); }
    virtual MString TextOfPosition(double x) const { return TextOfValue(NormalizedToValue(x)); }
    // A typed text as a number; false when it does not match or names no finite number.
    virtual bool ParseUnit(const MString& text, double& v) const { return ParseNumber(text, v); }
};

// The base of the frequency kinds: the fine step moves the position, not the number.
class MFrequencyBaseValue : public MRealValue
{
public:
    MFrequencyBaseValue() { positionStep = true; }
    MFrequencyBaseValue(const MValueBinding<double>& binding, double min, double max);
};

class MFloatValue : public MRealValueOf<float>
{
public:
    // Range 0 to 1, default 0, inc 2.5e-4, maxinc 0.0025, empty format.
    MFloatValue();
    MFloatValue(const MValueBinding<float>& binding, float min, float max) : MRealValueOf(binding, min, max)
    {}
    MString GetStoredText() const override;
};
