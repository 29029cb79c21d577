#include "core/system/ProcessorLevel.h"

#include <cpuid.h>
#include <cstdlib>
#include <ctime>

namespace
{

void HostCpuid(uint32_t leaf, uint32_t subleaf, uint32_t regs[4])
{
    __cpuid_count(leaf, subleaf, regs[0], regs[1], regs[2], regs[3]);
}

uint64_t HostXgetbv0()
{
    uint32_t lo = 0, hi = 0;
    __asm__ volatile("xgetbv" : "=a"(lo), "=d"(hi) : "c"(0));
    return (uint64_t(hi) << 32) | lo;
}

bool Bit(uint32_t value, int bit)
{
    return (value >> bit) & 1u;
}

int32_t CapFromEnvironment(int32_t level)
{
    const char* cap = std::getenv("THRUMWELL_MAX_PROCESSOR_LEVEL");
    if (!cap || !*cap)
        return level;
    char* end = nullptr;
    const long value = std::strtol(cap, &end, 10);
    if (*end != '\0' || value < 0)
        return level;
    return value < level ? int32_t(value) : level;
}

std::atomic<int32_t> g_processorLevel{-1};

uint64_t MillisecondClock()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return uint64_t(ts.tv_sec) * 1000u + uint64_t(ts.tv_nsec) / 1000000u;
}

} // namespace

MProcessorIdentification HostProcessorIdentification()
{
    MProcessorIdentification id;
    id.cpuid = HostCpuid;
    id.xgetbv0 = HostXgetbv0;
    return id;
}

int32_t ComputeProcessorLevel(const MProcessorIdentification& id)
{
    uint32_t r[4];
    id.cpuid(0, 0, r);
    const uint32_t maxLeaf = r[0];
    if (maxLeaf < 1)
        return 0;
    id.cpuid(1, 0, r);
    const uint32_t ecx1 = r[2], edx1 = r[3];
    if ((edx1 & 0x3808001u) != 0x3808001u)
        return 0;
    if (!Bit(edx1, 26))
        return 1;
    if (!Bit(ecx1, 0))
        return 2;
    if (!Bit(ecx1, 9))
        return 3;
    if (!Bit(ecx1, 19))
        return 4;
    if (!Bit(ecx1, 20) || !Bit(ecx1, 23))
        return 5;
    // AVX needs the OS to save XMM and YMM state, read through XGETBV (only valid with OSXSAVE).
    if (!Bit(ecx1, 27) || !Bit(ecx1, 28))
        return 6;
    const uint64_t xcr0 = id.xgetbv0();
    if ((xcr0 & 0x6u) != 0x6u)
        return 6;
    if (maxLeaf < 7)
        return 7;
    id.cpuid(7, 0, r);
    const uint32_t ebx7 = r[1];
    // The AVX2 kernel builds are compiled for AVX2, FMA and BMI2.
    if (!Bit(ebx7, 5) || !Bit(ecx1, 12) || !Bit(ebx7, 8))
        return 7;
    // The AVX-512 builds use F, DQ, BW and VL and need opmask, upper and high ZMM state.
    const bool avx512 = Bit(ebx7, 16) && Bit(ebx7, 17) && Bit(ebx7, 30) && Bit(ebx7, 31);
    if (!avx512 || (xcr0 & 0xE0u) != 0xE0u)
        return 8;
    return 9;
}

int32_t GetProcessorLevel()
{
    int32_t level = g_processorLevel.load(std::memory_order_relaxed);
    if (level >= 0)
        return level;
    // Two threads racing here compute and store the same value.
    level = CapFromEnvironment(ComputeProcessorLevel(HostProcessorIdentification()));
    g_processorLevel.store(level, std::memory_order_relaxed);
    return level;
}

std::atomic<uint64_t>& RandomState()
{
    static std::atomic<uint64_t> state{MillisecondClock() & 0xFFFFFFFFu};
    return state;
}

uint32_t RandomNext()
{
    constexpr uint64_t mask = (uint64_t(1) << 48) - 1;
    std::atomic<uint64_t>& state = RandomState();
    uint64_t current = state.load(std::memory_order_relaxed);
    uint64_t next;
    do
    {
        next = (current * 25214903917ull + 11u) & mask;
    } while (!state.compare_exchange_weak(current, next, std::memory_order_relaxed));
    return uint32_t(next >> 16);
}

int32_t RandomInt(int32_t min, int32_t max)
{
    const uint64_t span = uint64_t(int64_t(max) - int64_t(min)) + 1u;
    return int32_t(int64_t(min) + int64_t(RandomNext() % span));
}

namespace
{
// Seed at load time, as the library's start-up does.
[[maybe_unused]] const bool g_randomSeeded = (RandomState(), true);
} // namespace
