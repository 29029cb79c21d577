/*
 * Works out a corrected note per block from the detected pitch and the permitted pitch classes.
 * Process asks FindNearestNote for the target, then subtracts a smoothed deviation weighted by an
 * engagement ramp. UpdateRates must run after speed, depth or sampleRate change, since Process
 * reads only the derived values.
 */
#include "dsp/spectral/MPitchCorrector.h"

#include <algorithm>
#include <cmath>

void MPitchCorrector::UpdateRates()
{
    const double s = 1.0 - speed, d = 1.0 - depth;
    engageStep = 1.0 / (s * s * s * s * sampleRate + 1.0);
    trackingTime = d * d * d * d * sampleRate;
}

int32_t MPitchCorrector::FindNearestNote(double x) const
{
    const double rounded = std::nearbyint(x); // ties to even
    if (rounded < 0)
        return -1;
    const int32_t r = int32_t(rounded);
    auto isAllowed = [this](int32_t note) { return allowed[((note % 12) + 12) % 12]; };
    if (isAllowed(r))
        return r;
    // For x = 60.3 with 60 disallowed, the search goes 61, 59, 62, 58 and so on.
    const int32_t first = x <= rounded ? -1 : 1; // the closer neighbour first
    for (int32_t distance = 1; distance <= 5; ++distance)
        for (int32_t side : {first, -first})
            if (isAllowed(r + side * distance))
                return r + side * distance;
    // Six semitones up and down share a pitch class, so one test covers both.
    return isAllowed(r + 6 * first) ? r + 6 * first : -1;
}

void MPitchCorrector::Process(double x, int32_t n)
{
    inputNote = x;
    const int32_t b = FindNearestNote(x);
    if (b < 0)
    {
        outputNote = x;
        targetNote = -1;
        return;
    }
    // A new target restarts the ramp, so its first block passes uncorrected.
    if (b != targetNote)
    {
        correctionAmount = 0;
        smoothedDeviation = 0;
    }
    targetNote = b;
    const double d = x - b;
    const double blocks = n > 0 ? trackingTime / n : 0.0;
    // Depth 1 gives k = 0, so the deviation is followed without lag.
    const double k = std::fabs(blocks) < 1e-10 ? 0.0 : std::exp(-1.0 / blocks);
    smoothedDeviation = d + k * (smoothedDeviation - d);
    outputNote = x - smoothedDeviation * correctionAmount;
    correctionAmount = std::min(correctionAmount + n * engageStep, 1.0);
}
