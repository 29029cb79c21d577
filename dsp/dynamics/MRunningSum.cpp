/*
 * Keeps a ring of the newest samples and their sum, trading the oldest sample for each new one, so
 * the cost per sample does not grow with the length. SetLength has to run before samples are fed,
 * since both feeding methods return at once while the ring is empty.
 */
#include "dsp/dynamics/MRunningSum.h"

#include "dsp/buffers/MReservedRoom.h"

#include "kernels/vectorlib/VectorLib.h"

void MRunningSum::SetLength(double length)
{
    // A NaN length fails the comparison and gives 1; 4.9 gives 4.
    const double truncated = length >= 2.0 ? double(int64_t(length)) : 1.0;
    const int32_t n = truncated > double(INT32_MAX) ? INT32_MAX : int32_t(truncated);
    if (n == ring.GetCount())
        return;
    if (n <= reserved)
        ring.DeleteAll(false, false); // a shorter ring keeps the reserved storage
    ring.SetCount(n);                 // grows to n (up to 8 inline) or the next power of two; shrinking fits
    scale = 1.0 / double(n);
    Reset();
}

void MRunningSum::Reset()
{
    writePosition = 0;
    sum = 0;
    VectorZero(ring.GetData(), ring.GetCount());
}

void MRunningSum::PushBlock(const float* src, int32_t count)
{
    const int32_t n = ring.GetCount();
    if (count <= 0 || n <= 0)
        return;
    float* values = ring.GetData();
    if (count >= n)
    {
        // With n = 4 and count = 10, src[6] to src[9] fill the ring. The oldest then sits at index
        // 0, where the next write has to land.
        VectorCopy(values, src + (count - n), n);
        sum = double(VectorSum(values, n));
        writePosition = 0;
        return;
    }
    int32_t p = writePosition;
    for (int32_t i = 0; i < count; ++i)
    {
        const float old = values[p];
        values[p] = src[i];
        sum = sum + (double(src[i]) - double(old));
        if (++p == n)
            p = 0;
    }
    writePosition = p;
}

void MRunningSum::ProcessMean(const float* src, float* dst, int32_t count)
{
    const int32_t n = ring.GetCount();
    if (count <= 0 || n <= 0)
        return;
    float* values = ring.GetData();
    int32_t p = writePosition;
    double s = sum;
    for (int32_t i = 0; i < count; ++i)
    {
        const float in = src[i];
        const float old = values[p];
        values[p] = in;
        // s carries on unclamped, although dst is clamped below, because each later subtraction
        // has to match what was added.
        s = double(in) + (s - double(old));
        dst[i] = float(s);
        if (++p == n)
            p = 0;
    }
    writePosition = p;
    sum = s;
    VectorMultiplyConstantInPlace(dst, float(scale), count);
    VectorThresholdBelow(dst, 0.0f, count);
}

void MRunningSum::Free()
{
    writePosition = 0;
    sum = 0;
    FreeBuffer();
}

void MRunningSum::Reserve(int32_t n)
{
    MMoveReserve(ring, reserved, n, MArrayPreferredCapacity(n, MArray<float, 8, true>::kInlineRoom));
    reserved = n;
}

void MRunningSum::FreeBuffer()
{
    reserved = 0;
    ring.Free();
}
