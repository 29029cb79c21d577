#pragma once
// MChebyshevShaper: adds chosen harmonics by summing Chebyshev polynomials of the first kind of
// the driven input limited to [-1, 1], harmonic k weighted by w_k (k = 1 .. 5), so that a
// full-scale cosine comes out as exactly the weighted harmonics.
//
// The even polynomials carry a level-dependent DC (T2(a cos t) = a^2 cos 2t + a^2 - 1): they are
// offset so that silence stays silent, and the remaining DC (a^2 for T2 at amplitude a) is taken
// out by a 5 Hz high-pass on the even part, kept per channel in State. Odd harmonics and the
// first-order term pass untouched. Processing works in chunks of at most 1024 samples on the
// stack: any block size, no allocation.

#include <cstdint>

struct MChebyshevShaper
{
    struct State
    {
        double evenMean = 0; // running DC of the even part
    };

    double drive = 1.0;
    double weights[5] = {1, 0, 0, 0, 0}; // w1 .. w5; present when |w| > 1e-8
    double dcCoefficient = 0;            // one-pole coefficient of the DC tracker; see SetSampleRate

    MChebyshevShaper() { SetSampleRate(44100.0); }
    // Cheap when the rate is the one set last (callers set it every block).
    void SetSampleRate(double sampleRate);
    // n samples in place.
    void Process(State& state, float* buffer, int32_t n) const;

private:
    double coefficientRate = -1; // the rate dcCoefficient was computed for
};
