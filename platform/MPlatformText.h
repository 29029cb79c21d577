#pragma once

// Texts crossing to and from the operating system. File names are bytes on Linux; we hand
// them over as UTF-8 and read them back from UTF-8. A byte that is not part of valid UTF-8 is
// read as the lone surrogate 0xDC00 + byte and written back as that byte, so every name on
// disk survives a round trip through MString.

#include "core/MString.h"

#include <cstddef>
#include <string>

std::string MPlatformNativePath(MTextRef path);
MString MPlatformPathFromNative(const char* bytes, size_t length);
inline MString MPlatformPathFromNative(const std::string& bytes)
{
    return MPlatformPathFromNative(bytes.data(), bytes.size());
}

// The platform's text for an error number (errno); empty for 0.
MString MPlatformErrorText(int errorNumber);
