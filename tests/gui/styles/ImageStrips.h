#pragma once
// Small skin images drawn in the test: vertical strips whose frame i is a solid colour that
// names i (red = 4 * i, green = 200, blue = 255 - i, for up to 64 frames), registered in an image map as the
// editor registers its skin.

#include "core/errors/MException.h"
#include "graphics/images/MImageRegistry.h"
#include "graphics/raster/MBitmap.h"
#include "graphics/text/MFont.h"
#include "graphics/text/MFontFace.h"
#include "graphics/text/MSystemFontList.h"
#include "storage/files/MFile.h"
#include "storage/module/MModule.h"
#include "support/TextAndStreams.h"

#include <cstdint>
#include <functional>
#include <string>

namespace thrumwell::test
{
inline MColor FrameColour(int32_t i)
{
    return MColor::FromRGBA(uint8_t(4 * i), 200, uint8_t(255 - i), 255);
}

// The frame a pixel colour names, -1 for none.
inline int32_t FrameOf(MColor c)
{
    if (c.g != 200 || c.r % 4 != 0 || c.b != 255 - c.r / 4)
        return -1;
    return c.r / 4;
}

// The message of the MException the call throws, "no error" when it throws none.
inline std::string ErrorOf(const std::function<void()>& call)
{
    try
    {
        call();
    }
    catch (const MException& e)
    {
        return Str(e.GetMessage());
    }
    return "no error";
}

// Puts DejaVu Sans into the data folder's fonts (the font library started) and returns the
// face name the font list gives it, empty when it is not listed.
inline std::string InstallTestFont()
{
    const std::string folder = Str(MModule::GetDataPath_Global(MString("Fonts")));
    MFile::CreatePath(MString::FromCString(folder.c_str())); // installed fonts: a folder of the sandbox
    MFile::CopyFile(MString("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"),
                    MString::FromCString((folder + "/DejaVuSans.ttf").c_str()));
    MFont::EnsureSystemFonts();
    // Other tests of the program may have put more DejaVu files there: the copied file's face.
    for (int32_t i = 0; i < MSystemFontList::GetCount(); ++i)
    {
        const std::string path = Str(MSystemFontList::Get(i).Path);
        if (path.size() >= 15 && path.compare(path.size() - 15, 15, "/DejaVuSans.ttf") == 0)
            return Str(MSystemFontList::Get(i).Face);
    }
    return std::string();
}

struct ImageStrips
{
    MImageMap map;

    MBitmap& Add(const char* name, MSize size)
    {
        auto* entry = new MImageEntry;
        map.Insert(MString::FromCString(name), entry);
        MBitmap& b = entry->TakeLoaded();
        b.SetSize(size);
        b.Fill(MColor{});
        return b;
    }
    // frames frames of width by frameHeight, one colour each.
    MBitmap& Strip(const char* name, int32_t width, int32_t frameHeight, int32_t frames)
    {
        MBitmap& b = Add(name, MSize{width, frameHeight * frames});
        for (int32_t y = 0; y < frameHeight * frames; ++y)
            for (int32_t x = 0; x < width; ++x)
                b.Pixel(x, y) = FrameColour(y / frameHeight);
        return b;
    }
    MBitmap& Paint(const char* name, MSize size, const std::function<MColor(int32_t, int32_t)>& colour)
    {
        MBitmap& b = Add(name, size);
        for (int32_t y = 0; y < size.height; ++y)
            for (int32_t x = 0; x < size.width; ++x)
                b.Pixel(x, y) = colour(x, y);
        return b;
    }
};
} // namespace thrumwell::test
