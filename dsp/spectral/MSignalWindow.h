#pragma once
// MSignalWindow: a table of window coefficients of one of nine types with its sum and sum of
// squares, embedded by value in every spectral object. Types: 0 rectangular, 1 Hamming,
// 2 Hann, 3 Blackman, 4 sine, 5 sinc, 6 Bartlett, 7 Gaussian, 8 Kaiser (kaiserAttenuation dB).
// Coefficients are computed in double and stored as float, 32-byte aligned.

#include <cstdint>

class MSignalWindow
{
public:
    static constexpr int32_t kMaximumSize = 1 << 30;

    MSignalWindow() = default;
    MSignalWindow(const MSignalWindow&) = delete;
    MSignalWindow& operator=(const MSignalWindow&) = delete;
    MSignalWindow(MSignalWindow&& other) noexcept;
    MSignalWindow& operator=(MSignalWindow&& other) noexcept;
    ~MSignalWindow();

    // Builds the table of n coefficients of the type. With complementary set the first half
    // becomes 1 minus the second half, so two copies overlapped by half sum to 1. n < 1 leaves
    // an empty table (sum 0, sumOfSquares as it was). A type outside 0 to 8 throws MException
    // "Unknown signal window type." after size and type have been stored. n above kMaximumSize
    // throws MException "The signal window is too large." (code 2) and changes nothing.
    void Generate(int32_t n, int32_t type, bool complementary);
    // Generate, only when the type or n differs from the last generation.
    void Setup(int32_t n, int32_t type, bool complementary);

    float* data = nullptr;            // coefficients
    int32_t capacity = 0;             // allocated: n below 3, else the power of two at or above n
    int32_t size = 0;                 // number of coefficients
    int32_t type = 2;                 // window type (Hann until set)
    int32_t requestedSize = 0;        // n of the last generation
    float sum = 0.0f;                 // sum of the coefficients
    float sumOfSquares = 0.0f;        // sum of their squares
    double kaiserAttenuation = 170.0; // A in dB for the Kaiser type

private:
    void Resize(int32_t n);
};

// The modified Bessel function of the first kind and order 0, by its power series: terms
// (x/2)^(2k)/(k!)^2 until one falls below 1e-8 of the sum, at most k = 25.
double BesselI0(double x);
