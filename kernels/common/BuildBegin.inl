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

// Native vectors of this build; loads and stores are unaligned.
typedef float VF __attribute__((vector_size(kFloatLanes * 4)));
typedef double VD __attribute__((vector_size(kFloatLanes * 4)));
typedef int32_t VI __attribute__((vector_size(kFloatLanes * 4)));

static inline VF LoadF(const float* p)
{
    VF v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
static inline void StoreF(float* p, VF v)
{
    std::memcpy(p, &v, sizeof v);
}
static inline VD LoadD(const double* p)
{
    VD v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
static inline void StoreD(double* p, VD v)
{
    std::memcpy(p, &v, sizeof v);
}
// x - 0 keeps the sign of a zero (0 + -0 would give +0).
static inline VF SplatF(float x)
{
    return x - VF{};
}
static inline VD SplatD(double x)
{
    return x - VD{};
}

// a*b + c: one rounding in the wide builds, two in the baseline build.
static inline VF Fma(VF a, VF b, VF c)
{
#if defined(__AVX512F__)
    return (VF)_mm512_fmadd_ps((__m512)a, (__m512)b, (__m512)c);
#elif defined(__AVX2__)
    return (VF)_mm256_fmadd_ps((__m256)a, (__m256)b, (__m256)c);
#else
    return a * b + c;
#endif
}
static inline VD Fma(VD a, VD b, VD c)
{
#if defined(__AVX512F__)
    return (VD)_mm512_fmadd_pd((__m512d)a, (__m512d)b, (__m512d)c);
#elif defined(__AVX2__)
    return (VD)_mm256_fmadd_pd((__m256d)a, (__m256d)b, (__m256d)c);
#else
    return a * b + c;
#endif
}
static inline float Fma(float a, float b, float c)
{
    if constexpr (kFusedMultiplyAdd)
        return __builtin_fmaf(a, b, c);
    else
        return a * b + c;
}
static inline double Fma(double a, double b, double c)
{
    if constexpr (kFusedMultiplyAdd)
        return __builtin_fma(a, b, c);
    else
        return a * b + c;
}

// Minimum and maximum with the processor's operand order: the second operand is returned
// when either is NaN (as MINPS/MAXPS do).
static inline VF Min(VF a, VF b)
{
    return a < b ? a : b;
}
static inline VF Max(VF a, VF b)
{
    return a > b ? a : b;
}
static inline VD Min(VD a, VD b)
{
    return a < b ? a : b;
}
static inline VD Max(VD a, VD b)
{
    return a > b ? a : b;
}
static inline float Min(float a, float b)
{
    return a < b ? a : b;
}
static inline float Max(float a, float b)
{
    return a > b ? a : b;
}
static inline double Min(double a, double b)
{
    return a < b ? a : b;
}
static inline double Max(double a, double b)
{
    return a > b ? a : b;
}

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
