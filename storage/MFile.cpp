/*
 * Implements path arithmetic, file tests and file changes over POSIX calls. The path functions
 * work on text alone, except that GetAbsolutePath may read the current directory; the others
 * convert a path with MPlatformNativePath right before the system call. Tests answer with a bool
 * or -1, while GetFileTimes and the changes throw an MException whose text is built from a {0}/{1}
 * pattern. Nothing is remembered between calls, so a test's answer can be outdated by the time a
 * change runs.
 */
#include "storage/MFile.h"

#include "core/MException.h"
#include "core/MStringArray.h"
#include "platform/MPlatformProcess.h"
#include "platform/MPlatformText.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <sys/time.h>
#include <time.h>
#include <unistd.h>

namespace
{
bool IsSeparator(char16_t c)
{
    return c == '/' || c == '\\';
}

// Gives -1 when the path has no separator; callers use that to tell a bare name from a path.
int32_t LastSeparator(const MString& path)
{
    for (int32_t i = path.Length() - 1; i >= 0; --i)
        if (IsSeparator(path[i]))
            return i;
    return -1;
}

bool IsBareDrive(const MString& path)
{
    return path.Length() == 2 && path[1] == ':';
}

bool IsOneSeparator(const MString& text)
{
    return text.Length() == 1 && IsSeparator(text[0]);
}

bool StatPath(const MString& path, struct stat& st)
{
    return stat(MPlatformNativePath(path).c_str(), &st) == 0;
}

// Gives UTC, not local time, in whole seconds. A null out is skipped, so callers of GetFileTimes
// can ask for just some of the times.
void FillDateTime(const struct timespec& time, MFileDateTime* out)
{
    if (!out)
        return;
    struct tm fields{};
    time_t seconds = time.tv_sec;
    gmtime_r(&seconds, &fields);
    out->hour = fields.tm_hour;
    out->minute = fields.tm_min;
    out->second = fields.tm_sec;
    // tm counts years from 1900 and months from 0: 124 and 0 become 2024 and 1.
    out->year = fields.tm_year + 1900;
    out->month = fields.tm_mon + 1;
    out->day = fields.tm_mday;
    out->microsecond = 0;
}

// Closes the descriptor on every way out of a scope, exceptions included. Code that closes early
// must set fd to -1, or the same number would be closed twice and might by then belong to another
// file.
struct FileCloser
{
    int fd = -1;
    ~FileCloser()
    {
        if (fd >= 0)
            close(fd);
    }
};
} // namespace

// Inserted text is not scanned again, so a path that contains "{1}" stays as it is. Callers that
// already pass the error text as an argument give 0 as errorNumber.
MString MFileErrorMessage(const char* pattern, const MString& first, const MString& second, int errorNumber)
{
    MString message;
    for (const char* p = pattern; *p; ++p)
    {
        if (p[0] == '{' && (p[1] == '0' || p[1] == '1') && p[2] == '}')
        {
            message.Append(p[1] == '0' ? first : second);
            // Skips two characters; the loop's own step skips the third.
            p += 2;
            continue;
        }
        const char16_t c = char16_t(static_cast<unsigned char>(*p));
        message.Append(MTextRef(&c, 1));
    }
    MString error = MPlatformErrorText(errorNumber);
    if (!error.IsEmpty())
    {
        message.Append(" ");
        message.Append(error);
    }
    return message;
}

void MFileThrow(const char* pattern, const MString& first, const MString& second, int errorNumber)
{
    throw MException(MString(), MFileErrorMessage(pattern, first, second, errorNumber), MException::General);
}

// ---- path parts -----------------------------------------------------------------------------

MString MFile::GetParentPath(const MString& path)
{
    const int32_t i = LastSeparator(path);
    // A separator at index 0 also gives an empty parent: "/a" gives "", while "a/b/c" gives "a/b".
    return i <= 0 ? MString() : path.Mid(0, i);
}

MString MFile::GetFileName(const MString& path)
{
    const int32_t i = LastSeparator(path);
    return i < 0 ? path : path.Mid(i + 1, path.Length());
}

// Returns the part after the last dot, without the dot: "a.tar.gz" gives "gz". Searching just the
// file name keeps a dot in a folder name from counting.
MString MFile::GetExtension(const MString& path)
{
    const MString name = GetFileName(path);
    for (int32_t i = name.Length() - 1; i >= 0; --i)
        if (name[i] == '.')
            return name.Mid(i + 1, name.Length());
    return MString();
}

// Cuts at the last dot, so "a.tar.gz" gives "a.tar" and ".profile" gives an empty name.
MString MFile::GetFileNameWithoutExtension(const MString& path)
{
    const MString name = GetFileName(path);
    for (int32_t i = name.Length() - 1; i >= 0; --i)
        if (name[i] == '.')
            return name.Mid(0, i);
    return name;
}

// The extension is passed without its dot. With "wav", "a/b.txt" becomes "a/b.wav", and "a.d/b"
// becomes "a.d/b.wav" because the search stops at the last separator.
MString MFile::ChangeExtension(const MString& path, const MString& extension)
{
    const int32_t separator = LastSeparator(path);
    MString result = path;
    int32_t dot = -1;
    for (int32_t i = path.Length() - 1; i > separator; --i)
        if (path[i] == '.')
        {
            dot = i;
            break;
        }
    if (dot >= 0)
        result = path.Mid(0, dot + 1);
    else
        result.Append(".");
    result.Append(extension);
    return result;
}

// Skips the leading pieces both paths share, then goes up once for each piece left in base and
// down through the rest of path. "a/b/c" against "a/d" shares "a" and gives "../b/c".
MString MFile::GetRelativePath(const MString& path, const MString& base)
{
    if (CompareNoCase(path, base) == 0)
        return MString();
    if (base.IsEmpty())
        return path;
    MStringArray pathPieces, basePieces;
    path.Split('/', pathPieces, MString());
    base.Split('/', basePieces, MString());
    const int32_t shorter = pathPieces.GetCount() < basePieces.GetCount() ? pathPieces.GetCount() : basePieces.GetCount();
    int32_t i = 0;
    while (i < shorter && CompareNoCase(pathPieces[i], basePieces[i]) == 0)
        ++i;
    // With no shared first piece there is nothing to be relative to, so the path comes back
    // unchanged.
    if (i == 0)
        return path;
    MString result;
    for (int32_t k = i; k < basePieces.GetCount(); ++k)
        result = CombinePath(result, "..");
    for (int32_t k = i; k < pathPieces.GetCount(); ++k)
        result = CombinePath(result, pathPieces[k]);
    return result;
}

// Resolves leading ".." pieces of the second part as text, without asking the file system, so
// links play no part. "a/b" with "../c" gives "a/c".
MString MFile::CombinePath(const MString& firstPart, const MString& secondPart)
{
    // A lone separator counts as empty on either side: "/" with "a" gives "a".
    if (firstPart.IsEmpty() || IsOneSeparator(firstPart))
        return secondPart;
    if (secondPart.IsEmpty() || IsOneSeparator(secondPart))
        return firstPart;
    MString first = firstPart;
    MString second = secondPart;
    if (first[first.Length() - 1] != '/')
        first.Append("/");
    if (second[0] == '/')
        second = second.Mid(1, second.Length());
    auto startsWithUp = [](const MString& s) {
        return (s.Length() == 2 && s[0] == '.' && s[1] == '.') ||
               (s.Length() >= 3 && s[0] == '.' && s[1] == '.' && s[2] == '/');
    };
    while (first.Length() >= 2 && startsWithUp(second))
    {
        // first ends with '/'; a whole ".." component before it cannot be undone.
        const int32_t n = first.Length();
        // The check for n == 3 or a '/' before the dots keeps a name such as "x.." from matching.
        // Without this stop, ".." with "../a" would cancel to "a" instead of giving "../../a".
        if (n >= 3 && first[n - 3] == '.' && first[n - 2] == '.' && (n == 3 || first[n - 4] == '/'))
            break;
        second = second.Length() <= 3 ? MString() : second.Mid(3, second.Length());
        int32_t slash = -1;
        // Starting at n - 2 passes over the closing '/'. If no other '/' is found, the first part
        // is used up and the loop ends; "a" with "../../b" thus gives "../b".
        for (int32_t i = n - 2; i >= 0; --i)
            if (first[i] == '/')
            {
                slash = i;
                break;
            }
        first = slash < 0 ? MString() : first.Mid(0, slash + 1);
    }
    first.Append(second);
    return first;
}

// Also turns '\\' into '/' and drops one closing '/'. Pieces such as ".." stay in place, and the
// path need not exist.
MString MFile::GetAbsolutePath(const MString& path)
{
    if (path.IsEmpty())
        return path;
    MString result = path;
    const bool absolute = IsSeparator(path[0]) || (path.Length() >= 2 && path[1] == ':');
    if (!absolute)
    {
        // The recursion ends after one step when the current directory comes back absolute or
        // empty.
        result = GetAbsolutePath(MPlatformCurrentDirectory());
        if (result.IsEmpty() || result[result.Length() - 1] != '/')
            result.Append("/");
        result.Append(path);
    }
    result.ReplaceChar('\\', '/');
    // The root "/" keeps its one separator.
    if (result.Length() > 1 && result[result.Length() - 1] == '/')
        result = result.Mid(0, result.Length() - 1);
    return result;
}

// ---- tests ----------------------------------------------------------------------------------

bool MFile::Exists(const MString& path)
{
    if (path.IsEmpty())
        return true;
    struct stat st;
    // A link counts as existing even when what it points to is gone.
    return lstat(MPlatformNativePath(path).c_str(), &st) == 0;
}

bool MFile::IsFile(const MString& path)
{
    if (path.IsEmpty() || IsBareDrive(path))
        return false;
    struct stat st;
    // stat follows links, so a link to a file passes and a dangling one fails. Only directories
    // are ruled out; devices and pipes count as files.
    return StatPath(path, st) && !S_ISDIR(st.st_mode);
}

bool MFile::IsDirectory(const MString& path)
{
    // CreatePath depends on the empty case: for "/a" its first prefix is empty and must count as
    // present, or mkdir would be tried on it.
    if (path.IsEmpty() || IsBareDrive(path))
        return true;
    struct stat st;
    return StatPath(path, st) && S_ISDIR(st.st_mode);
}

bool MFile::IsDirectoryOnVolume(const MString& path)
{
    // Unlike in IsDirectory, a bare drive such as "C:" is looked up on disk here.
    if (path.IsEmpty())
        return true;
    struct stat st;
    return StatPath(path, st) && S_ISDIR(st.st_mode);
}

bool MFile::IsLink(const MString& path)
{
    struct stat st;
    // lstat looks at the link itself; stat would describe its target, and the link test could not
    // succeed.
    return !path.IsEmpty() && lstat(MPlatformNativePath(path).c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

bool MFile::IsHiddenSystemFile(const MString& folder, const MString& name)
{
    // Under a folder text shorter than two characters, such as "/", no name counts as hidden.
    if (folder.Length() < 2)
        return false;
    // Linux has no hidden or system attributes: a leading '.' is what hides a name.
    return name.IsEmpty() || name[0] == '.';
}

// Opens the file instead of asking by name, so an existing file that may not be read gives -1, as
// a directory does. An empty file gives 0.
int64_t MFile::GetFileSize(const MString& path)
{
    FileCloser file;
    file.fd = open(MPlatformNativePath(path).c_str(), O_RDONLY | O_CLOEXEC);
    if (file.fd < 0)
        return -1;
    struct stat st;
    if (fstat(file.fd, &st) != 0 || S_ISDIR(st.st_mode))
        return -1;
    return int64_t(st.st_size);
}

void MFile::GetFileTimes(const MString& path, MFileDateTime* creation, MFileDateTime* lastWrite,
                         MFileDateTime* lastAccess)
{
    FileCloser file;
    file.fd = open(MPlatformNativePath(path).c_str(), O_RDONLY | O_CLOEXEC);
    if (file.fd < 0)
        MFileThrow("Cannot retrieve file time of  \"{0}\".", path, MString(), errno);
    // statx is needed because struct stat carries no birth time on Linux.
    struct statx sx{};
    if (statx(file.fd, "", AT_EMPTY_PATH, STATX_BASIC_STATS | STATX_BTIME, &sx) != 0)
        MFileThrow("Could not set system times to {0}.", path, MString(), errno);
    auto toTimespec = [](const struct statx_timestamp& t) { return timespec{time_t(t.tv_sec), long(t.tv_nsec)}; };
    // File systems without a birth time give the last status change instead.
    FillDateTime(toTimespec((sx.stx_mask & STATX_BTIME) ? sx.stx_btime : sx.stx_ctime), creation);
    FillDateTime(toTimespec(sx.stx_mtime), lastWrite);
    FillDateTime(toTimespec(sx.stx_atime), lastAccess);
}

// ---- changes --------------------------------------------------------------------------------

void MFile::CreateDirectory(const MString& path)
{
    if (IsDirectory(path))
        return;
    // The process umask takes bits away from 0777.
    if (mkdir(MPlatformNativePath(path).c_str(), 0777) == 0)
        return;
    // Saved at once, since the system call inside IsDirectory can overwrite errno.
    const int error = errno;
    // Another thread may have made it in the meantime.
    if (error == EEXIST && IsDirectory(path))
        return;
    MFileThrow("Could not create path \"{0}\".", path, MString(), error);
}

// mkdir makes just the last piece of a path, so the folders are made from the top down: "a/b/c"
// makes "a", "a/b" and then "a/b/c". Folders made before a failure stay.
void MFile::CreatePath(const MString& path)
{
    if (IsDirectory(path))
        return;
    for (int32_t i = 0; i < path.Length(); ++i)
        if (path[i] == '/')
            CreateDirectory(path.Mid(0, i));
    CreateDirectory(path);
    if (!IsDirectory(path))
        MFileThrow("Could not create path \"{0}\".", path, MString(), errno);
}

void MFile::RemoveDirectory(const MString& path)
{
    // rmdir takes only an empty directory; one with contents ends in the exception.
    if (rmdir(MPlatformNativePath(path).c_str()) != 0)
        MFileThrow("Could not remove directory \"{0}\".", path, MString(), errno);
}

void MFile::DeleteFile(const MString& path)
{
    // Removing a name needs no write permission on the file itself, so there is no
    // read-only mark to lift first.
    if (unlink(MPlatformNativePath(path).c_str()) != 0)
        MFileThrow("Could not delete file \"{0}\".", path, MString(), errno);
}

void MFile::Rename(const MString& oldPath, const MString& newPath)
{
    if (CompareNoAccent(oldPath, newPath) == 0)
        return;
    const std::string from = MPlatformNativePath(oldPath);
    const std::string to = MPlatformNativePath(newPath);
    // Renaming never replaces an existing target.
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return;
    int error = errno;
    // These errors can mean that the no-replace flag is not supported, so the target is checked by
    // hand. EINVAL also stands for moving a folder into itself; the plain rename then fails too,
    // and its error is reported.
    if (error == EINVAL || error == ENOSYS)
    {
        struct stat st;
        // lstat lets a dangling link at the target count as existing too.
        if (lstat(to.c_str(), &st) == 0)
            error = EEXIST;
        else if (rename(from.c_str(), to.c_str()) == 0)
            return;
        else
            error = errno;
    }
    MFileThrow("Could not rename file \"{0}\" to \"{1}\".", oldPath, newPath, error);
}

// Fills a temporary file beside the target and renames it over the target at the end, so a copy
// that fails midway leaves an existing target as it was. Permission bits are carried over, file
// times are not.
void MFile::CopyFile(const MString& source, const MString& target)
{
    FileCloser in;
    in.fd = open(MPlatformNativePath(source).c_str(), O_RDONLY | O_CLOEXEC);
    if (in.fd < 0)
    {
        const MString error = MPlatformErrorText(errno);
        throw MException(MString(),
                         MFileErrorMessage("File \"{0}\" could not be opened. Make sure that it exists.\nError: \"{1}\".",
                                           source, error, 0),
                         MException::StreamOpen);
    }
    struct stat st;
    if (fstat(in.fd, &st) != 0 || S_ISDIR(st.st_mode))
    {
        const MString error = MPlatformErrorText(S_ISDIR(st.st_mode) ? EISDIR : errno);
        throw MException(MString(),
                         MFileErrorMessage("Error reading from file \"{0}\", error \"{1}\".", source, error, 0),
                         MException::StreamData);
    }

    // mkstemp writes the unique name into this string, which the later unlink and rename use.
    // Staying in the target's folder matters because rename cannot cross file systems.
    std::string tempName = MPlatformNativePath(target) + ".XXXXXX";
    FileCloser out;
    out.fd = mkstemp(tempName.data());
    if (out.fd < 0)
    {
        const MString error = MPlatformErrorText(errno);
        throw MException(MString(),
                         MFileErrorMessage("File \"{0}\" could not be created. Make sure there is no write-protected "
                                           "file already existing.\nError: \"{1}\".",
                                           target, error, 0),
                         MException::StreamOpen);
    }
    // Does not return, which the copy loop relies on. The error comes in by value, so close and
    // unlink cannot change it, and resetting fd keeps FileCloser from closing it again.
    auto fail = [&](const char* pattern, const MString& path, int error) {
        close(out.fd);
        out.fd = -1;
        unlink(tempName.c_str());
        const MString text = MPlatformErrorText(error);
        throw MException(MString(), MFileErrorMessage(pattern, path, text, 0), MException::StreamData);
    };

    constexpr size_t kBlock = 65536;
    std::string buffer(kBlock, '\0');
    for (;;)
    {
        ssize_t n = read(in.fd, buffer.data(), kBlock);
        // A signal interrupted the read before any data arrived, so it is simply repeated.
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            fail("Error reading from file \"{0}\", error \"{1}\".", source, errno);
        if (n == 0)
            break;
        // write may take less than it was offered: if 40000 of 65536 bytes go out, the next round
        // sends the remaining 25536 from offset 40000.
        for (ssize_t done = 0; done < n;)
        {
            const ssize_t w = write(out.fd, buffer.data() + done, size_t(n - done));
            if (w < 0 && errno == EINTR)
                continue;
            // A write of zero bytes sets no errno, so it is reported as a full disk. Treating it
            // as progress would loop forever.
            if (w <= 0)
                fail("Error writing to file \"{0}\", error \"{1}\".", target, w < 0 ? errno : ENOSPC);
            done += w;
        }
    }
    // mkstemp creates the file for its owner alone, so the source's permission bits are set here.
    // The mask leaves out set-user-ID, set-group-ID and sticky bits.
    fchmod(out.fd, st.st_mode & 0777);
    // close can report a delayed write error, so it is checked before the copy takes the target's
    // name. On Linux the descriptor is released even when close fails, hence fd is cleared either
    // way.
    const int closed = close(out.fd);
    out.fd = -1;
    if (closed != 0)
    {
        const int error = errno;
        unlink(tempName.c_str());
        throw MException(MString(),
                         MFileErrorMessage("Error writing to file \"{0}\", error \"{1}\".", target,
                                           MPlatformErrorText(error), 0),
                         MException::StreamData);
    }
    // Unlike MFile::Rename, this replaces an existing target, and in one step: a reader opening
    // the name gets the old file or the complete new one.
    if (rename(tempName.c_str(), MPlatformNativePath(target).c_str()) != 0)
    {
        // Saved before unlink, which may overwrite errno.
        const int error = errno;
        unlink(tempName.c_str());
        MFileThrow("Could not rename file \"{0}\" to \"{1}\".", MPlatformPathFromNative(tempName), target, error);
    }
}
