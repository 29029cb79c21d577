#pragma once

// Pieces of the AIFF reader (MAudioSample::ReadAIFF) that are worth naming on their own.

#include <cstdint>

// The 80-bit IEEE extended number of an AIFF common chunk (big-endian bytes): 0 for a zero
// exponent and mantissa, infinity for the exponent 0x7FFF.
double DecodeExtended80(const uint8_t bytes[10]);
