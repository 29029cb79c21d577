/*
 * Builds and owns a table of window coefficients together with its sum and sum of squares. Setup
 * compares the request with the last one and calls Generate on a difference; Generate sizes the
 * buffer through Resize, fills it by type, optionally reshapes the first half, then sums the
 * result. The Kaiser case also relies on the BesselI0 series at the end.
 */
#include "dsp/spectral/MSignalWindow.h"

#include "core/errors/MException.h"
#include "kernels/vectorlib/VectorLib.h"

#include <cmath>
#include <cstdlib>
#include <new>
#include <utility>

namespace
{
constexpr double kPi = 3.141592653589793;

// Powers of two let nearby sizes share a buffer: 5 and 7 both give 8. The doubling stays within
// int32_t only because Generate limits n to 2^30 first.
int32_t CapacityFor(int32_t n)
{
    if (n < 3)
        return n > 0 ? n : 0;
    int32_t capacity = 4;
    while (capacity < n)
        capacity <<= 1;
    return capacity;
}
} // namespace

MSignalWindow::MSignalWindow(MSignalWindow&& other) noexcept
    : data(std::exchange(other.data, nullptr)), capacity(std::exchange(other.capacity, 0)),
      size(std::exchange(other.size, 0)), type(other.type), requestedSize(other.requestedSize),
      sum(other.sum), sumOfSquares(other.sumOfSquares), kaiserAttenuation(other.kaiserAttenuation)
{}

MSignalWindow& MSignalWindow::operator=(MSignalWindow&& other) noexcept
{
    // Self-assignment would otherwise free the table it is about to keep.
    if (this != &other)
    {
        std::free(data);
        data = std::exchange(other.data, nullptr);
        capacity = std::exchange(other.capacity, 0);
        size = std::exchange(other.size, 0);
        type = other.type;
        requestedSize = other.requestedSize;
        sum = other.sum;
        sumOfSquares = other.sumOfSquares;
        kaiserAttenuation = other.kaiserAttenuation;
    }
    return *this;
}

MSignalWindow::~MSignalWindow()
{
    std::free(data);
}

// The old coefficients are dropped rather than copied, as Generate rewrites the whole table. An
// unchanged capacity keeps the buffer.
void MSignalWindow::Resize(int32_t n)
{
    const int32_t needed = CapacityFor(n);
    if (needed != capacity)
    {
        // The fields are cleared before allocating, so a failed allocation leaves an empty object
        // that the destructor can still handle.
        std::free(data);
        data = nullptr;
        capacity = 0;
        size = 0;
        if (needed > 0)
        {
            // aligned_alloc needs a size that is a multiple of the alignment: one float, 4 bytes,
            // becomes 32.
            const size_t bytes = (size_t(needed) * sizeof(float) + 31) & ~size_t(31);
            data = static_cast<float*>(std::aligned_alloc(32, bytes));
            if (!data)
                throw MException(MString(), "Out of memory.");
            capacity = needed;
        }
    }
    size = n > 0 ? n : 0;
}

void MSignalWindow::Generate(int32_t n, int32_t windowType, bool complementary)
{
    // The table's capacity is a power of two that must fit the int32_t count.
    if (n > kMaximumSize)
        throw MException(MString(), "The signal window is too large.", MException::InvalidArgument);
    type = windowType;
    requestedSize = n;
    sum = 0.0f;
    Resize(n);
    if (n < 1)
        return;
    if (windowType < 0 || windowType > 8)
        throw MException(MString(), "Unknown signal window type.", MException::General);

    // One point: every type gives 1 (the formulas of several types divide by n - 1).
    const double d = n > 1 ? 1.0 / double(n - 1) : 0.0;
    switch (windowType)
    {
    case 0:
        VectorSet(data, 1.0f, n);
        break;
    case 1:
        for (int32_t i = 0; i < n; ++i)
            data[i] = n > 1 ? float(0.53836 - 0.46164 * std::cos(2.0 * kPi * double(i) * d)) : 1.0f;
        break;
    case 2:
        VectorSet(data, 1.0f, n);
        VectorWindowHann(data, n);
        break;
    case 3:
        VectorSet(data, 1.0f, n);
        VectorWindowBlackman(data, n);
        break;
    case 4:
        for (int32_t i = 0; i < n; ++i)
            data[i] = n > 1 ? float(std::sin(kPi * double(i) * d)) : 1.0f;
        break;
    case 5:
        for (int32_t i = 0; i < n; ++i)
        {
            // x runs from -1 to 1 with no factor of pi, so the edges are sin(1)/1, about 0.84, not
            // zero. The centre of an odd size would be 0/0 and is set to 1.
            const double x = 2.0 * double(i) * d - 1.0;
            data[i] = n > 1 && std::fabs(x) >= 1e-10 ? float(std::sin(x) / x) : 1.0f;
        }
        break;
    case 6:
        VectorSet(data, 1.0f, n);
        VectorWindowBartlett(data, n);
        break;
    case 7:
        for (int32_t i = 0; i < n; ++i)
        {
            // The ends lie 2.5 standard deviations from the centre, where the value is
            // exp(-3.125), about 0.044.
            const double x = (double(i) - double(n - 1) * 0.5) * 5.0 * d;
            data[i] = float(std::exp(-0.5 * x * x));
        }
        break;
    case 8: {
        const double a = kaiserAttenuation;
        // The default of 170 dB gives beta of about 17.78. Below 20 dB beta is 0, which makes the
        // window rectangular.
        const double beta = a < 20.0 ? 0.0 : 0.1102 * a - 0.95874;
        const double norm = 1.0 / BesselI0(beta);
        // Centre at n/2 (whole number) and width n, so odd sizes come out symmetric.
        const double centre = double(n / 2), width2 = double(n) * double(n);
        for (int32_t i = 0; i < n; ++i)
        {
            const double r = double(i) - centre;
            // For n = 4, r is -2, -1, 0, 1 and u is 0, 0.75, 1, 0.75. The clamp below keeps
            // rounding from passing a negative value to sqrt.
            const double u = 1.0 - 4.0 * r * r / width2;
            data[i] = float(BesselI0(beta * std::sqrt(u > 0.0 ? u : 0.0)) * norm);
        }
        break;
    }
    }

    if (complementary)
    {
        // Reads only the second half, which this loop leaves alone. A four-point table 0, 0.75,
        // 0.75, 0 becomes 0.25, 1, 0.75, 0. With odd n the last point is not paired.
        const int32_t half = n / 2;
        for (int32_t i = 0; i < half; ++i)
            data[i] = 1.0f - data[i + half];
    }
    // Taken after the complementary step, so both sums describe the final table.
    sum = VectorSum(data, n);
    sumOfSquares = VectorDotProduct(data, data, n);
}

// Neither complementary nor kaiserAttenuation is compared; a change in those alone takes effect
// through Generate.
void MSignalWindow::Setup(int32_t n, int32_t windowType, bool complementary)
{
    if (windowType != type || n != requestedSize)
        Generate(n, windowType, complementary);
}

// Keeps h^k / k! and adds its square, which avoids computing large powers and factorials
// separately. For x = 2 the sum grows 2, 2.25, 2.2778 towards 2.2796.
double BesselI0(double x)
{
    const double h = x * 0.5;
    double term = h; // t_k = h^k / k!
    double sum = 1.0 + h * h;
    for (int k = 1; k <= 24; ++k)
    {
        if (k > 1)
        {
            term = term * h / double(k);
            sum += term * term;
        }
        // For x = 0 the term is 0, so this returns exactly 1 on the first pass.
        if (1e-8 * sum - term * term > 0.0)
            return sum;
    }
    term = term * h / 25.0;
    return sum + term * term;
}
