// The dynamics chain (detector, transfer curve, gain, linking) on a stereo block of 512
// frames, in place, beside memcpy of the same bytes. Reported per stereo frame ("frame_ns",
// budget 100 ns) and as the ratio to the copy.
#include "AnchorRatio.h"
#include "dsp/dynamics/MGainDetector.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace
{
constexpr int32_t kBlock = 512;

void DynamicsChain(benchmark::State& state)
{
    // The argument is a percentage: 50 becomes a link of 0.5, 100 a link of 1.
    const double link = double(state.range(0)) / 100;
    const int32_t domain = int32_t(state.range(1));
    const bool sideChainFilter = state.range(2) != 0;
    MGainDetector detector;
    detector.LinkChannels = link;
    detector.InitSideChain(nullptr);
    detector.SetSampleRate(48000);
    detector.sideChain.DynamicsPsychoAcousticPrefilteringITU1770 = sideChainFilter;
    MGainDetectorChannelArray channels;
    channels.Resize(2);
    // These point into the array's own elements, so the array must not be resized after this.
    MGainDetector::Channel* pointers[2] = {&channels[0], &channels[1]};
    MGainDetector::Settings s;
    s.SampleRate = 48000;
    s.Release = 0.05;
    s.CurveDomain = domain;
    s.Curve.MaxX = s.Curve.MaxY = 1600;
    TransferThreshold t;
    t.level = 0.1;
    t.ratio = 4;
    t.knee = 0.3;
    MGainDetector::BuildTransferCurve(&t, 1, nullptr, s.Curve, 20, true);
    detector.Setup(s);
    for (MGainDetector::Channel* c : pointers)
        detector.ResetChannel(*c), detector.ConfigureChannel(*c);
    detector.Reset(kBlock, 2, pointers);

    // The fixed seed gives every run and every argument set the same signal.
    std::mt19937 random(1);
    std::uniform_real_distribution<float> u(-1, 1);
    std::vector<float> source(2 * kBlock), work(2 * kBlock), copy(2 * kBlock);
    // The index runs on across both channels, so the slow sine gives them different levels: the
    // first rises from gain 0.5 to about 1, the second falls from there to about 0.54.
    for (size_t i = 0; i < source.size(); ++i)
        source[i] = u(random) * float(0.5 + 0.5 * std::sin(double(i) * 0.003));
    float* blocks[2] = {work.data(), work.data() + kBlock};
    // Registered with one iteration, so the counters read below come from a single call.
    for (auto _ : state)
        ReportAnchorRatio(
            state,
            [&] {
                // Processing is in place, so the input is restored before each call; otherwise the
                // chain would work on its own output.
                std::memcpy(work.data(), source.data(), source.size() * sizeof(float));
                detector.Process(blocks, blocks, nullptr, kBlock, 2, pointers, false);
                benchmark::DoNotOptimize(work.data());
            },
            [&] {
                // The same refill as on our side, so its cost is in both timings.
                std::memcpy(work.data(), source.data(), source.size() * sizeof(float));
                std::memcpy(copy.data(), work.data(), work.size() * sizeof(float));
                benchmark::DoNotOptimize(copy.data());
            });
    // Read only after the loop, which fills ours_ns; 51200 ns per block would give 100 ns per
    // frame and a budget of 1.
    state.counters["frame_ns"] = state.counters["ours_ns"] / kBlock;
    state.counters["budget"] = state.counters["frame_ns"] / 100.0;
    // Four characters keep two decimals: 0.500000 shows as 0.50.
    state.SetLabel("link " + std::to_string(link).substr(0, 4) +
                   (domain == 2 ? " log curve" : " linear curve") +
                   (sideChainFilter ? " + K-weighting" : ""));
}
} // namespace

// Arguments: link in percent, curve domain, K-weighting side-chain filter (0 or 1).
BENCHMARK(DynamicsChain)
    ->Args({100, 2, 0})
    ->Args({100, 0, 0})
    ->Args({50, 2, 0})
    ->Args({0, 2, 0})
    ->Args({100, 2, 1})
    ->Iterations(1);
