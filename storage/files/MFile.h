#pragma once

// Static file and path helpers. Paths are MString texts; both '\' and '/' are accepted as
// separators by the text operations, '/' is written when paths are joined, and a path that
// begins with '/' is absolute. Failures throw MException with an empty context and code 0.

#include "core/text/MString.h"

#include <cstdint>

struct MDateTime;
class MFileTypeList;
class MFormatter;
class MStringArray;
class MBitmap;

// Decides whether a folder is listed by MFile::GetFileList.
class MFolderFilter
{
public:
    virtual ~MFolderFilter() = default;
    virtual bool Accept(const MString& folderPath) = 0;
};

class MFile
{
public:
    // Path parts (text only).
    static MString GetParentPath(const MString& path);
    static MString GetFileName(const MString& path);
    static MString GetExtension(const MString& path);
    static MString GetRelativePath(const MString& path, const MString& base);
    static MString GetFileNameWithoutExtension(const MString& path);
    static MString ChangeExtension(const MString& path, const MString& extension);
    static MString CombinePath(const MString& first, const MString& second);
    static MString GetAbsolutePath(const MString& path);

    // Tests; they never throw.
    static bool Exists(const MString& path);
    static bool IsFile(const MString& path);
    static bool IsDirectory(const MString& path);
    static bool IsDirectoryOnVolume(const MString& path);
    static bool IsLink(const MString& path);
    static bool IsHiddenSystemFile(const MString& folder, const MString& name);
    // The root folder, the user's home and standard folders (documents, desktop, downloads,
    // music, pictures), or a link that leads to one of them: browsers never delete or rename
    // these, and Delete refuses them.
    static bool IsProtectedFolder(const MString& path);
    // Whether path lies in folder or is folder itself, comparing whole path components
    // ("/x/Samples2/a" is not inside "/x/Samples").
    static bool IsPathInside(const MString& path, const MString& folder);
    static int64_t GetFileSize(const MString& path);
    // Fills the times asked for (UTC, whole seconds; null outputs are skipped) and returns
    // true; throws when the file cannot be opened or its times read. Times beyond the
    // calendar's years 1 to 9999 are clamped to its ends.
    static bool GetFileTimes(const MString& path, MDateTime* creation, MDateTime* lastWrite,
                             MDateTime* lastAccess);

    // Changes.
    static void CreateDirectory(const MString& path);
    static void CreatePath(const MString& path);
    // Makes the missing folders a file is about to be written into. File writes never make
    // folders themselves (a mistyped path fails); the writers of the product's own data folders
    // call this, so those folders come into being with their first file. Throws like CreatePath.
    static void CreateFolderOf(const MString& filePath);
    static void RemoveDirectory(const MString& path);
    static void DeleteFile(const MString& path);
    // Never replaces an existing target; refuses the protected folders.
    static void Rename(const MString& oldPath, const MString& newPath);
    // Copies the bytes into a temporary file beside the target that then replaces it; a
    // missing target folder fails as the file stream's open does.
    static void CopyFile(const MString& source, const MString& target);

    // Listing and trees.
    static void GetFileList(bool includeFolders, bool includeFiles, const MString& base, const MString& path,
                            bool recurse, MStringArray& output, MFileTypeList* filter = nullptr,
                            MFolderFilter* folderFilter = nullptr);
    static void GetFileListRecursed(bool includeFolders, bool includeFiles, const MString& folder,
                                    const MString& relativeFolder, bool recurse, MStringArray& output,
                                    MFileTypeList* filter, MFolderFilter* folderFilter);
    static void GetDrives(MStringArray& output);

    // isFolder is true for a folder (reported after everything below it), false for a file
    // or a link, which is never followed.
    using ForEachCallback = void (*)(const MString& path, void* context, bool isFolder);
    static void ForEachFile(const MString& path, ForEachCallback callback, void* context, bool skipRoot);
    static void DeleteEntry(const MString& path, void* context, bool isFolder);
    static void Delete(const MString& path);
    static void CopyFileOrFolder(const MString& source, const MString& target);

    // The icon the file browser draws beside a path; null until the graphics subsystem has
    // installed its icon provider (MFileIcons.h).
    static MBitmap* GetFileIcon(const MString& path);

    // Handing work to other programs (MShell.h holds the opener hook).
    static int32_t Execute(const MString& file, const MStringArray* arguments, const MString& workingFolder,
                           bool wait, bool shellOnly);
    static void ExecuteWWW(const MString& address);
    static void ExecuteMail(const MString& address, const MString& subject);
};

// The file-system failure message: the formatted message, then one blank and the platform's
// text for errorNumber when it has one (none for 0).
MString MFileErrorMessage(const MFormatter& message, int errorNumber);
[[noreturn]] void MFileThrow(const MFormatter& message, int errorNumber);
