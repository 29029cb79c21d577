#pragma once

// Short display texts of physical values for parameter displays, tooltips, graph axes and
// the tuner. A magnitude threshold picks the number of decimals so a display keeps about the
// same width over its range; tiny or invalid values get a fixed word instead of a number.

#include "core/text/MString.h"

#include <cstdint>

// Linear gain as "-6.02 dB"; below 1e-10 (or NaN) "silence".
MString FormatDecibel(double gain);
// Linear gain as "-6.02" without unit; below 1e-10 (or NaN) "-inf".
MString FormatDecibelOrMinusInfinity(double gain);
// Hertz as "440.0 Hz" or "20.0 kHz", decimals by magnitude.
MString FormatFrequency(double hertz);
// A typed frequency; "kHz" anywhere (any case) multiplies by 1000. A text that is no
// number reads as 0; "nan" and "inf" come back non-finite for the caller to reject.
double ParseFrequency(MTextRef text);
// Note number (60 = C4) as "C4".
MString FormatNoteName(int32_t note);
// The nearest note of a frequency as "A4"; empty below note -1200 or for invalid input.
MString FormatNoteOfFrequency(double hertz);
// Deviation from the nearest note as "+20 cents"; empty where FormatNoteOfFrequency is.
MString FormatCents(double hertz);
// "A4 (+20 cents)"; empty where FormatNoteOfFrequency is.
MString FormatNoteWithCents(double hertz);
// Pan position -1 (left) to 1 (right) as "center", "50% left" or "25% right".
MString FormatPan(double position);
// Fraction of a cycle as degrees with percentage: "90° (25.0%)".
MString FormatPhase(double fraction);
// Fraction as percentage: "25.0%", below 0.01 with two decimals.
MString FormatPercent(double fraction);
// As FormatPercent with a "+" before positive values.
MString FormatSignedPercent(double fraction);
// Seconds as milliseconds: "250 ms", "2.5 ms", "0.050 ms".
MString FormatMilliseconds(double seconds);
// A time-axis label of milliseconds (0 or more): "0 s", "2 s", "1,5"; with fine, "250ms"
// for times that are not whole seconds.
MString FormatTimeLabel(int32_t milliseconds, bool fine);
