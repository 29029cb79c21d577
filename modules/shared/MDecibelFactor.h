#pragma once
// A decibel value's linear factor, kept while the value stays: a module that reads a steady
// gain every block takes the exponential once. The same bits as computing it each time; used
// on the audio thread only.

#include <limits>

class MDecibelFactor
{
public:
    // factor(decibels), computed again only for a value other than the last one.
    template <class Factor> double Of(double decibels, Factor factor)
    {
        if (decibels != last)
        {
            last = decibels;
            value = factor(decibels);
        }
        return value;
    }

private:
    double last = std::numeric_limits<double>::quiet_NaN(), value = 1.0;
};
