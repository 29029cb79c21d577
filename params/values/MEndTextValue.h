#pragma once

// A word shown at one end of a value's range in place of the number ("Off", "Peak",
// "Infinity"); typed back, the word sets that end. Written once for every unit kind that has
// one: MEndTextValue<unit value, end>.

#include "params/values/MValue.h"

// The word; an empty one is shown as is but never matches a typed text.
struct MFixedText
{
    MString4 text;
    // Whether a typed text is this word (ignoring case and blanks around it), so a value
    // reads back its own end texts.
    bool Matches(const MString& typed) const;
};

enum class MRangeEnd : uint8_t
{
    Min,
    Max
};

// The word under the name of its end (minText, maxText).
template <MRangeEnd End> struct MEndTextField;
template <> struct MEndTextField<MRangeEnd::Min>
{
    MFixedText minText;

protected:
    const MFixedText& EndText() const { return minText; }
};
template <> struct MEndTextField<MRangeEnd::Max>
{
    MFixedText maxText;

protected:
    const MFixedText& EndText() const { return maxText; }
};

// A unit value (Base) whose number at the End of the range, or within 1e-10 of it, shows as
// the word; a position shows the word within 1e-10 of 0 or 1, else Base's text of its number.
template <class Base, MRangeEnd End> class MEndTextValue : public Base, public MEndTextField<End>
{
public:
    using Base::Base;

protected:
    MString TextOfValue(double v) const override
    {
        return AtEnd(v, this->min, this->max) ? MString(this->EndText().text) : Base::TextOfValue(v);
    }
    MString TextOfPosition(double x) const override
    {
        return AtEnd(x, 0, 1) ? MString(this->EndText().text) : Base::TextOfValue(this->NormalizedToValue(x));
    }
    bool ParseUnit(const MString& text, double& v) const override
    {
        if (!this->EndText().Matches(text))
            return Base::ParseUnit(text, v);
        v = End == MRangeEnd::Min ? this->min : this->max;
        return true;
    }

private:
    static bool AtEnd(double v, double min, double max)
    {
        return End == MRangeEnd::Min ? v <= min + 1e-10 : v >= max - 1e-10;
    }
};
