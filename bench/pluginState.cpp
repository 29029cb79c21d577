// Saving and loading the state chunk of a large instance (thousands of parameters) against
// zlib alone deflating (level 9, as the chunk does) and inflating the same tree bytes. The
// counter "ratio" is chunk save+load / zlib; the target is within 1.3.

#include "AnchorRatio.h"

#include "core/memory/MBuffer.h"
#include "params/kinds/MParameterKinds.h"
#include "plugin/MAudioPlugin.h"
#include "plugin/MAudioPluginInterface.h"

#include <benchmark/benchmark.h>
#include <zlib.h>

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

// Second argument: 0 save and load against deflate and inflate (the goal), 1 the save alone
// against deflate, 2 the load alone against inflate (where the time goes).
void ChunkAgainstZlib(benchmark::State& state)
{
    MAudioPluginInterface host;
    host.AttachPlugin(new LargePlugin(int32_t(state.range(0))), "VST");
    host.SetSampleRate(48000);
    host.SetChannelCounts(2, 2);
    host.UpdateSetup(false);
    MBuffer chunk;
    host.GetChunk(chunk);
    std::vector<uint8_t> plain(size_t(64) << 20);
    uLongf plainSize = uLongf(plain.size());
    uncompress(plain.data(), &plainSize, chunk.GetData(), uLong(chunk.GetSize()));
    std::vector<uint8_t> packed(compressBound(plainSize)), unpacked(plainSize);
    uLongf packedSize = uLongf(packed.size());
    compress2(packed.data(), &packedSize, plain.data(), plainSize, 9);
    const int64_t part = state.range(1);
    const bool save = part != 2, load = part != 1;
    for (auto _ : state)
        ReportAnchorRatio(
            state,
            [&] {
                if (save)
                {
                    MBuffer saved;
                    host.GetChunk(saved);
                }
                if (load)
                    host.SetChunk(chunk.GetData(), chunk.GetSize());
            },
            [&] {
                if (save)
                {
                    uLongf n = uLongf(packed.size());
                    compress2(packed.data(), &n, plain.data(), plainSize, 9);
                }
                if (load)
                {
                    uLongf m = uLongf(unpacked.size());
                    uncompress(unpacked.data(), &m, packed.data(), packedSize);
                }
                benchmark::DoNotOptimize(unpacked.data());
            });
    state.counters["chunk_bytes"] = double(chunk.GetSize());
    state.SetLabel(part == 0 ? "save+load" : part == 1 ? "save" : "load");
}
BENCHMARK(ChunkAgainstZlib)
    ->Args({4000, 0})
    ->Args({4000, 1})
    ->Args({4000, 2})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
} // namespace
