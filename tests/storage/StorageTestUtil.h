#pragma once

#include "platform/MPlatformText.h"
#include "tests/core/CoreTestUtil.h"

#include <string>
#include <vector>

// Texts of tests are UTF-8; MString values are compared through the same conversion.
inline MString S(const std::string& text)
{
    return MPlatformPathFromNative(text);
}

inline std::string U(const MString& text)
{
    return MPlatformNativePath(text);
}
