/*
 * Takes paths apart and joins them as plain text, asks the file system about them, and makes,
 * renames, copies and removes files and folders. The text functions build on LastSeparator and
 * never touch the disk, except that GetAbsolutePath asks for the current folder. Paths pass
 * through MPlatformFilePath on their way to a system call. The tests answer false or -1 on
 * failure, while the changes and GetFileTimes throw. The throwing code reads errno before it
 * builds a message, since building one may change it.
 */
#include "storage/files/MFile.h"

#include "core/errors/MException.h"
#include "core/text/MFormatter.h"
#include "core/text/MStringArray.h"
#include "core/time/MDateTime.h"
#include "platform/MPlatformProcess.h"
#include "platform/MPlatformText.h"
#include "storage/streams/MFileStream.h"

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

// Index of the last '/' or '\', or -1 when there is none; callers tell 0 (directly under the root)
// from -1 (no folder part).
int32_t LastSeparator(const MString& path)
{
    for (int32_t i = path.Length() - 1; i >= 0; --i)
        if (IsSeparator(path[i]))
            return i;
    return -1;
}

// Two characters such as "C:", with no separator after them.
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
    return stat(MPlatformFilePath(path).c_str(), &st) == 0;
}

// Seconds from 0001-01-01 to 1970-01-01.
constexpr int64_t kUnixEpochSeconds = 62135596800;

// The limits are tested before the epoch is added, so an extreme time cannot overflow the sum.
// Unix time 0 becomes 62135596800, and anything before year 1 becomes 0. A null out is an output
// the caller did not ask for.
void FillDateTime(int64_t unixSeconds, MDateTime* out)
{
    if (!out)
        return;
    // A file system may hold any 64-bit time; the record's calendar ends at 9999-12-31.
    const int64_t seconds = unixSeconds < -kUnixEpochSeconds ? 0
                            : unixSeconds > MDateTime::MaxSeconds - kUnixEpochSeconds
                                ? MDateTime::MaxSeconds
                                : unixSeconds + kUnixEpochSeconds;
    out->FromSeconds(seconds);
    out->time.microseconds = 0;
}

// Closes the descriptor on each way out of a function, throws included. Code that closes it by
// hand must set fd back to -1, or the number is closed a second time, when it may already belong
// to another file.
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

MString MFileErrorMessage(const MFormatter& message, int errorNumber)
{
    MString text = message.GetResult();
    MString error = MPlatformErrorText(errorNumber);
    if (!error.IsEmpty())
    {
        text.Append(" ");
        text.Append(error);
    }
    return text;
}

void MFileThrow(const MFormatter& message, int errorNumber)
{
    throw MException(MString(), MFileErrorMessage(message, errorNumber), MException::General);
}

// ---- path parts -----------------------------------------------------------------------------

MString MFile::GetParentPath(const MString& path)
{
    const int32_t i = LastSeparator(path);
    // A separator at index 0 gives an empty parent too, so "/tmp" and "tmp" give the same answer;
    // "/a/b" gives "/a".
    return i <= 0 ? MString() : path.Mid(0, i);
}

MString MFile::GetFileName(const MString& path)
{
    const int32_t i = LastSeparator(path);
    // A path that ends in a separator has an empty file name: "/a/" gives "".
    return i < 0 ? path : path.Mid(i + 1, path.Length());
}

MString MFile::GetExtension(const MString& path)
{
    // Only the name is searched, so a dot in a folder does not count: "/a.d/file" has no
    // extension. The last dot decides: "x.tar.gz" gives "gz", and ".profile" gives "profile".
    const MString name = GetFileName(path);
    for (int32_t i = name.Length() - 1; i >= 0; --i)
        if (name[i] == '.')
            return name.Mid(i + 1, name.Length());
    return MString();
}

// Cuts at the same dot GetExtension finds: "x.tar.gz" gives "x.tar", and ".profile" gives an empty
// text.
MString MFile::GetFileNameWithoutExtension(const MString& path)
{
    const MString name = GetFileName(path);
    for (int32_t i = name.Length() - 1; i >= 0; --i)
        if (name[i] == '.')
            return name.Mid(0, i);
    return name;
}

// The extension is passed without its dot, because the old dot is kept or a new one added:
// "/a.d/file" with "txt" gives "/a.d/file.txt". The search stops at the separator so that the dot
// in "a.d" is left alone. An empty extension leaves the name ending in a dot.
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

// Skips the leading pieces both paths share, goes up once for each base piece left, then down the
// rest of path. "/a/b/c" against "/a/x" shares the root and "a", so it gives "../b/c". Pieces are
// compared without regard to case, and a path with no shared piece comes back unchanged.
MString MFile::GetRelativePath(const MString& path, const MString& base)
{
    if (CompareNoCase(path, base) == 0)
        return MString();
    if (base.IsEmpty())
        return path;
    MStringArray pathPieces, basePieces;
    path.Split('/', pathPieces, MString());
    base.Split('/', basePieces, MString());
    // A trailing separator names no folder of its own ("/" is the root, "/a/" is "/a").
    if (basePieces.GetCount() > 1 && basePieces[basePieces.GetCount() - 1].IsEmpty())
        basePieces.RemoveAt(basePieces.GetCount() - 1, false, false);
    const int32_t shorter =
        pathPieces.GetCount() < basePieces.GetCount() ? pathPieces.GetCount() : basePieces.GetCount();
    int32_t i = 0;
    while (i < shorter && CompareNoCase(pathPieces[i], basePieces[i]) == 0)
        ++i;
    if (i == 0)
        return path;
    MString result;
    // The steps up must come first: CombinePath would let a later ".." cancel a folder already
    // added. It keeps ".." after "..", so two steps give "../..".
    for (int32_t k = i; k < basePieces.GetCount(); ++k)
        result = CombinePath(result, "..");
    for (int32_t k = i; k < pathPieces.GetCount(); ++k)
        result = CombinePath(result, pathPieces[k]);
    return result;
}

// Joins with one '/' and resolves the ".." components at the start of the second part against the
// end of the first. "/a/b" with "../../c" goes from "/a/b/" to "/a/" to "/", giving "/c". A ".."
// further inside the second part stays as it is.
MString MFile::CombinePath(const MString& firstPart, const MString& secondPart)
{
    // The root is a folder like any other: "/" + "tmp" is "/tmp".
    if (firstPart.IsEmpty())
        return secondPart;
    if (secondPart.IsEmpty() || IsOneSeparator(secondPart))
        return firstPart;
    MString first = firstPart;
    MString second = secondPart;
    if (first[first.Length() - 1] != '/')
        first.Append("/");
    // A leading '/' does not make the second part absolute: "/a" with "/b" is "/a/b". Something is
    // left after the cut, as a lone separator has returned above.
    if (second[0] == '/')
        second = second.Mid(1, second.Length());
    auto startsWithUp = [](const MString& s) {
        return (s.Length() == 2 && s[0] == '.' && s[1] == '.') ||
               (s.Length() >= 3 && s[0] == '.' && s[1] == '.' && s[2] == '/');
    };
    // Stops at the root, where first is one character long, and when first is used up. "a" with
    // "../../b" uses up "a" and gives "../b".
    while (first.Length() >= 2 && startsWithUp(second))
    {
        // first ends with '/'; a whole ".." component before it cannot be undone.
        const int32_t n = first.Length();
        // The character before the dots has to be a separator or the start of the text; otherwise
        // a folder named "x.." would be taken for a step up.
        if (n >= 3 && first[n - 3] == '.' && first[n - 2] == '.' && (n == 3 || first[n - 4] == '/'))
            break;
        // Both ".." and "../" leave nothing behind.
        second = second.Length() <= 3 ? MString() : second.Mid(3, second.Length());
        int32_t slash = -1;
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

// Works on the text alone: links are not followed and ".." components stay. The result uses '/'
// and loses one trailing separator, so "sub\" in "/home" becomes "/home/sub".
MString MFile::GetAbsolutePath(const MString& path)
{
    if (path.IsEmpty())
        return path;
    MString result = path;
    const bool absolute = IsSeparator(path[0]) || (path.Length() >= 2 && path[1] == ':');
    if (!absolute)
    {
        result = GetAbsolutePath(MPlatformCurrentDirectory());
        // A current folder of "/" already ends in the separator, and a second one would give
        // "//name".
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
    // The empty path stands for the top level above the root and drives, which MFileFinder can
    // list, so it exists and is a folder.
    if (path.IsEmpty())
        return true;
    struct stat st;
    // A link counts as existing even when what it points to is gone.
    return lstat(MPlatformFilePath(path).c_str(), &st) == 0;
}

// Anything that is not a folder counts, devices and pipes too. Links are followed, so a link whose
// target is gone is neither a file nor a folder here, although Exists finds it.
bool MFile::IsFile(const MString& path)
{
    if (path.IsEmpty() || IsBareDrive(path))
        return false;
    struct stat st;
    return StatPath(path, st) && !S_ISDIR(st.st_mode);
}

bool MFile::IsDirectory(const MString& path)
{
    // CreatePath relies on this answer: the first prefix of "/a/b" is empty and that of "C:/a" is
    // "C:", and neither may reach mkdir.
    if (path.IsEmpty() || IsBareDrive(path))
        return true;
    struct stat st;
    return StatPath(path, st) && S_ISDIR(st.st_mode);
}

// Unlike IsDirectory, this puts a bare drive such as "C:" to the file system as an ordinary name.
bool MFile::IsDirectoryOnVolume(const MString& path)
{
    if (path.IsEmpty())
        return true;
    struct stat st;
    return StatPath(path, st) && S_ISDIR(st.st_mode);
}

bool MFile::IsLink(const MString& path)
{
    struct stat st;
    return !path.IsEmpty() && lstat(MPlatformFilePath(path).c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

bool MFile::IsHiddenSystemFile(const MString& folder, const MString& name)
{
    // Nothing directly in the root "/" is reported hidden, whatever its name, since that folder is
    // one character long.
    if (folder.Length() < 2)
        return false;
    // Linux has no hidden or system attributes: a leading '.' is what hides a name.
    return name.IsEmpty() || name[0] == '.';
}

// The size is that of the opened file, with links followed. A folder, a missing file and one that
// may not be opened for reading all give -1, so -1 does not prove that the file is absent.
int64_t MFile::GetFileSize(const MString& path)
{
    FileCloser file;
    // Without blocking: a FIFO without a writer would hang the open.
    file.fd = open(MPlatformFilePath(path).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (file.fd < 0)
        return -1;
    struct stat st;
    if (fstat(file.fd, &st) != 0 || S_ISDIR(st.st_mode))
        return -1;
    return int64_t(st.st_size);
}

bool MFile::GetFileTimes(const MString& path, MDateTime* creation, MDateTime* lastWrite,
                         MDateTime* lastAccess)
{
    FileCloser file;
    // Opened without blocking for the same reason as in GetFileSize. A folder can be opened this
    // way too, so its times can be read.
    file.fd = open(MPlatformFilePath(path).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (file.fd < 0)
    {
        const int error = errno;
        MFileThrow(MFormatter("Cannot retrieve file time of  \"{0}\".").Arg(path), error);
    }
    struct statx sx
    {};
    // The empty name with AT_EMPTY_PATH asks about the open descriptor, so the times belong to the
    // file just opened even if its path is renamed meanwhile.
    if (statx(file.fd, "", AT_EMPTY_PATH, STATX_BASIC_STATS | STATX_BTIME, &sx) != 0)
    {
        const int error = errno;
        MFileThrow(MFormatter("Could not set system times to {0}.").Arg(path), error);
    }
    // File systems without a birth time give the last status change instead.
    FillDateTime((sx.stx_mask & STATX_BTIME) ? sx.stx_btime.tv_sec : sx.stx_ctime.tv_sec, creation);
    FillDateTime(sx.stx_mtime.tv_sec, lastWrite);
    FillDateTime(sx.stx_atime.tv_sec, lastAccess);
    return true;
}

// ---- changes --------------------------------------------------------------------------------

void MFile::CreateDirectory(const MString& path)
{
    if (IsDirectory(path))
        return;
    // The process's umask takes its bits away from 0777.
    if (mkdir(MPlatformFilePath(path).c_str(), 0777) == 0)
        return;
    const int error = errno;
    // Another thread may have made it in the meantime.
    if (error == EEXIST && IsDirectory(path))
        return;
    MFileThrow(MFormatter("Could not create path \"{0}\".").Arg(path), error);
}

void MFile::CreatePath(const MString& path)
{
    if (IsDirectory(path))
        return;
    // Makes each prefix that ends before a '/', from the top down, because mkdir needs the parent
    // to be there. "/a/b/c" makes "/a" and "/a/b" here and the whole path after the loop. Folders
    // made before a failure stay.
    for (int32_t i = 0; i < path.Length(); ++i)
        if (path[i] == '/')
            CreateDirectory(path.Mid(0, i));
    CreateDirectory(path);
    if (!IsDirectory(path))
    {
        const int error = errno;
        MFileThrow(MFormatter("Could not create path \"{0}\".").Arg(path), error);
    }
}

void MFile::CreateFolderOf(const MString& filePath)
{
    const MString folder = GetParentPath(filePath);
    if (!folder.IsEmpty())
        CreatePath(folder);
}

void MFile::RemoveDirectory(const MString& path)
{
    // rmdir takes only an empty folder; one with entries left in it throws.
    if (rmdir(MPlatformFilePath(path).c_str()) != 0)
    {
        const int error = errno;
        MFileThrow(MFormatter("Could not remove directory \"{0}\".").Arg(path), error);
    }
}

void MFile::DeleteFile(const MString& path)
{
    // Removing a name needs no write permission on the file itself, so there is no
    // read-only mark to lift first.
    if (unlink(MPlatformFilePath(path).c_str()) != 0)
    {
        const int error = errno;
        MFileThrow(MFormatter("Could not delete file \"{0}\".").Arg(path), error);
    }
}

void MFile::Rename(const MString& oldPath, const MString& newPath)
{
    if (CompareNoAccent(oldPath, newPath) == 0)
        return;
    // The browsers offer renaming any folder they show; the standard ones stay where they are.
    if (IsProtectedFolder(oldPath))
        MFileThrow(MFormatter("Could not rename directory \"{0}\": it is a standard folder.").Arg(oldPath), 0);
    const std::string from = MPlatformFilePath(oldPath);
    const std::string to = MPlatformFilePath(newPath);
    // Renaming never replaces an existing target.
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return;
    int error = errno;
    // EINVAL comes from file systems that do not know the flag, ENOSYS from kernels without the
    // call. Plain rename would replace a file, so the target is looked for first, with lstat so
    // that a dangling link counts as taken. If EINVAL had another cause, such as moving a folder
    // into itself, the plain rename fails as well and its error is reported.
    if (error == EINVAL || error == ENOSYS)
    {
        struct stat st;
        if (lstat(to.c_str(), &st) == 0)
            error = EEXIST;
        else if (rename(from.c_str(), to.c_str()) == 0)
            return;
        else
            error = errno;
    }
    MFileThrow(MFormatter("Could not rename file \"{0}\" to \"{1}\".").Arg(oldPath).Arg(newPath), error);
}

// Reads the source in blocks into a temporary file, gives it the source's permission bits and
// renames it over the target. Until that rename the old target is untouched, and a failure after
// the temporary file was made removes it again.
void MFile::CopyFile(const MString& source, const MString& target)
{
    FileCloser in;
    in.fd = open(MPlatformFilePath(source).c_str(), O_RDONLY | O_CLOEXEC);
    if (in.fd < 0)
    {
        const MString error = MPlatformErrorText(errno);
        throw MException(
            MString(),
            MFormatter("File \"{0}\" could not be opened. Make sure that it exists.\nError: \"{1}\".")
                .Arg(source)
                .Arg(error)
                .GetResult(),
            MException::StreamOpen);
    }
    // Zeroed because the error branch reads st_mode even when fstat failed and filled in nothing.
    struct stat st
    {};
    if (fstat(in.fd, &st) != 0 || S_ISDIR(st.st_mode))
    {
        const MString error = MPlatformErrorText(S_ISDIR(st.st_mode) ? EISDIR : errno);
        throw MException(
            MString(),
            MFormatter("Error reading from file \"{0}\", error \"{1}\".").Arg(source).Arg(error).GetResult(),
            MException::StreamData);
    }

    // No temporary beside a target the system cannot be given (it would land elsewhere).
    // Through a link the file it points at is replaced and the link stays, as a save does.
    std::string to = MPlatformFilePath(target);
    int linkError = 0;
    const bool resolved = to.empty() || MResolveFileLinks(to, linkError);
    // The temporary name extends the target's own path, so both lie in one folder and the final
    // rename need not cross file systems. An empty target leaves the name empty; mkstemp refuses
    // that, and the error below is thrown.
    std::string tempName = to.empty() || !resolved ? std::string() : to + ".XXXXXX";
    FileCloser out;
    out.fd = resolved ? mkstemp(tempName.data()) : -1;
    if (out.fd < 0)
    {
        const MString error = MPlatformErrorText(resolved ? errno : linkError);
        throw MException(
            MString(),
            MFormatter("File \"{0}\" could not be created. Make sure there is no write-protected "
                       "file already existing.\nError: \"{1}\".")
                .Arg(target)
                .Arg(error)
                .GetResult(),
            MException::StreamOpen);
    }
    // Removes the temporary file and throws the read or write failure.
    auto fail = [&](bool reading, int error) {
        close(out.fd);
        // Keeps FileCloser from closing the descriptor again when the exception leaves the
        // function. The error comes in by value, because close and unlink may change errno.
        out.fd = -1;
        unlink(tempName.c_str());
        const MString text = MPlatformErrorText(error);
        MFormatter message = reading ? MFormatter("Error reading from file \"{0}\", error \"{1}\".")
                                     : MFormatter("Error writing to file \"{0}\", error \"{1}\".");
        message.Arg(reading ? source : target).Arg(text);
        throw MException(MString(), message.GetResult(), MException::StreamData);
    };

    constexpr size_t kBlock = 65536;
    std::string buffer(kBlock, '\0');
    for (;;)
    {
        ssize_t n = read(in.fd, buffer.data(), kBlock);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            fail(true, errno);
        if (n == 0)
            break;
        // A write may take only part of the block: if 40000 of 65536 bytes go out, the next turn
        // writes the other 25536 from offset 40000. A write of zero bytes is reported as a full
        // disk, which also keeps the loop from spinning.
        for (ssize_t done = 0; done < n;)
        {
            const ssize_t w = write(out.fd, buffer.data() + done, size_t(n - done));
            if (w < 0 && errno == EINTR)
                continue;
            if (w <= 0)
                fail(false, w < 0 ? errno : ENOSPC);
            done += w;
        }
    }
    // mkstemp makes the file for its owner alone, so the source's bits are set here. The mask
    // drops the set-user-ID, set-group-ID and sticky bits: 04755 becomes 0755.
    fchmod(out.fd, st.st_mode & 0777);
    // Closed before the rename because close can still report a failed write, and then the old
    // target must stay. out.fd is cleared whatever the result, as Linux gives the descriptor up
    // even when close fails.
    const int closed = close(out.fd);
    out.fd = -1;
    if (closed != 0)
    {
        fail(false, errno);
    }
    if (rename(tempName.c_str(), to.c_str()) != 0)
    {
        const int error = errno;
        unlink(tempName.c_str());
        MFileThrow(MFormatter("Could not rename file \"{0}\" to \"{1}\".")
                       .Arg(MPlatformPathFromNative(tempName))
                       .Arg(target),
                   error);
    }
}
