// Opening a system library at first use: a function found by name is the library's own, and a
// missing library or function is an MException that names it.

#include "platform/MPlatformLibrary.h"

#include "core/errors/MException.h"
#include "core/memory/MBuffer.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <string>

namespace
{
std::string Text(const MString& text)
{
    // The buffer's own size sets the length, so no terminator is needed.
    MBuffer bytes = text.ToUTF8(false);
    return std::string(reinterpret_cast<const char*>(bytes.GetData()), size_t(bytes.GetSize()));
}
} // namespace

TEST(MPlatformLibrary, FindsTheLibrarysOwnFunctions)
{
    const MPlatformLibrary library("libm.so.6");
    double (*cosine)(double) = nullptr;
    library.Bind(cosine, "cos");
    ASSERT_NE(cosine, nullptr);
    EXPECT_EQ(cosine(0.0), 1.0);
    // The dynamic linker's own answer for the name; equal addresses show that Bind gave the very
    // same function and not one that merely computes cosines.
    void* own = dlsym(RTLD_DEFAULT, "cos");
    EXPECT_EQ(reinterpret_cast<void*>(cosine), own);
}

TEST(MPlatformLibrary, AMissingLibraryOrFunctionIsAnErrorNamingIt)
{
    struct Case
    {
        const char* library;
        // Null means that opening the library has to fail by itself.
        const char* function;
        const char* named;
    };
    const Case cases[] = {
        {"libthrumwell-absent.so.7", nullptr, "libthrumwell-absent.so.7"},
        {"libm.so.6", "thrumwell_absent_function",
         "thrumwell_absent_function in the system library libm.so.6"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.named);
        try
        {
            const MPlatformLibrary library(c.library);
            if (c.function)
                library.Find(c.function);
            // Reached only when neither opening nor Find threw. The failure is recorded without
            // leaving the test, so the remaining cases still run.
            ADD_FAILURE() << "no error";
        }
        catch (const MException& e)
        {
            EXPECT_NE(Text(e.GetMessage()).find(c.named), std::string::npos) << Text(e.GetMessage());
        }
    }
}
