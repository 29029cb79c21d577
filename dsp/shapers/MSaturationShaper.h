#pragma once
// The waveshaper of the saturation module, the sub-bass generator and the equalizer: nine
// curves plus a pass-through, an optional knee below which it is linear, a fold for the two
// folding types and first-order antiderivative anti-aliasing. Set-up picks a per-sample worker
// and a block kernel; the process operations run them over one or many channels.

#include "kernels/saturation/SaturationKernels.h"

#include <cmath>
#include <cstdint>

// The global GUI option "SaturationAntialiasing" (on unless the options file says otherwise).
// The window system fills it when it loads its options; the shaper reads it at every set-up.
bool GetSaturationAntialiasing();
void SetSaturationAntialiasing(bool enabled);

// Owners embed the shaper once per shaping stage and call Setup before processing. The leading
// record fields are those the block kernels read.
struct MSaturationShaper : SaturationShaperRecord
{
    // Per-channel history of the anti-aliased workers; owners keep one per channel, zeroed.
    using State = SaturationHistory;
    using SampleFunction = float (*)(const MSaturationShaper& shaper, State& state, float x);

    static float PassSample(const MSaturationShaper& shaper, State& state, float x);
    static void PassBlock(const SaturationShaperRecord* record, SaturationHistory* history,
                          const float* input, float* output, int32_t count);

    SampleFunction sampleFunction = PassSample;
    SaturationBlockKernel kernel = PassBlock;
    // The kernel keeps no history and neither folds nor bends at a knee: at a mix of zero its
    // output is exactly x + 0, which ProcessChannels then forms without shaping.
    bool plainKernel = false;

    // Below this knee threshold the curve has no knee.
    static constexpr double kKneeThreshold = 1e-8;

    // type: 0 to 8 ("Soft 1" to "Folder 2"), anything else passes the signal through;
    // amount: the knee threshold in 0..1; antiAlias: the caller's request (granted only with the
    // global option on, a type below 7 and no knee). Returns at once when nothing changed
    // (inline: owners set up every block, and it mostly stands).
    void Setup(int32_t newType, double newAmount, bool newNormalize, bool antiAlias)
    {
        const bool decision = antiAlias && newType >= 0 && newType < 7 && newAmount <= kKneeThreshold &&
                              GetSaturationAntialiasing();
        if (newType == type && decision == antiAliased && newNormalize == normalize &&
            std::fabs(double(amount) - double(float(newAmount))) < 1e-10) [[likely]]
            return;
        Configure(newType, newAmount, newNormalize, decision);
    }

    // One buffer (input and output may be the same); mix ramps from mixStart by mixStep.
    void ProcessBlock(State& state, const float* input, float* output, int32_t count, double mixStart,
                      double mixStep);

    // Several channels with one state each (consecutive). Without ramps every channel is brought
    // through the input gain and shaped by the kernel from where it then lies; with ramps
    // mix, gain and bias step per sample, each channel from the start values.
    void ProcessChannels(State* states, const float* const* inputs, float* const* outputs, int32_t count,
                         int32_t channels, bool ramps, double mixStart, double mixStep, double gainStart,
                         double gainStep, double biasStart, double biasStep);

private:
    // Setup's work for a changed shape; decision: the anti-aliasing granted.
    void Configure(int32_t newType, double newAmount, bool newNormalize, bool decision);
    // Ramps: the block kernel shapes the gained input fully and the ramped-mix kernel mixes it
    // in, a piece at a time (no call per sample); mix and bias keep the last values used.
    void ProcessRamped(State& state, const float* input, float* output, int32_t count, double mixStart,
                       double mixStep, double gainStart, double gainStep, double biasStart, double biasStep);
};
