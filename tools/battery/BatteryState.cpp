// Parameters and state as hosts handle them: automation with any value, state saved and
// restored between blocks and while blocks run, and chunks that are damaged or hostile.

#include "BatteryCases.h"

#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>
#include <thread>

namespace battery
{
namespace
{
const double kOddValues[] = {std::numeric_limits<double>::quiet_NaN(),
                             std::numeric_limits<double>::infinity(),
                             -std::numeric_limits<double>::infinity(), -1.0, 2.0};

// Every parameter's value and text, as a host reads them for its lanes.
void CheckParameters(MPluginHost& host, const MHostPluginInfo& info, const char* after)
{
    for (size_t p = 0; p < info.parameterIds.size(); ++p)
    {
        const uint32_t id = info.parameterIds[p];
        const double value = host.GetParameter(id);
        Check(
            std::isfinite(value) && value >= 0 && value <= 1,
            Format("after %s, parameter %u (%s) reads %g", after, id, info.parameterNames[p].c_str(), value));
        const std::string text = host.GetParameterText(id);
        Check(Readable(text), Format("after %s, parameter %u (%s) shows \"%s\"", after, id,
                                     info.parameterNames[p].c_str(), text.c_str()));
    }
}

// Random values for every parameter, sent with one block.
std::vector<MHostAutomation> RandomValues(const MHostPluginInfo& info, std::mt19937& random, size_t count)
{
    std::vector<MHostAutomation> values;
    for (size_t p = 0; p < info.parameterIds.size() && p < count; ++p)
        values.push_back({info.parameterIds[p], 0, double(random() % 10001) / 10000});
    return values;
}

// A state made by automating the first macros to random values.
std::vector<uint8_t> RandomState(MPluginHost& host, const MHostPluginInfo& info, std::mt19937& random)
{
    const auto values = RandomValues(info, random, 6);
    Run(
        host, BassLine(48000, 0.02), [](int32_t) { return 256; },
        [&](int32_t b) { return b == 0 ? values : std::vector<MHostAutomation>{}; });
    return host.SaveState();
}

int64_t PeakResidentKiB()
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stoll(line.substr(6));
    return 0;
}

// zlib's form of a prefix followed by mebibytes MiB of zeros, made quickly: after a full flush
// deflate refers to nothing before it, so the form of one MiB of zeros is repeated, and the
// checksum is combined from the pieces'.
std::vector<uint8_t> DeflatedZeros(const std::vector<uint8_t>& prefix, int64_t mebibytes)
{
    z_stream z{};
    Check(deflateInit(&z, 9) == Z_OK, "deflateInit");
    std::vector<uint8_t> out, zeros(1 << 20), piece(1 << 16);
    auto pump = [&](const uint8_t* data, size_t size, int flush) {
        z.next_in = const_cast<uint8_t*>(data);
        z.avail_in = uInt(size);
        do
        {
            z.next_out = piece.data();
            z.avail_out = uInt(piece.size());
            deflate(&z, flush);
            out.insert(out.end(), piece.data(), piece.data() + (piece.size() - z.avail_out));
        } while (z.avail_out == 0);
    };
    pump(prefix.data(), prefix.size(), Z_FULL_FLUSH);
    const size_t segmentStart = out.size();
    pump(zeros.data(), zeros.size(), Z_FULL_FLUSH);
    const std::vector<uint8_t> segment(out.begin() + long(segmentStart), out.end());
    for (int64_t i = 1; i < mebibytes; ++i)
        out.insert(out.end(), segment.begin(), segment.end());
    pump(nullptr, 0, Z_FINISH);
    deflateEnd(&z);
    uLong sum = adler32(1, prefix.data(), uInt(prefix.size()));
    const uLong zerosSum = adler32(1, zeros.data(), uInt(zeros.size()));
    for (int64_t i = 0; i < mebibytes; ++i)
        sum = adler32_combine(sum, zerosSum, z_off_t(zeros.size()));
    for (int k = 0; k < 4; ++k)
        out[out.size() - 4 + size_t(k)] = uint8_t(sum >> (24 - 8 * k));
    return out;
}

std::vector<uint8_t> Inflated(const std::vector<uint8_t>& data)
{
    z_stream z{};
    Check(inflateInit(&z) == Z_OK, "inflateInit");
    std::vector<uint8_t> out, piece(1 << 16);
    z.next_in = const_cast<uint8_t*>(data.data());
    z.avail_in = uInt(data.size());
    int result = Z_OK;
    while (result == Z_OK)
    {
        z.next_out = piece.data();
        z.avail_out = uInt(piece.size());
        result = inflate(&z, Z_NO_FLUSH);
        out.insert(out.end(), piece.data(), piece.data() + (piece.size() - z.avail_out));
    }
    inflateEnd(&z);
    return result == Z_STREAM_END ? out : std::vector<uint8_t>{};
}

std::vector<uint8_t> Deflated(const std::vector<uint8_t>& data)
{
    uLongf size = compressBound(uLong(data.size()));
    std::vector<uint8_t> out(size);
    Check(compress2(out.data(), &size, data.data(), uLong(data.size()), 6) == Z_OK, "compress2");
    out.resize(size);
    return out;
}
} // namespace

std::string OddAutomation(const Context& context)
{
    auto host = Open(context.library, 48000, 128);
    const MHostPluginInfo info = host->Scan();
    std::mt19937 random(context.seed);
    constexpr int32_t kBlocks = 300;
    // Every parameter on every block: random values, then the odd ones.
    const Audio out = Run(
        *host, BassLine(48000, kBlocks * 128 / 48000.0), [](int32_t) { return 128; },
        [&](int32_t b) {
            std::vector<MHostAutomation> values;
            for (size_t p = 0; p < info.parameterIds.size(); ++p)
            {
                const double odd = kOddValues[(size_t(b) + p) % 5];
                values.push_back({info.parameterIds[p], int32_t(random() % 128),
                                  b < kBlocks / 2 ? double(random() % 10001) / 10000 : odd});
            }
            return values;
        });
    CheckFinite(out, "output");
    CheckParameters(*host, info, "odd automation");
    // The same values from the host's other thread, as an editor or a script sets them.
    for (double odd : kOddValues)
    {
        for (uint32_t id : info.parameterIds)
            host->SetParameter(id, odd);
        CheckParameters(*host, info, Format("setting %g", odd).c_str());
        CheckFinite(Run(*host, BassLine(48000, 0.05), 128), Format("output after setting %g", odd));
    }
    return Format("%zu parameters, %d blocks; values and texts sound throughout", info.parameterIds.size(),
                  kBlocks);
}

std::string StateBetweenBlocks(const Context& context)
{
    auto host = Open(context.library, 48000, 256);
    const MHostPluginInfo info = host->Scan();
    std::mt19937 random(context.seed);
    constexpr int kRounds = 10;
    for (int round = 0; round < kRounds; ++round)
    {
        const std::vector<uint8_t> saved = RandomState(*host, info, random);
        Check(!saved.empty(), "no state");
        std::vector<double> values;
        for (uint32_t id : info.parameterIds)
            values.push_back(host->GetParameter(id));
        RandomState(*host, info, random);
        Check(host->LoadState(saved), Format("round %d: its own state was refused", round));
        CheckFinite(Run(*host, BassLine(48000, 0.02), 256), "output after the load");
        for (size_t p = 0; p < values.size(); ++p)
            Check(host->GetParameter(info.parameterIds[p]) == values[p],
                  Format("round %d: %s reads %g after the load, %g when saved", round,
                         info.parameterNames[p].c_str(), host->GetParameter(info.parameterIds[p]),
                         values[p]));
        Check(host->SaveState() == saved, Format("round %d: the state saved after the load differs", round));
    }
    return Format("%d rounds of save, change, restore; values and state as saved", kRounds);
}

std::string StateWhileProcessing(const Context& context)
{
    auto host = Open(context.library, 48000, 256);
    const MHostPluginInfo info = host->Scan();
    std::mt19937 random(context.seed);
    const std::vector<uint8_t> states[2] = {RandomState(*host, info, random),
                                            RandomState(*host, info, random)};
    std::atomic<bool> stop{false}, automate{false};
    std::string audioFailure;
    std::atomic<int64_t> blocks{0};
    // In the second half the blocks automate the macros as they run (a macro applies its
    // settings on the audio thread while the loads replace them).
    std::thread audio([&, seed = random()] {
        std::mt19937 values{uint32_t(seed)};
        const Audio in = BassLine(48000, 256.0 / 48000);
        Audio out(2, std::vector<float>(256));
        while (!stop.load() && audioFailure.empty())
        {
            host->Process(in, out, {},
                          automate.load() ? RandomValues(info, values, 6) : std::vector<MHostAutomation>{});
            audioFailure = NonFinite(out);
            blocks.fetch_add(1);
        }
    });
    // Each half: at least 40 loads, and on until 2000 blocks ran beside them. Without automation
    // every save is the state just loaded.
    int loads = 0, refused = 0, different = 0;
    for (int half = 0; half < 2; ++half)
    {
        automate.store(half == 1);
        const int64_t start = blocks.load();
        for (int n = 0; n < 40 || (blocks.load() - start < 2000 && n < 4000); ++n, ++loads)
        {
            const std::vector<uint8_t>& state = states[loads % 2];
            refused += !host->LoadState(state);
            if (half == 0)
                different += host->SaveState() != state;
            else
                Check(!host->SaveState().empty(), "no state saved while automated");
        }
    }
    stop.store(true);
    audio.join();
    Check(audioFailure.empty(), "output: " + audioFailure);
    Check(refused == 0, Format("%d of %d loads refused", refused, loads));
    Check(different == 0, Format("%d saves differ from the state just loaded", different));
    return Format(
        "%d loads and saves while %lld blocks ran on the audio thread (automated in the second half)", loads,
        (long long)blocks.load());
}

std::string MacrosFromBothThreads(const Context& context)
{
    auto host = Open(context.library, 48000, 128);
    const MHostPluginInfo info = host->Scan();
    Check(info.parameterIds.size() >= 2, "fewer than two parameters");
    std::atomic<bool> stop{false};
    std::string audioFailure;
    std::atomic<int64_t> blocks{0};
    // The audio thread moves the first half of the parameters every block, at two offsets
    // (the macros of the product: their links write equalizer bands on the audio thread).
    const size_t half = info.parameterIds.size() / 2;
    std::thread audio([&] {
        const Audio in = BassLine(48000, 128.0 / 48000);
        Audio out(2, std::vector<float>(128));
        std::vector<MHostAutomation> values;
        for (int64_t b = 0; !stop.load() && audioFailure.empty(); ++b)
        {
            values.clear();
            for (size_t p = 0; p < half; ++p)
                values.push_back({info.parameterIds[p], int32_t(p % 2) * 64, double((b + int64_t(p)) % 101) / 100});
            host->Process(in, out, {}, values);
            audioFailure = NonFinite(out);
            blocks.fetch_add(1);
        }
    });
    // Meanwhile the GUI thread sets the other half and reads every value and text, as a host
    // with its mixer open does: the two threads meet in the plug-in's locks and its events. The
    // VST3 host hands a GUI-side change to the processor in a block of its own, which must not
    // overlap the audio thread's: there the GUI thread only reads.
    const bool guiSets = !MIsVST3Path(context.library);
    int64_t sets = 0;
    for (int n = 0; blocks.load() < 4000 && n < 200000; ++n)
    {
        for (size_t p = half; guiSets && p < info.parameterIds.size(); ++p, ++sets)
            host->SetParameter(info.parameterIds[p], double((n + int(p)) % 11) / 10);
        for (const uint32_t id : info.parameterIds)
            Check(Readable(host->GetParameterText(id)) && std::isfinite(host->GetParameter(id)),
                  "a parameter unreadable while automated");
    }
    stop.store(true);
    audio.join();
    Check(audioFailure.empty(), "output: " + audioFailure);
    return Format("%lld blocks automated on the audio thread while the GUI thread made %lld sets and read "
                  "every value and text",
                  (long long)blocks.load(), (long long)sets);
}

std::string DamagedStates(const Context& context)
{
    auto host = Open(context.library, 48000, 256);
    const MHostPluginInfo info = host->Scan();
    std::mt19937 random(context.seed);
    const std::vector<uint8_t> good = RandomState(*host, info, random);
    Check(good.size() > 32, "no state");
    std::vector<std::pair<std::string, std::vector<uint8_t>>> chunks;
    for (size_t size : {size_t(0), size_t(1), size_t(4), size_t(16), good.size() / 4, good.size() / 2,
                        good.size() - 16, good.size() - 1})
        chunks.push_back({Format("cut to %zu bytes", size),
                          std::vector<uint8_t>(good.begin(), good.begin() + long(size))});
    for (int i = 0; i < 40; ++i)
    {
        std::vector<uint8_t> flipped = good;
        const int flips = 1 + int(random() % 4);
        for (int f = 0; f < flips; ++f)
            flipped[random() % flipped.size()] ^= uint8_t(1u << (random() % 8));
        chunks.push_back({Format("%d bits flipped (try %d)", flips, i), flipped});
    }
    // The tree damaged inside a sound compression: the checksum holds, so the reader and the
    // loaders meet the damage themselves.
    const std::vector<uint8_t> tree = Inflated(good);
    Check(!tree.empty(), "the state is not one zlib stream");
    for (int i = 0; i < 60; ++i)
    {
        std::vector<uint8_t> damaged = tree;
        const size_t at = random() % damaged.size();
        const char* how = "";
        switch (i % 4)
        {
        case 0:
            how = "bits flipped";
            for (int f = 1 + int(random() % 4); f > 0; --f)
                damaged[(at + random() % 8) % damaged.size()] ^= uint8_t(1u << (random() % 8));
            break;
        case 1:
            how = "cut";
            damaged.resize(at);
            break;
        case 2:
        {
            how = "a piece repeated";
            const size_t length = std::min(damaged.size() - at, size_t(1 + random() % 32));
            const std::vector<uint8_t> piece(damaged.begin() + long(at), damaged.begin() + long(at + length));
            damaged.insert(damaged.begin() + long(random() % damaged.size()), piece.begin(), piece.end());
            break;
        }
        default:
        {
            how = "an extreme number written";
            const double extremes[] = {std::numeric_limits<double>::quiet_NaN(),
                                       std::numeric_limits<double>::infinity(), -1e308, 5e-324};
            uint8_t bytes[8];
            std::memcpy(bytes, &extremes[random() % 4], 8);
            for (size_t b = 0; b < 8 && at + b < damaged.size(); ++b)
                damaged[at + b] = bytes[b];
            break;
        }
        }
        chunks.push_back({Format("tree: %s at %zu (try %d)", how, at, i), Deflated(damaged)});
    }
    for (int i = 0; i < 20; ++i)
    {
        std::vector<uint8_t> noise(1 + random() % (2 * good.size()));
        for (uint8_t& b : noise)
            b = uint8_t(random());
        chunks.push_back({Format("%zu random bytes", noise.size()), noise});
    }
    int refused = 0;
    for (const auto& [name, chunk] : chunks)
    {
        if (host->LoadState(chunk))
        {
            // A flip the chunk cannot tell from a real value (a number's low bit), or a damaged
            // tree that still reads as one, may load; the state is then what it says, and
            // reloading the good one must work.
            Check(name.find("flipped") != std::string::npos || name.rfind("tree: ", 0) == 0,
                  name + ": accepted");
            Check(host->LoadState(good), name + ": accepted, and the good state no longer loads");
        }
        else
            ++refused;
        const Audio out = Run(*host, BassLine(48000, 0.02), 256);
        CheckFinite(out, name + ": output after");
        Check(Peak(out) > 1e-3, name + ": silent after");
        Check(host->SaveState() == good, name + ": the next save differs");
    }
    return Format("%d of %zu damaged chunks refused (the rest changed only values), state and sound kept",
                  refused, chunks.size());
}

std::string HostileStates(const Context& context)
{
    auto host = Open(context.library, 48000, 256);
    const std::vector<uint8_t> good = host->SaveState();
    const std::vector<uint8_t> tree = Inflated(good);
    Check(!tree.empty(), "the state is not one zlib stream");
    constexpr int64_t kGiB = 1024; // in MiB
    std::string pieces = "<a>";
    for (int i = 0; i < 320000; ++i)
        pieces += "xy<!---->";
    pieces += "</a>";
    const struct
    {
        const char* name;
        std::vector<uint8_t> chunk;
        bool mayLoad; // a well-formed tree of the text form, which a loader may take
    } chunks[] = {
        {"1 GiB of zeros", DeflatedZeros({}, kGiB), false},
        {"the state followed by 1 GiB of zeros", DeflatedZeros(tree, kGiB), false},
        {"an XML element of 320,000 text pieces", std::vector<uint8_t>(pieces.begin(), pieces.end()), true}};
    std::string seen;
    for (const auto& hostile : chunks)
    {
        // Peak memory counted from here (writing 5 to clear_refs resets the high-water mark).
        std::ofstream("/proc/self/clear_refs") << "5";
        const int64_t before = PeakResidentKiB();
        // Work is bounded in CPU time: wall time stretches when the machine runs other tests.
        const double start = ProcessCpuSeconds();
        const bool loaded = host->LoadState(hostile.chunk);
        const double seconds = ProcessCpuSeconds() - start;
        const int64_t grew = PeakResidentKiB() - before;
        Check(!loaded || hostile.mayLoad,
              Format("%s (%zu bytes) was accepted", hostile.name, hostile.chunk.size()));
        Check(seconds < context.TimeBound(2),
              Format("%s took %.1f s of CPU to %s", hostile.name, seconds, loaded ? "load" : "refuse"));
        Check(context.sanitized || grew < 256 * 1024,
              Format("%s took %lld MiB", hostile.name, (long long)(grew / 1024)));
        if (loaded)
            Check(host->LoadState(good), Format("%s: the good state no longer loads", hostile.name));
        Check(host->SaveState() == good, Format("%s: the next save differs", hostile.name));
        seen += Format("%s%s (%zu KiB): %s in %.2f s, %lld MiB", seen.empty() ? "" : "; ", hostile.name,
                       hostile.chunk.size() / 1024, loaded ? "loaded" : "refused", seconds,
                       (long long)(grew / 1024));
    }
    CheckFinite(Run(*host, BassLine(48000, 0.05), 256), "output after");
    return seen;
}
} // namespace battery
