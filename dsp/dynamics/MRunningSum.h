#pragma once
// MRunningSum: the sum and mean of the last n samples of a stream, kept up to date sample by
// sample. The sum is held in double so that long streams do not drift; the ring of samples has
// room for 8 values inside the object (moving the object re-points it).

#include "core/containers/MArray.h"

#include <cstdint>

class MRunningSum
{
public:
    // n = trunc(length) when that is at least 2, else 1. A changed n clears the sum and the
    // ring; an unchanged n keeps everything. Allocates when the ring outgrows its room.
    void SetLength(double length);
    // Room for rings of up to n samples: SetLength within it never allocates, also when it
    // shrinks (the storage is kept instead of fitted). A smaller n than the last gives back the
    // storage beyond it (dsp/buffers/MReservedRoom.h); freeing ends the reserve.
    void Reserve(int32_t n);
    // Write position 0, sum 0, ring zeroed.
    void Reset();
    // Feeds samples without output. A block at least n long replaces the ring by its last n
    // samples and recomputes the sum.
    void PushBlock(const float* src, int32_t count);
    // Feeds samples; dst[i] = max(mean of the last n inputs, 0). src and dst may be one block.
    void ProcessMean(const float* src, float* dst, int32_t count);
    // Back to the empty state (n 0, storage released).
    void Free();
    // Releases the ring storage only (n 0).
    void FreeBuffer();

    int32_t GetLength() const { return ring.GetCount(); }
    double GetMean() const { return sum * scale; }

    int32_t writePosition = 0;
    double sum = 0;   // sum of the stored samples
    double scale = 0; // 1/n
    MArray<float, 8, true> ring;
    int32_t reserved = 0;
};
