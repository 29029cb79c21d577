#pragma once

// The waveform picture of a sample view: every channel of a range of samples drawn over the
// existing pixels of a bitmap, one vertical span per pixel column when there are at least as
// many samples as pixels, anti-aliased lines between the sample points when there are fewer.
// Time runs left to right (or, vertical, bottom to top); the value axis shows vHigh at the top
// (or left) and vLow at the far edge, after an optional scale of the values.

#include "graphics/raster/MColor.h"
#include "graphics/raster/MRect.h"

#include <cstdint>

class MAudioSample;
class MBitmap;

enum MWaveformScale : int32_t
{
    WaveformScaleLinear = 0,
    WaveformScaleAbsoluteIndex = 1, // |x|
    WaveformScaleSquareIndex = 2,   // x squared
    WaveformScaleDecibel80Index = 3,  // -80 dB .. 0 dB onto 0 .. 1
    WaveformScaleDecibel120Index = 4, // -120 dB .. 0 dB onto 0 .. 1
};

double WaveformScaleAbsolute(double x);
double WaveformScaleSquare(double x);
double WaveformScaleDecibel80(double x);
double WaveformScaleDecibel120(double x);

// The colour of a waveform line and the level its pixels' alpha is raised to.
struct MWaveformLineColour
{
    MColor colour;
    uint8_t alphaLevel = 240;
};

// Draws [first, last] of every channel; even channels in evenColour, odd ones in oddColour.
// Throws MException "Bitmap is not initialized." for a bitmap without pixels; an empty sample
// draws nothing. Allocates nothing.
void DrawWaveformImage(const MAudioSample& sample, MBitmap& bitmap, bool vertical, int32_t first, int32_t last,
                       double vLow, double vHigh, MColor evenColour, MColor oddColour, int32_t scale);

// The anti-aliased line kernel of the line form, clipped to the bitmap's clip rectangle.
void DrawWaveformLine(MBitmap& bitmap, MPoint from, MPoint to, const MWaveformLineColour& colour);
