#pragma once
// Buffers with a reserve (MDelayLine, MRingBuffer, MRunningSum) take room at set-up for every
// length the audio thread may pick later, so that picking one never allocates. The reserve is
// what the latest set-up asked for: one that needs less than an earlier one (a lower rate, after
// a higher one) gives the storage back beyond it and beyond what the buffer holds now.

#include "core/containers/MArray.h"

#include <algorithm>
#include <cstdint>

template <class Array> void MGiveBackRoomBeyond(Array& values, int32_t reserve)
{
    const int32_t kept = MArrayPreferredCapacity(std::max({reserve, values.GetCount(), 1}), Array::kInlineRoom);
    if (values.GetCapacity() > kept && values.GetCapacity() > Array::kInlineRoom)
    {
        // An empty buffer lets its block go first: the allocator may then place the smaller one
        // where the larger was, instead of beside it.
        if (values.GetCount() == 0)
            values.Free();
        values.SetCapacity(kept);
    }
}

// A buffer's reserve moved from `previous` to `reserve`: the storage beyond a smaller one goes
// back, and a larger one gets `capacity` when the storage has less.
template <class Array> void MMoveReserve(Array& values, int32_t previous, int32_t reserve, int32_t capacity)
{
    if (reserve < previous)
        MGiveBackRoomBeyond(values, reserve);
    else if (values.GetCapacity() < capacity)
        values.SetCapacity(capacity);
}
