#pragma once
// Complex number pair used to evaluate stored filter coefficients on the unit circle.

struct MComplex
{
    double real = 0;
    double imag = 0;

    // this /= divisor by Smith's method. Throws "Complex division by zero." (code 0) when the
    // divisor is zero or not a number, leaving the object unchanged.
    MComplex& Divide(const MComplex& divisor);
};
static_assert(sizeof(MComplex) == 16);
