#pragma once
// MSideChainFilter: shapes the signal a level detector listens to. Optional stages in a fixed
// order: a psychoacoustic prefilter, the K-weighting of ITU-R BS.1770, band limits (high-pass
// and low-pass), a side-chain equalizer, a three-phase envelope stage (the magnitude of a
// quadrature all-pass pair) and a final gain. One settings part serves every channel; each
// audio channel keeps a Channel with its section states.
//
// Process runs on the audio thread; it allocates only when a channel's equalizer state was not
// prepared (PrepareChannel) and never waits: a pending equalizer redesign that another thread
// holds the lock for is taken up on a later block.
//
// The side-chain equalizer (its bands, band parameters and section sets, some 100 KB) is made
// only when a loaded state switches it on or a caller asks for it through Eq(), both off the
// audio thread; until then the filter has none and Process skips the stage. Code that sets
// SideChainEqEnabled itself makes the equalizer with Eq() first.

#include "dsp/filters/MBiquad.h"
#include "dsp/filters/MEqShape.h"

#include <cstdint>
#include <memory>

struct MStoreContext;

class MSideChainFilter
{
public:
    struct Channel
    {
        MBiquadState lowPass, highPass;
        std::unique_ptr<MEqShape::Channel> eq;
        MBiquadState prefilter[4];
        MBiquadState bs1770[2];
        MBiquadState threePhase[8];
    };

    MSideChainFilter();
    virtual ~MSideChainFilter() = default;
    MSideChainFilter(const MSideChainFilter&) = delete;
    MSideChainFilter& operator=(const MSideChainFilter&) = delete;

    void SetDefaultSettings();
    // Defaults, the owner handed to the equalizer, six equalizer bands in serial mode, band
    // slot values cleared, sample rate 0.
    void InitEqBands(void* owner);
    // Loaded Q values are kept above 0 and cut-offs at 1 Hz or more: a zero Q or frequency
    // gives non-finite sections.
    void StoreLoad(const MStoreContext& context, bool storeFilterValues);
    void SetSampleRate(double sampleRate);
    void UpdateBandLimits(double sampleRate);
    void ResetChannel(Channel& channel);
    // Gives the channel its equalizer state, with room for every band (off the audio thread).
    void PrepareChannel(Channel& channel);
    void UpdateEqResponse()
    {
        if (eq)
            eq->UpdateFilters();
    }
    // The equalizer, made on the first call as InitEqBands and SetSampleRate left it for (off the
    // audio thread); GetEq is null until then.
    MEqShape& Eq();
    MEqShape* GetEq() const { return eq.get(); }
    // The owner the equalizer's band changes report to; never allocates.
    void SetEqOwner(void* owner);
    bool IsActive() const;
    void Process(Channel& channel, const float* input, float* output, int32_t count, bool allowThreePhase);

    // Settings
    bool EnabledSideChain = false;
    double SideChainMinF = 20;
    double SideChainMaxF = 20000;
    double SideChainResonance = 0.7071067811865476; // Q of the low-pass at SideChainMaxF
    double SideChainMaxQ = 0.5;                     // Q of the high-pass at SideChainMinF
    double SideChainGain = 1.0;
    bool DynamicsPsychoAcousticPrefiltering = false;
    bool DynamicsPsychoAcousticPrefilteringITU1770 = false;
    bool ThreePhaseFiltering = false;
    bool SideChainEqEnabled = false;

    double sampleRate = 0;
    MBiquad lowPass, highPass;
    bool lowPassActive = false, highPassActive = false;
    MBiquad prefilter[4];
    int32_t prefilterCount = 4;
    MBiquad bs1770[2];
    int32_t bs1770Count = 2;
    MBiquad threePhase[8]; // chain A: 0, 2, 4, 6; chain B: 1, 3, 5, 7

private:
    static constexpr int32_t kEqBands = 6;
    void ProcessThreePhase(Channel& channel, const float* input, float* output, int32_t count);
    // What InitEqBands gives a made equalizer, and what SetSampleRate gives it.
    void InitEq(MEqShape& shape) const;
    static void ApplyEqRate(MEqShape& shape, double rate);
    int32_t EqSectionCapacity() const;

    std::unique_ptr<MEqShape> eq;
    void* eqOwner = nullptr;
    bool eqBandsInitialised = false;
    double eqRate = 0; // the last rate SetSampleRate gave the equalizer; 0 before any
};
