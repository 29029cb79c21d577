#pragma once
// MDelayLine: an integer delay of L samples for a float stream. A change of L by SetLength
// resamples the waiting samples to the new length (oldest stays oldest, newest stays newest)
// instead of clearing them. Processing never allocates.

#include "core/containers/MArray.h"

#include <cstdint>

class MDelayLine
{
public:
    // L = requested when at least 2, else 1; a requested length of 0 or less switches the delay
    // off (Process copies). Returns true when L changed. Allocates only when growing past the
    // storage's capacity; shrinking keeps the storage below 1,250,000 samples.
    bool SetLength(int32_t requested);
    // Sets the length of a line whose content the caller clears next: no history is kept, the
    // storage is fitted to the new length. False (and nothing changes) when n equals L.
    bool ResetLength(int32_t n);
    // dst = src delayed by L, the stored samples first. src == dst runs ProcessInPlace.
    void Process(const float* src, float* dst, int32_t count);
    void ProcessInPlace(float* block, int32_t count);
    // Feeds the history without reading it: afterwards the last L samples of src are stored.
    void Write(const float* src, int32_t count);
    // Puts the stored samples in time order at the start of the storage (write position 0).
    void Linearize();
    // Zeroes the stored samples.
    void Clear();
    // Room for delays of up to n samples: SetLength within it never allocates nor frees. A
    // smaller n than the last gives back the storage beyond it (MReservedRoom.h).
    void Reserve(int32_t n);

    int32_t GetLength() const { return length; }

    MArray<float, 0, true> storage; // count >= length; storage[writePosition] leaves next
    int32_t length = 0;             // L; 0 until first set
    int32_t requestedLength = 0;
    int32_t writePosition = 0;
    int32_t reserved = 0; // owners that switch the delay off keep the storage while reserved

private:
    void ReadOldest(float* dst, int32_t count) const;
    void WriteNewest(const float* src, int32_t count);
};

// Resamples the first oldCount values of a in place to newCount values by linear
// interpolation; a[0] and the last value keep their places.
void StretchArrayLinear(float* a, int32_t oldCount, int32_t newCount);
