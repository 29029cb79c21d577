#pragma once
// MPitchCorrector: pulls a detected pitch (a fractional note number) towards the nearest note
// of a chosen set of pitch classes. Speed sets how quickly the correction engages after the
// target note changes, depth how closely the output follows the target.

#include <cstdint>

class MPitchCorrector
{
public:
    // engage step = 1/((1 - speed)^4 fs + 1); tracking time = (1 - depth)^4 fs samples.
    void UpdateRates();
    // The nearest note whose class is allowed (searching outwards up to a tritone, the closer
    // side first), or -1.
    int32_t FindNearestNote(double note) const;
    // One block of n samples: updates outputNote.
    void Process(double note, int32_t n);

    double speed = 0.5;
    double depth = 0.5;
    double sampleRate = 0;
    int32_t targetNote = -1;
    double inputNote = -1;
    double outputNote = -1;
    double correctionAmount = 0;
    double engageStep = 0;
    double smoothedDeviation = 0;
    double trackingTime = 0;
    bool allowed[12] = {true, true, true, true, true, true, true, true, true, true, true, true};
};
