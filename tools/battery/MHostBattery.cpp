// The host battery: what a strict host and a plug-in validator do to a plug-in, run on one
// library. Every case runs in a child process of its own, so a crash, a hang or a sanitizer's
// report ends that case only; its standard error goes to a log whose end is shown when it
// fails. One line per case, then "N passed, M failed"; the exit status is 1 when any failed.
//
// THRUMWELL_BATTERY_KEEP=1 keeps the run's folder with every case's log.
//
// The allocation and wait counter (libthrumwell-counter.so beside the program) is preloaded by
// starting the program again with LD_PRELOAD; sanitizer builds run without it (their runtime
// must come first), and the count cases say so.

#include "MHostBattery.h"

#include "BatteryCases.h"

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define THRUMWELL_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define THRUMWELL_SANITIZED 1
#endif
#endif

namespace
{
using namespace battery;

constexpr const char* kPreloadedMark = "THRUMWELL_BATTERY_PRELOADED";
// A case that takes longer has hung (the slowest take seconds, ten times that under a sanitizer).
constexpr unsigned kCaseSeconds = 600;

bool Sanitized()
{
#ifdef THRUMWELL_SANITIZED
    return true;
#else
    return false;
#endif
}

std::string ProgramPath()
{
    char path[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof(path) - 1);
    return n > 0 ? std::string(path, size_t(n)) : std::string();
}

// Starts the program again with the counter preloaded; returns only when that is not possible.
void RestartWithCounter(char** argv)
{
    if (Sanitized() || MHostCounter::Available() || getenv(kPreloadedMark))
        return;
    const std::string program = ProgramPath();
    const std::string counter =
        (std::filesystem::path(program).parent_path() / MHostCounter::kLibraryName).string();
    if (program.empty() || !std::filesystem::exists(counter))
        return;
    std::string preload = counter;
    if (const char* old = getenv("LD_PRELOAD"); old && *old)
        preload += std::string(":") + old;
    setenv("LD_PRELOAD", preload.c_str(), 1);
    // mallinfo counts the chunks a thread's cache keeps as in use: with the cache the heap
    // bounds would follow how the allocator caches (an editor's GUI started and ended at each
    // open), not what the plug-in keeps.
    std::string tunables = "glibc.malloc.tcache_count=0";
    if (const char* old = getenv("GLIBC_TUNABLES"); old && *old)
        tunables = std::string(old) + ":" + tunables;
    setenv("GLIBC_TUNABLES", tunables.c_str(), 1);
    setenv(kPreloadedMark, "1", 1);
    execv(program.c_str(), argv);
}

struct Outcome
{
    enum
    {
        Pass,
        Fail,
        Skip
    } kind = Fail;
    std::string detail;
};

// Notifications the plug-in made inside one of the host's calls during the case.
std::mutex gNestedLock;
std::vector<std::string> gNested;

// In the child: the case, then the check of every counted process call and of every call
// the plug-in made into the host.
Outcome RunCase(const Case& c, const Context& context)
{
    Outcome outcome;
    MPluginHost::nestedCallFailure = [](const std::string& what) {
        std::lock_guard<std::mutex> guard(gNestedLock);
        gNested.push_back(what);
    };
    try
    {
        outcome.detail = c.run(context);
        {
            std::lock_guard<std::mutex> guard(gNestedLock);
            if (!gNested.empty())
                throw Failure(Format("the plug-in called the host inside the host's call %zu times, first: %s",
                                     gNested.size(), gNested[0].c_str()));
        }
        const Tally tally = ReadTally();
        if (context.counting && tally.counts.Any())
            throw Failure(Format("%lld allocations, %lld frees and %lld waits in %lld process calls",
                                 (long long)tally.counts.allocations, (long long)tally.counts.frees,
                                 (long long)tally.counts.waits, (long long)tally.calls));
        outcome.kind = Outcome::Pass;
    }
    catch (const Skipped& e)
    {
        outcome.kind = Outcome::Skip;
        outcome.detail = e.what();
    }
    catch (const std::exception& e)
    {
        outcome.detail = e.what();
    }
    return outcome;
}

// What a failed case left on standard error: a sanitizer's first report from its start,
// otherwise the last lines.
std::string LogExcerpt(const std::string& path)
{
    std::ifstream file(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(file, line);)
        lines.push_back(line);
    size_t first = lines.size() > 30 ? lines.size() - 30 : 0, last = lines.size();
    for (size_t i = 0; i < lines.size(); ++i)
        if (lines[i].find("Sanitizer:") != std::string::npos ||
            lines[i].find(" runtime error: ") != std::string::npos || lines[i].rfind("hung: ", 0) == 0)
        {
            first = i;
            last = std::min(lines.size(), i + 120);
            break;
        }
    std::string text;
    for (size_t i = first; i < last; ++i)
        text += "    | " + lines[i] + "\n";
    return text;
}

// Forks, runs the case in the child and reads its outcome from a pipe.
Outcome RunInChild(const Case& c, const Context& context, const std::string& log)
{
    // Close-on-exec: a server a case starts must not keep the pipe open after the case.
    int pipeEnds[2];
    if (pipe2(pipeEnds, O_CLOEXEC) != 0)
        return {Outcome::Fail, "no pipe"};
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t child = fork();
    if (child < 0)
        return {Outcome::Fail, "no fork"};
    if (child == 0)
    {
        // A group of its own: what the case started goes with it, even after a crash.
        setpgid(0, 0);
        close(pipeEnds[0]);
        const int errors = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (errors >= 0)
            dup2(errors, 2);
        alarm(kCaseSeconds);
        const Outcome outcome = RunCase(c, context);
        const std::string message = std::to_string(int(outcome.kind)) + outcome.detail;
        (void)!write(pipeEnds[1], message.data(), message.size());
        close(pipeEnds[1]);
        std::fflush(nullptr);
        _exit(0);
    }
    close(pipeEnds[1]);
    std::string message;
    char buffer[4096];
    for (ssize_t n; (n = read(pipeEnds[0], buffer, sizeof(buffer))) != 0;)
    {
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            break;
        message.append(buffer, size_t(n));
    }
    close(pipeEnds[0]);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR)
    {}
    kill(-child, SIGKILL);
    Outcome outcome;
    if (WIFSIGNALED(status))
        outcome.detail = WTERMSIG(status) == SIGALRM ? Format("hung (over %u s)", kCaseSeconds)
                                                     : Format("crashed (%s)", strsignal(WTERMSIG(status)));
    else if (WIFEXITED(status) && WEXITSTATUS(status) == kHungStatus)
        outcome.detail = "hung: a bounded wait ran out (the threads' stacks below)";
    else if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || message.empty())
        outcome.detail = Format("the case's process ended with status %d", WEXITSTATUS(status));
    else
    {
        outcome.kind = decltype(outcome.kind)(message[0] - '0');
        outcome.detail = message.substr(1);
    }
    return outcome;
}

int Usage()
{
    std::fprintf(stderr,
                 "usage: thrumwell-host --battery <plug-in> [--partner <plug-in>] [--case <name>]...\n");
    return 2;
}
} // namespace

int MRunBattery(int argc, char** argv)
{
    RestartWithCounter(argv);
    Context context;
    std::vector<std::string> only;
    for (int i = 1; i < argc; ++i)
    {
        const std::string arg = argv[i];
        if (arg == "--battery" && i + 1 < argc)
            context.library = argv[++i];
        else if (arg == "--partner" && i + 1 < argc)
            context.partner = argv[++i];
        else if (arg == "--case" && i + 1 < argc)
            only.push_back(argv[++i]);
        else
            return Usage();
    }
    if (context.library.empty())
        return Usage();
    while (context.library.size() > 1 && context.library.back() == '/')
        context.library.pop_back();
    context.counting = MHostCounter::Available();
    context.sanitized = Sanitized();

    // The cases' files, and the plug-in's user folders, go to a folder of the run's own.
    const char* base = getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/thrumwell-battery-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back(0);
    if (!mkdtemp(name.data()))
    {
        std::fprintf(stderr, "thrumwell-host: cannot make %s\n", pattern.c_str());
        return 1;
    }
    const std::string root = name.data();
    setenv("HOME", root.c_str(), 1);
    setenv("XDG_DATA_HOME", (root + "/data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (root + "/config").c_str(), 1);

    std::printf("battery: %s\n", context.library.c_str());
    if (!context.counting)
        std::printf("(process calls not counted: %s)\n",
                    Sanitized() ? "a sanitizer build" : "the counter library is not loaded");
    int passed = 0, failed = 0, skipped = 0;
    int index = 0;
    for (const Case& c : kCases)
    {
        ++index;
        if (!only.empty() && std::find(only.begin(), only.end(), std::string(c.name)) == only.end())
            continue;
        Context own = context;
        own.work = root + "/case" + std::to_string(index);
        std::filesystem::create_directories(own.work);
        const std::string log = own.work + ".log";
        const auto start = std::chrono::steady_clock::now();
        const Outcome outcome = RunInChild(c, own, log);
        const double seconds = Seconds(start);
        const char* mark = outcome.kind == Outcome::Pass   ? "pass"
                           : outcome.kind == Outcome::Skip ? "skip"
                                                           : "FAIL";
        std::printf("%s  %s: %s (%.1f s)\n", mark, c.name, outcome.detail.c_str(), seconds);
        if (outcome.kind == Outcome::Fail)
        {
            ++failed;
            std::printf("%s", LogExcerpt(log).c_str());
        }
        else if (outcome.kind == Outcome::Pass)
            ++passed;
        else
            ++skipped;
        std::fflush(stdout);
    }
    std::printf("%d passed, %d failed", passed, failed);
    if (skipped)
        std::printf(", %d skipped", skipped);
    std::printf("\n");
    if (const char* keep = getenv("THRUMWELL_BATTERY_KEEP"); keep && *keep && *keep != '0')
        std::printf("the cases' files and logs: %s\n", root.c_str());
    else
    {
        std::error_code ignored;
        std::filesystem::remove_all(root, ignored);
    }
    return failed ? 1 : 0;
}
