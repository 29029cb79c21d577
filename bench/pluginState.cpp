// Saving and loading the state chunk of a large instance (thousands of parameters) against
// zlib alone deflating (level 9, as the chunk does) and inflating the same tree bytes. The
// counter "ratio" is chunk save+load / zlib; the target is within 1.3.

#include "AnchorRatio.h"

#include "core/memory/MBuffer.h"
#include "core/streams/MMemoryStream.h"
#include "params/kinds/MParameterKinds.h"
#include "plugin/MAudioPlugin.h"
#include "plugin/MAudioPluginInterface.h"
#include "storage/settings/MXMLItem.h"

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

namespace
{
class LargePlugin : public MAudioPlugin
{
public:
    explicit LargePlugin(int32_t count)
        : MAudioPlugin(MInstanceDescriptor{nullptr, "MBenchState", ""}), params(size_t(count))
    {
        for (int32_t i = 0; i < count; ++i)
        {
            const std::string id = "p" + std::to_string(i);
            params[size_t(i)].SetupReal(this,
                                        MString::FromCString(("Parameter " + std::to_string(i)).c_str()),
                                        MString::FromCString(id.c_str()), MString());
            params[size_t(i)].SetNumber(double(i % 97) / 97.0 + 0.001);
        }
        options |= OptBaseStoreOnly;
    }
    std::vector<MRealParameter> params;
};

// A large instance set up with its chunk, and the chunk's tree bytes, plain and deflated by
// zlib alone, for the anchor.
struct ChunkSetup
{
    explicit ChunkSetup(int32_t count)
    {
        host.AttachPlugin(new LargePlugin(count), "VST");
        host.SetSampleRate(48000);
        host.SetChannelCounts(2, 2);
        host.UpdateSetup(false);
        host.GetChunk(chunk);
        plain.resize(size_t(64) << 20);
        plainSize = uLongf(plain.size());
        uncompress(plain.data(), &plainSize, chunk.GetData(), uLong(chunk.GetSize()));
        packed.resize(compressBound(plainSize));
        unpacked.resize(plainSize);
        packedSize = uLongf(packed.size());
        compress2(packed.data(), &packedSize, plain.data(), plainSize, 9);
    }
    void Save()
    {
        MBuffer saved;
        host.GetChunk(saved);
    }
    void Load() { host.SetChunk(chunk.GetData(), chunk.GetSize()); }
    void Deflate()
    {
        uLongf n = uLongf(packed.size());
        compress2(packed.data(), &n, plain.data(), plainSize, 9);
    }
    void Inflate()
    {
        uLongf m = uLongf(unpacked.size());
        uncompress(unpacked.data(), &m, packed.data(), packedSize);
        benchmark::DoNotOptimize(unpacked.data());
    }

    MAudioPluginInterface host;
    MBuffer chunk;
    std::vector<uint8_t> plain, packed, unpacked;
    uLongf plainSize = 0, packedSize = 0;
};

// Second argument: 0 save and load against deflate and inflate (the whole cycle), 1 the save alone
// against deflate, 2 the load alone against inflate (where the time goes).
void ChunkAgainstZlib(benchmark::State& state)
{
    ChunkSetup setup(int32_t(state.range(0)));
    const int64_t part = state.range(1);
    const bool save = part != 2, load = part != 1;
    for (auto _ : state)
        ReportAnchorRatio(
            state,
            [&] {
                if (save)
                    setup.Save();
                if (load)
                    setup.Load();
            },
            [&] {
                if (save)
                    setup.Deflate();
                if (load)
                    setup.Inflate();
            });
    // The chunk is the zlib stream of the same bytes at the same settings: the two sizes match.
    state.counters["chunk_bytes"] = double(setup.chunk.GetSize());
    state.counters["anchor_bytes"] = double(setup.packedSize);
    state.SetLabel(part == 0 ? "save+load" : part == 1 ? "save" : "load");
}
BENCHMARK(ChunkAgainstZlib)
    ->Args({4000, 0})
    ->Args({4000, 1})
    ->Args({4000, 2})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// The same cycle with each step timed on its own (medians of 41 cycles, in microseconds):
// where the cycle's time goes, ours and zlib's. A step runs with the caches as the step before
// left them, so a load here costs more than in a loop of loads alone (the load-only case above).
void ChunkCycleSteps(benchmark::State& state)
{
    ChunkSetup setup(int32_t(state.range(0)));
    using Clock = std::chrono::steady_clock;
    constexpr int kCycles = 41;
    std::vector<double> times[4];
    for (auto _ : state)
        for (int cycle = 0; cycle < kCycles; ++cycle)
        {
            Clock::time_point at[5];
            at[0] = Clock::now();
            setup.Save();
            at[1] = Clock::now();
            setup.Load();
            at[2] = Clock::now();
            setup.Deflate();
            at[3] = Clock::now();
            setup.Inflate();
            at[4] = Clock::now();
            for (int step = 0; step < 4; ++step)
                times[step].push_back(
                    std::chrono::duration<double, std::micro>(at[step + 1] - at[step]).count());
        }
    const char* names[4] = {"save_us", "load_us", "deflate_us", "inflate_us"};
    double median[4];
    for (int step = 0; step < 4; ++step)
    {
        median[step] = MedianOf(times[step]);
        state.counters[names[step]] = median[step];
    }
    state.counters["save_ratio"] = median[0] / median[2];
    state.counters["load_ratio"] = median[1] / median[3];
}
BENCHMARK(ChunkCycleSteps)->Arg(4000)->Iterations(1)->Unit(benchmark::kMillisecond);

// The load's tree part in the same cycle: the chunk read into a settings tree (inflate and the
// flat attribute read) without the parameter walks, the set-up and the host refresh, against
// inflate (medians of 41 cycles, in microseconds). The load of ChunkCycleSteps less tree_us is
// what the parameters cost.
void ChunkTreeInCycle(benchmark::State& state)
{
    ChunkSetup setup(int32_t(state.range(0)));
    using Clock = std::chrono::steady_clock;
    constexpr int kCycles = 41;
    std::vector<double> tree, inflate;
    for (auto _ : state)
        for (int cycle = 0; cycle < kCycles; ++cycle)
        {
            setup.Save();
            const Clock::time_point start = Clock::now();
            {
                MMemoryStream stream;
                stream.Attach(setup.chunk.GetData(), setup.chunk.GetSize());
                MXMLItem loaded;
                loaded.Load(stream, true);
                benchmark::DoNotOptimize(loaded.GetFlatAttributes());
            }
            const Clock::time_point loadedAt = Clock::now();
            setup.Deflate();
            const Clock::time_point inflating = Clock::now();
            setup.Inflate();
            const Clock::time_point end = Clock::now();
            tree.push_back(std::chrono::duration<double, std::micro>(loadedAt - start).count());
            inflate.push_back(std::chrono::duration<double, std::micro>(end - inflating).count());
        }
    state.counters["tree_us"] = MedianOf(tree);
    state.counters["inflate_us"] = MedianOf(inflate);
    state.counters["tree_ratio"] = MedianOf(tree) / MedianOf(inflate);
}
BENCHMARK(ChunkTreeInCycle)->Arg(4000)->Iterations(1)->Unit(benchmark::kMillisecond);
} // namespace
