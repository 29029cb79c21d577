#include "dsp/buffers/MDelayLine.h"

#include "dsp/buffers/MReservedRoom.h"

#include "kernels/vectorlib/VectorLib.h"

#include <algorithm>

namespace
{
constexpr int32_t kKeepStorageBelow = 1250000;
constexpr int32_t kInPlacePiece = 128; // 512 bytes of stack

int32_t PowerOfTwoAtLeast(int32_t n)
{
    int32_t c = 1;
    while (c < n)
        c <<= 1;
    return c;
}

// The storage capacity for c values: c itself up to 2, else the next power of two.
int32_t DelayCapacity(int32_t c)
{
    return c <= 2 ? c : PowerOfTwoAtLeast(c);
}

// a[i] from the old values around position i (m - 1)/(k - 1).
void Interpolate(float* a, int32_t i, int32_t m, int32_t k)
{
    const double x = (double(i) * double(m - 1)) * (1.0 / double(k - 1));
    const int32_t j = int32_t(x);
    a[i] = float((double(a[j + 1]) - double(a[j])) * (x - double(j)) + double(a[j]));
}
} // namespace

void StretchArrayLinear(float* a, int32_t m, int32_t k)
{
    if (k < 2 || m == k || m <= 0)
        return;
    if (m == 1)
    {
        std::fill(a + 1, a + k, a[0]);
        return;
    }
    // Each value is read before it is overwritten: ascending when compressing, descending
    // when stretching.
    if (m > k)
    {
        if (k == 2)
        {
            a[1] = a[m - 1];
            return;
        }
        for (int32_t i = 1; i <= k - 2; ++i)
            Interpolate(a, i, m, k);
        a[k - 1] = a[m - 1];
        return;
    }
    a[k - 1] = a[m - 1];
    for (int32_t i = k - 2; i >= 1; --i)
        Interpolate(a, i, m, k);
}

bool MDelayLine::SetLength(int32_t requested)
{
    requestedLength = requested;
    const int32_t newLength = requested >= 2 ? requested : 1;
    if (newLength == length)
        return false;
    Linearize();
    if (newLength > length)
    {
        if (storage.GetCount() < newLength)
        {
            if (storage.GetCapacity() < DelayCapacity(newLength))
                storage.SetCapacity(DelayCapacity(newLength));
            storage.SetCount(newLength); // zero-filled
        }
        StretchArrayLinear(storage.GetData(), length, newLength);
    }
    else
    {
        StretchArrayLinear(storage.GetData(), length, newLength);
        // A reserved line keeps its storage: fitting it would free and allocate again.
        if (newLength >= kKeepStorageBelow && newLength > reserved)
            storage.SetCount(newLength); // fits the capacity to the power of two
    }
    length = newLength;
    return true;
}

void MDelayLine::Reserve(int32_t n)
{
    MMoveReserve(storage, reserved, n, DelayCapacity(n));
    reserved = n;
}

bool MDelayLine::ResetLength(int32_t n)
{
    if (n == length)
        return false;
    requestedLength = n;
    const int32_t newLength = n >= 2 ? n : 1;
    const int32_t capacity = DelayCapacity(newLength);
    if (storage.GetCount() < newLength)
    {
        if (storage.GetCapacity() < capacity)
            storage.SetCapacity(capacity);
        storage.SetCount(newLength);
    }
    else
    {
        storage.SetCount(newLength);
        if (storage.GetCapacity() != capacity)
            storage.SetCapacity(capacity);
    }
    length = newLength;
    writePosition = 0;
    return true;
}

void MDelayLine::Linearize()
{
    const int32_t p = writePosition;
    if (p <= 0)
        return;
    // In place: a length change on the audio thread must not need room for a second copy.
    float* s = storage.GetData();
    std::rotate(s, s + p, s + length);
    writePosition = 0;
}

void MDelayLine::Clear()
{
    VectorZero(storage.GetData(), storage.GetCount());
}

void MDelayLine::ReadOldest(float* dst, int32_t count) const
{
    const float* s = storage.GetData();
    const int32_t first = std::min(count, length - writePosition);
    VectorCopy(dst, s + writePosition, first);
    VectorCopy(dst + first, s, count - first);
}

void MDelayLine::WriteNewest(const float* src, int32_t count)
{
    float* s = storage.GetData();
    const int32_t first = std::min(count, length - writePosition);
    VectorCopy(s + writePosition, src, first);
    VectorCopy(s, src + first, count - first);
    writePosition += count;
    if (writePosition >= length)
        writePosition -= length;
}

void MDelayLine::Write(const float* src, int32_t count)
{
    if (count <= 0 || requestedLength <= 0 || length <= 0)
        return;
    if (count >= length)
    {
        writePosition = 0;
        WriteNewest(src + (count - length), length);
        return;
    }
    WriteNewest(src, count);
}

void MDelayLine::Process(const float* src, float* dst, int32_t count)
{
    if (src == dst)
    {
        ProcessInPlace(dst, count);
        return;
    }
    if (count <= 0)
        return;
    if (requestedLength <= 0 || length <= 0)
    {
        VectorCopy(dst, src, count);
        return;
    }
    // Pieces of at most L samples: each is read out before the same slots are written.
    for (int32_t done = 0; done < count;)
    {
        const int32_t piece = std::min(length, count - done);
        ReadOldest(dst + done, piece);
        WriteNewest(src + done, piece);
        done += piece;
    }
}

void MDelayLine::ProcessInPlace(float* block, int32_t count)
{
    if (requestedLength <= 0 || length <= 0 || count <= 0)
        return;
    float scratch[kInPlacePiece];
    const int32_t pieceSize = std::min(length, kInPlacePiece);
    for (int32_t done = 0; done < count;)
    {
        const int32_t piece = std::min(pieceSize, count - done);
        ReadOldest(scratch, piece);
        WriteNewest(block + done, piece);
        VectorCopy(block + done, scratch, piece);
        done += piece;
    }
}
