/*
 * Defines the wavetable and shape kernel slots and maps a shape type to its slot through a static
 * table.
 */
#include "kernels/oscillators/OscillatorKernels.h"

#include "kernels/KernelSlotDefinitions.h"

THRUMWELL_DEFINE_KERNELS(THRUMWELL_WAVETABLE_KERNELS)
THRUMWELL_DEFINE_KERNELS(THRUMWELL_OSC_SHAPE_KERNELS)

OscShapeSlot* OscShapeSlotOfType(int32_t type)
{
#define THRUMWELL_OSC_SHAPE_ADDRESS(name, result, arguments, binding) &name,
    // Entries follow the order of the kernel list, so reordering that list renumbers the types.
    static OscShapeSlot* const slots[] = {THRUMWELL_OSC_SHAPE_KERNELS(THRUMWELL_OSC_SHAPE_ADDRESS)};
#undef THRUMWELL_OSC_SHAPE_ADDRESS
    // Type 1 reads slots[0] and type 29 reads slots[28]; a changed list length needs a new bound
    // here.
    return type >= 1 && type <= 29 ? slots[type - 1] : nullptr;
}
