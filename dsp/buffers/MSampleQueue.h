#pragma once
// MSampleQueue: a first-in first-out queue of floats in a ring. When not wrapped the samples
// occupy [read, read + count); when wrapped, [read, size) followed by [0, read + count - size).
// A write that does not fit grows the ring (to a power of two) and may first move the samples
// to the start (Linearize); storage is 32-byte aligned and never given back while the queue
// lives. Reserve takes the storage at set-up so that a queue whose content stays within its
// reserve never allocates.

#include "core/containers/MArray.h"

#include <cstdint>

class MSampleQueue
{
public:
    MSampleQueue() = default;
    MSampleQueue(const MSampleQueue&) = delete;
    MSampleQueue& operator=(const MSampleQueue&) = delete;
    virtual ~MSampleQueue();

    // Appends n samples (nothing for n <= 0).
    void Write(const float* source, int32_t n);
    // Appends n copies of value.
    void WriteValue(float value, int32_t n);
    // Removes the n oldest samples into destination. More than are stored: the stored ones are
    // read and the rest of destination is zeroed.
    void Read(float* destination, int32_t n);
    // Moves the stored samples to the start of the storage, unwrapped.
    void Linearize();
    // Grows the storage to at least n floats (content kept).
    void Reserve(int32_t n);
    // Empties the queue (storage kept).
    void Clear();
    // Frees the storage.
    void Free();

    int32_t GetCount() const { return count; }
    int32_t GetSize() const { return size; }
    int32_t GetReadPosition() const { return read; }
    bool IsWrapped() const { return wrapped; }
    int32_t GetCapacity() const { return storage.GetCount(); }
    const float* GetData() const { return storage.begin(); }

private:
    // Writes n samples (source, or value when source is null) at index `at`.
    void Put(int32_t at, const float* source, float value, int32_t n);
    void Append(const float* source, float value, int32_t n);
    void GrowStorage(int32_t n);

    MArray<float, 0, true> storage; // its count is the capacity
    int32_t size = 0;
    int32_t count = 0;
    int32_t read = 0;
    bool wrapped = false;
};
