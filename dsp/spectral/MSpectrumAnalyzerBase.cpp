/*
 * Turns blocks of samples into windowed, transformed frames and reads the accumulated results back
 * as display curves. Samples pass through an optional decimator into level 0's ring; each full
 * frame first hands its new samples, halved in rate, to the next level and is then transformed and
 * accumulated. Reading goes the other way: each level's bins become linear, are mapped to display
 * points and blended. SetupAnalysis has to run before ConfigureChannel, and after a change of FFT
 * size each channel has to be configured again before it accepts samples. Where locks nest, the
 * order is analyzer, read, channel. The work buffers belong to the analyzer and are shared by its
 * channels, which is why those locks surround their use.
 */
#include "dsp/spectral/MSpectrumAnalyzerBase.h"

#include "core/threads/MTryLock.h"
#include "kernels/iir/IirSections.h"
#include "kernels/spectrum/SpectrumKernels.h"
#include "kernels/vectorlib/VectorLib.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace
{
constexpr double kDecibelToNeper = 0.11512925464970228;   // ln(10) / 20
constexpr double kAmountToLog2Gain = -19.931568569324174; // -6 log2(10)
constexpr float kLogFloor = 1e-10f;
// An eighth-order Butterworth low-pass as four sections.
constexpr double kButterworthQ[4] = {2.5629154477, 0.8999762231, 0.6013448869, 0.5097955791};

void SetupLowPass(MBiquad (&sections)[4], double frequency, double rate)
{
    for (int32_t i = 0; i < 4; ++i)
        sections[i].Setup(4, 0.0, frequency, rate, kButterworthQ[i]);
}

// The kind is also the index of the accumulator's slot in a level, so the order here has to match
// the kinds used for reading. Kind 3 takes the default branch.
std::unique_ptr<MSpectrumAccumulator> MakeAccumulator(int32_t kind)
{
    switch (kind)
    {
    case 0:
        return std::make_unique<MSpectrumMovingAverage>();
    case 1:
        return std::make_unique<MSpectrumAverage>();
    case 2:
        return std::make_unique<MSpectrumDecayingPeak>();
    default:
        return std::make_unique<MSpectrumPeakHold>();
    }
}

// Every bin that is not a peak above t is multiplied by g. A peak rises over two bins on each
// side.
void EmphasisePeaks(float* m, int32_t half, int32_t fftSize, float t, float g)
{
    // First bin not yet scaled. With peaks at 7 and 20 the scaled runs are 0 to 6, 8 to 19 and 21
    // to the end.
    int32_t from = 0;
    if (fftSize >= 10)
    {
        // Keeps m[i + 2] inside the spectrum: with half = 5 only bin 2 is tested, reading bins 0
        // to 4.
        const int32_t last = std::max(half, 5) - 3;
        for (int32_t i = 2; i <= last; ++i)
        {
            const bool peak =
                m[i] > t && m[i] > m[i - 1] && m[i] > m[i + 1] && m[i - 1] > m[i - 2] && m[i + 1] > m[i + 2];
            if (!peak)
                continue;
            // Scaling while scanning does not disturb later tests. The two bins after a peak
            // cannot be peaks themselves, since the values fall there, and from the third on the
            // tests read only bins that are still unscaled.
            VectorMultiplyConstantInPlace(m + from, g, i - from);
            from = i + 1;
        }
    }
    VectorMultiplyConstantInPlace(m + from, g, half - from);
}
} // namespace

// ---- MSpectrumChannel ----

MSpectrumChannel::~MSpectrumChannel()
{
    // The list is being walked, so OnChannelDestroyed must not add or remove listeners on this
    // channel.
    for (MSpectrumChannelListener* l : listeners)
        l->OnChannelDestroyed(*this);
}

void MSpectrumChannel::SetupLevel(int32_t level, int32_t frames, int32_t size, double rate)
{
    if (level < 0 || level >= kLevels)
        return;
    MLockGuard guard(lock);
    Level& l = levels[level];
    size = std::max(size, 0);
    l.buffer.SetCount(size);
    // Cleared explicitly, because a buffer that keeps its size would otherwise keep its old
    // samples.
    VectorZero(l.buffer.GetData(), size);
    l.fillPosition = 0;
    l.start = 0;
    std::fill(std::begin(l.filterState), std::end(l.filterState), MBiquadState{});
    for (auto& a : l.accumulators)
        if (a)
            a->Setup(frames, size, rate);
}

void MSpectrumChannel::FreeLevel(int32_t level)
{
    if (level < 0 || level >= kLevels)
        return;
    MLockGuard guard(lock);
    Level& l = levels[level];
    // A count of 0 no longer equals the FFT size, and that is how Cascade, ProcessFrame and
    // CombineLevels recognise a level to skip.
    l.buffer.SetCount(0);
    l.fillPosition = 0;
    l.start = 0;
    for (auto& a : l.accumulators)
        a.reset();
}

void MSpectrumChannel::AddListener(MSpectrumChannelListener* listener)
{
    MLockGuard guard(lock);
    // A second registration is ignored, so a listener is called once per frame and one
    // RemoveListener is enough. Only the pointer is kept: the listener has to be removed before it
    // is destroyed.
    if (std::find(listeners.begin(), listeners.end(), listener) == listeners.end())
        listeners.push_back(listener);
}

void MSpectrumChannel::RemoveListener(MSpectrumChannelListener* listener)
{
    MLockGuard guard(lock);
    listeners.erase(std::remove(listeners.begin(), listeners.end(), listener), listeners.end());
}

// ---- MSpectrumAnalyzerBase ----

MSpectrumAnalyzerBase::MSpectrumAnalyzerBase()
{
    static const char* const kColors[5] = {"00000000", "143c78ff", "be6e00ff", "ffbe00ff", "ffffffff"};
    for (int32_t i = 0; i < 5; ++i)
        sonogramColors[i] = MAnalyzerColor::FromHex(MString::FromCString(kColors[i]));
    fft.divideInverse = true;
    window.type = 2;
    window.kaiserAttenuation = 170.0;
}

MSpectrumAnalyzerBase::~MSpectrumAnalyzerBase() = default;

void MSpectrumAnalyzerBase::SetLocks(MLock* analyzerLock, MLock* readLock)
{
    // Null selects the built-in lock. A lock passed in is only pointed to, so it has to outlive
    // its use here.
    m_analyzerLock = analyzerLock ? analyzerLock : &m_ownAnalyzerLock;
    m_readLock = readLock ? readLock : &m_ownReadLock;
}

void MSpectrumAnalyzerBase::SetupAnalysis(double rate, int32_t size, int32_t upperFrequency, double timeResolution)
{
    // Written as a negation so that NaN is rejected too.
    if (!(rate >= 1.0))
        return;
    MLockGuard analyzer(*m_analyzerLock);
    // Readers use the maps and read buffers rebuilt below without holding the analyzer lock, so
    // the read lock is needed as well.
    MLockGuard read(*m_readLock);
    rate = std::min(rate, kMaximumInputRate);
    inputRate = rate;
    decimation = 1;
    analysisRate = rate;
    if (rate > 100000.0)
    {
        const int32_t ratio = int32_t(std::floor(rate / 50000.0));
        // The factor comes out as a power of two, so a feed chunk is a multiple of it. 192000
        // gives ratio 3, rounded up to 4; that would leave 48000, so it is halved to 2 and the
        // analysis runs at 96000. At the highest input rate it is 64.
        int32_t d = rate < 150000.0 ? ratio : int32_t(std::bit_ceil(uint32_t(ratio)));
        if (rate / d < 50000.0)
            d /= 2;
        decimation = std::max(d, 1);
        // Just under 25 kHz, half of the lowest rate that decimation can leave.
        SetupLowPass(inputFilter, 24900.0, rate);
        analysisRate = rate / decimation;
    }
    // Clamping comes before rounding up, so 3000 becomes 4096 and the upper limit, itself a power
    // of two, is never passed. The ring positions are wrapped with & (n - 1) and depend on this.
    const int32_t n = int32_t(std::bit_ceil(uint32_t(std::clamp(size, kMinimumFFTSize, kMaximumFFTSize))));
    fft.SetSize(n);
    fftSize = n;

    const double tr = std::isfinite(timeResolution) ? std::clamp(timeResolution, 0.0, 1.0) : 0.0;
    const int32_t e = std::min(n, int32_t(analysisRate * 0.02));
    // The window shrinks with the square of (1 - tr) from the whole frame to 20 ms. At 48000 Hz
    // with n = 4096, e is 960, and tr = 0.5 gives 960 + 0.25 * 3136 = 1744 samples.
    const int32_t length = std::clamp(e + int32_t((1.0 - tr) * (1.0 - tr) * (n - e)), e, n);
    if (length != window.size)
        window.Generate(length, window.type, false);
    // Dividing by the window's sum keeps levels comparable between window lengths.
    windowGain = window.sum > 0.0f ? 1.0f / window.sum : 1.0f;

    frame.SetCount(n);
    bins.SetCount(n + 2);
    magnitudes.SetCount(n / 2);
    m_readBins.SetCount(n / 2);
    m_readLevel.SetCount(kDisplayPoints);
    m_cascade.SetCount(n);
    resampleBuffer.SetCount(kFeedChunk);

    const double top = upperFrequency > 20 ? double(upperFrequency) : 20000.0;
    fullMap.Setup(n, kDisplayPoints, analysisRate, 20.0, top);
    const float* f = fullMap.frequencies.GetData();
    // Only the proportion counts: the cut-off is a quarter of the sample rate, so one set of
    // coefficients serves every level although their rates differ.
    SetupLowPass(levelFilter, 1.0, 4.0);
    // The point counts and end points have to agree with kLevelTable: level 0 covers points 613 to
    // 1023, which is 411 points, and each further level runs at half the rate. CombineLevels
    // writes each map's output straight to those positions.
    levelMaps[0].Setup(n, 411, analysisRate, f[613], f[1023]);
    levelMaps[1].Setup(n, 411, analysisRate / 2, f[408], f[818]);
    levelMaps[2].Setup(n, 411, analysisRate / 4, f[203], f[613]);
    levelMaps[3].Setup(n, 409, analysisRate / 8, f[0], f[408]);
    levelMaps[4].Setup(n, 204, analysisRate / 16, f[0], f[203]);
}

void MSpectrumAnalyzerBase::ConfigureChannel(MSpectrumChannel& channel, const MSpectrumChannelConfig& config)
{
    MLockGuard analyzer(*m_analyzerLock);
    MLockGuard guard(channel.lock);
    const double overlap = std::isfinite(config.overlap) ? std::clamp(config.overlap, 0.0, 0.999) : 0.0;
    const double averaging = std::isfinite(config.averagingTime) ? std::max(config.averagingTime, 0.0) : 0.0;
    const int32_t n = fftSize;
    channel.averagingTime = averaging;
    // Rounded down to a multiple of 4, which also keeps it below n: n = 16 with overlap 0.999
    // gives 15, then 12. Every frame therefore takes in at least 4 new samples.
    channel.overlapLength = int32_t(n * overlap) & ~3;
    channel.superResolution = config.superResolution;
    channel.logDomain = config.logarithmic;
    // Without an analysis the settings are stored but no level is built, so the channel has to be
    // configured again after SetupAnalysis.
    if (n <= 0)
        return;
    const int32_t levels = config.superResolution ? MSpectrumChannel::kLevels : 1;
    for (int32_t l = 0; l < levels; ++l)
        for (int32_t k = 0; k < MSpectrumChannel::kKinds; ++k)
        {
            auto& a = channel.levels[l].accumulators[k];
            // An accumulator that is already there is kept, so switching one kind on or off does
            // not lose what the others have collected.
            if (config.kinds[k] && !a)
                a = MakeAccumulator(k);
            else if (!config.kinds[k])
                a.reset();
        }
    // A ring of averaged frames stays within kMaximumAverageValues values.
    const double maximumFrames = double(kMaximumAverageValues / std::max(n / 2, 1));
    // For n = 4096 the bound is 4194304 / 2048 = 2048 frames. It is applied before the conversion
    // to int32_t, so a huge averaging time cannot overflow it.
    for (int32_t l = 0; l < levels; ++l)
    {
        // Each level gets frames at half the rate of the one above. 48000 Hz, n = 4096 and overlap
        // 0.75 give 46.875 per second at level 0 and about 2.9 at level 4, so one second averages
        // 46 and 2 frames.
        const double fps = analysisRate / double(1 << l) / ((1.0 - overlap) * n);
        const double frames = std::min(averaging * fps, maximumFrames);
        // SetupLevel takes the channel's lock again while it is held here, so that lock has to
        // allow nested locking by one thread.
        channel.SetupLevel(l, std::max(1, int32_t(frames)), n, fps);
    }
    for (int32_t l = levels; l < MSpectrumChannel::kLevels; ++l)
        channel.FreeLevel(l);
}

void MSpectrumAnalyzerBase::ResetChannel(MSpectrumChannel& channel)
{
    // Only the accumulators are emptied. Frame buffers and filter states run on, so the next frame
    // can still contain samples from before the reset.
    MLockGuard guard(channel.lock);
    const int32_t levels = channel.superResolution ? MSpectrumChannel::kLevels : 1;
    for (int32_t l = 0; l < levels; ++l)
        for (auto& a : channel.levels[l].accumulators)
            if (a)
                a->Reset();
}

bool MSpectrumAnalyzerBase::FeedChannel(MSpectrumChannel& channel, const float* samples, int32_t length)
{
    if (length <= 0 || !samples)
        return false;
    MTryLock analyzer(*m_analyzerLock, MLockGuard::Exclusive);
    if (!analyzer.Held())
        return false;
    // An unconfigured channel, or one configured for another size, waits for its set-up.
    if (fftSize <= 0 || channel.levels[0].buffer.GetCount() != fftSize)
        return false;
    const int32_t d = decimation;
    if (d <= 1)
    {
        FeedLevel0(channel, samples, length);
        return true;
    }
    // Chunks of a multiple of d decimate exactly as the whole block would.
    float* r = resampleBuffer.GetData();
    for (int32_t at = 0; at < length; at += kFeedChunk)
    {
        const int32_t n = std::min(kFeedChunk, length - at);
        // The filter has to see every sample, including those dropped below, and its state stays
        // in the channel so that it continues across chunks and blocks.
        ProcessBiquadCascade(inputFilter, channel.inputFilterState, 4, samples + at, r, n, 0);
        const int32_t kept = n / d;
        // Compacts in place: the source j * d is never behind the target j, so no sample is
        // overwritten before it is read. With d = 4 a full chunk leaves 256 samples.
        for (int32_t j = 1; j < kept; ++j)
            r[j] = r[j * d];
        FeedLevel0(channel, r, kept);
    }
    return true;
}

void MSpectrumAnalyzerBase::FeedLevel0(MSpectrumChannel& channel, const float* samples, int32_t length)
{
    MSpectrumChannel::Level& level = channel.levels[0];
    const int32_t n = fftSize;
    while (length > 0)
    {
        // Up to the frame's end or the ring's, whichever comes first.
        const int32_t at = (level.start + level.fillPosition) & (n - 1);
        const int32_t take = std::min({length, n - level.fillPosition, n - at});
        VectorCopy(level.buffer.GetData() + at, samples, take);
        level.fillPosition += take;
        samples += take;
        length -= take;
        // ProcessFrame sets the fill position back to the overlap, which is below n, so the next
        // round has room again and the loop ends.
        if (level.fillPosition >= n)
            ProcessFrame(channel, 0);
    }
}

void MSpectrumAnalyzerBase::Cascade(MSpectrumChannel& channel, int32_t level)
{
    const int32_t n = fftSize;
    MSpectrumChannel::Level& from = channel.levels[level];
    MSpectrumChannel::Level& to = channel.levels[level + 1];
    if (to.buffer.GetCount() != n)
        return;
    // The frame's new samples, behind the ones it kept, in pieces that neither run past the
    // ring's end nor past the room left in the next level's frame. Every piece has an even
    // length (starts and overlaps are multiples of 4), so every second sample stays every second.
    const int32_t overlap = channel.overlapLength;
    const float* ring = from.buffer.GetData();
    float* filtered = m_cascade.GetData();
    // The kept samples at the front of the frame went down with an earlier frame, so reading
    // starts behind them.
    int32_t read = (from.start + overlap) & (n - 1);
    for (int32_t remaining = n - overlap; remaining > 0;)
    {
        // Twice the free room, because only every second filtered sample is stored. With n = 4096
        // and an overlap of 3072 a frame passes on 512 samples, so the next level completes a
        // frame for every second one here.
        const int32_t chunk = std::min({2 * (n - to.fillPosition), remaining, n - read});
        ProcessBiquadCascade(levelFilter, from.filterState, 4, ring + read, filtered, chunk, 0);
        const int32_t taken = (chunk + 1) / 2;
        float* out = to.buffer.GetData();
        const int32_t write = to.start + to.fillPosition;
        for (int32_t j = 0; j < taken; ++j)
            out[(write + j) & (n - 1)] = filtered[2 * j];
        to.fillPosition += taken;
        read = (read + chunk) & (n - 1);
        remaining -= chunk;
        // This can re-enter Cascade for the level below, which reuses m_cascade. The filtered
        // piece has to be copied out completely by now.
        if (to.fillPosition >= n)
            ProcessFrame(channel, level + 1);
    }
}

void MSpectrumAnalyzerBase::ProcessFrame(MSpectrumChannel& channel, int32_t level)
{
    const int32_t n = fftSize;
    if (level < 0 || level >= MSpectrumChannel::kLevels || n <= 0)
        return;
    MSpectrumChannel::Level& l = channel.levels[level];
    if (l.buffer.GetCount() != n)
        return;
    // Has to run before the rest: the recursion uses the same frame, bins and magnitudes buffers,
    // and Cascade relies on this frame's start, which moves at the end.
    if (channel.superResolution && level <= 3)
        Cascade(channel, level);
    const int32_t length = std::min(window.size, n);
    float* f = frame.GetData();
    const float* ring = l.buffer.GetData();
    // The frame may wrap round the ring's end, so the window is applied in two parts; the second
    // is empty when it does not wrap. A window shorter than the frame covers its first samples,
    // and zeros fill the rest.
    const int32_t first = std::min(length, n - l.start);
    VectorMultiply(f, ring + l.start, window.data, first);
    VectorMultiply(f + first, ring, window.data + first, length - first);
    VectorZero(f + length, n - length);
    // The library's own bin layout needs no packing copy; bins 1 to n/2 - 1 sit where the
    // packed order has them and bin 0's imaginary part is the zero ProcessSpectrum writes there.
    fft.ForwardToBins(f, bins.GetData());
    {
        // A reader holding the channel costs this frame's accumulation, never a wait.
        MTryLock held(*channel.lock, MLockGuard::Exclusive);
        if (held.Held())
        {
            ProcessSpectrum(channel, bins.GetData(), level);
            // By now the lower levels have run any frames this one completed, so a listener finds
            // them up to date. The list is being walked: OnChannelFrame must not add or remove
            // listeners.
            if (level == 0)
                for (MSpectrumChannelListener* listener : channel.listeners)
                    listener->OnChannelFrame(channel);
        }
    }
    // The kept samples become the next frame's first ones where they are.
    const int32_t overlap = std::min(channel.overlapLength, n - 1);
    // With n = 4096 and an overlap of 3072 the start moves on by 1024 and the frame counts as
    // filled up to 3072.
    l.start = (l.start + n - overlap) & (n - 1);
    l.fillPosition = overlap;
}

void MSpectrumAnalyzerBase::ProcessSpectrum(MSpectrumChannel& channel, float* packed, int32_t level)
{
    const int32_t half = fftSize / 2;
    if (half < 1 || level < 0 || level >= MSpectrumChannel::kLevels)
        return;
    if (magnitudes.GetCount() < half)
        magnitudes.SetCount(half); // only when used without SetupAnalysis
    float* m = magnitudes.GetData();
    packed[1] = 0.0f;
    // Everything up to the logarithm works on powers (|z| gain)^2, which orders as the
    // magnitudes do: the square root is taken only for a linear channel, and a logarithmic one
    // halves the logarithm instead (the floor 1e-10 of a magnitude is 1e-20 of a power).
    const float gain = windowGain * windowGain;
    if (channel.logDomain && !(peakDetection > 1e-10))
    {
        // The frame's common case: the bins read once, straight to their levels.
        SpectrumHalfLogPowers(m, packed, gain, kLogFloor * kLogFloor, half);
    }
    else
    {
        VectorComplexPower(m, packed, half);
        VectorMultiplyConstantInPlace(m, gain, half);
        if (peakDetection > 1e-10)
        {
            const float largest = VectorMaximum(m, half);
            // The factor 2 turns a ratio of magnitudes into one of powers: -40 dB gives exp(-9.21)
            // = 1e-4 of the largest power, a hundredth of its magnitude.
            const float t = float(double(largest) * std::exp(2.0 * peakDetectionThreshold * kDecibelToNeper));
            // A peakDetection of 0.5 gives 1e-6 as a power, which is the intended 10^-3 as a
            // magnitude.
            const float g = float(std::exp2(2.0 * peakDetection * kAmountToLog2Gain));
            EmphasisePeaks(m, half, fftSize, t, g);
        }
        if (channel.logDomain)
            SpectrumHalfLog(m, m, kLogFloor * kLogFloor, half);
        else
            VectorSqrt(m, m, half);
    }
    for (auto& a : channel.levels[level].accumulators)
        if (a)
            a->Add(m, half);
}

bool MSpectrumAnalyzerBase::ReadLevel(MSpectrumChannel& channel, int32_t level, int32_t kind, double deharmonize)
{
    // The caller has checked level and kind and holds both locks. The result stays in m_readBins
    // until the next call overwrites it.
    const MSpectrumAccumulator* a = channel.levels[level].accumulators[kind].get();
    if (!a)
        return false;
    const int32_t half = fftSize / 2;
    float* bins = m_readBins.GetData();
    a->Get(bins, half);
    // Done before Deharmonize, which needs linear values. A mean of logarithms becomes a geometric
    // mean here, and an empty peak of -400 becomes 0.
    if (channel.logDomain)
        VectorExponential(bins, bins, half);
    Deharmonize(bins, half, deharmonize);
    return true;
}

void MSpectrumAnalyzerBase::GetSpectrum(MSpectrumChannel& channel, float* out, int32_t kind, double deharmonize)
{
    // Guards the read buffers and maps against other readers and SetupAnalysis. It is taken before
    // the channel's lock, so a reader waiting for its turn does not hold up the audio side's
    // accumulation.
    MLockGuard read(*m_readLock);
    MLockGuard guard(channel.lock);
    CombineLevels(channel, out, kind, deharmonize);
}

bool MSpectrumAnalyzerBase::TryGetSpectrum(MSpectrumChannel& channel, float* out, int32_t kind, double deharmonize)
{
    // Inside a frame the channel lock is this thread's already; the read lock may be a GUI
    // reader's, which in turn waits for the channel lock: waiting here would be a deadlock.
    MTryLock read(*m_readLock, MLockGuard::Exclusive);
    if (!read.Held())
        return false;
    MTryLock guard(*channel.lock, MLockGuard::Exclusive);
    if (!guard.Held())
        return false;
    CombineLevels(channel, out, kind, deharmonize);
    return true;
}

void MSpectrumAnalyzerBase::CombineLevels(MSpectrumChannel& channel, float* out, int32_t kind, double deharmonize)
{
    VectorZero(out, kDisplayPoints);
    if (fftSize <= 0 || kind < 0 || kind >= MSpectrumChannel::kKinds ||
        m_readBins.GetCount() < fftSize / 2)
        return;
    if (!channel.superResolution)
    {
        if (ReadLevel(channel, 0, kind, deharmonize))
            fullMap.Map(m_readBins.GetData(), out, true, false);
        return;
    }
    float* scratch = m_readLevel.GetData();
    for (int32_t l = 0; l < MSpectrumChannel::kLevels; ++l)
    {
        if (channel.levels[l].buffer.GetCount() != fftSize || !ReadLevel(channel, l, kind, deharmonize))
            continue;
        const int32_t a = kLevelTable[l], b = kLevelTable[l + 5];
        VectorZero(scratch, kDisplayPoints);
        levelMaps[l].Map(m_readBins.GetData(), scratch + a, true, false);
        float* part = scratch + a;
        const int32_t count = b - a + 1;
        // Bounds the values from below so that the logarithm never sees a zero.
        VectorThresholdBelow(part, kLogFloor, count);
        VectorNaturalLog(part, part, count);
        // Neighbouring levels cross-fade over their shared points, weights summing to 1.
        if (l <= 3)
        {
            // Level 0 fades in over points 613 to 818, c = 206, while level 1 fades out over the
            // same points; at point 716 both weigh 103 / 206 = 0.5. The blend is made on
            // logarithms, so it is geometric.
            const int32_t lo = kLevelTable[12 + l], c = kLevelTable[11 + l] - lo + 1;
            for (int32_t k = 0; k < c; ++k)
                scratch[lo + k] *= float(k) / float(c);
        }
        if (l >= 1)
        {
            const int32_t lo = kLevelTable[11 + l], c = kLevelTable[10 + l] - lo + 1;
            for (int32_t k = 0; k < c; ++k)
                scratch[lo + k] *= 1.0f - float(k) / float(c);
        }
        VectorAddInPlace(out + a, part, count);
    }
    VectorExponential(out, out, kDisplayPoints);
}

void MSpectrumAnalyzerBase::Deharmonize(float* s, int32_t n, double amount)
{
    if (!(amount > 1e-10) || n < 3)
        return;
    const float peak = VectorMaximum(s, n);
    if (!(peak > 1e-5f))
        return;
    float stack[1024];
    std::vector<float> heap;
    float* c = stack;
    if (n > 1024)
    {
        heap.resize(size_t(n));
        c = heap.data();
    }
    // The harmonic sums have to come from the untouched spectrum, because s is rewritten as the
    // loops go on.
    VectorCopy(c, s, n);
    double t2 = 1.0 - std::min(amount, 1.0);
    // Four squarings raise (1 - amount) to the 16th power: 0.1 gives about 0.185, and 1 gives 0.
    for (int32_t i = 0; i < 4; ++i)
        t2 *= t2;
    const float t = float(t2);
    for (int32_t h = 2; h <= 3; ++h)
    {
        // Bins 1 to k have at least one harmonic bin below n; from u on there is none. With n =
        // 1024 and h = 2, k is 512 and u is 513.
        const int32_t k = (n - 2) / h + 1, u = (n - 2) / h + 2;
        // The harmonic sums read only bins of the spectrum (the last one may stop short).
        for (int32_t b = 1; b <= k && b < n; ++b)
        {
            float w = 0.0f;
            // Sums the h bins ending at h * b: for b = 10 these are 19 and 20 with h = 2, and 28
            // to 30 with h = 3.
            for (int32_t i = h * b - h + 1; i <= h * b && i < n; ++i)
                w += c[i];
            const float a = s[b];
            // Equals a * (w + t * (1 - w)): a bin without energy at its harmonic falls to a * t,
            // while a stronger harmonic keeps more of it.
            s[b] = a * w + t * (a - a * w);
        }
        s[0] *= t;
        if (u < n)
            VectorMultiplyConstantInPlace(s + u, t, n - u);
    }
    // Brings the maximum back to its level before the weighting. A spectrum reduced to almost
    // nothing is left alone, which avoids dividing by zero.
    const float m = VectorMaximum(s, n);
    if (m > 1e-20f)
        VectorMultiplyConstantInPlace(s, peak / m, n);
}
