/*
 * Mixes or copies sample data with a gain, and plays one sample into another at a variable rate.
 * RenderSample works piece by piece: it passes silence before the source start, reads interpolated
 * frames into a stack block, writes them through ScaleInto, and clears what the source cannot
 * fill. ScaleInto and MultiplyInto choose the vector routine for overwriting or adding.
 */
#include "audio/sample/MSampleRendering.h"

#include "audio/sample/MAudioSample.h"
#include "kernels/samples/SampleKernels.h"
#include "kernels/small/SmallVectorOps.h"
#include "kernels/vectorlib/VectorLib.h"

#include <cmath>
#include <cstring>

namespace
{

constexpr int32_t kPiece = 1024;

void ClearFrames(MAudioSample& sample, int32_t from, int32_t count)
{
    // A negative count would turn into a huge size_t in the memset.
    if (count <= 0)
        return;
    for (int32_t c = 0; c < sample.GetBufferCount(); ++c)
        if (float* channel = sample.GetChannel(c))
            std::memset(channel + from, 0, size_t(count) * sizeof(float));
}

} // namespace

void ScaleInto(float* destination, const float* source, int32_t count, float gain, bool accumulate)
{
    if (accumulate)
        AddScaled(destination, source, count, gain);
    else if (destination == source)
        VectorMultiplyConstantInPlace(destination, gain, count);
    else
        VectorMultiplyConstant(destination, source, gain, count);
}

void MultiplyInto(float* destination, const float* source, const float* gains, int32_t count, bool accumulate)
{
    if (accumulate)
        VectorAddProduct(destination, source, gains, count);
    else
        VectorMultiply(destination, source, gains, count);
}

double RenderSample(MAudioSample& destination, int32_t destinationOffset, int32_t frameCount,
                    const MAudioSample& source, double position, double step, float gain, bool accumulate)
{
    float block[kPiece];
    const int32_t length = source.GetLength();
    const int32_t sourceChannels = source.GetBufferCount();
    for (int32_t done = 0; done < frameCount;)
    {
        const int32_t count = frameCount - done < kPiece ? frameCount - done : kPiece;
        const int32_t at = destinationOffset + done;
        int32_t before = 0;
        if (position < 0)
        {
            before = count;
            if (step > 0)
            {
                // Rounding up lands on the first frame at or after the source start: from -2.5 by
                // 1, 3 frames are silent and reading begins at 0.5. The comparison is made in
                // double, so a huge quotient is not cast to int32_t.
                const double needed = std::ceil(-position / step);
                if (needed < count)
                    before = int32_t(needed);
            }
            if (!accumulate)
                ClearFrames(destination, at, before);
            for (int32_t i = 0; i < before; ++i)
                position += step;
        }
        int32_t read = 0;
        if (before < count && sourceChannels > 0)
        {
            // Interpolation needs the following sample too, hence length - 1. With length 100,
            // position 0.5 and step 2 this is 49.25, so 49 frames are read, the last at 96.5.
            const double readable = (double(length) - 1.0 - position) / step;
            if (readable >= double(count - before))
                read = count - before;
            else if (readable >= 1.0)
                read = int32_t(readable);
        }
        // read is above 0 only if the source has channels, so the modulo never divides by zero.
        // Every channel starts from the same position, which therefore moves only after this loop.
        for (int32_t c = 0; c < destination.GetBufferCount() && read > 0; ++c)
        {
            ReadStepped(block, read, source.GetChannel(c % sourceChannels), length, position, step);
            ScaleInto(destination.GetChannel(c) + at + before, block, read, gain, accumulate);
        }
        if (!accumulate)
            ClearFrames(destination, at + before + read, count - before - read);
        // Only frames read advance the position here, so it stays put once the source runs out,
        // while done still counts the cleared frames.
        position += double(read) * step;
        done += count;
    }
    return position;
}
