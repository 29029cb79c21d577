#pragma once
// MADSR: the envelope generator of the modulators. Delay, attack, hold, decay, sustain and
// release with a curvature per stage, a level at the end of the hold, rounded corners, drawn
// attack and release curves in place of the stages, stage times quantised to the host tempo,
// and a tremolo that pulls the level down by a generator's wavetable.
//
// The settings values are what is stored and what the owner's parameters write; they are
// copied into the working values, from which Update builds the template voice: a curve in
// samples and its segment list. A voice started without a note context copies the template,
// so a running voice keeps its curve and tremolo rate until it is started again.
//
// Threads: the owner's audio thread calls SetTempo, Update (when the changed flag is set),
// StartVoice, ReleaseVoice and ProcessVoice once per block; none of them allocates once the
// owner has called SetSampleRate (which makes the tremolo generator and sizes the curves).
// Update and BuildVoiceCurve hold the envelope's lock (the owner's plug-in lock, re-entrant;
// null guards nothing). Settings loads run on the owner's thread and end in Update.

#include "core/events/MEvent.h"
#include "params/curves/MEnvelope.h"
#include "params/curves/MEnvelopeSegments.h"
#include "plugin/presets/MPresetClient.h"

#include <atomic>
#include <cstdint>
#include <memory>

class MLock;
class MModulationContext;
class MPresetManager;
class MValueParameter;
class MSignalGenerator;
struct MStoreContext;

class MADSR : public MEventTarget, public MPresetClient
{
public:
    static constexpr double kDefaultTremoloRate = 0.7781512503836436; // log10 6
    static constexpr int32_t kTremoloSyncCount = 25;
    static constexpr int32_t kQuantizationCount = 8;

    struct Values
    {
        double Delay = 0;         // s
        double Attack = 0.01;     // s
        double Hold = 0;          // s
        double Decay = 0.01;      // s
        double Release = 0.05;    // s
        double TremoloFadeIn = 0; // s
        double Sustain = 0.5;     // level
        double Smoothing = 0;     // 0..1
        double HoldLevel = 1;     // level
        double Tremolo = 0;       // depth 0..1
        double AttackShape = 0;   // curvatures -1..1
        double DecayShape = 0;
        double ReleaseShape = 0;
        double TremoloRate = kDefaultTremoloRate; // log10 of Hz
    };

    // One sounding envelope. Times and positions are in samples.
    struct Voice
    {
        Voice();
        // What the owner's reset does: idle, nothing pending, tremolo from zero.
        void Reset();

        double delayEnd = -1e50, attackEnd = -1e50, holdEnd = -1e50, decayEnd = -1e50;
        double releaseStart = -1e50, releaseEnd = -1e50;
        double fadeInRate = -1e50, fadeOutRate = -1e50; // per sample
        double tremoloIncrement = 0;                    // cycles per sample
        double tremoloDepth = 0;
        MEnvelopeSegments segments;
        bool tremoloActive = false;
        bool latched = false;
        double latchedTremoloRate = 0, latchedTremolo = 0, latchedSustain = 0, latchedTremoloFadeIn = 0;
        bool released = false, releasePending = false, idle = false, fadingIn = true;
        double position = -1e50; // since the envelope start; negative while the start is ahead
        double countdown = 1e50; // until a pending release begins
        double releaseScale = 1.0;
        double tremoloPhase = 0; // cycles, not wrapped
        double tremoloFade = 0;  // 0..1
        Values latchedValues;
    };

    enum Quantization : int32_t
    {
        QuantizeOff = 0,
        QuantizeStraight = 1,
        QuantizeTriplets4 = 2,
        QuantizeTriplets8 = 3,
        QuantizeTriplets16 = 4,
        QuantizeGrid16 = 5,
        QuantizeGrid8 = 6,
        QuantizeGrid4 = 7,
    };

    MADSR();
    ~MADSR() override;
    MADSR(const MADSR&) = delete;
    MADSR& operator=(const MADSR&) = delete;

    // The owner's set-up: the sample rate, the tremolo generator made and the curves sized, so
    // that nothing on the audio thread allocates. Call Update afterwards.
    void SetSampleRate(double rate);
    // The lock Update and BuildVoiceCurve hold (not owned; null: none).
    void SetLock(MLock* lock) { m_lock = lock; }

    // Rebuilds the template voice from the working values, then SetTempo for it.
    void Update();
    void BuildVoiceCurve(Voice& voice, MEnvelope& curve, const Values& values);
    // Stores the tempo (bpm; -1, 0 or not finite: none); a change rebuilds the template while
    // a quantisation mode is set and posts the tempo-changed event. Then the voice's tremolo
    // increment, depth and fade-in rate.
    void SetTempo(Voice& voice, double tempo);
    // Starts or retriggers the voice offset samples from now. Without a note context (or
    // without a parameter set) the voice copies the template; with one it latches the values,
    // modulated for the note where their parameters are, and builds its own curve.
    void StartVoice(Voice& voice, double offset, MModulationContext* context = nullptr);
    // Schedules the release offset samples from now; with a note context a modulated Release
    // or ReleaseShape is latched again.
    void ReleaseVoice(Voice& voice, double offset, bool immediate, MModulationContext* context = nullptr);
    // The voice's level at its position, then the voice advanced by count samples (0 only
    // evaluates).
    double ProcessVoice(Voice& voice, double count);
    // Leaves the tremolo on only when the drawn number is divisible by 3.
    void Randomize();

    // The time t (s) on the quantisation ladder of the mode at the current tempo.
    double Quantize(double t) const;

    // Settings (MADSRSettings.cpp): saves into or loads from the context's item; a load
    // ends in Update. A load that throws leaves the envelope as it was.
    virtual void Store(const MStoreContext& context);
    bool SavePreset(MXMLItem& preset, int32_t index, MParameterView* parent, bool quiet,
                    const MString& name) override;
    bool LoadPreset(MXMLItem& tree, MParameterView* control) override;

    // The attack and release shapes at their defaults, counters bumped.
    void ResetShapes();
    MSignalGenerator& GetTremoloGenerator();
    MSignalGenerator* FindTremoloGenerator() const { return m_tremolo.get(); }
    MPresetManager& GetPresetManager() { return *m_presets; }
    const Voice& GetTemplateVoice() const { return m_template; }
    Voice& GetTemplateVoice() { return m_template; }
    const MEnvelope& GetTemplateCurve() const { return m_templateCurve; }
    double GetTempo() const { return m_tempo; }
    double GetSampleRate() const { return m_sampleRate; }

    Values working;
    Values settings;
    int32_t TremoloSync = 0; // 0 "Off" .. 24 "1/64 T"
    bool CustomShape = false;
    MEnvelope AttackShape;  // X and Y 0..1
    MEnvelope ReleaseShape; // X 0..1
    bool ImmediateRelease = true;
    bool TremoloInDecayStage = false;
    bool TremoloInReleaseStage = false;
    bool TremoloRandomPhase = false;
    bool TremoloBySustain = false;
    int32_t TempoQuantization = QuantizeOff;
    // The owner's parameters of the 14 values, in its order (Delay, Attack, Hold, Decay, Release,
    // TremoloFadeIn, Sustain, HoldLevel, Smoothing, Tremolo, AttackShape, DecayShape,
    // ReleaseShape, TremoloRate); null until the owner's set binds itself. Not owned.
    MValueParameter* const* parameterSet = nullptr;

    // One per value in the owner's parameter order, then settings changed, then tempo changed.
    MBareEvent valueEvents[14];
    MBareEvent settingsChangedEvent;
    MBareEvent tempoChangedEvent;
    std::atomic<bool> changed{false};

private:
    double TremoloAmount(Voice& voice, double count);
    // 0 before the owner's first Update built a curve.
    double LevelAt(Voice& voice, double x) { return voice.segments.IsBuilt() ? voice.segments.Value(x) : 0.0; }
    void ReserveCurves();
    // The voice's values for its note: each owner parameter (by index) that takes part in the
    // note's modulation is modulated, the others are the working values.
    void LatchValues(Voice& voice, MModulationContext& context, const int32_t* order, int32_t count);
    void BuildNoteCurve(Voice& voice);
    void CopyTemplate(Voice& voice);

    Voice m_template;
    double m_sampleRate = 0;
    double m_tempo = 120;
    MEnvelope m_templateCurve;
    MEnvelope m_releaseCopy; // scratch of the drawn-shape curve
    MEnvelope m_noteCurve;   // scratch of a latched voice's curve
    MLock* m_lock = nullptr;
    std::unique_ptr<MSignalGenerator> m_tremolo;
    std::unique_ptr<MPresetManager> m_presets;
};

// The names stored for the tremolo sync and the quantisation mode.
const char* GetTremoloSyncName(int32_t index);
const char* GetTempoQuantizationName(int32_t index);
