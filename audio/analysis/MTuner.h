#pragma once

// The tuner: the pitch detector configured for tuning one channel, with a lock of its own and
// the settings it shares with the poly-tuner and the tuner display. The audio thread feeds it
// (Process, with the lock held); the GUI thread asks for the pitch, the nearest note and the
// deviation against the reference pitch of A4.

#include "core/threads/MLock.h"
#include "dsp/spectral/MFFTFrame.h"
#include "plugin/presets/MPresetClient.h"

#include <cstdint>

struct MStoreContext;

class MTunerSettings : public MPresetClient
{
public:
    static constexpr int32_t kSlots = 8;
    static constexpr int32_t kDefaultNotes[kSlots] = {-1, 40, 45, 50, 55, 59, 64, -1};
    static constexpr int32_t kMaxHarmonicCount = 12;

    MTunerSettings();
    bool SavePreset(MXMLItem& preset, int32_t index, MParameterView* parent, bool quiet,
                    const MString& name) override;
    bool LoadPreset(MXMLItem& tree, MParameterView* control) override;
    // Stores or loads every setting; loaded values that would index past the tables or divide
    // by zero are pulled back into range (a reference of 0 Hz, 13 partials).
    void Store(const MStoreContext& context);

    double baseFrequency = 440.0;
    bool highAccuracy = true;
    double minFrequency = 20.0;
    double maxFrequency = 1000.0;
    double stabilization = 0.1;
    int32_t pitchDetectionMode = 0; // "Robust", "Spectrum", "Loudest frequency"
    int32_t notes[kSlots];
    double levelThreshold = 0.0316227766016838;
    double minAverageLevel = 0.01;
    int32_t harmonicCount = 4;
    double maxHarmonicDeviation = 0.05;
    bool tunerEnabled = true;
    bool polyTunerEnabled = true;
};

// The three mode names, found in any letter case.
const char* const* TunerPitchDetectionModeNames();

class MTuner : public MPitchDetector
{
public:
    MTuner();

    // Block size for the rate (a power of two near 4096 or 16384 samples at 48 kHz), the frame
    // set up and reset; rates below 1 change nothing. Takes the lock.
    void SetSampleRate(double sampleRate);
    // The frequency in every case; false (deviation and note left alone) without a detection.
    bool GetPitch(double& frequency, double& deviation, MString& noteName);
    // Frequency range, stabilisation and mode into the detector; withRate also sets up again.
    void ApplySettings(bool withRate);

    static int32_t BlockSizeFor(double sampleRate, bool highAccuracy);
    // The note name of a value b = 12 log2(f / reference) + 1269: "A4", "D#-1".
    static MString NoteName(double b, double& deviation);

    MCriticalSection lock;
    MTunerSettings ownSettings;
    MTunerSettings* settings = &ownSettings;
};
