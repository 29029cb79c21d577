#pragma once
// The audio a signal generator takes its custom shape from and analyses for its harmonics:
// one channel of floats with its sample rate. It stands in for the audio layer's sample until
// that layer lies below this one; the generator uses nothing beyond what is declared here.

#include <cstdint>
#include <vector>

class MGeneratorSample
{
public:
    int32_t GetLength() const { return int32_t(m_data.size()); }
    const float* GetData() const { return m_data.data(); }
    float* GetData() { return m_data.data(); }

    // Copies count samples (nothing for count <= 0).
    void Assign(const float* samples, int32_t count, double rate);
    // count samples of 0.
    void Allocate(int32_t count, double rate);
    void Free();
    // Brings the samples to length points by linear interpolation over the whole span, first
    // and last sample kept.
    void Resample(int32_t length);

    double sampleRate = 48000.0;

private:
    std::vector<float> m_data;
};
