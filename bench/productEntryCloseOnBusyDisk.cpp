// What closing the value entry holds the host for while another program keeps the disk busy (a
// DAW recording): the editor of each format in the test host (MEditorSession) on an Xvfb the
// benchmark starts, the plug-in's user folders in a folder of the benchmark's own on the disk
// of the temporary folder, and beside it a writer thread that writes 64 MB there and syncs it
// (fsync), again and again. Each close: a Shift+click on Cure opens the value entry, Escape
// closes it (the entry saves its layout as it goes); close_ms is the longest call of the host's
// idle (VST2 effEditIdle, VST3 the run loop's turn) from the Escape until the entry's window is
// gone: the call that closes it. 8 closes a format, with the writer and, for the quiet figures,
// without it.
// The anchor is what each close cost while the layout's file was renamed into place on the
// host's GUI thread: a rename() of a small file over another in the same folder, on this
// thread, beside the same writer, 8 times; ratio = our median (busy) / the anchor's median.

#include "BenchFolder.h"
#include "MEditorSession.h"
#include "MPluginHost.h"
#include "ProcessFigures.h"
#include "tests/support/Xvfb.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace
{
using Clock = std::chrono::steady_clock;
using thrumwell::bench::Median;

double MsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// 64 MB written and synced, again and again, until stopped.
class DiskWriter
{
public:
    explicit DiskWriter(const std::filesystem::path& file) : m_file(file) {}
    ~DiskWriter() { Stop(); }
    void Start()
    {
        m_run = true;
        m_thread = std::thread([this] {
            const std::vector<char> block(1 << 20, 'x');
            while (m_run)
            {
                const int fd = ::open(m_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
                if (fd < 0)
                    return;
                for (int i = 0; i < 64 && m_run; ++i)
                    if (::write(fd, block.data(), block.size()) < 0)
                        break;
                ::fsync(fd);
                ::close(fd);
                ++rounds;
            }
        });
    }
    void Stop()
    {
        m_run = false;
        if (m_thread.joinable())
            m_thread.join();
        std::filesystem::remove(m_file);
    }
    std::atomic<int64_t> rounds{0};

private:
    std::filesystem::path m_file;
    std::atomic<bool> m_run{false};
    std::thread m_thread;
};

// The centre of Cure's knob in the editor at its first size (100 %).
constexpr int32_t kCureX = 400, kCureY = 262;

// Opens and closes the value entry count times; the close times, or empty with error set.
std::vector<double> CloseTimes(MEditorSession& session, int count, std::string& error)
{
    std::vector<double> times;
    for (int i = 0; i < count && error.empty(); ++i)
        session.Walk([&] {
            session.Click(kCureX, kCureY, 1, 1, true);
            MScreenWindow entry;
            for (int k = 0; k < 400; ++k)
            {
                const std::vector<MScreenWindow> open = session.GetTopLevelWindows();
                if (open.size() == 1)
                {
                    entry = open[0];
                    break;
                }
                session.Wait(5);
            }
            if (!entry.id)
            {
                error = "no value entry opened";
                return;
            }
            session.Wait(150);
            const MScreenWindow h = session.GetHostWindow();
            session.MoveTo(entry.x + entry.width / 2 - h.x, entry.y + entry.height / 2 - h.y);
            session.longestIdleMs = 0;
            session.PressKey("Escape");
            bool gone = false;
            for (int k = 0; k < 400 && !gone; ++k)
            {
                gone = session.GetTopLevelWindows().empty();
                session.Wait(5);
            }
            session.Wait(50);
            if (!gone)
                error = "Escape did not close the value entry";
            times.push_back(double(session.longestIdleMs.load()));
        });
    return times;
}

// What a rename of the layout's file on the GUI thread cost, count times.
std::vector<double> RenameTimes(const std::filesystem::path& folder, int count)
{
    std::vector<double> times;
    const std::filesystem::path target = folder / "anchor.winstate",
                                temporary = folder / "anchor.winstate.tmp";
    for (int i = 0; i < count; ++i)
    {
        std::ofstream(temporary) << "layout " << i << "\n";
        const auto start = Clock::now();
        std::rename(temporary.c_str(), target.c_str());
        times.push_back(MsSince(start));
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
    }
    std::filesystem::remove(target);
    return times;
}
} // namespace

void ProductEntryCloseOnBusyDisk(benchmark::State& state)
{
    thrumwell::test::Xvfb server({"-screen", "0", "1700x1400x24"});
    if (server.Name().empty())
    {
        state.SkipWithError("Xvfb did not start");
        return;
    }
    BenchFolder home("entry-close", BenchFolder::Subfolders, 0, "");
    const std::string h = home.path.string();
    setenv("DISPLAY", server.Name().c_str(), 1);
    setenv("HOME", h.c_str(), 1);
    setenv("XDG_DATA_HOME", (h + "/.local/share").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (h + "/.config").c_str(), 1);
    setenv("XDG_CACHE_HOME", (h + "/.cache").c_str(), 1);
    // The software drawer, as the user-path walks draw.
    std::filesystem::create_directories(h + "/.local/share/Farrowdyne");
    std::ofstream(h + "/.local/share/Farrowdyne/GPU.xml") << "<GPU Enable=\"0\"/>\n";
    constexpr int kCloses = 8;
    const struct
    {
        const char* name;
        std::unique_ptr<MPluginHost> (*make)();
        const char* path;
    } formats[] = {{"vst2", MMakeVST2Host, THRUMWELL_PRODUCT_VST2},
                   {"vst3", MMakeVST3Host, THRUMWELL_PRODUCT_VST3}};
    DiskWriter writer(home.path / "recording.raw");
    for (auto _ : state)
    {
        std::vector<double> anchorAll;
        for (const auto& format : formats)
        {
            std::unique_ptr<MPluginHost> host = format.make();
            std::string error;
            if (!host->Open(format.path, error) || !host->Setup(48000, 512, 2))
            {
                state.SkipWithError(("the plug-in did not open: " + error).c_str());
                return;
            }
            MEditorSession session(*host);
            if (!session.Open(error))
            {
                state.SkipWithError(error.c_str());
                return;
            }
            session.Pump(300);
            // A first open and close makes the layout's file and its folder.
            CloseTimes(session, 1, error);
            const std::vector<double> quiet = CloseTimes(session, kCloses, error);
            writer.Start();
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            const std::vector<double> busy = CloseTimes(session, kCloses, error);
            const std::vector<double> anchor = RenameTimes(home.path / ".local/share", kCloses);
            writer.Stop();
            if (!error.empty())
            {
                state.SkipWithError(error.c_str());
                return;
            }
            anchorAll.insert(anchorAll.end(), anchor.begin(), anchor.end());
            const std::string n = format.name;
            state.counters[n + "_close_ms_quiet_median"] = Median(quiet);
            state.counters[n + "_close_ms_quiet_max"] = *std::max_element(quiet.begin(), quiet.end());
            state.counters[n + "_close_ms_busy_median"] = Median(busy);
            state.counters[n + "_close_ms_busy_max"] = *std::max_element(busy.begin(), busy.end());
            state.counters[n + "_anchor_rename_ms_median"] = Median(anchor);
            state.counters[n + "_anchor_rename_ms_max"] = *std::max_element(anchor.begin(), anchor.end());
            state.counters[n + "_ratio"] = Median(busy) / std::max(Median(anchor), 1e-3);
            std::fprintf(stderr, "%s busy closes (ms):", format.name);
            for (double t : busy)
                std::fprintf(stderr, " %.0f", t);
            std::fprintf(stderr, "; renames beside the writer (ms):");
            for (double t : anchor)
                std::fprintf(stderr, " %.1f", t);
            std::fprintf(stderr, "\n");
            session.Close();
        }
        state.counters["writer_rounds"] = double(writer.rounds.load());
    }
}
BENCHMARK(ProductEntryCloseOnBusyDisk)->Iterations(1)->Unit(benchmark::kSecond);
