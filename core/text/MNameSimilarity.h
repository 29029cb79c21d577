#pragma once

// How closely a typed text matches a name, for picking the closest of several names (the
// bank a macro's text names). Higher is better; the caller keeps the first of equal scores.
//
// Containment counts first: every occurrence of b in a (ASCII case ignored, occurrences may
// overlap) adds the length of b, every occurrence of a in b the length of a; a sum s of 1 or
// more scores s x 1000 - length(a) - length(b). Otherwise a is cut into words (runs of ASCII
// letters and digits) and each word adds the length of its longest prefix found anywhere in
// b (ASCII letters compared without case, other characters exactly).

#include "core/text/MString.h"

#include <cstdint>

int32_t NameSimilarity(const MString& a, const MString& b);
