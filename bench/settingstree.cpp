// Settings trees: save and load of a state of about 1 MB against zlib alone on the same MBX
// bytes (what the tree adds on top of compression), binary-form parse throughput and XML
// parse throughput.

#include "core/MMemoryStream.h"
#include "storage/MXMLItem.h"

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <string>
#include <vector>

namespace
{
// A plug-in-like state: modules with parameters, about 1 MB in the binary form.
void BuildState(MXMLItem& root)
{
    root.name = "Pluginsettings";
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

MXMLItem& State()
{
    static MXMLItem state;
    if (!state.subItems.count)
        BuildState(state);
    return state;
}

std::string Saved(bool compress, bool text)
{
    MMemoryStream stream;
    if (text)
        State().WriteText(stream, false, true);
    else
        State().Save(stream, compress);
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

void LoadCompressed(benchmark::State& state)
{
    const std::string chunk = Saved(true, false);
    for (auto _ : state)
    {
        MMemoryStream stream;
        stream.Attach(chunk.data(), int64_t(chunk.size()));
        MXMLItem item;
        item.Load(stream);
        benchmark::DoNotOptimize(item.subItems.count);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(Saved(false, false).size()));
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

void ParseBinary(benchmark::State& state)
{
    const std::string raw = Saved(false, false);
    for (auto _ : state)
    {
        MMemoryStream stream;
        stream.Attach(raw.data(), int64_t(raw.size()));
        MXMLItem item;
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
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
} // namespace

BENCHMARK(SaveCompressed)->Unit(benchmark::kMillisecond);
BENCHMARK(ZlibCompressOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(LoadCompressed)->Unit(benchmark::kMillisecond);
BENCHMARK(ZlibUncompressOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(ParseBinary)->Unit(benchmark::kMillisecond);
BENCHMARK(ParseXML)->Unit(benchmark::kMillisecond);
