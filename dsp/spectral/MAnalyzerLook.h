#pragma once
// The stored look of the spectrum analyzer: the look of one graph (fill, line, line width,
// peak and colour-value switches, two colours), a table of five colours, and a curve of 1024
// floats kept as one byte-buffer value. Each routine works on the current item of a settings
// tree and stores or loads by the context's save flag. Colours are text of eight hex digits
// red, green, blue, alpha ("FF000080"); six digits load with alpha 255.

#include "dsp/spectral/MFrequencyAreaLayer.h"

#include <cstdint>

struct MStoreContext;

// Colours in the byte order the graphics foundation uses.
using MAnalyzerColor = MAreaColor;

class MAnalyzerGraphLook
{
public:
    // Stores only what differs from the defaults; loading gives every absent key its default
    // (the colours their default colours).
    void Store(const MStoreContext& context);

    float fill = 1.0f;
    float line = 1.0f;
    int32_t lineWidth = 1;
    bool peaks = false;
    bool showColorValues = false;
    bool showColorValuesFill = false;
    MAnalyzerColor colors[2];
    MAnalyzerColor defaultColors[2]; // set by the owner, never stored
};

// "Color0" .. "Color4": always stored; on load an absent key keeps its colour.
void StoreColorTable(MAnalyzerColor (&colors)[5], const MStoreContext& context);

struct MCurve1024
{
    static constexpr int32_t kCount = 1024;

    // Storing: the item's value becomes the 4096 bytes of the values (little-endian floats).
    // Loading: 4096 bytes are read directly; another size of 4 bytes or more is read as
    // size / 4 floats and resampled to 1024; 3 bytes or fewer leave the curve as it is. A short
    // read throws "Could not read the required data from stream.".
    static void StoreLoad(float (&values)[kCount], const MStoreContext& context);
};

// destination holds the count values of source resampled linearly to exactly 1024 (first and
// last kept). source and destination may be one array with room for max(count, 1024) values;
// a source of more than 1023 values is resampled in place before the copy. Nothing for count
// below 1.
void ResampleTo1024(float* source, int32_t count, float* destination);
