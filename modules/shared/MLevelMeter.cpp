/*
 * Turns blocks of samples into levels, maxima and a history ring. Input gathers one block per
 * channel and, on the last channel, calls Process, which cuts the audio into history steps or,
 * without a history, passes the block on whole. Analyze measures each piece, and PushHistory then
 * writes the overall level to the ring. The base Analyze measures nothing; the multichannel meter
 * takes a peak per channel and makes the largest the overall level. Setup must come before Input,
 * and Input needs a registered host.
 */
#include "modules/shared/MLevelMeter.h"

#include "core/errors/MException.h"
#include "core/text/MString.h"
#include "core/text/MUnitText.h"
#include "kernels/vectorlib/VectorLib.h"
#include "modules/shared/MMeterHost.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{

// Release coefficient of a time constant in samples; 0 (no smoothing) for about 0.
double ReleaseCoefficient(double t)
{
    // Over t samples a squared level falls by e^-10, about 43 dB; t = 1000 gives 0.990 per sample.
    // The test for about 0 also keeps the division away from zero.
    return std::fabs(0.1 * t) < 1e-10 ? 0.0 : std::exp(-10.0 / t);
}

// 2 t truncated; out-of-range and invalid time constants are clamped rather than overflowing.
int32_t HoldLength(double t)
{
    double twice = t + t;
    // NaN fails both comparisons below and would reach the cast, whose result is undefined for it.
    if (std::isnan(twice))
        return 0;
    if (twice >= double(std::numeric_limits<int32_t>::max()))
        return std::numeric_limits<int32_t>::max();
    if (twice <= double(std::numeric_limits<int32_t>::min()))
        return std::numeric_limits<int32_t>::min();
    return int32_t(twice);
}

// Only grows, so blocks of varying size never reallocate on the audio thread.
float* EnsureRoom(MFloatBuffer& buffer, int32_t count)
{
    if (buffer.GetCount() < count)
        buffer.SetCount(count);
    return buffer.GetData();
}

} // namespace

// --- MLevelMeterChannel ---

MLevelMeterChannel::~MLevelMeterChannel() = default;

void MLevelMeterChannel::SetTimeConstant(double t)
{
    double c = ReleaseCoefficient(t);
    releaseStep = 1.0 - c;
    releaseCoefficient = c;
    holdLength = HoldLength(t);
    // Once the write position has left 0, the ring is dropped with the old time constant.
    if (writePosition > 0)
        DiscardHistory();
}

void MLevelMeterChannel::Update(double x, int32_t n)
{
    maximum = std::max(maximum, x);
    // The power of n ties the fall to samples, not to calls: two blocks of 64 decay as much as one
    // of 128. A peak above the decayed level takes over at once.
    squaredLevel = std::max(x * x, std::pow(releaseCoefficient, double(n)) * squaredLevel);
    holdCounter += n;
    // After the hold, x replaces the maximum even when it is lower: t = 100 holds for 200 samples.
    // A hold length of 0 or less replaces it on each call.
    if (x > temporaryMaximum || holdCounter >= holdLength)
    {
        temporaryMaximum = x;
        holdCounter = 0;
    }
}

// Leaves the ring and its write position alone; ClearHistory resets those.
void MLevelMeterChannel::Reset(float floor)
{
    maximum = floor;
    squaredLevel = 0.0;
    temporaryMaximum = 0.0;
    holdCounter = 0;
}

void MLevelMeterChannel::ClearHistory(float floor)
{
    if (history.GetCount() <= 0)
        return;
    VectorSet(history.GetData(), floor, history.GetCount());
    writePosition = 0;
}

void MLevelMeterChannel::DiscardHistory()
{
    history.DeleteAll(false, true);
    writePosition = 0;
}

void MLevelMeterChannel::SetHistoryPosition(int32_t position)
{
    pending = 0;
    if (position < 0)
        return;
    int32_t length = history.GetCount();
    if (length > 0)
    {
        if (position < length)
        {
            // Turns the ring so that its time order survives the move: the slot at the old write
            // position lands on the new one. With length 8, write position 2 and new position 5, k
            // is 5 and slot 2 moves to slot 5.
            int64_t k = (int64_t(length) + writePosition - position) % length;
            if (k < 0)
                k += length;
            if (k > 0)
                std::rotate(history.begin(), history.begin() + k, history.end());
        }
        else
        {
            history.DeleteAll(false, true);
        }
    }
    // Kept even without a ring or beyond its end; PushHistory brings it into range before it
    // writes.
    writePosition = position;
}

void MLevelMeterChannel::ResizeHistory(int32_t length, bool linear, float fill)
{
    if (length < 0)
        length = 0;
    int32_t old = history.GetCount();
    if (length == old)
        return;
    if (linear)
    {
        // Linear slots keep their places, so only a position outside the new length has to start
        // over.
        if (writePosition >= length)
            writePosition = 0;
        history.SetCount(length);
        if (length > old)
            VectorSet(history.GetData() + old, fill, length - old);
        return;
    }
    // Bring the ring into time order, newest first, so that growing adds old values and
    // shrinking drops the oldest; reversing the kept part restores oldest first.
    if (writePosition > 0 && writePosition < old)
        std::rotate(history.begin(), history.begin() + writePosition, history.end());
    writePosition = 0;
    if (old >= 2)
        std::reverse(history.begin(), history.end());
    // With c the oldest of c d e f, the ring now reads f e d c. Growing to 6 ends as fill fill c d
    // e f, shrinking to 2 as e f; either way slot 0 is the oldest and the next one overwritten.
    history.SetCount(length);
    if (length > old)
        VectorSet(history.GetData() + old, fill, length - old);
    std::reverse(history.begin(), history.end());
}

// --- MLevelMeter ---

MLevelMeter::~MLevelMeter()
{
    // The host must still be alive here if m_host is set.
    if (m_host)
        m_host->Unregister(this);
}

void MLevelMeter::StoreSourceSettings(MStoreContext& context)
{
    (void)context;
}

MMeterHost& MLevelMeter::RequireHost(const char* where) const
{
    if (!m_host)
        throw MException(MString::Literal(where), "The meter is not registered with a meter host.",
                         MException::InvalidArgument);
    return *m_host;
}

void MLevelMeter::Setup(int32_t channels, double t)
{
    if (channels < 0)
        channels = 0;
    m_channelCount = channels;
    m_timeConstant = t;
    m_overall.SetTimeConstant(t);
    // Samples gathered for an unfinished step are dropped, as the buffers are laid out anew.
    m_accumulationPosition = 0;
    m_readPointers.SetCount(channels);
    m_staging.SetCount(channels);
    m_blockPointers.SetCount(channels);
    m_accumulation.SetCount(channels);
}

void MLevelMeter::Reset()
{
    m_overall.Reset(m_floorValue);
}

void MLevelMeter::ClearHistory()
{
    m_overall.ClearHistory(m_floorValue);
}

void MLevelMeter::SetHistoryPosition(int32_t position)
{
    // Restarts the step as well, so the next history value covers only samples that come after the
    // move.
    m_accumulationPosition = 0;
    m_overall.SetHistoryPosition(position);
}

// Channels have to come in order from 0 to the last, each with the same count, because the last
// call's count is used for all of them. The samples are copied, so a caller's buffer need not
// outlast its own call.
void MLevelMeter::Input(int32_t channel, const float* samples, int32_t count)
{
    if (channel < 0 || channel >= m_channelCount)
        throw MException("MLevelMeter::Input", "Index out of range.", MException::InvalidArgument);
    if (count < 0)
        count = 0;
    float* staging = EnsureRoom(m_staging[channel], count);
    m_readPointers[channel] = staging;
    if (channel == 0)
        m_lastStep = RequireHost("MLevelMeter::Input").GetHistoryStep();
    // A channel without samples counts as floor values, not as its previous block.
    if (samples && count > 0)
        VectorCopy(staging, samples, count);
    else if (count > 0)
        VectorSet(staging, m_floorValue, count);
    if (channel == m_channelCount - 1)
        Process(samples ? m_readPointers.GetData() : nullptr, count, m_channelCount);
}

void MLevelMeter::Process(float** blocks, int32_t count, int32_t channels)
{
    if (channels < 0 || channels > m_channelCount)
        throw MException("MLevelMeter::Process", "Index out of range.", MException::InvalidArgument);
    // Without a ring there are no steps to fill, so the block is analysed at its own length and no
    // host is asked.
    if (m_overall.GetHistoryLength() <= 0)
    {
        Analyze(blocks, count, channels);
        return;
    }
    int32_t step = std::max(1, RequireHost("MLevelMeter::Process").GetHistoryStep());
    // A step that shrank below what was gathered starts the step over.
    if (m_accumulationPosition >= step)
        m_accumulationPosition = 0;
    for (int32_t i = 0; i < channels; ++i)
        m_blockPointers[i] = EnsureRoom(m_accumulation[i], step);
    float** readPointers = m_readPointers.GetData();
    // The loop below advances these pointers, so it works on the meter's own array and leaves the
    // caller's unchanged. From Input both are the same array.
    if (blocks && blocks != readPointers)
        std::copy(blocks, blocks + channels, readPointers);

    while (count > 0)
    {
        // With a step of 512, 300 samples gathered and 1000 arriving, the rounds take 212, 512 and
        // 276; the first two each complete a step and the last waits for the next block.
        int32_t n = std::max(1, std::min(count, step - m_accumulationPosition));
        float** passOn;
        // This holds only when nothing is gathered yet, so no earlier samples are left out.
        if (n == step)
        {
            // A whole step at once: analysed in place.
            passOn = blocks ? readPointers : nullptr;
        }
        else
        {
            for (int32_t i = 0; i < channels; ++i)
            {
                float* target = m_blockPointers[i] + m_accumulationPosition;
                const float* source = blocks ? readPointers[i] : nullptr;
                if (source)
                    VectorCopy(target, source, n);
                else
                    VectorSet(target, m_floorValue, n);
            }
            passOn = m_blockPointers.GetData();
        }
        m_accumulationPosition += n;
        if (m_accumulationPosition >= step)
        {
            Analyze(passOn, step, channels);
            PushHistory();
            m_accumulationPosition = 0;
        }
        if (blocks)
        {
            // Input points these back at the staging buffers before the next block.
            for (int32_t i = 0; i < channels; ++i)
                if (readPointers[i])
                    readPointers[i] += n;
        }
        count -= n;
    }
}

void MLevelMeter::FormatValue(MString& out, double value, bool silenceWord)
{
    out = silenceWord ? FormatDecibel(value) : FormatDecibelOrMinusInfinity(value);
}

void MLevelMeter::SetHistoryLength(int32_t length)
{
    bool linear = RequireHost("MLevelMeter::SetHistoryLength").IsLinearHistory();
    m_overall.ResizeHistory(length, linear, m_floorValue);
}

double MLevelMeter::GetLevel()
{
    // Levels are stored squared, so the root is taken on reading.
    return std::sqrt(m_overall.squaredLevel);
}

double MLevelMeter::GetTemporaryMaximum()
{
    return m_overall.temporaryMaximum;
}

void MLevelMeter::GetHistory(MFloatBuffer& out, int32_t& position)
{
    MMeterHost& host = RequireHost("MLevelMeter::GetHistory");
    int32_t length = m_overall.GetHistoryLength();
    out.SetCount(length);
    if (length > 0)
        VectorCopy(out.GetData(), m_overall.history.GetData(), length);
    position = m_overall.writePosition;
    // A linear history is read from slot 0, so the caller gets 0 and the write position goes to
    // the host instead.
    if (host.IsLinearHistory())
    {
        host.SetReportedPosition(position);
        position = 0;
    }
}

double MLevelMeter::GetChannelLevel(int32_t channel)
{
    (void)channel;
    // No channel records exist here; -1 cannot be mistaken for a level, which is a square root.
    return -1.0;
}

double MLevelMeter::GetChannelTemporaryMaximum(int32_t channel)
{
    (void)channel;
    return -1.0;
}

double MLevelMeter::GetChannelMaximum(int32_t channel)
{
    (void)channel;
    return -1.0;
}

double MLevelMeter::SetLevel(double x)
{
    // Replaces the level without any decay and leaves the temporary maximum as it was.
    m_overall.squaredLevel = x * x;
    m_overall.maximum = std::max(m_overall.maximum, x);
    return m_overall.squaredLevel;
}

void MLevelMeter::Analyze(float** blocks, int32_t count, int32_t channels)
{
    (void)blocks;
    (void)count;
    (void)channels;
}

void MLevelMeter::PushHistory()
{
    int32_t length = m_overall.GetHistoryLength();
    if (length <= 0)
        return;
    if (m_overall.writePosition < 0 || m_overall.writePosition >= length)
        m_overall.writePosition = 0;
    m_overall.history[m_overall.writePosition] = float(ToHistoryValue(GetLevel()));
    m_overall.pending = 0;
    // Wraps to the oldest slot: in a ring of 4, slot 3 is followed by slot 0.
    m_overall.writePosition = (m_overall.writePosition + 1) % length;
}

// --- MMultiChannelLevelMeter ---

MMultiChannelLevelMeter::~MMultiChannelLevelMeter() = default;

void MMultiChannelLevelMeter::Setup(int32_t channels, double t)
{
    // Goes first because it turns a negative channel count into 0, and the records are sized from
    // that result.
    MLevelMeter::Setup(channels, t);
    // Dropped records free their rings; new ones start with the defaults.
    m_channels.SetCount(m_channelCount);
    for (MLevelMeterChannel& record : m_channels)
        record.SetTimeConstant(t);
}

void MMultiChannelLevelMeter::Reset()
{
    MLevelMeter::Reset();
    for (MLevelMeterChannel& record : m_channels)
        record.Reset(m_floorValue);
}

void MMultiChannelLevelMeter::ClearHistory()
{
    MLevelMeter::ClearHistory();
    for (MLevelMeterChannel& record : m_channels)
        record.ClearHistory(m_floorValue);
}

void MMultiChannelLevelMeter::SetHistoryPosition(int32_t position)
{
    MLevelMeter::SetHistoryPosition(position);
    for (MLevelMeterChannel& record : m_channels)
        record.SetHistoryPosition(position);
}

double MMultiChannelLevelMeter::GetTemporaryMaximum()
{
    // Built from the channel records, not the overall one; 0 is the lowest result, also with no
    // channels.
    double result = 0.0;
    for (const MLevelMeterChannel& record : m_channels)
        result = std::max(result, record.temporaryMaximum);
    return result;
}

double MMultiChannelLevelMeter::GetChannelLevel(int32_t channel)
{
    return std::sqrt(m_channels.At(channel).squaredLevel);
}

double MMultiChannelLevelMeter::GetChannelTemporaryMaximum(int32_t channel)
{
    return m_channels.At(channel).temporaryMaximum;
}

double MMultiChannelLevelMeter::GetChannelMaximum(int32_t channel)
{
    return m_channels.At(channel).maximum;
}

void MMultiChannelLevelMeter::Analyze(float** blocks, int32_t count, int32_t channels)
{
    if (channels <= 0)
        return;
    if (channels > m_channels.GetCount())
        throw MException("MMultiChannelLevelMeter::Analyze", "Index out of range.",
                         MException::InvalidArgument);
    float largest = 0.0f;
    for (int32_t channel = 0; channel < channels; ++channel)
    {
        float peak = GetBlockPeak(channel, blocks ? blocks[channel] : nullptr, count);
        SetChannelLevel(channel, peak);
        // Channel 0 is taken whatever its sign, so peaks of -0.3 and -0.5 give -0.3 rather than
        // the initial 0.
        if (channel == 0 || peak > largest)
            largest = peak;
    }
    SetLevel(largest);
}

float MMultiChannelLevelMeter::GetBlockPeak(int32_t channel, const float* block, int32_t count)
{
    (void)channel;
    // A missing block reads as the floor, an empty one as 0.
    if (!block)
        return m_floorValue;
    if (count <= 0)
        return 0.0f;
    return VectorMaximum(block, count);
}

double MMultiChannelLevelMeter::SetChannelLevel(int32_t channel, double x)
{
    MLevelMeterChannel& record = m_channels.At(channel);
    // Same rule as SetLevel, for one channel's record.
    record.squaredLevel = x * x;
    record.maximum = std::max(record.maximum, x);
    return record.squaredLevel;
}
