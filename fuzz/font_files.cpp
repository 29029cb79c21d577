/*
 * Hands each input to ReadFontFile, after a start-up call has pointed the home and XDG data
 * folders at a temporary directory.
 */
#include "fuzz/FontFilesFuzz.h"

#include <filesystem>
#include <stdlib.h>

// The data folders, the font cache among them, in a folder of this process's own.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // A function-local static is built on the first call and destroyed at normal process exit,
    // which removes the folder.
    static const struct Sandbox
    {
        std::string root;
        Sandbox()
        {
            // mkdtemp writes the final name over the X characters, so this must be a writable
            // array.
            char name[] = "/tmp/thrumwell-fuzz-fonts-XXXXXX";
            thrumwell::fuzz::Check(mkdtemp(name) != nullptr);
            root = name;
            setenv("HOME", root.c_str(), 1);
            setenv("XDG_DATA_HOME", (root + "/data").c_str(), 1);
            setenv("XDG_CONFIG_HOME", (root + "/config").c_str(), 1);
            setenv("XDG_DATA_DIRS", (root + "/share").c_str(), 1);
        }
        ~Sandbox()
        {
            // With an error_code, remove_all reports file errors without throwing out of the
            // destructor.
            std::error_code ignored;
            std::filesystem::remove_all(root, ignored);
        }
    } sandbox;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    thrumwell::fuzz::ReadFontFile(data, size);
    return 0;
}
