#pragma once

// The sub-bass module's synthesis parts: the octave divider, the harmonic polynomial and the
// voice (drive, amp, harmonics, tone low-pass, level). Audio thread: nothing allocates, and
// everything works in place on the caller's buffer.

#include "dsp/filters/MBiquad.h"
#include "dsp/shapers/MSaturationShaper.h"

#include <cmath>
#include <cstdint>

// Halves the frequency of a band-limited signal: the sign flips at the first sample above
// +1e-8 after one below -1e-8 (an upward zero crossing with a dead band), so every other cycle
// comes out inverted. The state carries over block edges.
struct MOctaveDivider
{
    float sign = 1.0f;
    bool armed = false;

    void Process(float* buffer, int32_t n);
    void Reset()
    {
        sign = 1.0f;
        armed = false;
    }
};

// Takes a DC offset out of the signal the divider reads: the divider flips at zero crossings,
// and an offset moves them (a large one removes them), though the module's output carries no
// DC. A first-order high-pass at kCorner Hz: at the lowest bass notes (30 Hz) it leaves the
// level within 0.05 dB.
struct MDCBlocker
{
    static constexpr double kCorner = 3.0;

    double pole = 0;
    double x1 = 0, y1 = 0;

    void SetRate(double rate) { pole = rate > 0 ? std::exp(-2 * M_PI * kCorner / rate) : 0.0; }
    void Process(float* buffer, int32_t n);
    void Reset() { x1 = y1 = 0; }
};

// c0 scales the input (u = c0 x); y = c1 u + c2 2 v^2 + c3 (4 v^3 - 3 v) with v = u clamped to
// -1..1. Terms whose coefficient is within 1e-8 of zero are left out from the top: mode 3 keeps
// all, mode 2 drops c3, mode 1 is the plain product c1 c0, mode 0 clears.
struct MHarmonicCoefficients
{
    double c0 = 1, c1 = 1, c2 = 0, c3 = 0;
};
int32_t HarmonicPolynomialMode(const MHarmonicCoefficients& c);
void ApplyHarmonicPolynomial(const MHarmonicCoefficients& c, float* buffer, int32_t n);

// One synthesised voice: the amp, the tone low-pass and their states.
// exp(x), taken again only when x moved: the per-block levels and tones mostly hold still.
struct LowhavenCachedExp
{
    double argument = 0, value = 1;
    double operator()(double x)
    {
        if (x != argument)
        {
            value = std::exp(x);
            argument = x;
        }
        return value;
    }
};

struct LowhavenVoice
{
    LowhavenVoice();
    void Reset();

    MSaturationShaper shaper;
    MSaturationShaper::State shaperState;
    MBiquad lowPass;
    MBiquadState lowPassState;
    LowhavenCachedExp drive;
};

// The block ramps a voice needs from its caller: the level's current and last applied value
// (the last one is moved to the current), and the wet gain's start, its change over the whole
// block and whether it moved.
struct LowhavenVoiceInput
{
    double level = 0;
    double* appliedLevel = nullptr;
    bool wetChanged = false;
    double wetStart = 0, wetDelta = 0;
    double saturation = 0; // -1 .. 1
    double sampleRate = 0;
    double toneFrequency = 0; // Hz, limited to 0.499 of the rate
};

// Drive 10^level, the amp (sine curve, mix min(saturation + 1, 1)), harmonics above saturation
// 0, the tone low-pass, then the output gain sqrt(level) x wet; in place.
void SynthesizeVoice(LowhavenVoice& voice, float* buffer, int32_t n, const LowhavenVoiceInput& input);
