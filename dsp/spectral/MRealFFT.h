#pragma once
// MRealFFT: the real FFT of power-of-two size that every spectral object embeds by value.
// Spectra are in the packed order of a real transform of even length n: element 0 the real DC
// value, element 1 the real value at n/2 (Nyquist), then the real and imaginary parts of bins
// 1 to n/2 - 1 (forward transform sum x[j] e^(-2 pi i jk/n), unscaled).
//
// SetSize plans the transform and allocates all working memory; Forward and Inverse only
// compute, so they may run on the audio thread. Arrays aligned to 16 bytes are transformed
// where they are; others take one more copy. The inverse divides by n when divideInverse is
// set (owners set it at construction; a change takes effect at the next change of size).
// scale is for the owner: it multiplies the n results of an inverse itself when |scale - 1| >=
// 1e-10 (VectorMultiplyConstantInPlace).

#include <cstdint>

class MRealFFT
{
public:
    MRealFFT() = default;
    MRealFFT(const MRealFFT&) = delete;
    MRealFFT& operator=(const MRealFFT&) = delete;
    MRealFFT(MRealFFT&& other) noexcept;
    MRealFFT& operator=(MRealFFT&& other) noexcept;
    ~MRealFFT();

    // Prepares size n (a power of two from 2 to 2^27); nothing when n is the current size.
    // Throws MException "Invalid FFT size." for any other n (the transform keeps its size).
    void SetSize(int32_t n);
    // In place, n floats: time signal to packed spectrum. Nothing before the first SetSize.
    void Forward(float* data);
    // In place, n floats: packed spectrum to time signal.
    void Inverse(float* data);

    // The same transforms for a set-up that several threads share: FFTW runs one plan on
    // other arrays at the same time, so everything the transform writes besides data lies in
    // the caller's work array (GetWorkSize() floats from AllocateWork). Nothing before the
    // first SetSize.
    int32_t GetWorkSize() const;
    // Aligned as the plans' own arrays; FreeWork(nullptr) does nothing.
    static float* AllocateWork(int32_t count);
    static void FreeWork(float* work);
    void Forward(float* data, float* work) const;
    void Inverse(float* data, float* work) const;
    // The transforms in the library's own layout, which saves the packing copies: n + 2 floats
    // of bins 0 to n/2 as (real, imaginary) pairs, so the Nyquist value is at n and bins 1 to
    // n/2 - 1 sit where the packed order has them. Forward leaves data as it was; Inverse
    // overwrites bins (whose DC and Nyquist imaginary parts it ignores) and divides as Inverse
    // does. Arrays from AllocateWork run in place, others take a copy. Nothing before the first
    // SetSize.
    void ForwardToBins(const float* data, float* bins);
    void InverseFromBins(float* bins, float* data);

    int32_t size = 0;          // transform length; 0 until the first set-up
    int32_t order = 0;         // log2 of the size
    bool divideInverse = true; // the inverse divides by n
    float scale = 1.0f;        // applied by the owner after an inverse

    struct Plans;

private:
    void Release();

    Plans* m_plans = nullptr; // FFTW plans and their aligned buffers, made by SetSize
};
