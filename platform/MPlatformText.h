#pragma once

// Texts crossing to and from the operating system. File names are bytes on Linux; we hand
// them over as UTF-8 and read them back from UTF-8. A byte that is not part of valid UTF-8 is
// read as the lone surrogate 0xDC00 + byte and written back as that byte, so every name on
// disk survives a round trip through MString.

#include "core/text/MString.h"

#include <cstddef>
#include <string>

std::string MPlatformNativePath(MTextRef path);
// The bytes to hand to a call that opens, checks or changes a file: the one conversion every
// such call and every confinement check uses, so that a check sees the name that is opened.
// A path holding U+0000 cannot be handed over (the name would end there and so name another
// file): it gives an empty text, which names no file.
std::string MPlatformFilePath(MTextRef path);
MString MPlatformPathFromNative(const char* bytes, size_t length);
inline MString MPlatformPathFromNative(const std::string& bytes)
{
    return MPlatformPathFromNative(bytes.data(), bytes.size());
}

// The platform's text for an error number (errno); empty for 0.
MString MPlatformErrorText(int errorNumber);
