#include "dsp/spectral/MRealFFT.h"

#include "core/errors/MException.h"
#include "dsp/spectral/FFTWPlanner.h"
#include "kernels/vectorlib/VectorLib.h"

#include <fftw3.h>

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

// FFTW's real-to-complex transforms work out of place: `real` holds n floats, `spectrum` the
// n/2 + 1 complex bins (n + 2 floats), whose order is the packed order but for the Nyquist value,
// which sits at n instead of 1 (where the DC bin's zero imaginary part is). A caller's array
// aligned as FFTW's own buffers are is used in place of `real` (no copy); any other array is
// copied through `real`.
//
// The plans themselves depend only on the size and are shared by every transform of that size
// (FFTW runs one plan on many arrays, from many threads): each transform keeps its own arrays,
// and the plans go with the last transform that uses them. Planning is the costly part of a
// set-up that makes many transforms of the same size.
namespace
{
struct SharedPlans
{
    int32_t n = 0;
    int alignment = 0;
    fftwf_plan forward = nullptr;
    fftwf_plan inverse = nullptr;
    int32_t users = 0;
};

// Under the planner lock.
std::vector<SharedPlans*>& SharedPlanList()
{
    static std::vector<SharedPlans*> list;
    return list;
}

// Under the planner lock: the plans of size n, made on first use with the given arrays; null
// when FFTW cannot make them.
SharedPlans* AcquireSharedPlans(int32_t n, float* real, float* spectrum)
{
    std::vector<SharedPlans*>& list = SharedPlanList();
    for (SharedPlans* plans : list)
        if (plans->n == n && plans->alignment == fftwf_alignment_of(real))
        {
            ++plans->users;
            return plans;
        }
    list.reserve(list.size() + 1);
    auto* bins = reinterpret_cast<fftwf_complex*>(spectrum);
    auto made = std::make_unique<SharedPlans>();
    made->n = n;
    made->alignment = fftwf_alignment_of(real);
    // The forward plan keeps its input (FFTW's default for r2c), so the caller's array may be
    // read directly; the inverse overwrites its input, which is always our own copy.
    made->forward = fftwf_plan_dft_r2c_1d(n, real, bins, FFTW_ESTIMATE);
    made->inverse = fftwf_plan_dft_c2r_1d(n, bins, real, FFTW_ESTIMATE);
    CountFFTWPlans(made->forward, made->inverse);
    if (!made->forward || !made->inverse)
    {
        DestroyFFTWPlan(made->forward);
        DestroyFFTWPlan(made->inverse);
        return nullptr;
    }
    made->users = 1;
    list.push_back(made.get());
    return made.release();
}

// Under the planner lock.
void ReleaseSharedPlans(SharedPlans* plans)
{
    if (!plans || --plans->users > 0)
        return;
    std::vector<SharedPlans*>& list = SharedPlanList();
    list.erase(std::remove(list.begin(), list.end(), plans), list.end());
    DestroyFFTWPlan(plans->forward);
    DestroyFFTWPlan(plans->inverse);
    delete plans;
}
} // namespace

struct MRealFFT::Plans
{
    int32_t n = 0;
    bool divide = true;
    float* real = nullptr;
    float* spectrum = nullptr;
    int alignment = 0; // fftwf_alignment_of(real): arrays like it run the plans directly
    fftwf_plan forward = nullptr;
    fftwf_plan inverse = nullptr;
    SharedPlans* shared = nullptr;
};

MRealFFT::MRealFFT(MRealFFT&& other) noexcept
    : size(other.size), order(other.order), divideInverse(other.divideInverse), scale(other.scale),
      m_plans(std::exchange(other.m_plans, nullptr))
{
    other.size = 0;
    other.order = 0;
}

MRealFFT& MRealFFT::operator=(MRealFFT&& other) noexcept
{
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

static void DestroyPlans(MRealFFT::Plans* plans)
{
    if (!plans)
        return;
    {
        std::lock_guard<std::mutex> guard(FFTWPlannerLock());
        ReleaseSharedPlans(plans->shared);
    }
    fftwf_free(plans->real);
    fftwf_free(plans->spectrum);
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
    if (n < 2 || n > (1 << 27) || (n & (n - 1)) != 0)
        throw MException(MString(), "Invalid FFT size.", MException::InvalidArgument);

    auto* plans = new Plans;
    plans->n = n;
    plans->divide = divideInverse;
    plans->real = fftwf_alloc_real(size_t(n));
    plans->spectrum = fftwf_alloc_real(size_t(n) + 2);
    plans->alignment = plans->real ? fftwf_alignment_of(plans->real) : 0;
    if (plans->real && plans->spectrum)
    {
        std::lock_guard<std::mutex> guard(FFTWPlannerLock());
        plans->shared = AcquireSharedPlans(n, plans->real, plans->spectrum);
        if (plans->shared)
        {
            plans->forward = plans->shared->forward;
            plans->inverse = plans->shared->inverse;
        }
    }
    if (!plans->forward || !plans->inverse)
    {
        DestroyPlans(plans);
        throw MException(MString(), "Out of memory.");
    }

    Release();
    m_plans = plans;
    size = n;
    order = 0;
    for (int32_t v = n; v > 1; v >>= 1)
        ++order;
}

// FFTW may run a plan on other arrays only when they are aligned like the planned ones.
static bool AlignedLikeFFTW(float* data, const MRealFFT::Plans& plans)
{
    return fftwf_alignment_of(data) == plans.alignment;
}

// The spectrum array (n + 2 floats) first, then the copy of unaligned data, 32-byte aligned.
static int32_t RealOffset(int32_t n)
{
    return (n + 2 + 7) & ~7;
}

static void RunForward(const MRealFFT::Plans& plans, float* data, float* spectrum, float* real)
{
    const int32_t n = plans.n;
    auto* bins = reinterpret_cast<fftwf_complex*>(spectrum);
    if (AlignedLikeFFTW(data, plans))
    {
        fftwf_execute_dft_r2c(plans.forward, data, bins);
    }
    else
    {
        VectorCopy(real, data, n);
        fftwf_execute_dft_r2c(plans.forward, real, bins);
    }
    // The whole array from its start (wide stores aligned like the buffer), then the Nyquist
    // value over the DC bin's zero imaginary part.
    VectorCopy(data, spectrum, n);
    data[1] = spectrum[n];
}

static void RunInverse(const MRealFFT::Plans& plans, float* data, float* spectrum, float* real)
{
    const int32_t n = plans.n;
    // The transform is linear: dividing its input by n divides its output, at no extra pass.
    // The whole array from its start as in Forward, then the Nyquist value to its own bin and
    // zero imaginary parts for the DC and Nyquist bins.
    if (plans.divide)
        VectorMultiplyConstant(spectrum, data, 1.0f / float(n), n);
    else
        VectorCopy(spectrum, data, n);
    spectrum[n] = spectrum[1];
    spectrum[n + 1] = 0.0f;
    spectrum[1] = 0.0f;
    auto* bins = reinterpret_cast<fftwf_complex*>(spectrum);
    if (AlignedLikeFFTW(data, plans))
    {
        fftwf_execute_dft_c2r(plans.inverse, bins, data);
    }
    else
    {
        fftwf_execute_dft_c2r(plans.inverse, bins, real);
        VectorCopy(data, real, n);
    }
}

void MRealFFT::Forward(float* data)
{
    if (m_plans)
        RunForward(*m_plans, data, m_plans->spectrum, m_plans->real);
}

void MRealFFT::Inverse(float* data)
{
    if (m_plans)
        RunInverse(*m_plans, data, m_plans->spectrum, m_plans->real);
}

// The plans were made on arrays from FFTW's allocator.
static bool LikeFFTWBins(const float* bins)
{
    return fftwf_alignment_of(const_cast<float*>(bins)) == 0;
}

void MRealFFT::ForwardToBins(const float* data, float* bins)
{
    if (!m_plans)
        return;
    const Plans& plans = *m_plans;
    float* in = const_cast<float*>(data); // the forward plan keeps its input
    if (!AlignedLikeFFTW(in, plans))
    {
        VectorCopy(plans.real, data, plans.n);
        in = plans.real;
    }
    if (LikeFFTWBins(bins))
        fftwf_execute_dft_r2c(plans.forward, in, reinterpret_cast<fftwf_complex*>(bins));
    else
    {
        fftwf_execute_dft_r2c(plans.forward, in, reinterpret_cast<fftwf_complex*>(plans.spectrum));
        VectorCopy(bins, plans.spectrum, plans.n + 2);
    }
}

void MRealFFT::InverseFromBins(float* bins, float* data)
{
    if (!m_plans)
        return;
    const Plans& plans = *m_plans;
    const int32_t n = plans.n;
    if (plans.divide)
        VectorMultiplyConstantInPlace(bins, 1.0f / float(n), n + 2);
    bins[1] = 0.0f;
    bins[n + 1] = 0.0f;
    float* from = bins;
    if (!LikeFFTWBins(bins))
    {
        VectorCopy(plans.spectrum, bins, n + 2);
        from = plans.spectrum;
    }
    if (AlignedLikeFFTW(data, plans))
        fftwf_execute_dft_c2r(plans.inverse, reinterpret_cast<fftwf_complex*>(from), data);
    else
    {
        fftwf_execute_dft_c2r(plans.inverse, reinterpret_cast<fftwf_complex*>(from), plans.real);
        VectorCopy(data, plans.real, n);
    }
}

int32_t MRealFFT::GetWorkSize() const
{
    return m_plans ? RealOffset(m_plans->n) + m_plans->n : 0;
}

float* MRealFFT::AllocateWork(int32_t count)
{
    float* work = count > 0 ? fftwf_alloc_real(size_t(count)) : nullptr;
    if (!work)
        throw MException(MString(), "Out of memory.");
    return work;
}

void MRealFFT::FreeWork(float* work)
{
    fftwf_free(work);
}

void MRealFFT::Forward(float* data, float* work) const
{
    if (m_plans)
        RunForward(*m_plans, data, work, work + RealOffset(m_plans->n));
}

void MRealFFT::Inverse(float* data, float* work) const
{
    if (m_plans)
        RunInverse(*m_plans, data, work, work + RealOffset(m_plans->n));
}
