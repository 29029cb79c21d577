#pragma once
// The poly-tuner's two spectrum routines: the peaks with the valleys between them, and the
// smoothed envelope. Plain loops over caller buffers: nothing is allocated, so the analysis
// may call them on the audio thread.

#include <cstdint>

// Strict local maxima over two neighbours on each side, j from 2 to n - 3, at most limit of
// them; boundaries (when given, k + 1 entries): 1, the first smallest value between each pair
// of neighbouring peaks, then n. Returns the number of peaks.
int32_t FindSpectrumPeaks(const float* spectrum, int32_t n, int32_t* peaks, int32_t* boundaries, int32_t limit);
// Copies source into destination, then three backward-and-forward smoothing passes whose
// coefficients follow the rate.
void SmoothSpectrum(const float* source, float* destination, int32_t n, double rate);
