// Reading a 16-bit stereo WAV file into float channels against libsndfile's sf_readf_float of
// the same file (into one interleaved float block), each with its own buffers, in one run.

#include "AnchorRatio.h"

#include "audio/sample/MAudioSample.h"
#include "core/text/MString.h"

#include <benchmark/benchmark.h>
#include <sndfile.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{

// A WAV file of `seconds` of 44.1 kHz 16-bit stereo noise in /tmp, removed at exit.
std::string MakeWAV(int seconds)
{
    static std::string path;
    char name[] = "/tmp/thrumwell-bench-audio-XXXXXX";
    const int fd = mkstemp(name);
    if (fd < 0)
        std::abort();
    close(fd);
    path = name;
    std::atexit([] { std::remove(path.c_str()); });
    const uint32_t frames = uint32_t(seconds) * 44100, bytes = frames * 4;
    std::vector<int16_t> data(size_t(frames) * 2);
    std::mt19937 rng(5);
    for (int16_t& v : data)
        v = int16_t(rng());
    FILE* file = std::fopen(name, "wb");
    const uint32_t header[] = {0x46464952u, 36 + bytes, 0x45564157u, 0x20746d66u, 16, 0x00020001u, 44100,
                               44100 * 4,   0x00100004u, 0x61746164u, bytes};
    std::fwrite(header, sizeof header, 1, file);
    std::fwrite(data.data(), 2, data.size(), file);
    std::fclose(file);
    return path;
}

void WAVToFloat(benchmark::State& state)
{
    const std::string path = MakeWAV(int(state.range(0)));
    const MString name = MString::FromCString(path.c_str());
    MAudioSample sample;
    const auto ours = [&] {
        sample.LoadWAVFile(name);
        benchmark::DoNotOptimize(sample.GetChannel(1)[100]);
    };
    const auto anchor = [&] {
        SF_INFO info{};
        SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
        std::vector<float> interleaved(size_t(info.frames) * size_t(info.channels));
        sf_readf_float(file, interleaved.data(), info.frames);
        sf_close(file);
        benchmark::DoNotOptimize(interleaved[201]);
    };
    for (auto _ : state)
        ours();
    ReportAnchorRatio(state, ours, anchor);
    state.SetBytesProcessed(state.iterations() * int64_t(state.range(0)) * 44100 * 4);
}

} // namespace

BENCHMARK(WAVToFloat)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond);
