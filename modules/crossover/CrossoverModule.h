#pragma once

// The crossover module: splits one input into up to M outputs (bands) by frequency (recursive
// filters, or FFT filters of linear phase), by a control level, by stereo position or
// mid/side content, or per spectral component by level or transient character. Every band
// has a gain and a mute switch.
//
// The engines are configured only by ParametersChanged (set-up, and the start of a block
// after a change of any parameter but "Level value"); Reset takes over the number of routed
// outputs as the band count. A latency change is flagged for the interface at the end of
// ParametersChanged whatever parameter caused it.
//
// THREADS. ProcessBasicPlugin runs on the audio thread and allocates nothing: the engines'
// buffers are sized by Reset and ParametersChanged. Each band limit's display converter is
// read and written under that band limit's own lock.

#include "core/memory/MPageRoom.h"
#include "dsp/crossovers/MBandBuffer.h"
#include "dsp/crossovers/MIIRCrossover.h"
#include "dsp/crossovers/MLinearPhaseCrossover.h"
#include "dsp/crossovers/MSpatialSplit.h"
#include "dsp/crossovers/MSpectralCrossover.h"
#include "modular/multiband/MAudioPluginMB.h"
#include "params/kinds/MGainParameters.h"
#include "params/kinds/MRealParameters.h"
#include "params/kinds/MSteppedParameters.h"
#include "params/kinds/MTimeParameters.h"
#include "plugin/MAudioPlugin.h"

#include <memory>
#include <vector>

// A split point: log10 of a frequency in Hz, shown as a frequency, or through a display
// converter in the unit of the active split type.
class MBandLimitParameter : public MRealKind<MRealValue>
{
public:
    MString GetValueText() const override { return NormalizedToText(GetNormalized()); }
    MString NormalizedToText(double x) const override;
    double TextToNormalized(const MString& text) const override;
    void SetConverter(MTypedValue* converter);
    MTypedValue* GetConverter() const;

private:
    mutable MCriticalSection m_lock;
    MTypedValue* m_converter = nullptr;
};

class CrossoverModule : public MAudioPlugin
{
public:
    enum Mode : int32_t
    {
        Analog,
        AnalogLP,
        LinearPhase,
        Hybrid,
        Level,
        Panorama,
        MidSide,
        Spectrum,
        TonalTransient,
    };
    // Outputs when no modular host says otherwise.
    static constexpr int32_t kDefaultOutputCount = 6;

    explicit CrossoverModule(const MInstanceDescriptor& descriptor);
    ~CrossoverModule() override;

    // The registry's factory for "Crossover".
    static MAudioPlugin* Create(const MInstanceDescriptor& descriptor);
    static void Register();

    // The power of two nearest to g; a tie takes the smaller one.
    static int32_t NearestPowerOfTwo(double g);
    // FFT size of the spectral types for resolution r (0..1).
    static int32_t SpectralFFTSize(double sampleRate, double r);
    // FFT filter size of "Linear-phase" and "Hybrid".
    static int32_t FilterFFTSize(double sampleRate);
    // FFT filter size of "Analog LP" for a slope index.
    static int32_t AnalogLPFFTSize(int32_t slope, double sampleRate);
    // The split frequency of a band limit value (log10 Hz): 20 Hz .. 20 kHz and below Nyquist.
    static double SplitFrequency(double logHertz, double sampleRate);

    void CreateParameters() override;
    void ParametersChanged() override;
    int32_t Store(MStoreContext& context) override;
    void ProcessBasicPlugin(float** inputs, float** outputs, int32_t frames) override;
    int32_t GetLatency() const override { return latency; }
    int32_t GetTailSize() const override;
    void Reset() override;
    void Settle() override;

    MListParameter type;
    MListParameter slope;
    MSquareGainParameter levelValue;
    MPercentParameter levelSlope;
    MTimeValueParameter transientRelease;
    MTimeValueParameter transientResolution;
    MPercentParameter smoothing;
    MPercentParameter spectralResolution;
    MDecibelParameter tone;
    std::vector<std::unique_ptr<MBandLimitParameter>> bandLimits;
    std::vector<std::unique_ptr<MDecibelParameter>> bandGains;
    // Display converters of the band limits in the non-frequency types.
    MSquareGainValue decibelConverter;
    MPercentValue percentConverter;
    MPanValue panoramaConverter;

    int32_t outputCount = kDefaultOutputCount; // M
    int32_t bandCount = -1;                    // B, from the routed outputs at Reset
    std::vector<uint8_t> mutes;                // M entries
    int32_t mode = Analog;
    int32_t latency = 0;
    int32_t reportedLatency = -1;
    // Latency changes flagged for the interface (tests read it).
    int32_t latencyReports = 0;

    MIIRCrossover filterNetwork;
    MBandSplitStateList networkStates; // per channel
    MLinearPhaseCrossover filterBank;
    MBandBufferListArray filterStates; // per channel, one buffer per band
    MSplitPoints levelRouter;
    double previousLevel = 0.5;
    MSpatialSplit stereoSplitter;
    MSpectralCrossover spectralSplitter;

private:
    // Cuts the list to count entries; the surplus leave the parameter list first.
    template <class P> void SizeBandParameters(std::vector<std::unique_ptr<P>>& list, size_t count);
    void ApplyBandGain(int32_t band, float** outputs, int32_t n) const;
    void ZeroBand(int32_t band, float** outputs, int32_t n) const;
    // Zeroes a muted band, else applies its gain.
    void FinishBand(int32_t band, float** outputs, int32_t n) const;
    // The frequency types 0 to 3 (CrossoverFilters.cpp).
    void ConfigureFilters(int32_t kind);
    void ProcessFilters(float** inputs, float** outputs, int32_t n);
    // The network's bands from 2 on for `width` channels from c, their states and inputs in the
    // lanes of the two lowest bands' call.
    void ProcessHigherBands(int32_t c, int32_t width, int32_t bands, MBandSplitState* const* states,
                            const float* const* sources, float** outputs, int32_t n);
    void ResizeFilterStates(int32_t channels);
    void ResetFilterStates();
    float** BandOutputs(float** outputs, int32_t band) const { return outputs + band * channelStride; }
    void ProcessLevel(float** inputs, float** outputs, int32_t n);
    void ProcessStereo(float** inputs, float** outputs, int32_t n);
    void ProcessSpectral(float** inputs, float** outputs, int32_t n);
    void ConfigureSpectral(int32_t kind, const double* splits);
    double Rate() const { return processingRate > 0 ? processingRate : sampleRate; }

    // What the filters were last designed for.
    struct FilterDesign
    {
        int32_t kind = -1, slope = 0, bands = 0;
        double rate = 0;
        int32_t channels = 0;
        bool operator==(const FilterDesign&) const = default;
    };
    FilterDesign filterDesign;
    std::vector<double> designedFrequencies;
    MSpectralCrossoverSettings spectralSettings;
    bool spectralConfigured = false;
    std::vector<double> splits, frequencies;
    // Copies of inputs that are also outputs, kMaxProcessingFrames a channel: pages of their own,
    // which a chain whose nodes never work in place never writes.
    MPageRoom inputCopy;
    int32_t inputCopyChannels = 0;
};
