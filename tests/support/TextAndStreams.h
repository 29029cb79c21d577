#pragma once
// Texts and streams as std::string, for comparing with expectations. Header-only: the test
// executables that use it link the core library themselves.

#include "core/text/MString.h"

#include <cstdint>
#include <string>
#include <vector>

namespace thrumwell::test
{

// A text with each character cut to its low byte: ASCII texts compare as std::string.
inline std::string Str(MTextRef text)
{
    std::string out;
    out.reserve(size_t(text.Length()));
    for (int32_t i = 0; i < text.Length(); ++i)
        out.push_back(char(text[i]));
    return out;
}

// Everything a stream (anything with Read(void*, int64_t)) gives until a read returns less
// than the piece asked for.
template <class Source> std::string ReadAll(Source& source, int64_t piece = 4096)
{
    std::string out;
    std::vector<char> buffer(static_cast<size_t>(piece));
    for (;;)
    {
        const int64_t n = source.Read(buffer.data(), piece);
        if (n > 0)
            out.append(buffer.data(), size_t(n));
        if (n < piece)
            return out;
    }
}

} // namespace thrumwell::test
