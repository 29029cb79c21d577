#pragma once
// Slot definitions of a kernel family table, for the family's baseline-compiled .cpp only:
//     THRUMWELL_DEFINE_KERNELS(THRUMWELL_SWAP_KERNELS)
// Each slot takes its number from kernels/KernelSlotNumbers.h by name, starts at its binding
// stub (constant-initialised, so it is valid before any static constructor runs), and gets its
// out-of-line caller.

#include "kernels/KernelSlot.h"
#include "kernels/KernelSlotNumbers.h"

template <typename R, typename... A>
template <KernelSlot<R(A...)>& slot>
R KernelSlot<R(A...)>::CallOutOfLine(A... args)
{
    return slot(args...);
}

#define THRUMWELL_DEFINE_KERNEL_SLOT(name, result, arguments, binding)                                       \
    constinit decltype(name) name{                                                                           \
        kernel_slot::name, {THRUMWELL_BIND_##binding(name)}, &decltype(name)::template Stub<name>};          \
    template result decltype(name)::CallOutOfLine<name> arguments;
#define THRUMWELL_DEFINE_KERNELS(table) table(THRUMWELL_DEFINE_KERNEL_SLOT)
