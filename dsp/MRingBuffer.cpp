#include "dsp/MRingBuffer.h"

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

void MRingBuffer::Free()
{
    deque.Free();
    values.Free();
}
