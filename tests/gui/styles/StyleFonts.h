#pragma once

// Style tests read fonts: DejaVu Sans is copied into the test's global data folder once per
// suite, and the font library runs for each test.

#include "graphics/text/MFont.h"
#include "storage/files/MFile.h"
#include "storage/module/MModule.h"
#include "support/TextAndStreams.h"

#include <gtest/gtest.h>

#include <string>

namespace thrumwell::test
{
class StyleFontsTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        const std::string folder = Str(MModule::GetDataPath_Global(MString("Fonts")));
        for (const char* name : {"DejaVuSans.ttf", "DejaVuSans-Bold.ttf"})
            MFile::CopyFile(MString::FromCString((std::string("/usr/share/fonts/truetype/dejavu/") + name).c_str()),
                            MString::FromCString((folder + "/" + name).c_str()));
    }
    void SetUp() override { MFont::InitializeLibrary(); }
    void TearDown() override { MFont::ShutdownLibrary(); }
};
} // namespace thrumwell::test
