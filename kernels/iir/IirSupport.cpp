/*
 * Forwards each call unchanged to the global kernel slot of the same name, giving every build an
 * ordinary function to call.
 */
#include "kernels/iir/IirSupport.h"

namespace iirsupport
{

// The leading :: is essential in all these wrappers: without it the name would resolve to the
// wrapper itself and recurse without end.
void ProcessBiquadDouble(BiquadRecord* filter, MBiquadState* state, const double* input, double* output,
                         int32_t count)
{
    ::ProcessBiquadDouble(filter, state, input, output, count);
}

void ProcessBiquadFloat(BiquadRecord* filter, MBiquadState* state, const float* input, float* output,
                        int32_t count)
{
    ::ProcessBiquadFloat(filter, state, input, output, count);
}

void ProcessFourthOrderDouble(MBiquadCascadeBlock* block, FourthOrderState* state, double* data,
                              int32_t count)
{
    ::ProcessFourthOrderDouble(block, state, data, count);
}

void BuildBiquadBlockMatrix(BiquadRecord* filter)
{
    ::BuildBiquadBlockMatrix(filter);
}

void BuildFourthOrderBlockMatrix(MBiquadCascadeBlock* block)
{
    ::BuildFourthOrderBlockMatrix(block);
}

} // namespace iirsupport
