/*
 * Keeps a sample queue in a ring described by size, count, read and wrapped, where size is the
 * ring length in use and may be smaller than the storage. Both writers go through Append, which
 * fills the free end, then wraps to the start, and grows the ring only when neither has room. Read
 * takes the run up to the ring's end first and then the run at the start.
 */
#include "dsp/buffers/MSampleQueue.h"

#include "kernels/vectorlib/VectorLib.h"

#include <algorithm>
#include <bit>

namespace
{
// The ring length for n samples: n itself below 3, else the next power of two.
int32_t RingLength(int32_t n)
{
    return n < 3 ? n : int32_t(std::bit_ceil(uint32_t(n)));
}
} // namespace

MSampleQueue::~MSampleQueue()
{
    Free();
}

void MSampleQueue::Write(const float* source, int32_t n)
{
    if (n > 0)
        Append(source, 0.0f, n);
}

void MSampleQueue::WriteValue(float value, int32_t n)
{
    if (n > 0)
        Append(nullptr, value, n);
}

void MSampleQueue::Put(int32_t at, const float* source, float value, int32_t n)
{
    if (source)
        VectorCopy(storage.GetData() + at, source, n);
    else
        VectorSet(storage.GetData() + at, value, n);
}

void MSampleQueue::Append(const float* source, float value, int32_t n)
{
    if (wrapped)
    {
        // With size 8, read 6 and count 4, the write index is 2 and the gap before read is 4, so
        // up to 4 samples fit.
        const int32_t at = (read + count) % size;
        if (read - at >= n)
        {
            Put(at, source, value, n);
            count += n;
            return;
        }
        Linearize();
    }
    const int32_t d = std::min(n, size - read - count);
    if (d > 0)
    {
        Put(read + count, source, value, d);
        count += d;
    }
    if (d == n)
        return;
    const int32_t rest = n - std::max(d, 0);
    const float* next = source ? source + std::max(d, 0) : nullptr;
    // With size 8, read 3 and count 4, writing 3 puts one sample at index 7 and two at 0. Writing
    // 6 leaves a rest of 5, more than the 3 free at the start, so the ring grows to 16.
    if (read >= rest)
    {
        Put(0, next, value, rest);
        wrapped = true;
        count += rest;
        return;
    }
    size = RingLength(read + count + rest);
    GrowStorage(size);
    Put(read + count, next, value, rest);
    count += rest;
}

void MSampleQueue::Read(float* destination, int32_t n)
{
    if (n <= 0)
        return;
    if (n > count)
    {
        VectorZero(destination + count, n - count);
        n = count;
    }
    if (wrapped)
    {
        const int32_t d = std::min(n, size - read);
        VectorCopy(destination, storage.GetData() + read, d);
        const int32_t former = count;
        read += d;
        count -= d;
        // Reaching the ring's end unwraps the queue, and the remaining samples are then read from
        // index 0 below.
        if (d == former || read == size)
        {
            read = 0;
            wrapped = false;
        }
        if (d == n)
            return;
        destination += d;
        n -= d;
    }
    const int32_t former = count;
    VectorCopy(destination, storage.GetData() + read, n);
    read += n;
    count -= n;
    if (n == former || read == size)
    {
        read = 0;
        wrapped = false;
    }
}

void MSampleQueue::Linearize()
{
    if (read == 0)
        return;
    if (read + count > size)
    {
        const int32_t oldSize = size;
        GrowStorage(RingLength(read + count));
        size = read + count;
        // The wrapped part is first appended behind the old end, making one straight run that can
        // be moved down.
        if (wrapped)
            VectorCopy(storage.GetData() + oldSize, storage.GetData(), read + count - oldSize);
    }
    // Source and destination may overlap, hence a move and not a copy.
    VectorMove(storage.GetData(), storage.GetData() + read, count);
    read = 0;
    wrapped = false;
}

void MSampleQueue::GrowStorage(int32_t n)
{
    if (n > storage.GetCount())
        storage.SetCount(n);
}

void MSampleQueue::Reserve(int32_t n)
{
    // Only the storage grows; size follows later, when Append or Linearize needs a longer ring.
    GrowStorage(n);
}

void MSampleQueue::Clear()
{
    count = 0;
    read = 0;
    wrapped = false;
}

void MSampleQueue::Free()
{
    storage.Free();
    size = count = read = 0;
    wrapped = false;
}
