/*
 * Computes a processor level from 0 to 9 out of CPUID and XCR0 values. Recorded processors are fed
 * in through two function pointers that read the shared g_cpu, so a case has to be stored there
 * before the level is computed. Further tests compare the real processor with /proc/cpuinfo, check
 * the cached level with its cap, and step a 48-bit random generator.
 */
#include "core/system/ProcessorLevel.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

namespace
{

// A recorded processor: CPUID leaves 0, 1, 7 and 0xD and the XCR0 value.
struct FakeCpu
{
    // The cases fill these fields by position, so their order here must match: highest leaf, ECX
    // and EDX of leaf 1, EBX of leaf 7, XCR0.
    uint32_t maxLeaf = 0xD;
    uint32_t ecx1 = 0, edx1 = 0, ebx7 = 0;
    uint64_t xcr0 = 0;
};
thread_local FakeCpu g_cpu;

// The result holds EAX, EBX, ECX and EDX in that order. Leaves without a branch here read as all
// zeros.
void FakeCpuid(uint32_t leaf, uint32_t, uint32_t r[4])
{
    r[0] = r[1] = r[2] = r[3] = 0;
    if (leaf == 0)
        r[0] = g_cpu.maxLeaf;
    else if (leaf == 1)
    {
        r[2] = g_cpu.ecx1;
        r[3] = g_cpu.edx1;
    }
    else if (leaf == 7)
        r[1] = g_cpu.ebx7;
}
uint64_t FakeXgetbv()
{
    return g_cpu.xcr0;
}

constexpr uint32_t kBaseEdx = 0x3808001u | (1u << 26);                                       // ..SSE2
// SSE3, SSSE3, SSE4.1, SSE4.2 and POPCNT, in the order of the bits.
constexpr uint32_t kSse42Ecx = (1u << 0) | (1u << 9) | (1u << 19) | (1u << 20) | (1u << 23); // ..POPCNT
constexpr uint32_t kAvxEcx = kSse42Ecx | (1u << 27) | (1u << 28) | (1u << 12); // OSXSAVE AVX FMA
constexpr uint32_t kAvx2Ebx = (1u << 5) | (1u << 8);                           // AVX2 BMI2
constexpr uint32_t kAvx512Ebx = kAvx2Ebx | (1u << 16) | (1u << 17) | (1u << 30) | (1u << 31); // F DQ BW VL

} // namespace

TEST(ProcessorLevel, RecordedProcessors)
{
    // A level needs the instruction flags and also the register state enabled by the system in
    // XCR0. 0x3 covers x87 and SSE, 0x7 adds YMM, and 0xE7 adds opmask and ZMM. So AVX flags with
    // 0x3 stay at 6, and AVX-512 flags with 0xC7, where opmask bit 5 is off, stay at 8.
    const struct
    {
        const char* what;
        FakeCpu cpu;
        int32_t level;
    } cases[] = {
        {"no feature leaf", {0, 0, 0, 0, 0}, 0},
        {"missing FXSR", {1, 0, 0x3808001u & ~(1u << 24), 0, 0}, 0},
        {"SSE only", {1, 0, 0x3808001u, 0, 0}, 1},
        {"SSE2", {1, 0, kBaseEdx, 0, 0}, 2},
        {"SSE4.2 without POPCNT", {1, kSse42Ecx & ~(1u << 23), kBaseEdx, 0, 0}, 5},
        {"SSE4.2", {1, kSse42Ecx, kBaseEdx, 0, 0}, 6},
        {"AVX but OS without YMM state", {0xD, kAvxEcx, kBaseEdx, kAvx2Ebx, 0x3}, 6},
        {"AVX", {0xD, kAvxEcx, kBaseEdx, 0, 0x7}, 7},
        {"AVX2 without FMA", {0xD, kAvxEcx & ~(1u << 12), kBaseEdx, kAvx2Ebx, 0x7}, 7},
        {"AVX2", {0xD, kAvxEcx, kBaseEdx, kAvx2Ebx, 0x7}, 8},
        {"AVX-512 with ZMM state off", {0xD, kAvxEcx, kBaseEdx, kAvx512Ebx, 0x7}, 8},
        {"AVX-512 without opmask state", {0xD, kAvxEcx, kBaseEdx, kAvx512Ebx, 0xC7}, 8},
        {"AVX-512 without BW", {0xD, kAvxEcx, kBaseEdx, kAvx512Ebx & ~(1u << 30), 0xE7}, 8},
        {"AVX-512", {0xD, kAvxEcx, kBaseEdx, kAvx512Ebx, 0xE7}, 9},
    };
    MProcessorIdentification id;
    id.cpuid = FakeCpuid;
    id.xgetbv0 = FakeXgetbv;
    for (const auto& c : cases)
    {
        g_cpu = c.cpu;
        EXPECT_EQ(ComputeProcessorLevel(id), c.level) << c.what;
    }
}

TEST(ProcessorLevel, AgreesWithProcCpuinfo)
{
    std::ifstream in("/proc/cpuinfo");
    std::string line, flags;
    while (std::getline(in, line))
        if (line.rfind("flags", 0) == 0)
        {
            // Spaces at both ends let the lookup match whole words, including the first and last
            // flag: " avx " is not found inside " avx2 ".
            flags = " " + line.substr(line.find(':') + 1) + " ";
            break;
        }
    if (flags.empty())
        GTEST_SKIP() << "no /proc/cpuinfo flags";
    auto has = [&](const char* f) { return flags.find(std::string(" ") + f + " ") != std::string::npos; };
    // Level 6 is the floor of this comparison; the flags of lower levels are not looked at.
    int32_t expected = 6;
    if (has("avx") && has("avx2") && has("fma") && has("bmi2"))
        expected = (has("avx512f") && has("avx512bw") && has("avx512dq") && has("avx512vl")) ? 9 : 8;
    else if (has("avx"))
        expected = 7;
    EXPECT_EQ(ComputeProcessorLevel(HostProcessorIdentification()), expected);
}

TEST(ProcessorLevel, CachedAndCappedByEnvironment)
{
    // The cap is read once; ctest runs this executable with THRUMWELL_MAX_PROCESSOR_LEVEL
    // unset, so the cached level is the uncapped one.
    const int32_t level = GetProcessorLevel();
    EXPECT_EQ(level, GetProcessorLevel());
    const char* cap = std::getenv("THRUMWELL_MAX_PROCESSOR_LEVEL");
    const int32_t uncapped = ComputeProcessorLevel(HostProcessorIdentification());
    // The cap can only lower the level: with a cap of 7, a 9 becomes 7 and a 6 stays 6.
    if (cap)
        EXPECT_EQ(level, std::min(uncapped, int32_t(std::atoi(cap))));
    else
        EXPECT_EQ(level, uncapped);
}

TEST(RandomSource, Lcg48)
{
    RandomState().store(0);
    // From state 0 the multiplier has no effect and only the addend 11 remains. The result is
    // still 0, so the low bits of the state are not part of it.
    EXPECT_EQ(RandomNext(), 0u);
    EXPECT_EQ(RandomState().load(), 11u);
    // The largest 48-bit state: the next product goes past 2^48, so the state has to be cut back
    // to 48 bits at each step.
    RandomState().store((uint64_t(1) << 48) - 1);
    for (int i = 0; i < 1000; ++i)
    {
        RandomNext();
        ASSERT_LT(RandomState().load(), uint64_t(1) << 48);
    }
    for (int i = 0; i < 1000; ++i)
    {
        // Both bounds may occur, which makes eight possible values.
        const int32_t v = RandomInt(-3, 4);
        ASSERT_GE(v, -3);
        ASSERT_LE(v, 4);
    }
}
