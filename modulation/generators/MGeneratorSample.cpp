/*
 * Holds one channel of floats with its rate. Filling replaces the whole content; Resample swaps in
 * a stretched or shrunk copy and leaves sampleRate as it is.
 */
#include "modulation/generators/MGeneratorSample.h"

#include <algorithm>

void MGeneratorSample::Assign(const float* samples, int32_t count, double rate)
{
    m_data.assign(samples, samples + std::max(count, 0));
    sampleRate = rate;
}

void MGeneratorSample::Allocate(int32_t count, double rate)
{
    m_data.assign(size_t(std::max(count, 0)), 0.0f);
    sampleRate = rate;
}

void MGeneratorSample::Free()
{
    m_data.clear();
    m_data.shrink_to_fit();
}

void MGeneratorSample::Resample(int32_t length)
{
    const int32_t old = GetLength();
    if (length == old || old == 0 || length <= 0)
        return;
    std::vector<float> out(static_cast<size_t>(length));
    // Maps the last output onto the last input: 4 samples brought to 7 give a step of 0.5, output
    // 1 lying halfway between samples 0 and 1.
    const double step = length > 1 ? double(old - 1) / double(length - 1) : 0.0;
    for (int32_t i = 0; i < length; ++i)
    {
        const double p = double(i) * step;
        const int32_t k = std::min(int32_t(p), old - 1);
        const float next = m_data[size_t(std::min(k + 1, old - 1))];
        out[size_t(i)] =
            float(double(m_data[size_t(k)]) + (double(next) - double(m_data[size_t(k)])) * (p - k));
    }
    m_data.swap(out);
}
