#pragma once

// The one folder search of the system: hands out the entries of a folder one at a time.
// Given an empty path (with folders included) it lists the drive roots and four special
// folders, the top level of the file browser.

#include "core/text/MString.h"

#include <cstdint>

class MFileTypeList;
struct __dirstream;

class MFileFinderEntry
{
public:
    virtual ~MFileFinderEntry() = default;
    // Sets the flags from what the search found (isFolder follows links; isLink does not).
    virtual void SetFromFindData(bool isFolder, bool isLink);

    MString name;
    uint8_t folder = 0;
    uint8_t fullPath = 0;
    uint8_t priority = 0;
    // The entry is a symbolic link (to a folder when folder is set as well).
    uint8_t link = 0;
};

class MFileFinder
{
public:
    enum Mode : uint8_t
    {
        // Browsing: dot entries and names such as ".a" or "..old" are skipped, an unreadable
        // folder is an empty search.
        Browse = 0,
        // Tree operations: every entry but "." and ".." is delivered and a folder that cannot
        // be opened or read throws.
        AllEntries = 1,
    };

    MFileFinder(const MString& path, bool includeFolders, bool includeFiles, MFileTypeList* filter,
                Mode mode = Browse);
    ~MFileFinder();
    MFileFinder(const MFileFinder&) = delete;
    MFileFinder& operator=(const MFileFinder&) = delete;

    bool Next(MFileFinderEntry& entry);

private:
    void Close();

    MString m_path;
    uint8_t m_includeFolders;
    uint8_t m_includeFiles;
    Mode m_mode;
    MFileTypeList* m_filter;
    int32_t m_specialIndex = -1;
    __dirstream* m_search = nullptr;
    // Drive mode: 1 while the one root is still to be handed out.
    int32_t m_drivesLeft = 0;
};

// The leading part of a directory-tree node of the file browser.
class MFileEntry
{
public:
    explicit MFileEntry(const MFileFinderEntry& entry);
    virtual ~MFileEntry();

    MString path;
    MString caption;
    uint8_t folder;
    uint8_t fullPath;
    uint8_t priority;
    int32_t ownedKind = 0;
    void* owned = nullptr;
    int32_t value = 0;
};
