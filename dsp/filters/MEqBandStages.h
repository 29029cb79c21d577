#pragma once
// The band stage builder: one EQ band becomes a run of second-order sections in a flat list
// that the shape filters with and the response graph draws. A band gives its fundamental, then
// either the further stages of a cascade (filter kinds) or harmonic copies at rising
// frequencies (peaks and shelves); in audition mode it gives what the band changes instead.
//
// The builder writes into sections the caller sized beforehand and never past capacity, so it
// runs on the audio thread without allocating: an order is limited to 0..15 and a harmonic
// count to 16, so no band needs more than kMaxStagesPerBand sections.

#include <cstdint>

class MEqBandSet;
struct MEqBandSection;
struct MEqSectionSet;

// What the builder reads of the shape.
struct MEqStageSettings
{
    double sampleRate = 0;
    double frequencyFactor = 1.0; // multiplies every band frequency (the module's shift)
    double gainCurve = 0;         // bends the band gains; 0 for none
    double mix = 1.0;             // a factor on every band gain
    bool audition = false;        // build what the band adds instead of the band
    bool foldHarmonics = false;   // parallel bands in a non-serial mode
};

constexpr int32_t kMaxBandOrder = 15;
constexpr int32_t kMaxStagesPerBand = 17;

// The gain in dB after the gain curve c: 0 and +-24 dB stay where they are.
double BendEqGain(double gainDb, double c);
// Appends the band's stages at sections[used] (never at capacity or beyond) and returns the
// new used count.
int32_t BuildBandStages(const MEqBandSet& band, const MEqStageSettings& settings, MEqBandSection* sections,
                        int32_t used, int32_t capacity);
// The same into a set's room, making each section there as it is reached (never at the set's
// capacity or beyond).
int32_t BuildBandStages(const MEqBandSet& band, const MEqStageSettings& settings, MEqSectionSet& set,
                        int32_t used);
