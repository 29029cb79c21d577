#include "kernels/KernelSlot.h"

#include "core/system/ProcessorLevel.h"

KernelBuild CurrentKernelBuild()
{
    return KernelBuildForLevel(GetProcessorLevel());
}
