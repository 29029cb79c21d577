/*
 * Collects samples until a block is full, runs the hooks and the transform on it, then keeps its
 * tail as the start of the next. SetBlockSize must follow a change of blockSize, since Process
 * does nothing while the transform's size differs.
 */
#include "dsp/spectral/MBlockAnalyzer.h"

#include "kernels/vectorlib/VectorLib.h"

#include <algorithm>

void MBlockAnalyzer::SetBlockSize()
{
    const int32_t n = blockSize;
    fillPosition = std::min(fillPosition, n);
    window.Setup(n, 2, false);
    // At most n - 1 samples overlap, so a hop is at least one sample and Process's loop ends. For
    // n = 1024 and overlap 0.875 this is 896, a hop of 128.
    overlapSamples = std::clamp(int32_t(overlap * n), 0, std::max(n - 1, 0));
    overlapFraction = n ? double(overlapSamples) / n : 0.0;
    hopFraction = 1.0 - overlap;
    if (block.GetCount() < n)
        block.SetCount(n);
    if (spectrum.GetCount() < n)
        spectrum.SetCount(n);
    if (n >= 2)
        fft.SetSize(n);
}

void MBlockAnalyzer::Reset()
{
    if (blockSize <= 0)
        return;
    fillPosition = 0;
    VectorZero(block.GetData(), block.GetCount());
    VectorZero(spectrum.GetData(), spectrum.GetCount());
}

void MBlockAnalyzer::Process(const float* samples, int32_t n)
{
    const int32_t size = blockSize;
    if (n < 1 || size < 2 || fft.size != size)
        return;
    while (n > 0)
    {
        const int32_t f = std::min(n, size - fillPosition);
        VectorCopy(block.GetData() + fillPosition, samples, f);
        fillPosition += f;
        if (fillPosition == size)
        {
            OnBlock(size, block.GetData());
            // The product goes to spectrum so that block keeps its unwindowed samples for the
            // overlap.
            VectorMultiply(spectrum.GetData(), block.GetData(), window.data, size);
            OnWindowedBlock(size, spectrum.GetData());
            fft.Forward(spectrum.GetData());
            OnSpectrum(size, spectrum.GetData());
            VectorMove(block.GetData(), block.GetData() + (size - overlapSamples), overlapSamples);
            fillPosition = overlapSamples;
        }
        n -= f;
        samples += f;
    }
}
