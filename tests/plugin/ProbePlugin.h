#pragma once

// A probe plug-in that drives the processing frame: its output is a level, the running sample
// index or its input delayed by its own latency; it records sub-block lengths and MIDI times
// in fixed arrays (no allocation while processing) and counts lock waits.

#include "plugin/MAudioPlugin.h"
#include "plugin/MAudioPluginInterface.h"

#include <array>
#include <atomic>
#include <vector>

// A re-entrant lock that counts every acquisition that would wait, and (for one thread's use)
// how often it came free.
class CountingLock : public MLock
{
public:
    bool Acquire(bool wait, int32_t mode, bool patient) override
    {
        if (wait)
            waits.fetch_add(1);
        if (!m_lock.Acquire(wait, mode, patient))
            return false;
        depth.fetch_add(1);
        return true;
    }
    void Release(int32_t mode) override
    {
        if (depth.fetch_sub(1) == 1)
            frees.fetch_add(1);
        m_lock.Release(mode);
    }
    std::atomic<int> waits{0};
    std::atomic<int> depth{0};
    std::atomic<int> frees{0};

private:
    MCriticalSection m_lock;
};

// An oversampler whose down-sampling delays by a whole number of host samples, as a filter
// would: what the frame reports must be what comes out.
class DelayingOversampler : public MPassThroughOversampler
{
public:
    explicit DelayingOversampler(int32_t delay) : m_delay(delay) {}
    void Configure(double rate, int32_t factor, bool hq, int32_t stages, int32_t maxFrames) override
    {
        MPassThroughOversampler::Configure(rate, factor, hq, stages, maxFrames);
        m_lines.clear();
        m_lines.resize(size_t(stages));
        for (MCompensationDelay& line : m_lines)
            line.SetLength(m_delay);
    }
    int32_t GetLatency() const override { return m_delay; }
    int32_t GetTail() const override { return 7; }
    void Downsample(int32_t stage, float* destination, int32_t frames) override
    {
        MPassThroughOversampler::Downsample(stage, destination, frames);
        m_lines[size_t(stage)].Process(destination, destination, frames);
    }

private:
    int32_t m_delay;
    std::vector<MCompensationDelay> m_lines;
};

class ProbePlugin : public MAudioPlugin
{
public:
    enum Output
    {
        Level,
        SampleIndex,
        Delayed,
    };

    explicit ProbePlugin(Output kind = Delayed, int32_t ownLatency = 0)
        : MAudioPlugin(MInstanceDescriptor{nullptr, "MProbe", "Tools"}), output(kind), latency(ownLatency)
    {
        maxChannelCount = 2;
        auto* state = new CountingLock;
        auto* processing = new CountingLock;
        stateLock.reset(state);
        processingLock.reset(processing);
        stateCounter = state;
        processingCounter = processing;
    }

    int32_t GetLatency() const override { return latency; }
    int32_t GetTailSize() const override { return tail; }
    bool CanUpdateLatency() override { return canUpdate; }
    std::unique_ptr<MPluginOversampler> CreateOversampler() override
    {
        if (oversamplerDelay > 0)
            return std::make_unique<DelayingOversampler>(oversamplerDelay);
        if (passThroughOversampler)
            return std::make_unique<MPassThroughOversampler>();
        return MAudioPlugin::CreateOversampler();
    }
    void ResetBuffers() override
    {
        MAudioPlugin::ResetBuffers();
        rings.assign(8, std::vector<float>(4096, 0.0f)); // latency may change between set-ups
        ringPosition = 0;
        index = 0;
    }
    void ProcessMIDIEvent(const MMIDIMessage& message) override
    {
        if (midiCount < int(midiAt.size()))
            midiAt[size_t(midiCount++)] = {processed, message.bytes[1]};
        if (thru)
            SendMIDIEvent(10, message.bytes);
    }
    void ProcessBasicPlugin(float** in, float** out, int32_t frames) override
    {
        if (subBlockCount < int(subBlocks.size()))
            subBlocks[size_t(subBlockCount)] = frames;
        if (subBlockCount < int(positions.size()))
            positions[size_t(subBlockCount)] = transport.position;
        ++subBlockCount;
        const int32_t start = ringPosition;
        for (int32_t c = 0; c < channelCount; ++c)
        {
            float* o = out[c];
            ringPosition = start;
            for (int32_t i = 0; i < frames; ++i)
            {
                if (output == Level)
                    o[i] = level;
                else if (output == SampleIndex)
                    o[i] = float(index + i);
                else
                {
                    const float x = in ? in[c][i] * outputGain : 0.0f;
                    if (latency == 0)
                        o[i] = x;
                    else
                    {
                        std::vector<float>& ring = rings[size_t(c)];
                        o[i] = ring[size_t(ringPosition)];
                        ring[size_t(ringPosition)] = x;
                        ringPosition = (ringPosition + 1) % latency;
                    }
                }
            }
        }
        index += frames;
        processed += frames;
    }

    Output output;
    int32_t latency;
    int32_t tail = -1;
    int32_t oversamplerDelay = 0;        // > 0: a pass-through oversampler delaying by this much
    bool passThroughOversampler = false; // the stages bit for bit instead of the real filters
    bool canUpdate = true;
    bool thru = false;
    float level = 0.25f;
    float outputGain = 1.0f; // the Delayed output's gain
    int64_t index = 0;
    int32_t processed = 0;
    std::vector<std::vector<float>> rings;
    int32_t ringPosition = 0;
    std::array<int32_t, 64> subBlocks{};
    std::array<double, 64> positions{};
    int subBlockCount = 0;
    std::array<std::pair<int32_t, uint8_t>, 16> midiAt{};
    int midiCount = 0;
    CountingLock* stateCounter = nullptr;
    CountingLock* processingCounter = nullptr;
};

// A host that records what the plug-in tells it.
struct ProbeHost : MAudioPluginInterface
{
    void ReportLatency(int32_t samples) override
    {
        MAudioPluginInterface::ReportLatency(samples);
        reports.push_back(samples);
    }
    void GenerateMIDIEvent(int32_t offset, const uint8_t bytes[4]) override
    {
        midiOut.push_back({offset, bytes[1]});
    }
    void BeginEdit(int32_t index) override { begun.push_back(index); }
    void PerformEdit2(int32_t index, double normalized) override
    {
        performed.push_back(index);
        MAudioPluginInterface::PerformEdit2(index, normalized);
    }
    void EndEdit(int32_t index) override { ended.push_back(index); }
    void NotifyValuesChanged() override { ++valuesChanged; }
    int32_t valuesChanged = 0;
    std::vector<int32_t> reports;
    std::vector<std::pair<int32_t, uint8_t>> midiOut;
    std::vector<int32_t> begun, ended, performed;
};

// Host buffers: one bus in, one bus out, channels x frames.
struct Block
{
    Block(int32_t channels, int32_t frames, int32_t slots = 0)
        : in(size_t(channels), std::vector<float>(size_t(frames), 0.0f)),
          out(size_t(channels), std::vector<float>(size_t(frames), 0.0f))
    {
        const int32_t n = slots > channels ? slots : channels;
        inPtr.assign(size_t(n), nullptr);
        outPtr.assign(size_t(n), nullptr);
        for (int32_t c = 0; c < channels; ++c)
        {
            inPtr[size_t(c)] = in[size_t(c)].data();
            outPtr[size_t(c)] = out[size_t(c)].data();
        }
    }
    int32_t Frames() const { return int32_t(in[0].size()); }
    std::vector<std::vector<float>> in, out;
    std::vector<float*> inPtr, outPtr;
};

// An interface with an attached probe, set up for channels at rate.
struct Rig
{
    explicit Rig(ProbePlugin* probe, double rate = 48000, int32_t channels = 2) : plugin(*probe)
    {
        host.AttachPlugin(probe, "VST");
        Configure(rate, channels);
    }
    void Configure(double rate, int32_t channels)
    {
        host.SetSampleRate(rate);
        host.SetChannelCounts(channels, channels);
        host.UpdateSetup(false);
    }
    void Run(Block& block) { host.ProcessAudio(block.inPtr.data(), block.outPtr.data(), block.Frames()); }
    ProbeHost host;
    ProbePlugin& plugin;
};
