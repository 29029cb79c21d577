#pragma once
// The coefficient object behind every first- and second-order IIR filter. Setup turns a
// filter type, gain, frequency, sample rate and quality into five normalised direct-form
// coefficients; the double-precision filter kernels (kernels/iir) read them and keep their
// derived block matrices and the merged fourth-order block of a section pair inside it.

#include <cstddef>
#include <cstdint>

struct MBiquadCascadeBlock;

// State of one second-order section, owned by the caller; all zero is silence.
struct MBiquadState
{
    double y1; // last output
    double x1; // last input
    double y2; // output before it
    double x2; // input before it
};

// y[n] = b0 x[n] + b1 x[n-1] + b2 x[n-2] + c1 y[n-1] + c2 y[n-2]
struct MBiquad
{
    double gain = 0;       // dB; written only by the second-order path
    double frequency = 0;  // Hz
    double sampleRate = 0; // Hz
    double quality = 0;
    double b0 = 0;
    double c1 = 0; // -a1/a0: added, not subtracted
    double b1 = 0;
    double c2 = 0; // -a2/a0
    double b2 = 0;
    bool changed = false;     // set by every set-up; the kernels fold it into `version`
    bool pairMerging = false; // first section of a chain: allows merged fourth-order pairs
    int32_t type = 0;
    double cosW = 0;
    double alpha = 0;
    double omega = 0;

    // Kernel-owned area. Every consumer of the coefficients (the section block matrix, the
    // merged pair) remembers the version it was built from, so one consumer clearing
    // `changed` cannot hide a change from another.
    uint32_t version = 0;       // bumped whenever a kernel finds `changed` set
    uint32_t matrixVersion = 0; // version the block matrix below was built from
    double matrixRoom[28] = {}; // 24-value block matrix at its first 32-byte boundary
    double* blockMatrix = nullptr;
    // Merged form of this section and the next; built by the kernels, owned by the section's
    // owner, who releases it with ReleaseCascadeBlock (a plain free) when the section goes.
    MBiquadCascadeBlock* cascadeBlock = nullptr;

    // Stores the inputs and computes the coefficients; sets `changed`. Throws MException "Invalid
    // filter type." (code 2) for a type outside 0 to 15, leaving the coefficients as they were.
    void Setup(int32_t filterType, double gainDb, double frequencyHz, double sampleRateHz, double q);
    // Second-order coefficients of types 0 to 5 and 8 to 10 from type, cosW, alpha, omega,
    // quality and the amplitude factor a = 10^(gain/40).
    void DesignSecondOrder(double a);

    // Called on the first section of a pair with the second one: the merged fourth-order block,
    // re-merged when either section changed. Creating the block zeroes the given states, which
    // from then on hold the pair's merged state. Defined with the kernels.
    MBiquadCascadeBlock* GetCascadeCoefficients(MBiquad& second, MBiquadState* firstState,
                                                MBiquadState* secondState);
    // Frees the cascade block (if any) and clears the pointer.
    void ReleaseCascadeBlock();
};

// Layout other code relies on: the coefficients interleaved in the order of the state
// (so one four-wide product of c1, b1, c2, b2 with y1, x1, y2, x2 gives the history terms),
// then the two flags.
static_assert(offsetof(MBiquad, b0) == 32 && offsetof(MBiquad, c1) == 40 && offsetof(MBiquad, b1) == 48 &&
              offsetof(MBiquad, c2) == 56 && offsetof(MBiquad, b2) == 64);
static_assert(offsetof(MBiquad, changed) == 72 && offsetof(MBiquad, pairMerging) == 73 &&
              offsetof(MBiquad, type) == 76);
static_assert(offsetof(MBiquad, cosW) == 80 && offsetof(MBiquad, alpha) == 88 &&
              offsetof(MBiquad, omega) == 96);
static_assert(sizeof(MBiquad::matrixRoom) == 224);
static_assert(offsetof(MBiquad, cascadeBlock) + sizeof(void*) == sizeof(MBiquad),
              "the cascade block is last");
static_assert(sizeof(MBiquadState) == 32 && offsetof(MBiquadState, y1) == 0 &&
              offsetof(MBiquadState, x1) == 8 && offsetof(MBiquadState, y2) == 16 &&
              offsetof(MBiquadState, x2) == 24);
