#pragma once
// Process-wide values settled once: the processor capability level that picks the
// vector kernel builds, the shared random source, and the ends of the logarithmic
// frequency axis.

#include <atomic>
#include <cstdint>

// Capability level 0 to 9: 0 none, 1 SSE (with FPU, CMOV, MMX, FXSR), 2 SSE2, 3 SSE3,
// 4 SSSE3, 5 SSE4.1, 6 SSE4.2 and POPCNT, 7 AVX with the OS saving YMM state,
// 8 AVX2 with FMA and BMI2, 9 AVX-512 F/BW/DQ/VL with the OS saving opmask and ZMM state.
// Computed on the first call and cached; never higher than what processor and OS can run.
// The environment variable THRUMWELL_MAX_PROCESSOR_LEVEL, read once on the first call,
// caps the level (tests use it to run the narrower kernel builds on a wide machine).
int32_t GetProcessorLevel();

// What the probe reads from the processor; a test seam for feeding recorded values.
struct MProcessorIdentification
{
    // Fills eax, ebx, ecx, edx of a CPUID leaf and sub-leaf.
    void (*cpuid)(uint32_t leaf, uint32_t subleaf, uint32_t regs[4]) = nullptr;
    // The extended control register 0 (only asked for when OSXSAVE is reported).
    uint64_t (*xgetbv0)() = nullptr;
};

// The level of a processor described by `id`, uncapped and uncached.
int32_t ComputeProcessorLevel(const MProcessorIdentification& id);

// The running processor's identification instructions.
MProcessorIdentification HostProcessorIdentification();

// Shared 48-bit linear congruential random source: state = state * 25214903917 + 11
// modulo 2^48; a draw is bits 16 to 47 of the new state. Seeded at load time from the
// millisecond clock. Any thread may draw; two simultaneous draws may return the same value.
std::atomic<uint64_t>& RandomState();
uint32_t RandomNext();
// min + draw modulo (max - min + 1).
int32_t RandomInt(int32_t min, int32_t max);

// Ends of the logarithmic frequency axis (20 Hz to 20 kHz) of equalizer displays and bands.
inline constexpr double kFrequencyAxisLogMin = 1.3010299956639813; // log10(20)
inline constexpr double kFrequencyAxisLogMax = 4.301029995663981;  // log10(20000)
