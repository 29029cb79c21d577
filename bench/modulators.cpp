// Eight modulators (two each of LFO, follower, MIDI envelope with its audio trigger, random)
// computing one 64-sample stereo block at 48 kHz and writing two links each, against a memcpy
// of the block's samples ("ratio" = ours / memcpy). "core_share_percent" is the modulators'
// time as a share of the block's real time (1.333 ms): the share of one core they take.
#include "bench/AnchorRatio.h"
#include "modulation/modulators/MFollowerDetector.h"
#include "modulation/modulators/MLFO.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace
{
constexpr double kBlockNs = 64.0 / 48000.0 * 1e9;

class Targets : public MLinkTargets
{
public:
    int32_t GetTargetCount() const override { return 16; }
    double GetTarget(int32_t i) const override { return values[i]; }
    bool SetTarget(int32_t i, double v) override
    {
        const bool changed = values[i] != v;
        values[i] = v;
        return changed;
    }
    int32_t FindTarget(MString&) override { return -1; }
    double values[16] = {};
};

struct Rig
{
    Rig() : left(64), right(64), copy(128)
    {
        const int32_t modes[8] = {MLFO::Normal, MLFO::Envelope, MLFO::MIDIEnvelope, MLFO::Random,
                                  MLFO::Normal, MLFO::Envelope, MLFO::MIDIEnvelope, MLFO::Random};
        MLFOPluginFacts facts;
        facts.audioInputs = 1;
        for (int32_t i = 0; i < 8; ++i)
        {
            auto lfo = std::make_unique<MLFO>(&targets, nullptr, facts);
            lfo->SetupParameterSets();
            lfo->host.sampleRate = 48000;
            lfo->host.channels = 2;
            lfo->host.maxBlock = 256;
            lfo->SetMode(modes[i]);
            lfo->envelope.triggerSource = 1;
            lfo->Setup();
            for (int32_t k = 0; k < 2; ++k)
            {
                auto link = std::make_unique<MParameterLink>();
                link->targetIndex = 2 * i + k;
                link->FullRange = k;
                link->Value = 0.5;
                link->Range = 0.5;
                lfo->links.push_back(std::move(link));
            }
            lfos.push_back(std::move(lfo));
        }
        for (int32_t n = 0; n < 64; ++n)
            left[size_t(n)] = right[size_t(n)] = float(std::sin(n * 0.05) * 0.3);
    }
    void Block()
    {
        const float* channels[2] = {left.data(), right.data()};
        for (auto& lfo : lfos)
            lfo->ProcessBlock(channels, 64, 2);
        benchmark::DoNotOptimize(targets.values[3]);
    }
    void Copy()
    {
        std::memcpy(copy.data(), left.data(), 64 * sizeof(float));
        std::memcpy(copy.data() + 64, right.data(), 64 * sizeof(float));
        benchmark::DoNotOptimize(copy[5]);
        benchmark::ClobberMemory();
    }
    Targets targets;
    std::vector<std::unique_ptr<MLFO>> lfos;
    std::vector<float> left, right, copy;
};

void EightModulators(benchmark::State& state)
{
    Rig rig;
    for (auto _ : state)
        ReportAnchorRatio(
            state, [&] { rig.Block(); }, [&] { rig.Copy(); });
    state.counters["core_share_percent"] = 100.0 * state.counters["ours_ns"] / kBlockNs;
}

// The floor under the modulators: the level detectors alone that the two followers and the two
// envelope triggers run over the block (band-pass off, the detector's default shapes, the
// sections' default times), as a share of one core.
void DetectorFloor(benchmark::State& state)
{
    Rig rig;
    std::vector<std::unique_ptr<MFollowerDetector>> detectors;
    for (int32_t i = 0; i < 4; ++i)
    {
        auto d = std::make_unique<MFollowerDetector>();
        d->Setup(2, 48000, 256);
        if (i < 2)
            d->Configure(0.01, 0.1, 0, 0.01, 0, 0);
        else
            d->Configure(0.01, 0.01, 0.02, 0.02, 0, 0);
        detectors.push_back(std::move(d));
    }
    const float* channels[2] = {rig.left.data(), rig.right.data()};
    for (auto _ : state)
        ReportAnchorRatio(
            state,
            [&] {
                double unused = 0;
                for (auto& d : detectors)
                {
                    d->Mix(channels, 2, 64, false, false, 0, unused);
                    d->Detect(64);
                }
                benchmark::DoNotOptimize(detectors[0]->Work()[63]);
            },
            [&] { rig.Copy(); });
    state.counters["core_share_percent"] = 100.0 * state.counters["ours_ns"] / kBlockNs;
}

// The same block in Google Benchmark's own loop (for profiles).
void EightModulatorsLoop(benchmark::State& state)
{
    Rig rig;
    for (auto _ : state)
        rig.Block();
}
} // namespace

BENCHMARK(EightModulatorsLoop)->Unit(benchmark::kMicrosecond);
BENCHMARK(EightModulators)->Iterations(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(DetectorFloor)->Iterations(1)->Unit(benchmark::kMicrosecond);
