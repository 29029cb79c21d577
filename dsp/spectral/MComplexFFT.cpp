/*
 * Owns a pair of FFTW plans and the two buffers they are bound to. SetSize builds a complete new
 * set before it gives up the old one, and the transforms then run those plans on whatever the
 * input buffer holds. Creating and destroying plans shares FFTW's global planner state, so both
 * happen under the planner lock; executing a plan needs no lock.
 */
#include "dsp/spectral/MComplexFFT.h"

#include "core/errors/MException.h"
#include "dsp/spectral/FFTWPlanner.h"

#include <fftw3.h>

namespace
{
void Destroy(void* forward, void* backward, float* input, float* output)
{
    {
        std::lock_guard<std::mutex> guard(FFTWPlannerLock());
        DestroyFFTWPlan(forward);
        DestroyFFTWPlan(backward);
    }
    fftwf_free(input);
    fftwf_free(output);
}
} // namespace

MComplexFFT::~MComplexFFT()
{
    Release();
}

void MComplexFFT::Release()
{
    Destroy(m_forward, m_backward, m_input, m_output);
    m_input = m_output = nullptr;
    m_forward = m_backward = nullptr;
    // Without this, SetSize with the former size would return early and leave the buffers null.
    size = 0;
}

void MComplexFFT::SetSize(int32_t n)
{
    if (n == size)
        return;
    // n & (n - 1) clears the lowest set bit: 8 & 7 = 0 passes, 12 & 11 = 8 is refused.
    if (n < 1 || n > (1 << 26) || (n & (n - 1)) != 0)
        throw MException(MString(), "Invalid FFT size.", MException::InvalidArgument);
    float* input = fftwf_alloc_real(2 * size_t(n));
    float* output = fftwf_alloc_real(2 * size_t(n));
    fftwf_plan forward = nullptr, backward = nullptr;
    if (input && output)
    {
        auto* in = reinterpret_cast<fftwf_complex*>(input);
        auto* out = reinterpret_cast<fftwf_complex*>(output);
        std::lock_guard<std::mutex> guard(FFTWPlannerLock());
        // Estimated plans: the same algorithm on every run, so results repeat to the bit.
        forward = fftwf_plan_dft_1d(n, in, out, FFTW_FORWARD, FFTW_ESTIMATE);
        backward = fftwf_plan_dft_1d(n, in, out, FFTW_BACKWARD, FFTW_ESTIMATE);
        CountFFTWPlans(forward, backward);
    }
    // The members are still untouched here, so a failure frees just the new pieces and the old
    // transform stays usable.
    if (!forward || !backward)
    {
        Destroy(forward, backward, input, output);
        throw MException(MString(), "Out of memory.");
    }
    Release();
    for (int32_t i = 0; i < 2 * n; ++i)
        input[i] = output[i] = 0.0f;
    m_input = input;
    m_output = output;
    m_forward = forward;
    m_backward = backward;
    size = n;
}

void MComplexFFT::Forward()
{
    if (m_forward)
        fftwf_execute(static_cast<fftwf_plan>(m_forward));
}

void MComplexFFT::Backward()
{
    if (m_backward)
        fftwf_execute(static_cast<fftwf_plan>(m_backward));
}
