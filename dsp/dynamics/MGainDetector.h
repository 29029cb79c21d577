#pragma once
// MGainDetector: the detection and gain engine of the dynamics module. It extends the level
// detector with a side-chain source and filter, a look-ahead delay of the audio, channel
// linking, a static transfer curve from detected level to output level, and the weights that
// turn the curve into the gain the audio receives.
//
// Process and Reset run on the audio thread and take no lock; they allocate only when a
// channel's working buffers must grow past the block size Reset last prepared them for.
// Set-up, channel configuration, store and load are the owner's, serialised with processing.

#include "core/containers/MArray.h"
#include "dsp/buffers/MDelayLine.h"
#include "dsp/dynamics/MLevelDetector.h"
#include "dsp/filters/MSideChainFilter.h"

#include <cstdint>

struct MStoreContext;

// The level-detector part of a channel and its level and gain histories.
struct MDetectorChannel : MLevelDetector::Channel
{
    // Clears the level part and frees its storage and both histories.
    void Release();

    MArray<float, 0, true> levelHistory;
    MArray<float, 0, true> gainHistory;
};

// A threshold of the transfer curve: above it (compression) or below it (expansion) the
// ratio applies, over `range` dB (96 unlimited), with the knee as the corner smoothing.
struct TransferThreshold
{
    double level = 1; // linear
    double ratio = 1; // 20 means infinite
    double knee = 0;
    double range = 96;
    uint8_t ratioAbove = 1;
};

struct TransferGate
{
    double level = 0; // linear
    double knee = 0;
    double width = 0;      // dB
    double floorLevel = 0; // linear
};

struct TransferKnot
{
    double x;     // input level, dB
    double below; // expansion ratio below the knot; -1 none
    double above; // ratio of the segment starting here
    double knee;
    double range; // dB
    double y;     // output level, dB
};

// Stable sort by x; x values within 1e-10 count as equal and keep their order.
void SortPointsByX(TransferKnot* knots, int32_t count);

class MGainDetector : public MLevelDetector
{
public:
    static constexpr int32_t kMaxChannels = 64;
    static constexpr int32_t kMaxLookAhead = 1 << 20; // samples, on load

    enum CurveDomainKind : int32_t
    {
        LinearDomain,
        SquareRootDomain,
        LogarithmicDomain,
    };

    // Curves of up to this many points are rebuilt on the audio thread without allocating.
    static constexpr int32_t kReservedCurvePoints = 32;
    // The most points BuildTransferCurve gives for this many thresholds, with or without a gate,
    // the extension above full scale included: owners whose curve is always a transfer curve
    // reserve that much instead.
    static constexpr int32_t TransferCurvePoints(int32_t thresholds, bool gate)
    {
        return 2 * thresholds + (gate ? 2 : 0) + 6;
    }

    struct Settings : MLevelDetector::Settings
    {
        // Room for curves of up to curvePoints points; the second curve's room only with
        // secondCurve.
        explicit Settings(int32_t curvePoints = kReservedCurvePoints, bool secondCurve = true);

        double Mix = 1;
        double InputGain = 1;
        double OutputGain = 1;
        double GainScale = 1;
        double AutoGain = 0;
        bool InvertGain = false;
        int32_t CurveDomain = LinearDomain;
        bool UseSecondCurve = false;
        MEnvelope Curve;
        MEnvelope SecondCurve;
    };

    struct Channel : MDetectorChannel
    {
        // Releases the detector part, the equalizer state, the side-chain buffer and the delay.
        void Release();

        MSideChainFilter::Channel sideChain;
        MArray<float, 0, true> sideChainBuffer;
        MDelayLine delay;
        MArray<float, 0, true> gainBlock; // this block's gains, kept until every channel has its own
    };

    // Set-ups with curves of up to curvePoints points build them without allocating; the
    // second curve's list only with secondCurve.
    explicit MGainDetector(int32_t curvePoints = kReservedCurvePoints, bool secondCurve = true);

    void InitSideChain(void* sideChainOwner) { sideChain.InitEqBands(sideChainOwner); }
    // "LinkChannels", "SideChainPlay", "SideChainSecondaryChannel", "LookAheadDelay", "TrueRMS",
    // "SuperFastAttack", then the side-chain filter's keys.
    void StoreLoad(const MStoreContext& context, bool storeFilterValues);
    void SetSampleRate(double rate) { sideChain.SetSampleRate(rate); }
    // Reads the settings and rewrites parts of them (floor level, curves in their domain).
    void Setup(Settings& settings);
    void ResetChannel(Channel& channel);
    void ConfigureChannel(Channel& channel);
    // Room in a channel for look-ahead delays, peak-hold windows and RMS rings of up to the
    // given samples, so that settings within them never allocate (set-up, not audio thread).
    static void ReserveChannel(Channel& channel, int32_t lookAhead, int32_t hold, int32_t rms);
    void SyncChannels(int32_t count, Channel* const* channels);
    // True when every channel's envelope is below 1e-5: no release tail is left to process.
    bool IsSettled(int32_t count, Channel* const* channels);
    // One block: outputs receive the processed audio, or with writeGain the gains. Inputs and
    // outputs may be the same blocks; side-chain inputs may be null unless the secondary
    // channel is selected. Channels beyond kMaxChannels are not processed.
    void Process(const float* const* inputs, float* const* outputs, const float* const* sideChainInputs,
                 int32_t count, int32_t channelCount, Channel* const* channels, bool writeGain);
    // Clears filter states and primes the channels on silence; prepares the channels' buffers
    // for blocks of blockSize so that processing does not allocate.
    void Reset(int32_t blockSize, int32_t channelCount, Channel* const* channels);

    // Gain computation (channel linking, the curve, the weights).
    void ProcessLinked(const float* const* inputs, float* const* outputs, int32_t count, int32_t channelCount,
                       Channel* const* channels, double link, bool writeGain);
    // levels becomes the channel's gains; at a mix of zero, when gainsRead is false (the caller
    // leaves the samples as they are), it is left as scratch.
    void ComputeChannelGain(Channel& channel, float* levels, int32_t count, bool gainsRead = true);
    // At a mix of zero the gain is exactly one: the curve and the multiply are skipped, and the
    // detector only follows the level at block rate (a mix moving away primes it from there).
    bool PassesInput() const
    {
        return float(mix) == 0.0f && float(outputWeight) == 0.0f && float(oneMinusMix) == 1.0f &&
               mixStep == 0;
    }
    // The next block's mix: start at its first sample, moving by step per sample (0: steady).
    // Setup puts it at the settings' mix, steady.
    void SetMixRamp(double start, double step)
    {
        mix = start;
        oneMinusMix = 1 - start;
        outputWeight = start * weightPerMix;
        mixStep = step;
    }
    void ClearChannelOutputs(Channel& channel, int32_t count);
    void ProcessSilentChannel(Channel& channel, int32_t count);

    // Appends the transfer curve of the thresholds and the optional gate to an empty curve;
    // returns the lowest threshold level (1.7e308 without thresholds).
    static double BuildTransferCurve(const TransferThreshold* thresholds, int32_t count,
                                     const TransferGate* gate, MEnvelope& curve, double topLevelDb,
                                     bool extend);

    // Owner switches and settings
    bool levelHistoryOn = false;
    bool gainHistoryOn = false;
    bool Detect = true;
    bool staticGain = false;
    double LinkChannels = 1;
    int32_t LookAheadDelay = 0;
    bool TrueRMS = true;
    bool SuperFastAttack = false;
    bool SideChainPlay = false;
    bool SideChainSecondaryChannel = false;
    MSideChainFilter sideChain;

    // Derived
    double mix = 1, oneMinusMix = 0;
    double inputGain = 1, outputGain = 1, outputWeight = 1;
    // The output weight per unit of mix, and the mix's step per sample in the running block.
    double weightPerMix = 1, mixStep = 0;
    int32_t linkedChannelCount = 1;
    int32_t curveDomain = LinearDomain;
    MEnvelopeSegments transferSegments;
    MEnvelopeSegments secondSegments;
    bool secondaryChannel = false;
    bool lookAheadActive = false;

private:
    void EmptyDelay(Channel& channel);
    void PrepareBuffers(Channel& channel, int32_t count);
    // ComputeChannelGain away from a mix of zero: levels become the gains through the curve and
    // the weights (gainHistory, when kept, takes the mixed gains).
    void ApplyTransferCurve(float* levels, float* gainHistory, int32_t count);
};

// The dynamics module's channel records: room for two inside, a heap block beyond. Records are
// moved as plain memory, after which their running sums are pointed back at their own room.
class MGainDetectorChannelArray
{
public:
    MGainDetectorChannelArray() = default;
    ~MGainDetectorChannelArray() { Clear(false, true); }
    MGainDetectorChannelArray(const MGainDetectorChannelArray&) = delete;
    MGainDetectorChannelArray& operator=(const MGainDetectorChannelArray&) = delete;

    // Releases every record unless forget; frees the heap block when freeStorage; count 0.
    void Clear(bool forget, bool freeStorage);
    // Shrinks to newCount (a larger count does nothing), releasing the dropped records unless
    // forget, and fits the capacity.
    void Truncate(int32_t newCount, bool forget);
    void SetCapacity(int32_t capacity);
    // Grows with fresh, initialised records or truncates.
    void Resize(int32_t newCount);

    int32_t GetCount() const { return count; }
    int32_t GetCapacity() const { return capacity; }
    MGainDetector::Channel& operator[](int32_t i) { return data[i]; }
    MGainDetector::Channel* GetData() { return data; }
    bool UsesInlineRoom() const { return capacity >= 1 && capacity <= 2; }

private:
    void Relink();
    void Destroy(int32_t from, int32_t to);
    MGainDetector::Channel* Room() { return reinterpret_cast<MGainDetector::Channel*>(room); }

    MGainDetector::Channel* data = nullptr;
    int32_t capacity = 0;
    int32_t count = 0;
    alignas(MGainDetector::Channel) unsigned char room[2 * sizeof(MGainDetector::Channel)];
};
