#pragma once
// MLogFrequencyScale: frequencies spaced evenly on a logarithmic axis; MLogFrequencyBins adds
// each one's fractional position on the bin axis of an FFT, for drawing spectra on a
// logarithmic axis and knowing how many bins the drawing reads, and maps a spectrum of bins
// onto the points (Map).

#include "core/containers/MArray.h"

#include <cstdint>

class MLogFrequencyScale
{
public:
    // Rebuilds the table unless count is unchanged and both limits are within 1e-10.
    void Setup(int32_t count, double minimum, double maximum);

    MArray<float, 0, true> frequencies;
    int32_t count = 0;
    double minFrequency = 0, maxFrequency = 0;
    double logMin = 0, logMax = 0;
    double pointsPerDecade = 0;
};

class MLogFrequencyBins : public MLogFrequencyScale
{
public:
    // Sets up the scale, then maps it to the bins of an N-point FFT at fs. Returns binCount,
    // or 0 when N and fs are unchanged (the mapping is kept, even for a new range).
    int32_t Setup(int32_t fftSize, int32_t count, double sampleRate, double minimum, double maximum);

    // src: the N/2 bins of a spectrum (magnitudes, or their natural logarithms with srcIsLog);
    // dst: count points in the same domain. Points narrower than a bin interpolate in the log
    // domain (a Catmull-Rom cubic near a local maximum, its outer bins floored 20 dB
    // below the inner two, else linear); wider points take the
    // maximum (useMaximum) or the mean of the bins they cover, straight from src. Points from
    // where the positions stop moving (the Nyquist limit) are 0. Reads no bin at or beyond N/2;
    // allocates nothing after Setup.
    void Map(const float* src, float* dst, bool useMaximum, bool srcIsLog);

    MArray<float, 0, true> binValues;    // N/2 values for the owner's per-bin data
    MArray<float, 0, true> binPositions; // fractional bin of each frequency
    int32_t denseCount = 0;              // leading points less than one bin after their predecessor
    int32_t binCount = 0;                // bins the owner needs to read
    int32_t fftSize = 0;
    double sampleRate = 0;
    MArray<float, 0, true> work; // the bins the interpolated points read
};
