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
    // Inline and cheap when the rate is the one set last (callers set it every block).
    void SetSampleRate(double sampleRate)
    {
        if (sampleRate != coefficientRate)
            ChangeSampleRate(sampleRate);
    }
    // n samples in place.
    void Process(State& state, float* buffer, int32_t n) const;
    // True when Process would leave every sample as it is: only the first harmonic, at a weight
    // times drive of exactly 1 (a signalling NaN aside, which it would have quieted).
    bool LeavesUnchanged() const { return Highest() == 1 && float(drive * weights[0]) == 1.0f; }
    // A weight counts from above 1e-8 in size.
    static bool Present(double w) { return w > 1e-8 || w < -1e-8; }

private:
    void ChangeSampleRate(double sampleRate);
    // The highest harmonic present (1 .. 5), 0 when none is.
    int32_t Highest() const
    {
        for (int32_t k = 5; k >= 1; --k)
            if (Present(weights[k - 1]))
                return k;
        return 0;
    }
    // Process with a harmonic above the first (highest: the highest present, 2 .. 5).
    void ProcessHarmonics(State& state, float* buffer, int32_t n, int32_t highest) const;

    double coefficientRate = -1; // the rate dcCoefficient was computed for
};
