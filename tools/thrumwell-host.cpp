// The offline test host as a program: scans a plug-in library (a VST2 .so or a .vst3
// bundle) through its entry points and, given two WAV files, processes the first through
// the plug-in in blocks of the given length (default 512) and writes the result as 32-bit
// float. After processing it prints the peak and RMS levels of input and output (dBFS, all
// channels), the reported latency, the parameter count and the processing cost per second of
// audio (time spent inside the host's process calls, which run on the calling thread here).
//
// An input that cannot be read, or an output that cannot be made, is reported first and alone.
//
//   thrumwell-host <plug-in> [--block <frames>] [--set <id or name>=<value>]... [<in.wav> <out.wav>]
//   thrumwell-host --battery <plug-in> [--partner <plug-in>] [--case <name>]...   (MHostBattery.h)
//   thrumwell-host <plug-in> --editor <out.png>
//
// --editor opens the plug-in's editor in an X11 window of the host (under an Xvfb server the
// program starts when DISPLAY is not set), turns the host's GUI loop for a second, reads the
// window's pixels back and writes them as a PNG; it prints the editor's size, then closes it
// and says whether any window of it was left behind.

#include "MEditorSession.h"
#include "MHostBattery.h"
#include "support/Xvfb.h"
#include "MPluginHost.h"

#include <sndfile.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace
{
int Fail(const std::string& text)
{
    std::fprintf(stderr, "thrumwell-host: %s\n", text.c_str());
    return 1;
}

// Peak and sum of squares over every channel of a run of blocks.
struct Levels
{
    double peak = 0, squares = 0;
    int64_t samples = 0;
    void Add(const std::vector<std::vector<float>>& channels)
    {
        for (const auto& channel : channels)
            for (float x : channel)
            {
                peak = std::max(peak, double(std::fabs(x)));
                squares += double(x) * double(x);
                ++samples;
            }
    }
    static double Decibels(double x) { return x > 0 ? 20 * std::log10(x) : -INFINITY; }
    void Print(const char* label) const
    {
        const double rms = samples ? std::sqrt(squares / double(samples)) : 0;
        std::printf("%s level: peak %.2f dBFS, RMS %.2f dBFS\n", label, Decibels(peak), Decibels(rms));
    }
};

// 32-bit float WAV output in the form the WAVE format defines for a non-PCM format: an 18-byte
// format chunk (format 3, IEEE float, its extension size 0) and a fact chunk with the frame
// count. The sizes are written when the file closes.
class FloatWavWriter
{
public:
    ~FloatWavWriter() { Close(); }
    bool Open(const std::string& path, int32_t rate, int32_t channels)
    {
        m_file = std::fopen(path.c_str(), "wb");
        m_channels = channels;
        m_rate = rate;
        return m_file && WriteHeader();
    }
    void Write(const float* interleaved, int64_t frames)
    {
        if (!m_file)
            return;
        // Little-endian samples, as the machine holds them (x86-64).
        m_frames += int64_t(std::fwrite(interleaved, sizeof(float) * size_t(m_channels), size_t(frames), m_file));
    }
    bool Close()
    {
        if (!m_file)
            return false;
        const bool ok = std::fseek(m_file, 0, SEEK_SET) == 0 && WriteHeader();
        return std::fclose(std::exchange(m_file, nullptr)) == 0 && ok;
    }

private:
    bool WriteHeader()
    {
        const uint32_t data = uint32_t(std::min<int64_t>(m_frames * m_channels * 4, 0xFFFFFF00ll));
        std::string h;
        auto u32 = [&](uint32_t v) {
            for (int i = 0; i < 4; ++i)
                h.push_back(char(v >> (8 * i)));
        };
        auto u16 = [&](uint16_t v) {
            h.push_back(char(v));
            h.push_back(char(v >> 8));
        };
        h += "RIFF";
        u32(4 + (8 + 18) + (8 + 4) + 8 + data);
        h += "WAVEfmt ";
        u32(18);
        u16(3); // IEEE float
        u16(uint16_t(m_channels));
        u32(uint32_t(m_rate));
        u32(uint32_t(m_rate) * uint32_t(m_channels) * 4);
        u16(uint16_t(m_channels * 4));
        u16(32);
        u16(0); // no further extension
        h += "fact";
        u32(4);
        u32(uint32_t(std::min<int64_t>(m_frames, 0xFFFFFFFFll)));
        h += "data";
        u32(data);
        return std::fwrite(h.data(), 1, h.size(), m_file) == h.size();
    }

    FILE* m_file = nullptr;
    int32_t m_channels = 2, m_rate = 48000;
    int64_t m_frames = 0;
};

struct CloseSoundFile
{
    void operator()(SNDFILE* file) const { sf_close(file); }
};
using SoundFile = std::unique_ptr<SNDFILE, CloseSoundFile>;

bool EndsWith(const std::string& text, const std::string& tail)
{
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

int RunEditor(const std::string& path, const std::string& png)
{
    std::unique_ptr<thrumwell::test::Xvfb> server;
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display)
    {
        server = std::make_unique<thrumwell::test::Xvfb>();
        if (server->Name().empty())
            return Fail("no DISPLAY and Xvfb did not start");
        setenv("DISPLAY", server->Name().c_str(), 1);
    }
    std::unique_ptr<MPluginHost> host = EndsWith(path, ".vst3") ? MMakeVST3Host() : MMakeVST2Host();
    std::string error;
    if (!host->Open(path, error))
        return Fail(path + ": " + error);
    host->Scan();
    if (!host->Setup(48000, 512, 2))
        return Fail("the plug-in refused the set-up");
    int result = 0;
    {
        MEditorSession session(*host);
        if (!session.Open(error))
            return Fail(path + ": " + error);
        session.Pump(1000);
        std::vector<uint8_t> pixels;
        if (!session.Capture(pixels) || !MWritePNG(png, pixels, session.width, session.height))
            result = Fail(png + ": could not read the editor's pixels or write the file");
        std::printf("editor: %dx%d\n", session.width, session.height);
        // A window that shows nothing reads back black.
        bool painted = false;
        for (size_t i = 0; i + 3 < pixels.size() && !painted; i += 4)
            painted = pixels[i] != 0 || pixels[i + 1] != 0 || pixels[i + 2] != 0;
        std::printf("painted: %s\n", painted ? "yes" : "no");
        if (!painted)
            result = 1;
        session.Close();
        const int32_t left = session.CountChildren();
        std::printf("windows left after closing: %d\n", left);
        if (left != 0)
            result = 1;
    }
    host->Close();
    return result;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc > 1 && std::string(argv[1]) == "--battery")
        return MRunBattery(argc, argv);
    if (argc < 2)
        return Fail("usage: thrumwell-host <plug-in> [--block <frames>] [--set <id or name>=<value>]... "
                    "[<in.wav> <out.wav>]");
    std::string path = argv[1];
    if (argc == 4 && std::string(argv[2]) == "--editor")
        return RunEditor(path, argv[3]);
    while (EndsWith(path, "/"))
        path.pop_back();
    // Host values for the first block, by row identifier or by parameter name.
    std::vector<std::pair<std::string, double>> settings;
    std::vector<std::string> files;
    int32_t block = 512;
    for (int i = 2; i < argc; ++i)
    {
        const std::string arg = argv[i];
        if (arg == "--block" && i + 1 < argc)
        {
            block = std::atoi(argv[++i]);
            if (block < 1 || block > 65536)
                return Fail("--block needs 1 to 65536 frames");
        }
        else if (arg == "--set" && i + 1 < argc)
        {
            const std::string item = argv[++i];
            const size_t eq = item.find('=');
            if (eq == std::string::npos || eq == 0)
                return Fail("--set needs <id or name>=<value>");
            settings.push_back({item.substr(0, eq), std::strtod(item.c_str() + eq + 1, nullptr)});
        }
        else
            files.push_back(arg);
    }
    if (!files.empty() && files.size() != 2)
        return Fail("give an input and an output WAV file");
    // The input first: a file that cannot be read is the one thing to say.
    SF_INFO inInfo{};
    SoundFile in;
    if (!files.empty())
    {
        in.reset(sf_open(files[0].c_str(), SFM_READ, &inInfo));
        if (!in)
            return Fail(files[0] + ": " + sf_strerror(nullptr));
        if (inInfo.channels < 1 || inInfo.samplerate < 1)
            return Fail(files[0] + ": no audio");
    }
    std::unique_ptr<MPluginHost> host = EndsWith(path, ".vst3") ? MMakeVST3Host() : MMakeVST2Host();
    std::string error;
    if (!host->Open(path, error))
        return Fail(path + ": " + error);
    const MHostPluginInfo info = host->Scan();
    std::vector<MHostAutomation> automation;
    for (const auto& [key, value] : settings)
    {
        char* end = nullptr;
        const unsigned long id = std::strtoul(key.c_str(), &end, 10);
        if (end && *end == 0)
        {
            automation.push_back({uint32_t(id), 0, value});
            continue;
        }
        const auto named = std::find(info.parameterNames.begin(), info.parameterNames.end(), key);
        if (named == info.parameterNames.end())
            return Fail("no parameter named \"" + key + "\"");
        automation.push_back({info.parameterIds[size_t(named - info.parameterNames.begin())], 0, value});
    }
    const int32_t channels = 2;
    FloatWavWriter out;
    if (!files.empty() && !out.Open(files[1], inInfo.samplerate, channels))
        return Fail(files[1] + ": the file could not be made");
    std::printf("name: %s\nvendor: %s\ninputs: %d\noutputs: %d\nparameters: %d\nlatency: %d\nmidi: %s%s\n",
                info.name.c_str(), info.vendor.c_str(), info.inputs, info.outputs, info.parameters,
                info.latency, info.midiIn ? "in " : "", info.midiOut ? "out" : "");
    for (size_t i = 0; i < info.parameterNames.size() && i < 32; ++i)
        std::printf("  %u: %s\n", info.parameterIds[i], info.parameterNames[i].c_str());
    if (files.empty())
        return 0;

    host->offline = true;
    host->audioOnCallingThread = true;
    if (!host->Setup(double(inInfo.samplerate), block, channels))
        return Fail("the plug-in refused the set-up");
    std::vector<float> interleaved(size_t(block) * size_t(inInfo.channels));
    std::vector<float> written(size_t(block) * channels);
    bool first = true;
    Levels inputLevels, outputLevels;
    std::chrono::steady_clock::duration spent{};
    int64_t frames = 0;
    for (;;)
    {
        const sf_count_t got = sf_readf_float(in.get(), interleaved.data(), block);
        if (got <= 0)
            break;
        std::vector<std::vector<float>> ins(channels, std::vector<float>(size_t(got)));
        std::vector<std::vector<float>> outs(channels, std::vector<float>(size_t(got)));
        for (sf_count_t i = 0; i < got; ++i)
            for (int32_t c = 0; c < channels; ++c)
                ins[size_t(c)][size_t(i)] = interleaved[size_t(i) * size_t(inInfo.channels) +
                                                        size_t(std::min(c, inInfo.channels - 1))];
        const auto start = std::chrono::steady_clock::now();
        host->Process(ins, outs, {}, first ? automation : std::vector<MHostAutomation>{});
        spent += std::chrono::steady_clock::now() - start;
        first = false;
        frames += got;
        inputLevels.Add(ins);
        outputLevels.Add(outs);
        for (sf_count_t i = 0; i < got; ++i)
            for (int32_t c = 0; c < channels; ++c)
                written[size_t(i) * channels + size_t(c)] = outs[size_t(c)][size_t(i)];
        out.Write(written.data(), got);
    }
    in.reset();
    if (!out.Close())
        return Fail(files[1] + ": the file could not be written");
    const int32_t latency = host->Scan().latency;
    host->Close();
    inputLevels.Print("input");
    outputLevels.Print("output");
    const double seconds = double(frames) / double(inInfo.samplerate);
    const double cost = seconds > 0 ? std::chrono::duration<double>(spent).count() / seconds : 0;
    std::printf("reported latency: %d samples\nparameter count: %d\n", latency, info.parameters);
    std::printf("cost: %.3f ms per second of audio (%.3f %% of one core), %d-frame blocks at %d Hz\n",
                cost * 1000, cost * 100, block, inInfo.samplerate);
    return 0;
}
