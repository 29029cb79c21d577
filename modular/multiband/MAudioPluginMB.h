#pragma once

// MAudioPluginMB: the plug-in under the multiband modules. It splits its input into up to as
// many bands as it has band plug-ins, runs one complete plug-in per band, mixes each band's
// dry signal back by the dry/wet settings, sums the bands and runs an optional master plug-in
// over the sum. It owns the crossover, per-band gain, panorama, mute and bypass parameters and
// the latency compensation between bands.
//
// HOW A MODULE SUPPLIES ITS BANDS. A derived class, in its constructor:
//   1. may change the configuration (featuresA, featuresB, defaultBandCount, the options,
//      tempGainReversal, masterPrefix);
//   2. appends its band plug-ins to `bandPlugins` (one instance of the single-band module
//      per possible band; at most kMaxBands) and optionally sets `masterPlugin`;
//   3. calls Initialize(), which creates the parameters (CreateParameters attaches the band
//      and master plug-ins as children) and builds the host parameter table.
// The derived class overrides nothing of the processing: each band plug-in's own
// ProcessBasicPlugin is the band's DSP. Destruction deletes the children.
//
// THREADS. ProcessBasicPlugin, PreProcess and ProcessBypassed run on the audio thread with
// the frame's locks held shared; they never allocate once Setup_Locked has sized the work
// buffers, except for the one crossover rebuild a crossover-parameter change asks for (the
// spectral kinds size their engines there). ReInitializeCrossover takes the state lock
// exclusively (re-entrant for the audio thread that already holds it shared). Store runs
// under the frame's store transaction.

#include "params/kinds/MPanParameter.h"
#include "modular/multiband/MBandDelayArray.h"
#include "modular/multiband/MSplitFrequencyParameter.h"
#include "modular/multiband/MSplitPoints.h"
#include "params/kinds/MGainParameters.h"
#include "params/values/MPercentValues.h"
#include "params/kinds/MSteppedParameters.h"
#include "params/kinds/MTimeParameters.h"
#include "plugin/MAudioPlugin.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

class MMultibandCrossover;
class MXMLItem;

// The per-block gains handed to the band input and output steps.
struct MBandBlockGains
{
    double inputStart = 1, inputEnd = 1;
    float wetStart = 1, wetStep = 0, wetEnd = 1;
    float dryStart = 0, dryStep = 0;
    bool wetChanging = false, dryChanging = false;
};

// The value the audio path used last: a block ramps from it to the current value when they
// differ by 1e-10 or more.
struct MSmoothedValue
{
    double last = 0;
    // from/to of this block; true when it moved (last becomes current).
    bool Next(double current, double& from, double& to)
    {
        to = current;
        if (!(current - last >= 1e-10 || last - current >= 1e-10))
        {
            from = current;
            return false;
        }
        from = last;
        last = current;
        return true;
    }
};

class MAudioPluginMB : public MAudioPlugin
{
public:
    // featuresA
    enum : uint8_t
    {
        NoBandSection = 1 << 0,
        HasDryWet = 1 << 3,
        HasDryWet2 = 1 << 4,
        HasInputGain = 1 << 5,
        HasOutputGain = 1 << 6,
        HasTempGain = 1 << 7,
    };
    // featuresB
    enum : uint8_t
    {
        DryWetInputGainDefault = 1 << 1,
        DryWetOutputGainDefault = 1 << 2,
        BandLatencyCompensation = 1 << 3,
        MasterSwitchStored = 1 << 6,
    };
    enum CrossoverKind : int32_t
    {
        KindAnalog = 0,
        KindAnalogLP = 1,
        KindLinearPhase = 2,
        KindHybrid = 3,
        KindLevel = 4,
        KindPanorama = 5,
        KindMidSide = 6,
        KindParallel = 7,
        KindSpectrum = 8,
        KindTonalTransient = 9,
        KindSerial = 10,
    };
    static constexpr int32_t kMaxBands = 9; // band numbers in row names are single digits
    static const char* const kCrossoverTypeNames[14];
    static const char* const kCrossoverSlopeNames[8];

    explicit MAudioPluginMB(const MInstanceDescriptor& descriptor);
    ~MAudioPluginMB() override;

    // --- plug-in operations ---
    void Destroy() override;
    int32_t Store(MStoreContext& context) override;
    void Setup_Locked() override;
    void ProcessBasicPlugin(float** inputs, float** outputs, int32_t frames) override;
    int32_t GetLatency() const override;
    // The latency the bands in use add (the largest, or the sum with "Serial"), bypassed bands
    // counted as 0: what the compensation aligns to.
    int32_t GetBandLatency() const;
    int32_t GetTailSize() const override;
    void CreateParameters() override;
    void CreateParameterList() override;
    bool CanSleep() override;
    int32_t GetSleepTail() const override;
    void UpdateMaxBlockSize() override;
    void ProcessBypassed(float* channel, int32_t frames, bool dry) override;
    // The per-block preparation: band latency compensation and the side-chain flag.
    void PreProcess(float** inputs, float** outputs, int32_t frames) override;
    void CancelLatencyCheck() override;
    // A due MIDI event goes to the bands whose channel mask has its channel.
    void ProcessMIDIEvent(const MMIDIMessage& message) override;

    // --- multiband operations ---
    void PrepareBlock();
    void InitMultiBandLatencyCompensation();
    // Rows of band plug-ins beyond the band count are inactive.
    bool IsParameterRowActive(int32_t row) const;
    // After an edit of a row (host, host queue or editor): with "Link" on, or Alt held over the
    // shown editor, the same row of every other band in use takes the value by the same road.
    // No allocation: the host roads may be the audio thread.
    void OnParameterEdited(int32_t row, double value, MEditRoad road, int32_t offset) override;
    // The gain curves of a block with the dry share taken as gain 1.
    void ReportBandGainCurve(float* const* curves, int32_t channels, int32_t length) const;
    float GetInputGain() const;
    float GetOutputGain() const;
    // Locked rebuild of the crossover from the "Crossover type" parameter. Without wait (the
    // audio thread) a busy state lock leaves the request raised for the next block.
    void ReInitializeCrossover(bool reset, bool wait = true);
    // Builds the crossover for kind 0..10 (the state lock held).
    void SetupCrossover(int32_t type, bool reset);
    // Default split frequencies and band parameters for a band count.
    void SetDefaultBandLayout(int32_t count);
    void SetBandCount(int32_t count);
    void StoreBands(MStoreContext& context);
    // The plug-in, the master and every band plug-in.
    void CollectPlugins(std::vector<MAudioPlugin*>& list);

    int32_t GetBandCount() const { return bandCount; }
    int32_t GetBandPluginCount() const { return int32_t(bandPlugins.size()); }
    int32_t GetCrossoverKind() const { return kindInUse; }
    int32_t GetCrossoverLatency() const { return crossoverLatency; }
    bool HasBandSection() const { return !(featuresA & NoBandSection); }
    bool IsMasterOn() const { return masterPlugin && (!(featuresB & MasterSwitchStored) || masterEnabled); }
    // Split value j as a frequency (clamped to 20 Hz .. 20 kHz) and as a position 0..1.
    double GetSplitFrequency(int32_t j) const;
    double GetSplitPosition(int32_t j) const;
    bool IsReinitializationRequested() const { return reinitRequest.load(); }
    // Bit c: MIDI channel c + 1 reaches band b. Channel b + 1 reaches band b only, channels above
    // the number of band plug-ins reach every band; one band takes every channel.
    uint32_t GetBandMIDIMask(int32_t band) const { return m_midiMasks[band]; }

    // --- configuration (set by the derived class before Initialize) ---
    int32_t defaultBandCount = 3;
    uint8_t featuresA = HasDryWet | HasInputGain | HasOutputGain;
    uint8_t featuresB = 1 | MasterSwitchStored;
    // Options the editor may switch while blocks run.
    std::atomic<bool> dryWetAffectsInputGain{true}, dryWetAffectsInputPan{true};
    std::atomic<bool> mbDryWetAffectsInputGain{false}, mbDryWetAffectsOutputGain{true};
    std::atomic<bool> filterSideChain{true};
    std::atomic<bool> masterEnabled{true};
    double tempGainReversal = 1.0;
    MString masterPrefix;

    // --- parameters ---
    MPercentParameter dryWet, dryWet2;
    MDecibelParameter inputGain, outputGain, tempGain;
    MListParameter crossoverType, crossoverSlope;
    MPercentParameter levelSlope;
    MSquareGainParameter levelValue;
    MDecibelParameter crossoverTone;
    MPercentParameter crossoverSmoothing;
    MTimeValueParameter transientRelease, transientResolution;
    MPercentParameter spectralResolution;
    std::vector<std::unique_ptr<MDecibelParameter>> bandGains;
    std::vector<std::unique_ptr<MPanParameter>> bandPans;
    std::vector<std::unique_ptr<MSwitchParameter>> bandMutes, bandBypasses;
    std::vector<std::unique_ptr<MLockedSplitFrequencyParameter>> splits;
    // What the split parameters show for kinds that do not split by frequency.
    MSquareGainValue levelDisplay;
    MPercentValue fractionDisplay;
    MPanValue positionDisplay;

    // --- bands ---
    std::vector<std::unique_ptr<MAudioPlugin>> bandPlugins;
    std::unique_ptr<MAudioPlugin> masterPlugin;
    std::unique_ptr<MXMLItem> bandDefaultSettings;
    std::atomic<bool> bandLink{false};
    std::atomic<bool> dryWet0{false}, dryWet100{false}, dryWet20{false}, dryWet2100{false};
    bool collapsedBandEditor = false, collapsedMultiBandMeters = true;
    // Set when the bands need the side-chain input this block.
    bool sideChainNeeded = false;
    MBandDelayArray bandAlignmentDelays, bandDryDelays;

protected:
    // The band count in use (1 .. band plug-ins); the editor may change it while blocks run.
    std::atomic<int32_t> bandCount{1};
    int32_t kindInUse = 0;
    int32_t crossoverLatency = 0;
    std::atomic<bool> reinitRequest{false};
    std::atomic<int32_t> linkGuard{0};
    std::unique_ptr<MMultibandCrossover> crossover;

private:
    friend class MMultibandCrossover;
    void OnCrossoverTypeChanged(MEventPayload*);
    void OnLevelSlopeChanged(MEventPayload*);
    void OnCrossoverParameterChanged(MEventPayload*);
    void OnSpectralResolutionChanged(MEventPayload*);
    void ResizeBandParameters(int32_t count);
    void UpdateSplitDelegates();
    void SizeWorkBuffers();
    MBandBlockGains PrepareBlockGains(int32_t n);
    void PrepareBandInput(const MBandBlockGains& gains, int32_t band, float** source, float** bandInput,
                          int32_t n, const float* levelCurve);
    void ProcessBandOutput(const MBandBlockGains& gains, int32_t band, float** bandInput, float** bandOutput,
                           float** sum, int32_t n);
    void ProcessChunk(float** inputs, float** outputs, int32_t n);
    void ApplyOutputGain(const MBandBlockGains& gains, float** buffers, int32_t n);
    void ApplyBandPanorama(const MBandBlockGains& gains, int32_t band, float** bandInput, int32_t n);

    int32_t m_reportedLatency = 0; // GetLatency when the interface last heard of it
    MSmoothedValue m_inputGain, m_outputGain, m_tempGain, m_dryWet, m_dryWet2, m_levelValue;
    std::vector<MSmoothedValue> m_bandGain, m_bandPan;
    double m_outputStart = 1, m_outputEnd = 1;
    // Work buffers, sized by set-up: band input (I buses), band output and sum (O buses) of
    // chunk frames per channel, the level curve and the delayed dry scratch.
    MArray<float, 0, true> m_work;
    int32_t m_workFrames = 0, m_workStride = 0, m_workInputs = 0, m_workOutputs = 0;
    float* m_levelCurve = nullptr;
    float* m_dryScratch = nullptr;
    float* m_bandInput = nullptr;
    float* m_bandOutput = nullptr;
    float* m_sum = nullptr;
    MSplitPoints m_levelSplit;
    const MRealValue* m_splitDisplay = nullptr;
    int32_t m_builtBands = 1;       // the band count the crossover objects were built for
    int32_t m_blockBands = 1;       // the band count of the current block
    float** m_hostInputs = nullptr; // of the current block
    std::atomic<uint32_t> m_midiMasks[kMaxBands] = {};
};
