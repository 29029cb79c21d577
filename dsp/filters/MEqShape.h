#pragma once
// MEqShape: the equalizer object: a list of bands (MEqBandSet), a high-pass and a low-pass
// slope filter, an overlay of frequency areas and the per-channel block filter that applies
// them. This is the data and filtering part; the band graph layer and painting live with the
// GUI code.
//
// Threads: band parameters are written by the editor or automation under the shape's lock
// (LockBands), which then set the response-dirty flag; a writer that must not wait (the audio
// thread) only tries the lock and, when it is busy, leaves its value for the next holder.
// UpdateFilters designs the sections from the bands into a set the audio thread does not read
// and publishes it with one atomic exchange (three sets in rotation), so Filter never sees a
// half-built list and never waits: it picks up the newest published set at the start of a
// block. Two updaters are kept apart by the shape's lock; the audio thread only ever tries it
// (TryUpdateFilters). SyncBandObjects and StoreLoad are set-up operations that
// the owner keeps apart from Filter.

#include "core/containers/MArray.h"
#include "core/events/MEvent.h"
#include "core/events/MOwedPost.h"
#include "dsp/filters/MBiquad.h"
#include "dsp/spectral/MFrequencyAreaLayer.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

struct MStoreContext;
class MEqShape;
class MStageList;

// The per-band slot record the equalizer owner keeps beside each band.
struct MEqBandSlot
{
    double values[4] = {};
};

class MEqBandSet
{
public:
    static constexpr int32_t kHarmonics = 16;
    static constexpr double kDefaultQuality = 0.8746168546108438; // Q = 0.7071

    // Q shown for a quality position 0..1: 20 - 19.95 x^(1/4).
    static double QualityToQ(double position);
    // The smoothed values take their targets.
    void Snap();
    // One band under a "point" item: "X", "Y", "Enabled", "q", "type", "Order", "L", "R",
    // "Harmonics.Depth", "Harmonics.MaxCount", "Harmonics.Semitones", "Harmonics.Linear",
    // "Mute", "Harmonics". Loading keeps the values of absent keys and pulls stored values into
    // their ranges.
    void StoreLoad(const MStoreContext& context);

    double frequency = 2.6434526764861874; // log10 Hz
    double gain = 0;                       // dB
    bool enabled = false;
    double quality = kDefaultQuality;
    int32_t type = 0;
    int32_t order = 0;
    bool left = true, right = true;
    bool mute = false;
    double harmonicsDepth = 0;
    int32_t harmonicsMaxCount = 16;
    double harmonicsSemitones = 12;
    bool harmonicSwitches[kHarmonics] = {true, true, true, true, true, true, true, true,
                                         true, true, true, true, true, true, true, true};
    bool harmonicsLinear = false;
    double smoothedFrequency = frequency, smoothedGain = 0, smoothedQuality = kDefaultQuality;
    // Where the frequency parameter's processing value puts the band; the owner moves
    // smoothedFrequency (what the design reads) there, gliding or at once.
    double frequencyTarget = frequency;
    double smoothedFourth = 0, fourthTarget = 0;
    MEqShape* shape = nullptr;
    MEqBandSlot* slot = nullptr;
    // The dynamic part that modules driving a band's gain use; not stored with the band.
    bool dynamicEnabled = false;
    double dynamicGain = 0; // dB, -24..24
};

// A band section: its coefficients and whether it runs on even and on odd channel indexes.
struct MEqBandSection
{
    MBiquad filter;
    bool evenChannels = true;
    bool oddChannels = true;
    const MEqBandSet* band = nullptr; // the band it was built from; null for the listen filter
};

// Everything Filter reads, designed together and handed over as one.
struct MEqSectionSet
{
    static constexpr int32_t kSlopeSections = 10;

    MEqSectionSet();
    ~MEqSectionSet();
    MEqSectionSet(const MEqSectionSet&) = delete;
    MEqSectionSet& operator=(const MEqSectionSet&) = delete;
    // Room for n band sections, left unwritten; keeps the designs of those present. Off the
    // audio thread.
    void Reserve(int32_t n);
    // Section i (below capacity, at most one past the last made), made in its room on first
    // use. Room is sized for every band's worst case, but designs seldom reach far into it:
    // its pages stay untouched until they do, and making a section allocates nothing.
    MEqBandSection& Make(int32_t i);
    // Gives the set its slope banks (kSlopeSections sections each) if it has none. Off the
    // audio thread; only shapes with slope filters make them, the others keep none.
    void MakeSlopes();

    MEqBandSection* sections = nullptr; // room for capacity; the first `made` are constructed
    int32_t capacity = 0;
    int32_t made = 0;
    int32_t count = 0; // sections in use, never more than made
    // Names the design: every design of a shape gives its set a new one.
    uint32_t serial = 0;
    bool highPassActive = false, lowPassActive = false;
    MBiquad* highPass = nullptr; // the slope banks, null until MakeSlopes
    MBiquad* lowPass = nullptr;
    int32_t highPassCount = kSlopeSections, lowPassCount = kSlopeSections;

private:
    std::unique_ptr<MBiquad[]> slopeRoom; // both banks
};

class MEqShape
{
public:
    static constexpr int32_t kMaxBands = 64;
    static constexpr double kMinimumFrequency = 1.3010299956639813; // log10 20
    static constexpr double kMaximumFrequency = 4.301029995663981;  // log10 20000

    enum ParallelMode : int32_t
    {
        Serial,
        ParallelAverage,
        ParallelSum,
    };

    // One per audio channel: the section states. Created empty by its user.
    struct Channel
    {
        // Room for n band states, so Filter does not allocate while the section count stays
        // within it. Off the audio thread.
        void Reserve(int32_t n);
        // Zeroes every state and frees the heap part of the band states and the buffers.
        void Clear();

        MArray<MBiquadState, 4, false> bandStates; // count: the states filtering reached
        int32_t usedBands = 0;
        // What each band state served (its band and the stage within it) in the design the
        // states were laid out for, and that design's serial: a new design finds the states of
        // its sections again wherever they moved, and a section that comes anew (a band
        // switched on) starts as if it had passed its input through, not from silence, which
        // would click against a signal already playing.
        struct StateKey
        {
            const MEqBandSet* band = nullptr;
            int32_t stage = 0;
        };
        MArray<StateKey, 4, false> stateKeys;          // the first usedBands hold
        MArray<MBiquadState, 4, false> previousStates; // room for the re-layout
        uint32_t laidOutFor = 0;
        float lastInputs[2] = {}; // the chain's newest input, then the one before
        // Audio thread: the states laid out for set's sections (parallel: each section reads
        // the chain's input). Allocates only when the owner reserved no room.
        void FollowDesign(const MEqSectionSet& set, bool odd, bool parallel);
        MBiquadState highPassStates[MEqSectionSet::kSlopeSections];
        MBiquadState lowPassStates[MEqSectionSet::kSlopeSections];
        // Working buffers of the shape's owners.
        MArray<float, 0, true> buffers[3];
    };

    MEqShape();
    virtual ~MEqShape();
    MEqShape(const MEqShape&) = delete;
    MEqShape& operator=(const MEqShape&) = delete;

    // Keeps the number of band objects equal to bandCount and, when forced or the count
    // changed, gives them their default layout; always snaps every band and binds the band
    // parameter groups to the bands.
    void SyncBandObjects(bool force);
    void SnapAllBands();
    // The default positions of n bands (three bands: shelf, peak, shelf).
    static void ApplyDefaultLayout(MEqBandSet* const* layout, int32_t n);
    // Band sections the designs have room for: every band at its largest stage count.
    int32_t GetSectionCapacity() const;
    // The "point" items of the "Graph" item, the fixed-count way: loading reads into the
    // existing bands in order (those without an item end disabled), clamped into the ranges,
    // and takes them over under the shape's lock; the band objects are never replaced.
    void StoreLoadBands(const MStoreContext& graph);
    // Marks the response changed: the next block (or the painting) redesigns the sections.
    void MarkChanged() { responseDirty.store(true, std::memory_order_release); }
    // Held by a thread that writes band fields while the audio thread may update from them.
    // Every holder first takes over the band writes that found the lock busy (see below), so
    // it sees the newest values.
    std::unique_lock<std::mutex> LockBands();
    // For a band write: waits as LockBands does, except on a thread that must not wait
    // (MNoWaitScope), where it only tries: without the lock the writer leaves its value in the
    // parameter's deferred slot and calls DeferWrites.
    std::unique_lock<std::mutex> LockBandsForWrite();
    // A write waits in a slot: the next holder of the lock (the audio thread's next update at
    // the latest) takes it over.
    void DeferWrites();
    // A thread that must not wait found the event lock busy: the change event is owed (the
    // parameters owe their host notifications themselves). Posted by the next band edit on a
    // thread that may wait or by the GUI timer's drain of the owed posts (PostOwedChange makes
    // it at once).
    void OweChange() { owedChange.Owe(); }
    void PostOwedChange();
    // One pending change event at most, however many edits arrive before it is delivered.
    void PostChange_Locked(void* sender);

    // Designs the band sections and slope banks from the bands and publishes them. Waits for
    // the shape's lock: for the editor and set-up. Does nothing below a sample rate of 1.
    virtual void UpdateFilters();
    // The design as it stands, for displays: built into the caller's set (sized here) under
    // the shape's lock, so it never sees bands half-edited. Not for the audio thread.
    void DesignCopy(MEqSectionSet& out);
    // For the audio thread: when the response is dirty, updates unless another thread is
    // updating right now (the flag then stays set for the next block).
    void TryUpdateFilters();

    // Filters one channel block; input and output may be the same block.
    void Filter(int32_t channelIndex, Channel& channel, const float* input, float* output, int32_t count);
    // Up to four channels side by side with the same sections (channel indexes choose the bands'
    // channel switches): each gives the bits Filter gives it. Each output is its own input or
    // overlaps no input.
    void FilterChannels(int32_t lanes, const int32_t* channelIndexes, Channel* const* channels,
                        const float* const* inputs, float* const* outputs, int32_t count);

    // "Graph" (the bands), "Areas", "AutoListenEnabled", and the slope keys when the shape has
    // slope filters. Loading clamps bands into the graph's ranges and snaps them.
    void StoreLoad(const MStoreContext& context);

    // Gives the shape its slope filters, their settings owned by parameters elsewhere (type,
    // frequency in log10 Hz; a pair may be null), and makes their banks. At set-up: a shape
    // without slopes keeps no banks.
    void AttachSlopes(int32_t* highType, double* highFrequency, int32_t* lowType, double* lowFrequency);
    bool HasSlopes() const
    {
        return (highPassType && highPassFrequency) || (lowPassType && lowPassFrequency);
    }

    int32_t bandCount = 1;
    bool parallelAllowed = false;
    std::vector<std::unique_ptr<MEqBandSet>> bands;
    MEqBandSlot slots[kMaxBands];
    double rangeMinX = kMinimumFrequency, rangeMaxX = kMaximumFrequency;
    double rangeMinY = -24, rangeMaxY = 24;
    MFrequencyAreaLayer areas;
    bool AutoListenEnabled = false;
    // Off while a capture runs or the equalizer is bypassed; set by the editing thread, read by
    // Filter once per block. Relaxed: it only chooses whether the already published sections
    // run, and the sections reach the audio thread through their own hand-over.
    std::atomic<bool> bandProcessing{true};
    double sampleRate = 0;
    int32_t channelCount = 0;
    int32_t parallelMode = Serial;
    // Solo: with either flag on and an index of 0 or more only that band (the last one for an
    // index beyond it) is designed. Listen: one band-pass at the listen frequency replaces
    // every band, its Q 20 - 19.95 width^(1/4). Both turn the slope filters off. A Dry/Wet
    // amount of 1e-10 or less designs no band.
    bool soloLeft = false, soloRight = false;
    int32_t soloIndex = -1;
    bool listen = false;
    double listenFrequency = 1000, listenWidth = 0.5;
    float dryWetAmount = 1.0f;
    // Audition: with an index of 0 or more the band is replaced by what it adds to the signal.
    bool audition = false;
    // Multiplies every band frequency (the shift), and bends the band gains (0: straight).
    double frequencyFactor = 1.0;
    double gainCurve = 0;
    // Set by every design: graphs redraw on the GUI timer (TakeDisplayChanged), never from the
    // thread that designed.
    std::atomic<bool> displayChanged{false};
    bool TakeDisplayChanged() { return displayChanged.exchange(false, std::memory_order_acq_rel); }
    // With trackPerChannel on, each design says whether a band it kept needs the channels
    // filtered apart (two or more channels and a band off on one side).
    bool trackPerChannel = false;
    std::atomic<bool> perChannelNeeded{false};
    std::atomic<bool> responseDirty{false};
    std::atomic<bool> writesDeferred{false};
    MEventOf<MEventPayload> changeEvent;   // posted by band parameter edits
    std::unique_ptr<MStageList> stageList; // the band parameter groups (Build once, then sync)
    bool parametersRegistered = false;     // set when the groups went to a plug-in
    void* owner = nullptr;
    bool ownerFlag = false; // cleared by the side-chain set-up; used by the equalizer module

protected:
    // Slope settings (AttachSlopes); null when the shape has no slopes.
    int32_t* highPassType = nullptr;
    int32_t* lowPassType = nullptr;
    double* highPassFrequency = nullptr; // log10 Hz
    double* lowPassFrequency = nullptr;

    void DesignSections(MEqSectionSet& set);
    void DesignSlopes(MEqSectionSet& set);
    void Publish();
    // The newest published set, taken over by the filtering thread.
    MEqSectionSet& AcquireFront();
    // The bands of one channel summed (parallel modes), then the slopes.
    void FilterParallel(MEqSectionSet& set, int32_t channelIndex, Channel& channel, const float* input,
                        float* output, int32_t count);
    // With the lock held: the band writes that waited in the parameters' slots.
    void TakeDeferredWrites_Locked();

    static constexpr uint8_t kFresh = 4;
    MEqSectionSet sets[3];
    uint8_t front = 0;         // the filtering thread's
    uint8_t back = 1;          // the updating thread's (under the lock)
    uint32_t designSerial = 0; // under the lock
    std::atomic<uint8_t> middle{2};
    std::mutex updateLock;

private:
    // Last, so it leaves the owed list before the change event it posts goes.
    struct OwedChange final : MOwedPost
    {
        MEqShape* shape = nullptr;
        void PostOwed_Locked() override { shape->PostChange_Locked(shape); }
    } owedChange;
};
