/*
 * Opens plug-in instances, drives them with generated audio block by block, and judges what comes
 * back. Open installs a wrapper around the host's process calls; it adds what MHostCounter reports
 * to process-wide atomics, which ReadTally reads later. The checks work by exception: Check throws
 * Failure, and helpers such as Open and CheckFinite go through it, so a failed check unwinds the
 * case. ThreadWaits::Await is the exception, ending the process when its time runs out.
 */
#include "BatterySupport.h"

#include "MHeldCallTrace.h"

#include <dlfcn.h>
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <ctime>
#include <fstream>

namespace battery
{
namespace
{
std::atomic<int64_t> g_calls{0}, g_allocations{0}, g_frees{0}, g_waits{0};

// Runs in place of the bare process call, so it must invoke the call exactly once. The shared
// counters are atomic because instances may process on several threads at once.
void CountedCall(const std::function<void()>& call)
{
    MHostCounter::Begin();
    call();
    const MHostCounts counts = MHostCounter::End();
    g_calls.fetch_add(1, std::memory_order_relaxed);
    if (counts.Any())
    {
        g_allocations.fetch_add(counts.allocations);
        g_frees.fetch_add(counts.frees);
        g_waits.fetch_add(counts.waits);
    }
}
} // namespace

void Check(bool condition, const std::string& reason)
{
    if (!condition)
        throw Failure(reason);
}

void CountProcessCalls(MPluginHost& host)
{
    host.processWrapper = CountedCall;
}

// Four separate loads, not one snapshot: read while blocks run, the figures may belong to
// different moments.
Tally ReadTally()
{
    Tally tally;
    tally.calls = g_calls.load();
    tally.counts.allocations = g_allocations.load();
    tally.counts.frees = g_frees.load();
    tally.counts.waits = g_waits.load();
    return tally;
}

std::unique_ptr<MPluginHost> Open(const std::string& library, double rate, int32_t maxBlock)
{
    std::unique_ptr<MPluginHost> host = MIsVST3Path(library) ? MMakeVST3Host() : MMakeVST2Host();
    std::string error;
    Check(host->Open(library, error), "cannot open " + library + ": " + error);
    host->Scan();
    Check(host->Setup(rate, maxBlock, 2),
          Format("the set-up at %.0f Hz, %d frames was refused", rate, maxBlock));
    CountProcessCalls(*host);
    return host;
}

LibraryHold::LibraryHold(const std::string& library)
{
    m_handle = dlopen(MPluginBinaryPath(library).c_str(), RTLD_NOW | RTLD_LOCAL);
    Check(m_handle != nullptr, "cannot load " + library);
}

LibraryHold::~LibraryHold()
{
    if (m_handle)
        dlclose(m_handle);
}

bool IsLoaded(const std::string& library)
{
    // RTLD_NOLOAD yields a handle only if the library is already loaded, but that handle still
    // adds a reference. Without the dlclose below, asking would itself keep the library loaded.
    void* handle = dlopen(MPluginBinaryPath(library).c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (!handle)
        return false;
    dlclose(handle);
    return true;
}

Audio BassLine(double rate, double seconds)
{
    const double notes[] = {41.2, 41.2, 49.0, 55.0, 65.4, 55.0, 49.0, 73.4};
    const size_t n = size_t(seconds * rate);
    Audio audio(2, std::vector<float>(n));
    // A quarter of a second per note: at 48000 Hz that is 12000 samples, so sample 30000 falls in
    // note 2, 49.0 Hz. The phase runs on across note changes instead of restarting.
    const size_t note = size_t(rate / 4);
    double phase = 0;
    for (size_t i = 0; i < n; ++i)
    {
        phase += notes[(i / note) % 8] / rate;
        phase -= std::floor(phase);
        audio[0][i] = float(0.3 * (2 * phase - 1));
        audio[1][i] = 0.9f * audio[0][i];
    }
    return audio;
}

Audio Silence(size_t frames)
{
    return Audio(2, std::vector<float>(frames));
}

Audio Run(MPluginHost& host, const Audio& in, const BlockSizes& size, const BlockAutomation& automation)
{
    const size_t n = in[0].size();
    Audio out(in.size(), std::vector<float>(n));
    size_t at = 0;
    for (int32_t block = 0; at < n; ++block)
    {
        // A size of 0 or less becomes 1, so the loop always advances, and the last block takes
        // what is left: 1000 frames in blocks of 256 give 256, 256, 256 and 232.
        const size_t m = std::min(size_t(std::max(size(block), 1)), n - at);
        Audio blockIn(in.size(), std::vector<float>(m)), blockOut(in.size(), std::vector<float>(m));
        for (size_t c = 0; c < in.size(); ++c)
            std::copy_n(in[c].begin() + long(at), m, blockIn[c].begin());
        host.Process(blockIn, blockOut, {}, automation ? automation(block) : std::vector<MHostAutomation>{});
        for (size_t c = 0; c < in.size(); ++c)
            std::copy_n(blockOut[c].begin(), m, out[c].begin() + long(at));
        at += m;
    }
    return out;
}

Audio Run(MPluginHost& host, const Audio& in, int32_t block)
{
    return Run(host, in, [block](int32_t) { return block; });
}

std::string NonFinite(const Audio& audio)
{
    for (size_t c = 0; c < audio.size(); ++c)
        for (size_t i = 0; i < audio[c].size(); ++i)
            if (!std::isfinite(audio[c][i]))
                return Format("channel %zu, sample %zu is %g", c, i, double(audio[c][i]));
    return {};
}

void CheckFinite(const Audio& audio, const std::string& what)
{
    const std::string where = NonFinite(audio);
    Check(where.empty(), what + ": " + where);
}

// std::max keeps the old peak when compared with NaN, so NaN samples go unseen here; CheckFinite
// is what finds them.
double Peak(const Audio& audio)
{
    double peak = 0;
    for (const auto& channel : audio)
        for (float x : channel)
            peak = std::max(peak, double(std::fabs(x)));
    return peak;
}

// Compares only the channels and samples both have, so a difference in length does not show in the
// result.
double MaxDifference(const Audio& a, const Audio& b)
{
    double most = 0;
    for (size_t c = 0; c < a.size() && c < b.size(); ++c)
        for (size_t i = 0; i < a[c].size() && i < b[c].size(); ++i)
            most = std::max(most, double(std::fabs(a[c][i] - b[c][i])));
    return most;
}

bool Readable(const std::string& text)
{
    std::string lower;
    for (size_t i = 0; i < text.size();)
    {
        const auto c = uint8_t(text[i]);
        // The lead byte's high bits give the number of continuation bytes: 0xC3 >> 5 is 6, so one
        // follows. A stray continuation byte such as 0x80 matches no case and gives -1.
        int more = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
        if (more < 0 || c < 0x20 || c == 0x7f || i + size_t(more) >= text.size())
            return false;
        for (int k = 1; k <= more; ++k)
            if ((uint8_t(text[i + size_t(k)]) >> 6) != 2)
                return false;
        // Only the lead byte is kept, which is enough to search for ASCII words.
        lower += char(std::tolower(c));
        i += size_t(more) + 1;
    }
    return lower.find("nan") == std::string::npos && lower.find("inf") == std::string::npos;
}

int64_t ResidentBytes()
{
    malloc_trim(0);
    std::ifstream statm("/proc/self/statm");
    int64_t size = 0, resident = 0;
    statm >> size >> resident;
    // statm counts in pages: 1000 resident pages of 4096 bytes are 4096000 bytes.
    return resident * int64_t(sysconf(_SC_PAGESIZE));
}

int64_t HeapBytes()
{
    // Blocks malloc maps directly are counted in hblkhd, not in uordblks, so both are needed.
    const struct mallinfo2 info = mallinfo2();
    return int64_t(info.uordblks + info.hblkhd);
}

std::string Format(const char* pattern, ...)
{
    // Longer results are cut to 1023 characters.
    char text[1024];
    va_list args;
    va_start(args, pattern);
    std::vsnprintf(text, sizeof(text), pattern, args);
    va_end(args);
    return text;
}

double Seconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

void ThreadWaits::Enlist(const char* name)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_threads.emplace_back(name, pthread_self());
}

// done() is asked before the clock, so a condition that already holds returns even with a limit of
// 0. It runs on the waiting thread, without m_lock held.
void ThreadWaits::Await(const std::function<bool()>& done, double seconds, const char* what)
{
    const auto start = std::chrono::steady_clock::now();
    while (!done())
    {
        if (Seconds(start) < seconds)
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            continue;
        }
        std::string report = Format("hung: %s (over %.0f s)\n", what, seconds);
        {
            std::lock_guard<std::mutex> guard(m_lock);
            for (const auto& [name, thread] : m_threads)
                report += name + (pthread_equal(thread, pthread_self()) ? " (waiting):\n" : ":\n") +
                          MHeldCallTrace::StackOf(thread);
        }
        std::fputs(report.c_str(), stderr);
        std::fflush(stderr);
        // _exit runs no destructors or exit handlers, which could block on the stuck threads.
        _exit(kHungStatus);
    }
}

double ProcessCpuSeconds()
{
    timespec t{};
    // Sums the CPU time of all the process's threads: two threads busy for one second add two.
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}
} // namespace battery
