#pragma once
// The record of a first- or second-order IIR section as the double-precision filter kernels
// read it: five normalised direct-form coefficients (with the design inputs they came from,
// which dsp's BiquadRecord computes them from), the derived block matrix and the merged
// fourth-order block of a section pair. dsp's BiquadRecord derives from it and adds the design.

#include <cstddef>
#include <cstdint>

struct MBiquadCascadeBlock;

// State of one second-order section, owned by the caller; all zero is silence. A pair of
// sections that runs merged keeps its fourth-order history in the two states of the pair;
// `layout` says which meaning the four values have, so the state carries it wherever it is
// copied or moved. A kernel that finds a state in the other layout starts it from silence.
struct MBiquadState
{
    static constexpr uint32_t kSection = 0;    // this section's own history
    static constexpr uint32_t kPairFirst = 1;  // first half of a merged pair's history
    static constexpr uint32_t kPairSecond = 2; // second half of it

    double y1 = 0; // last output
    double x1 = 0; // last input
    double y2 = 0; // output before it
    double x2 = 0; // input before it
    uint32_t layout = kSection;
};

// y[n] = b0 x[n] + b1 x[n-1] + b2 x[n-2] + c1 y[n-1] + c2 y[n-2]
//
// Copies take the coefficients and never a merged-pair block: a copy owns none until it is
// given its own (PrepareCascadeBlock), an assigned record keeps its own block and merges it
// again, a move takes the block along. The destructor releases the block.
struct BiquadRecord
{
    double gain = 0;       // dB; written only by the second-order design
    double frequency = 0;  // Hz
    double sampleRate = 0; // Hz
    double quality = 0;
    double b0 = 0;
    double c1 = 0; // -a1/a0: added, not subtracted
    double b1 = 0;
    double c2 = 0; // -a2/a0
    double b2 = 0;
    bool changed = false;     // set by every set-up; the kernels fold it into `version`
    bool pairMerging = false; // first section of a chain: allows merged fourth-order pairs
    int32_t type = 0;
    double cosW = 0;
    double alpha = 0;
    double omega = 0;

    // Kernel-owned area. Every consumer of the coefficients (the section block matrix, the
    // merged pair) remembers the version it was built from, so one consumer clearing
    // `changed` cannot hide a change from another.
    uint32_t version = 0;       // bumped whenever a kernel finds `changed` set
    uint32_t matrixVersion = 0; // version the block matrix below was built from
    double matrixRoom[28] = {}; // 24-value block matrix at its first 32-byte boundary
    double* blockMatrix = nullptr;
    // Merged form of this section and the next, owned by this record. Only PrepareCascadeBlock
    // allocates it, so the kernels never allocate: a pair whose first section has no block
    // runs as two separate sections.
    MBiquadCascadeBlock* cascadeBlock = nullptr;

    BiquadRecord() = default;
    BiquadRecord(const BiquadRecord& other);
    BiquadRecord& operator=(const BiquadRecord& other);
    BiquadRecord(BiquadRecord&& other) noexcept;
    BiquadRecord& operator=(BiquadRecord&& other) noexcept;
    ~BiquadRecord();

    // Gives this section its merged-pair block if it has none (throws std::bad_alloc). Called
    // at set-up, off the audio thread, on the first section of every pair meant to run merged.
    void PrepareCascadeBlock();
    // Frees the cascade block (if any) and clears the pointer.
    void ReleaseCascadeBlock();

    // Called on the first section of a pair with the second one: the merged fourth-order block,
    // re-merged when either section changed; null when this section has no block. States not
    // yet in the merged layout (either may be null) start from silence and take that layout.
    MBiquadCascadeBlock* GetCascadeCoefficients(BiquadRecord& second, MBiquadState* firstState,
                                                MBiquadState* secondState);

private:
    void CopyDesign(const BiquadRecord& other);
};

// At set-up: lets a chain of records run merged pairs (sets filters[0].pairMerging and gives
// the first section of every pair its block).
void PreparePairMerging(BiquadRecord* filters, int32_t filterCount);

// Layout other code relies on: the coefficients interleaved in the order of the state
// (so one four-wide product of c1, b1, c2, b2 with y1, x1, y2, x2 gives the history terms),
// then the two flags.
static_assert(offsetof(BiquadRecord, b0) == 32 && offsetof(BiquadRecord, c1) == 40 &&
              offsetof(BiquadRecord, b1) == 48 && offsetof(BiquadRecord, c2) == 56 &&
              offsetof(BiquadRecord, b2) == 64);
static_assert(offsetof(BiquadRecord, changed) == 72 && offsetof(BiquadRecord, pairMerging) == 73 &&
              offsetof(BiquadRecord, type) == 76);
static_assert(offsetof(BiquadRecord, cosW) == 80 && offsetof(BiquadRecord, alpha) == 88 &&
              offsetof(BiquadRecord, omega) == 96);
static_assert(sizeof(BiquadRecord::matrixRoom) == 224);
static_assert(offsetof(BiquadRecord, cascadeBlock) + sizeof(void*) == sizeof(BiquadRecord),
              "the cascade block is last");
static_assert(offsetof(MBiquadState, y1) == 0 && offsetof(MBiquadState, x1) == 8 &&
              offsetof(MBiquadState, y2) == 16 && offsetof(MBiquadState, x2) == 24 &&
              offsetof(MBiquadState, layout) == 32 && sizeof(MBiquadState) == 40);
