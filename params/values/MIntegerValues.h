#pragma once

// Value kinds whose number is an integer: MInt32Value, its 8-bit twin MBoolValue, the
// exponent shown as a power of two (MPowerOfTwoValue) and the index into a table of item
// names (MListValue).

#include "params/values/MValue.h"

#include <cstdint>

template <typename T> class MIntegerValueOf : public MNumericValue
{
public:
    // Range 0 to 1, inc 1, maxinc 10, default and number 0, empty format.
    MIntegerValueOf();
    MIntegerValueOf(const MValueBinding<T>& binding, T min, T max);

    T& Number() { return *number; }
    T GetNumber() const { return *number; }
    bool IsChanged() const { return binding.changed; }
    void SetChanged(bool on) { binding.changed = on; }
    void Bind(T* field) { number = field ? field : &binding.value; }
    // Sets the number (pulled into the range), marks it changed; returns whether it changed.
    bool SetNumber(int64_t v);

    T min = 0, max = 1, inc = 1, maxinc = 10, defaultValue = 0;
    int32_t stepCount = 0;
    double centre = 0;
    MString4 format;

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
    bool SetNormalized(double x) override;
    MString NormalizedToText(double x) const override;
    double TextToNormalized(const MString& text) const override;
    double GetCentreNormalized() const override { return ShapeForward(centre); }
    // max - min + 1, limited to 1 .. 2^31 - 1: callers divide by it, and a wide range must
    // neither wrap to 0 nor turn negative.
    int32_t GetStepCount() const override;
    void UpdateRange() override;
    double NormalizedToValue(double x) const override;
    void NormalizedToValueBlock(double* x, int32_t count) const override;
    void NormalizedToValueBlock(float* x, int32_t count) const override;

    MString FormatNumber(int64_t v) const;
    // A typed text as a number; false when the format does not match.
    virtual bool ParseText(const MString& text, int64_t& v) const;

protected:
    MValueBinding<T> binding;
    T* number;
};

extern template class MIntegerValueOf<int32_t>;
extern template class MIntegerValueOf<int8_t>;
extern template class MIntegerValueOf<int64_t>;
extern template class MIntegerValueOf<int16_t>;

class MInt32Value : public MIntegerValueOf<int32_t>
{
public:
    MInt32Value() = default;
    MInt32Value(const MValueBinding<int32_t>& binding, int32_t min, int32_t max)
        : MIntegerValueOf(binding, min, max)
    {}
    // The form of integer parameters: a plus sign before positive numbers.
    static void MakeSigned(MInt32Value& value) { value.format = "{+0}"; }
};

// "Off" for a negative note (or 128 and above as an item), else "69 (A4)".
MString MNoteNumberText(int32_t note);
MString MNoteNumberItemCaption(int32_t index);

// A MIDI note number, negative for no note: texts "Off" and "69 (A4)"; its value entry gets the
// piano-only note window.
class MNoteNumberValue : public MInt32Value
{
public:
    MNoteNumberValue(const MValueBinding<int32_t>& binding, int32_t min, int32_t max)
        : MInt32Value(binding, min, max)
    {}
    MString ValueToText() const override { return MNoteNumberText(GetNumber()); }
    MString GetStepText(int32_t index) const override { return MNoteNumberItemCaption(index); }
    // "Off" (as shown) reads back as no note, not as 0.
    bool ParseText(const MString& text, int64_t& v) const override;
};

// The number is an exponent e; texts show and read 2 to the power e.
class MPowerOfTwoValue : public MInt32Value
{
public:
    using MInt32Value::MInt32Value;
    MString ValueToText() const override;
    bool SetText(const MString& text) override;
    MString NormalizedToText(double x) const override;
    double TextToNormalized(const MString& text) const override;

private:
    static int32_t ExponentOf(const MString& text);
    MString PowerText(int32_t exponent) const;
};

class MBoolValue : public MIntegerValueOf<int8_t>
{
public:
    MBoolValue() = default;
    void SetStoredText(const MString& text) override;
    bool IsDefault() const override;
    bool ParseText(const MString& text, int64_t& v) const override;
};

// An index into a table of item names the value does not own. Stored as the item's name,
// so reordering the table keeps stored settings valid.
class MListValue : public MTypedValue
{
public:
    MListValue() = default;
    MListValue(const char* const* items, int32_t count, int32_t index);

    void SetItems(const char* const* items, int32_t count);
    int32_t GetItemCount() const { return itemCount; }
    const char* GetItemName(int32_t index) const;
    int32_t& Index() { return *index; }
    int32_t GetIndex() const { return *index; }
    void Bind(int32_t* field) { index = field ? field : &binding.value; }
    bool IsChanged() const { return binding.changed; }
    void SetChanged(bool on) { binding.changed = on; }
    // Index of the first item whose name equals the text ignoring case and accents, or -1.
    int32_t FindItem(const MString& text) const;
    // The item SetNormalized(x) selects: min(floor(count x), count - 1), at least 0; 0 for a
    // non-finite x.
    int32_t IndexOfPosition(double x) const;
    // Position of an index: index / (count - 1); 0 for lists of fewer than two items.
    double PositionOfIndex(int32_t i) const;

    int32_t defaultIndex = 0;

    MString GetStoredText() const override;
    void SetStoredText(const MString& text) override;
    bool Reset() override;
    bool IsDefault() const override { return *index == defaultIndex; }
    void Store(const MStoreContext& context) override;
    const MCharFilter& GetCharacterFilter() const override { return MFilterAllChars; }
    MString ValueToText() const override;
    bool SetText(const MString& text) override;
    void Clamp() override;
    bool StepCoarse(int32_t count, int32_t shift) override;
    bool StepFine(int32_t count) override;
    double ValueToNormalized(double) const override { return 0; }
    double GetNormalized() const override { return PositionOfIndex(*index); }
    bool SetNormalized(double x) override;
    MString NormalizedToText(double x) const override;
    double TextToNormalized(const MString& text) const override;
    int32_t GetStepCount() const override { return itemCount; }
    MString GetStepText(int32_t i) const override;
    bool SetStep(int32_t i) override;

private:
    int32_t itemCount = 0;
    const char* const* items = nullptr;
    MValueBinding<int32_t> binding = MValueBinding<int32_t>::Own(0);
    int32_t* index = &binding.value;
};
