/*
 * Helpers that turn the program's own strings, streams and exceptions into values gtest can
 * compare and print. Test data comes in through Fixture, results go out as byte strings, and
 * failures pass through Thrown, on which the EXPECT_MEXCEPTION macro is built.
 */
#pragma once

#include "TextTestUtil.h"
#include "core/errors/MException.h"
#include "core/memory/MBuffer.h"
#include "core/streams/MMemoryStream.h"
#include "core/text/MString.h"

#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>

namespace thrumwell::test
{

// A file that can't be opened gives an empty string, not an error.
inline std::string Fixture(const std::string& name)
{
    std::ifstream in(std::string(THRUMWELL_TEST_DATA) + "/" + name, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

inline std::string Bytes(MMemoryStream& stream)
{
    return std::string(reinterpret_cast<const char*>(stream.GetData()), size_t(stream.GetSize()));
}

inline MString Text16(const std::u16string& text)
{
    return MString::FromUTF16(text.data(), int32_t(text.size()));
}

// Runs f and returns the MException it throws; fails the test when it throws nothing.
template <class F> MException Thrown(F f)
{
    try
    {
        f();
    }
    catch (const MException& e)
    {
        return e;
    }
    ADD_FAILURE() << "no MException thrown";
    return MException(MString(), "none", -1);
}

// The expression runs inside a lambda that captures by reference, so it can change the caller's
// locals. A comma outside parentheses would split it into two macro arguments.
#define EXPECT_MEXCEPTION(expr, message, code)                                                               \
    do                                                                                                       \
    {                                                                                                        \
        const MException thrown_ = ::thrumwell::test::Thrown([&] { expr; });                                 \
        EXPECT_EQ(::thrumwell::test::Readable(thrown_.GetMessage()), std::string(message));                  \
        EXPECT_EQ(thrown_.GetCode(), code);                                                                  \
    } while (0)

} // namespace thrumwell::test
