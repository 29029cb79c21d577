// The section record's ownership of its merged-pair block (set-up, copies, release) and the
// re-merging of a pair. Compiled at the baseline.

#include "kernels/iir/IirSections.h"

#include <cstdint>
#include <cstdlib>
#include <new>

namespace
{
uint32_t FoldVersion(BiquadRecord& filter)
{
    if (filter.changed)
    {
        ++filter.version;
        filter.changed = false;
    }
    return filter.version;
}

bool NeedsMatrix(const BiquadRecord& filter)
{
    const auto room = reinterpret_cast<uintptr_t>(filter.matrixRoom);
    const auto aligned = reinterpret_cast<double*>((room + 31) & ~uintptr_t(31));
    return filter.changed || filter.blockMatrix != aligned || filter.matrixVersion != filter.version;
}

// A block that now serves other coefficients (or another place) merges again on its next use.
void ForgetMerge(MBiquadCascadeBlock* block)
{
    if (block)
        block->mergedSecond = nullptr;
}

// States not yet in the merged layout (new ones, or ones last run separately) start over from
// silence, then hold the pair's history.
void TakePairLayout(MBiquadState* s0, MBiquadState* s1)
{
    const bool first = !s0 || s0->layout == MBiquadState::kPairFirst;
    const bool second = !s1 || s1->layout == MBiquadState::kPairSecond;
    if (first && second)
        return;
    if (s0)
        *s0 = MBiquadState{0, 0, 0, 0, MBiquadState::kPairFirst};
    if (s1)
        *s1 = MBiquadState{0, 0, 0, 0, MBiquadState::kPairSecond};
}
} // namespace

// The block matrix is not copied: a kernel that needs it builds it in this record's room.
void BiquadRecord::CopyDesign(const BiquadRecord& other)
{
    static_assert(sizeof(BiquadRecord) == 352, "copy every field added to the record");
    gain = other.gain;
    frequency = other.frequency;
    sampleRate = other.sampleRate;
    quality = other.quality;
    b0 = other.b0;
    c1 = other.c1;
    b1 = other.b1;
    c2 = other.c2;
    b2 = other.b2;
    changed = other.changed;
    pairMerging = other.pairMerging;
    type = other.type;
    cosW = other.cosW;
    alpha = other.alpha;
    omega = other.omega;
    version = other.version;
    matrixVersion = other.matrixVersion;
    blockMatrix = nullptr;
}

BiquadRecord::BiquadRecord(const BiquadRecord& other)
{
    CopyDesign(other);
}

BiquadRecord& BiquadRecord::operator=(const BiquadRecord& other)
{
    if (this != &other)
    {
        CopyDesign(other);
        ForgetMerge(cascadeBlock);
    }
    return *this;
}

BiquadRecord::BiquadRecord(BiquadRecord&& other) noexcept
{
    CopyDesign(other);
    cascadeBlock = other.cascadeBlock;
    other.cascadeBlock = nullptr;
    ForgetMerge(cascadeBlock);
}

BiquadRecord& BiquadRecord::operator=(BiquadRecord&& other) noexcept
{
    if (this != &other)
    {
        CopyDesign(other);
        MBiquadCascadeBlock* mine = cascadeBlock;
        cascadeBlock = other.cascadeBlock;
        other.cascadeBlock = mine; // freed with the other record, never here
        ForgetMerge(cascadeBlock);
        ForgetMerge(mine);
    }
    return *this;
}

BiquadRecord::~BiquadRecord()
{
    ReleaseCascadeBlock();
}

void BiquadRecord::PrepareCascadeBlock()
{
    if (cascadeBlock)
        return;
    void* memory = std::calloc(1, sizeof(MBiquadCascadeBlock));
    if (!memory)
        throw std::bad_alloc();
    cascadeBlock = new (memory) MBiquadCascadeBlock{};
}

void BiquadRecord::ReleaseCascadeBlock()
{
    std::free(cascadeBlock); // trivially destructible: a plain free ends it
    cascadeBlock = nullptr;
}

MBiquadCascadeBlock* BiquadRecord::GetCascadeCoefficients(BiquadRecord& second, MBiquadState* firstState,
                                                          MBiquadState* secondState)
{
    MBiquadCascadeBlock* block = cascadeBlock;
    if (!block)
        return nullptr;
    const uint32_t firstVersion = FoldVersion(*this);
    const uint32_t secondVersion = FoldVersion(second);
    TakePairLayout(firstState, secondState);
    if (block->mergedSecond == &second && block->firstVersion == firstVersion &&
        block->secondVersion == secondVersion)
        return block;

    if (NeedsMatrix(*this))
        BuildBiquadBlockMatrix(this);
    if (NeedsMatrix(second))
        BuildBiquadBlockMatrix(&second);
    MergeBiquadPair(block, this, &second);
    block->mergedSecond = &second;
    block->firstVersion = firstVersion;
    block->secondVersion = secondVersion;
    return block;
}

void PreparePairMerging(BiquadRecord* filters, int32_t filterCount)
{
    if (filterCount <= 0)
        return;
    filters[0].pairMerging = true;
    for (int32_t k = 0; k + 1 < filterCount; k += 2)
        filters[k].PrepareCascadeBlock();
}
