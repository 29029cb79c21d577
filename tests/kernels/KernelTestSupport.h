#pragma once
// Shared helpers of the kernel tests: the element counts every kernel is tried with, the
// builds this machine can run, and guarded buffers that catch writes outside the output.

#include "core/system/ProcessorLevel.h"
#include "kernels/KernelSlot.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace kerneltest
{

// Counts around every vector and unroll boundary, plus the empty and negative counts.
inline const std::vector<int32_t>& Counts()
{
    static const std::vector<int32_t> counts = {-5, -1, 0,  1,  3,  4,   5,   7,   8,    9,    15,  16,
                                                17, 31, 63, 64, 65, 255, 256, 257, 1023, 1024, 1025};
    return counts;
}

// The builds the processor (uncapped) can run, narrowest first.
inline std::vector<KernelBuild> RunnableBuilds()
{
    const int32_t level = ComputeProcessorLevel(HostProcessorIdentification());
    std::vector<KernelBuild> builds = {KernelBuild::SSE2};
    if (level >= 8)
        builds.push_back(KernelBuild::AVX2);
    if (level >= 9)
        builds.push_back(KernelBuild::AVX512);
    return builds;
}

inline bool IsRunnable(KernelBuild build)
{
    for (KernelBuild runnable : RunnableBuilds())
        if (runnable == build)
            return true;
    return false;
}

// The baseline build, then `build` unless it is the baseline: for tests that hold a build to
// the baseline's results.
inline std::vector<KernelBuild> BaselineThen(KernelBuild build)
{
    if (build == KernelBuild::SSE2)
        return {KernelBuild::SSE2};
    return {KernelBuild::SSE2, build};
}

inline std::string BuildName(KernelBuild build)
{
    switch (build)
    {
    case KernelBuild::SSE2:
        return "SSE2";
    case KernelBuild::AVX2:
        return "AVX2";
    default:
        return "AVX-512";
    }
}

// A test that runs once per build, each its own test name (Builds/Suite.Name/AVX2); a build
// this processor cannot run is skipped. GetParam() is the build.
class BuildTest : public ::testing::TestWithParam<KernelBuild>
{
protected:
    void SetUp() override
    {
        if (!IsRunnable(GetParam()))
            GTEST_SKIP() << BuildName(GetParam()) << " is beyond this processor";
    }
};

inline std::string BuildTestName(const ::testing::TestParamInfo<KernelBuild>& info)
{
    switch (info.param)
    {
    case KernelBuild::SSE2:
        return "SSE2";
    case KernelBuild::AVX2:
        return "AVX2";
    default:
        return "AVX512";
    }
}

// A float array with guard elements on both sides and a chosen misalignment (in floats)
// relative to a 64-byte boundary. Guards hold a marker that kernels must never write.
template <typename T> class Guarded
{
public:
    static constexpr int kGuard = 32;

    Guarded(int32_t count, int32_t misalign = 1)
        : m_count(count > 0 ? count : 0), m_misalign(misalign),
          m_store(size_t(m_count) + 2 * kGuard + 64 / sizeof(T) + misalign)
    {
        std::memset(m_store.data(), 0x5A, m_store.size() * sizeof(T));
        std::memcpy(&m_marker, m_store.data(), sizeof(T));
    }

    T* data() { return Base() + kGuard; }
    const T* data() const { return const_cast<Guarded*>(this)->Base() + kGuard; }
    T& operator[](size_t i) { return data()[i]; }
    int32_t size() const { return m_count; }

    void FillRandom(std::mt19937& rng, double lo = -1.0, double hi = 1.0)
    {
        std::uniform_real_distribution<double> dist(lo, hi);
        for (int32_t i = 0; i < m_count; ++i)
            data()[i] = T(dist(rng));
    }

    bool GuardsIntact() const
    {
        const T* base = const_cast<Guarded*>(this)->Base();
        for (int g = 0; g < kGuard; ++g)
        {
            if (std::memcmp(base + g, &m_marker, sizeof(T)) != 0 ||
                std::memcmp(base + kGuard + m_count + g, &m_marker, sizeof(T)) != 0)
                return false;
        }
        return true;
    }

private:
    T* Base()
    {
        auto address = reinterpret_cast<uintptr_t>(m_store.data());
        const uintptr_t aligned = (address + 63) & ~uintptr_t(63);
        return reinterpret_cast<T*>(aligned) + m_misalign;
    }

    int32_t m_count;
    int32_t m_misalign;
    std::vector<T> m_store;
    T m_marker{};
};

// Units in the last place between two floats (0 for equal values, large for sign flips).
inline int64_t UlpDistance(float a, float b)
{
    if (a == b)
        return 0;
    int32_t ia, ib;
    std::memcpy(&ia, &a, 4);
    std::memcpy(&ib, &b, 4);
    if (ia < 0)
        ia = int32_t(0x80000000u - uint32_t(ia));
    if (ib < 0)
        ib = int32_t(0x80000000u - uint32_t(ib));
    return ia > ib ? int64_t(ia) - ib : int64_t(ib) - ia;
}

} // namespace kerneltest

// Build parameters print as their names.
inline void PrintTo(KernelBuild build, std::ostream* os)
{
    *os << kerneltest::BuildName(build);
}

// Declares a suite of per-build tests, written TEST_P(Suite, Name) with the build GetParam().
#define KERNEL_BUILD_TEST_SUITE(Suite)                                                                       \
    class Suite : public kerneltest::BuildTest                                                               \
    {};                                                                                                      \
    INSTANTIATE_TEST_SUITE_P(Builds, Suite,                                                                  \
                             ::testing::Values(KernelBuild::SSE2, KernelBuild::AVX2, KernelBuild::AVX512),   \
                             kerneltest::BuildTestName)
