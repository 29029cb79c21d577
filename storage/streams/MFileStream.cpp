/*
 * Reads and writes files through C stdio handles, and does the same for standard input and output.
 * Creating a file for writing never touches the old one: Open makes a temporary beside the target,
 * writes go there, and Close or the destructor has Commit rename it over the target, or Discard
 * remove it. A non-empty m_tempPath marks such a pending replacement; other opens work on the
 * named file directly. A failed Write or Flush sets m_failed, which rules out the commit. Callers
 * that must learn of a failed commit need to call Close, because the destructor drops the error.
 */
#include "storage/streams/MFileStream.h"

#include "core/encoding/MTextCodec.h"
#include "core/errors/MException.h"
#include "core/memory/MBuffer.h"
#include "platform/MPlatformText.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <exception>
#include <fcntl.h>
#include <signal.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

// Gives the part before the last slash: "/a/b.xml" gives "/a", "/b.xml" gives "/", and "b.xml"
// gives ".", so the result can always be opened as a folder.
std::string FolderOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Removes the temporaries "<target>.~<pid>-<n>.tmp" that a process killed while saving left
// behind. Only those of processes that no longer run go: a live one may still be writing.
void RemoveStaleTemporaries(const std::string& target)
{
    const std::string folder = FolderOf(target);
    const size_t slash = target.rfind('/');
    // For the target "/d/a.xml" the prefix is "a.xml.~", so "a.xml.~123-0.tmp" leaves the middle
    // part "123-0" and the process id 123.
    const std::string prefix = (slash == std::string::npos ? target : target.substr(slash + 1)) + ".~";
    DIR* dir = ::opendir(folder.c_str());
    if (!dir)
        return;
    const pid_t self = getpid();
    while (const dirent* entry = ::readdir(dir))
    {
        const std::string name = entry->d_name;
        if (name.size() <= prefix.size() + 4 || name.compare(0, prefix.size(), prefix) != 0 ||
            name.compare(name.size() - 4, 4, ".tmp") != 0)
            continue;
        // Exactly digits, '-', digits between the prefix and ".tmp".
        const std::string middle = name.substr(prefix.size(), name.size() - prefix.size() - 4);
        const size_t dash = middle.find('-');
        // At most nine digits are taken as a process id: 999999999 still fits a 32-bit pid_t, so
        // neither stol nor the cast can overflow.
        if (dash == 0 || dash == std::string::npos || dash + 1 == middle.size() || dash > 9 ||
            middle.find_first_not_of("0123456789-") != std::string::npos ||
            middle.find('-', dash + 1) != std::string::npos)
            continue;
        const pid_t pid = pid_t(std::stol(middle.substr(0, dash)));
        // Signal 0 only tests for existence. ESRCH alone proves the process gone; EPERM, for
        // instance, means it runs under another user, so its file stays.
        if (pid <= 0 || pid == self || ::kill(pid, 0) == 0 || errno != ESRCH)
            continue;
        const std::string stale = folder + "/" + name;
        struct stat info;
        if (::lstat(stale.c_str(), &info) == 0 && S_ISREG(info.st_mode))
            ::unlink(stale.c_str());
    }
    ::closedir(dir);
}

// Creates a fresh file beside target (same folder, so the rename stays on one file system).
int CreateTemporary(const std::string& target, std::string& tempPath, int& error)
{
    // Shared by all streams of the process, so two of them saving to the same target at once get
    // different temporary names.
    static std::atomic<uint32_t> counter{0};
    for (int attempt = 0; attempt < 100; ++attempt)
    {
        const uint32_t n = counter.fetch_add(1, std::memory_order_relaxed);
        tempPath = target + ".~" + std::to_string(getpid()) + "-" + std::to_string(n) + ".tmp";
        const int fd = ::open(tempPath.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0)
            return fd;
        // Only a name already taken is worth another number; other errors, such as a missing
        // folder, would come back on each attempt.
        if (errno != EEXIST)
            break;
    }
    error = errno;
    // An empty path tells Close and the destructor that no replacement is pending.
    tempPath.clear();
    return -1;
}

} // namespace

// Follows symbolic links by hand until path names something that is not a link, so that the later
// rename replaces the file and not the link to it. A path that does not exist counts as resolved,
// since it may be about to be created. After 40 links it gives up with ELOOP, which also ends a
// circle of links.
bool MResolveFileLinks(std::string& path, int& error)
{
    for (int hop = 0; hop < 40; ++hop)
    {
        struct stat info;
        if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode))
            return true;
        // One byte more than the link's stated length: if readlink fills even that, the text may
        // be cut short, and it is refused as too long.
        std::string target(size_t(info.st_size > 0 ? info.st_size : 255) + 1, '\0');
        const ssize_t n = ::readlink(path.c_str(), target.data(), target.size());
        if (n < 0 || size_t(n) >= target.size())
        {
            error = n < 0 ? errno : ENAMETOOLONG;
            return false;
        }
        target.resize(size_t(n));
        // A relative link counts from the folder that holds it: "/a/link" pointing to "b" becomes
        // "/a/b".
        path = target[0] == '/' ? target : FolderOf(path) + "/" + target;
    }
    error = ELOOP;
    return false;
}

MString GetErrnoText(int error)
{
    char text[256];
    // The returned pointer is what counts: this form of strerror_r may return a fixed text and
    // leave the buffer unused.
    const char* message = strerror_r(error, text, sizeof(text));
    return MTextFromUTF8(message, int64_t(std::strlen(message)));
}

MString GetErrnoText()
{
    return GetErrnoText(errno);
}

MFileStream::MFileStream(const MString& path, int32_t flags)
{
    Open(path, flags);
}

MFileStream::~MFileStream()
{
    if (!m_tempPath.empty())
    {
        // Replace the old file only after a write that completed without failure.
        int error = 0;
        // An exception begun since the open means the stream is being unwound halfway through a
        // save, so the old file must stay. Commit has already closed the handle when it fails, and
        // Discard then only removes the temporary.
        if (m_failed || std::uncaught_exceptions() > m_uncaught || !Commit(error))
            Discard();
    }
    else if (m_read)
        std::fclose(m_read);
    m_read = m_write = nullptr;
}

// Joins before, the path, after and the system's error text, and closes the quote that after
// opened: Error writing to file "a.txt", error "No space left on device". The error is passed in
// because building the message could change errno.
void MFileStream::Fail(const char* before, const char* after, int32_t code, int error) const
{
    MString message = MString::FromCString(before);
    message.Append(m_path);
    message.Append(MTextRef::Narrow(after, MTextLength(after)));
    message.Append(GetErrnoText(error));
    message.Append("\".");
    throw MException(MString(), message, code);
}

void MFileStream::Open(const MString& path, int32_t flags)
{
    Close();
    // An empty path opens the previous one again.
    if (!path.IsEmpty())
        m_path = path;
    if (m_path.IsEmpty())
        throw MException(MString(), "Empty filename cannot be created. This is an internal error.",
                         MException::General);

    const std::string name = MPlatformFilePath(m_path);
    const bool create = (flags & OpenCreate) != 0;
    FILE* file = nullptr;
    // Stays as the reported error when the flags ask for neither reading nor writing.
    int error = EINVAL;
    if (name.empty())
        error = ENOENT; // a name the system cannot be given
    else if ((flags & OpenWrite) && create)
    {
        std::string target = name;
        struct stat old;
        int fd = -1;
        const bool resolved = MResolveFileLinks(target, error);
        const bool exists = resolved && ::stat(target.c_str(), &old) == 0;
        if (exists && S_ISDIR(old.st_mode))
            error = EISDIR; // said at the open, not at the rename that would fail
        else if (exists && (!(old.st_mode & 0222) || ::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0))
            error = EACCES; // a write-protected file is never replaced, not even by its owner's rename
        else if (resolved)
        {
            RemoveStaleTemporaries(target);
            fd = CreateTemporary(target, m_tempPath, error);
        }
        if (fd >= 0 && exists)
            ::fchmod(fd, old.st_mode & 07777); // the replacement keeps the old file's permissions
        if (fd >= 0)
        {
            file = fdopen(fd, "w+b");
            if (!file)
            {
                // Saved before close and unlink can overwrite it. The descriptor still belongs to
                // this code when fdopen fails.
                error = errno;
                ::close(fd);
                ::unlink(m_tempPath.c_str());
                m_tempPath.clear();
            }
            else
                m_targetPath = target;
        }
    }
    else if ((flags & OpenRegularOnly) && !(flags & OpenWrite) && (flags & OpenRead))
    {
        // Opened without blocking, so a FIFO without a writer does not hang the open.
        const int fd = ::open(name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        struct stat info;
        if (fd < 0)
            error = errno;
        else if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))
        {
            ::close(fd);
            MString message("File \"");
            message.Append(m_path);
            message.Append(
                "\" could not be opened. Make sure that it exists.\nError: \"Not a regular file\".");
            throw MException(MString(), message, MException::StreamOpen);
        }
        else if (::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0 || !(file = fdopen(fd, "rb")))
        {
            error = errno;
            ::close(fd);
        }
    }
    else if (flags & (OpenWrite | OpenRead))
    {
        // Writing without OpenCreate needs an existing file and changes it in place, with no
        // temporary to fall back on.
        file = std::fopen(name.c_str(), (flags & OpenWrite) ? "r+be" : "rbe");
        if (!file)
            error = errno;
    }
    if (!file)
    {
        if (create)
            Fail("File \"",
                 "\" could not be created. Make sure there is no write-protected file already "
                 "existing.\nError: \"",
                 MException::StreamOpen, error);
        Fail("File \"", "\" could not be opened. Make sure that it exists.\nError: \"",
             MException::StreamOpen, error);
    }
    m_read = m_write = file;
    m_last = None;
    m_failed = false;
    m_unsynced = (flags & OpenUnsynced) != 0 && !m_tempPath.empty();
    // A count rather than a yes or no, so a stream opened while another exception is already
    // unwinding can still commit.
    m_uncaught = std::uncaught_exceptions();
    m_sizeAtOpen = GetSize();
}

// The order matters: flush and sync the data, close, then rename. Renaming before the sync could
// leave the target's name on incomplete data after a system crash. The handles are cleared first
// so that a Discard after a failure does not close the file twice.
bool MFileStream::Commit(int& error) noexcept
{
    FILE* file = m_write;
    m_read = m_write = nullptr;
    bool ok = std::fflush(file) == 0;
    if (ok && !m_unsynced && ::fsync(fileno(file)) != 0)
        ok = false;
    if (!ok)
        error = errno;
    if (std::fclose(file) != 0 && ok)
    {
        ok = false;
        error = errno;
    }
    if (!ok)
        return false;
    if (std::rename(m_tempPath.c_str(), m_targetPath.c_str()) != 0)
    {
        error = errno;
        return false;
    }
    m_tempPath.clear();
    if (m_unsynced)
        return true;
    // Make the rename itself durable; a failure here loses nothing that was there before.
    const int dir = ::open(FolderOf(m_targetPath).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0)
    {
        ::fsync(dir);
        ::close(dir);
    }
    return true;
}

// Writes out the whole file system that holds path, and so also covers files there whose commit
// skipped its own sync because of OpenUnsynced. Failure is returned, not thrown.
bool MFileStream::SyncFileSystem(const MString& path)
{
    const int fd = ::open(MPlatformFilePath(path).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::syncfs(fd) == 0;
    ::close(fd);
    return ok;
}

void MFileStream::Discard() noexcept
{
    if (m_write)
        std::fclose(m_write);
    m_read = m_write = nullptr;
    if (!m_tempPath.empty())
        ::unlink(m_tempPath.c_str());
    m_tempPath.clear();
}

void MFileStream::Close()
{
    if (!m_tempPath.empty())
    {
        int error = 0;
        // The Write or Flush that set this has already thrown its error, so the temporary goes
        // without a second one.
        if (m_failed)
        {
            Discard();
            return;
        }
        if (!Commit(error))
        {
            Discard();
            Fail("Error writing to file \"", "\", error \"", MException::StreamData, error);
        }
        return;
    }
    if (m_read)
        std::fclose(m_read);
    // Open stores one handle in both fields, and closing it twice would be undefined.
    if (m_write && m_write != m_read)
        std::fclose(m_write);
    m_read = m_write = nullptr;
}

void MFileStream::CheckOpen() const
{
    if (!m_read && !m_write)
        throw MException(MString(), "File stream is not initialized.", MException::StreamNotInitialized);
}

void MFileStream::Switch(LastOp op)
{
    // The C library needs a flush or a seek when a read/write file changes direction.
    if (m_last != None && m_last != op && m_read == m_write)
        fseeko(m_read, 0, SEEK_CUR);
    m_last = op;
}

int64_t MFileStream::Read(void* buffer, int64_t count)
{
    CheckOpen();
    if (count <= 0)
        return 0;
    Switch(Reading);
    const size_t got = std::fread(buffer, 1, size_t(count), m_read);
    if (int64_t(got) < count && std::ferror(m_read) && !std::feof(m_read))
        Fail("Error reading from file \"", "\", error \"", MException::StreamData, errno);
    return int64_t(got);
}

void MFileStream::Write(const void* data, int64_t count)
{
    CheckOpen();
    if (count <= 0)
        return;
    Switch(Writing);
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    while (count > 0)
    {
        const size_t put = std::fwrite(bytes, 1, size_t(count), m_write);
        if (put == 0)
        {
            // Keeps a partly written temporary from replacing the target, even if the caller
            // catches the exception and goes on to Close.
            m_failed = true;
            Fail("Error writing to file \"", "\", error \"", MException::StreamData, errno);
        }
        bytes += put;
        count -= int64_t(put);
    }
}

// The origins 0, 1 and 2 count from the start, the current position and the end. The result is 0
// on success, not the new position.
int64_t MFileStream::Seek(int64_t offset, int32_t origin)
{
    CheckOpen();
    static const int whence[3] = {SEEK_SET, SEEK_CUR, SEEK_END};
    if (origin < 0 || origin > 2 || fseeko(m_read, offset, whence[origin]) != 0)
        Fail("Error performing seek \"", "\", error \"", MException::StreamData,
             origin < 0 || origin > 2 ? EINVAL : errno);
    m_last = None;
    return 0;
}

int64_t MFileStream::GetPosition()
{
    CheckOpen();
    return ftello(m_read);
}

int64_t MFileStream::GetSize()
{
    CheckOpen();
    const off_t here = ftello(m_read);
    fseeko(m_read, 0, SEEK_END);
    const off_t end = ftello(m_read);
    fseeko(m_read, here, SEEK_SET);
    // The seeks above already satisfy the rule for changing direction, so the next read or write
    // needs no extra one.
    m_last = None;
    return end;
}

void MFileStream::Flush()
{
    CheckOpen();
    if (m_write && std::fflush(m_write) != 0)
    {
        m_failed = true;
        Fail("Error writing to file \"", "\", error \"", MException::StreamData, errno);
    }
}

// Compares with the size measured at the open, so bytes added later do not move this end. In a
// newly created file it is true from the start.
bool MFileStream::IsEnd()
{
    CheckOpen();
    return GetPosition() >= m_sizeAtOpen;
}

void MFileStream::Truncate()
{
    CheckOpen();
    // Buffered bytes must reach the file before it is cut, or a later flush could write them past
    // the new end. With the position at 40, a file of 100 bytes keeps its first 40.
    Flush();
    const off_t here = ftello(m_write);
    if (ftruncate(fileno(m_write), here) != 0)
        Fail("Error writing to file \"", "\", error \"", MException::StreamData, errno);
}

// ---- console ----

MConsoleStream::MConsoleStream()
{
    m_read = stdin;
    m_write = stdout;
}

MConsoleStream::~MConsoleStream()
{
    // The standard handles stay open.
    m_read = m_write = nullptr;
}

void MConsoleStream::Write(const void* data, int64_t count)
{
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    for (int64_t i = 0; i < count; ++i)
        std::fputc(bytes[i], m_write);
}

// Waits until count bytes have come or input ends, so a short result means end of input or a read
// error.
int64_t MConsoleStream::Read(void* buffer, int64_t count)
{
    uint8_t* bytes = static_cast<uint8_t*>(buffer);
    int64_t n = 0;
    while (n < count)
    {
        const int c = std::fgetc(m_read);
        if (c == EOF)
            break;
        bytes[n++] = uint8_t(c);
    }
    return n;
}

// Reads at most capacity - 1 characters and ends them with a zero. The rest of a longer line comes
// with the next call, and this one still returns LineRead. With no room even for the zero, the
// buffer is left untouched.
int32_t MConsoleStream::ReadLine(char* buffer, int64_t capacity)
{
    if (capacity < 1)
        return LineFull;
    if (!std::fgets(buffer, int(capacity > 0x7FFFFFFF ? 0x7FFFFFFF : capacity), m_read))
    {
        buffer[0] = 0;
        return LineAtEnd;
    }
    // For "abc\r\n" the cut at the carriage return already drops the line feed; the second search
    // serves lines that end in "\n" alone.
    if (char* cr = std::strrchr(buffer, '\r'))
        *cr = 0;
    if (char* lf = std::strrchr(buffer, '\n'))
        *lf = 0;
    return LineRead;
}

void MConsoleStream::WriteText(const MString& text)
{
    // The terminal takes UTF-8 here.
    MBuffer bytes = MTextToUTF8(text, false);
    std::fwrite(bytes.GetData(), 1, size_t(bytes.GetSize()), m_write);
}

void MConsoleStream::WriteLine(const MString& text)
{
    WriteText(text);
    std::fputc('\n', m_write);
}
