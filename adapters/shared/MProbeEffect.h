#pragma once

// The effect the library is built around until the product lands: a stereo gain with a
// balance, MIDI in and out (notes are echoed to the output, so hosts see both directions).
// MCreateProductPlugin makes it (adapters/library/ProductFactory.cpp).

#include "params/MParameterKinds.h"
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
