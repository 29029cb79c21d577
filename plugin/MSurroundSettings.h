#pragma once

// Which channels take part in surround and ambisonics processing, how many channels the
// ambisonics order means, and a volume per channel. Stored with the plug-in's global options
// while a surround or ambisonics channel mode is selected; every key is written only when it
// differs from what loading assumes for an absent one.

#include "core/text/MString.h"
#include "plugin/presets/MPresetClient.h"

#include <cstdint>
#include <vector>

struct MStoreContext;

class MSurroundSettings : public MPresetClient
{
public:
    // Both lists sized to count, every channel on at volume 1.0.
    void Resize(int32_t count);
    // 4, 9, ... 64 channels for orders 0..6 ((order + 2) squared); the custom count for 7.
    int32_t GetAmbisonicsChannelCount() const;
    void Store(MStoreContext& context);

    std::vector<uint8_t> enableFlags;
    std::vector<double> volumes;
    int32_t ambisonicsOrder = 0;
    int32_t ambisonicsCustomChannels = 10;
};

// An array of doubles as attributes named prefix + decimal (first + i); a value within 1e-10
// of the default is not written, and an absent one loads as the default. A sub-item of that
// name with a "value" attribute is read as well.
void StoreIndexedValues(MStoreContext& context, std::vector<double>& values, const MString& prefix,
                        int32_t first, double defaultValue);
