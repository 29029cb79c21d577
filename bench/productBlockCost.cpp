// What a block costs at the sizes live tracking and monitoring use: the whole chain through the
// dlopened libraries, one stereo instance at 48 kHz on noise, per instance-second of audio at 32,
// 64, 128, 256 and 1,024 frames, beside the single-band compressors a musician would pick instead
// (lsp's Compressor Stereo through VST2, ZamCompX2 through VST2 and VST3). The host answers what
// a plug-in asks per block as Ardour does (VST2: the time info and the process level on every
// call; VST3: a process context, a parameter-change list with one point per block, the first
// parameter's lane held at its value, and a list for output changes), and hands the blocks over
// at its pace with every cache swept between them (MHostPace, MSweep::Everything): in Ardour's
// export an instance's code and data come from memory at every block, and its fixed cost there
// is what this sweep gives, several times what a sweep of the level-2 cache alone gives. Only the
// process calls are timed, on the calling thread.
//
// Per subject: ms_<size> (process time per second of audio), fixed_us (the per-block fixed
// cost: the intercept of block time against frames, least squares over the sizes), and
// r128_1024 (the cost per second at 128 frames over that at 1,024). Ours against the median of
// the three peers in each round: ratio_128 (ms at 128), with its spread. Every measurement runs
// in a process of its own; a round measures each subject once, the figures are medians over the
// rounds.

#include "DebianPeers.h"
#include "HostPace.h"
#include "MPluginHost.h"
#include "ProcessFigures.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace
{
using thrumwell::bench::TrueMedian;

constexpr int32_t kSizes[] = {32, 64, 128, 256, 1024};
constexpr size_t kSizeCount = std::size(kSizes);
constexpr double kRate = 48000;

struct Subject
{
    const char* name;
    const char* path;
    bool vst3;
    bool ours;
};

const std::vector<Subject>& Subjects()
{
    static const std::vector<Subject> subjects{
        {"ours_vst2", THRUMWELL_PRODUCT_VST2, false, true},
        {"ours_vst3", THRUMWELL_PRODUCT_VST3, true, true},
        {"lsp", "/usr/lib/vst/lsp-plugins/compressor-stereo.so", false, false},
        {"zam_vst2", "/usr/lib/vst/ZamCompX2-vst.so", false, false},
        {"zam_vst3", "/usr/lib/vst3/ZamCompX2.vst3", true, false},
    };
    return subjects;
}

struct Sample
{
    double msPerSecond[kSizeCount] = {};
};

// Each size at the host's pace with every cache swept between blocks (MHostPace), in a process
// of its own: the median block of three times 0.25 s, after 0.25 s untimed, as ms per second.
bool Measure(const Subject& subject, Sample& out)
{
    return thrumwell::bench::MeasureInChild(out, [&](Sample& s) {
        std::unique_ptr<MPluginHost> host = subject.vst3 ? MMakeVST3Host() : MMakeVST2Host();
        host->audioOnCallingThread = true;
        std::string error;
        if (!host->Open(subject.path, error) || !host->Setup(kRate, 1024, 2))
            return false;
        const MHostPluginInfo info = host->Scan();
        // The lane: the first parameter (ours: Input), a point per block at the value it holds.
        std::vector<MHostAutomation> lane;
        if (subject.vst3 && !info.parameterIds.empty())
        {
            uint32_t id = info.parameterIds[0];
            for (size_t i = 0; i < info.parameterNames.size(); ++i)
                if (info.parameterNames[i] == "Input")
                    id = info.parameterIds[i];
            lane.push_back({id, 0, host->GetParameter(id)});
        }
        uint32_t noise = 12345;
        for (size_t k = 0; k < kSizeCount; ++k)
        {
            const size_t frames = size_t(kSizes[k]);
            std::vector<std::vector<float>> in(2, std::vector<float>(frames)), outs(2, std::vector<float>(frames));
            const auto fill = [&] {
                for (auto& channel : in)
                    for (float& x : channel)
                    {
                        noise = noise * 1664525u + 1013904223u;
                        x = float(int32_t(noise >> 8) - (1 << 23)) * (0.3f / float(1 << 23));
                    }
            };
            const auto block = [&] { host->Process(in, outs, {}, lane); };
            MHostPace pace(kSizes[k], MSweep::Everything, kRate);
            pace.Median(fill, block);
            std::vector<double> medians;
            for (int r = 0; r < 3; ++r)
                medians.push_back(pace.Median(fill, block));
            s.msPerSecond[k] = MedianOf(medians) * 1e-6 * kRate / double(frames);
        }
        host->Close();
        return true;
    });
}

// The per-block fixed cost in microseconds: the intercept of the block time against the frames.
double FixedMicroseconds(const Sample& s)
{
    double sx = 0, sy = 0, sxx = 0, sxy = 0;
    for (size_t k = 0; k < kSizeCount; ++k)
    {
        const double x = kSizes[k], y = s.msPerSecond[k] * 1000 * x / kRate;
        sx += x;
        sy += y;
        sxx += x * x;
        sxy += x * y;
    }
    const double n = double(kSizeCount);
    const double slope = (n * sxy - sx * sy) / (n * sxx - sx * sx);
    return (sy - slope * sx) / n;
}

size_t SizeIndex(int32_t size)
{
    for (size_t k = 0; k < kSizeCount; ++k)
        if (kSizes[k] == size)
            return k;
    return 0;
}

void ProductBlockCost(benchmark::State& state)
{
    constexpr int kRounds = 5;
    const auto& subjects = Subjects();
    std::vector<std::vector<Sample>> samples(subjects.size());
    std::vector<std::vector<double>> ratios(subjects.size());
    const size_t at128 = SizeIndex(128), at1024 = SizeIndex(1024);
    for (auto _ : state)
        for (int round = 0; round < kRounds; ++round)
        {
            std::vector<double> peers;
            std::vector<double> ours(subjects.size(), -1);
            for (size_t i = 0; i < subjects.size(); ++i)
            {
                Sample s;
                bool ok = false;
                for (int attempt = 0; attempt < 3 && !ok; ++attempt)
                    ok = Measure(subjects[i], s);
                if (!ok)
                {
                    state.SkipWithError((std::string(subjects[i].name) + " does not run (" + subjects[i].path +
                                         "): scripts/setup-deps installs the peers")
                                            .c_str());
                    return;
                }
                samples[i].push_back(s);
                if (subjects[i].ours)
                    ours[i] = s.msPerSecond[at128];
                else
                    peers.push_back(s.msPerSecond[at128]);
            }
            const double median = TrueMedian(peers);
            for (size_t i = 0; i < subjects.size(); ++i)
                if (subjects[i].ours)
                    ratios[i].push_back(ours[i] / median);
        }
    std::printf("\n%-10s", "ms/s");
    for (int32_t size : kSizes)
        std::printf(" %8d", size);
    std::printf(" %9s %9s\n", "fixed_us", "128/1024");
    std::vector<double> peerFixed;
    std::vector<double> peer128;
    for (size_t i = 0; i < subjects.size(); ++i)
    {
        Sample median;
        std::vector<double> fixed;
        for (size_t k = 0; k < kSizeCount; ++k)
        {
            std::vector<double> v;
            for (const Sample& s : samples[i])
                v.push_back(s.msPerSecond[k]);
            median.msPerSecond[k] = TrueMedian(v);
        }
        for (const Sample& s : samples[i])
            fixed.push_back(FixedMicroseconds(s));
        const double fixedUs = TrueMedian(fixed);
        const double steep = median.msPerSecond[at128] / median.msPerSecond[at1024];
        std::printf("%-10s", subjects[i].name);
        for (size_t k = 0; k < kSizeCount; ++k)
            std::printf(" %8.3f", median.msPerSecond[k]);
        std::printf(" %9.2f %9.2f\n", fixedUs, steep);
        const std::string name = subjects[i].name;
        state.counters[name + "_ms_128"] = median.msPerSecond[at128];
        state.counters[name + "_ms_1024"] = median.msPerSecond[at1024];
        state.counters[name + "_fixed_us"] = fixedUs;
        state.counters[name + "_r128_1024"] = steep;
        if (subjects[i].ours)
            ReportRatioSpread(state, ratios[i], name + "_ratio_128");
        else
        {
            peerFixed.push_back(fixedUs);
            peer128.push_back(median.msPerSecond[at128]);
        }
    }
    state.counters["peers_ms_128"] = TrueMedian(peer128);
    state.counters["peers_fixed_us"] = TrueMedian(peerFixed);
    ReportMachineLoad(state);
}
BENCHMARK(ProductBlockCost)
    ->Name("block cost per instance-second, 32 to 1,024 frames (anchors: lsp Compressor Stereo, ZamCompX2 VST2 "
           "and VST3)")
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
} // namespace
