// Digest and packing costs: MD5 against the system's md5sum on the same file, and writing a
// large resource library (compressed on the worker pool) against zlib called directly on one
// thread at the same level. pigz is used for the comparison when it is installed.

#include "core/streams/MMemoryStream.h"
#include "core/text/MString.h"
#include "storage/resources/MLargeResourceLibrary.h"
#include "storage/streams/MFileStream.h"
#include "storage/streams/MHashStream.h"

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
// 64 << 20 is 67,108,864 bytes: the length of big.bin and of the buffer in BM_MD5, so the
// in-memory, stream and tool figures are rates over the same amount of data.
constexpr size_t kFileSize = 64 << 20;

// Equal seed and length give equal bytes, and BM_ZlibDirect relies on that to rebuild in memory
// the files that Folder writes.
std::string Pseudo(uint32_t seed, size_t length)
{
    std::string out(length, '\0');
    for (size_t i = 0; i < length; ++i)
    {
        // The unsigned arithmetic wraps modulo 2^32, which the sequence relies on. Seed 1 becomes
        // 1015568748; its top eight bits are 60, and 60 % 20 is 0, so the first letter is 'a'.
        seed = seed * 1664525u + 1013904223u;
        out[i] = char('a' + ((seed >> 24) % 20)); // text-like, compressible
    }
    return out;
}

// The static makes the directory and its 201 files on the first call and hands back the same path
// afterwards. The benchmarks call it before their timed loops, so writing the files stays out of
// the figures.
const std::string& Folder()
{
    static const std::string folder = [] {
        char pattern[] = "/tmp/thrumwell-bench-XXXXXX";
        std::string path = mkdtemp(pattern);
        std::string big = Pseudo(1, kFileSize);
        FILE* f = std::fopen((path + "/big.bin").c_str(), "wb");
        std::fwrite(big.data(), 1, big.size(), f);
        std::fclose(f);
        for (int i = 0; i < 200; ++i)
        {
            // Seeds run from 2 to 201, so no file shares its seed with another or with big.bin.
            // Each is 65,536 bytes, 13,107,200 in total, the amount the packing benchmarks count
            // per iteration.
            std::string bytes = Pseudo(uint32_t(i + 2), 64 << 10);
            f = std::fopen((path + "/p" + std::to_string(i)).c_str(), "wb");
            std::fwrite(bytes.data(), 1, bytes.size(), f);
            std::fclose(f);
        }
        return path;
    }();
    return folder;
}

void BM_MD5(benchmark::State& state)
{
    const std::string data = Pseudo(1, kFileSize);
    for (auto _ : state)
    {
        MMD5Stream md5;
        md5.Write(data.data(), int64_t(data.size()));
        md5.Finish();
        uint8_t digest[16];
        md5.GetDigest(digest);
        benchmark::DoNotOptimize(digest);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kFileSize));
}
BENCHMARK(BM_MD5)->Unit(benchmark::kMillisecond);

// The file read through our file stream and hashed, as md5sum does with the same file.
void BM_MD5File(benchmark::State& state)
{
    const std::string path = Folder() + "/big.bin";
    std::vector<char> piece(65536);
    for (auto _ : state)
    {
        MFileStream file(MString::FromCString(path.c_str()), MFileStream::OpenRead);
        MMD5Stream md5;
        for (;;)
        {
            const int64_t got = file.Read(piece.data(), int64_t(piece.size()));
            if (got > 0)
                md5.Write(piece.data(), got);
            // Anything less than a full piece ends the loop. big.bin is exactly 1024 full pieces,
            // so it takes a 1025th read, which gets nothing, to stop.
            if (got < int64_t(piece.size()))
                break;
        }
        md5.Finish();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kFileSize));
}
BENCHMARK(BM_MD5File)->Unit(benchmark::kMillisecond);

void BM_Md5sumTool(benchmark::State& state)
{
    const std::string command = "md5sum " + Folder() + "/big.bin > /dev/null";
    for (auto _ : state)
        if (std::system(command.c_str()) != 0)
            state.SkipWithError("md5sum failed");
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kFileSize));
}
// md5sum runs in a child process whose processor time is not charged to this one, so the rate has
// to come from wall-clock time.
BENCHMARK(BM_Md5sumTool)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LargeLibraryWrite(benchmark::State& state)
{
    const uint32_t flags = uint32_t(state.range(0));
    MXMLItem tree(MString("PresetBackup"));
    for (int i = 0; i < 200; ++i)
        tree.AddSubItem("file")->SetAttributeText(MXMLKey(MString("path")),
                                                  MString::FromCString(("p" + std::to_string(i)).c_str()));
    MString base = MString::FromCString(Folder().c_str());
    MLargeResourceLibrary::FileSourceProvider provider;
    for (auto _ : state)
    {
        MMemoryStream out;
        MLargeResourceLibrary::Write(&base, &tree, out, provider, flags);
        benchmark::DoNotOptimize(out.GetSize());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * 200 * (64 << 10));
}
BENCHMARK(BM_LargeLibraryWrite)->Arg(0x01)->Arg(0x09)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same files through zlib at level 9 on one thread.
void BM_ZlibDirect(benchmark::State& state)
{
    std::vector<std::string> files;
    for (int i = 0; i < 200; ++i)
        files.push_back(Pseudo(uint32_t(i + 2), 64 << 10));
    std::string out(compressBound(64 << 10), '\0');
    for (auto _ : state)
        for (const std::string& f : files)
        {
            // compress2 reads the buffer's capacity from size and overwrites it with the
            // compressed length, so it must be reset for each file; otherwise the second file
            // would be given only the first one's compressed length as room.
            uLongf size = uLongf(out.size());
            compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(f.data()),
                      uLong(f.size()), 9);
            benchmark::DoNotOptimize(size);
        }
    state.SetBytesProcessed(int64_t(state.iterations()) * 200 * (64 << 10));
}
BENCHMARK(BM_ZlibDirect)->Unit(benchmark::kMillisecond);

void BM_PigzTool(benchmark::State& state)
{
    if (std::system("command -v pigz > /dev/null 2>&1") != 0)
    {
        state.SkipWithError("pigz is not installed");
        return;
    }
    // The pattern p* matches p0 to p199 and leaves out big.bin. pigz sees them as one joined
    // stream, whereas BM_ZlibDirect compresses each file separately.
    const std::string command = "cat " + Folder() + "/p* | pigz -9 > /dev/null";
    for (auto _ : state)
        std::system(command.c_str());
    state.SetBytesProcessed(int64_t(state.iterations()) * 200 * (64 << 10));
}
BENCHMARK(BM_PigzTool)->Unit(benchmark::kMillisecond)->UseRealTime();
} // namespace

BENCHMARK_MAIN();
