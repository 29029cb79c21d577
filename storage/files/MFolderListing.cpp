// Listing folders and walking, deleting and copying whole trees.

#include "core/containers/MFileTypeList.h"
#include "core/errors/MException.h"
#include "core/text/MFormatter.h"
#include "core/text/MStringArray.h"
#include "platform/MPlatformText.h"
#include "storage/files/MFile.h"
#include "storage/files/MFileFinder.h"
#include "storage/files/MSystemFolders.h"
#include "storage/module/MModule.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace
{
struct WalkEntry
{
    MString name;
    bool descend; // a real folder, not a link to one
};

// Reads a whole folder level first, so that nothing depends on how a folder's listing behaves
// while its entries are removed or added, and no folder stays open while we descend.
std::vector<WalkEntry> ReadLevel(const MString& path)
{
    std::vector<WalkEntry> entries;
    MFileFinder finder(path, true, true, nullptr, MFileFinder::AllEntries);
    MFileFinderEntry entry;
    // A link to a folder has both folder and link set, so descend is false and the walks treat it
    // as a leaf.
    while (finder.Next(entry))
        entries.push_back({entry.name, entry.folder != 0 && entry.link == 0});
    return entries;
}

// lstat looks at the link itself, so a link to a folder gives false. So does a path that does not
// exist, which ForEachFile then passes to its callback as a file.
bool IsRealFolder(const MString& path)
{
    struct stat st;
    return lstat(MPlatformFilePath(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

[[noreturn]] void ThrowEmptyTreePath()
{
    throw MException(MString(), "A folder tree operation needs a path.", MException::InvalidArgument);
}

// The canonical form of a path that may not exist yet: its deepest existing ancestor resolved,
// the rest appended.
std::string CanonicalPath(const MString& path)
{
    std::string native = MPlatformFilePath(MFile::GetAbsolutePath(path));
    std::string rest;
    // Each failed round moves the last part of native to the front of rest. For "/home/u/new/sub"
    // where only "/home/u" exists, rest becomes "/sub", then "/new/sub"; if "/home/u" resolves to
    // "/data/u", the result is "/data/u/new/sub".
    for (;;)
    {
        if (char* resolved = realpath(native.c_str(), nullptr))
        {
            std::string result = resolved;
            std::free(resolved);
            if (result.size() > 1 && result.back() == '/')
                result.pop_back();
            // rest begins with a slash, so a resolved root is dropped to avoid "//new".
            return rest.empty() ? result : (result == "/" ? "" : result) + rest;
        }
        const size_t slash = native.find_last_of('/');
        if (slash == std::string::npos || native.empty() || native == "/")
            return native + rest;
        rest = native.substr(slash) + rest;
        // A slash at index 0 leaves the root to be tried, not an empty string.
        native = slash == 0 ? "/" : native.substr(0, slash);
    }
}

// Copies the link's text unchanged, so a relative link is then resolved from its new place.
void CopyLink(const MString& source, const MString& target)
{
    const std::string from = MPlatformFilePath(source);
    std::string destination(4096, '\0');
    const ssize_t n = readlink(from.c_str(), destination.data(), destination.size() - 1);
    if (n < 0)
    {
        const int error = errno;
        MFileThrow(MFormatter("Could not read link \"{0}\".").Arg(source), error);
    }
    // readlink writes no terminator; its count sets the length.
    destination.resize(size_t(n));
    // Made beside the target under a temporary name, then moved over it.
    const std::string to = MPlatformFilePath(target);
    // symlink cannot overwrite, so a taken temporary name gives EEXIST and the next number is
    // tried. Other errors throw at once.
    for (int attempt = 0;; ++attempt)
    {
        const std::string temp = to + ".link" + std::to_string(getpid()) + "-" + std::to_string(attempt);
        if (symlink(destination.c_str(), temp.c_str()) == 0)
        {
            // rename replaces a file or link already at the target in one step, so no reader finds
            // the name missing. It fails when the target is a folder, and the temporary link is
            // then removed.
            if (rename(temp.c_str(), to.c_str()) == 0)
                return;
            // Saved first, since unlink may change errno.
            const int error = errno;
            unlink(temp.c_str());
            MFileThrow(MFormatter("Could not create link \"{0}\".").Arg(target), error);
        }
        if (errno != EEXIST || attempt > 100)
        {
            const int error = errno;
            MFileThrow(MFormatter("Could not create link \"{0}\".").Arg(target), error);
        }
    }
}

// A folder as the file system knows it, whatever path or link led to it.
struct FolderIdentity
{
    // An inode number is unique only within its device, so both are compared.
    dev_t device;
    ino_t inode;
    bool operator==(const FolderIdentity&) const = default;
};

// Browsing enters links to folders (presets may live in a linked folder); a folder already
// being listed further up is not entered again, so a link back up ends there.
void ListRecursed(bool includeFolders, bool includeFiles, const MString& folder,
                  const MString& relativeFolder, bool recurse, MStringArray& output, MFileTypeList* filter,
                  MFolderFilter* folderFilter, std::vector<FolderIdentity>& open)
{
    // The filter is asked about the starting folder too. Refusing a folder hides its contents, but
    // its own name has already been added by the level above when folders are listed.
    if (folderFilter && !folderFilter->Accept(folder))
        return;
    struct stat st;
    // stat follows links, so a link and the folder it leads to get the same identity.
    if (stat(MPlatformFilePath(folder).c_str(), &st) != 0)
        return;
    const FolderIdentity self{st.st_dev, st.st_ino};
    // open holds only the folders on the way down to this one. Two sibling links to the same
    // folder are therefore both listed; only a link to a folder further up is cut off.
    if (std::find(open.begin(), open.end(), self) != open.end())
        return;
    open.push_back(self);
    // A folder that cannot be read is skipped; the rest of the listing goes on.
    try
    {
        // Recursing needs the subfolders even when the caller wants files only; the includeFolders
        // test below keeps them out of the output.
        MFileFinder finder(folder, includeFolders || recurse, includeFiles, filter);
        MFileFinderEntry entry;
        while (finder.Next(entry))
        {
            const MString relative = MFile::CombinePath(relativeFolder, entry.name);
            if (entry.folder)
            {
                if (includeFolders)
                    output.Add(relative);
                if (recurse)
                    ListRecursed(includeFolders, includeFiles, MFile::CombinePath(folder, entry.name),
                                 relative, recurse, output, filter, folderFilter, open);
            }
            else
                output.Add(relative);
        }
    }
    catch (const MException&)
    {}
    // Reached after a skipped MException as well, so the next sibling sees only its own ancestors.
    // Any other exception passes by this line, but it ends the whole listing and open with it.
    open.pop_back();
}
} // namespace

void MFile::GetFileListRecursed(bool includeFolders, bool includeFiles, const MString& folder,
                                const MString& relativeFolder, bool recurse, MStringArray& output,
                                MFileTypeList* filter, MFolderFilter* folderFilter)
{
    // Nothing is thrown to the caller; the entries collected before a failure stay in output.
    try
    {
        std::vector<FolderIdentity> open;
        ListRecursed(includeFolders, includeFiles, folder, relativeFolder, recurse, output, filter,
                     folderFilter, open);
    }
    catch (...)
    {
        MTraceSystemException("MFile::GetFileListRecursed");
    }
}

void MFile::GetFileList(bool includeFolders, bool includeFiles, const MString& base, const MString& pathIn,
                        bool recurse, MStringArray& output, MFileTypeList* filter,
                        MFolderFilter* folderFilter)
{
    const MString path = GetAbsolutePath(pathIn);
    // With an empty base the entries come out as full paths.
    const MString relativeStart = base.IsEmpty() ? path : GetRelativePath(path, GetAbsolutePath(base));
    if (IsDirectory(path))
    {
        GetFileListRecursed(includeFolders, includeFiles, path, relativeStart, recurse, output, filter,
                            folderFilter);
        // Sorts the whole array, including entries the caller had put there before the call.
        output.Sort(NaturalCompareStrings);
    }
    else if (includeFiles && Exists(path) && (!filter || filter->Matches(path)))
        output.Add(relativeStart);
}

void MFile::GetDrives(MStringArray& output)
{
    output.Add(MString("/"));
}

// Calls back for a folder after everything in it: a folder "a" holding "b/c" and "d", listed in
// that order, gives c, b, d, a. Deleting relies on this, since a folder must be empty to be
// removed. skipRoot leaves out only the final call for the starting folder.
void MFile::ForEachFile(const MString& path, ForEachCallback callback, void* context, bool skipRoot)
{
    if (path.IsEmpty())
        ThrowEmptyTreePath();
    // A link is an entry of its own, never the folder it points to.
    if (!IsRealFolder(path))
    {
        callback(path, context, false);
        return;
    }
    struct Level
    {
        MString path;
        std::vector<WalkEntry> entries;
        size_t next = 0;
    };
    // Kept on the heap, so a deep tree does not use up the call stack.
    std::vector<Level> stack;
    stack.push_back({path, ReadLevel(path), 0});
    while (!stack.empty())
    {
        Level& level = stack.back();
        if (level.next == level.entries.size())
        {
            // Copied out because pop_back destroys the level that holds it.
            const MString done = level.path;
            const bool isRoot = stack.size() == 1;
            stack.pop_back();
            if (!isRoot || !skipRoot)
                callback(done, context, true);
            continue;
        }
        const WalkEntry& entry = level.entries[level.next++];
        const MString entryPath = CombinePath(level.path, entry.name);
        if (entry.descend)
        {
            std::vector<WalkEntry> below = ReadLevel(entryPath);
            // May move the stack's storage, so level and entry must not be used after this.
            stack.push_back({entryPath, std::move(below), 0});
        }
        else
            callback(entryPath, context, false);
    }
}

// Links arrive with isFolder false, so the link goes and what it points to stays.
void MFile::DeleteEntry(const MString& path, void*, bool isFolder)
{
    if (isFolder)
        RemoveDirectory(path);
    else
        DeleteFile(path);
}

bool MFile::IsProtectedFolder(const MString& path)
{
    if (path.IsEmpty())
        return false;
    // Both sides are compared in canonical form, so a link or a path with ".." that leads to a
    // standard folder counts as that folder. Folders inside a standard one are not covered.
    const std::string target = CanonicalPath(path);
    if (target == "/" || target.empty())
        return true;
    for (int32_t entry : {MSystemFolders::Home, MSystemFolders::Documents, MSystemFolders::Desktop,
                          MSystemFolders::Downloads, MSystemFolders::Music, MSystemFolders::Pictures,
                          MSystemFolders::Videos, MSystemFolders::UserData, MSystemFolders::GlobalData})
    {
        const MString folder = MModule::GetSystemPath(entry);
        if (!folder.IsEmpty() && CanonicalPath(folder) == target)
            return true;
    }
    return false;
}

// Compares absolute paths as text without resolving links. A folder counts as inside itself.
bool MFile::IsPathInside(const MString& path, const MString& folder)
{
    if (path.IsEmpty() || folder.IsEmpty())
        return false;
    std::string inner = MPlatformFilePath(GetAbsolutePath(path));
    std::string outer = MPlatformFilePath(GetAbsolutePath(folder));
    while (inner.size() > 1 && inner.back() == '/')
        inner.pop_back();
    while (outer.size() > 1 && outer.back() == '/')
        outer.pop_back();
    if (outer == "/")
        return inner.size() >= 1 && inner[0] == '/';
    // The slash test keeps "/a/bc" from passing as inside "/a/b", though its text begins the same
    // way.
    return inner == outer || (inner.size() > outer.size() && inner.compare(0, outer.size(), outer) == 0 &&
                              inner[outer.size()] == '/');
}

void MFile::Delete(const MString& path)
{
    // Checked once, for the top path, before anything is removed.
    if (IsProtectedFolder(path))
        MFileThrow(MFormatter("Could not remove directory \"{0}\": it is a standard folder.").Arg(path), 0);
    ForEachFile(path, DeleteEntry, nullptr, false);
}

void MFile::CopyFileOrFolder(const MString& source, const MString& target)
{
    if (source.IsEmpty() || target.IsEmpty())
        ThrowEmptyTreePath();
    // Tested before IsDirectory so that a link to a folder is copied as a link, not as the tree
    // behind it.
    if (IsLink(source))
    {
        CopyLink(source, target);
        return;
    }
    if (!IsDirectory(source))
    {
        CopyFile(source, target);
        return;
    }
    const std::string from = CanonicalPath(source);
    const std::string to = CanonicalPath(target);
    // The target is created before the source is read, so copying "/a" to "/a/b" would find "b" in
    // "/a", create "/a/b/b", find "b" again in "/a/b", and never end. The root needs its own case
    // because the character after it is not a slash.
    if (to == from || (to.size() > from.size() && to.compare(0, from.size(), from) == 0 &&
                       (to[from.size()] == '/' || from == "/")))
        MFileThrow(MFormatter("Could not copy folder \"{0}\" into itself (\"{1}\").").Arg(source).Arg(target),
                   0);

    struct Level
    {
        MString source;
        MString target;
        std::vector<WalkEntry> entries;
        size_t next = 0;
    };
    // Folders are made before their contents, the reverse of the order used for deleting. A
    // failure later on leaves what was copied so far in place.
    CreatePath(target);
    std::vector<Level> stack;
    stack.push_back({source, target, ReadLevel(source), 0});
    while (!stack.empty())
    {
        Level& level = stack.back();
        if (level.next == level.entries.size())
        {
            stack.pop_back();
            continue;
        }
        // from and to are built as separate strings because the push_back below may move the
        // levels they come from.
        const WalkEntry& entry = level.entries[level.next++];
        const MString from = CombinePath(level.source, entry.name);
        const MString to = CombinePath(level.target, entry.name);
        if (entry.descend)
        {
            CreatePath(to);
            std::vector<WalkEntry> below = ReadLevel(from);
            stack.push_back({from, to, std::move(below), 0});
        }
        else if (IsLink(from))
            CopyLink(from, to);
        else
            CopyFile(from, to);
    }
}
