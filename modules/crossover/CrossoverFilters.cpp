// The frequency types of the crossover module: the recursive filter network ("Analog") and
// the FFT filter banks ("Analog LP", "Linear-phase", "Hybrid").

#include "modules/crossover/CrossoverModule.h"

#include "kernels/iir/IirSections.h"

#include <algorithm>

void CrossoverModule::ConfigureFilters(int32_t kind)
{
    const int32_t w = slope.value.Index();
    if (kind == AnalogLP && w <= 1)
        kind = Analog;
    const double rate = Rate();
    frequencies.resize(splits.size());
    for (size_t k = 0; k < splits.size(); ++k)
        frequencies[k] = SplitFrequency(splits[k], rate);
    ResizeFilterStates(std::max(channelCount, 1));
    // A change that leaves the design as it was (a band gain, a mute) keeps the filters: the
    // FFT banks would plan their transforms again.
    const FilterDesign design{kind, w, bandCount, rate, channelCount};
    if (design == filterDesign && frequencies == designedFrequencies)
    {
        mode = kind;
        latency = kind == Analog ? 0 : filterBank.GetLatency();
        return;
    }
    filterDesign = design;
    designedFrequencies = frequencies;
    if (kind == Analog || kind == AnalogLP)
    {
        filterNetwork.Design(bandCount, frequencies.data(), rate, w);
        for (int32_t c = 0; c < networkStates.GetCount(); ++c)
        {
            networkStates[c]->SetBandCount(bandCount);
            networkStates[c]->ReserveWork(kMaxProcessingFrames);
        }
    }
    mode = kind;
    if (kind == Analog)
    {
        latency = 0;
        return;
    }
    if (kind == AnalogLP)
        filterBank.BuildFromIIR(bandCount, filterNetwork, AnalogLPFFTSize(w, rate));
    else
        filterBank.Design(bandCount, frequencies.data(), rate, FilterFFTSize(rate), kind == Hybrid);
    latency = filterBank.GetLatency();
    // Room for the longest block, so that the processing never grows a queue.
    for (int32_t c = 0; c < filterStates.GetCount(); ++c)
    {
        MBandBufferList& list = *filterStates[c];
        list.SetCount(bandCount, true);
        for (int32_t b = 0; b < bandCount; ++b)
            list[b]->Reserve(filterBank.filters[b]->fftSize, kMaxProcessingFrames);
    }
}

void CrossoverModule::ProcessFilters(float** inputs, float** outputs, int32_t n)
{
    const int32_t bands = mode == Analog ? bandCount : std::min(bandCount, filterBank.bandCount);
    const int32_t channels =
        std::min(channelCount, mode == Analog ? networkStates.GetCount() : filterStates.GetCount());
    if (mode == Analog)
    {
        // Side by side: the two lowest bands of two channels (both read the input), then each
        // higher band of the two channels, in band order.
        const int32_t group = bands >= 2 ? 2 : int32_t(BiquadLanes::kMaxLanes);
        for (int32_t c = 0; c < channels; c += group)
        {
            const int32_t width = std::min(channels - c, group);
            MBandSplitState* states[BiquadLanes::kMaxLanes];
            int32_t laneBands[BiquadLanes::kMaxLanes];
            const float* sources[BiquadLanes::kMaxLanes];
            float* targets[BiquadLanes::kMaxLanes];
            // Lane by lane (no nest over bands and channels: the compiler readies such a nest's
            // vector form at a cost above the few stores it replaces).
            // The two lowest bands of each channel (fewer when the bank has fewer).
            const int32_t lanes = std::clamp(bands, 0, 2) * width;
            for (int32_t l = 0; l < lanes; ++l)
            {
                const int32_t b = l < width ? 0 : 1, i = l - b * width;
                states[l] = networkStates[c + i];
                laneBands[l] = b;
                sources[l] = inputs[c + i];
                targets[l] = BandOutputs(outputs, b)[c + i];
            }
            filterNetwork.ProcessBandCascades(lanes, states, laneBands, sources, targets, n);
            if (bands > 2)
                ProcessHigherBands(c, width, bands, states, sources, outputs, n);
        }
    }
    for (int32_t c = 0; c < channels && mode != Analog; ++c)
    {
        const float* source = inputs[c];
        MBandBufferList& list = *filterStates[c];
        if (list.GetCount() != filterBank.bandCount)
            list.SetCount(filterBank.bandCount, true);
        for (int32_t b = 0; b < bands; ++b)
            filterBank.filters[b]->Process(*list[b], source, BandOutputs(outputs, b)[c], n);
    }
    for (int32_t b = 0; b < bands; ++b)
        FinishBand(b, outputs, n);
}

// Apart from the two lowest bands' call: inlined there, its set-up for the bands above (work the
// usual two-band split never uses) would run every block.
[[gnu::noinline]] void CrossoverModule::ProcessHigherBands(int32_t c, int32_t width, int32_t bands,
                                                           MBandSplitState* const* states,
                                                           const float* const* sources, float** outputs,
                                                           int32_t n)
{
    int32_t laneBands[BiquadLanes::kMaxLanes];
    float* targets[BiquadLanes::kMaxLanes];
    for (int32_t b = 2; b < bands; ++b)
    {
        for (int32_t i = 0; i < width; ++i)
        {
            laneBands[i] = b;
            targets[i] = BandOutputs(outputs, b)[c + i];
        }
        filterNetwork.ProcessBandCascades(width, states, laneBands, sources, targets, n);
    }
}

void CrossoverModule::ResizeFilterStates(int32_t channels)
{
    networkStates.SetCount(channels, true);
    filterStates.SetCount(channels, true);
    if (inputCopyChannels < channels)
    {
        inputCopy = MPageRoom(size_t(channels) * kMaxProcessingFrames * sizeof(float));
        inputCopyChannels = channels;
    }
}

void CrossoverModule::ResetFilterStates()
{
    for (int32_t c = 0; c < networkStates.GetCount(); ++c)
        networkStates[c]->Reset();
    for (int32_t c = 0; c < filterStates.GetCount(); ++c)
    {
        MBandBufferList& list = *filterStates[c];
        for (int32_t b = 0; b < list.GetCount(); ++b)
            list[b]->Reset();
    }
}
