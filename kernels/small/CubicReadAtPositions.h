#pragma once
// Catmull-Rom read of a float table at 32.32 fixed-point positions: the reading step of the
// cubic resampler. Not a slot: each build of the resampler calls the same build of the read.
//
// For a position with integer part j (high 32 bits, signed) and fraction t (low 32 bits as an
// unsigned value times 2^-32, rounded to float), with y0..y3 = table[j-1 .. j+2]:
//     c3 = (y3 - y0) + (y1 - y2)*3
//     c2 = (2*y2 + y0) + ((-5*y1 - y3) + c3*t)*0.5
//     out = (c2*t + (y2 - y0)*0.5)*t + y1
// Groups of vector width take c2 as (c3*(t/2) + ((y0 + y2) + y2)) - (5*y1 + y3)*0.5, so a
// value computed in a group and alone may differ in the last bit. Every window j-1 .. j+2 must
// lie in the readable table; nothing is checked.

#include <cstdint>

struct CubicTableReader
{
    const float* base; // one entry before table entry 0: base[j] is table[j - 1]
    bool consecutive;  // positions come from a ramp with a constant non-negative step
};

#define THRUMWELL_CUBIC_READ_BUILD(ns)                                                                       \
    namespace ns                                                                                             \
    {                                                                                                        \
    void CubicReadAtPositions(const CubicTableReader* reader, float* output, const int64_t* positions,       \
                              int32_t count);                                                                \
    }
THRUMWELL_CUBIC_READ_BUILD(kernel_sse2)
THRUMWELL_CUBIC_READ_BUILD(kernel_avx2)
THRUMWELL_CUBIC_READ_BUILD(kernel_avx512)
#undef THRUMWELL_CUBIC_READ_BUILD
