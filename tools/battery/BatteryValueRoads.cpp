// Values from the host's other threads while blocks run, as hosts send them: an export made
// again and again while the GUI thread keeps the controller in step with the lane, a value set
// during the host's last block before a stop, and a GUI thread setting a value every
// millisecond beside real-time blocks around pauses. The sound takes values from the blocks'
// road only; what another thread sets is neither lost nor lets a block play dry.

#include "BatteryCases.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <random>
#include <thread>

namespace battery
{
namespace
{
constexpr double kRate = 48000;

uint32_t RowNamed(const MHostPluginInfo& info, const char* name)
{
    for (size_t i = 0; i < info.parameterNames.size(); ++i)
        if (info.parameterNames[i] == name)
            return info.parameterIds[i];
    throw Failure(Format("no parameter %s", name));
}

// Opened and set up as Open does, the host's run loop offered in its context (VST3), so that
// IdleEditor gives the instance its turns with no editor open.
std::unique_ptr<MPluginHost> OpenWithRunLoop(const std::string& library, int32_t maxBlock)
{
    std::unique_ptr<MPluginHost> host = MIsVST3Path(library) ? MMakeVST3Host() : MMakeVST2Host();
    host->vst3ContextRunLoop = true;
    std::string error;
    Check(host->Open(library, error), "cannot open " + library + ": " + error);
    host->Scan();
    Check(host->Setup(kRate, maxBlock, 2), Format("the set-up at %d frames was refused", maxBlock));
    CountProcessCalls(*host);
    return host;
}

// A steady 375 Hz tone at 0.1 peak on both channels (RMS 0.0707): 128 samples are a whole
// number of periods, so every block of 256 has the same RMS.
Audio Tone(size_t frames)
{
    Audio audio(2, std::vector<float>(frames));
    for (size_t i = 0; i < frames; ++i)
        audio[0][i] = audio[1][i] = float(0.1 * std::sin(2 * M_PI * 375 * double(i) / kRate));
    return audio;
}

double Rms(const Audio& audio, size_t from, size_t to)
{
    double sum = 0;
    size_t n = 0;
    for (const auto& channel : audio)
        for (size_t i = from; i < to && i < channel.size(); ++i, ++n)
            sum += double(channel[i]) * channel[i];
    return n ? std::sqrt(sum / double(n)) : 0;
}

double Decibels(double ratio)
{
    return 20 * std::log10(std::max(ratio, 1e-12));
}

// The session's lane on Input: 0.5 until 1 s, a ramp to 0.62 at 3 s, 0.62 until 5 s, a drop to
// 0.45 at 6 s, 0.45 after.
double Lane(double seconds)
{
    if (seconds < 1)
        return 0.5;
    if (seconds < 3)
        return 0.5 + 0.12 * (seconds - 1) / 2;
    if (seconds < 5)
        return 0.62;
    if (seconds < 6)
        return 0.62 - 0.17 * (seconds - 5);
    return 0.45;
}

double LaneAtFrame(int64_t frame)
{
    return Lane(double(frame) / kRate);
}
} // namespace

// An export as Ardour makes it: the set-up made again at the same rate (VST3 setActive off and
// on, VST2 effMainsChanged), then blocks of 1,024 frames back to back, each carrying the lane's
// points at its first sample and at its end (VST2: the lane's value by setParameter on the audio
// thread). Meanwhile the host's GUI thread keeps the plug-in in step with the lane as it goes:
// VST3 sets the lane's values on the controller a few blocks behind, the first of them the
// previous export's last value, and turns the run loop; VST2 sets the value the lane already
// gave. Twenty exports equal, to the sample, an export with no GUI thread.
std::string ExportsWhileTheGuiFollowsTheLane(const Context& context)
{
    static constexpr int32_t kBlock = 1024, kExports = 20;
    // A block of the previous export's last value past the lane's end.
    constexpr int32_t kBlocks = int32_t(6.2 * kRate) / kBlock;
    auto host = OpenWithRunLoop(context.library, kBlock);
    const MHostPluginInfo info = host->Scan();
    const uint32_t input = RowNamed(info, "Input");
    host->SetParameter(RowNamed(info, "Cure"), 0.4);
    const bool vst3 = MIsVST3Path(context.library);
    const Audio bass = BassLine(kRate, double(kBlocks * kBlock) / kRate);
    std::atomic<int32_t> blocksDone{0};
    // VST2: the value the plug-in holds from the lane, while the block to come brings it again
    // (NaN while the lane moves): the GUI thread sets only that, under the lock, so that none of
    // its sets is a change.
    std::mutex held;
    double holds = Lane(1e9);
    const auto lane = [&](int32_t b) {
        const int64_t at = int64_t(b) * kBlock;
        if (!vst3)
            return std::vector<MHostAutomation>{{input, 0, LaneAtFrame(at + kBlock)}};
        return std::vector<MHostAutomation>{{input, 0, LaneAtFrame(at)},
                                            {input, kBlock, LaneAtFrame(at + kBlock)}};
    };
    const auto render = [&] {
        Check(host->Setup(kRate, kBlock, 2), "the export's set-up was refused");
        host->samplePosition = 0;
        blocksDone.store(0);
        const Audio out = Run(
            *host, bass, [](int32_t) { return kBlock; },
            [&](int32_t b) {
                // The block before this one is done: the GUI thread may follow it.
                blocksDone.store(b);
                const std::vector<MHostAutomation> values = lane(b);
                const double had = b > 0 ? lane(b - 1).back().value : Lane(1e9);
                const std::lock_guard<std::mutex> guard(held);
                holds = had == values.back().value ? had : std::nan("");
                return values;
            });
        blocksDone.store(kBlocks);
        const std::lock_guard<std::mutex> guard(held);
        holds = lane(kBlocks - 1).back().value;
        return out;
    };
    // The export before, then the one every export is compared with: no GUI thread.
    render();
    const Audio reference = render();
    CheckFinite(reference, "the export with no GUI thread");
    Check(MaxDifference(reference, render()) == 0, "two exports with no GUI thread differ");

    std::atomic<bool> exporting{false}, stop{false};
    std::atomic<int64_t> sets{0};
    ThreadWaits waits;
    waits.Enlist("export");
    // The GUI thread: from each export's start it sets the value it last knew (the previous
    // export's end), then follows the lane two blocks behind; between exports it sets the
    // lane's last value, and turns the run loop throughout.
    std::thread gui([&] {
        waits.Enlist("GUI");
        int32_t followed = -1;
        while (!stop.load())
        {
            const bool now = exporting.load();
            if (vst3)
            {
                const int32_t behind = std::max(0, blocksDone.load() - 2);
                // Between exports and first in each: the lane's end, where the last one left it.
                host->SetControllerValue(input, !now || followed < 0 ? Lane(1e9)
                                                                     : LaneAtFrame(int64_t(behind) * kBlock));
                followed = now ? behind : -1;
            }
            else
            {
                const std::lock_guard<std::mutex> guard(held);
                if (std::isnan(holds))
                    sets.fetch_sub(1);
                else
                    host->SetParameter(input, holds);
            }
            sets.fetch_add(1);
            host->IdleEditor();
            std::this_thread::yield();
        }
    });
    int32_t differing = 0;
    double worst = 0;
    std::string first;
    for (int32_t e = 0; e < kExports; ++e)
    {
        // The GUI thread has set the last value of the export before since it ended.
        const int64_t before = sets.load();
        waits.Await([&] { return sets.load() > before + 2; }, context.TimeBound(10), "the GUI thread's set");
        exporting.store(true);
        const Audio out = render();
        exporting.store(false);
        CheckFinite(out, Format("export %d", e + 1));
        const double difference = MaxDifference(out, reference);
        if (difference != 0 && differing++ == 0)
            first = Format("export %d differs by %.1f dB", e + 1, Decibels(difference));
        worst = std::max(worst, difference);
    }
    stop.store(true);
    gui.join();
    Check(differing == 0, Format("%d of %d exports differ from the export with no GUI thread (%s; at most "
                                 "%.1f dB), %lld GUI-thread sets",
                                 differing, kExports, first.c_str(), Decibels(worst), (long long)sets.load()));
    return Format("%d exports identical to the export with no GUI thread beside %lld GUI-thread sets (%s)",
                  kExports, (long long)sets.load(), vst3 ? "controller" : "setParameter");
}

// A value set during the host's last block before it stops, not among that block's values:
// the GUI thread sets Output 0.7 while the audio thread is inside the block (at the moment it
// reads the block's values), then the host stops and turns its run loop for 1.2 s. The value
// reads back at once, after the block and after the stop, the state saved then holds it, and
// the blocks that follow play it. Through VST3 the value goes to the controller, through VST2
// by setParameter.
std::string AValueSetDuringTheLastBlockIsKept(const Context& context)
{
    constexpr int32_t kBlock = 256;
    constexpr double kBefore = 0.3, kSet = 0.7;
    auto host = OpenWithRunLoop(context.library, kBlock);
    const MHostPluginInfo info = host->Scan();
    const uint32_t output = RowNamed(info, "Output");
    host->SetParameter(output, kBefore);
    const Audio tone = Tone(60 * size_t(kBlock));
    Run(*host, tone, [](int32_t) { return kBlock; });

    ThreadWaits waits;
    waits.Enlist("host");
    std::atomic<int> step{0}; // 1: the audio thread is inside the block, 2: the GUI thread has set
    std::atomic<double> readAtOnce{-1};
    std::thread gui([&] {
        waits.Enlist("GUI");
        waits.Await([&] { return step.load() == 1; }, context.TimeBound(10), "the last block");
        host->SetControllerValue(output, kSet);
        readAtOnce.store(host->GetParameter(output));
        step.store(2);
    });
    host->blockValuesHook = [&] {
        step.store(1);
        waits.Await([&] { return step.load() == 2; }, context.TimeBound(10), "the GUI thread's set");
    };
    const Audio last = Tone(size_t(kBlock));
    Audio out = Silence(size_t(kBlock));
    host->Process(last, out, {}, {});
    host->blockValuesHook = nullptr;
    gui.join();
    const double afterBlock = host->GetParameter(output);
    // Stopped: no block, the run loop turning, as a host's GUI idles.
    const auto stopped = std::chrono::steady_clock::now();
    while (Seconds(stopped) < 1.2)
    {
        host->IdleEditor();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    const double afterStop = host->GetParameter(output);
    const std::vector<uint8_t> saved = host->SaveState();
    // What a host that loads the saved state shows.
    auto other = Open(context.library, kRate, kBlock);
    Check(other->LoadState(saved), "the state saved after the stop was refused");
    const double inSaved = other->GetParameter(output);
    // The blocks after, without the value, against an instance given it before it played.
    const Audio after = Tone(40 * size_t(kBlock));
    const double played = Rms(Run(*host, after, kBlock), 20 * size_t(kBlock), after[0].size());
    auto wanted = Open(context.library, kRate, kBlock);
    wanted->SetParameter(output, kSet);
    const double expected = Rms(Run(*wanted, after, kBlock), 20 * size_t(kBlock), after[0].size());
    const auto near = [](double v) { return std::fabs(v - kSet) < 1e-6; };
    const std::string seen =
        Format("Output %.3f set during the last block reads %.3f at once, %.3f after the block, %.3f after "
               "1.2 s stopped, %.3f in the saved state; the blocks after play %.5f RMS (%.3f plays %.5f)",
               kSet, readAtOnce.load(), afterBlock, afterStop, inSaved, played, kSet, expected);
    Check(near(readAtOnce.load()) && near(afterBlock) && near(afterStop) && near(inSaved) &&
              std::fabs(Decibels(played / expected)) < 0.1,
          seen);
    return seen;
}

// A GUI thread setting Output every millisecond (VST2 setParameter, VST3 on the controller)
// beside real-time blocks of 256 samples of a steady tone, the host pausing 1.05 s (so that the
// first blocks after a pause come too): no block plays at the dry input's level, which lies 12 dB
// or more below the processed one.
std::string NoDryBlockWhileTheGuiSetsValues(const Context& context)
{
    constexpr int32_t kBlock = 256;
    constexpr double kLow = 0.84, kHigh = 0.87, kPause = 1.05;
    auto host = OpenWithRunLoop(context.library, kBlock);
    const MHostPluginInfo info = host->Scan();
    const uint32_t output = RowNamed(info, "Output");
    const Audio tone = Tone(size_t(kBlock));
    const double dry = Rms(tone, 0, size_t(kBlock));
    // The processed level at either value, each well above the dry one.
    double processed = 1e9;
    for (const double value : {kLow, kHigh})
    {
        auto steady = Open(context.library, kRate, kBlock);
        steady->SetParameter(output, value);
        const Audio settled = Run(*steady, Tone(40 * size_t(kBlock)), kBlock);
        processed = std::min(processed, Rms(settled, 30 * size_t(kBlock), settled[0].size()));
    }
    Check(Decibels(processed / dry) >= 12,
          Format("Output %.2f plays %.1f dB above the dry input, too close to tell a dry block", kLow,
                 Decibels(processed / dry)));
    host->SetParameter(output, kLow);
    Run(*host, Tone(40 * size_t(kBlock)), kBlock);
    // A block counts as dry below the middle (in dB) of the two levels.
    const double threshold = std::sqrt(dry * processed);
    std::string found;
    int32_t dryBlocks = 0;
    int64_t sets = 0;
    // A host's pace, then the GUI thread as fast as it goes (where a fault shows at once);
    // each run pauses once, half-way.
    struct Pace
    {
        int32_t periodUs, blocks;
    };
    int32_t blocks = 0;
    for (const Pace pace : {Pace{1000, 600}, Pace{0, 300}})
    {
        const int32_t periodUs = pace.periodUs;
        blocks += pace.blocks;
        std::atomic<bool> stop{false};
        std::atomic<int64_t> done{0};
        std::thread gui([&] {
            auto due = std::chrono::steady_clock::now();
            for (int64_t n = 0; !stop.load(); ++n)
            {
                host->SetControllerValue(output, n % 2 ? kHigh : kLow);
                done.fetch_add(1);
                if (periodUs > 0)
                {
                    due += std::chrono::microseconds(periodUs);
                    std::this_thread::sleep_until(due);
                }
                else
                    std::this_thread::yield();
            }
        });
        Audio out = Silence(size_t(kBlock));
        const auto period = std::chrono::microseconds(kBlock * 1000000 / int32_t(kRate));
        auto due = std::chrono::steady_clock::now();
        int32_t sinceResume = 0;
        for (int32_t b = 0; b < pace.blocks; ++b, ++sinceResume)
        {
            if (b == pace.blocks / 2)
            {
                due += std::chrono::microseconds(int64_t(kPause * 1e6));
                std::this_thread::sleep_until(due);
                sinceResume = 0;
            }
            host->Process(tone, out, {}, {});
            const double level = Rms(out, 0, size_t(kBlock));
            if (level < threshold && dryBlocks++ < 4)
                found += Format("%sblock %d (%d after a resume, GUI every %s) at %.4f RMS", found.empty() ? "" : "; ",
                                b, sinceResume, periodUs ? "ms" : "instant", level);
            due += period;
            std::this_thread::sleep_until(due);
        }
        stop.store(true);
        gui.join();
        sets += done.load();
        host->IdleEditor();
    }
    Check(dryBlocks == 0, Format("%d of %d blocks at the dry level (%.4f RMS, processed %.4f): %s", dryBlocks,
                                 blocks, dry, processed, found.c_str()));
    return Format("%d real-time blocks beside %lld GUI-thread sets of Output, none at the dry level "
                  "(%.1f dB below)",
                  blocks, (long long)sets, Decibels(processed / dry));
}
} // namespace battery

namespace battery
{
namespace
{
// Threads of a host's processing pool: Run hands one job to one of them and returns when it is
// done, so that an instance's blocks come from several threads in turn, one at a time.
class ProcessThreads
{
public:
    explicit ProcessThreads(int32_t count)
    {
        for (int32_t t = 0; t < count; ++t)
            m_threads.emplace_back([this, t] {
                std::unique_lock<std::mutex> lock(m_lock);
                for (;;)
                {
                    m_ready.wait(lock, [&] { return m_stop || (m_job && m_for == t); });
                    if (m_stop)
                        return;
                    lock.unlock();
                    (*m_job)();
                    lock.lock();
                    m_job = nullptr;
                    m_done.notify_all();
                }
            });
    }
    ~ProcessThreads()
    {
        {
            const std::lock_guard<std::mutex> guard(m_lock);
            m_stop = true;
        }
        m_ready.notify_all();
        for (auto& thread : m_threads)
            thread.join();
    }
    void Run(int32_t thread, const std::function<void()>& job)
    {
        std::unique_lock<std::mutex> lock(m_lock);
        m_job = &job;
        m_for = thread;
        m_ready.notify_all();
        m_done.wait(lock, [&] { return m_job == nullptr; });
    }

private:
    std::mutex m_lock;
    std::condition_variable m_ready, m_done;
    const std::function<void()>* m_job = nullptr;
    int32_t m_for = -1;
    bool m_stop = false;
    std::vector<std::thread> m_threads;
};

// A lane between lo and hi, a triangle of period blocks: never at 0.
double Triangle(int64_t frame, double lo, double hi, int64_t period)
{
    const double phase = double(frame % period) / double(period);
    return lo + (hi - lo) * (phase < 0.5 ? 2 * phase : 2 - 2 * phase);
}

// A row's lane over block b of the given length as a host sends it: VST3 a point at the block's
// first sample and one at its end, VST2 the value at its end by setParameter before the block.
void AddLanePoints(std::vector<MHostAutomation>& points, bool vst3, uint32_t row, int32_t b, int32_t frames,
                   double lo, double hi, int64_t period)
{
    const int64_t at = int64_t(b) * frames;
    if (vst3)
        points.push_back({row, 0, Triangle(at, lo, hi, period)});
    points.push_back({row, vst3 ? frames : 0, Triangle(at + frames, lo, hi, period)});
}

// What a host's GUI thread reads of the rows, counted: a value of 0 (no row here is ever 0) or
// an empty text is a read that failed.
struct Reads
{
    std::atomic<int64_t> count{0}, zeros{0}, empty{0};
    void Take(MPluginHost& host, const std::vector<uint32_t>& rows)
    {
        for (const uint32_t row : rows)
        {
            zeros.fetch_add(host.GetParameter(row) == 0 ? 1 : 0);
            empty.fetch_add(host.GetParameterText(row).empty() ? 1 : 0);
            count.fetch_add(1);
        }
    }
    std::string Text() const
    {
        return Format("%lld of %lld reads answered 0, %lld texts empty", (long long)zeros.load(),
                      (long long)count.load(), (long long)empty.load());
    }
};
} // namespace

// The host's GUI threads read values and texts while blocks of 256 run back to back with Input
// and Output on lanes, and while nothing plays: one reader beside the blocks, two with no block,
// two beside the blocks, 0.4 s each. Input keeps to 0.35-0.65, Output to 0.30-0.65 and Cure to
// 0.4: a read that answers 0 or an empty text met a busy plug-in.
std::string ReadsBesideBlocksAndOtherReads(const Context& context)
{
    constexpr int32_t kBlock = 256;
    auto host = OpenWithRunLoop(context.library, kBlock);
    const MHostPluginInfo info = host->Scan();
    const uint32_t input = RowNamed(info, "Input"), output = RowNamed(info, "Output"), cure = RowNamed(info, "Cure");
    host->SetParameter(cure, 0.4);
    host->SetParameter(input, 0.5);
    host->SetParameter(output, 0.5);
    const Audio tone = Tone(size_t(kBlock));
    const std::vector<uint32_t> rows{input, cure, output};
    struct Phase
    {
        const char* name;
        int32_t readers;
        bool blocks;
    };
    std::string seen;
    bool failed = false;
    int32_t block = 0;
    for (const Phase phase : {Phase{"one reader beside blocks", 1, true}, Phase{"two readers, no block", 2, false},
                              Phase{"two readers beside blocks", 2, true}})
    {
        Reads reads;
        std::atomic<bool> stop{false};
        std::vector<std::thread> readers;
        for (int32_t r = 0; r < phase.readers; ++r)
            readers.emplace_back([&] {
                while (!stop.load())
                    reads.Take(*host, rows);
            });
        const auto start = std::chrono::steady_clock::now();
        Audio out = Silence(size_t(kBlock));
        int64_t blocks = 0;
        while (Seconds(start) < 0.4 || reads.count.load() < 300)
        {
            if (!phase.blocks)
            {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
                continue;
            }
            std::vector<MHostAutomation> points;
            AddLanePoints(points, true, input, block, kBlock, 0.35, 0.65, 48000);
            AddLanePoints(points, true, output, block, kBlock, 0.30, 0.65, 30000);
            host->Process(tone, out, {}, points);
            ++block;
            ++blocks;
        }
        stop.store(true);
        for (auto& reader : readers)
            reader.join();
        failed = failed || reads.zeros.load() != 0 || reads.empty.load() != 0;
        seen += Format("%s%s (%lld blocks): %s", seen.empty() ? "" : "; ", phase.name, (long long)blocks,
                       reads.Text().c_str());
    }
    Check(!failed, seen);
    return seen;
}

// Exports as Ardour makes them (the set-up again, then 40 blocks of 1,024 back to back with
// Input and Output on lanes whose points lie at each block's first and last sample; VST2 a
// setParameter of each before its block), while the host's GUI thread reads Input, Cure,
// Output and LP ON and their texts without a pause, then while it also sets Cure at its own
// value, and (VST3) while it sets the lanes' values on the controller two blocks behind. Each
// export equals the export with no GUI thread, to the sample.
std::string ExportsBesideAReadingGuiThread(const Context& context)
{
    static constexpr int32_t kBlock = 1024, kBlocks = 40, kExports = 100;
    auto host = OpenWithRunLoop(context.library, kBlock);
    const MHostPluginInfo info = host->Scan();
    const uint32_t input = RowNamed(info, "Input"), output = RowNamed(info, "Output"), cure = RowNamed(info, "Cure"),
                   lp = RowNamed(info, "LP ON");
    host->SetParameter(cure, 0.4);
    const bool vst3 = MIsVST3Path(context.library);
    const Audio bass = BassLine(kRate, double(kBlocks * kBlock) / kRate);
    const auto lane = [&](int32_t b) {
        std::vector<MHostAutomation> points;
        AddLanePoints(points, vst3, input, b, kBlock, 0.35, 0.65, 9 * kBlock);
        AddLanePoints(points, vst3, output, b, kBlock, 0.30, 0.65, 13 * kBlock);
        return points;
    };
    // The block the export is in (-1 between exports), for a GUI thread that follows the lanes.
    std::atomic<int32_t> blockNow{-1};
    const auto render = [&] {
        Check(host->Setup(kRate, kBlock, 2), "the export's set-up was refused");
        host->samplePosition = 0;
        Audio out = Run(*host, bass, [](int32_t) { return kBlock; }, [&](int32_t b) {
            blockNow.store(b);
            return lane(b);
        });
        blockNow.store(-1);
        return out;
    };
    render();
    const Audio reference = render();
    CheckFinite(reference, "the export with no GUI thread");
    Check(MaxDifference(reference, render()) == 0, "two exports with no GUI thread differ");
    std::string seen;
    bool failed = false;
    // What the GUI thread does beside its reads: nothing more, set Cure at its own value, or
    // (VST3) set Input and Output on the controller two blocks behind the lanes, the previous
    // export's last values until the export's third block, as Ardour's GUI does.
    enum class Gui
    {
        Reads,
        SetsOwnValue,
        FollowsLanes,
    };
    for (const Gui role : {Gui::Reads, Gui::SetsOwnValue, Gui::FollowsLanes})
    {
        if (role == Gui::FollowsLanes && !vst3)
            continue;
        Reads reads;
        std::atomic<bool> stop{false};
        std::thread gui([&] {
            const int64_t end = int64_t(kBlocks) * kBlock;
            while (!stop.load())
            {
                reads.Take(*host, {input, cure, output, lp});
                if (role == Gui::SetsOwnValue)
                    host->SetControllerValue(cure, 0.4);
                if (role == Gui::FollowsLanes)
                {
                    const int32_t behind = blockNow.load() - 2;
                    const int64_t at = behind < 0 ? end : int64_t(behind) * kBlock;
                    host->SetControllerValue(input, Triangle(at, 0.35, 0.65, 9 * kBlock));
                    host->SetControllerValue(output, Triangle(at, 0.30, 0.65, 13 * kBlock));
                }
                host->IdleEditor();
            }
        });
        int32_t differing = 0;
        double worst = 0;
        for (int32_t e = 0; e < kExports; ++e)
        {
            const double difference = MaxDifference(render(), reference);
            differing += difference != 0 ? 1 : 0;
            worst = std::max(worst, difference);
        }
        stop.store(true);
        gui.join();
        failed = failed || differing != 0;
        const char* what = role == Gui::Reads          ? ""
                           : role == Gui::SetsOwnValue ? " and setting Cure at its value"
                                                       : " and setting the lanes two blocks behind";
        seen += Format("%sGUI thread reading%s: %d of %d exports differ (at most %.1f dB; %s)", seen.empty() ? "" : "; ",
                       what, differing, kExports, differing ? Decibels(worst) : -INFINITY, reads.Text().c_str());
        failed = failed || reads.zeros.load() != 0 || reads.empty.load() != 0;
    }
    Check(!failed, seen);
    return seen;
}

// 300 blocks of 512 with Input on a lane, as a host's processing pool runs them: on one thread,
// alternating between two, and on one of three at random, each while a GUI thread reads every
// row's value and text and sets Cure at its own value. Each render equals the render on one
// thread with nobody beside it.
std::string BlocksOnSeveralThreadsBesideReadsAndSets(const Context& context)
{
    static constexpr int32_t kBlock = 512, kBlocks = 300;
    auto host = OpenWithRunLoop(context.library, kBlock);
    host->audioOnCallingThread = true;
    const MHostPluginInfo info = host->Scan();
    const uint32_t input = RowNamed(info, "Input"), cure = RowNamed(info, "Cure");
    host->SetParameter(cure, 0.4);
    const bool vst3 = MIsVST3Path(context.library);
    const Audio bass = BassLine(kRate, double(kBlocks * kBlock) / kRate);
    const auto lane = [&](int32_t b) {
        std::vector<MHostAutomation> points;
        AddLanePoints(points, vst3, input, b, kBlock, 0.35, 0.65, 23 * kBlock);
        return points;
    };
    ProcessThreads pool(3);
    std::mt19937 random(context.seed);
    // Which pool thread runs block b: -1 the calling thread.
    const auto render = [&](const std::function<int32_t(int32_t)>& thread) {
        Check(host->Setup(kRate, kBlock, 2), "the set-up was refused");
        host->samplePosition = 0;
        Audio out(2, std::vector<float>(bass[0].size()));
        Audio in(2, std::vector<float>(kBlock)), block(2, std::vector<float>(kBlock));
        for (int32_t b = 0; b < kBlocks; ++b)
        {
            for (int c = 0; c < 2; ++c)
                std::copy_n(bass[size_t(c)].begin() + int64_t(b) * kBlock, kBlock, in[size_t(c)].begin());
            const std::vector<MHostAutomation> values = lane(b);
            const std::function<void()> job = [&] {
                host->Process(in, block, {}, values);
                host->samplePosition += kBlock;
            };
            const int32_t t = thread(b);
            if (t < 0)
                job();
            else
                pool.Run(t, job);
            for (int c = 0; c < 2; ++c)
                std::copy(block[size_t(c)].begin(), block[size_t(c)].end(),
                          out[size_t(c)].begin() + int64_t(b) * kBlock);
        }
        return out;
    };
    render([](int32_t) { return -1; });
    const Audio reference = render([](int32_t) { return -1; });
    CheckFinite(reference, "the render on one thread");
    struct Way
    {
        const char* name;
        std::function<int32_t(int32_t)> thread;
    };
    const Way ways[] = {{"one thread", [](int32_t) { return 0; }},
                        {"two alternating", [](int32_t b) { return b % 2; }},
                        {"three at random", [&](int32_t) { return int32_t(random() % 3); }}};
    std::string seen;
    bool failed = false;
    for (const Way& way : ways)
    {
        Reads reads;
        std::atomic<bool> stop{false};
        std::thread gui([&] {
            while (!stop.load())
            {
                // Every row's text; the values of the rows that are never 0.
                reads.Take(*host, {input, cure});
                for (const uint32_t row : info.parameterIds)
                    reads.empty.fetch_add(host->GetParameterText(row).empty() ? 1 : 0);
                host->SetControllerValue(cure, 0.4);
                host->IdleEditor();
            }
        });
        const double difference = MaxDifference(render(way.thread), reference);
        stop.store(true);
        gui.join();
        failed = failed || difference != 0;
        seen += Format("%s%s: %s (%s)", seen.empty() ? "" : "; ", way.name,
                       difference == 0 ? "identical" : Format("differs by %.1f dB", Decibels(difference)).c_str(),
                       reads.Text().c_str());
    }
    Check(!failed, seen);
    return seen;
}

// An offline render on the host's GUI thread that ends with Output 0.7; at once the host sets
// Output 0.5 and saves; then it stops processing, sets 0.6 and saves again. Each state, loaded
// into a new instance, holds the value set before its save.
std::string ASaveRightAfterTheLastBlockHoldsTheValue(const Context& context)
{
    constexpr int32_t kBlock = 512;
    auto host = OpenWithRunLoop(context.library, kBlock);
    host->audioOnCallingThread = true;
    host->offline = true;
    Check(host->Setup(kRate, kBlock, 2), "the offline set-up was refused");
    const MHostPluginInfo info = host->Scan();
    const uint32_t output = RowNamed(info, "Output");
    const Audio bass = BassLine(kRate, 40.0 * kBlock / kRate);
    Run(*host, bass, [](int32_t) { return kBlock; },
        [&](int32_t b) {
            return std::vector<MHostAutomation>{{output, 0, 0.4 + 0.3 * b / 39.0}, {output, kBlock, 0.4 + 0.3 * (b + 1) / 39.0}};
        });
    const auto saved = [&](double value) {
        host->SetControllerValue(output, value);
        const std::vector<uint8_t> state = host->SaveState();
        auto other = Open(context.library, kRate, kBlock);
        Check(other->LoadState(state), "a saved state was refused");
        return other->GetParameter(output);
    };
    const double atOnce = saved(0.5);
    host->StopProcessing();
    const double afterStop = saved(0.6);
    const std::string seen = Format("saved at once after the last block: %.3f (0.5 set); after the stop: %.3f (0.6 set)",
                                    atOnce, afterStop);
    Check(std::fabs(atOnce - 0.5) < 1e-6 && std::fabs(afterStop - 0.6) < 1e-6, seen);
    return seen;
}
} // namespace battery
