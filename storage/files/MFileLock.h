#pragma once

// An exclusive lock that processes take around a read, merge and replace of a file that more
// than one of them writes (the presets file, the favourites): an flock on "<file>.lock" beside
// the file, since the file itself is replaced by a rename and cannot carry a lock. Only writers
// that take it are kept apart. The lock file stays when the lock is released (removing it
// would let a third process lock a new file while a second waits on the old one); it holds no
// data. flock needs no write access, so a lock file the user may not write (another user's,
// left by a host once run with sudo) is opened read-only and serves as well. Two locks in one
// process exclude each other as two processes do. GUI threads only: taking it may wait.

#include "core/text/MString.h"

#include <cstdint>

class MFileLock
{
public:
    // Long enough for another process's save of a large file, short enough for a GUI thread.
    static constexpr int32_t kDefaultWaitMs = 5000;

    // Takes the lock on path's lock file, waiting up to waitMs for another holder to release
    // it (0: tried once). Throws MException naming the file (and the system's reason) when the
    // lock file cannot be opened or the lock is not had in time; nothing is held then.
    explicit MFileLock(const MString& path, int32_t waitMs = kDefaultWaitMs);
    ~MFileLock();
    MFileLock(const MFileLock&) = delete;
    MFileLock& operator=(const MFileLock&) = delete;

    static MString GetLockPath(const MString& path);

private:
    int m_fd = -1;
};
