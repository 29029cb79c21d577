/*
 * Keeps the list of favourite folders in one XML file, and loads it sorted, adds to it, removes
 * from it and words the outcome for the user. A change loads the whole item tree, edits it in
 * memory and writes the whole tree back, which is how items under other names survive. The lock
 * object lives until the function returns, so the write falls inside it. Loading for display takes
 * no lock and turns a failure into an empty list, while a change lets the exception out before
 * anything is written.
 */
#include "gui/browsers/tree/MFavouritePaths.h"

#include "core/errors/MException.h"
#include "core/text/MFormatter.h"
#include "gui/browsers/tree/MFavouritesFile.h"
#include "storage/files/MFile.h"
#include "storage/files/MFileLock.h"
#include "storage/module/MModule.h"
#include "storage/settings/MXMLItem.h"

#include <algorithm>
#include <optional>

namespace
{
// A load failure passes through as MException: LoadSorted catches it, Remove hands it to its
// caller.
bool Read(MXMLItem& root)
{
    root.LoadFile(MFavouritePaths::GetFilePath());
    return true;
}

void Write(const MXMLItem& root)
{
    if (MFavouritePaths::midWrite)
        MFavouritePaths::midWrite();
    const MString path = MFavouritePaths::GetFilePath();
    MFile::CreateFolderOf(path); // the data folder comes with its first file
    root.SaveTextFile(path, false);
}

const MXMLKey& PathKey()
{
    static const MXMLKey key(MString("Path"));
    return key;
}

// The text form trims an item's text, so a folder whose name begins or ends in white space is
// also kept exactly in a "Path" attribute, which reading prefers.
MString PathOf(const MXMLItem& item)
{
    const MVariant* exact = item.FindValue(PathKey());
    return exact ? exact->ToString() : item.GetValue().ToString();
}

// The item's text is set in every case; the attribute is added only when trimming would lose
// something. Trimming can only shorten, so comparing lengths is enough: "Music " has 6 characters
// against 5 trimmed and gets the attribute, "Music" does not.
void AddPath(MXMLItem& root, const MString& folder)
{
    MXMLItem* item = root.AddSubItem(MString("Path"));
    item->GetValue().SetText(folder);
    MString trimmed = folder;
    trimmed.TrimLeft();
    trimmed.TrimRight();
    if (trimmed.Length() != folder.Length())
        item->SetAttributeText(PathKey(), folder);
}
} // namespace

MString MFavouritePaths::GetFilePath()
{
    return MModule::GetDataPath_File_User(MString("FavouritePaths.xml"), false);
}

std::vector<MString> MFavouritePaths::LoadSorted()
{
    std::vector<MString> paths;
    try
    {
        MXMLItem root;
        Read(root);
        for (MXMLItem* item = root.GetFirstSubItem(); item; item = item->GetNext())
            if (item->GetName() == MString("Path"))
                paths.push_back(PathOf(*item));
    }
    catch (const MException&)
    {
        paths.clear();
    }
    // Equal paths keep their file order because the sort is stable. Only A to Z are folded; other
    // characters compare by their code unit. When one path is the start of the other, the shorter
    // comes first: "music" (5) sorts before "Music2" (6).
    std::stable_sort(paths.begin(), paths.end(),
                     [](const MString& a, const MString& b)
                     {
                         const int32_t n = std::min(a.Length(), b.Length());
                         for (int32_t i = 0; i < n; ++i)
                         {
                             auto lower = [](char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c; };
                             if (lower(a[i]) != lower(b[i]))
                                 return lower(a[i]) < lower(b[i]);
                         }
                         return a.Length() < b.Length();
                     });
    return paths;
}

MFavouritePaths::Result MFavouritePaths::Add(const MString& folder, const std::vector<MString>& shown)
{
    // The comparison runs over the caller's list before any file access, so a duplicate found
    // there neither creates the folder nor waits for the lock.
    for (const MString& path : shown)
        if (CompareNoCase(MTextRef(path), MTextRef(folder)) == 0)
            return AlreadyPresent;
    // Read, change and write under the file's lock: another process's change in between would
    // be lost.
    const MString path = GetFilePath();
    MFile::CreateFolderOf(path);
    const MFileLock lock(path, lockWaitMs);
    MXMLItem root;
    // The name is set before loading because a missing file leaves root untouched, and the new
    // file then needs this root name.
    root.SetName(MString("FavouritePaths"));
    // The result is not needed: without a file the list simply starts empty. A file that fails to
    // load throws here, ahead of the write.
    MLoadFavouritesFile(root, path);
    AddPath(root, folder);
    Write(root);
    return Done;
}

MFavouritePaths::Result MFavouritePaths::Remove(const MString& folder)
{
    // Without a folder there is no file to change (and no folder is made for the lock).
    std::optional<MFileLock> lock;
    if (const MString path = GetFilePath(); MFile::IsDirectory(MFile::GetParentPath(path)))
        lock.emplace(path, lockWaitMs);
    MXMLItem root;
    root.SetName(MString("FavouritePaths"));
    Read(root);
    for (MXMLItem* item = root.GetFirstSubItem(); item; item = item->GetNext())
        if (item->GetName() == MString("Path") &&
            CompareNoAccent(MTextRef(PathOf(*item)), MTextRef(folder)) == 0)
        {
            // Returning straight after the unlink means the loop never steps on from an item that
            // has left the list.
            root.UnlinkSubItem(item, false);
            Write(root);
            return Done;
        }
    // Without a match nothing was changed, so the file is not rewritten.
    return NotPresent;
}

MString MFavouritePaths::Message(Result result, const MString& folder)
{
    if (result == Done)
        return MString();
    if (result == AlreadyPresent)
        return MFormatter("Directory '{0}' already is in the Favourites.").Arg(MTextRef(folder)).GetResult();
    return MFormatter("Directory '{0}' is not present in the Favourites.").Arg(MTextRef(folder)).GetResult();
}
