// Opens one instruction-set build of a kernel family. The build source files are generated
// (thrumwell_kernel_builds in cmake/Thrumwell.cmake), each two lines:
//     #define KERNEL_BUILD avx2
//     #include "kernels/<group>/<Family>.inl"
// and the family's .inl starts with #include "kernels/common/BuildBegin.inl" and ends with
// #include "kernels/common/BuildEnd.inl". Everything between lives in the namespace
// kernel_<build>, so no inline or template code is shared between builds (the linker could
// otherwise keep a wide copy for baseline callers). Do not call std:: templates such as
// std::min/std::max from kernel bodies: use the helpers below. The float overloads of the
// <cmath> functions (std::floor(float), std::exp(float), ...) are inline C++ code as well:
// call the C functions (floorf, expf, ...) instead. Slots are called through baseline
// helpers (a slot's call operator is inline code too).

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <immintrin.h>
#include <type_traits>
#include <utility>

#ifndef KERNEL_BUILD
#error "KERNEL_BUILD must name the build (sse2, avx2 or avx512)"
#endif

#define KERNEL_NS_JOIN2(a, b) a##b
#define KERNEL_NS_JOIN(a, b) KERNEL_NS_JOIN2(a, b)
#define KERNEL_NS KERNEL_NS_JOIN(kernel_, KERNEL_BUILD)

namespace KERNEL_NS
{

#if defined(__AVX512F__)
inline constexpr int kFloatLanes = 16;
inline constexpr bool kFusedMultiplyAdd = true;
#elif defined(__AVX2__)
inline constexpr int kFloatLanes = 8;
inline constexpr bool kFusedMultiplyAdd = true;
#else
inline constexpr int kFloatLanes = 4;
inline constexpr bool kFusedMultiplyAdd = false;
#endif
inline constexpr int kDoubleLanes = kFloatLanes / 2;

// Which operand the blends' max and min keep when either is NaN: the wide builds compare the
// value first, so the source wins; the baseline compares the source first, so the value wins.
inline constexpr bool kBlendNaNKeepsSource = kFusedMultiplyAdd;

#include "kernels/common/VectorOps.inl"

// Lane indices 0, 1, 2, ... as floats and doubles (for ramps: start + lane * step).
static inline VF LaneIndexF()
{
    VF v;
    for (int i = 0; i < kFloatLanes; ++i)
        v[i] = float(i);
    return v;
}
static inline VD LaneIndexD()
{
    VD v;
    for (int i = 0; i < kDoubleLanes; ++i)
        v[i] = double(i);
    return v;
}

// Calls a kernel through its slot from inside a build: out of line, since the slot's call
// operator is inline code that the wide builds must not instantiate.
template <auto& slot, typename... Args> static inline auto CallSlot(Args... args)
{
    return std::remove_reference_t<decltype(slot)>::template CallOutOfLine<slot>(args...);
}
