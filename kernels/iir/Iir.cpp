// Slots 145 to 153: the double IIR sections, merged pairs with their block matrices, and the
// chains. The section matrix has no AVX-512 build of its own: that slot binds the AVX2 build.
#include "kernels/iir/IirBuilds.h"
#include "kernels/iir/IirSections.h"

#define IIR_SLOT(name, number)                                                                               \
    THRUMWELL_KERNEL_SLOT(name, number, kernel_sse2::name, kernel_avx2::name, kernel_avx512::name)

IIR_SLOT(ProcessBiquadDouble, 145);
IIR_SLOT(ProcessBiquadFloat, 146);
IIR_SLOT(ProcessOnePoleFloat, 147);
IIR_SLOT(ProcessFourthOrderDouble, 148);
IIR_SLOT(MergeBiquadPair, 149);
THRUMWELL_KERNEL_SLOT(BuildBiquadBlockMatrix, 150, kernel_sse2::BuildBiquadBlockMatrix,
                      kernel_avx2::BuildBiquadBlockMatrix, kernel_avx2::BuildBiquadBlockMatrix);
IIR_SLOT(BuildFourthOrderBlockMatrix, 151);
IIR_SLOT(ProcessBiquadCascade, 152);
IIR_SLOT(ProcessBiquadCascadeIndirect, 153);
