#include "dsp/buffers/MRingBuffer.h"

#include "dsp/buffers/MReservedRoom.h"

#include "kernels/vectorlib/VectorLib.h"

void MRingBuffer::SetLength(int32_t newLength, bool clear)
{
    const int32_t n = newLength >= 2 ? newLength : 1;
    if (n == length && values.GetCount() == n)
    {
        if (!clear)
            return;
        writePosition = 0;
        Clear();
        return;
    }
    writePosition = 0;
    // Growing reallocates only past the capacity, shrinking fits it (n below 3, else the
    // power of two at or above n).
    if (n <= reserved)
    {
        // Emptied first, so that a shorter window keeps the reserved storage.
        values.DeleteAll(false, false);
        deque.DeleteAll(false, false);
    }
    values.SetCount(n);
    deque.SetCount(n);
    length = n;
    Clear();
}

void MRingBuffer::Clear()
{
    VectorZero(values.GetData(), length);
    deque[0] = 0;
    dequeCount = 1;
    dequeHead = 0;
    newestValue = kEmptyValue;
}

void MRingBuffer::Reserve(int32_t n)
{
    const int32_t capacity = MArrayPreferredCapacity(n, 0);
    MMoveReserve(values, reserved, n, capacity);
    MMoveReserve(deque, reserved, n, capacity);
    reserved = n;
}

void MRingBuffer::Free()
{
    reserved = 0;
    deque.Free();
    values.Free();
}
