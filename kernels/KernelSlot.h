#pragma once
// Kernel slots: every vector kernel is called through its own slot, which holds one
// atomically written function pointer. A slot starts at its binding stub; the first call
// asks the processor level, stores the build that suits it and runs that build. Later
// calls cost one load and one indirect call.
//
// A kernel family is declared once, in one table in its header:
//     #define THRUMWELL_SWAP_KERNELS(X) X(SwapVectors, void, (float* a, float* b, int32_t count), Own)
//     THRUMWELL_DECLARE_KERNELS(THRUMWELL_SWAP_KERNELS)
// which declares each slot (extern KernelSlot<void(float*, float*, int32_t)> SwapVectors) and
// its builds kernel_sse2::SwapVectors, kernel_avx2::SwapVectors, kernel_avx512::SwapVectors.
// A baseline-compiled .cpp defines the slots (kernels/KernelSlotDefinitions.h):
//     THRUMWELL_DEFINE_KERNELS(THRUMWELL_SWAP_KERNELS)
// The slot number is the slot's entry in kernels/KernelSlotNumbers.h, looked up by name. The
// last column says which build each level binds: Own (each its own) or one of the overrides
// below, or a binding the family defines as THRUMWELL_BIND_<word>(name) before its
// definitions. The bodies are written once, in the family's .inl, compiled once per build
// (thrumwell_kernel_builds in cmake/Thrumwell.cmake).
// Calling a kernel: SwapVectors(a, b, count); from inside a build: CallSlot<::SwapVectors>(...)
// (kernels/common/BuildBegin.inl), which goes through the slot out of line.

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

    // Calls `slot` from a function of its own, compiled once at the baseline with the slot's
    // definition: the builds call this, never the inline call operator.
    template <KernelSlot& slot> static R CallOutOfLine(A... args);
};

// The bindings of the last table column: the builds the SSE2, AVX2 and AVX-512 entries hold.
#define THRUMWELL_BIND_Own(name) &kernel_sse2::name, &kernel_avx2::name, &kernel_avx512::name
#define THRUMWELL_BIND_Avx2ServesAvx512(name) &kernel_sse2::name, &kernel_avx2::name, &kernel_avx2::name
#define THRUMWELL_BIND_Sse2ServesAvx512(name) &kernel_sse2::name, &kernel_avx2::name, &kernel_sse2::name
#define THRUMWELL_BIND_Sse2ServesAll(name) &kernel_sse2::name, &kernel_sse2::name, &kernel_sse2::name

// The declarations of a family table (see the top of this file).
#define THRUMWELL_DECLARE_KERNEL_SLOT(name, result, arguments, binding)                                      \
    extern KernelSlot<result arguments> name;
#define THRUMWELL_DECLARE_KERNEL_BUILD(name, result, arguments, binding) result name arguments;
#define THRUMWELL_DECLARE_KERNELS(table)                                                                     \
    table(THRUMWELL_DECLARE_KERNEL_SLOT) namespace kernel_sse2                                               \
    {                                                                                                        \
        table(THRUMWELL_DECLARE_KERNEL_BUILD)                                                                \
    }                                                                                                        \
    namespace kernel_avx2                                                                                    \
    {                                                                                                        \
    table(THRUMWELL_DECLARE_KERNEL_BUILD)                                                                    \
    }                                                                                                        \
    namespace kernel_avx512                                                                                  \
    {                                                                                                        \
    table(THRUMWELL_DECLARE_KERNEL_BUILD)                                                                    \
    }
