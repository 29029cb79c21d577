#pragma once
// MSpectrumAnalyzer: the real-time spectrum analyzer that owners (the multiband base, the
// equalizer's automatic equalization, editor-created analyzers) feed from the audio thread.
// It analyses two channel states (and any further states owners register) with the core of
// MSpectrumAnalyzerBase, keeps its settings (Store), and hands out 1024-point spectra on a
// logarithmic axis from 20 Hz to 20 kHz, prefiltered and optionally smoothed (ReadSpectrum).
//
// Which signal goes where: the capability flags say whether an input and a side-chain signal
// exist, and "Source" picks among them (MAnalyzerSourceCase); "AnalyzerChannelMode" says how a
// multichannel block becomes the analysed mono signal (left, right, their mean, or left and
// right as the two states).
//
// Threads: the feeds run on the audio thread and never wait or allocate: they try the
// analyzer lock and drop the block when a set-up holds it. SetSampleRate, ApplySettings,
// UpdateBandRange and Store run on the set-up thread, under the owner's lock when one is given,
// and take the analyzer lock while they change what the feeds read; sizes change only there.
// Loaded settings are pulled into safe ranges before anything is sized from them.

#include "dsp/spectral/MAnalyzerLook.h"
#include "dsp/spectral/MFFTConvolver.h"
#include "dsp/spectral/MSpectrumAnalyzerBase.h"
#include "params/curves/MEnvelope.h"
#include "plugin/frame/MAnalyzerHooks.h"

#include <atomic>
#include <cstdint>
#include <vector>

struct MStoreContext;

// What shows an analyzer (the display code, a layer above): every refresh of the analyzer hands
// its stored looks on through it, on the thread that applies the settings.
class MSpectrumAnalyzerDisplay
{
public:
    virtual void RefreshLooks() = 0;

protected:
    ~MSpectrumAnalyzerDisplay() = default;
};

class MSpectrumAnalyzer : public MSpectrumAnalyzerBase, public MAnalyzerSink
{
public:
    // Capability flags.
    enum : uint8_t
    {
        kSideChainSource = 0x02,
        kInputSource = 0x04,
        kFirstAxisFollowsResolution = 0x10,
        kSecondAxisFollowsResolution = 0x20,
    };
    enum ChannelMode : int32_t
    {
        Left = 0,
        Right = 1,
        Mix = 2,
        LeftAndRight = 3,
    };
    static constexpr int32_t kMinimumFFTSizePow = 8;  // 256
    static constexpr int32_t kMaximumFFTSizePow = 16; // 65536
    static constexpr int32_t kMaximumOverlapPow = 5;  // 31/32 of a frame
    static constexpr double kMaximumAverageLength = 30.0;
    static constexpr int32_t kLowestResolutiondB = -240;
    static constexpr double kMaximumDepth = 4.0;
    static constexpr int32_t kLayers = 8; // channel 0 and 1 of each accumulator kind

    struct Zoom
    {
        double minX = 0.0, minY = 0.0, maxX = 1.0, maxY = 1.0;
    };

    MSpectrumAnalyzer();
    ~MSpectrumAnalyzer() override;

    // Set-up thread. Rates below 1 do nothing.
    void SetSampleRate(double rate, bool refresh);
    void ApplySettings(bool refresh);
    void RefreshDisplays();
    void UpdateBandRange();
    // Stores or loads every setting (load: the settings then need SetSampleRate or
    // ApplySettings to take effect).
    void Store(const MStoreContext& context);

    // Audio thread.
    void FeedInputs(float* const* inputs, float* const* sideChain, int32_t length, int32_t channelCount);
    void FeedOutput(float* const* outputs, int32_t length, int32_t channelCount);
    // The three-signal feed of the processing pass (input, output, side-chain).
    void FeedSources(float** first, float** second, float** third, int32_t samples, int32_t channels) override;
    // slot -1: state 0, or both states in the mode LeftAndRight.
    void FeedChannels(float* const* channels, int32_t length, int32_t channelCount, int32_t slot);

    // GUI side: the spectrum of one state (0, 1) and accumulator kind, deharmonized and
    // prefiltered, smoothed by the smoothing set when asked; 1024 values.
    void ReadSpectrum(int32_t state, int32_t kind, float* out, bool smooth);
    void ApplyPrefilter(float* spectrum) override;

    // Owners: a further state analysed with the same settings (kind -1: all four accumulators,
    // else only that one), configured by ApplySettings. Set-up thread.
    void RegisterChannel(MSpectrumChannel* channel, int32_t kind);
    void UnregisterChannel(MSpectrumChannel* channel);
    // Display code: feeding is only useful while at least one view shows the analyzer.
    void AttachView() { attachedViews.fetch_add(1); }
    void DetachView() { attachedViews.fetch_sub(1); }

    // The source mode of the capability flags and "Source" (1 with neither capability).
    int32_t GetSourceMode() const;
    bool IsTwoChannelDisplay() const;

    MLock* ownerLock = nullptr;
    MSpectrumAnalyzerDisplay* display = nullptr; // not owned
    uint8_t capabilities = 0xd9;

    bool enabled = true;
    bool secondEnable = true;
    bool active = false;
    int32_t source = 1;
    bool superResolution = false;
    int32_t viewType = 0;
    int32_t resolutiondB = -60;
    int32_t appliedResolutiondB = 0;
    int32_t fftSizePow = 12;
    int32_t overlapPow = 2;
    int32_t windowType = 2;
    double slope = 3.0;
    double gain = 0.0;
    double deharmonize = 0.0;
    double decay = 0.0;
    double averageLength = 0.3;
    double smoothness = 0.05;
    double minSmoothness = 1.0;
    double timeResolution = 0.0;
    int32_t channelMode = Mix;
    int32_t appliedChannelMode = Mix;
    bool freeze = false;
    bool normalize = true;
    bool normalizeAbove0 = true;
    bool maximizedSmoothing = false;
    bool logAveraging = true;
    bool enableWhenHidden = false;
    float displayScale = 1.0f;
    bool usePeakMax = true;
    bool sonogramEnabled = false;
    bool sonogramActive = false;
    float sonogramAlpha = 1.0f;
    bool rainbowEnabled = true;
    float rainbowAlpha = 0.6f;
    float alpha = 0.75f;
    float defaultAlpha = 0.75f;

    MEnvelope prefilter; // dB over log10 of frequency
    double depth = 1.0;
    bool prefilterOn = false;
    float prefilterWeights[kDisplayPoints];

    bool layerSwitches[4] = {true, false, false, false};
    bool appliedSwitches[4] = {false, false, false, false};
    bool layerVisible[kLayers] = {}; // index 2 kind + state
    MAnalyzerGraphLook looks[4];
    MAnalyzerGraphLook comparisonLook;
    MAnalyzerColor axisColor{0, 0, 0, 0};
    MAnalyzerColor gridColor{0, 0, 0, 0};
    float comparison[kDisplayPoints] = {};
    bool comparisonEnable = false;
    bool comparisonVisible = false;
    Zoom zoom;

    std::atomic<int32_t> attachedViews{0};
    MSpectrumChannel channels[2];
    std::vector<MSpectrumChannel*> extraChannels;
    std::vector<int32_t> extraKinds;
    MSmoothingKernelSet smoothing;

private:
    // The feeds' guard: something would show the result.
    bool FeedsUseful(bool inputs) const;
    void FeedSlot(float* const* channels, int32_t length, int32_t channelCount, int32_t slot);
    void RenderPrefilter();
    void StoreSubItems(const MStoreContext& context);
};
