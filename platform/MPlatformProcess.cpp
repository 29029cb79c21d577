/*
 * Answers questions about the running process and starts other programs as children. Paths
 * reported by the system go through MPlatformPathFromNative, so names that are not UTF-8 survive.
 * A spawn either blocks for the exit code or files the child's id in a list guarded by a mutex;
 * the next spawn, whatever its mode, first collects the children on that list that have ended.
 */
#include "platform/MPlatformProcess.h"

#include "platform/MPlatformText.h"

#include "core/threads/MSpinWait.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <mutex>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xmmintrin.h>

extern char** environ;

MString MPlatformLibraryPath()
{
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&MPlatformLibraryPath), &info) && info.dli_fname && *info.dli_fname)
    {
        // Given a null buffer, realpath allocates the result itself, so it has to be freed once
        // converted.
        char* resolved = realpath(info.dli_fname, nullptr);
        if (resolved)
        {
            MString path = MPlatformPathFromNative(resolved, std::strlen(resolved));
            std::free(resolved);
            return path;
        }
    }
    // A program linked statically with us: the executable itself.
    char buffer[4096];
    // readlink writes no terminating null, so the returned count is the only record of the length.
    const ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer);
    return n > 0 ? MPlatformPathFromNative(buffer, size_t(n)) : MString();
}

MString MPlatformCurrentDirectory()
{
    char* path = getcwd(nullptr, 0);
    if (!path)
        return MString();
    MString result = MPlatformPathFromNative(path, std::strlen(path));
    std::free(path);
    return result;
}

uint64_t MPlatformThreadId()
{
    // Named once per thread (message loops ask on every pump).
    return MGetCurrentThreadId();
}

void MPlatformSetDenormalsZero()
{
    // In order: denormals-are-zero, flush-to-zero and the underflow mask. They are ORed in, so the
    // rounding mode and the other bits keep their values.
    _mm_setcsr(_mm_getcsr() | 0x0040u | 0x8000u | 0x0800u);
}

namespace
{
bool IsExecutableFile(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

// Children started without waiting; reaped on later calls so that none stays a zombie for long.
std::mutex g_childLock;
std::vector<pid_t> g_children;

void ReapChildren()
{
    std::lock_guard<std::mutex> guard(g_childLock);
    for (size_t i = 0; i < g_children.size();)
    {
        int status = 0;
        const pid_t r = waitpid(g_children[i], &status, WNOHANG);
        if (r == 0)
            ++i;
        else
        {
            // The last entry fills the gap and i stays put, so the moved entry is polled next. An
            // error from waitpid drops the entry as well, since a child that cannot be waited for
            // would otherwise stay listed forever.
            g_children[i] = g_children.back();
            g_children.pop_back();
        }
    }
}
} // namespace

bool MPlatformIsProgram(const std::string& name, bool searchPath)
{
    if (name.empty())
        return false;
    if (name.find('/') != std::string::npos || !searchPath)
        return IsExecutableFile(name);
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/local/bin:/usr/bin:/bin";
    size_t start = 0;
    // Each pass handles one element. For "/a:/b" (size 5) end is 2, then 5, and start goes 0, 3,
    // 6, which ends the loop.
    while (start <= dirs.size())
    {
        size_t end = dirs.find(':', start);
        if (end == std::string::npos)
            end = dirs.size();
        std::string dir = dirs.substr(start, end - start);
        // An empty PATH element would mean the current folder; we never look there.
        if (!dir.empty() && IsExecutableFile(dir + "/" + name))
            return true;
        start = end + 1;
    }
    return false;
}

int64_t MPlatformSpawn(const std::vector<std::string>& argv, const std::string& workingFolder, bool wait,
                       bool searchPath, int* errorNumber)
{
    *errorNumber = 0;
    ReapChildren();
    if (argv.empty())
    {
        *errorNumber = EINVAL;
        return -1;
    }
    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (const std::string& arg : argv)
        args.push_back(const_cast<char*>(arg.c_str()));
    // The array must end in a null pointer. Its strings still belong to argv, which outlives the
    // spawn call.
    args.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!workingFolder.empty())
        posix_spawn_file_actions_addchdir_np(&actions, workingFolder.c_str());
    pid_t pid = 0;
    const bool search = searchPath && argv[0].find('/') == std::string::npos;
    const int r = search ? posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ)
                         : posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The spawn functions return the error number instead of setting errno.
    if (r != 0)
    {
        *errorNumber = r;
        return -1;
    }
    if (!wait)
    {
        std::lock_guard<std::mutex> guard(g_childLock);
        g_children.push_back(pid);
        return pid;
    }
    int status = 0;
    pid_t w;
    // A signal handled by this thread can interrupt the wait while the child still runs, so EINTR
    // means wait again.
    do
        w = waitpid(pid, &status, 0);
    while (w < 0 && errno == EINTR);
    if (w < 0)
    {
        // The host reaps children itself (SIGCHLD ignored): the exit code is lost.
        *errorNumber = errno;
        return -1;
    }
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    // A child killed by SIGKILL (9) gives 137.
    return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : -1;
}
