#pragma once
// Double-precision IIR kernels: second-order sections, the one-pole recursion, merged
// fourth-order pairs with their block matrices, and chains of sections. Each is called through
// its kernel slot.
//
// Non-finite values: whenever a section (or merged pair, or one-pole) computes a non-finite
// output -- from a NaN or infinite input, state or coefficient -- it resets its state to zero
// and outputs 0 for that sample, in every build.

#include "kernels/KernelSlot.h"
#include "kernels/iir/BiquadRecord.h"
#include "kernels/iir/IirTryLock.h"

#include <cstddef>
#include <cstdint>

// State of a fourth-order section: the last four inputs and outputs, newest first.
struct FourthOrderState
{
    double x1, x2, x3, x4;
    double y1, y2, y3, y4;
};

// A merged pair's fourth-order state lives in its two section states, read as one run of
// eight doubles (y1 x1 y2 x2 | y3 x3 y4 x4 of the pair). Gather: state[i] = run[gather[i]];
// scatter: run[i] = state[scatter[i]].
inline constexpr int32_t kFourthOrderGather[8] = {1, 3, 5, 7, 0, 2, 4, 6};
inline constexpr int32_t kFourthOrderScatter[8] = {4, 0, 5, 1, 6, 2, 7, 3};

// Merged fourth-order form of two cascaded sections, owned by the first section (allocated
// zero-filled by PrepareCascadeBlock, released with a plain free).
struct MBiquadCascadeBlock
{
    double B0, B1, B2, B3, B4; // weights of x[n] .. x[n-4]
    double A1, A2, A3, A4;     // weights of y[n-1] .. y[n-4], added
    bool changed;              // set by MergeBiquadPair, cleared by BuildFourthOrderBlockMatrix
    double matrixRoom[52];     // 48-value block matrix at a 32-byte boundary
    double* blockMatrix;
    IirTryLock lock; // guards the check of `changed` and the matrix rebuild; only ever tried

    // What the merge was built from, so a change seen first by another consumer of a
    // section's `changed` flag still re-merges. Null: merge again.
    const BiquadRecord* mergedSecond;
    uint32_t firstVersion;
    uint32_t secondVersion;
};

static_assert(offsetof(FourthOrderState, x1) == 0 && offsetof(FourthOrderState, y1) == 32 &&
              sizeof(FourthOrderState) == 64);
static_assert(offsetof(MBiquadCascadeBlock, A4) == 64 && offsetof(MBiquadCascadeBlock, changed) == 72);

// Up to four independent chains of sections, one in each lane of ProcessBiquadLanes: lane l
// runs sectionCounts[l] sections (filters[l][i] with states[l][i], in order) over inputs[l] into
// outputs[l]. Lanes from laneCount on are unused and their pointers are never read, so they
// are left unset: the filters make one of these every block, and clearing the whole record
// compiles to a string store that costs more than filling the lanes in use.
struct BiquadLanes
{
    static constexpr int32_t kMaxLanes = 4;

    int32_t laneCount = 0;
    int32_t sectionCounts[kMaxLanes] = {};
    BiquadRecord* const* filters[kMaxLanes];
    MBiquadState* const* states[kMaxLanes];
    const float* inputs[kMaxLanes];
    float* outputs[kMaxLanes];
};

namespace iirlayout
{
// run index of each state field: first section (y1 x1 y2 x2), second section (y1 x1 y2 x2)
constexpr int32_t kRunY1 = offsetof(MBiquadState, y1) / 8, kRunX1 = offsetof(MBiquadState, x1) / 8;
constexpr int32_t kRunY2 = offsetof(MBiquadState, y2) / 8, kRunX2 = offsetof(MBiquadState, x2) / 8;
constexpr bool GatherScatterConsistent()
{
    // Pair x1, x2 sit in the first state's x1, x2; x3, x4 in the second's; likewise y.
    const int32_t expected[8] = {kRunX1, kRunX2, 4 + kRunX1, 4 + kRunX2,
                                 kRunY1, kRunY2, 4 + kRunY1, 4 + kRunY2};
    for (int32_t i = 0; i < 8; ++i)
    {
        if (kFourthOrderGather[i] != expected[i] || kFourthOrderScatter[kFourthOrderGather[i]] != i)
            return false;
    }
    return true;
}
static_assert(GatherScatterConsistent(), "merged state layout");
} // namespace iirlayout

// The section kernels start a state that holds half of a merged pair's history from silence;
// the chains do the same for their separate sections, and merged pairs take their states into
// the pair layout through GetCascadeCoefficients.
//
// ProcessBiquadDouble: one section over doubles into another double array (not in place). Any
//   count and alignment; the wide builds filter four samples per step with the block matrix
//   and clamp every output to +-100000, the baseline two per step (only an odd last output
//   clamped).
// ProcessBiquadFloat: one section over floats (double state and arithmetic); may run in place.
// ProcessOnePoleFloat: y = k x + p y[n-1] over floats; returns the new state (the given one for
//   count <= 0).
// ProcessFourthOrderDouble: merged fourth-order section in place over doubles.
// MergeBiquadPair: the product of two sections into the block; sets the block's `changed`.
// BuildBiquadBlockMatrix: the section's 24-value block matrix (columns y2, y1, w0..w3); records
//   the version. No AVX-512 build of its own: that level binds the AVX2 build.
// BuildFourthOrderBlockMatrix: the block's 48-value matrix (columns x1..x4, x[n..n+3],
//   y1..y4); clears `changed`.
// ProcessBiquadCascade: a chain of sections over floats (in place allowed). Pairs (0,1), (2,3),
//   ... run merged when `merge` is nonzero and filters[0].pairMerging is set; a pair whose first
//   section has no cascade block (see PreparePairMerging) runs as two sections.
// ProcessBiquadCascadeIndirect: the same with arrays of pointers.
// ProcessBiquadLanes: the chains of a BiquadLanes side by side, sample by sample. In every
//   build each lane gives the bits of its own sections run one sample at a time in double (the
//   per-sample step: clamp to +-100000, reset and 0 on a non-finite result), rounded to float
//   once at the end of its chain, whatever the other lanes hold. A chunk's inputs are all read
//   before its outputs are written, so an output may be any lane's input block; otherwise
//   outputs overlap neither the inputs nor each other.
#define THRUMWELL_IIR_KERNELS(X)                                                                             \
    X(ProcessBiquadDouble, void,                                                                             \
      (BiquadRecord * filter, MBiquadState * state, const double* input, double* output, int32_t count),     \
      Own)                                                                                                   \
    X(ProcessBiquadFloat, void,                                                                              \
      (BiquadRecord * filter, MBiquadState * state, const float* input, float* output, int32_t count), Own)  \
    X(ProcessOnePoleFloat, double,                                                                           \
      (float* output, const float* input, int32_t count, double k, double p, double y), Own)                 \
    X(ProcessFourthOrderDouble, void,                                                                        \
      (MBiquadCascadeBlock * block, FourthOrderState * state, double* data, int32_t count), Own)             \
    X(MergeBiquadPair, void,                                                                                 \
      (MBiquadCascadeBlock * block, const BiquadRecord* first, const BiquadRecord* second), Own)             \
    X(BuildBiquadBlockMatrix, void, (BiquadRecord * filter), Avx2ServesAvx512)                               \
    X(BuildFourthOrderBlockMatrix, void, (MBiquadCascadeBlock * block), Own)                                 \
    X(ProcessBiquadCascade, void,                                                                            \
      (BiquadRecord * filters, MBiquadState * states, int32_t filterCount, const float* input,               \
       float* output, int32_t count, uint8_t merge),                                                         \
      Own)                                                                                                   \
    X(ProcessBiquadCascadeIndirect, void,                                                                    \
      (BiquadRecord* const* filters, MBiquadState* const* states, int32_t filterCount, const float* input,   \
       float* output, int32_t count, uint8_t merge),                                                         \
      Own)                                                                                                   \
    X(ProcessBiquadLanes, void, (const BiquadLanes* lanes, int32_t count), Own)

THRUMWELL_DECLARE_KERNELS(THRUMWELL_IIR_KERNELS)
