#pragma once
// Kernel slots: every vector kernel is called through its own slot, which holds one
// atomically written function pointer. A slot starts at its binding stub; the first call
// asks the processor level, stores the build that suits it and runs that build. Later
// calls cost one load and one indirect call.
//
// Declaring a kernel (header, seen by callers):
//     extern KernelSlot<void(float* y, const float* x, int32_t count, float c)> AddScaled;
// Defining it (a baseline-compiled .cpp that sees the three builds):
//     THRUMWELL_KERNEL_SLOT(AddScaled, 44, kernel_sse2::AddScaled, kernel_avx2::AddScaled,
//                           kernel_avx512::AddScaled);
// Calling it: AddScaled(y, x, count, c);

#include <atomic>
#include <cstdint>

enum class KernelBuild : int32_t
{
    SSE2 = 0,
    AVX2 = 1,
    AVX512 = 2
};

// The build a processor level runs: 9 AVX-512, 8 AVX2, anything lower SSE2.
constexpr KernelBuild KernelBuildForLevel(int32_t level)
{
    return level > 8 ? KernelBuild::AVX512 : level == 8 ? KernelBuild::AVX2 : KernelBuild::SSE2;
}

// The build the slots bind on this machine (from GetProcessorLevel, so capped like it).
KernelBuild CurrentKernelBuild();

template <typename Signature> struct KernelSlot;

template <typename R, typename... A> struct KernelSlot<R(A...)>
{
    using Fn = R (*)(A...);

    int32_t number;        // the slot's number in the kernel slot table
    Fn builds[3];          // the choice for SSE2, AVX2 and AVX-512 processors
    std::atomic<Fn> bound; // the stub until the first call, then the chosen build

    R operator()(A... args) const { return bound.load(std::memory_order_relaxed)(args...); }

    Fn Build(KernelBuild build) const { return builds[static_cast<int32_t>(build)]; }
    Fn Bound() const { return bound.load(std::memory_order_relaxed); }

    // Binds `slot` for the current processor and runs the chosen build. Two threads binding
    // at once store the same pointer, so no lock is needed.
    template <KernelSlot& slot> static R Stub(A... args)
    {
        const Fn chosen = slot.builds[static_cast<int32_t>(CurrentKernelBuild())];
        slot.bound.store(chosen, std::memory_order_relaxed);
        return chosen(args...);
    }
};

// Defines a slot that starts at its binding stub (constant-initialised, so it is valid
// before any static constructor runs).
#define THRUMWELL_KERNEL_SLOT(name, slotNumber, sse2Build, avx2Build, avx512Build)                           \
    constinit decltype(name) name                                                                            \
    {                                                                                                        \
        slotNumber, {sse2Build, avx2Build, avx512Build}, &decltype(name)::template Stub<name>                \
    }
