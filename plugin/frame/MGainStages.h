#pragma once

// The level stages that processing modules apply to their channel buffers: a gain in dB, a
// volume with a squared law, a stereo volume with panorama and a dry/wet mix.
//
// Each stage takes its level as an MStageValue: a modulated parameter gives one value per
// sample (a float scratch array of n values that the stage may overwrite, on the caller's
// stack), any other one value for the whole block, and a neutral value skips the arithmetic (a
// plain copy, or nothing in place). Inputs and outputs may be the same buffers. No stage
// allocates or locks: they run on the audio thread. MAudioPlugin's ApplyGain, ApplyVolume,
// ApplyVolumePanorama and ApplyDryWet resolve their parameters into MStageValues (rendering the
// modulation curve when there is one) and call these with the processing channel count.

#include <cstdint>

struct MStageValue
{
    float* curve = nullptr; // n per-sample values, or null: value holds for the block
    double value = 0;

    static MStageValue Constant(double v) { return {nullptr, v}; }
    static MStageValue PerSample(float* values) { return {values, 0}; }
};

class MGainStages
{
public:
    // out = in x 10^(dB / 20) x extra.
    static void ApplyGain(const MStageValue& decibels, float** in, float** out, int32_t n, int32_t channels,
                          float extra);
    // out (+)= in x volume².
    static void ApplyVolume(const MStageValue& volume, float** in, float** out, int32_t n, int32_t channels,
                            bool add);
    // Stereo: the panorama (-1 left .. 1 right) moves the attenuated side's signal into the
    // other side; on any other channel count it is ApplyVolume.
    static void ApplyVolumePanorama(const MStageValue& volume, const MStageValue& panorama, float** in,
                                    float** out, int32_t n, int32_t channels, bool add);
    // out holds the wet signal: out = dry x dry gain + out x wet gain (linear, or sine and
    // cosine with equal power); fully wet leaves out as it is.
    static void ApplyDryWet(const MStageValue& mix, float** dry, float** out, int32_t n, int32_t channels,
                            bool equalPower);
};
