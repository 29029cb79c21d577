#pragma once
// MCrossfade: the gains that blend two signals at a position x from 0 (all of the first) to 1
// (all of the second), for eight shapes: 0 "Squared", 1 "Linear", 2 "Constant power",
// 3 "Transition", 4 "Fade", 5 "Fade smooth", 6 "Cut", 7 "Cut smooth". Shapes 3 to 5 keep both
// signals at full gain in the middle; 6 and 7 fade each over the outer quarter only.

#include <cstdint>

struct MCrossfade
{
    static constexpr uint32_t kShapeCount = 8;

    // fadeIn belongs to the signal x moves towards, fadeOut to the other. Computed in double,
    // x not clamped; a shape of 8 or more writes nothing.
    static void GetGains(const uint32_t* shape, double x, float* fadeIn, float* fadeOut);
};
