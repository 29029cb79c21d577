#include "kernels/KernelSlot.h"

#include "core/ProcessorLevel.h"

KernelBuild CurrentKernelBuild()
{
    return KernelBuildForLevel(GetProcessorLevel());
}
