#pragma once

#include "core/text/MString.h"
#include "platform/MPlatformText.h"

#include <string>

// Texts of tests are UTF-8; MString values are compared through the same conversion.
inline MString S(const std::string& text)
{
    return MPlatformPathFromNative(text);
}

inline std::string U(const MString& text)
{
    return MPlatformNativePath(text);
}
