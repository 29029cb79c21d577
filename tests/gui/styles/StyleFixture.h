#pragma once
// Style definitions written by the tests: XML text plus named images, and the fonts every
// definition needs.

#include "core/streams/MMemoryStream.h"
#include "graphics/images/MImageReaders.h"
#include "graphics/raster/MBitmap.h"
#include "graphics/text/MFont.h"
#include "gui/styles/MTexturedStyle.h"
#include "storage/files/MFile.h"
#include "storage/module/MModule.h"
#include "storage/resources/MResourceLibrary.h"
#include "support/TextAndStreams.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

using thrumwell::test::Str;

namespace
{
MString S(const char* text)
{
    return MString::FromCString(text);
}

// Writes a text file anywhere in the sandbox (presets and settings files live in the user's
// data folder); false when it cannot be written.
// The folders on the way are made, as the system's own writers make them.
inline bool WriteTextFile(const std::string& path, const std::string& text)
{
    std::error_code ignored;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ignored);
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
    const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    return std::fclose(file) == 0 && written;
}

// A bitmap as the style's image resources hold it.
inline std::string Tga(const MBitmap& bitmap)
{
    MMemoryStream stream;
    TGAWrite(bitmap, stream);
    return std::string(reinterpret_cast<const char*>(stream.GetData()), size_t(stream.GetSize()));
}

inline MBitmap Solid(int32_t w, int32_t h, MColor colour)
{
    MBitmap b(MSize{w, h});
    b.Fill(colour);
    return b;
}

// A definition from XML text and named images (stored uncompressed).
MResourceLibrary* MakeDefinition(const std::string& xml, const std::map<std::string, std::string>& images = {})
{
    auto library = std::make_unique<MResourceLibrary>();
    MMemoryStream text;
    text.Write(xml.data(), int64_t(xml.size()));
    text.Seek(0, 0);
    library->ParseText(text);
    MXMLItem* list = library->GetOrAddSubItem(S("resources"));
    std::string data;
    for (const auto& [id, bytes] : images)
    {
        MXMLItem* item = list->AddSubItem(S(("resource" + id).c_str()));
        item->SetAttributeText(MXMLKey(S("id")), S(id.c_str()));
        item->SetAttributeInt(MXMLKey(S("offset")), int32_t(data.size()));
        item->SetAttributeInt(MXMLKey(S("size")), int32_t(bytes.size()));
        data += bytes;
    }
    library->SetData(data.data(), int64_t(data.size()));
    library->ParseDefinition();
    return library.release();
}

const char* const kFonts = R"(<fonts><normal height="11"/><bold height="12" bold="1"/><italic height="11"/>
<small height="9"/><large1 height="16"/><large2 height="19"/><large3 height="20"/></fonts>)";

// Every definition names its three check-box icons (required keys).
std::string Root(const std::string& attributes, const std::string& body)
{
    const std::string icons = body.find("<controlcheckbox") == std::string::npos
                                  ? "<controlcheckbox iconon=\"on\" iconoff=\"off\" icongrayed=\"grayed\"/>"
                                  : "";
    return "<mstyle " + attributes + ">" + kFonts + body + icons + "</mstyle>";
}

// Fonts from Debian in the sandbox's font folder, the font library per test, and styles read
// from test-written definitions.
class StyleSuite : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        const std::string folder = Str(MModule::GetDataPath_Global(S("Fonts")));
        MFile::CreatePath(MString::FromCString(folder.c_str())); // installed fonts: a folder of the sandbox
        for (const char* name : {"DejaVuSans.ttf", "DejaVuSans-Bold.ttf"})
            MFile::CopyFile(S((std::string("/usr/share/fonts/truetype/dejavu/") + name).c_str()),
                            S((folder + "/" + name).c_str()));
    }
    void SetUp() override { MFont::InitializeLibrary(); }
    void TearDown() override { MFont::ShutdownLibrary(); }

    // A textured style read from a definition at a display scale.
    static std::unique_ptr<MTexturedStyle> Make(const std::string& xml, double scale = 1.0,
                                                const std::map<std::string, std::string>& images = {})
    {
        auto style = std::make_unique<MTexturedStyle>();
        style->displayScale = scale;
        style->SetDefinition(MakeDefinition(xml, images));
        style->ReadElements(nullptr);
        return style;
    }
};

} // namespace
