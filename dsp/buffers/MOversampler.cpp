/*
 * Designs one set of filter coefficients for all channels, while each channel's signal history and
 * buffers live in its own MOversamplerChannel. Configure stores the settings and has Setup design
 * either the FIR or the ten biquads; Reset then brings a channel in line with that design and the
 * maximum block. Per block, BeginBlock limits the length to the channel's buffers, Upsample or
 * PrepareSilent readies them, the plug-in fills highRateOutput, and Downsample filters and
 * decimates it. Factors below 2 skip the filters but still go through the buffers.
 */
#include "dsp/buffers/MOversampler.h"

#include "kernels/iir/IirSections.h"
#include "kernels/small/SmallVectorOps.h"
#include "kernels/vectorlib/VectorLib.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace
{
// Pole pairs of a 20th-order Butterworth low-pass, highest Q first.
constexpr double kButterworthQ[MOversampler::kSections] = {
    6.3727474216, 2.1418287849, 1.3065629649, 0.9569404277, 0.7698845216,
    0.6575434999, 0.5864138483, 0.5411961001, 0.5142075968, 0.5015460992,
};
constexpr int32_t kLowPass = 4;
constexpr double kNormalCutoff = 0.45351473922902497; // 20 kHz at 44.1 kHz
constexpr double kFirCutoff = 0.49;
constexpr double kTapsPerHertz = 1.0 / 187.5;
constexpr int32_t kNormalTail = 1024;

// The FIR length for factor x rate: the power of two nearest to about 1/187.5 taps per Hz.
int32_t FirLength(double sampleRate, int32_t factor)
{
    const int32_t c = int32_t(std::lrint(factor * sampleRate * kTapsPerHertz));
    int32_t a = c;
    if (c >= 3)
    {
        a = 1;
        while (a < c)
            a <<= 1;
    }
    // At 44.1 kHz and factor 2, c is 470 and a stops at 512, which is 42 away against 214 for 256,
    // so 512 is taken. A tie goes to the smaller power: c = 6 lies 2 from both 8 and 4 and gives
    // 4.
    return std::abs(a - c) < std::abs(a / 2 - c) ? a : a / 2;
}
} // namespace

MOversamplerChannel::MOversamplerChannel(MOversamplerChannel&& other) noexcept
    : upFilter(std::move(other.upFilter)), downFilter(std::move(other.downFilter)),
      upBuffer(std::move(other.upBuffer)), highRateOutput(std::move(other.highRateOutput)),
      highRateCount(other.highRateCount)
{
    for (int32_t k = 0; k < kSections; ++k)
    {
        // The move takes the merged-pair block along (a copy would leave it behind and leak it).
        sections[k] = std::move(other.sections[k]);
        upState[k] = other.upState[k];
        downState[k] = other.downState[k];
    }
}

// Reset carries the merged-pair blocks over from one design to the next, so a channel gives them
// up only here.
MOversamplerChannel::~MOversamplerChannel()
{
    for (int32_t k = kSections - 1; k >= 0; --k)
        sections[k].ReleaseCascadeBlock();
}

// With the default factor of 1, Setup returns at once and designs nothing. The catch is needed
// because the destructor does not run for a constructor that throws, so the blocks must be
// released here.
MOversampler::MOversampler()
{
    try
    {
        Setup();
    }
    catch (...)
    {
        ReleaseSections();
        filter.Release();
        throw;
    }
}

MOversampler::~MOversampler()
{
    ReleaseSections();
}

void MOversampler::ReleaseSections()
{
    for (int32_t k = kSections - 1; k >= 0; --k)
        sections[k].ReleaseCascadeBlock();
}

bool MOversampler::Configure(double rate, int32_t newFactor, bool newHighQuality)
{
    if (std::fabs(rate - sampleRate) < 1e-10 && newFactor == factor && newHighQuality == highQuality)
        return false;
    // Setup takes its input from these fields, so they are stored before it runs.
    sampleRate = rate;
    factor = newFactor;
    highQuality = newHighQuality;
    Setup();
    return true;
}

void MOversampler::SetMaximumBlockSize(int32_t samples)
{
    // Channels keep their present room until their next Reset; a negative length counts as 0.
    maximumBlockSize = std::max(samples, 0);
}

void MOversampler::Setup()
{
    if (factor < 2)
        return;
    if (highQuality)
    {
        const int32_t length = FirLength(sampleRate, factor);
        // The filter runs at the high rate but its cutoff follows the host rate: 48 kHz at factor
        // 2 gives 23520 Hz at 96 kHz with 512 taps, just under the host's 24 kHz Nyquist limit.
        filter.DesignLowPass(kFirCutoff * sampleRate, factor * sampleRate, length, -1.0, true);
        filter.PrepareResponse();
        m_powerOfTwo.Prepare(filter, factor);
        return;
    }
    m_powerOfTwo.Release();
    for (int32_t k = 0; k < kSections; ++k)
        sections[k].Setup(kLowPass, 0.0, sampleRate * kNormalCutoff, factor * sampleRate, kButterworthQ[k]);
    sectionCount = kSections;
    // The design records only hold the coefficients; each channel's copy gets its merged-pair
    // blocks at Reset.
    sections[0].pairMerging = true;
}

void MOversampler::Reset(MOversamplerChannel& channel)
{
    // Needed at factor 1 too, where the samples are still copied through both buffers.
    SizeBuffers(channel, maximumBlockSize);
    channel.highRateCount = 0;
    if (factor < 2)
        return;
    if (highQuality)
    {
        // Both FIR roads keep their history in the same channel records, so this choice must agree
        // with the one made in Upsample and Downsample.
        if (m_powerOfTwo.IsActive())
        {
            m_powerOfTwo.ResetUp(channel.upFilter);
            m_powerOfTwo.ResetDown(channel.downFilter);
        }
        else
        {
            filter.ResetChannel(channel.upFilter);
            filter.ResetChannel(channel.downFilter);
        }
        return;
    }
    std::fill(std::begin(channel.upState), std::end(channel.upState), MBiquadState{});
    std::fill(std::begin(channel.downState), std::end(channel.downState), MBiquadState{});
    for (int32_t k = 0; k < kSections; ++k)
    {
        // The copy keeps the channel's own merged block and version count, so the block sees
        // a new version and re-merges from the new coefficients.
        MBiquad& own = channel.sections[k];
        MBiquadCascadeBlock* block = own.cascadeBlock;
        const uint32_t version = own.version;
        own = sections[k];
        own.cascadeBlock = block;
        own.version = version;
        own.blockMatrix = nullptr;
        own.changed = true;
    }
    // The merged pair blocks are made here, not on the first audio block: a pair without its
    // block would run as two sections.
    PreparePairMerging(channel.sections, kSections);
    for (int32_t k = 0; k + 1 < kSections; k += 2)
        channel.sections[k].GetCascadeCoefficients(channel.sections[k + 1], nullptr, nullptr);
}

// The sum covers the up and the down filter together. With a kernel of 513 and an FFT size of
// 1024, each delays 768 high-rate samples, so factor 2 gives 1536 / 2 = 768 host samples.
int32_t MOversampler::GetLatency() const
{
    if (factor <= 1 || !highQuality)
        return 0;
    // Two filters, each N/2 + (L-1)/2 high-rate samples.
    return (filter.kernel.GetCount() + filter.fftSize) / 2 * 2 / factor;
}

int32_t MOversampler::GetTailLength() const
{
    if (factor < 2)
        return 0;
    return highQuality ? filter.kernel.GetCount() / factor : kNormalTail;
}

void MOversampler::SizeBuffers(MOversamplerChannel& channel, int32_t n)
{
    // Room only grows here: 512 host samples at factor 4 ask for 2048 floats, and a buffer that
    // already holds more is left alone.
    const int32_t m = std::max(n, 0) * std::max(factor, 1);
    if (channel.upBuffer.GetCount() < m)
        channel.upBuffer.SetCount(m);
    if (channel.highRateOutput.GetCount() < m)
        channel.highRateOutput.SetCount(m);
}

int32_t MOversampler::BeginBlock(MOversamplerChannel& channel, int32_t n) const
{
    const int32_t f = std::max(factor, 1);
    // Room is counted in host samples and taken from the shorter buffer, so the resulting count is
    // valid in both. Buffers of 2048 at factor 4 give 512; a block of 700 is then cut to 512, with
    // a high-rate count of 2048.
    const int32_t room = std::min(channel.upBuffer.GetCount(), channel.highRateOutput.GetCount()) / f;
    const int32_t k = std::clamp(n, 0, room);
    channel.highRateCount = k * f;
    return k;
}

// Works in place. The biquad sections also serve the down path, which is why each direction has
// its own state array.
void MOversampler::FilterUp(MOversamplerChannel& channel, float* data, int32_t count)
{
    if (highQuality)
        filter.Process(channel.upFilter, data, data, count);
    else
        ProcessBiquadCascade(channel.sections, channel.upState, sectionCount, data, data, count, 1);
}

void MOversampler::Upsample(MOversamplerChannel& channel, const float* input, int32_t n)
{
    n = BeginBlock(channel, n);
    const int32_t m = channel.highRateCount;
    float* up = channel.upBuffer.GetData();
    VectorZero(channel.highRateOutput.GetData(), m);
    if (input && n > 0 && factor >= 2 && highQuality && m_powerOfTwo.IsActive())
    {
        m_powerOfTwo.Upsample(channel.upFilter, input, up, n);
        return;
    }
    VectorZero(up, m);
    if (!input || n <= 0)
        return;
    // Zero stuffing leaves one sample in factor non-zero, which lowers the level after the
    // low-pass to 1/factor. At factor 4 an input of 1 becomes 4, 0, 0, 0, whose mean is 1 again.
    const float gain = float(factor);
    for (int32_t i = 0; i < n; ++i)
        up[i * factor] = input[i] * gain;
    if (factor >= 2)
        FilterUp(channel, up, m);
}

// Only the output side is prepared: upBuffer keeps its old content and neither filter's history
// moves.
void MOversampler::PrepareSilent(MOversamplerChannel& channel, int32_t n)
{
    BeginBlock(channel, n);
    VectorZero(channel.highRateOutput.GetData(), channel.highRateCount);
}

void MOversampler::Downsample(MOversamplerChannel& channel, float* output, int32_t n, bool add)
{
    if (n <= 0)
        return;
    // Sets the high-rate count anew from this n, so n should be the length given to Upsample or
    // PrepareSilent for the same block. When adding, the part beyond the room needs no write,
    // since adding silence changes nothing.
    const int32_t k = BeginBlock(channel, n);
    // Past the announced block there is nothing to give: silence, never stale samples.
    if (!add && k < n)
        VectorZero(output + k, n - k);
    n = k;
    const int32_t m = channel.highRateCount;
    float* high = channel.highRateOutput.GetData();
    if (factor >= 2 && highQuality && m_powerOfTwo.IsActive())
    {
        m_powerOfTwo.Downsample(channel.downFilter, high, output, n, add);
        return;
    }
    if (factor >= 2)
    {
        if (highQuality)
            filter.Process(channel.downFilter, high, high, m);
        else
            ProcessBiquadCascade(channel.sections, channel.downState, sectionCount, high, high, m, 1);
    }
    if (add)
        DecimateStrideAdd(output, high, n, factor);
    else
        DecimateStride(output, high, n, factor);
}
