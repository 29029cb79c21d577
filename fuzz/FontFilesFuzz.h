#pragma once

// Body of the font fuzz target, shared with the graphics test that replays its corpus. Every
// input is read three ways:
// - as a font in a stream (a style's font resource), with and without synthetic styles: it
//   opens or ends in an MException; an open font measures, lays out and turns a text of every
//   kind of character into a mask, and every glyph mask can be read whole;
// - as a font file of the global "Fonts" folder: the scan lists it once or leaves it out, and
//   the scan that follows from the cache lists every file as the first one did;
// - as the font cache file, as it is and with its items' paths moved into the "Fonts" folder
//   (a mutated cache would hardly ever name a file that is there): the scan lists every font
//   file exactly once, in the list's order, and every listed family is found and opened.
// The "Fonts" folder holds one real font besides (DejaVu Sans Mono, copied in when missing);
// what the body writes there and the cache file are gone when it returns. The folders are the
// process's data folders: the fuzz target points them at a folder of its own, the replaying
// test has its sandbox.

#include "core/errors/MException.h"
#include "core/streams/MMemoryStream.h"
#include "fuzz/FuzzSupport.h"
#include "graphics/raster/MAlphaMask.h"
#include "graphics/text/MFont.h"
#include "graphics/text/MFontFace.h"
#include "graphics/text/MSystemFontList.h"
#include "storage/files/MFile.h"
#include "storage/module/MModule.h"
#include "storage/settings/MXMLItem.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <tuple>
#include <vector>

namespace thrumwell::fuzz
{
namespace detail
{
inline const char16_t kFontText[] = u"Ag \t\n\u00e9\u00c0\u0416\u4e2d\U0001F600\x01";

inline std::string Narrow(const MString& text)
{
    const MBuffer bytes = text.ToUTF8(false);
    return std::string(reinterpret_cast<const char*>(bytes.GetData()), size_t(bytes.GetSize()));
}

inline void UseFont(const MFont& font)
{
    if (!font.GetFace() || !font.GetFace()->IsOpen())
        return;
    const MString text = MString::FromUTF16(kFontText, int32_t(std::size(kFontText) - 1));
    (void)font.GetTextExtent(text);
    (void)font.GetWrapLength(text, 20);
    MAlphaMask mask;
    font.RenderToAlphaMask(text, mask, true);
    uint32_t sum = 0;
    for (const char16_t c : kFontText)
        if (const MGlyph* glyph = font.GetGlyph(c); glyph && glyph->mask)
            for (int32_t y = 0; y < glyph->mask->GetHeight(); ++y)
                for (int32_t x = 0; x < glyph->mask->GetWidth(); ++x)
                    sum += glyph->mask->Row(y)[x];
    (void)sum;
}

struct Folders
{
    MString fonts, cache, real;
};

inline const Folders& TheFolders()
{
    static const Folders folders = [] {
        Folders f;
        f.fonts = MModule::GetDataPath_Global("Fonts");
        f.cache = MModule::GetDataPath_File_User("SystemFonts11all.cache", false);
        f.real = MFile::CombinePath(f.fonts, "DejaVuSansMono.ttf");
        MFile::CreatePath(f.fonts);
        MFile::CreateFolderOf(f.cache);
        return f;
    }();
    if (!MFile::IsFile(folders.real))
        MFile::CopyFile("/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf", folders.real);
    return folders;
}

inline void WriteFile(const MString& path, const uint8_t* data, size_t size)
{
    FILE* out = std::fopen(Narrow(path).c_str(), "wb");
    Check(out != nullptr);
    const bool written = std::fwrite(data, 1, size, out) == size;
    Check(std::fclose(out) == 0 && written);
}

using Listing = std::vector<std::tuple<std::string, std::string, int, int>>;

// A fresh scan of the folders; the list as (path, face, italic, bold).
inline Listing Scan()
{
    MSystemFontList::Clear();
    MFont::EnsureSystemFonts();
    Listing listing;
    for (int32_t i = 0; i < MSystemFontList::GetCount(); ++i)
    {
        const MFontDescription& d = MSystemFontList::Get(i);
        listing.emplace_back(Narrow(d.Path), Narrow(d.Face), d.italic, d.bold);
        if (i > 0)
            Check(CompareNoCase(MSystemFontList::Get(i - 1).Face, d.Face) <= 0);
    }
    return listing;
}

// The cache's items with their paths' file names in the "Fonts" folder.
inline bool MovePaths(const uint8_t* data, size_t size, const Folders& folders)
{
    MXMLItem root;
    try
    {
        MMemoryStream stream;
        stream.Attach(data, int64_t(size));
        root.Load(stream);
        static const MXMLKey path("Path", HashNoCaseConst("Path"));
        for (MXMLItem* item = root.GetFirstSubItem(); item; item = item->GetNext())
            if (item->HasAttribute(path))
                item->SetAttributeText(path, MFile::CombinePath(folders.fonts, MFile::GetFileName(
                                                                                   item->GetAttributeText(path, MString()))));
        root.SaveFile(folders.cache, MXMLItem::Uncompressed);
        return true;
    }
    catch (const MException&)
    {
        return false;
    }
}
} // namespace detail

inline void ReadFontFile(const uint8_t* data, size_t size)
{
    for (const auto& [bold, italic, height] : {std::tuple{false, false, 12.0}, std::tuple{true, true, -9.0}})
    {
        MFont font;
        MMemoryStream stream;
        stream.Attach(data, int64_t(size));
        try
        {
            font.SetFromStream(stream, bold, italic, height, 0.0);
        }
        catch (const MException&)
        {
            continue;
        }
        detail::UseFont(font);
    }

    using detail::Narrow;
    const detail::Folders& folders = detail::TheFolders();
    MFont::InitializeLibrary();
    // The folder's fonts, each opened.
    std::remove(Narrow(folders.cache).c_str());
    std::vector<std::string> paths;
    for (const auto& entry : detail::Scan())
        paths.push_back(std::get<0>(entry));
    std::sort(paths.begin(), paths.end());

    // The input as the cache: every font is listed once, by its own path, whatever the cache
    // says of it, and is found by the face it is listed with.
    for (int pass = 0; pass < 2; ++pass)
    {
        if (pass == 0)
            detail::WriteFile(folders.cache, data, size);
        else if (!detail::MovePaths(data, size, folders))
            break;
        const detail::Listing listing = detail::Scan();
        std::vector<std::string> listed;
        for (const auto& entry : listing)
            listed.push_back(std::get<0>(entry));
        std::sort(listed.begin(), listed.end());
        Check(listed == paths);
        for (int32_t i = 0; i < MSystemFontList::GetCount(); ++i)
        {
            const MFontDescription& d = MSystemFontList::Get(i);
            MFontDescription found;
            try
            {
                MFont::FindSystemFont(d.Face, d.bold, d.italic, false, found);
            }
            catch (const MException&)
            {
                Check(false);
            }
            Check(CompareNoCase(found.Face, d.Face) == 0 && found.bold == d.bold && found.italic == d.italic);
        }
        if (listing.empty())
            continue;
        MFont font;
        MFontRequest request;
        request.family = MSystemFontList::Get(0).Face;
        request.height = 10.0;
        request.allowOtherStyle = 1;
        try
        {
            font.Set(request);
        }
        catch (const MException&)
        {
            Check(false); // a listed family of a real file
        }
        detail::UseFont(font);
    }

    // The input as a font file beside them: listed once or left out, and listed alike from the
    // cache the scan wrote.
    const MString input = MFile::CombinePath(folders.fonts, "input.ttf");
    detail::WriteFile(input, data, size);
    std::remove(Narrow(folders.cache).c_str());
    const detail::Listing opened = detail::Scan();
    Check(opened.size() == paths.size() || opened.size() == paths.size() + 1);
    Check(detail::Scan() == opened);

    std::remove(Narrow(input).c_str());
    std::remove(Narrow(folders.cache).c_str());
    MSystemFontList::Clear();
    MFont::ShutdownLibrary();
}

} // namespace thrumwell::fuzz
