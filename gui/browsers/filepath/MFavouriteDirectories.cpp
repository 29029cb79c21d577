/*
 * Keeps a list of favourite folders in memory and in an XML file, joined by a log of pending
 * changes. The constructor loads the file into m_root and derives m_entries from it; Append and
 * Remove alter both and note the change in m_changes. Nothing reaches the disk until Save, which
 * replays that log on a newly read file and then adopts the result.
 */
#include "gui/browsers/filepath/MFavouriteDirectories.h"

#include "core/errors/MException.h"
#include "gui/browsers/tree/MFavouritesFile.h"
#include "storage/files/MFile.h"
#include "storage/files/MFileLock.h"
#include "storage/module/MModule.h"
#include "storage/settings/MXMLItem.h"

namespace
{
const MString& DirName()
{
    static const MString name("Dir");
    return name;
}

MXMLKey Key(const char* name)
{
    return MXMLKey(MString::FromCString(name));
}

void AddDir(MXMLItem& root, const MFavouriteDirectories::Entry& entry)
{
    MXMLItem* item = root.AddSubItem(DirName());
    item->SetAttributeText(Key("Path"), entry.path);
    item->SetAttribute(Key("Global"), MVariant()).SetInt8(entry.global ? 1 : 0);
}

MString PathOf(const MXMLItem& item)
{
    // Items without a "Path" attribute give their own value as the path.
    const MVariant* path = item.FindValue(Key("Path"));
    return path ? path->ToString() : item.GetValue().ToString();
}

// The last "Dir" item whose path equals path (case ignored), as FindMatching picks.
MXMLItem* FindDir(MXMLItem& root, const MString& path)
{
    MXMLItem* found = nullptr;
    for (MXMLItem* item = root.GetFirstSubItem(); item; item = item->GetNext())
        if (item->GetName() == DirName() && CompareNoCase(PathOf(*item), path) == 0)
            found = item;
    return found;
}
} // namespace

MString MFavouriteDirectories::GetFilePath()
{
    return MModule::GetDataPath_File_User(MString("FavoriteDirectories.xml"), false);
}

MFavouriteDirectories::MFavouriteDirectories() : m_root(std::make_unique<MXMLItem>(MString("FavoriteDirectories")))
{
    try
    {
        auto loaded = std::make_unique<MXMLItem>();
        // The empty root made in the initialiser list stays in use when there is no file.
        if (!MLoadFavouritesFile(*loaded, GetFilePath()))
            return; // no file yet: no favourites
        m_root = std::move(loaded);
    }
    catch (const MException& error)
    {
        // Shown as none, and kept from being overwritten by Save.
        m_readError = error.GetMessage();
        return;
    }
    ReadEntries();
}

void MFavouriteDirectories::ReadEntries()
{
    m_entries.clear();
    for (MXMLItem* item = m_root->GetFirstSubItem(); item; item = item->GetNext())
    {
        if (!(item->GetName() == DirName()))
            continue;
        Entry entry;
        entry.path = PathOf(*item);
        const MVariant* global = item->FindValue(Key("Global"));
        entry.global = global && global->ToInt() != 0;
        m_entries.push_back(entry);
    }
}

MFavouriteDirectories::~MFavouriteDirectories() = default;

// Of several matches the last wins: with "/a" and "/A" stored, searching "/a" gives 1. No match
// gives -1.
int32_t MFavouriteDirectories::FindMatching(const MString& path) const
{
    int32_t found = -1;
    for (size_t i = 0; i < m_entries.size(); ++i)
        if (CompareNoCase(m_entries[i].path, path) == 0)
            found = int32_t(i);
    return found;
}

void MFavouriteDirectories::Append(const MString& path, bool global)
{
    m_entries.push_back(Entry{path, global});
    AddDir(*m_root, m_entries.back());
    m_changes.emplace_back(m_entries.back(), true);
}

void MFavouriteDirectories::Remove(int32_t index)
{
    if (index < 0 || index >= int32_t(m_entries.size()))
        return;
    // Logged before the erase, while the index still refers to this entry.
    m_changes.emplace_back(m_entries[size_t(index)], false);
    m_entries.erase(m_entries.begin() + index);
    // The "Dir" items are rebuilt from m_entries; items with other names stay. The next item is
    // fetched before unlinking, since the current one is then out of the chain.
    for (MXMLItem* item = m_root->GetFirstSubItem(); item;)
    {
        MXMLItem* next = item->GetNext();
        if (item->GetName() == DirName())
            m_root->UnlinkSubItem(item, false);
        item = next;
    }
    for (const Entry& entry : m_entries)
        AddDir(*m_root, entry);
}

void MFavouriteDirectories::Save()
{
    if (!m_readError.IsEmpty())
        throw MException(MString(), m_readError);
    const MString path = GetFilePath();
    MFile::CreateFolderOf(path); // the data folder comes with its first file
    // Held until Save returns, so reading, changing and writing form one step for others using the
    // lock.
    const MFileLock lock(path);
    // The file as it is now, with this list's changes made to it: another process's changes
    // since this list was read stay.
    auto fresh = std::make_unique<MXMLItem>(MString("FavoriteDirectories"));
    MLoadFavouritesFile(*fresh, path);
    // Replayed in the order made, so adding a path and then removing it cancels out.
    for (const auto& [entry, added] : m_changes)
        if (added)
            AddDir(*fresh, entry);
        else if (!added)
            if (MXMLItem* gone = FindDir(*fresh, entry.path))
                fresh->UnlinkSubItem(gone, false);
    fresh->SaveTextFile(path, false);
    // Reached only once the file is written; if saving throws, the list and its pending changes
    // remain for another try. ReadEntries may bring in other processes' entries, so indexes
    // obtained earlier no longer hold.
    m_root = std::move(fresh);
    m_changes.clear();
    ReadEntries();
}
