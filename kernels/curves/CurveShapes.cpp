#include "kernels/curves/CurveShapes.h"

#include "kernels/KernelSlotNumbers.h"
#include "kernels/curves/CurveShapesBuilds.h"

namespace
{
// The linear input kernels only hand over to the scale-and-offset kernels through their
// slots, so slots 85 and 117 bind their AVX2 build on AVX-512 processors as well.
template <typename Fn> constexpr Fn ChooseAvx512(int32_t slot, Fn avx2, Fn avx512)
{
    return slot == 85 || slot == 117 ? avx2 : avx512;
}
} // namespace

#define THRUMWELL_CURVE_SLOT(name, slot, form)                                                               \
    static_assert(kernel_slot::name == slot);                                                                \
    THRUMWELL_KERNEL_SLOT(name, kernel_slot::name, kernel_sse2::name, kernel_avx2::name,                     \
                          ChooseAvx512(slot, &kernel_avx2::name, &kernel_avx512::name));

THRUMWELL_CURVE_KERNELS(THRUMWELL_CURVE_SLOT)
#undef THRUMWELL_CURVE_SLOT
