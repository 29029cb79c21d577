// Memory-stream copies against memcpy, and the zlib stream against zlib called directly on
// the same data.

#include "storage/MCompressionStreams.h"
#include "storage/MMemoryStream.h"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <cstring>
#include <vector>
#include <zlib.h>

namespace
{

// Fills a buffer from a fixed seed, so a given size yields the same bytes in every benchmark and
// the stream and direct sides work on identical input.
std::vector<uint8_t> Payload(size_t size)
{
    std::vector<uint8_t> data(size);
    uint32_t state = 12345;
    for (size_t i = 0; i < size; ++i)
    {
        // The state advances for every byte, even where a letter is stored, so the noise at an
        // index depends on that index alone; unsigned overflow simply wraps. In each run of 64
        // bytes the first 48 are letters and the last 16 are noise. For i = 64, 64 / 7 = 9 gives
        // 'j'; for i = 50 the top byte of state is taken.
        state = state * 1103515245u + 12345u;
        // Compressible: mostly text-like bytes with some noise.
        data[i] = (i % 64 < 48) ? uint8_t('a' + (i / 7) % 26) : uint8_t(state >> 24);
    }
    return data;
}

void MemoryStreamCopy(benchmark::State& state)
{
    const std::vector<uint8_t> data = Payload(size_t(state.range(0)));
    std::vector<uint8_t> out(data.size());
    for (auto _ : state)
    {
        // Built inside the loop so that its allocation and release are timed, as malloc and free
        // are in MemcpyCopy.
        MMemoryStream stream;
        stream.Write(data.data(), int64_t(data.size()));
        // Back to the start, so that the read returns the bytes just written.
        stream.Seek(0, MStream::FromStart);
        stream.Read(out.data(), int64_t(out.size()));
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}

void MemcpyCopy(benchmark::State& state)
{
    const std::vector<uint8_t> data = Payload(size_t(state.range(0)));
    std::vector<uint8_t> out(data.size());
    for (auto _ : state)
    {
        // The same work as the stream: copy into a fresh block, then out of it.
        uint8_t* block = static_cast<uint8_t*>(std::malloc(data.size()));
        std::memcpy(block, data.data(), data.size());
        std::memcpy(out.data(), block, data.size());
        std::free(block);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}

void ZlibStreamCompress(benchmark::State& state)
{
    const std::vector<uint8_t> data = Payload(size_t(state.range(0)));
    for (auto _ : state)
    {
        MMemoryStream packed;
        MZlibStream zlib;
        zlib.Attach(&packed, true, 100);
        zlib.Write(data.data(), int64_t(data.size()));
        // Deflate may hold data back until its stream is finished, so this must come before Detach
        // and before the packed data is looked at.
        zlib.Finish();
        zlib.Detach();
        benchmark::DoNotOptimize(packed.GetData());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}

void ZlibDirectCompress(benchmark::State& state)
{
    const std::vector<uint8_t> data = Payload(size_t(state.range(0)));
    // compressBound is zlib's worst case for this input size, so the output always fits.
    std::vector<uint8_t> out(compressBound(uLong(data.size())));
    for (auto _ : state)
    {
        // compress2 reads the capacity from size and overwrites it with the packed length, so it
        // is set again for each pass.
        uLongf size = uLongf(out.size());
        compress2(out.data(), &size, data.data(), uLong(data.size()), 9);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}

void ZlibStreamDecompress(benchmark::State& state)
{
    const std::vector<uint8_t> data = Payload(size_t(state.range(0)));
    std::vector<uint8_t> packed(compressBound(uLong(data.size())));
    uLongf packedSize = uLongf(packed.size());
    // Packed once, outside the timing. Afterwards packedSize holds the real length, no longer the
    // capacity.
    compress2(packed.data(), &packedSize, data.data(), uLong(data.size()), 9);
    std::vector<uint8_t> out(data.size());
    for (auto _ : state)
    {
        MMemoryStream source;
        // Only the packedSize bytes that were produced are attached; the rest of the buffer is
        // unused capacity.
        source.Attach(packed.data(), int64_t(packedSize));
        MZlibStream zlib;
        zlib.Attach(&source, false, 100);
        zlib.Read(out.data(), int64_t(out.size()));
        benchmark::DoNotOptimize(out.data());
    }
    // Counts unpacked bytes, so the rate compares directly with the compression benchmarks.
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}

void ZlibDirectDecompress(benchmark::State& state)
{
    const std::vector<uint8_t> data = Payload(size_t(state.range(0)));
    std::vector<uint8_t> packed(compressBound(uLong(data.size())));
    uLongf packedSize = uLongf(packed.size());
    compress2(packed.data(), &packedSize, data.data(), uLong(data.size()), 9);
    std::vector<uint8_t> out(data.size());
    for (auto _ : state)
    {
        // In and out again: uncompress needs the full capacity here on every pass.
        uLongf size = uLongf(out.size());
        uncompress(out.data(), &size, packed.data(), packedSize);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}

} // namespace

BENCHMARK(MemoryStreamCopy)->Arg(4096)->Arg(1 << 20);
BENCHMARK(MemcpyCopy)->Arg(4096)->Arg(1 << 20);
BENCHMARK(ZlibStreamCompress)->Arg(1 << 20);
BENCHMARK(ZlibDirectCompress)->Arg(1 << 20);
BENCHMARK(ZlibStreamDecompress)->Arg(1 << 20);
BENCHMARK(ZlibDirectDecompress)->Arg(1 << 20);
