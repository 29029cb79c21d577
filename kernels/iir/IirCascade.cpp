// Merged section pairs: creating, re-merging and releasing the cascade block, and the record
// of which states hold the merged layout. Compiled at the baseline.

#include "kernels/iir/IirSections.h"
#include "kernels/iir/IirSupport.h"

#include <cstdint>
#include <cstdlib>
#include <new>

namespace
{
uint32_t FoldVersion(MBiquad& filter)
{
    if (filter.changed)
    {
        ++filter.version;
        filter.changed = false;
    }
    return filter.version;
}

bool NeedsMatrix(const MBiquad& filter)
{
    const auto room = reinterpret_cast<uintptr_t>(filter.matrixRoom);
    const auto aligned = reinterpret_cast<double*>((room + 31) & ~uintptr_t(31));
    return filter.changed || filter.blockMatrix != aligned || filter.matrixVersion != filter.version;
}

int32_t FindTracked(const MBiquadCascadeBlock& block, const MBiquadState* key)
{
    for (int32_t i = 0; i < block.mergedStateCount; ++i)
    {
        if (block.mergedStates[i] == key)
            return i;
    }
    return -1;
}

void Untrack(MBiquadCascadeBlock& block, int32_t index)
{
    for (int32_t i = index + 1; i < block.mergedStateCount; ++i)
        block.mergedStates[i - 1] = block.mergedStates[i];
    --block.mergedStateCount;
}

// States that are not yet in the merged layout (new ones, or ones last run separately)
// start over from silence, then count as merged.
void TrackMergedStates(MBiquadCascadeBlock& block, MBiquadState* s0, MBiquadState* s1)
{
    const MBiquadState* key = s0 ? s0 : s1;
    if (!key)
        return;
    if (FindTracked(block, key) >= 0)
        return;
    if (s0)
        *s0 = MBiquadState{};
    if (s1)
        *s1 = MBiquadState{};
    if (block.mergedStateCount == MBiquadCascadeBlock::kTrackedStates)
        Untrack(block, 0); // the oldest: it will be zeroed again if it comes back
    block.mergedStates[block.mergedStateCount++] = key;
}
} // namespace

MBiquadCascadeBlock* MBiquad::GetCascadeCoefficients(MBiquad& second, MBiquadState* firstState,
                                                     MBiquadState* secondState)
{
    const uint32_t firstVersion = FoldVersion(*this);
    const uint32_t secondVersion = FoldVersion(second);
    MBiquadCascadeBlock* block = cascadeBlock;
    bool fresh = false;
    if (!block)
    {
        void* memory = std::calloc(1, sizeof(MBiquadCascadeBlock));
        if (!memory)
            throw std::bad_alloc();
        block = new (memory) MBiquadCascadeBlock{};
        cascadeBlock = block;
        fresh = true;
    }
    TrackMergedStates(*block, firstState, secondState);
    if (!fresh && block->mergedSecond == &second && block->firstVersion == firstVersion &&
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

void MBiquad::ReleaseCascadeBlock()
{
    std::free(cascadeBlock); // trivially destructible: a plain free ends it
    cascadeBlock = nullptr;
}

void IirReleasePairStates(MBiquad& first, MBiquadState* firstState, MBiquadState* secondState)
{
    MBiquadCascadeBlock* block = first.cascadeBlock;
    const MBiquadState* key = firstState ? firstState : secondState;
    if (!block || !key)
        return;
    const int32_t index = FindTracked(*block, key);
    if (index < 0)
        return;
    Untrack(*block, index);
    if (firstState)
        *firstState = MBiquadState{};
    if (secondState)
        *secondState = MBiquadState{};
}
