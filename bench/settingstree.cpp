// Settings trees: save and load of a state of about 1 MB against zlib alone on the same MBX
// bytes (what the tree adds on top of compression), binary-form parse throughput and XML
// parse throughput. Loads are timed without freeing the previous tree.

#include "core/streams/MMemoryStream.h"
#include "storage/settings/MXMLItem.h"

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <algorithm>
#include <string>
#include <time.h>
#include <vector>

namespace
{
// A plug-in-like state: modules with parameters, about 1 MB in the binary form.
void BuildState(MXMLItem& root)
{
    root.SetName(MString("Pluginsettings"));
    // The keys are made once here and reused for all 25,600 parameters (400 modules of 64), so the
    // loops do not construct them again.
    const MXMLKey id(MString("id")), value(MString("value")), label(MString("label"));
    for (int m = 0; m < 400; ++m)
    {
        MXMLItem* module = root.AddSubItem("module");
        module->SetAttributeInt(id, m);
        for (int p = 0; p < 64; ++p)
        {
            MXMLItem* parameter = module->AddSubItem("parameter");
            parameter->SetAttributeInt(id, p);
            parameter->SetAttributeDouble(value, p * 0.37 + m);
            parameter->SetAttributeText(label, "Parameter name");
        }
    }
}

// One tree serves all the benchmarks. An empty child list marks it as not yet built, so the first
// call fills it and later calls find its 400 modules and return at once.
MXMLItem& State()
{
    static MXMLItem state;
    if (!state.subItems.count)
        BuildState(state);
    return state;
}

// text takes precedence: with it set, compress is ignored. Saved(false, false) gives the plain
// binary form that serves as the byte count for the save and load rates, and Saved(true, false)
// the compressed chunk.
std::string Saved(bool compress, bool text)
{
    MMemoryStream stream;
    if (text)
        State().WriteText(stream, false, true);
    else
        State().Save(stream, compress);
    // The length is passed explicitly because binary data can contain zero bytes, and the bytes
    // are copied because the stream ends with this call.
    return std::string(reinterpret_cast<const char*>(stream.GetData()), size_t(stream.GetSize()));
}

void SaveCompressed(benchmark::State& state)
{
    for (auto _ : state)
    {
        MMemoryStream stream;
        State().Save(stream, true);
        benchmark::DoNotOptimize(stream.GetSize());
    }
    // The rate counts uncompressed bytes, as ZlibCompressOnly does, so the two can be compared
    // directly.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(Saved(false, false).size()));
}

void ZlibCompressOnly(benchmark::State& state)
{
    const std::string raw = Saved(false, false);
    std::vector<uint8_t> out(compressBound(uLong(raw.size())));
    for (auto _ : state)
    {
        uLongf size = uLongf(out.size());
        compress2(out.data(), &size, reinterpret_cast<const Bytef*>(raw.data()), uLong(raw.size()), 9);
        benchmark::DoNotOptimize(size);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(raw.size()));
}

// Loads the chunk into item; the tree it held before is freed first, outside the timing.
void LoadInto(MXMLItem& item, const std::string& chunk)
{
    MMemoryStream stream;
    stream.Attach(chunk.data(), int64_t(chunk.size()));
    // Nothing is cleared here: callers empty the item first, at a point of their choosing, which
    // keeps the freeing of the old tree out of the measured load.
    item.Load(stream);
}

void LoadCompressed(benchmark::State& state)
{
    const std::string chunk = Saved(true, false);
    // The item outlives the iterations, so its tree is freed by the Clear inside the pause and not
    // by a destructor in the timed part.
    MXMLItem item;
    for (auto _ : state)
    {
        state.PauseTiming();
        item.Clear();
        state.ResumeTiming();
        LoadInto(item, chunk);
        benchmark::DoNotOptimize(item.subItems.count);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(Saved(false, false).size()));
}

// Processor time of this thread: other work on a shared machine does not count.
double ThreadMilliseconds()
{
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    // Seconds and nanoseconds are both brought to milliseconds: 1 s and 500,000,000 ns give 1500.
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) * 1e-6;
}

// The whole load of the compressed state into a tree beside zlib's uncompress of the same
// bytes, in alternating rounds; medians, ratio = load / uncompress (the goal is below 4).
void LoadAgainstUncompress(benchmark::State& state)
{
    const std::string raw = Saved(false, false);
    const std::string chunk = Saved(true, false);
    std::vector<uint8_t> out(raw.size());
    MXMLItem item;
    std::vector<double> load, inflate;
    for (auto _ : state)
    {
        item.Clear();
        // Three readings bound two adjacent spans: t0 to t1 is uncompress, t1 to t2 the load. The
        // Clear comes before t0 so that it falls in neither.
        const double t0 = ThreadMilliseconds();
        // uncompress takes the room available from size and writes back the length produced, so
        // the capacity is set anew in each round.
        uLongf size = uLongf(out.size());
        uncompress(out.data(), &size, reinterpret_cast<const Bytef*>(chunk.data()), uLong(chunk.size()));
        const double t1 = ThreadMilliseconds();
        LoadInto(item, chunk);
        const double t2 = ThreadMilliseconds();
        benchmark::DoNotOptimize(size);
        benchmark::DoNotOptimize(item.subItems.count);
        inflate.push_back(t1 - t0);
        load.push_back(t2 - t1);
    }
    // nth_element puts just the middle element in place, which is cheaper than a full sort but
    // reorders v. For an even count this is the upper of the two middle values: {4, 1, 3, 2} gives
    // index 2, which is 3. v must not be empty.
    auto median = [](std::vector<double>& v) {
        std::nth_element(v.begin(), v.begin() + std::ptrdiff_t(v.size() / 2), v.end());
        return v[v.size() / 2];
    };
    const double loadMs = median(load), inflateMs = median(inflate);
    state.counters["load_ms"] = loadMs;
    state.counters["uncompress_ms"] = inflateMs;
    // This divides the two medians; it is not the median of the per-round ratios. A 6 ms load
    // beside a 2 ms uncompress gives 3.
    state.counters["ratio"] = loadMs / inflateMs;
}

void ZlibUncompressOnly(benchmark::State& state)
{
    const std::string raw = Saved(false, false);
    const std::string chunk = Saved(true, false);
    std::vector<uint8_t> out(raw.size());
    for (auto _ : state)
    {
        uLongf size = uLongf(out.size());
        uncompress(out.data(), &size, reinterpret_cast<const Bytef*>(chunk.data()), uLong(chunk.size()));
        benchmark::DoNotOptimize(size);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(raw.size()));
}

// LoadMBX gets the uncompressed bytes directly, so this figure holds the tree building without any
// zlib work.
void ParseBinary(benchmark::State& state)
{
    const std::string raw = Saved(false, false);
    MXMLItem item;
    for (auto _ : state)
    {
        state.PauseTiming();
        item.Clear();
        state.ResumeTiming();
        MMemoryStream stream;
        stream.Attach(raw.data(), int64_t(raw.size()));
        item.LoadMBX(stream);
        benchmark::DoNotOptimize(item.subItems.count);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(raw.size()));
}

void ParseXML(benchmark::State& state)
{
    const std::string text = Saved(false, true);
    for (auto _ : state)
    {
        MMemoryStream stream;
        stream.Attach(text.data(), int64_t(text.size()));
        MXMLItem item;
        item.ParseText(stream);
        benchmark::DoNotOptimize(item.subItems.count);
    }
    // The rate is per byte of XML text, while ParseBinary counts bytes of the binary form. Equal
    // rates therefore do not mean equal time for the same tree.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
} // namespace

BENCHMARK(SaveCompressed)->Unit(benchmark::kMillisecond);
BENCHMARK(ZlibCompressOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(LoadCompressed)->Unit(benchmark::kMillisecond);
// At least two seconds of running gives the medians more rounds to settle on.
BENCHMARK(LoadAgainstUncompress)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(ZlibUncompressOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(ParseBinary)->Unit(benchmark::kMillisecond);
BENCHMARK(ParseXML)->Unit(benchmark::kMillisecond);
