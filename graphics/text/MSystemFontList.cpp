/*
 * Gathers font file paths and turns them into descriptions, first from the cache tree and then,
 * for paths the cache did not settle, by opening the files with FreeType. The path array is the
 * work list between the two passes: a path taken from the cache leaves it, and what remains is
 * opened. The settings tree runs alongside, losing stale items in the first pass and gaining new
 * ones in the second. The result sits in one function-local list used without a lock, so filling,
 * sorting and clearing must not overlap with readers.
 */
#include "graphics/text/MSystemFontList.h"

#include "core/containers/MFileTypeList.h"
#include "core/errors/MException.h"
#include "core/memory/MBuffer.h"
#include "core/text/MStringArray.h"
#include "graphics/text/MFont.h"
#include "graphics/text/MFontFace.h"
#include "graphics/text/MFontLibrary.h"
#include "graphics/text/MFreeTypeEntries.h"
#include "storage/files/MFile.h"
#include "storage/files/MSystemFolders.h"
#include "storage/module/MModule.h"
#include "storage/settings/MXMLItem.h"

#include <algorithm>
#include <vector>

namespace
{
// Owns its descriptions through raw pointers: they are deleted here or in Clear, so nobody else
// may delete them.
struct List
{
    std::vector<MFontDescription*> entries;
    bool scanned = false;
    int64_t opened = 0;
    ~List()
    {
        for (MFontDescription* d : entries)
            delete d;
    }
};

List& TheList()
{
    static List list;
    return list;
}

const MXMLKey kPathKey("Path", HashNoCaseConst("Path"));
// The cache's way of naming faces: a cache written with another (the style's every word in the
// face; ASCII names with '?' for accents) is not trusted, and every file is opened again.
const MXMLKey kNamingKey("Faces", HashNoCaseConst("Faces"));
constexpr int64_t kNaming = 3;

// Runs body; an MException ends it quietly, anything else is traced under the name.
template <typename Body> void Guarded(const char* name, Body&& body)
{
    try
    {
        body();
    }
    catch (const MException&)
    {}
    catch (...)
    {
        MTraceSystemException(name);
    }
}

void ListFonts(const MString& folder, MStringArray& files)
{
    if (!MFile::IsDirectory(folder))
        return;
    MFileTypeList filter;
    filter.Add("Fonts", "ttf;otf");
    MFile::GetFileList(false, true, MString(), folder, true, files, &filter);
}
} // namespace

int32_t MSystemFontList::GetCount()
{
    return int32_t(TheList().entries.size());
}

MFontDescription& MSystemFontList::Get(int32_t index)
{
    return *TheList().entries.at(size_t(index));
}

void MSystemFontList::Append(MFontDescription* description)
{
    TheList().entries.push_back(description);
}

void MSystemFontList::Sort()
{
    auto& entries = TheList().entries;
    std::stable_sort(entries.begin(), entries.end(),
                     [](const MFontDescription* a, const MFontDescription* b) {
                         // Italic is compared before bold, so one face comes out as regular, bold,
                         // italic, bold italic.
                         const int32_t c = CompareNoCase(a->Face, b->Face);
                         if (c != 0)
                             return c < 0;
                         if (a->italic != b->italic)
                             return a->italic < b->italic;
                         return a->bold < b->bold;
                     });
}

void MSystemFontList::Clear()
{
    List& list = TheList();
    for (MFontDescription* d : list.entries)
        delete d;
    list.entries.clear();
    list.scanned = false;
}

bool MSystemFontList::IsScanned()
{
    return TheList().scanned;
}

void MSystemFontList::SetScanned(bool scanned)
{
    TheList().scanned = scanned;
}

int64_t MSystemFontList::GetOpenedFileCount()
{
    return TheList().opened;
}

// Appends to whatever the list holds and leaves the scanned flag alone: a repeated scan needs
// Clear before it, and setting the flag is up to the caller.
void MFont::ReScanSystemFonts()
{
    Guarded("MFont::ReScanSystemFonts", [] {
        MStringArray files;
        ListFonts(MModule::GetDataPath_Global("Fonts"), files);
        // The system and per-user folders are searched only when the global data folder yields no
        // font.
        if (files.IsEmpty())
        {
            ListFonts(MModule::GetSystemPath(MSystemFolders::Fonts), files);
            // Per-user fonts live in "fonts" beside the user's data folders.
            ListFonts(MFile::CombinePath(
                          MFile::GetParentPath(MModule::GetSystemPath(MSystemFolders::UserData)), "fonts"),
                      files);
        }
        // FindSorted below relies on this order, so the sort has to come before the cache pass.
        files.SortNoCase();

        MXMLItem root("MSystemFontCacheAll");
        const MString cachePath = MModule::GetDataPath_File_User("SystemFonts11all.cache", false);
        Guarded("Load font cache", [&] {
            {
                // Loaded aside: a cache that fails half-way leaves nothing behind.
                MXMLItem loaded;
                loaded.LoadFile(cachePath);
                // GetAttribute takes no key and reads what HasAttribute has just found, so the
                // order of the tests matters. A mismatch leaves root empty and every path in
                // files.
                if (CompareNoCase(loaded.GetName(), "MSystemFontCacheAll") != 0 ||
                    !loaded.HasAttribute(kNamingKey) || loaded.GetAttribute().ToInt64() != kNaming)
                    return;
                root.SwapContent(loaded);
            }
            for (MXMLItem* item = root.GetFirstSubItem(); item;)
            {
                // Taken first because the item may be unlinked below.
                MXMLItem* next = item->GetNext();
                if (CompareNoCase(item->GetNameRef(), "Font") == 0)
                {
                    const MString path = item->GetAttributeText(kPathKey, MString());
                    // The empty check avoids a search range of 0 to -1 once the cache has settled
                    // every file.
                    const int32_t at = files.IsEmpty() ? -1 : files.FindSorted(0, files.GetCount() - 1, path);
                    if (at >= 0)
                    {
                        auto* d = new MFontDescription;
                        MStoreContext context{0, item};
                        try
                        {
                            d->StoreLoad(context);
                        }
                        catch (...)
                        {
                            // Not in the list yet, so it has to be deleted here. The rethrow ends
                            // the cache pass alone: entries appended so far stay, and paths still
                            // in files are opened below.
                            delete d;
                            throw;
                        }
                        if (d->Face.IsEmpty())
                        {
                            // Never trusted: the file is opened again below.
                            delete d;
                            root.UnlinkSubItem(item, false);
                        }
                        else
                        {
                            // The file's own path: the cache's may differ in case or accents.
                            d->Path = files[at];
                            MSystemFontList::Append(d);
                            // Keeps the file from being opened below; a second cache item for the
                            // same path then finds nothing and is unlinked.
                            files.RemoveAt(at, false, false);
                        }
                    }
                    else
                        root.UnlinkSubItem(item, false);
                }
                item = next;
            }
        });

        // Only a newly opened font causes a save; items merely dropped are dropped again at the
        // next load.
        bool changed = false;
        // Held for the whole scan (null when FreeType is missing: nothing opens then).
        FT_Library library = files.IsEmpty() ? nullptr : MFontLibraryHold();
        for (const MString& path : files)
            Guarded("MFont::ReScanSystemFonts", [&] {
                const MBuffer name = path.ToUTF8(true);
                FT_Face face = nullptr;
                ++TheList().opened;
                // A nonzero result is an error. Index 0 takes just the first face of a file; a
                // refused file gets no cache item and is tried again at the next scan.
                if (!library || FT_New_Face(library, reinterpret_cast<const char*>(name.GetData()), 0, &face))
                    return;
                auto* d = new MFontDescription;
                try
                {
                    d->Path = path;
                    d->SetFromFace(face);
                }
                catch (...)
                {
                    // SetFromFace throws for a face without a family name; face and description
                    // must both go before the exception leaves.
                    FT_Done_Face(face);
                    delete d;
                    throw;
                }
                FT_Done_Face(face);
                MSystemFontList::Append(d);
                MStoreContext context{MStoreContext::Save, root.AddSubItem("Font")};
                d->StoreLoad(context);
                changed = true;
            });
        if (library)
            MFontLibraryLetGo();
        if (changed)
            Guarded("Save font cache", [&] {
                MVariant naming;
                naming.SetInt8(int8_t(kNaming));
                // Stamps the tree so that the next load accepts it; a tree started empty has no
                // such attribute yet.
                root.SetAttribute(kNamingKey, naming);
                MFile::CreateFolderOf(cachePath); // the data folder comes with its first file
                // A cache: rebuilt when lost.
                root.SaveFile(cachePath, MXMLItem::Uncompressed, MXMLItem::Unsynced);
            });
        MSystemFontList::Sort();
    });
}
