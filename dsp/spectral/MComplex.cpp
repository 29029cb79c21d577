/*
 * Divides one complex number by another in place, working with the ratio of the divisor's smaller
 * part to its larger one, so the divisor's squared magnitude, which could overflow, is not formed.
 */
#include "dsp/spectral/MComplex.h"

#include "core/errors/MException.h"

#include <cmath>

namespace
{
[[noreturn]] void RaiseComplexDivisionByZero()
{
    throw MException(MString(), "Complex division by zero.", MException::General);
}
} // namespace

MComplex& MComplex::Divide(const MComplex& d)
{
    double re, im;
    // Written so that a NaN part of the divisor always ends in the failure branch.
    if (std::fabs(d.imag) >= std::fabs(d.real))
    {
        if (!(d.imag != 0.0) || std::isnan(d.real))
            RaiseComplexDivisionByZero();
        const double r = d.real / d.imag;
        // Example: (1 + 2i) / (3 + 4i) has r = 0.75 and t = 6.25, which gives 0.44 + 0.08i.
        const double t = d.real * r + d.imag;
        if (t == 0.0)
            RaiseComplexDivisionByZero();
        re = (real * r + imag) * (1.0 / t);
        im = (imag * r - real) * (1.0 / t);
    }
    else
    {
        if (!(d.real != 0.0) || std::isnan(d.imag) || std::isnan(d.real))
            RaiseComplexDivisionByZero();
        const double r = d.imag / d.real;
        const double t = d.imag * r + d.real;
        if (t == 0.0)
            RaiseComplexDivisionByZero();
        re = (real + imag * r) * (1.0 / t);
        im = (imag - real * r) * (1.0 / t);
    }
    // Stored last because im is computed from the old real.
    real = re;
    imag = im;
    return *this;
}
