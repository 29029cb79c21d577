// Reading audio files into float channels against libsndfile's sf_readf_float of the same
// file (into one interleaved float block), each with its own buffers, in one run:
//   WAVToFloat/<seconds>: 16-bit stereo WAV written here;
//   FileToFloat/<format>: 60 s of 48 kHz stereo music-like noise that sox writes as WAV and
//     AIFF at 16 and 24 bits, FLAC at 16 and 24 bits, and lame as MP3, each loaded by
//     extension (MAudioSample::LoadFile). Goal: every ratio at or below 1.

#include "AnchorRatio.h"

#include "audio/sample/MAudioSample.h"
#include "core/text/MString.h"

#include <benchmark/benchmark.h>
#include <sndfile.h>

#include <cstdint>
#include <iterator>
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

// The anchor: the whole file through sf_readf_float into one interleaved block.
void ReadWithLibsndfile(const std::string& path)
{
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    std::vector<float> interleaved(size_t(info.frames) * size_t(info.channels));
    sf_readf_float(file, interleaved.data(), info.frames);
    sf_close(file);
    benchmark::DoNotOptimize(interleaved[201]);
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
    const auto anchor = [&] { ReadWithLibsndfile(path); };
    for (auto _ : state)
        ours();
    ReportAnchorRatio(state, ours, anchor);
    state.SetBytesProcessed(state.iterations() * int64_t(state.range(0)) * 44100 * 4);
}

struct Format
{
    const char* name;
    const char* file;
    const char* sox; // output options
};
const Format kFormats[] = {
    {"WAV 16-bit", "s16.wav", "-b 16"},  {"WAV 24-bit", "s24.wav", "-b 24"},   {"AIFF 16-bit", "s16.aiff", "-b 16"},
    {"AIFF 24-bit", "s24.aiff", "-b 24"}, {"FLAC 16-bit", "s16.flac", "-b 16"}, {"FLAC 24-bit", "s24.flac", "-b 24"},
    {"MP3", "s.mp3", nullptr}, // lame from the 16-bit WAV (sox on Debian writes no MP3)
};

// The files in a folder of /tmp removed at exit; empty when sox cannot write them.
std::string MakeFiles()
{
    static std::string folder;
    if (!folder.empty())
        return folder;
    char name[] = "/tmp/thrumwell-bench-files-XXXXXX";
    if (!mkdtemp(name))
        return {};
    folder = name;
    std::atexit([] { std::system(("rm -rf '" + folder + "'").c_str()); });
    for (const Format& f : kFormats)
    {
        const std::string command =
            f.sox ? "sox -n -r 48000 -c 2 " + std::string(f.sox) + " '" + folder + "/" + f.file +
                        "' synth 60 pinknoise sine 55 vol 0.5 2>/dev/null"
                  : "lame --quiet -b 192 '" + folder + "/s16.wav' '" + folder + "/" + f.file + "'";
        if (std::system(command.c_str()) != 0)
            return folder = std::string();
    }
    return folder;
}

void FileToFloat(benchmark::State& state)
{
    const std::string folder = MakeFiles();
    if (folder.empty())
    {
        state.SkipWithError("sox could not write the files (scripts/setup-deps installs sox)");
        return;
    }
    const Format& format = kFormats[state.range(0)];
    state.SetLabel(format.name);
    const std::string path = folder + "/" + format.file;
    const MString name = MString::FromCString(path.c_str());
    MAudioSample sample;
    const auto ours = [&] {
        sample.LoadFile(name);
        benchmark::DoNotOptimize(sample.GetChannel(1)[100]);
    };
    const auto anchor = [&] { ReadWithLibsndfile(path); };
    for (auto _ : state)
        ours();
    ReportAnchorRatio(state, ours, anchor);
}

} // namespace

BENCHMARK(FileToFloat)->DenseRange(0, int(std::size(kFormats)) - 1)->Unit(benchmark::kMillisecond);
BENCHMARK(WAVToFloat)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond);
