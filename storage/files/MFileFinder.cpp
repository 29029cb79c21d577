/*
 * Walks one folder with readdir and hands out its entries one per call of Next, or a short fixed
 * list when the path is empty. The constructor chooses between the two and opens the folder; Next
 * then skips entries by mode, kind and filter until one fits. After the last entry the search
 * closes itself, and further calls return false. MFileEntry turns a found entry into what the
 * browser shows.
 */
#include "storage/files/MFileFinder.h"

#include "core/containers/MFileTypeList.h"
#include "core/errors/MException.h"
#include "core/text/MFormatter.h"
#include "platform/MPlatformText.h"
#include "storage/files/MFile.h"
#include "storage/module/MModule.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>

void MFileFinderEntry::SetFromFindData(bool isFolder, bool isLink)
{
    folder = isFolder ? 1 : 0;
    link = isLink ? 1 : 0;
}

MFileFinder::MFileFinder(const MString& path, bool includeFolders, bool includeFiles, MFileTypeList* filter,
                         Mode mode)
    : m_path(path), m_includeFolders(includeFolders), m_includeFiles(includeFiles), m_mode(mode),
      m_filter(filter)
{
    if (!m_path.IsEmpty())
    {
        // The reason is read where the test failed: a later call may have changed errno.
        const std::string native = MPlatformFilePath(m_path);
        struct stat st;
        // A missing path or one that is not a folder throws in both modes; the mode matters only
        // for a folder that is there but cannot be opened.
        const int error = ::stat(native.c_str(), &st) != 0 ? errno : S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
        if (error != 0)
            MFileThrow(MFormatter("Could not access path \"{0}\" to get file list.").Arg(m_path), error);
        m_search = opendir(native.c_str());
        if (!m_search && m_mode == AllEntries)
        {
            const int error = errno;
            MFileThrow(MFormatter("Could not access path \"{0}\" to get file list.").Arg(m_path), error);
        }
    }
    else if (m_includeFolders)
    {
        // Linux has one root where Windows has drives.
        m_drivesLeft = 1;
        // Next hands out the root first and then counts this from 0 to 3; -1 means no special
        // folders are left. Without includeFolders neither is set, and the search is empty.
        m_specialIndex = 0;
    }
}

MFileFinder::~MFileFinder()
{
    Close();
}

void MFileFinder::Close()
{
    if (m_search)
        closedir(m_search);
    m_search = nullptr;
}

bool MFileFinder::Next(MFileFinderEntry& entry)
{
    if (m_drivesLeft > 0)
    {
        --m_drivesLeft;
        entry.name = "/";
        entry.folder = 1;
        entry.link = 0;
        return true;
    }
    if (m_specialIndex >= 0)
    {
        static const int32_t kSpecial[4] = {2, 12, 4, 16};
        entry.name = MModule::GetSystemPath(kSpecial[m_specialIndex]);
        entry.folder = 1;
        // The name holds a whole path here, not one component; MFileEntry shortens it for display.
        entry.fullPath = 1;
        entry.priority = 1;
        entry.link = 0;
        m_specialIndex = m_specialIndex < 3 ? m_specialIndex + 1 : -1;
        return true;
    }
    if (!m_search)
        return false;
    for (;;)
    {
        // readdir returns null both at the end and on failure, and only errno tells them apart. It
        // leaves errno alone at the end, so an old value would look like a failure.
        errno = 0;
        const dirent* found = readdir(m_search);
        if (!found)
        {
            // Read before Close, since closedir may change it.
            const int error = errno;
            Close();
            if (error != 0 && m_mode == AllEntries)
                MFileThrow(MFormatter("Could not access path \"{0}\" to get file list.").Arg(m_path), error);
            return false;
        }
        const char* name = found->d_name;
        if (name[0] == '.')
        {
            const bool dots = name[1] == 0 || (name[1] == '.' && name[2] == 0);
            const size_t length = std::strlen(name);
            // Browse still delivers longer dot names: ".git" passes, while ".a" and "..old" do
            // not.
            if (dots || (m_mode == Browse && (length <= 2 || name[1] == '.')))
                continue;
        }
        bool isLink = found->d_type == DT_LNK;
        bool isFolder = found->d_type == DT_DIR;
        // Some file systems do not fill in d_type, so the kind is asked for without following
        // links. A link is then asked about again, followed this time, to learn whether it leads
        // to a folder. If its target is gone the second call fails and the link is delivered as a
        // file.
        if (found->d_type == DT_UNKNOWN || isLink)
        {
            struct stat st;
            const int dir = dirfd(m_search);
            if (fstatat(dir, name, &st, AT_SYMLINK_NOFOLLOW) == 0)
            {
                isLink = S_ISLNK(st.st_mode);
                isFolder = S_ISDIR(st.st_mode);
            }
            if (isLink && fstatat(dir, name, &st, 0) == 0)
                isFolder = S_ISDIR(st.st_mode);
        }
        entry.name = MPlatformPathFromNative(name, std::strlen(name));
        entry.SetFromFindData(isFolder, isLink);
        // The filter sees only files; folders pass by includeFolders alone.
        const bool accepted = entry.folder ? m_includeFolders != 0
                                           : m_includeFiles && (!m_filter || m_filter->Matches(entry.name));
        if (accepted)
            return true;
    }
}

MFileEntry::MFileEntry(const MFileFinderEntry& entry)
    : path(entry.name), caption(entry.name), folder(entry.folder), fullPath(entry.fullPath),
      priority(entry.priority)
{
    // An ordinary entry is shown by its name as found; a special folder such as "/home/u/Music" is
    // shown as "Music" while path keeps the whole text.
    if (fullPath)
        caption = MFile::GetFileName(path);
}

MFileEntry::~MFileEntry() = default;
