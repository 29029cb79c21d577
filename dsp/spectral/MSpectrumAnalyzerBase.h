#pragma once
// The analysis core of the spectrum analyzer: mono sample blocks become short-time magnitude
// spectra per channel (MSpectrumChannel), optionally over five resolution levels (super
// resolution: each level at half the rate of the one before, each covering one part of the
// display), kept by up to four accumulators per level (MSpectrumAccumulator kinds 0 to 3);
// GetSpectrum combines one kind's levels into 1024 points from 20 Hz to the upper frequency on
// a logarithmic axis.
//
// Threads and locks. The audio thread feeds (FeedChannel) and never waits: it tries the
// analyzer lock (taken by every set-up: SetupAnalysis, ConfigureChannel, ResetChannel) and
// drops the block when it is busy, and for each finished frame tries the channel's lock, which
// guards the accumulators, and skips that frame's accumulation when a reader holds it. The GUI
// side waits: set-ups take the analyzer lock and then the channel's, GetSpectrum the read lock
// and then the channel's; a listener reading inside a frame (TryGetSpectrum) only tries them.
// Buffers are sized by the set-ups, so feeding allocates nothing.
// Input above 100 kHz is low-passed and decimated to 50 to 100 kHz first.

#include "core/containers/MArray.h"
#include "core/threads/MLock.h"
#include "dsp/filters/MBiquad.h"
#include "dsp/spectral/MAnalyzerLook.h"
#include "dsp/spectral/MLogFrequencyScale.h"
#include "dsp/spectral/MRealFFT.h"
#include "dsp/spectral/MSignalWindow.h"
#include "dsp/spectral/MSpectrumAccumulator.h"

#include <cstdint>
#include <memory>
#include <vector>

class MSpectrumChannel;

// Told after every level-0 frame of a channel, with the channel's lock held (so it may read
// the accumulators), and when the channel goes away.
class MSpectrumChannelListener
{
public:
    virtual ~MSpectrumChannelListener() = default;
    virtual void OnChannelFrame(MSpectrumChannel& channel) = 0;
    virtual void OnChannelDestroyed(MSpectrumChannel& /*channel*/) {}
};

struct MSpectrumChannelConfig
{
    double averagingTime = 0.0; // seconds of the moving average
    double overlap = 0.0;       // fraction of a frame kept for the next, 0 to below 1
    bool superResolution = true;
    bool logarithmic = true;
    bool kinds[4] = {true, true, true, true}; // accumulators 0 to 3
};

// One analysed signal: per level a frame buffer of N samples with its fill position and
// level-filter state, and the accumulators of the switched-on kinds. The buffer is a ring: the
// frame starts at `start` and wraps round the end, so the samples a frame keeps for the next
// stay where they are and only start moves on.
class MSpectrumChannel
{
public:
    static constexpr int32_t kLevels = 5;
    static constexpr int32_t kKinds = 4;

    struct Level
    {
        MArray<float, 0, true> buffer;
        int32_t fillPosition = 0; // samples of the frame in the buffer
        int32_t start = 0;        // the frame's first sample in the buffer
        MBiquadState filterState[4];
        std::unique_ptr<MSpectrumAccumulator> accumulators[kKinds];
    };

    MSpectrumChannel() = default;
    MSpectrumChannel(const MSpectrumChannel&) = delete;
    MSpectrumChannel& operator=(const MSpectrumChannel&) = delete;
    ~MSpectrumChannel();

    // Under the lock: the buffer sized to N values and zeroed, fill position, start and filter
    // state zeroed, then Setup (frames, N, rate) of each existing accumulator.
    void SetupLevel(int32_t level, int32_t frames, int32_t size, double rate);
    // Under the lock: the buffer freed and the accumulators deleted.
    void FreeLevel(int32_t level);
    bool IsConfigured() const { return levels[0].buffer.GetCount() > 0; }

    void AddListener(MSpectrumChannelListener* listener);
    void RemoveListener(MSpectrumChannelListener* listener);

    MCriticalSection ownLock;
    MLock* lock = &ownLock; // replaceable before first use (tests count waits)
    double averagingTime = 0.0;
    int32_t overlapLength = 0;
    bool superResolution = false;
    bool logDomain = false; // logarithmic: accumulate natural logarithms of magnitudes
    Level levels[kLevels];
    std::vector<MSpectrumChannelListener*> listeners;
    MBiquadState inputFilterState[4];
};

class MSpectrumAnalyzerBase
{
public:
    static constexpr int32_t kDisplayPoints = 1024;
    static constexpr int32_t kFeedChunk = 1024;          // samples decimated at a time
    static constexpr double kMaximumInputRate = 6144000; // decimation stays within a chunk
    static constexpr int32_t kMinimumFFTSize = 16;
    static constexpr int32_t kMaximumFFTSize = 65536;
    static constexpr int64_t kMaximumAverageValues = int64_t(1) << 22; // bound of one ring
    // First and last display points of levels 0 to 4, then the cross-fade bounds.
    static constexpr int32_t kLevelTable[16] = {613, 408, 203, 0,   0,   1023, 818, 613,
                                                408, 203, 1023, 818, 613, 408, 203, 0};

    MSpectrumAnalyzerBase();
    MSpectrumAnalyzerBase(const MSpectrumAnalyzerBase&) = delete;
    MSpectrumAnalyzerBase& operator=(const MSpectrumAnalyzerBase&) = delete;
    virtual ~MSpectrumAnalyzerBase();

    // Set-up thread. Input rate (below 1: nothing; above kMaximumInputRate: that), FFT size N
    // (a power of two, pulled into kMinimumFFTSize..kMaximumFFTSize), the upper display
    // frequency and the time resolution (0: the window covers the frame, 1: 20 ms).
    void SetupAnalysis(double rate, int32_t size, int32_t upperFrequency, double timeResolution);
    // Set-up thread: sizes the channel's levels and accumulators for the current analysis.
    void ConfigureChannel(MSpectrumChannel& channel, const MSpectrumChannelConfig& config);
    // Set-up thread: empties the accumulators of the used levels.
    void ResetChannel(MSpectrumChannel& channel);

    // Audio thread: feeds length samples. False when the block was dropped: the analyzer lock
    // busy, no analysis set up or the channel not configured.
    bool FeedChannel(MSpectrumChannel& channel, const float* samples, int32_t length);
    // One frame of a level whose buffer is full (the analyzer lock held).
    void ProcessFrame(MSpectrumChannel& channel, int32_t level);
    // The packed spectrum of one frame into the level's accumulators (the channel lock held).
    void ProcessSpectrum(MSpectrumChannel& channel, float* frame, int32_t level);

    // GUI thread: 1024 linear magnitudes of one accumulator kind (zeros when it is missing).
    virtual void GetSpectrum(MSpectrumChannel& channel, float* out, int32_t kind, double deharmonize);
    // The same for a channel listener inside a frame (the analysis thread, which may be the
    // audio thread): only tries the locks; false, out untouched, when a reader holds them.
    bool TryGetSpectrum(MSpectrumChannel& channel, float* out, int32_t kind, double deharmonize);
    // The owner's weighting of a 1024-point spectrum; the core has none.
    virtual void ApplyPrefilter(float* /*spectrum*/) {}

    // Emphasises fundamentals over their harmonics in n linear magnitudes (amount 0 to 1).
    static void Deharmonize(float* spectrum, int32_t n, double amount);

    MLock& AnalyzerLock() { return *m_analyzerLock; }
    // Tests replace the locks by counting ones before first use.
    void SetLocks(MLock* analyzerLock, MLock* readLock);

    double analysisRate = 0.0;
    double peakDetection = 0.0;           // non-peak bins x 10^(-6 value); 0 off
    double peakDetectionThreshold = -40.0; // dB below the frame's maximum
    MRealFFT fft;
    int32_t fftSize = 0;
    MSignalWindow window;
    float windowGain = 1.0f;
    MArray<float, 0, true> frame;
    MArray<float, 0, true> bins; // n + 2: the frame's transform, bins 0 to n/2
    MArray<float, 0, true> magnitudes;
    double displayFloor = -120.0;
    MLogFrequencyBins fullMap;
    MLogFrequencyBins levelMaps[MSpectrumChannel::kLevels];
    MAnalyzerColor sonogramColors[5];
    double inputRate = 0.0;
    int32_t decimation = 1;
    MArray<float, 0, true> resampleBuffer;
    MBiquad inputFilter[4];
    MBiquad levelFilter[4];

private:
    // Level l's new samples, low-passed and halved, into level l + 1 (running its frames).
    void Cascade(MSpectrumChannel& channel, int32_t level);
    // Copies into level 0, running its frames as it fills.
    void FeedLevel0(MSpectrumChannel& channel, const float* samples, int32_t length);
    // The GUI-side spectrum of one level's kind into bins (linear, deharmonized); false when
    // the level has no accumulator of the kind.
    bool ReadLevel(MSpectrumChannel& channel, int32_t level, int32_t kind, double deharmonize);
    // GetSpectrum's work, both locks held.
    void CombineLevels(MSpectrumChannel& channel, float* out, int32_t kind, double deharmonize);

    MCriticalSection m_ownAnalyzerLock, m_ownReadLock;
    MLock* m_analyzerLock = &m_ownAnalyzerLock;
    MLock* m_readLock = &m_ownReadLock;
    MArray<float, 0, true> m_cascade;   // filtered samples of one cascade chunk
    MArray<float, 0, true> m_readBins;  // GUI side: one level's bins
    MArray<float, 0, true> m_readLevel; // GUI side: one level's display points
};
