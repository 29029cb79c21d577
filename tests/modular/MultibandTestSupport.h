#pragma once

// A multiband plug-in over identity bands: each band plug-in copies its input to its output,
// optionally delayed (its reported latency), scaled, and counting its blocks; the tests drive
// the multiband base through it.

#include "dsp/buffers/MDelayLine.h"
#include "modular/multiband/MAudioPluginMB.h"

#include <cmath>
#include <memory>
#include <vector>

class IdentityBand : public MAudioPlugin
{
public:
    IdentityBand() : MAudioPlugin(MInstanceDescriptor{nullptr, "Band", "Tools"})
    {
        maxChannelCount = 8;
        level.value.SetRange(0, 1);
        level.SetupReal(this, MString("Level"), MString("Level"), MString());
        multiParameterCount = 0;
        midiControllerCount = 0;
        options &= ~uint32_t(OptOversamplingAndAGCAllowed | OptSleepAllowed | OptSleepArmed);
    }
    ~IdentityBand() override { parameterList.DeleteAll(true, true); }

    void Setup_Locked() override
    {
        MAudioPlugin::Setup_Locked();
        for (MDelayLine& line : lines)
        {
            line.SetLength(latency);
            line.Clear();
        }
    }
    void ProcessBasicPlugin(float** inputs, float** outputs, int32_t frames) override
    {
        ++blocks;
        for (int32_t c = 0; c < channelCount && c < 8; ++c)
        {
            if (latency > 0)
                lines[c].Process(inputs[c], outputs[c], frames);
            else if (inputs[c] != outputs[c])
                for (int32_t i = 0; i < frames; ++i)
                    outputs[c][i] = inputs[c][i];
            if (scale != 1.0f)
                for (int32_t i = 0; i < frames; ++i)
                    outputs[c][i] *= scale;
            if (record)
                seen.insert(seen.end(), inputs[c], inputs[c] + frames);
        }
    }
    void ProcessMIDIEvent(const MMIDIMessage& message) override { notes.push_back(message.bytes[0]); }
    int32_t GetLatency() const override { return latency; }
    int32_t GetTailSize() const override { return tail; }

    MRealParameter level;
    MDelayLine lines[8];
    int32_t latency = 0;
    int32_t tail = 0;
    float scale = 1.0f;
    int blocks = 0;
    bool record = false;
    std::vector<float> seen;
    std::vector<uint8_t> notes; // status bytes of the MIDI events received
};

class IdentityMultiband : public MAudioPluginMB
{
public:
    // Configure runs before the bands are attached and the parameters made.
    template <class F>
    explicit IdentityMultiband(F configure, int32_t bands = 6)
        : MAudioPluginMB(MInstanceDescriptor{nullptr, "Multiband", "Tools"})
    {
        for (int32_t i = 0; i < bands; ++i)
            bandPlugins.push_back(std::make_unique<IdentityBand>());
        configure(*this);
        Initialize();
    }
    IdentityMultiband() : IdentityMultiband([](MAudioPluginMB&) {}) {}

    // Replaces the state and processing locks by ones that count waits (before any use).
    template <class Lock> void WatchLocks(Lock*& state, Lock*& processing)
    {
        state = new Lock;
        processing = new Lock;
        stateLock.reset(state);
        processingLock.reset(processing);
    }
    IdentityBand& Band(int32_t i) { return static_cast<IdentityBand&>(*bandPlugins[size_t(i)]); }
    // An editor stand-in: shown or not, and the modifier byte of its window.
    bool HasEditor() const override { return editorShown; }
    uint8_t GetEditorKeyState() const override { return editorKeys; }
    bool editorShown = false;
    uint8_t editorKeys = 0;
    void Start(double rate = 48000)
    {
        sampleRate = rate;
        Setup();
    }
    // Sets the crossover type and rebuilds as the parameter's handler does.
    void SetType(int32_t type)
    {
        crossoverType.value.Index() = type;
        ReInitializeCrossover(false);
        Resetup();
    }
    // Stereo blocks through the whole frame: out = process(in), both n x 2 interleaved by channel.
    void Run(const std::vector<float>& left, const std::vector<float>& right, std::vector<float>& outLeft,
             std::vector<float>& outRight, int32_t block = 256)
    {
        const int32_t n = int32_t(left.size());
        outLeft.assign(size_t(n), 0.0f);
        outRight.assign(size_t(n), 0.0f);
        std::vector<float> l(left), r(right);
        for (int32_t done = 0; done < n; done += block)
        {
            const int32_t m = std::min(block, n - done);
            float* in[2] = {l.data() + done, r.data() + done};
            float* out[2] = {outLeft.data() + done, outRight.data() + done};
            ProcessBlock(in, out, m, transport);
        }
    }
};

// A deterministic broadband test signal.
inline std::vector<float> Noise(int32_t n, uint32_t seed)
{
    std::vector<float> x(static_cast<size_t>(n));
    uint32_t s = seed;
    for (float& v : x)
    {
        s = s * 1664525u + 1013904223u;
        v = float(int32_t(s >> 8) - (1 << 23)) / float(1 << 24);
    }
    return x;
}
