#pragma once
// MIIRCrossover: the recursive crossover that splits a signal into K bands at K - 1 ascending
// split frequencies. Design builds, per split, a high-pass, a low-pass and an all-pass stage of
// MBiquad sections for one of eight slopes:
//   0 "6dB/oct A", 1 "6dB/oct B"  complementary first-order pairs; the bands sum to the input
//   2 "12dB/oct"                   one second-order section (Q 0.5) per stage, odd bands negated
//   3..7 "24dB/oct".."120dB/oct"   Butterworth cascades run twice (Linkwitz-Riley of order
//                                  4(s - 2)); each band also passes the all-passes of the
//                                  splits below it, so the bands sum to an all-pass
// The filter memories of one channel live in an MBandSplitState; every band owns its own
// records there, so any band can be computed alone (ProcessBand) or all bands of a block in
// index order sharing the all-pass work (ProcessBandCascade); both give the same output.
//
// Design may run on the audio thread at the start of a block: the stage arrays keep their
// storage when they shrink, so going back to an earlier band count does not allocate. The
// processing calls never allocate, lock or call out, once the state has been laid out for the
// band count (SetBandCount; more than six bands put the records on the heap) and its work
// buffer reserved for the longest block (MBandSplitState::ReserveWork).

#include "core/containers/MArray.h"
#include "dsp/buffers/MOwnedList.h"
#include "dsp/filters/MBiquad.h"

#include <cstdint>
#include <vector>

// Five sections run in series; `count` of them are in use (a new stage holds 5 zeroed ones).
struct MBandSplitStage
{
    static constexpr int32_t kMaxSections = 5;

    MBiquad sections[kMaxSections];
    int32_t count = kMaxSections;
};

// The state of one stage's sections for one band path.
struct MBandSplitRecord
{
    MBiquadState sections[MBandSplitStage::kMaxSections];
};

// The filter memories of one crossover for one channel. Band a owns rows 4a .. 4a + 3 of K
// records each; record (row r, column c) is number r K + c.
class MBandSplitState
{
public:
    static constexpr int32_t kInsideRecords = 144; // 4 K K for K = 6

    MBandSplitState() = default;
    MBandSplitState(const MBandSplitState&) = delete;
    MBandSplitState& operator=(const MBandSplitState&) = delete;
    ~MBandSplitState();

    // Lays the records out for K bands; a change of K zeroes every memory, the same K keeps them.
    // Inline: every block asks it of each state it runs, and the count almost never changes.
    void SetBandCount(int32_t k)
    {
        if (k != bandCount)
            ChangeBandCount(k);
    }
    // Moves the records between the inside storage (up to 144) and a heap block of n records.
    void SetCapacity(int32_t n);
    // Zeroes every record and gives up the storage (count and band count 0).
    void Clear();
    // Zeroes every memory, keeping the layout.
    void Reset();
    // Grows the work buffer so that cascaded blocks of up to n samples never allocate.
    void ReserveWork(int32_t n);

    MBandSplitRecord& Record(int32_t row, int32_t column) { return records[row * bandCount + column]; }
    int32_t GetRecordCount() const { return records.GetCount(); }
    int32_t GetRecordCapacity() const { return records.GetCapacity(); }
    bool RecordsInside() const { return records.UsesInlineRoom(); }

    int32_t bandCount = 0;
    MArray<MBandSplitRecord, kInsideRecords> records;
    MArray<float, 0, true> work; // the part the higher bands share, within one block
    int32_t workLength = 0;

private:
    void ChangeBandCount(int32_t k);
};

// The states of a crossover's channels.
using MBandSplitStateList = MOwnedList<MBandSplitState>;

class MIIRCrossover
{
public:
    static constexpr int32_t kSlopeCount = 8;
    static constexpr int32_t kDefaultSlope = 3;
    // Highest split, as a fraction of the sample rate: a section designed above the Nyquist
    // frequency has poles outside the unit circle.
    static constexpr double kMaximumSplitRatio = 0.49;
    static constexpr double kMinimumSplitHz = 1.0;

    // The value texts of the slopes ("6dB/oct A" .. "120dB/oct").
    static const char* const kSlopeNames[kSlopeCount];

    // Any split frequency made safe to design at the rate: within 1 Hz .. 0.49 rate (and no
    // higher than the rate's limit even when that is below 1 Hz); non-finite values give 1 Hz.
    static double LimitSplit(double hz, double sampleRate);

    // Designs every stage for bandCount bands (at least 1) and bandCount - 1 ascending split
    // frequencies (limited by LimitSplit); slope 0..7 (clamped). Keeps the filter memories.
    void Design(int32_t bandCount, const double* splitHz, double sampleRate, int32_t slope);

    // Band `band` of input into output (n samples; input and output may be one block). A band
    // outside 0 .. K - 1 leaves the output as it is.
    void ProcessBand(MBandSplitState& state, int32_t band, const float* input, float* output, int32_t n);
    // The same without the all-pass phase compensation (for building linear-phase kernels).
    void ProcessBandUncompensated(MBandSplitState& state, int32_t band, const float* input, float* output,
                                  int32_t n);
    // Band `band` when all bands of a block are computed in order 0 .. K - 1, each once per
    // block and channel: the shared all-pass part is carried in the state's work buffer.
    // Input and output are different blocks.
    void ProcessBandCascade(MBandSplitState& state, int32_t band, const float* input, float* output,
                            int32_t n);
    // Up to four band paths side by side (the bands of a split that read one channel, or the
    // channels of one band): lane i is band bands[i] of states[i]'s channel from inputs[i] into
    // outputs[i], the same bits ProcessBand gives it. A lane whose band is outside 0 .. K - 1
    // leaves its output as it is; two lanes never share a state's band. Every output is one of
    // the inputs (all are read before any is written) or overlaps none of them; beyond nine
    // bands at the steepest slope the lanes run one after the other, in order.
    void ProcessBands(int32_t lanes, MBandSplitState* const* states, const int32_t* bands,
                      const float* const* inputs, float* const* outputs, int32_t n);
    // ProcessBandCascade for up to four lanes side by side: lane i is band bands[i] of
    // states[i]'s channel, from inputs[i] into outputs[i], the same bits as one call after the
    // other. A state may have bands 0 and 1 in one call, no other two (the higher bands follow
    // the band below them through the state's work buffer). Inputs and outputs are different
    // blocks; a band outside 0 .. K - 1 leaves its output as it is.
    void ProcessBandCascades(int32_t lanes, MBandSplitState* const* states, const int32_t* bands,
                             const float* const* inputs, float* const* outputs, int32_t n);
    // The all-pass stages of every split (the phase of the summed bands) with the records of
    // row 4 row + 1 (row limited to 0 .. K - 1); may run in place. Orders 0 and 1 copy.
    void ProcessAllPass(MBandSplitState& state, int32_t row, const float* source, float* destination,
                        int32_t n);

    int32_t bandCount = 1;
    std::vector<MBandSplitStage> highPass; // entry j: split j
    std::vector<MBandSplitStage> lowPass;
    std::vector<MBandSplitStage> allPass; // K entries, the last one unused
    int32_t slope = kDefaultSlope;

private:
    // A band's path as Design left it: its sections in order, and where each one's memory
    // sits among a channel's records, so that a block only adds the channel's records.
    struct PathPlan
    {
        int32_t first = 0, count = 0; // in the two arrays below
        bool negate = false;
    };

    void ProcessPath(MBandSplitState& state, int32_t band, const float* input, float* output, int32_t n,
                     bool compensated);
    void ProcessPaths(int32_t lanes, MBandSplitState* const* states, const int32_t* bands,
                      const float* const* inputs, float* const* outputs, int32_t n, bool compensated);
    // ProcessPaths from the plans (the bank as Design left it); false, with nothing run, when a
    // path is longer than a lane holds.
    bool RunPlannedPaths(int32_t lanes, MBandSplitState* const* states, const int32_t* bands,
                         const float* const* inputs, float* const* outputs, int32_t n, bool compensated);
    // ProcessPaths walking the stages (a bank set up by hand, or paths too long for a lane).
    void RunWalkedPaths(int32_t lanes, MBandSplitState* const* states, const int32_t* bands,
                        const float* const* inputs, float* const* outputs, int32_t n, bool compensated);
    // Calls add(stage, row, column) for band `band`'s stages in order, each with its record;
    // true when the band comes out negated.
    template <class Add> bool CollectPath(int32_t band, bool compensated, Add&& add);
    void PlanPaths();
    // The plans hold for the band count, slope and stage arrays Design left; a bank set up by
    // hand walks its paths. Stages edited in place after Design need a new Design.
    bool PathsPlanned() const
    {
        return m_plannedBands == bandCount && m_plannedSlope == slope &&
               m_plannedStages[0] == highPass.data() && m_plannedStages[1] == lowPass.data() &&
               m_plannedStages[2] == allPass.data();
    }

    std::vector<PathPlan> m_plans; // band a: 2 a with the all-pass compensation, 2 a + 1 without
    std::vector<BiquadRecord*> m_planSections;
    // Where each planned section's memory sits: its byte offset from the start of a channel's
    // records, the same in every channel laid out for the band count.
    std::vector<ptrdiff_t> m_planStates;
    int32_t m_plannedBands = 0, m_plannedSlope = -1;
    const MBandSplitStage* m_plannedStages[3] = {};
};
