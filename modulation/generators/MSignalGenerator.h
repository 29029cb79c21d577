#pragma once
// MSignalGenerator: one period of a periodic control shape as a wavetable of 8192 floats,
// normally -1..1, for the modulators, the envelope's tremolo and the generator editors.
//
// Mode Normal mixes a morph between two built-in wave shapes (MGeneratorShapes.h) with a
// drawn curve (Envelope), a step sequence and a custom shape, then puts the result through the
// shape operations (phase, skew, full skew, halve, added harmonics, transformation, smoothing),
// normalisation, the amplitude transformation and post-processing. Mode Harmonics sums up to
// 256 sine harmonics whose magnitudes and phases the harmonics generator computes from a few
// settings, optionally blended with the analysis of a recorded tone.
//
// Every value that shapes the table exists twice: the edited copy, which settings, parameters
// and editors write, and the rendering copy, which Render reads. CommitSettings copies the one
// into the other; a render then shows the change.
//
// The table: entries -1 .. 8193 are readable; after every render the guards repeat entries
// 8191, 0 and 1 (Interpolate10 on, a periodic shape) or entry 0 and twice entry 8191.
//
// Threads: rendering, harmonics generation and the analyses hold the generator lock
// exclusively; a reader of the table on another thread holds it shared (the audio thread only
// tries and keeps its last value when it cannot have it). The audio thread renders through
// TryRender, which never waits and never allocates: the scratch, the FFT work buffer, the
// smoothing convolver and the curves' segment lists belong to the generator and are sized when
// it is made (CommitSettings makes room for curves that grew). Settings are written on the
// owner's thread; the flags that the audio thread reads are atomic.
//
// Values that come from outside pass through the Sanitize operations (the ranges of their
// parameters; a value that is not finite takes its reset value); rendering applies them to the
// copy it reads as well, so no stored value can move a read or a write outside a table.

#include "audio/sample/MAudioSample.h"
#include "core/events/MEvent.h"
#include "core/text/MString.h"
#include "core/threads/MReadWriteLock.h"
#include "dsp/spectral/MFFTConvolver.h"
#include "kernels/oscillators/OscillatorKernels.h"
#include "params/curves/MEnvelope.h"
#include "params/curves/MEnvelopeSegments.h"
#include "plugin/presets/MPresetClient.h"

#include <atomic>
#include <cstdint>
#include <memory>

class MGeneratorParameters;
class MPresetManager;
class MXMLItem;
struct MShapeFFTWork;
struct MStoreContext;

inline constexpr int32_t kGeneratorHarmonics = 256;
inline constexpr int32_t kGeneratorSteps = 32;
inline constexpr int32_t kGeneratorAddedHarmonics = 7; // harmonics 2 to 8

// The values of a generator that shape its table in mode Normal (one of the two copies).
struct MGeneratorShapeBlock
{
    MGeneratorShapeBlock() { Reset(); }
    void Reset();
    // Limits every value to its parameter's range; a value that is not finite takes its reset
    // value. The shape selector keeps its position within 0..15.
    void Sanitize();

    double value;         // shape selector 0..15: the morph between wave shapes int(value) and the next
    double EnvelopeDepth; // mix amounts 0..1 of the drawn curve, the steps and the custom shape
    double StepDepth;
    double Smoothness; // 0..1
    double Depth;
    double Phase; // shape operations, -1..1 each
    double Skew;
    double FullSkew;
    double Halve;
    double HarmonicAmplitudes[kGeneratorAddedHarmonics]; // -1..1
    double HarmonicPhases[kGeneratorAddedHarmonics];     // in periods
    double Steps[kGeneratorSteps];                       // -1..1
    uint8_t PostEnable;
    uint8_t PostWrap;
    double PostScale; // 0..10
    double PostAdd;   // -1..1
};

// The harmonic tables and the harmonics generator's settings (one of the two copies).
struct MGeneratorHarmonicsBlock
{
    MGeneratorHarmonicsBlock() { Reset(); }
    void Reset();
    // As MGeneratorShapeBlock::Sanitize; table entries that are not finite become 0, magnitudes
    // are limited to 0..1.
    void Sanitize();

    float Magnitudes[kGeneratorHarmonics]; // harmonic k + 1 at k; amplitude = magnitude^2
    float Phases[kGeneratorHarmonics];     // in periods
    double Harmonicity;                    // -1..1
    double Slope;                          // -1..1
    double Fullness;                       // 0..1
    double FundamentalMinimum;             // 0..1
    double SampleRatio;                    // 0..1: the share of the sample analysis
    struct
    {
        double Sharpen; // -1..1
        double Noise;   // 0..1 each
        double Clean;
        double Compress;
        double Harmonize;
    } PostProcess;
};

class MSignalGenerator : public MEventTarget, public MPresetClient
{
public:
    static constexpr int32_t kSize = kWavetableSize;
    // The longest period that sample analysis cuts out (samples); a longer one ends the
    // averaging.
    static constexpr int32_t kMaxAnalysisPeriod = 16384;

    enum : int32_t
    {
        Normal = 0,
        Harmonics = 1,
    };

    MSignalGenerator();
    ~MSignalGenerator() override;
    MSignalGenerator(const MSignalGenerator&) = delete;
    MSignalGenerator& operator=(const MSignalGenerator&) = delete;

    // Every setting to its reset value in both copies (Normalize, Invert, Interpolate10,
    // Assignable, InterpolateShapeChanges, SampleFilePath and the analysis message stay);
    // with render, commits and renders.
    void ResetSettings(bool render);
    // The default drawn shape: (0, 0), (0.25, 1), (0.75, -1), (1, 0), Y range -1..1.
    static void ResetEnvelope(MEnvelope& envelope);
    // The edited copy into the rendering copy (both blocks), sanitised on the way.
    void CommitSettings();
    // Renders the rendering copy into the table, waiting for the lock.
    void Render();
    // The same from the audio thread: false, with nothing done, when the lock is busy.
    bool TryRender();
    // The edited copy into buffer (8192 floats), under the lock; no guards, no event.
    void RenderInto(float* buffer);
    // Mode Normal's rendering of a block into out (8192 floats); writes the sanitised values
    // back into the block. Needs the lock (or a generator under construction).
    void RenderShape(MGeneratorShapeBlock& block, float* out);
    // The step sequence with its values scaled by depth into out (8192 floats).
    void RenderSteps(const MGeneratorShapeBlock& block, float* out, double depth) const;

    // The sample's first channel, brought to 8192 points in place (windowed sinc), becomes the
    // custom shape (scaled down to a peak of 1 when louder); throws "The specified sample is
    // empty." for an empty sample.
    void SetShapeFromSample(MAudioSample& sample);
    void ClearCustomSample();

    // Harmonics (MSignalGeneratorHarmonics.cpp).
    void GenerateHarmonics(MGeneratorHarmonicsBlock& block);
    void SynthesizeHarmonics(float* out, const MGeneratorHarmonicsBlock& block);
    // Analyses one period (8192 floats) into 256 magnitudes and phases, then switches to mode
    // Harmonics with all 256 harmonics, commits and renders.
    void AnalyzeHarmonics(const float* table, float* magnitudes, float* phases);
    void ConvertToHarmonics();
    // Moves the edited copy's harmonics-generator settings by amount (0..1; from 1 on, new
    // settings and a new seed) with draws from the process-wide random source.
    void Randomize(double amount);
    // Mode Harmonics only: full randomisation, generation into the edited copy and a commit.
    void Randomize();

    // Pitch analysis of the analysis source (MSignalGeneratorPitch.cpp).
    void AnalyzeSamplePitch();

    void OnPresetRandomized() override;

    // Settings (MSignalGeneratorSettings.cpp). Store saves into the context's item or loads
    // from it (the context's Save bit). A load starts from the reset values, applies what the
    // item holds, then commits and renders; one that throws leaves the generator as it was.
    void Store(const MStoreContext& context);
    // The shape operations ("Operations") and the custom sample ("CustomSample") alone; also
    // the whole of the advanced-settings presets.
    void StoreShape(const MStoreContext& context);
    // The harmonic tables ("Count", "Magnitudes", "Phases"; older "X"/"Y" keys are read).
    void StoreHarmonics(const MStoreContext& context);
    // The harmonics generator's settings, seed, sample analysis and post-processing; also the
    // whole of the harmonics generator window's presets.
    void StoreSampleAnalysis(const MStoreContext& context);
    bool SavePreset(MXMLItem& preset, int32_t index, MParameterView* parent, bool quiet,
                    const MString& name) override;
    bool LoadPreset(MXMLItem& tree, MParameterView* control) override;
    // A harmonics generator window preset: StoreSampleAnalysis in load mode, then the file
    // named by SampleFilePath into sample (emptied when the path is empty). A path that is no
    // regular file, a file above kMaxSampleFileBytes or one no reader takes leaves the sample
    // empty and its reason in error; the rest of the preset stays applied. True when the
    // sample loaded (or the path was empty).
    bool LoadSampleAnalysisPreset(MXMLItem& preset, MAudioSample& sample, MString& error);
    // The file named by SampleFilePath into sample, with the checks and messages above: what
    // a preset load and the harmonics window's reload of a stored path share.
    bool LoadSampleFile(MAudioSample& sample, MString& error) const;
    static constexpr int64_t kMaxSampleFileBytes = int64_t(256) << 20;

    // Whether editors draw the current position; one value for all generators, written by
    // every settings load.
    static inline std::atomic<bool> ShowHighlightPosition{true};

    // Sanitises both copies and the parts that exist once (custom shape and tables included),
    // under the lock: for loads, which may bring anything.
    void SanitizeSettings();

    const float* GetTable() const { return m_table; }
    const WavetableRef* GetTableRef() const { return &m_tableRef; }
    MReadWriteLock& GetLock() { return m_ownLock; }
    MPresetManager& GetPresetManager() { return *m_presets; }

    // Raised once per drain of the event queue however many changes came before it (posted
    // to the global queue only while a handler listens).
    void PostChangeEvent();

    // --- settings (public for the parameter bindings and the editors) ---
    uint8_t Normalize = 1;
    uint8_t Invert = 0;
    MEnvelope Envelope;       // X 0..1, Y -1..1
    uint8_t customSample = 0; // the custom shape is in use
    float customShape[kSize] = {};
    int32_t StepItemCount = 8;               // 1..32
    int32_t StepTypes[kGeneratorSteps] = {}; // 0..36, step shapes
    uint8_t StepBaseLowest = 1;
    int32_t StepQuantization = 1; // stored, not rendered
    double Fundamental = 1.0;     // level of the shape under added harmonics
    uint8_t TransformEnable = 0;
    uint8_t AmplitudeTransformEnable = 0;
    MEnvelope Transform;          // X and Y 0..1: output phase to read phase
    MEnvelope AmplitudeTransform; // X and Y -1..1: value to value
    MGeneratorShapeBlock shape;   // rendering copy
    MGeneratorShapeBlock edited;  // edited copy

    int32_t Count = 32; // harmonics that synthesis sums, 1..256
    uint64_t Seed = 0;  // the harmonics generator's seed
    double SamplePosition = 0.2;
    double SampleAveraging = 1.0;
    int32_t DetectionMode = 2; // 0 "Quick", 1 "Accurate by detection", 2 "Accurate by pitch"
    MString SampleFilePath;
    uint8_t SampleAvailable = 0;
    MAudioSample analysisSource; // channel 0 is analysed
    MAudioSample averagedPeriod; // one channel of 8192 points
    float SampleMagnitudes[kGeneratorHarmonics] = {};
    float SamplePhases[kGeneratorHarmonics] = {};
    MString analysisMessage;
    MGeneratorHarmonicsBlock harmonics;       // rendering copy
    MGeneratorHarmonicsBlock editedHarmonics; // edited copy

    int32_t Mode = Normal;
    uint8_t InterpolateShapeChanges = 1;           // stored, not rendered
    MGeneratorParameters* parameterLink = nullptr; // the parameter set that exposes this generator
    std::atomic<double> currentPosition{-1.0};
    uint8_t Interpolate10 = 1; // periodic: the guards wrap around
    uint8_t Assignable = 1;
    std::atomic<bool> pendingChange{false};       // render before the next read
    std::atomic<bool> regenerateHarmonics{false}; // the next Harmonics render generates first
    double xScale = 1.0, yScale = 1.0;
    double valueScale = 1.0, indexScale = double(kSize);

    // Events of single settings, raised by whoever changes a setting behind its parameter's
    // back (editors, loads); the parameter set refreshes the bound parameter.
    enum SettingEvent : int32_t
    {
        EventShape, // the shape selector
        EventEnvelopeDepth,
        EventStepDepth,
        EventSmoothness,
        EventPhase,
        EventSkew,
        EventFullSkew,
        EventHalve,
        EventInvert,
        EventDepth, // of the custom sample
        EventPostScale,
        EventPostAdd,
        EventHarmonicity,
        EventSlope,
        EventFullness,
        EventFundamentalMinimum,
        EventSampleRatio,
        EventSharpen,
        EventNoise,
        EventClean,
        EventCompress,
        EventHarmonize,
        kSettingEvents,
    };
    // Events of the indexed tables; the payload's value is the changed index.
    enum TableEvent : int32_t
    {
        EventStepValues,
        EventStepTypes,
        EventShapeHarmonicLevels,
        EventShapeHarmonicPhases,
        EventHarmonicLevels, // the harmonic tables' magnitudes
        EventHarmonicPhases,
        kTableEvents,
    };
    // What the parameter set forwards its parameters' change events to, one per group.
    enum ParameterEvent : int32_t
    {
        EventFixedParameters,
        EventShapeParameters,
        EventGeneratorParameters,
        EventTableParameters,
        kParameterEvents,
    };
    MBareEvent settingEvents[kSettingEvents];
    MValueEvent tableEvents[kTableEvents];
    MBareEvent parameterEvents[kParameterEvents];
    MBareEvent changeEvent;
    MBareEvent renderedEvent;

    // A setting changed through a parameter: render before the next read (generating the
    // harmonic tables first with regenerate) and tell the listeners once. Without wait (the
    // audio thread) the event lock is only tried.
    void MarkChanged(bool regenerate, bool wait);

private:
    // ResetSettings without freeing the analysis samples or rendering.
    void ResetValues();
    void StoreSettings(const MStoreContext& context);
    void ResetOnceParts();
    void SanitizeOnceParts();
    // The render itself, lock held.
    void Render_Locked();
    // One period of the given copy by the mode (Harmonics: generated first when flagged).
    void RenderPeriod(MGeneratorShapeBlock& shapeBlock, MGeneratorHarmonicsBlock& harmonicsBlock, float* out);
    void GenerateHarmonics_Locked(MGeneratorHarmonicsBlock& block);
    void EvaluateCurve(MEnvelope& curve, MEnvelopeSegments& segments, float* out, double step);
    void ReserveCurves();
    // Posts the event once per drain; with wait false the event lock is only tried.
    bool PostOnce(MBareEvent& event, bool wait);

    float m_tableStorage[kSize + 3] = {};
    float* m_table = m_tableStorage + 1;
    WavetableRef m_tableRef{m_tableStorage + 1};
    MReadWriteLock m_ownLock;
    MReadWriteLock* m_lock = nullptr; // null while the generator is being made
    MFFTConvolver m_smoother;
    MEnvelopeSegments m_envelopeSegments, m_transformSegments, m_amplitudeSegments;
    MArray<float, 0, true> m_scratch; // room for A, B and C of 8192 floats each (count 0)
    MShapeFFTWork* m_fftWork = nullptr;
    std::unique_ptr<MPresetManager> m_presets;
    std::atomic<bool> m_renderedPostMissed{false};
};
