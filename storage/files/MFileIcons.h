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

// The process-wide file-type lists: the audio, image and text ones pick their icons; the
// model one is the filter of the model-file dialogs.
class MFileTypeList;
MFileTypeList& AudioFileTypes();
MFileTypeList& ImageFileTypes();
MFileTypeList& TextFileTypes();
MFileTypeList& ModelFileTypes();
