#pragma once

// The probe effect the adapter tests run: a stereo gain with a balance, MIDI in and out
// (notes are echoed to the output, so hosts see both directions). The probe builds of the
// libraries make it (adapters/library/ProbeFactory.cpp); the product libraries make the
// product.

#include "params/kinds/MParameterKinds.h"
#include "plugin/MAudioPlugin.h"

class MProbeEffect : public MAudioPlugin
{
public:
    explicit MProbeEffect(const MInstanceDescriptor& descriptor = MInstanceDescriptor{nullptr, "Thrumwell",
                                                                                      MString()});
    ~MProbeEffect() override;
    void CreateParameters() override;
    void ProcessBasicPlugin(float** inputs, float** outputs, int32_t frames) override;
    void ProcessMIDIEvent(const MMIDIMessage& message) override;
    int32_t GetLatency() const override { return latency; }

    MRealParameter gain;
    MRealParameter balance;
    int32_t latency = 0;
};
