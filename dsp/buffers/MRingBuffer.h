#pragma once
// MRingBuffer: the storage of a running-maximum window: a ring of the last L values, the
// newest value and a deque of ring positions (entry count and head). The level detector runs
// the window; this object owns its sizing and clearing.

#include "core/containers/MArray.h"

#include <cstdint>

class MRingBuffer
{
public:
    // The lowest value a cleared window reports as its newest.
    static constexpr float kEmptyValue = -3.4e38f;

    // L = length when at least 2, else 1. A new length re-sizes both arrays and clears; the
    // same length clears only when clear is set.
    void SetLength(int32_t length, bool clear);
    // Room for windows of up to n values: SetLength within it never allocates, also when it
    // shrinks (the storage is kept instead of fitted). A smaller n than the last gives back the
    // storage beyond it (MReservedRoom.h); Free ends the reserve.
    void Reserve(int32_t n);
    // Releases the deque and then the ring storage.
    void Free();

    int32_t length = 1;
    int32_t writePosition = 0;
    MArray<float, 0, true> values;
    float newestValue = kEmptyValue;
    int32_t dequeCount = 0;
    int32_t dequeHead = 0;
    MArray<int32_t, 0, true> deque;
    int32_t reserved = 0;

private:
    void Clear();
};
