#pragma once

// The sub-bass generator: a two-band crossover at "Range" passes the upper band and the dry
// lower band on with their own gains, and from the mono sum of the lower band synthesises
// "Bass" (the band re-shaped), "Sub" (an octave below) and "Sub2" (two octaves below), each
// driven, saturated, given harmonics, low-passed and levelled; their sum, optionally
// high-passed, is added to every channel.
//
// THREADS. ProcessBasicPlugin and ParametersChanged run on the audio thread and neither
// allocates nor locks: the linear-phase filters are rebuilt (without allocating) only when the
// split, the slope or the rate moved. They are made only for "Linear-phase" on (most instances
// never use them): by Reset, or by ParametersChanged off the audio thread; switched on from
// the audio thread before they exist, the crossover stays minimum-phase until the interface's
// latency check (its timer) has made them. Reset runs at set-up under the plug-in's locks.
// Inputs and outputs may be the same buffers.

#include "dsp/crossovers/MIIRCrossover.h"
#include "dsp/crossovers/MLinearPhaseCrossover.h"
#include "modules/lowhaven/LowhavenVoices.h"
#include "modules/shared/MBlockGlide.h"
#include "params/kinds/MFrequencyParameters.h"
#include "params/kinds/MGainParameters.h"
#include "params/kinds/MRangeFrequencyParameter.h"
#include "params/kinds/MRealParameters.h"
#include "params/kinds/MSteppedParameters.h"
#include "plugin/MAudioPlugin.h"

#include <atomic>
#include <memory>
#include <vector>

class LowhavenModule : public MAudioPlugin
{
public:
    explicit LowhavenModule(const MInstanceDescriptor& descriptor);
    ~LowhavenModule() override;

    // The registry's factory for "Lowhaven".
    static MAudioPlugin* Create(const MInstanceDescriptor& descriptor);
    // Makes the modular host build this module for the type name "Lowhaven".
    static void Register();

    void ParametersChanged() override;
    void ProcessBasicPlugin(float** inputs, float** outputs, int32_t frames) override;
    int32_t GetLatency() const override;
    // The timer's latency check: first makes the linear-phase filters the audio thread asked for.
    bool CanUpdateLatency() override;
    int32_t GetTailSize() const override { return 1024; }
    void Reset() override;
    // The wet's glide stands at its target; the voices start afresh.
    void Settle() override;

    // The split in Hz that "Range" and "Range to 20kHz" give (before the Nyquist limit).
    double SplitFrequency() const;
    // The split in use (limited to 0.499 of the rate), also the base of the tone frequencies.
    double GetSplit() const { return split; }
    bool LinearPhaseActive() const { return linearActive; }
    // The FIR length for a rate: rint(0.17067 fs) rounded to the nearest power of two (a tie
    // takes the lower one); lengths below 3 stay.
    static int32_t LinearPhaseLength(double sampleRate);
    // How many times the linear-phase filters were designed (the costly part of reconfiguring).
    int32_t GetLinearPhaseBuildCount() const { return firBuilds; }

    MDecibelParameter gainIn, gainOut;
    MSquareGainRampParameter highBand, dry, wet;
    MFrequencyMinTextLog10Parameter wetHighPass;
    MBoolParameter crossoverPanel;
    MRangeFrequencyParameter range;
    MListParameter separation;
    MSwitchParameter linearPhase, soloBass, range20kHz;
    MBoolParameter bassEnabled;
    MPercentParameter bassLevel, bassTone, bassSaturation;
    MBoolParameter subEnabled;
    MPercentParameter subLevel, subTone, subSaturation;
    MBoolParameter sub2Enabled;
    MPercentParameter sub2Level, sub2Tone, sub2Saturation;

private:
    // Longest chunk processed at once; longer blocks are cut (the work buffers are members).
    static constexpr int32_t kChunk = kMaxProcessingFrames;

    double Rate() const;
    void ClearStates();
    // The voices' filters, dividers and amps back to silence, their levels without a ramp.
    void ResetVoices();
    void ProcessChunk(float** inputs, float** outputs, int32_t n);
    // The bands into the outputs (upper band plus dry lower band) and, unless the voices are
    // silent, the mono lower band into bassSum.
    void SplitChannels(float** outputs, int32_t n, bool voicesSilent);
    // The lower band of `pair` channels (from `first`) into lows, and unless solo the upper band
    // over the channels x.
    void SplitPair(float** x, int32_t first, int32_t pair, float* const* lows, int32_t n, bool solo);
    void SynthesizeVoices(int32_t n);
    void SetupBank(MBiquad* bank, double frequency);
    // The latency changed since it was last reported: the interface re-checks and reports it.
    void ReportLatencyChange();
    void FlagLatencyCheck();
    // The engine for "Linear-phase" and the slope; makes the filters when they are missing or
    // stale, unless that would allocate on the audio thread (then the timer makes them).
    void UpdateLinearPhase();

    // One channel's crossover memories: the filter network's and both FFT filters'.
    struct Channel
    {
        MBandSplitState iir;
        MFFTFilterChannel fir[2];
    };
    void FilterBand(int32_t band, Channel& channel, const float* input, float* output, int32_t n);
    void ResetLinear(Channel& channel);
    // The filter network for the current split, slope and rate, when one of them moved.
    void DesignCrossover();
    void BuildLinearPhase();

    MIIRCrossover crossover;
    MLinearPhaseCrossover linearCrossover;
    std::vector<std::unique_ptr<Channel>> channels;
    double split = 0;
    int32_t firBuilds = 0;
    // Switched on from the audio thread before the filters existed for the rate.
    std::atomic<bool> firDue{false};
    bool linearActive = false;
    bool usedLinear = false; // the engine of the last block
    // What the filter network and the linear-phase filters were last designed for.
    double designSplit = -1, designRate = -1;
    int32_t designSlope = -1;
    double firSplit = -1, firRate = -1;
    int32_t firSlope = -1;
    int32_t reportedLatency = 0;

    bool highPassActive = false;
    MBiquad highPass;
    MBiquadState highPassState;
    MDCBlocker subOffset; // the sub voices' input without its DC offset
    MOctaveDivider subDivider, sub2Divider;
    MBiquad subBank[2], sub2Bank[2];
    MBiquadState subBankState[2], sub2BankState[2];
    LowhavenVoice bassVoice, subVoice, sub2Voice;
    LowhavenCachedExp bassToneFactor, subToneFactor, sub2ToneFactor; // 2^tone

    // The three work buffers of a chunk: the bass sum, the band, the synthesis sum. Every
    // chunk writes what it reads, so they are left uncleared: a block touches only its frames.
    std::unique_ptr<float[]> bassSum, work, synthesis;
    // Wet ramp of the current block.
    double wetStart = 0, wetDelta = 0;
    MBlockGlide wetGlide;
    bool wetChanged = false;
    bool voicesIdle = false; // skipped at a wet of zero since their last run
};
