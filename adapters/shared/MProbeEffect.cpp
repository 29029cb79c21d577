/*
 * Scales the host's audio by a gain and a balance read once per block, sends incoming MIDI bytes
 * back out at offset 0, and takes its parameters off the lists before the members behind them go.
 */
#include "adapters/shared/MProbeEffect.h"

MProbeEffect::MProbeEffect(const MInstanceDescriptor& descriptor) : MAudioPlugin(descriptor)
{
    maxChannelCount = 2;
    hostOptions = HostTakesMIDI | HostGivesMIDI;
    options |= OptBaseStoreOnly;
    pluginName = "Thrumwell";
}

MProbeEffect::~MProbeEffect()
{
    // The rows and the own list point at the members: both go before the members do.
    ClearParameters();
    parameterList.DeleteAll(true, true);
}

void MProbeEffect::CreateParameters()
{
    MAudioPlugin::CreateParameters();
    gain.value.SetRange(0, 2);
    gain.value.SetDefault(1);
    gain.value.SetNumber(1);
    gain.SetupReal(this, "Gain", "Gain", MString());
    balance.value.SetRange(-1, 1);
    balance.value.SetDefault(0);
    balance.SetupReal(this, "Balance", "Balance", MString());
}

void MProbeEffect::ProcessBasicPlugin(float** inputs, float** outputs, int32_t frames)
{
    const double g = gain.ProcessingValue();
    const double b = balance.ProcessingValue();
    for (int32_t c = 0; c < channelCount; ++c)
    {
        // The balance only turns one side down: at b = 0.5 the left factor is 1 - 0.5 = 0.5 and
        // the right stays 1; at b = -0.25 the right is 0.75. Unless there are exactly two
        // channels, both sides keep factor 1.
        const double side =
            channelCount == 2 ? (c == 0 ? 1.0 - (b > 0 ? b : 0) : 1.0 + (b < 0 ? b : 0)) : 1.0;
        const float k = float(g * side);
        const float* in = inputs ? inputs[c] : nullptr;
        float* out = outputs[c];
        for (int32_t i = 0; i < frames; ++i)
            out[i] = in ? in[i] * k : 0.0f;
    }
}

void MProbeEffect::ProcessMIDIEvent(const MMIDIMessage& message)
{
    SendMIDIEvent(0, message.bytes);
}
