#pragma once

// The favourite directories of file-path parameters: "FavoriteDirectories.xml" in the user
// data folder, one "Dir" item per favourite in menu order with the path exactly as the
// parameter held it ("Path", relative to its root or full) and the parameter's custom-path flag
// ("Global"). Read afresh at every use, so editors of several instances see each other's
// changes; other items of the file are kept, and the file is replaced atomically. Save applies
// this list's appends and removals to the file as it is then, under the file's lock, so what
// another process saved since this list was read stays.

#include "core/text/MString.h"

#include <cstdint>
#include <memory>
#include <vector>

class MXMLItem;

class MFavouriteDirectories
{
public:
    struct Entry
    {
        MString path;
        bool global = false;
    };

    // Throws MException when there is no user data folder.
    static MString GetFilePath();

    // Reads the file; a missing or unreadable one gives no favourites.
    MFavouriteDirectories();
    ~MFavouriteDirectories();

    const std::vector<Entry>& GetEntries() const { return m_entries; }
    // The last favourite whose path equals path, ignoring case and accents; -1 for none.
    int32_t FindMatching(const MString& path) const;
    void Append(const MString& path, bool global);
    // Removes the favourite of that index; the others keep their order.
    void Remove(int32_t index);
    // Writes the favourites back as XML text; throws MException on failure, and without writing
    // when the file was there but could not be read (its favourites would be lost).
    void Save();

private:
    void ReadEntries();

    std::unique_ptr<MXMLItem> m_root;
    std::vector<Entry> m_entries;
    // Appends (true) and removals (false) since the file was read, in order.
    std::vector<std::pair<Entry, bool>> m_changes;
    MString m_readError;
};
