#pragma once

// The automatic equalization of the equalizer module. MTonematcherAnalysis keeps the capture
// analyzer, the source analysis (the spectrum of the material to correct) and the target
// analysis (the spectrum it should come to resemble), each 1024 levels on the logarithmic grid
// from 20 Hz to 20 kHz, and the settings that limit and shape a difference curve.
// MTonematcherEngine adds the matcher: ApplyMatch fits bands of any allowed type to a
// difference curve, ApplyResonanceMatch puts narrow cuts on its highest peaks; both rewrite
// the band equalizer's bands.
//
// THREADS. Fitting runs on the caller's thread without a lock (never the audio thread); the
// bands are then written under the module's processing lock, taken exclusively, so no block
// sees half-written bands (the audio thread only tries that lock). Store runs on the GUI or
// host thread.

#include "modules/equalizer/MFilterMatcher.h"
#include "modules/equalizer/MTonematcherAnalyzer.h"
#include "params/curves/MEnvelope.h"
#include "params/kinds/MRealParameters.h"
#include "params/values/MFrequencyValues.h"
#include "params/values/MIntegerValues.h"

#include <atomic>
#include <cmath>
#include <cstdint>

class MEqualizerProcessor;
class MLock;
struct MStoreContext;

// The matching algorithm: 0 "Default" (every shift tried), 1 "Optimized" (the shift from a
// fast convolution).
class MAdaptionAlgorithmValue : public MTypedValue
{
public:
    static constexpr int32_t kCount = 2;

    // The index of a name ignoring case; 0 for an empty or unknown name.
    static int32_t IndexOfName(const MString& name);
    static MString NameOf(int32_t index);

    int32_t GetIndex() const { return index; }
    // Sets the index (validated); true when it changed.
    bool SetIndex(int32_t i);

    void ReadDefinition(const MXMLItem& item) override;
    const MCharFilter& GetCharacterFilter() const override;
    MString ValueToText() const override { return NameOf(index); }
    bool SetText(const MString& text) override { return SetIndex(IndexOfName(text)); }
    void Clamp() override;
    bool StepCoarse(int32_t count, int32_t shift) override;
    bool StepFine(int32_t count) override { return StepCoarse(count, 0); }
    double ValueToNormalized(double v) const override { return v > 0 ? 1.0 : 0.0; }
    double GetNormalized() const override { return index > 0 ? 1.0 : 0.0; }
    bool SetNormalized(double x) override;
    MString NormalizedToText(double x) const override { return NameOf(FromNormalized(x)); }
    double TextToNormalized(const MString& text) const override { return IndexOfName(text); }
    int32_t GetStepCount() const override { return kCount; }
    MString GetStepText(int32_t i) const override { return NameOf(i); }
    bool Reset() override { return SetIndex(defaultIndex); }
    bool IsDefault() const override { return index == defaultIndex; }

    static int32_t FromNormalized(double x) { return std::rint(2 * x - 0.5) > 0 ? 1 : 0; }

    int32_t index = 0;
    int32_t defaultIndex = 0;
    bool set = false;
};

class MTonematcherAnalysis
{
public:
    static constexpr int32_t kPoints = 1024;

    MTonematcherAnalysis();
    virtual ~MTonematcherAnalysis();
    MTonematcherAnalysis(const MTonematcherAnalysis&) = delete;
    MTonematcherAnalysis& operator=(const MTonematcherAnalysis&) = delete;

    // Stores the rate; from a rate of 1, under the analyzer's lock, hands the averaging and
    // smoothing settings (of the parameters that were set up) to the analyzer and, once a
    // capture has made it, prepares it for the rate (apply: also forget what it collected).
    void SetSampleRate(double rate, bool apply);
    // The averaging and smoothing settings to the analyzer if its lock is free at once (the
    // audio thread's parameter step); false when it was busy.
    bool ApplySettings();
    // The capture flags as a set; starting a capture clears the analyzer, and the first one
    // makes it for the rate (off the audio thread: it allocates and takes the analyzer's lock).
    void SetCapturing(bool on, bool toTarget, bool fromSideChain);
    // The analyzer's current average becomes the source analysis (or the target); false (the
    // analysis unchanged) when nothing has been captured yet or the average is not finite.
    bool TakeCapture(bool toTarget);
    // A capture switch of the panel pressed: with no capture running it starts one into the
    // source (or the target), from the main input or the side-chain; pressed again it ends it
    // and keeps what was collected (false when too little was, the analysis then unchanged).
    // A switch the panel shows disabled does nothing.
    bool PressCaptureSwitch(bool toTarget, bool fromSideChain);

    // What the panel shows: which capture switch may be pressed, whether the target switch
    // shows on, whether the matching commands may run, and which display is visible.
    struct ControlStates
    {
        bool sourceSwitchEnabled = false, targetSwitchEnabled = false, targetSwitchOn = false;
        bool matchEnabled = false;
        bool liveVisible = false, sourceVisible = false, targetVisible = false, targetGraphVisible = false;
    };
    ControlStates GetControlStates() const;

    // The band equalizer's processing switches follow the capture and bypass flags.
    virtual void UpdateProcessingFlags() {}
    virtual void ApplyMatch(float* curve) = 0;
    virtual void ApplyResonanceMatch(float* curve, int32_t n) = 0;
    // The analysis settings and analyses, both directions (the "Tonematcher" item).
    virtual void Store(const MStoreContext& context);

    MRealParameter averaging, smoothness;
    MTonematcherAnalyzer analyzer;
    // The captured source and target curves, kPoints each. Made (all zeros) by the first
    // capture, load, match or editor that asks for them, never on the audio thread: most
    // instances never capture.
    float* SourceAnalysis() { return Analyses(); }
    float* TargetAnalysis() { return Analyses() + kPoints; }
    bool sourceDefined = false;
    bool targetDefined = false;
    MLogValue adaptionFrequencyMin, adaptionFrequencyMax;
    MRealValue spaceInMixLimit;
    bool neverAmplify = false;
    MEnvelope shapingEnvelope; // a transfer curve over 0..1 applied to the curve's magnitude
    MEnvelope targetEnvelope;  // a drawn target over log10 frequency
    // Read by the audio thread on every block.
    std::atomic<bool> capturing{false}, captureFromSideChain{false};
    bool captureToTarget = false, targetDrawn = false, equalizerBypass = false;
    double sampleRate = 0;
    MEqualizerProcessor* equalizer = nullptr;
    MLock* processingLock = nullptr; // the module's; null: bands are written without a lock

private:
    void CopySettings();
    float* Analyses();

    std::atomic<float*> analyses{nullptr}; // owned: the source's points, then the target's
};

class MTonematcherEngine : public MTonematcherAnalysis
{
public:
    static constexpr double kQLimit = 20;
    static constexpr double kUseEdgeValues = double(3.4e38f);

    MTonematcherEngine();

    void UpdateProcessingFlags() override;
    // Shapes curve (fill 0), fits up to MaxAdaptionBars bands and writes them into the band
    // equalizer, disabling the bands left over. Throws MException "Invalid source data.
    // Please perform analysis." with the bands untouched when nothing fits.
    void ApplyMatch(float* curve) override;
    // Shapes curve (fill -1000), finds its highest peaks above -100 dB and writes up to
    // MaxAdaptionBars narrow cuts (Q 10, -18 dB) on them, lowest frequency first.
    void ApplyResonanceMatch(float* curve, int32_t n) override;
    void Store(const MStoreContext& context) override;

    // The panel's two matching commands. Match fits bands that bring the source analysis to
    // the target (the difference target - source, less its mean, so that a louder capture
    // adds no overall gain); Resonances cuts where the source stands above the target. Both
    // throw MException "Invalid source data. Please perform analysis." with the bands
    // untouched while either analysis is missing or a capture runs.
    void MatchAnalyses();
    void MatchResonances();

    // Limits the curve to the adaption range (outside: fill, or the edge values when fill is
    // kUseEdgeValues), lowers it below 0 dB with NeverAmplify and maps magnitudes through the
    // shaping envelope.
    void ShapeDifference(float* curve, float fill);

    bool disablePassNotch = false;
    bool resonancePeakFilters = false;
    MFilterMatcher matcher;
    MInt32Value maxAdaptionBars;
    MAdaptionAlgorithmValue adaptionAlgorithm;

private:
    template <typename Write> void WriteBands(int32_t count, Write write);
};
