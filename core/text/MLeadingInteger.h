#pragma once

// Integers at the start of a text: an optional '-' and the decimal digits after it, read up to
// the first other character. Each caller keeps its own overflow rule: a cap on the magnitude, or
// 32-bit wrap-around.

#include <cstdint>

template <int N> class MStringN;
using MString = MStringN<60>;

// Reads from at up to end (or the first other character) and leaves at after the digits. No
// digits read as 0; digits, when given, says whether any was read. The magnitude stops growing
// at limit (at most INT64_MAX / 10).
int64_t MReadLeadingInteger(const MString& text, int32_t& at, int32_t end, int64_t limit, bool* digits = nullptr);

// The same from the start of the whole text.
int64_t MLeadingInteger(const MString& text, int64_t limit);

// The digits taken modulo 2^32 and negated the same way, as unsigned 32-bit arithmetic does.
uint32_t MLeadingIntegerWrapped(const MString& text);
