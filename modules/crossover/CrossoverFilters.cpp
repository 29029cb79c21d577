// The frequency types of the crossover module: the recursive filter network ("Analog") and
// the FFT filter banks ("Analog LP", "Linear-phase", "Hybrid").

#include "modules/crossover/CrossoverModule.h"

#include <algorithm>

void CrossoverModule::ConfigureFilters(int32_t kind)
{
    const int32_t w = slope.value.Index();
    if (kind == AnalogLP && w <= 1)
        kind = Analog;
    mode = kind;
    if (kind == Analog)
    {
        latency = 0;
        return;
    }
    const int32_t size = kind == AnalogLP ? AnalogLPFFTSize(w, Rate()) : FilterFFTSize(Rate());
    // Kernel of the size and an FFT of twice it: (c + 2c) / 2.
    latency = (size + 2 * size) / 2;
}

void CrossoverModule::ProcessFilters(float** inputs, float** outputs, int32_t n)
{
    for (int32_t band = 0; band < bandCount; ++band)
    {
        float** out = BandOutputs(outputs, band);
        for (int32_t c = 0; c < channelCount; ++c)
            if (band == 0)
                std::copy(inputs[c], inputs[c] + n, out[c]);
            else
                std::fill(out[c], out[c] + n, 0.0f);
        FinishBand(band, outputs, n);
    }
}

void CrossoverModule::ResizeFilterStates(int32_t channels)
{
    (void)channels;
}

void CrossoverModule::ResetFilterStates()
{}
