#pragma once
// MComplexFFT: a complex FFT of power-of-two size from its own input buffer to its own output
// buffer, both interleaved (re, im) floats (out of place: FFTW's estimated plans run faster so).
// Forward is sum x[j] e^(-2 pi i jk/n), Backward the same with e^(+...); neither scales, and
// either may overwrite the input. SetSize plans the transforms and allocates the buffers (set-up
// only); Forward and Backward only compute, so they may run on the audio thread.

#include <cstdint>

class MComplexFFT
{
public:
    MComplexFFT() = default;
    MComplexFFT(const MComplexFFT&) = delete;
    MComplexFFT& operator=(const MComplexFFT&) = delete;
    ~MComplexFFT();

    // Prepares n points (a power of two from 1 to 2^26); nothing when n is the current size.
    // Throws MException "Invalid FFT size." for any other n (the transform keeps its size).
    void SetSize(int32_t n);
    // 2 n floats each, aligned for the vector kernels; null before the first SetSize.
    float* GetInput() const { return m_input; }
    const float* GetOutput() const { return m_output; }
    void Forward();
    void Backward();
    void Release();

    int32_t size = 0; // complex points; 0 until the first set-up

private:
    float* m_input = nullptr;
    float* m_output = nullptr;
    void* m_forward = nullptr; // FFTW plans from m_input to m_output
    void* m_backward = nullptr;
};
