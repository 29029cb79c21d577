#pragma once

#include "core/text/MString.h"

#include <cstdio>
#include <ostream>
#include <string>

namespace thrumwell::test
{
// The characters of a text, for comparing with expectations.
inline std::u16string U16(MTextRef text)
{
    std::u16string out;
    for (int32_t i = 0; i < text.Length(); ++i)
        out.push_back(text[i]);
    return out;
}

// A readable form: printable ASCII as is, everything else as \uXXXX.
inline std::string Readable(MTextRef text)
{
    std::string out;
    for (int32_t i = 0; i < text.Length(); ++i)
    {
        const char16_t c = text[i];
        if (c >= 32 && c < 127)
        {
            out.push_back(char(c));
        }
        else
        {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04X", unsigned(c));
            out += buf;
        }
    }
    return out;
}
} // namespace thrumwell::test

template <int N> void PrintTo(const MStringN<N>& text, std::ostream* os)
{
    *os << '"' << thrumwell::test::Readable(text) << "\" (mode " << text.GetMode() << ")";
}
