// What a host pays to load a project with the plug-in on many tracks: the first instance in a
// fresh process (dlopen of the library included) and each further instance (made and set up
// at 48 kHz stereo, 512 frames) and each closed again, in time and in resident memory, against Debian's four
// peer equalizers through the same host, each in its default state (DebianPeers.h: DPF 3BandEQ, lsp
// para-equalizer x16, IEM MultiEQ through VST2, ZamEQ2 through VST3). Every measurement runs in a process of
// its own (fork), so the first instance is really the first. A round measures ours and each peer once; a
// ratio is ours / the median of the four peers in the same round, reported as the median over the rounds with
// its spread (_min, _max); the figures are medians over the rounds. The first instance's time is also split:
// load_ms is the dlopen alone (as a host makes it, inside the first instance's time), and first_excess_ms is
// what the first instance costs beyond a further one (the load and everything done once per process). A
// further instance is the floor of a first one: no work on loading can take the first below it. Beside them,
// the floor our further instance's resident memory sets on its time: the first writes to that many fresh
// pages, without any other work. playing_MB is a further instance's memory once every instance has
// played some blocks: pages that only a block writes count there.

#include "DebianPeers.h"
#include "MPluginHost.h"
#include "ProcessFigures.h"

#include <benchmark/benchmark.h>

#include <dlfcn.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace
{
using thrumwell::bench::Median;
using thrumwell::bench::ResidentKb;
struct Sample
{
    double firstMs = 0, furtherMs = 0, firstKb = 0, furtherKb = 0, closeMs = 0, loadMs = 0;
    double playingKb = 0; // a further instance's resident memory once every instance has played
};

// Blocks each instance plays before playing_MB is read: what an instance keeps resident in a
// running project, where pages that only a block writes count too.
constexpr int kPlayedBlocks = 50;

// Four further instances after the first; their mean is the further instance's cost.
constexpr int kFurther = 4;

// The product's bundle copied once into a temporary folder, removed again at exit; empty when
// the copy fails.
const std::string& InstalledProduct()
{
    struct Installed
    {
        std::filesystem::path folder;
        std::string bundle;
        // Only the process that made the copy removes it: a measuring child that leaves
        // through exit() (a peer's X library does when its display connection breaks) runs
        // the static destructors too.
        pid_t owner = getpid();
        Installed()
        {
            char pattern[] = "/tmp/thrumwell-instances-XXXXXX";
            if (!mkdtemp(pattern))
                return;
            folder = pattern;
            const std::filesystem::path source(THRUMWELL_PRODUCT_VST3);
            std::error_code error;
            std::filesystem::copy(source, folder / source.filename(),
                                  std::filesystem::copy_options::recursive, error);
            if (!error)
                bundle = (folder / source.filename()).string();
        }
        ~Installed()
        {
            std::error_code error;
            if (!folder.empty() && getpid() == owner)
                std::filesystem::remove_all(folder, error);
        }
    };
    static const Installed installed;
    return installed.bundle;
}

bool Measure(const std::string& path, bool vst3, Sample& out)
{
    return thrumwell::bench::MeasureInChild(out, [&](Sample& s) {
        using Clock = std::chrono::steady_clock;
        const auto make = [&] { return vst3 ? MMakeVST3Host() : MMakeVST2Host(); };
        std::vector<std::unique_ptr<MPluginHost>> hosts;
        const double rss0 = ResidentKb();
        auto t0 = Clock::now();
        // The host's own dlopen then finds the library loaded.
        void* library = dlopen(MPluginBinaryPath(path).c_str(), RTLD_NOW | RTLD_LOCAL);
        s.loadMs = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
        std::string error;
        hosts.push_back(make());
        bool ok = hosts.back()->Open(path, error) && hosts.back()->Setup(48000, 512, 2);
        auto t1 = Clock::now();
        const double rss1 = ResidentKb();
        for (int i = 0; ok && i < kFurther; ++i)
        {
            hosts.push_back(make());
            ok = hosts.back()->Open(path, error) && hosts.back()->Setup(48000, 512, 2);
        }
        auto t2 = Clock::now();
        const double rss2 = ResidentKb();
        s.firstMs = std::chrono::duration<double, std::milli>(t1 - t0).count();
        s.furtherMs = std::chrono::duration<double, std::milli>(t2 - t1).count() / kFurther;
        s.firstKb = rss1 - rss0;
        s.furtherKb = (rss2 - rss1) / kFurther;
        // Every instance plays a noise-like stereo signal, as in a running project, on the
        // calling thread (a host's one audio thread, not a thread of each instance's own): the
        // first instance alone first, so that only the further instances' playing is counted.
        std::vector<std::vector<float>> in(2, std::vector<float>(512)), out(2, std::vector<float>(512));
        const auto play = [&](size_t from, size_t to) {
            for (int b = 0; b < kPlayedBlocks; ++b)
            {
                for (size_t c = 0; c < 2; ++c)
                    for (size_t k = 0; k < 512; ++k)
                        in[c][k] = float((((size_t(b) * 512 + k) * 2654435761u + c * 40503u) >> 9) % 1000) /
                                       4000.0f -
                                   0.125f;
                for (size_t i = from; i < to; ++i)
                    hosts[i]->Process(in, out, {}, {});
            }
        };
        for (auto& host : hosts)
            host->audioOnCallingThread = true;
        if (ok)
            play(0, 1);
        const double rssPlayed = ResidentKb();
        if (ok)
            play(1, hosts.size());
        s.playingKb = (rss2 - rss1 + ResidentKb() - rssPlayed) / kFurther;
        // Closing a project: the further instances go, newest first; the first stays, so the
        // library is not unloaded inside the measurement.
        auto t3 = Clock::now();
        for (int i = 0; ok && i < kFurther; ++i)
        {
            hosts.back()->Close();
            hosts.pop_back();
        }
        s.closeMs = std::chrono::duration<double, std::milli>(Clock::now() - t3).count() / kFurther;
        hosts.clear();
        if (library)
            dlclose(library);
        return ok && library;
    });
}

// The resident memory of 16 and 32 instances that have played, in one fresh process.
struct ManySample
{
    double kb16 = 0, kb32 = 0;
};

bool MeasureMany(const std::string& path, bool vst3, ManySample& out)
{
    return thrumwell::bench::MeasureInChild(out, [&](ManySample& s) {
        std::vector<std::unique_ptr<MPluginHost>> hosts;
        const double rss0 = ResidentKb();
        std::vector<std::vector<float>> in(2, std::vector<float>(512)), outs(2, std::vector<float>(512));
        for (size_t c = 0; c < 2; ++c)
            for (size_t k = 0; k < 512; ++k)
                in[c][k] = float(((k * 2654435761u + c * 40503u) >> 9) % 1000) / 4000.0f - 0.125f;
        const auto grow = [&](size_t count) {
            std::string error;
            while (hosts.size() < count)
            {
                hosts.push_back(vst3 ? MMakeVST3Host() : MMakeVST2Host());
                hosts.back()->audioOnCallingThread = true;
                if (!hosts.back()->Open(path, error) || !hosts.back()->Setup(48000, 512, 2))
                    return false;
            }
            for (int b = 0; b < kPlayedBlocks; ++b)
                for (auto& host : hosts)
                    host->Process(in, outs, {}, {});
            return true;
        };
        bool ok = grow(16);
        s.kb16 = ResidentKb() - rss0;
        ok = ok && grow(32);
        s.kb32 = ResidentKb() - rss0;
        for (auto& host : hosts)
            host->Close();
        return ok;
    });
}

// The floor the memory of a further instance sets: first writes to as many fresh pages as it
// keeps resident, in a process of its own, without any of the instance's work.
struct TouchSample
{
    double ms = 0;
};

bool MeasureFirstTouch(double kb, double& ms)
{
    std::vector<double> runs;
    for (int run = 0; run < 7; ++run)
    {
        TouchSample s;
        const bool ok = thrumwell::bench::MeasureInChild(s, [&](TouchSample& out) {
            const size_t bytes = size_t(kb * 1024);
            const size_t page = size_t(sysconf(_SC_PAGESIZE));
            void* block = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
            if (block == MAP_FAILED)
                return false;
            volatile char* bytesOf = static_cast<char*>(block);
            const auto t0 = std::chrono::steady_clock::now();
            for (size_t at = 0; at < bytes; at += page)
                bytesOf[at] = 1;
            out.ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
            munmap(block, bytes);
            return true;
        });
        if (!ok)
            return false;
        runs.push_back(s.ms);
    }
    ms = Median(runs);
    return true;
}

void ProductInstances(benchmark::State& state)
{
    using thrumwell::bench::DebianPeers;
    using thrumwell::bench::RoundFigure;
    constexpr int kRounds = 7;
    // Each figure of a sample, with the name it is reported under and its scale.
    struct Field
    {
        const char* name;
        double (*of)(const Sample&);
        double scale;
    };
    const Field fields[] = {
        {"first_ms", [](const Sample& s) { return s.firstMs; }, 1},
        {"further_ms", [](const Sample& s) { return s.furtherMs; }, 1},
        {"first_MB", [](const Sample& s) { return s.firstKb; }, 1.0 / 1024},
        {"further_MB", [](const Sample& s) { return s.furtherKb; }, 1.0 / 1024},
        {"close_ms", [](const Sample& s) { return s.closeMs; }, 1},
        // A further instance once it has played: set-up and the pages its blocks write.
        {"playing_MB", [](const Sample& s) { return s.playingKb; }, 1.0 / 1024},
        {"load_ms", [](const Sample& s) { return s.loadMs; }, 1},
        {"first_excess_ms", [](const Sample& s) { return s.firstMs - s.furtherMs; }, 1},
    };
    constexpr size_t kFields = std::size(fields);
    RoundFigure figures[kFields];
    std::vector<double> oursFurtherKb;
    int retries = 0;
    for (auto _ : state)
        for (int round = 0; round < kRounds; ++round)
        {
            Sample ours;
            if (InstalledProduct().empty() || !Measure(InstalledProduct(), true, ours))
            {
                state.SkipWithError("the product's VST3 bundle does not load");
                return;
            }
            std::vector<Sample> peers;
            for (const auto& peer : DebianPeers())
            {
                Sample& s = peers.emplace_back();
                if (!MeasurePeer(
                        state, peer, [&](const char* path, bool vst3) { return Measure(path, vst3, s); },
                        retries))
                    return;
            }
            for (size_t f = 0; f < kFields; ++f)
            {
                std::vector<double> values;
                for (const Sample& p : peers)
                    values.push_back(fields[f].of(p));
                figures[f].Add(fields[f].of(ours), values);
            }
            oursFurtherKb.push_back(ours.furtherKb);
        }
    for (size_t f = 0; f < kFields; ++f)
        figures[f].Report(state, fields[f].name, fields[f].scale);
    state.counters["peer_retries"] = retries;
    // What first writes to further_MB of fresh pages cost alone, and that floor against the
    // peers' whole further instance.
    double touchMs = 0;
    if (!MeasureFirstTouch(Median(oursFurtherKb), touchMs))
    {
        state.SkipWithError("no fresh pages for the first-touch floor");
        return;
    }
    state.counters["further_touch_ms"] = touchMs;
    state.counters["touch_ratio"] = touchMs / thrumwell::bench::TrueMedian(figures[1].peers);
}
BENCHMARK(ProductInstances)->Iterations(1)->Unit(benchmark::kSecond);

void ProductInstancesInOneProcess(benchmark::State& state)
{
    using thrumwell::bench::DebianPeers;
    using thrumwell::bench::RoundFigure;
    constexpr int kRounds = 5;
    RoundFigure figure16, figure32;
    int retries = 0;
    for (auto _ : state)
        for (int round = 0; round < kRounds; ++round)
        {
            ManySample ours;
            if (InstalledProduct().empty() || !MeasureMany(InstalledProduct(), true, ours))
            {
                state.SkipWithError("the product's VST3 bundle does not load");
                return;
            }
            std::vector<ManySample> peers;
            for (const auto& peer : DebianPeers())
            {
                ManySample& s = peers.emplace_back();
                if (!MeasurePeer(
                        state, peer, [&](const char* path, bool vst3) { return MeasureMany(path, vst3, s); },
                        retries))
                    return;
            }
            std::vector<double> peers16, peers32;
            for (const ManySample& p : peers)
            {
                peers16.push_back(p.kb16);
                peers32.push_back(p.kb32);
            }
            figure16.Add(ours.kb16, peers16);
            figure32.Add(ours.kb32, peers32);
        }
    figure16.Report(state, "instances16_MB", 1.0 / 1024);
    figure32.Report(state, "instances32_MB", 1.0 / 1024);
    state.counters["peer_retries"] = retries;
}
BENCHMARK(ProductInstancesInOneProcess)->Iterations(1)->Unit(benchmark::kSecond);
} // namespace
