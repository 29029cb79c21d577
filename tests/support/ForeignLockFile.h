#pragma once
// Lock files another user left in the user's own folder (a host once run with sudo, a folder
// shared by two users): files the test's process may not open for writing. Root passes every
// permission check, so as root the body runs in a forked child that becomes nobody, in a folder
// given to nobody, the lock files staying root's with mode 0644; any other user gets the lock
// files made 0444 and runs the body itself. Either way the body runs only once opening each
// lock file for writing has been refused with EACCES, so the refusal is really exercised.
// Afterwards the folder and what is in it are root's again.

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace thrumwell::test
{
// The body's answer: empty when everything held, else what failed (also a set-up failure).
inline std::string RunWithForeignLockFiles(const std::string& folder,
                                           const std::vector<std::string>& lockFiles,
                                           const std::function<std::string()>& body)
{
    namespace fs = std::filesystem;
    const auto refusedThenBody = [&]() -> std::string {
        for (const std::string& lock : lockFiles)
        {
            const int fd = ::open(lock.c_str(), O_RDWR | O_CLOEXEC);
            if (fd >= 0)
            {
                ::close(fd);
                return lock + " can be opened for writing: nothing would be refused";
            }
            if (errno != EACCES)
                return lock + ": " + std::strerror(errno);
        }
        try
        {
            return body();
        }
        catch (...)
        {
            return "the body threw";
        }
    };
    for (const std::string& lock : lockFiles)
        if (::chmod(lock.c_str(), ::geteuid() == 0 ? 0644 : 0444) != 0)
            return lock + ": " + std::strerror(errno);
    if (::geteuid() != 0)
        return refusedThenBody();

    constexpr uid_t kNobody = 65534;
    const auto isLock = [&](const fs::path& p) {
        for (const std::string& lock : lockFiles)
            if (fs::path(lock) == p)
                return true;
        return false;
    };
    std::error_code error;
    if (::chown(folder.c_str(), kNobody, kNobody) != 0)
        return folder + ": " + std::strerror(errno);
    for (const auto& entry : fs::recursive_directory_iterator(folder, error))
        if (::lchown(entry.path().c_str(), isLock(entry.path()) ? 0 : kNobody,
                     isLock(entry.path()) ? 0 : kNobody) != 0)
            return entry.path().string() + ": " + std::strerror(errno);
    // nobody must reach the folder: the folders above it get search permission for the run.
    std::vector<std::pair<std::string, mode_t>> opened;
    for (fs::path p = fs::path(folder).parent_path(); !p.empty() && p != p.root_path(); p = p.parent_path())
    {
        struct stat s
        {};
        if (::stat(p.c_str(), &s) == 0 && !(s.st_mode & S_IXOTH) &&
            ::chmod(p.c_str(), (s.st_mode & 07777) | S_IXOTH) == 0)
            opened.emplace_back(p.string(), s.st_mode & 07777);
    }
    std::string answer;
    int fds[2];
    if (::pipe(fds) != 0)
        answer = "pipe failed";
    else if (const pid_t child = ::fork(); child == 0)
    {
        ::close(fds[0]);
        std::string result =
            ::setgid(kNobody) == 0 && ::setuid(kNobody) == 0 ? refusedThenBody() : "setuid failed";
        if (result.empty())
            result = "ok";
        const ssize_t written = ::write(fds[1], result.data(), result.size());
        _exit(written == ssize_t(result.size()) ? 0 : 1);
    }
    else
    {
        ::close(fds[1]);
        char buffer[512];
        for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;)
            answer.append(buffer, size_t(n));
        ::close(fds[0]);
        int status = -1;
        if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status) ||
            WEXITSTATUS(status) != 0)
            answer += " (the child did not end well)";
        else if (answer == "ok")
            answer.clear();
    }
    for (const auto& [path, mode] : opened)
        ::chmod(path.c_str(), mode);
    // The folder is root's again, whatever the body made in it.
    if (::chown(folder.c_str(), 0, 0) != 0)
        answer += " (" + folder + " stays nobody's)";
    for (const auto& entry : fs::recursive_directory_iterator(folder, error))
        if (::lchown(entry.path().c_str(), 0, 0) != 0)
            answer += " (" + entry.path().string() + " stays nobody's)";
    return answer;
}
} // namespace thrumwell::test
