#pragma once

// An Xvfb server for X11 tests and benchmarks, started by the program itself on a display the
// server picks (-displayfd), so nothing needs to run beforehand; stopped on destruction. Name()
// is empty when the server could not start. Extra arguments go after the defaults (for example
// "-extension", "RANDR" for a server without it).

#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace thrumwell::test
{
class Xvfb
{
public:
    explicit Xvfb(const std::vector<std::string>& extra = {})
    {
        int fds[2];
        if (pipe(fds) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], 3);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        // -noreset: a server resets when its last client leaves, and a test connecting while it
        // does is refused.
        std::vector<std::string> arguments = {"Xvfb", "-displayfd", "3",   "-screen", "0", "1024x768x24",
                                              "-nolisten", "tcp", "-noreset"};
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        std::vector<char*> argv;
        for (std::string& a : arguments)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        const int spawned = posix_spawnp(&m_pid, "Xvfb", &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
        if (spawned != 0)
        {
            m_pid = 0;
            close(fds[0]);
            return;
        }
        std::string number;
        char c = 0;
        while (read(fds[0], &c, 1) == 1 && c != '\n')
            number.push_back(c);
        close(fds[0]);
        if (!number.empty())
            m_name = ":" + number;
    }
    ~Xvfb()
    {
        if (m_pid > 0)
        {
            kill(m_pid, SIGTERM);
            waitpid(m_pid, nullptr, 0);
        }
    }
    const std::string& Name() const { return m_name; }
    // The server's process (its CPU time is the X work its clients caused), 0 when not started.
    pid_t Pid() const { return m_pid; }

private:
    pid_t m_pid = 0;
    std::string m_name;
};
} // namespace thrumwell::test
