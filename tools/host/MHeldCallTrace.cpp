#include "MHeldCallTrace.h"

#include <algorithm>
#include <chrono>
#include <cinttypes>
#include <csignal>
#include <cstdio>
#include <dlfcn.h>
#include <execinfo.h>
#include <pthread.h>

namespace
{
// The unwinder may allocate in the handler (the first walk through code registered at run time,
// such as the GL driver's compiled shaders), which ThreadSanitizer rightly reports as a
// signal-unsafe call: a ThreadSanitizer build reports the held calls' lengths without stacks.
#if defined(__SANITIZE_THREAD__)
constexpr bool kSampleStacks = false;
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
constexpr bool kSampleStacks = false;
#else
constexpr bool kSampleStacks = true;
#endif
#else
constexpr bool kSampleStacks = true;
#endif
constexpr int kMaxFrames = 48;
constexpr size_t kMaxSamples = 4;
// One sample at a time, written by the signal handler on the traced thread. The frames belong to
// whoever moved g_phase last: the handler writes them only after it took an asked sample
// (kAsked to kWriting), the watcher reads them only once they are kDone and asks again only after
// its copy. A signal that arrives after the watcher gave up on it (real-time signals queue, and a
// slow thread takes them late) finds nothing asked and leaves the frames alone.
enum : int
{
    kIdle,
    kAsked,
    kWriting,
    kDone
};
void* g_frames[kMaxFrames];
int g_frameCount = 0;
std::atomic<int> g_phase{kIdle};
const int kSignal = SIGRTMIN + 5;

void TakeStack(int)
{
    int asked = kAsked;
    if (!g_phase.compare_exchange_strong(asked, kWriting, std::memory_order_acquire))
        return;
    g_frameCount = backtrace(g_frames, kMaxFrames);
    g_phase.store(kDone, std::memory_order_release);
}

// Waits up to timeoutMs for the asked sample; true when it is taken. A sample not taken by then is
// withdrawn, unless the handler already writes it: then it is waited for, as it ends at once.
bool AwaitStack(int timeoutMs)
{
    for (int i = 0; i < timeoutMs && g_phase.load(std::memory_order_acquire) != kDone; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    int asked = kAsked;
    if (g_phase.compare_exchange_strong(asked, kIdle, std::memory_order_acquire))
        return false;
    while (g_phase.load(std::memory_order_acquire) != kDone)
        std::this_thread::yield();
    return true;
}

// One sampler at a time owns the sample slot above (a watcher, StackOf).
std::mutex& SamplerLock()
{
    static std::mutex lock;
    return lock;
}

void InstallHandler()
{
    struct sigaction action = {};
    action.sa_handler = &TakeStack;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    sigaction(kSignal, &action, nullptr);
}

// Asks the thread for its stack and waits for it (up to 100 ms); the frames after the handler's
// own and the signal's trampoline. Empty when none came.
std::vector<void*> SampleStack(pthread_t thread)
{
    std::lock_guard sampling(SamplerLock());
    g_phase.store(kAsked, std::memory_order_release);
    if (pthread_kill(thread, kSignal) != 0)
    {
        int asked = kAsked;
        if (g_phase.compare_exchange_strong(asked, kIdle))
            return {};
    }
    if (!AwaitStack(100))
        return {};
    const int count = g_frameCount;
    std::vector<void*> stack;
    if (count > 2)
        stack.assign(g_frames + 2, g_frames + count);
    g_phase.store(kIdle, std::memory_order_release);
    return stack;
}

void AppendStack(std::string& out, const std::vector<void*>& stack)
{
    for (void* frame : stack)
    {
        Dl_info info{};
        char line[512];
        if (dladdr(frame, &info) && info.dli_fname)
            std::snprintf(line, sizeof line, "    %s+0x%" PRIxPTR " %s\n", info.dli_fname,
                          uintptr_t(frame) - uintptr_t(info.dli_fbase), info.dli_sname ? info.dli_sname : "");
        else
            std::snprintf(line, sizeof line, "    %p\n", frame);
        out += line;
    }
}

int64_t NowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
} // namespace

MHeldCallTrace::MHeldCallTrace(int64_t boundMs) : m_boundMs(boundMs), m_thread(pthread_self())
{
    if (!kSampleStacks)
        return;
    // The unwinder loads what it needs on its first use: not in the handler.
    void* warm[4];
    backtrace(warm, 4);
    InstallHandler();
    m_watcher = std::thread([this] { Watch(); });
}

MHeldCallTrace::~MHeldCallTrace()
{
    m_stop = true;
    if (m_watcher.joinable())
        m_watcher.join();
}

void MHeldCallTrace::Begin()
{
    m_began = NowMs();
}

void MHeldCallTrace::End()
{
    const int64_t began = m_began.exchange(0);
    const int64_t length = NowMs() - began;
    if (length <= m_boundMs)
        return;
    std::lock_guard lock(m_mutex);
    m_current.lengthMs = length;
    if (length > m_longest.lengthMs)
        m_longest = std::move(m_current);
    m_current = Call{};
}

void MHeldCallTrace::Watch()
{
    int64_t sampledCall = 0, lastSample = 0;
    while (!m_stop)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        const int64_t began = m_began, now = NowMs();
        if (began == 0 || now - began <= m_boundMs || (began == sampledCall && now - lastSample < 100))
            continue;
        if (began != sampledCall)
        {
            std::lock_guard lock(m_mutex);
            m_current = Call{};
        }
        sampledCall = began;
        lastSample = now;
        std::vector<void*> stack = SampleStack(pthread_t(m_thread));
        std::lock_guard lock(m_mutex);
        if (stack.empty() || m_began != began || m_current.stacks.size() >= kMaxSamples)
            continue; // the call ended before the stack was taken, or enough of it is known
        m_current.stacks.push_back(std::move(stack));
    }
}

std::string MHeldCallTrace::Report() const
{
    std::lock_guard lock(m_mutex);
    if (m_longest.lengthMs == 0)
        return {};
    std::string out = "the longest held call: " + std::to_string(m_longest.lengthMs) + " ms\n";
    for (const std::vector<void*>& stack : m_longest.stacks)
    {
        out += "  a sample:\n";
        AppendStack(out, stack);
    }
    return out;
}

std::string MHeldCallTrace::StackOf(pthread_t thread)
{
    if (!kSampleStacks)
        return "    (no stack: not sampled under ThreadSanitizer)\n";
    std::vector<void*> stack;
    if (pthread_equal(thread, pthread_self()))
    {
        void* frames[kMaxFrames];
        stack.assign(frames + 1, frames + std::max(backtrace(frames, kMaxFrames), 1));
    }
    else
    {
        void* warm[4];
        backtrace(warm, 4);
        InstallHandler();
        stack = SampleStack(thread);
    }
    std::string out;
    AppendStack(out, stack);
    return stack.empty() ? "    (the thread gave no stack)\n" : out;
}

void MHeldCallTrace::Clear()
{
    std::lock_guard lock(m_mutex);
    m_longest = Call{};
}
