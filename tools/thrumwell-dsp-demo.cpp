// Runs a stereo test signal through the DSP building blocks that exist so far (a low-pass
// filter section and the saturation shaper) in host-sized blocks and prints the levels and the
// processing speed. Used by scripts/run until the plug-in itself can be loaded.

#include "core/system/ProcessorLevel.h"
#include "dsp/filters/MBiquad.h"
#include "dsp/shapers/MSaturationShaper.h"
#include "kernels/KernelSlot.h"
#include "kernels/iir/IirSections.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <vector>

namespace
{

// Running totals over blocks; the decibel figures are worked out only when read, so Add can be
// called any number of times first.
struct Levels
{
    double peak = 0;
    double sumSquares = 0;
    int64_t count = 0;

    void Add(const float* x, int32_t n)
    {
        for (int32_t i = 0; i < n; ++i)
        {
            peak = std::fmax(peak, std::fabs(double(x[i])));
            sumSquares += double(x[i]) * x[i];
        }
        count += n;
    }
    // The 1e-30 floor keeps log10 finite, so silence reads -600 dB here and -300 dB in RmsDb.
    double PeakDb() const { return 20.0 * std::log10(peak + 1e-30); }
    // The factor is 10, not 20, because the mean is still squared. With nothing added the divisor
    // becomes 1, which avoids 0/0.
    double RmsDb() const { return 10.0 * std::log10(sumSquares / double(count ? count : 1) + 1e-30); }
};

const char* BuildName(KernelBuild build)
{
    // Any value other than the two tested prints as SSE2.
    return build == KernelBuild::AVX512 ? "AVX-512" : build == KernelBuild::AVX2 ? "AVX2" : "SSE2";
}

} // namespace

int main()
{
    constexpr double sampleRate = 48000.0;
    constexpr int32_t blockSize = 256;
    constexpr int32_t seconds = 10;
    constexpr int32_t channels = 2;

    MBiquad lowPass[channels];
    MBiquadState filterState[channels] = {};
    // One shaper serves both channels; what differs per channel is the State passed to each call.
    MSaturationShaper shaper;
    MSaturationShaper::State shaperState[channels] = {};
    for (MBiquad& f : lowPass)
        f.Setup(4, 0.0, 120.0, sampleRate, 0.707); // "LowPass" at 120 Hz
    shaper.Setup(0, 0.0, false, true);             // "Soft 1", anti-aliased

    std::vector<float> block[channels];
    for (auto& b : block)
        b.resize(blockSize);
    Levels in, out;
    double phase = 0.0;
    const auto start = std::chrono::steady_clock::now();
    // 480000 frames make exactly 1875 blocks of 256; a length that did not divide evenly would be
    // rounded up to a whole block.
    for (int64_t done = 0; done < int64_t(sampleRate) * seconds; done += blockSize)
    {
        // phase counts samples, not radians, and runs on across blocks so the sines join without a
        // step.
        for (int32_t i = 0; i < blockSize; ++i, ++phase)
        {
            const double t = phase / sampleRate;
            // The peak cannot exceed 0.9, and the RMS is sqrt((0.36 + 0.09) / 2), about 0.474 or
            // -6.5 dBFS.
            const float x = float(0.6 * std::sin(2 * M_PI * 55.0 * t) + 0.3 * std::sin(2 * M_PI * 880.0 * t));
            block[0][i] = x;
            block[1][i] = -x;
        }
        // Measured before the channel loop, which overwrites the block in place.
        in.Add(block[0].data(), blockSize);
        for (int32_t c = 0; c < channels; ++c)
        {
            ProcessBiquadFloat(&lowPass[c], &filterState[c], block[c].data(), block[c].data(), blockSize);
            // Drive the filtered bass into the shaper.
            for (float& s : block[c])
                s *= 2.0f;
            shaper.ProcessBlock(shaperState[c], block[c].data(), block[c].data(), blockSize, 1.0, 0.0);
        }
        out.Add(block[0].data(), blockSize);
    }
    // The time includes generating the signal and metering it, not just the filter and shaper.
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    std::printf("Processor level %d, kernel build %s\n", GetProcessorLevel(),
                BuildName(CurrentKernelBuild()));
    std::printf(
        "%d s of stereo audio at %.0f Hz in %d-sample blocks: low-pass 120 Hz, +6 dB into \"Soft 1\"\n",
        seconds, sampleRate, blockSize);
    std::printf("  input  peak %6.2f dBFS, RMS %6.2f dBFS\n", in.PeakDb(), in.RmsDb());
    std::printf("  output peak %6.2f dBFS, RMS %6.2f dBFS\n", out.PeakDb(), out.RmsDb());
    std::printf("  processed in %.1f ms (%.0fx real time)\n", elapsed * 1000.0, seconds / elapsed);
    return 0;
}
