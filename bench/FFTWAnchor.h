#pragma once
// FFTW's own buffers and single-precision real plans for one size, run between those buffers:
// the anchor of the FFT-based benchmarks. And the audio thread's denormal flushing, so that no
// drift of values that a benchmark feeds back to tiny ones can slow one side.

#include <fftw3.h>

#include <cmath>
#include <cstdint>
#include <xmmintrin.h>

struct FlushDenormals
{
    FlushDenormals() : saved(_mm_getcsr()) { _mm_setcsr(saved | 0x8040); }
    ~FlushDenormals() { _mm_setcsr(saved); }
    unsigned saved;
};

struct RawFFTW
{
    explicit RawFFTW(int32_t n)
        : real(fftwf_alloc_real(size_t(n))), bins(fftwf_alloc_complex(size_t(n / 2 + 1))),
          forward(fftwf_plan_dft_r2c_1d(n, real, bins, FFTW_ESTIMATE)),
          inverse(fftwf_plan_dft_c2r_1d(n, bins, real, FFTW_ESTIMATE))
    {}
    ~RawFFTW()
    {
        fftwf_destroy_plan(forward);
        fftwf_destroy_plan(inverse);
        fftwf_free(real);
        fftwf_free(bins);
    }
    RawFFTW(const RawFFTW&) = delete;
    RawFFTW& operator=(const RawFFTW&) = delete;

    float* real;
    fftwf_complex* bins;
    fftwf_plan forward, inverse;
};
