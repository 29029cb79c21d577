/*
 * Runs real transforms of power-of-two length through FFTW, in the caller's array. SetSize builds
 * both plans and their two buffers; Forward and Inverse copy the data in, execute and permute the
 * result back, and do nothing before a size is set. Both directions share the buffers, so one
 * object serves one thread at a time.
 */
#include "dsp/MRealFFT.h"

#include "core/MException.h"

#include <fftw3.h>

#include <mutex>
#include <utility>

namespace
{
// FFTW's planner is not thread-safe: every plan is made and destroyed under this lock.
std::mutex& PlannerLock()
{
    static std::mutex lock;
    return lock;
}
} // namespace

// FFTW works out of place between two aligned buffers in its half-complex order
// (r0, r1, ..., r(n/2), i(n/2-1), ..., i1); the transforms permute to and from the packed order.
struct MRealFFT::Plans
{
    int32_t n = 0;
    bool divide = true;
    float* in = nullptr;
    float* out = nullptr;
    fftwf_plan forward = nullptr;
    fftwf_plan inverse = nullptr;
};

MRealFFT::MRealFFT(MRealFFT&& other) noexcept
    : size(other.size), order(other.order), divideInverse(other.divideInverse), scale(other.scale),
      m_plans(std::exchange(other.m_plans, nullptr))
{
    // Size 0 matches the missing plans: a later SetSize on the moved-from object builds new ones
    // instead of returning early.
    other.size = 0;
    other.order = 0;
}

MRealFFT& MRealFFT::operator=(MRealFFT&& other) noexcept
{
    // Without this test a self-move would destroy the plans it is about to keep.
    if (this != &other)
    {
        Release();
        size = std::exchange(other.size, 0);
        order = std::exchange(other.order, 0);
        divideInverse = other.divideInverse;
        scale = other.scale;
        m_plans = std::exchange(other.m_plans, nullptr);
    }
    return *this;
}

MRealFFT::~MRealFFT()
{
    Release();
}

// Also takes half-built plans from a failed SetSize, hence the test of each plan.
static void DestroyPlans(MRealFFT::Plans* plans)
{
    if (!plans)
        return;
    {
        std::lock_guard<std::mutex> guard(PlannerLock());
        if (plans->forward)
            fftwf_destroy_plan(plans->forward);
        if (plans->inverse)
            fftwf_destroy_plan(plans->inverse);
    }
    fftwf_free(plans->in);
    fftwf_free(plans->out);
    delete plans;
}

void MRealFFT::Release()
{
    DestroyPlans(m_plans);
    m_plans = nullptr;
}

void MRealFFT::SetSize(int32_t n)
{
    if (n == size)
        return;
    // A power of two shares no bit with n - 1: 16 & 15 is 0, while 12 & 11 is 8 and throws.
    if (n < 2 || n > (1 << 27) || (n & (n - 1)) != 0)
        throw MException(MString(), "Invalid FFT size.", MException::InvalidArgument);

    auto* plans = new Plans;
    plans->n = n;
    // Inverse reads this copy, so a change of divideInverse takes effect only when SetSize next
    // builds plans.
    plans->divide = divideInverse;
    plans->in = fftwf_alloc_real(size_t(n));
    plans->out = fftwf_alloc_real(size_t(n));
    if (plans->in && plans->out)
    {
        std::lock_guard<std::mutex> guard(PlannerLock());
        plans->forward = fftwf_plan_r2r_1d(n, plans->in, plans->out, FFTW_R2HC, FFTW_ESTIMATE);
        plans->inverse = fftwf_plan_r2r_1d(n, plans->in, plans->out, FFTW_HC2R, FFTW_ESTIMATE);
    }
    // A failed buffer allocation ends here too, because both plans are then still null.
    if (!plans->forward || !plans->inverse)
    {
        DestroyPlans(plans);
        throw MException(MString(), "Out of memory.");
    }

    // The old plans go only once the new ones exist; a throw above leaves the object usable at its
    // former size.
    Release();
    m_plans = plans;
    size = n;
    order = 0;
    for (int32_t v = n; v > 1; v >>= 1)
        ++order;
}

void MRealFFT::Forward(float* data)
{
    if (!m_plans)
        return;
    const int32_t n = m_plans->n;
    float* in = m_plans->in;
    const float* hc = m_plans->out;
    for (int32_t i = 0; i < n; ++i)
        in[i] = data[i];
    fftwf_execute(m_plans->forward);
    const int32_t half = n / 2;
    data[0] = hc[0];
    data[1] = hc[half];
    // For n = 8 the packed order takes hc[0], hc[4], hc[1], hc[7], hc[2], hc[6], hc[3], hc[5].
    for (int32_t k = 1; k < half; ++k)
    {
        data[2 * k] = hc[k];
        data[2 * k + 1] = hc[n - k];
    }
}

void MRealFFT::Inverse(float* data)
{
    if (!m_plans)
        return;
    const int32_t n = m_plans->n;
    const int32_t half = n / 2;
    // Filled anew on each call, since FFTW may overwrite the input of a half-complex to real
    // transform.
    float* hc = m_plans->in;
    hc[0] = data[0];
    hc[half] = data[1];
    for (int32_t k = 1; k < half; ++k)
    {
        hc[k] = data[2 * k];
        hc[n - k] = data[2 * k + 1];
    }
    fftwf_execute(m_plans->inverse);
    const float* out = m_plans->out;
    if (m_plans->divide)
    {
        // FFTW does not normalise: Forward followed by Inverse multiplies the data by n unless
        // this factor removes it.
        const float factor = 1.0f / float(n);
        for (int32_t i = 0; i < n; ++i)
            data[i] = out[i] * factor;
    }
    else
    {
        for (int32_t i = 0; i < n; ++i)
            data[i] = out[i];
    }
}
