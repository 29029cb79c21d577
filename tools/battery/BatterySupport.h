#pragma once

// What the battery's cases share: opening instances with the process calls counted, test
// signals, a block driver, and the checks that end a case with a reason.

#include "MHostCounter.h"
#include "MPluginHost.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <pthread.h>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace battery
{
using Audio = std::vector<std::vector<float>>;

struct Context
{
    std::string library; // the library under test (a VST2 .so or a .vst3 bundle)
    std::string partner; // another library loaded beside it, or empty for a copy of it
    std::string work;    // a fresh folder for the case
    bool counting = false;
    // A sanitizer build: memory is not the plug-in's own (shadow memory, quarantine), and
    // everything runs several times slower; the memory bounds only report, and time bounds
    // stretch.
    bool sanitized = false;
    double TimeBound(double seconds) const { return sanitized ? 10 * seconds : seconds; }
    uint32_t seed = 63;
};

// Ends a case with its reason.
struct Failure : std::runtime_error
{
    using std::runtime_error::runtime_error;
};
void Check(bool condition, const std::string& reason);
// A case that cannot run here (a format without the interface it needs).
struct Skipped : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

// Opened, scanned and set up, its process calls counted (see Tally).
std::unique_ptr<MPluginHost> Open(const std::string& library, double rate = 48000, int32_t maxBlock = 512);
void CountProcessCalls(MPluginHost& host);

// What the counted process calls of this process did so far.
struct Tally
{
    int64_t calls = 0;
    MHostCounts counts;
};
Tally ReadTally();

// Keeps a library loaded while instances come and go, as a host keeps a plug-in it uses.
class LibraryHold
{
public:
    explicit LibraryHold(const std::string& library);
    ~LibraryHold();
    LibraryHold(const LibraryHold&) = delete;
    LibraryHold& operator=(const LibraryHold&) = delete;

private:
    void* m_handle = nullptr;
};
bool IsLoaded(const std::string& library);

// A bass line of saw notes (41 to 73 Hz) at about -10 dBFS, stereo.
Audio BassLine(double rate, double seconds);
Audio Silence(size_t frames);
// Processes in blocks whose sizes come from size(block index); automation(block index) gives
// the values sent with each block.
using BlockSizes = std::function<int32_t(int32_t)>;
using BlockAutomation = std::function<std::vector<MHostAutomation>(int32_t)>;
Audio Run(MPluginHost& host, const Audio& in, const BlockSizes& size, const BlockAutomation& automation = {});
Audio Run(MPluginHost& host, const Audio& in, int32_t block);

// The first non-finite sample, as a reason ("" when every sample is finite).
std::string NonFinite(const Audio& audio);
void CheckFinite(const Audio& audio, const std::string& what);
double Peak(const Audio& audio);
double MaxDifference(const Audio& a, const Audio& b);
// A text a host can show: valid UTF-8, no control characters, no "nan" or "inf".
bool Readable(const std::string& text);

// The process's resident memory and heap in use, in bytes (after giving free pages back).
int64_t ResidentBytes();
int64_t HeapBytes();

std::string Format(const char* pattern, ...) __attribute__((format(printf, 1, 2)));
double Seconds(std::chrono::steady_clock::time_point since);
// CPU seconds this process has used: a work bound that holds however busy the machine is.
double ProcessCpuSeconds();

// The threads of a case that wait for each other (a host's GUI thread, its worker). Every wait
// is bounded; one that runs out has hung: the stacks of every enlisted thread are written to
// standard error under a line "hung: <what>" and the case's process ends at once with
// kHungStatus (a hang cannot be unwound: the other thread is still stuck where it hangs).
constexpr int kHungStatus = 3;
class ThreadWaits
{
public:
    // The calling thread takes part, under the name.
    void Enlist(const char* name);
    // Returns once done() holds; asked about every millisecond for up to seconds.
    void Await(const std::function<bool()>& done, double seconds, const char* what);

private:
    std::mutex m_lock;
    std::vector<std::pair<std::string, pthread_t>> m_threads;
};

// Runs body(thread index) on count threads at once; the first failure is thrown here.
template <class Body> void OnThreads(int count, Body body)
{
    std::vector<std::thread> threads;
    std::vector<std::string> failures(static_cast<size_t>(count));
    for (int t = 0; t < count; ++t)
        threads.emplace_back([&, t] {
            try
            {
                body(t);
            }
            catch (const std::exception& e)
            {
                failures[size_t(t)] = e.what();
            }
        });
    for (auto& thread : threads)
        thread.join();
    for (int t = 0; t < count; ++t)
        Check(failures[size_t(t)].empty(), Format("thread %d: %s", t, failures[size_t(t)].c_str()));
}
} // namespace battery
