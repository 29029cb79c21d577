#pragma once

// A list of integers separated by one character ("1,,2"), as routing settings write them.
// Appends to out, in order: defaultValue for each separator at the start of the text or right
// after another separator; each other piece read as an optional "-" and the decimal digits
// that follow (reading stops at the first other character, no digits read as 0); nothing for a
// separator at the end. A number beyond the 32-bit range is limited to it.

#include "core/text/MString.h"

#include <cstdint>
#include <vector>

void MSplitToIntegers(const MString& text, char16_t separator, std::vector<int32_t>& out,
                      int32_t defaultValue);
