#pragma once
// What the tuner settings window does when a setting changes: it applies the settings to the
// running tuner and poly-tuner. The tuner's analysis frame is written under the tuner's lock,
// which the audio side holds while it feeds the frame. Also the poly-tuner's two spectrum
// routines: the peaks with the valleys between them, and the smoothed envelope.

#include <cstdint>

class MPolyTuner;
class MTuner;

class MTunerSettingsHandlers
{
public:
    // Either may be null (an editor without a poly-tuner).
    MTunerSettingsHandlers(MTuner* tuner, MPolyTuner* polyTuner) : m_tuner(tuner), m_polyTuner(polyTuner) {}

    // A tuner preset was loaded or pasted: frame settings, a new set-up at the current rate,
    // and the strings' frequencies.
    void OnPresetLoaded();
    // "PitchDetectionMode": the frame settings without a new set-up.
    void OnDetectionMode();
    // "HighAccuracy": the analysis size depends on it.
    void OnHighAccuracy();
    // Any string note.
    void OnStringNote();

private:
    MTuner* m_tuner;
    MPolyTuner* m_polyTuner;
};

// Strict local maxima over two neighbours on each side, j from 2 to n - 3, at most limit of
// them; boundaries (when given, k + 1 entries): 1, the first smallest value between each pair
// of neighbouring peaks, then n. Returns the number of peaks.
int32_t FindSpectrumPeaks(const float* spectrum, int32_t n, int32_t* peaks, int32_t* boundaries, int32_t limit);
// Copies source into destination, then three backward-and-forward smoothing passes whose
// coefficients follow the rate.
void SmoothSpectrum(const float* source, float* destination, int32_t n, double rate);
