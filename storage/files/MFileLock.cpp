#include "storage/files/MFileLock.h"

#include "core/errors/MException.h"
#include "core/text/MFormatter.h"
#include "platform/MPlatformText.h"
#include "storage/files/MFile.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <thread>
#include <unistd.h>

MString MFileLock::GetLockPath(const MString& path)
{
    MString lock = path;
    lock.Append(".lock");
    return lock;
}

MFileLock::MFileLock(const MString& path, int32_t waitMs)
{
    const MString lockPath = GetLockPath(path);
    const std::string native = MPlatformFilePath(lockPath);
    m_fd = ::open(native.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (m_fd < 0)
    {
        const int error = errno;
        // flock needs no write access: a lock file another user left (a host once run with
        // sudo, a folder shared by two users) still serves, read-only.
        if (error == EACCES || error == EPERM || error == EROFS)
            m_fd = ::open(native.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        if (m_fd < 0)
            MFileThrow(MFormatter("File \"{0}\" could not be locked for writing.").Arg(path), error);
    }
    // flock has no timed wait: try, then sleep a little longer each time (a save takes
    // milliseconds, so a short first sleep keeps two busy writers fair).
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    auto pause = std::chrono::microseconds(200);
    while (::flock(m_fd, LOCK_EX | LOCK_NB) != 0)
    {
        const int error = errno;
        if ((error != EWOULDBLOCK && error != EINTR) || std::chrono::steady_clock::now() >= deadline)
        {
            ::close(m_fd);
            m_fd = -1;
            if (error != EWOULDBLOCK && error != EINTR)
                MFileThrow(MFormatter("File \"{0}\" could not be locked for writing.").Arg(path), error);
            throw MException(MString(),
                             MFormatter("File \"{0}\" is being written by another program; nothing was "
                                        "saved. Please try again.")
                                 .Arg(path)
                                 .GetResult(),
                             MException::StreamOpen);
        }
        std::this_thread::sleep_for(pause);
        pause = std::min(pause * 2, std::chrono::microseconds(5000));
    }
}

MFileLock::~MFileLock()
{
    if (m_fd >= 0)
        ::close(m_fd); // closing the only descriptor releases the lock
}
