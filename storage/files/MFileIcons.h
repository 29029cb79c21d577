#pragma once

// The choice of the small icon that the file browser draws beside a path. The bitmaps belong
// to the graphics subsystem, which installs a provider; until then MFile::GetFileIcon gives null.

#include "core/text/MString.h"

#include <cstdint>

class MBitmap;

enum class MFileIconKind : int32_t
{
    Home = 0,
    Documents,
    Downloads,
    Desktop,
    Folder,
    Audio,
    Image,
    Text,
    File,
    // A ".directoryicon" PNG found in the folder or one of its parents.
    DirectoryIcon,
};

class MFileIconProvider
{
public:
    virtual ~MFileIconProvider() = default;
    // The bitmap loaded from a ".directoryicon" file (cached by the provider); null when the
    // file cannot be read, so that the next call tries again.
    virtual MBitmap* GetDirectoryIcon(const MString& iconFile) = 0;
    // One of the nine built-in icons (kinds Home to File), decoded once and cached.
    virtual MBitmap* GetBuiltInIcon(MFileIconKind kind) = 0;
};

// Installs the provider (null removes it) and returns the previous one.
MFileIconProvider* MSetFileIconProvider(MFileIconProvider* provider);

// Which icon a path gets; for DirectoryIcon, *iconFile receives the ".directoryicon" path.
MFileIconKind MGetFileIconKind(const MString& path, MString* iconFile);

// The per-entry lookups of one folder listing at the cost of one check per entry: what the
// entries inherit from the folder and its parents (a ".directoryicon", the standard folders)
// is found once, when the lookup is made, and each entry is checked relative to the open
// folder. Make one per listing: a folder changed after that is seen by the next listing only.
class MListedFolder
{
public:
    explicit MListedFolder(const MString& folder);
    ~MListedFolder();
    MListedFolder(const MListedFolder&) = delete;
    MListedFolder& operator=(const MListedFolder&) = delete;

    // MGetFileIconKind of the entry `name`, which the listing found to be a folder (following
    // links) or not.
    MFileIconKind GetIconKind(const MString& name, bool isFolder, MString* iconFile) const;
    // MFile::GetFileIcon of the entry.
    MBitmap* GetIcon(const MString& name, bool isFolder) const;
    // Whether the entry holds a file of that name (a link counts, as for MFile::Exists).
    bool EntryHolds(const MString& name, const char* file) const;

private:
    MString m_folder;
    // The ".directoryicon" the entries inherit; empty for none.
    MString m_inheritedIcon;
    MString m_special[4];
    int m_fd = -1;
};

// The process-wide file-type lists: the audio, image and text ones pick their icons; the
// model one is the filter of the model-file dialogs.
class MFileTypeList;
MFileTypeList& AudioFileTypes();
MFileTypeList& ImageFileTypes();
MFileTypeList& TextFileTypes();
MFileTypeList& ModelFileTypes();
