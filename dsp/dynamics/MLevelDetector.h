#pragma once
// MLevelDetector: turns a block of signal power into an amplitude envelope: an optional
// mean-square stage (moving average or one-pole), an optional peak stage (decay or a sliding
// window hold), a square root and an attack/release follower with eight attack and eight
// release shapes and six release-time modes. One detector holds what the settings derive;
// every audio channel keeps its own Channel, so one detector serves any number of channels.
//
// Process takes power (squared signal) and writes amplitudes over it. It runs on the audio
// thread, allocates nothing and takes no lock; Setup and ConfigureChannel are the owner's,
// serialised with processing.

#include "dsp/buffers/MRingBuffer.h"
#include "dsp/dynamics/MRunningSum.h"
#include "params/curves/MEnvelope.h"
#include "params/curves/MEnvelopeSegments.h"

#include <cstdint>

struct MStoreContext;

class MLevelDetector
{
public:
    enum ReleaseTimeMode : int32_t
    {
        Manual,
        Automatic,
        AutomaticFast,
        Linear1,
        Linear2,
        Opto,
    };
    enum ShapeMode : int32_t
    {
        Slowest,
        Slow,
        Medium,
        Fast,
        Fastest,
        Extreme,
        Custom,
        CustomLogarithmic,
    };

    struct Settings
    {
        double SampleRate = 44100;
        double Attack = 0.001;
        double FloorLevel = 0;
        double Release = 0.01;
        double ReleaseMin = 0;
        double AutoReleaseSpeed = 0.1;
        double Threshold = 0.3;
        double RMSLength = 0;
        double PeakHold = 0;
        bool TrueRMS = true;
        bool TrueHold = true;
        bool LimitLevel = false;
        int32_t ReleaseTimeMode = Manual;
        int32_t AttackMode = Fast;
        int32_t ReleaseMode = Fast;
    };

    struct Channel
    {
        // A fresh record: running sum and window of length 1, lowest recorded envelope -1.
        Channel& Init();
        // Clears the values and frees the storage; Init again before reuse.
        void Release();

        double smoother = 0; // power domain state of the mean-square or peak-decay stage
        double envelope = 0;
        double lowestEnvelope = -1.0; // the settle test's record (MGainDetector::IsSettled)
        double attackCoefficient = 0;
        double releaseCoefficient = 0;
        double releaseTime = 0; // adaptive release time in samples
        MRunningSum sum;
        MRingBuffer window;
        uint8_t releaseCounter = 0;
        const MLevelDetector* owner = nullptr;
        // FollowBlockLevel's state: the envelope came from it, so Process primes the stages
        // first; the release over a block, for the coefficient and length it was taken for.
        bool primeDue = false;
        double blockRelease = 0, blockReleaseCoefficient = -1;
        int32_t blockReleaseCount = 0;
    };

    MLevelDetector();
    virtual ~MLevelDetector() = default;
    MLevelDetector(const MLevelDetector&) = delete;
    MLevelDetector& operator=(const MLevelDetector&) = delete;

    // Both custom shapes become flat lines at 1 (Y range 0..4).
    void ResetCustomShapes();
    // Room for the custom shapes' segment lists, so that a set-up builds them without
    // allocating. Most detectors never use a custom shape: whoever selects one (a state load
    // does) calls this off the audio thread first; a set-up that finds a custom shape without it
    // reserves itself. Once reserved, again does nothing.
    void ReserveCustomShapes();
    bool CustomShapesReserved() const { return customShapesReserved; }
    static void SetDefaultSettings(Settings& settings);
    // "Attack", "Release", "ReleaseMin", "AutoReleaseSpeed", "Threshold", "RMSLength", "PeakHold",
    // "TrueRMS", "TrueHold", "LimitLevel", "ReleaseTimeMode", "AttackMode", "ReleaseMode".
    // Negative times load as 0: a negative time constant would make the follower diverge.
    static void StoreLoadSettings(Settings& settings, const MStoreContext& context);

    void Setup(const Settings& settings);
    void ResetChannelState(Channel& channel) const;
    void ConfigureChannel(Channel& channel) const;
    // Replaces count power values by envelope values in place; count <= 0 does nothing.
    void Process(Channel& channel, float* block, int32_t count);
    // Leaves the channel as Process over count zeros would, bit for bit; the block is scratch
    // afterwards. A follower run that starts where one already ran (same state, same settings,
    // same count) takes that run's end from a bounded process-wide table instead of running
    // again. The table is read and written without locks or allocation: callable from any
    // thread, the audio thread included; a slot another thread is writing counts as a miss.
    void ProcessSilence(Channel& channel, float* block, int32_t count);
    struct SilenceTableCounts
    {
        uint64_t hits = 0;
        uint64_t misses = 0;
    };
    static SilenceTableCounts GetSilenceTableCounts();
    static void ClearSilenceTable();
    // Sets the channel as a long steady input of this power leaves it: the mean-square or
    // decay stage, the hold window and the envelope. The adaptive release time is kept.
    void PrimeChannel(Channel& channel, double power) const;
    // Stands in for Process while its envelope reaches no audio: follows the block's peak
    // power (its mean with a mean-square stage) with an instant attack and the release of the
    // channel's coefficient, at block rate. Writes only the channel's envelope.
    void FollowBlockLevel(Channel& channel, const float* power, int32_t count) const;

    // The one-pole coefficient of a time constant of `samples` samples (0 when instant).
    static double Coefficient(double samples);

    MEnvelope attackShape;
    MEnvelope releaseShape;
    void* owner = nullptr; // the dynamics module; handed on to the side-chain equalizer

protected:
    enum ShapeRule : int32_t
    {
        LinearOnePole,
        SqrtOnePole,
        PowerOnePole,
        LogOnePole,
        AdaptiveLogA,
        AdaptiveLogB,
        AdaptiveLogC,
        AdaptiveLogD,
        CustomAttackRule,
        CustomAttackLogRule,
        CustomReleaseRule,
        CustomReleaseLogRule,
    };
    enum TimeRule : int32_t
    {
        KeepCoefficient,
        AutomaticRule,
        AutomaticFastRule,
        Linear1Rule,
        LinearThresholdRule,
        LinearZeroRule,
    };

    void PrimeIfDue(Channel& channel) const;
    void ProcessPowerStage(Channel& channel, float* block, int32_t count) const;
    void ProcessHold(Channel& channel, float* block, int32_t count) const;
    void ProcessFollower(Channel& channel, float* block, int32_t count);
    double ApplyShape(int32_t rule, double x, double e, double c, double& logEnvelope, double lx);
    double NextReleaseCoefficient(Channel& channel, double coefficient, double e) const;

    double sampleRate = 0;
    bool trueRMS = true;
    bool rmsOff = true;
    double rmsLength = 0;
    double rmsOneMinusG = 0;
    double rmsG = 0;
    bool holdOn = true;
    bool limitLevel = false;
    double peakDecay = 0;
    int32_t holdLength = 0;
    double attackCoefficient = 0;
    double floorLevel = 0;
    int32_t releaseTimeMode = Manual;
    double manualReleaseCoefficient = 0;
    MEnvelopeSegments attackSegments;
    MEnvelopeSegments releaseSegments;
    bool customShapesReserved = false;
    // release-time parameters: k, k2, minimum release, release, threshold, sample rate
    double k = 0, k2 = 0, minimumRelease = 0, release = 0, threshold = 0, rateEntry = 0;
    int32_t timeRule = KeepCoefficient;
    int32_t attackRule = LinearOnePole;
    int32_t releaseRule = LogOnePole;
    bool attackLog = false;
    bool releaseLog = true;
};
