// The offline test host as a program: scans a plug-in library (a VST2 .so or a .vst3
// bundle) through its entry points and, given two WAV files, processes the first through
// the plug-in in blocks of the given length (default 512) and writes the result as 32-bit
// float. After processing it prints the peak and RMS levels of input and output (dBFS, all
// channels), the reported latency, the parameter count and the processing cost per second of
// audio (time spent inside the host's process calls, which run on the calling thread here).
//
// An input that cannot be read, or an output that cannot be made (with the reason), is reported
// first and alone; an output that is the input file (by any name) is refused before anything is
// written. The output replaces an old one only when it is complete (the product's own file
// writer), so a run killed or failing at any moment leaves the old output whole. --set
// takes the host's value, 0 to 1; a value that is no number or lies outside is refused with the
// parameter's range. Of a file with more than two channels the first two are processed; the
// program says so.
//
//   thrumwell-host <plug-in> [--block <frames>] [--set <id or name>=<value>]... [<in.wav> <out.wav>]
//   thrumwell-host --battery <plug-in> [--partner <plug-in>] [--case <name>]...   (MHostBattery.h)
//   thrumwell-host <plug-in> --editor <out.png>
//   thrumwell-host --help
//
// --editor opens the plug-in's editor in an X11 window of the host (under an Xvfb server the
// program starts when DISPLAY is not set), turns the host's GUI loop for a second, reads the
// window's pixels back and writes them as a PNG; it prints the editor's size, then closes it
// and says whether any window of it was left behind.

#include "MEditorSession.h"
#include "MHostBattery.h"
#include "support/Xvfb.h"
#include "MPluginHost.h"
#include "core/encoding/MTextCodec.h"
#include "core/errors/MException.h"
#include "core/memory/MBuffer.h"
#include "platform/MPlatformText.h"
#include "storage/streams/MFileStream.h"

#include <sndfile.h>
#include <sys/stat.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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

constexpr const char* kUsage =
    "usage: thrumwell-host <plug-in> [--block <frames>] [--set <id or name>=<value>]...\n"
    "                      [<in.wav> <out.wav>]\n"
    "       thrumwell-host <plug-in> --editor <out.png>\n"
    "       thrumwell-host --battery <plug-in> [--partner <plug-in>] [--case <name>]...\n"
    "<plug-in> is a VST2 library (.so) or a VST3 bundle (.vst3). Without files the plug-in is only\n"
    "scanned. --block: frames per process call (1 to 65536, default 512). --set: the host value\n"
    "(0 to 1) of a parameter, by row identifier or name, from the first block on. --editor: the\n"
    "editor's window written as a PNG (under an Xvfb of its own when DISPLAY is unset).\n"
    "--battery: the host-side checks of a plug-in, one line per case.\n";

std::string UTF8(const MString& text)
{
    const MBuffer bytes = MTextToUTF8(text, false);
    return std::string(reinterpret_cast<const char*>(bytes.GetData()), size_t(bytes.GetSize()));
}

int Usage()
{
    std::fputs(kUsage, stderr);
    return 2;
}

// The host value a --set gives: a number (read as in the "C" locale) from 0 to 1.
bool ParseHostValue(const std::string& text, double& value)
{
    const char* end = text.data() + text.size();
    const auto [at, error] = std::from_chars(text.data(), end, value);
    return error == std::errc() && at == end && value >= 0 && value <= 1;
}

// "channels 1 and 2 are processed, 3 to 7 left out" for a file that does not have two.
std::string ChannelNote(const std::string& path, int32_t channels)
{
    if (channels == 1)
        return path + ": one channel, fed to both inputs";
    std::string left = std::to_string(3);
    if (channels > 3)
        left += (channels == 4 ? " and " : " to ") + std::to_string(channels);
    return path + ": " + std::to_string(channels) + " channels; channels 1 and 2 are processed, " +
           (channels == 3 ? "channel " : "channels ") + left + " left out";
}

// Of a file cut short (its header promises more data than it holds) what is read: libsndfile
// reads what is there and logs "data : <header's size> (should be <size there>)". Empty for a
// whole file.
std::string ShortNote(SNDFILE* file, const std::string& path, const SF_INFO& info)
{
    char log[16384] = {};
    sf_command(file, SFC_GET_LOG_INFO, log, sizeof log);
    const char* at = std::strstr(log, "\ndata : ");
    long long promised = 0, there = 0;
    if (!at || std::sscanf(at + 1, "data : %lld (should be %lld)", &promised, &there) != 2 || there <= 0 ||
        promised <= there)
        return {};
    const double seconds = double(info.frames) / info.samplerate;
    char note[512];
    std::snprintf(
        note, sizeof note,
        "%s: cut short: its header gives %.2f s, its data holds %.2f s; the %.2f s read are processed",
        path.c_str(), seconds * double(promised) / double(there), seconds, seconds);
    return note;
}

// True when both names lead to one file (the same device and inode: a link, a second name).
bool SameFile(const std::string& a, const std::string& b)
{
    struct stat sa = {};
    struct stat sb = {};
    return stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

// Why an output cannot be made, in the file stream's words, less its hint about a write-protected
// file where no file is in the way (a missing folder, a folder's name).
std::string CannotMake(const std::string& path, const MException& e)
{
    std::string text = UTF8(e.GetMessage());
    const std::string hint = " Make sure there is no write-protected file already existing.";
    struct stat st = {};
    const size_t at = text.find(hint);
    if (at != std::string::npos && !(stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)))
        text.erase(at, hint.size());
    return text;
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
// The output goes through the product's own file writer: a temporary file beside it that is
// renamed over the old output only when it is complete, so a kill, a full disk or a failure on
// the way leaves the old output as it was; a write-protected output is refused, also for root.
// Failures throw MException with the product's texts (they name the reason).
class FloatWavWriter
{
public:
    ~FloatWavWriter() { m_file.Discard(); }
    void Open(const std::string& path, int32_t rate, int32_t channels)
    {
        m_channels = channels;
        m_rate = rate;
        m_file.Open(MPlatformPathFromNative(path), MFileStream::OpenWrite | MFileStream::OpenCreate);
        WriteHeader();
    }
    void Write(const float* interleaved, int64_t frames)
    {
        // Little-endian samples, as the machine holds them (x86-64).
        m_file.Write(interleaved, frames * int64_t(sizeof(float)) * m_channels);
        m_frames += frames;
    }
    // The sizes go into the header, then the file replaces the old output.
    void Close()
    {
        m_file.Seek(0, MStream::FromStart);
        WriteHeader();
        m_file.Close();
    }

private:
    void WriteHeader()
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
        m_file.Write(h.data(), int64_t(h.size()));
    }

    MFileStream m_file;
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
            return Fail("no DISPLAY, and Xvfb did not start: install the xvfb package (apt-get install xvfb) "
                        "or set DISPLAY to a running X server");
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
    if (argc > 1 && (std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h"))
    {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (argc < 2 || argv[1][0] == '-')
        return Usage();
    std::string path = argv[1];
    if (argc == 4 && std::string(argv[2]) == "--editor")
        return RunEditor(path, argv[3]);
    while (EndsWith(path, "/"))
        path.pop_back();
    // Host values for the first block, by row identifier or by parameter name.
    std::vector<std::pair<std::string, std::string>> settings;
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
            settings.push_back({item.substr(0, eq), item.substr(eq + 1)});
        }
        else if (arg.size() > 1 && arg[0] == '-')
            return Usage();
        else
            files.push_back(arg);
    }
    if (files.size() > 2)
        return Fail(files[2] + ": an argument too many; give one input and one output WAV file");
    if (files.size() == 1)
        return Fail("give an input and an output WAV file");
    // The output replaces its file: an output that is the input would lose the input.
    if (!files.empty() && SameFile(files[0], files[1]))
        return Fail(files[1] + ": this is the input file; give the output another name");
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
    for (const auto& [key, text] : settings)
    {
        size_t row = info.parameterIds.size();
        uint32_t id = 0;
        const auto [at, error] = std::from_chars(key.data(), key.data() + key.size(), id);
        if (error == std::errc() && at == key.data() + key.size())
        {
            row = size_t(std::find(info.parameterIds.begin(), info.parameterIds.end(), id) -
                         info.parameterIds.begin());
            if (row == info.parameterIds.size())
                return Fail("no parameter with identifier " + key);
        }
        else
        {
            row = size_t(std::find(info.parameterNames.begin(), info.parameterNames.end(), key) -
                         info.parameterNames.begin());
            if (row == info.parameterNames.size())
            {
                // VST3 lists over a hundred: lines of up to 100 columns.
                std::string names = "no parameter named \"" + key + "\"; the names are";
                size_t column = names.size() + 16; // after "thrumwell-host: "
                for (size_t i = 0; i < info.parameterNames.size(); ++i)
                {
                    const std::string item = "\"" + info.parameterNames[i] + "\"" +
                                             (i + 1 < info.parameterNames.size() ? "," : "");
                    if (column + 1 + item.size() > 100)
                    {
                        names += "\n   ";
                        column = 3;
                    }
                    names += " " + item;
                    column += 1 + item.size();
                }
                if (info.parameterNames.empty())
                    names += " none";
                const std::string tail = " (or give a row identifier)";
                return Fail(names + (column + tail.size() > 100 ? "\n  " : "") + tail);
            }
            id = info.parameterIds[row];
        }
        double value = 0;
        if (!ParseHostValue(text, value))
        {
            // The range in the plug-in's own words too: what the two ends show.
            const double was = host->GetParameter(id);
            host->SetParameter(id, 0);
            const std::string low = host->GetParameterText(id) + host->GetParameterLabel(id);
            host->SetParameter(id, 1);
            const std::string high = host->GetParameterText(id) + host->GetParameterLabel(id);
            host->SetParameter(id, was);
            return Fail("--set " + key + "=" + text + ": " + info.parameterNames[row] +
                        " takes a host value from 0 to 1 (" + low + " to " + high + ")");
        }
        automation.push_back({id, 0, value});
    }
    const int32_t channels = 2;
    FloatWavWriter out;
    try
    {
        if (!files.empty())
            out.Open(files[1], inInfo.samplerate, channels);
    }
    catch (const MException& e)
    {
        return Fail(files[1] + ": the file could not be made: " + CannotMake(files[1], e));
    }
    if (!files.empty() && inInfo.channels != channels)
        std::printf("%s\n", ChannelNote(files[0], inInfo.channels).c_str());
    const std::string cut = files.empty() ? std::string() : ShortNote(in.get(), files[0], inInfo);
    if (!cut.empty())
        std::printf("%s\n", cut.c_str());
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
        try
        {
            out.Write(written.data(), got);
        }
        catch (const MException& e)
        {
            return Fail(files[1] +
                        ": the file could not be written (the old one is kept): " + UTF8(e.GetMessage()));
        }
    }
    in.reset();
    try
    {
        out.Close();
    }
    catch (const MException& e)
    {
        return Fail(files[1] +
                    ": the file could not be written (the old one is kept): " + UTF8(e.GetMessage()));
    }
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
