// Reading audio files into float channels against libsndfile's sf_readf_float of the same
// file (into one interleaved float block), each with its own buffers, in one run:
//   WAVToFloat/<seconds>: 16-bit stereo WAV written here;
//   FileToFloat/<format>/<rate>: 60 s of 44.1 and 48 kHz stereo music-like noise that sox writes
//     as WAV and AIFF at 16 and 24 bits, FLAC at 16 and 24 bits, and lame as MP3 (192 kbit/s),
//     each loaded by extension (MAudioSample::LoadFile). Goal: every ratio at or below 1.
//   MP3DecoderFloor/<format>/<rate>: both MP3 readers against libmpg123 alone on the same file.
// Both readers read the same file, in the page cache after the first call, into new memory.
// libsndfile gives interleaved floats (it has no other layout); ours gives one block per channel.

#include "AnchorRatio.h"

#include "audio/sample/MAudioSample.h"
#include "core/text/MString.h"

#include <benchmark/benchmark.h>
#include <mpg123.h>
#include <sndfile.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <memory>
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
    const uint32_t header[] = {0x46464952u, 36 + bytes, 0x45564157u, 0x20746d66u, 16,   0x00020001u,
                               44100,       44100 * 4,  0x00100004u, 0x61746164u, bytes};
    std::fwrite(header, sizeof header, 1, file);
    std::fwrite(data.data(), 2, data.size(), file);
    std::fclose(file);
    return path;
}

// The anchor in its best way for a whole file: one sf_readf_float call into one interleaved float
// block, new memory each time (as ours makes a new sample) and not zero-filled first.
void ReadWithLibsndfile(const std::string& path)
{
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    std::unique_ptr<float[]> interleaved(new float[size_t(info.frames) * size_t(info.channels)]);
    sf_readf_float(file, interleaved.get(), info.frames);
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
    {"WAV 16-bit", "s16.wav", "-b 16"},
    {"WAV 24-bit", "s24.wav", "-b 24"},
    {"AIFF 16-bit", "s16.aiff", "-b 16"},
    {"AIFF 24-bit", "s24.aiff", "-b 24"},
    {"FLAC 16-bit", "s16.flac", "-b 16"},
    {"FLAC 24-bit", "s24.flac", "-b 24"},
    {"MP3", "s.mp3", nullptr}, // lame from the 16-bit WAV (sox on Debian writes no MP3)
};
constexpr int kMP3 = int(std::size(kFormats)) - 1;
const int kRates[] = {44100, 48000};

// The files at both rates in a folder of /tmp removed at exit; empty when sox cannot write them.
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
    for (const int rate : kRates)
    {
        const std::string at = folder + "/" + std::to_string(rate) + "-";
        for (const Format& f : kFormats)
        {
            const std::string command =
                f.sox ? "sox -n -r " + std::to_string(rate) + " -c 2 " + std::string(f.sox) + " '" + at +
                            f.file + "' synth 60 pinknoise sine 55 vol 0.5 2>/dev/null"
                      : "lame --quiet -b 192 '" + at + "s16.wav' '" + at + f.file + "'";
            if (std::system(command.c_str()) != 0)
                return folder = std::string();
        }
    }
    return folder;
}

// The path of format f at rate, or empty (the benchmark then fails) when the files are missing.
std::string FilePath(benchmark::State& state)
{
    const std::string folder = MakeFiles();
    if (folder.empty())
    {
        state.SkipWithError("sox could not write the files (scripts/setup-deps installs sox)");
        return {};
    }
    const Format& format = kFormats[state.range(0)];
    state.SetLabel(std::string(format.name) + " " + std::to_string(state.range(1)) + " Hz");
    return folder + "/" + std::to_string(state.range(1)) + "-" + format.file;
}

// Ours: the file loaded by its extension into a sample.
struct LoadByExtension
{
    explicit LoadByExtension(const std::string& path) : name(MString::FromCString(path.c_str())) {}
    void operator()()
    {
        sample.LoadFile(name);
        benchmark::DoNotOptimize(sample.GetChannel(1)[100]);
    }
    MString name;
    MAudioSample sample;
};

void FileToFloat(benchmark::State& state)
{
    const std::string path = FilePath(state);
    if (path.empty())
        return;
    LoadByExtension load(path);
    const auto ours = [&] { load(); };
    const auto anchor = [&] { ReadWithLibsndfile(path); };
    for (auto _ : state)
        ours();
    ReportAnchorRatio(state, ours, anchor);
}

// The floor under both MP3 readers: libmpg123 decoding the file, held in memory, to float frames
// in its own buffer, with nothing done with them. "ratio" is ours over it, "anchor_ratio"
// libsndfile's (each call takes tens of milliseconds: one call per batch).
void MP3DecoderFloor(benchmark::State& state)
{
    const std::string path = FilePath(state);
    if (path.empty())
        return;
    std::vector<unsigned char> bytes;
    if (FILE* file = std::fopen(path.c_str(), "rb"))
    {
        unsigned char piece[65536];
        for (size_t got; (got = std::fread(piece, 1, sizeof piece, file)) > 0;)
            bytes.insert(bytes.end(), piece, piece + got);
        std::fclose(file);
    }
    const auto floor = [&] {
        mpg123_handle* handle = mpg123_new(nullptr, nullptr);
        mpg123_param(handle, MPG123_ADD_FLAGS, MPG123_QUIET | MPG123_FORCE_FLOAT, 0.0);
        mpg123_open_feed(handle);
        mpg123_feed(handle, bytes.data(), bytes.size());
        off_t frame = 0;
        unsigned char* audio = nullptr;
        size_t got = 0, total = 0;
        for (int result = MPG123_OK; result == MPG123_OK || result == MPG123_NEW_FORMAT;)
        {
            result = mpg123_decode_frame(handle, &frame, &audio, &got);
            total += got;
        }
        mpg123_delete(handle);
        benchmark::DoNotOptimize(total);
    };
    LoadByExtension ours(path);
    const auto anchor = [&] { ReadWithLibsndfile(path); };
    for (auto _ : state)
        floor();
    // The three in turn, as ReportAnchorRatio times two.
    std::vector<double> floorTimes, oursTimes, anchorTimes;
    for (int round = 0; round < 21; ++round)
    {
        floorTimes.push_back(TimeBatch(floor, 1));
        oursTimes.push_back(TimeBatch(ours, 1));
        anchorTimes.push_back(TimeBatch(anchor, 1));
    }
    const double floorMedian = MedianOf(floorTimes);
    state.counters["floor_ns"] = floorMedian;
    state.counters["ours_ns"] = MedianOf(oursTimes);
    state.counters["anchor_ns"] = MedianOf(anchorTimes);
    state.counters["ratio"] = MedianOf(oursTimes) / floorMedian;
    state.counters["anchor_ratio"] = MedianOf(anchorTimes) / floorMedian;
}

} // namespace

BENCHMARK(FileToFloat)
    ->ArgsProduct({benchmark::CreateDenseRange(0, kMP3, 1), {kRates[0], kRates[1]}})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(MP3DecoderFloor)->Args({kMP3, kRates[0]})->Args({kMP3, kRates[1]})->Unit(benchmark::kMillisecond);
BENCHMARK(WAVToFloat)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond);
