#pragma once

// A spectrum curve of 1024 levels stored as the value of a settings item: one byte block of
// 4096 bytes, the floats in order as little-endian IEEE singles. Curves stored with another
// length are stretched linearly to 1024 points when read.

#include <cstdint>

struct MStoreContext;

namespace MCurve1024
{
constexpr int32_t kPoints = 1024;

// Saving writes the curve as the item's value. Loading reads a block of 4096 bytes directly
// and one of any other size of at least 4 bytes as size/4 floats stretched to 1024; a shorter
// value leaves the curve unchanged, and so does one holding a value that is not finite.
void StoreLoad(float* curve, const MStoreContext& context);

// count values of source to 1024 values of destination: the first and last value kept,
// position i read at i (count - 1) / 1023; one value fills all; none leaves destination.
void ResampleTo1024(const float* source, int32_t count, float* destination);
} // namespace MCurve1024
