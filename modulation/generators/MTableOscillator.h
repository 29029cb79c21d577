#pragma once
// Drivers of the table oscillator kernels: a block of samples read from a single-cycle
// wavetable (8192 entries with the guards of a generator's table) by a phase accumulator,
// the phase optionally bent by one of the 29 oscillator shapes (types 1 to 29) whose amount
// may move from sample to sample. Reentrant; no state between calls. Scratch of up to 1024
// floats lives on the stack, larger scratch comes from the small-block pool and goes back to
// it, so after the pool has served a size once the calls allocate nothing.

#include "kernels/oscillators/OscillatorKernels.h"

#include <cstdint>

// Writes count samples from the start phase (cycles, its fraction counts) by increment per
// sample; the shape amount starts at amount and moves by amountIncrement per sample (moving
// amounts are limited to 0..1, a constant one is passed as it is). Returns the phase after
// the last sample (0..1). A count <= 0 writes nothing; a type outside 0..29 leaves out alone.
double RenderTableOscillator(const WavetableRef* table, int32_t type, float* out, double start,
                             double increment, double amount, double amountIncrement, int32_t count,
                             bool cubic);

// out[i] = the table read at phases[i] bent by shape type (0: the plain read) with the amount
// amounts[i >> shift]; cubic picks the 4-point read. A type outside 0..29 writes nothing.
void ReadTableWithShape(const WavetableRef* table, int32_t type, float* out, const float* phases,
                        const float* amounts, int32_t shift, int32_t count, bool cubic);
