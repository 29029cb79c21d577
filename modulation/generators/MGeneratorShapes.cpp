/*
 * Computes the shared wave and step tables, words the mix of two neighbouring shapes and lends out
 * work buffers for the shared FFT. The first call that needs a table or a transform builds all
 * tables through one function-local static; from then on they are only read. A transform runs on a
 * holder from the mutex-guarded pool, whose buffer is allocated on first use outside that lock,
 * and the holder then goes back for the next caller. Shape order is a contract: table offsets,
 * names and the mix text go by the same index.
 */
#include "modulation/generators/MGeneratorShapes.h"

#include "core/text/MFormatter.h"
#include "dsp/spectral/MRealFFT.h"
#include "kernels/oscillators/OscillatorKernels.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <mutex>
#include <vector>

namespace
{
constexpr int32_t kSize = kWavetableSize;
constexpr int32_t kHalf = kSize / 2;

// The order must match the indices that BuildWaveShapes and BuildStepShapes fill: entry 5 names
// wave(5), entry 16 + 3 names step(3).
const char* const kShapeNames[kShapeNameCount] = {
    "Exponential", "Triangle", "Sine power 8", "Sine power 4", "Sine square", "Sine", "Harmonics",
    "More harmonics", "Disharmonics", "Sine square root", "Sine 4-root", "Rectangle", "Rect-saw", "Saw",
    "Noise", "Mess",
    // step shapes
    "Default", "Linear up", "Linear down", "Sqr up", "Sqr down", "4th up", "4th down", "SqrRoot up",
    "SqrRoot down", "1/4th up", "1/4th down", "Sine up", "Sine down", "Step left smooth", "Step right smooth",
    "Step left", "Step right", "Saw", "Saw down", "Sine saw", "Sine saw down", "Wobble 1", "Wobble 2",
    "Wobble 3", "Wobble 4", "Wobble 1", "Wobble 2", "Wobble 3", "Wobble 4", "Wobble 1 mirror",
    "Wobble 2 mirror", "Wobble 3 mirror", "Wobble 4 mirror", "Wobble 1 mirror", "Wobble 2 mirror",
    "Wobble 3 mirror", "Wobble 4 mirror"};

// The names are static: the texts borrow them.
MString NameText(int32_t index)
{
    return MString::Literal(kShapeNames[index]);
}

double Theta(int32_t i)
{
    return 2.0 * M_PI * double(i) / double(kSize);
}

// Shapes made of a positive half period and its negation; entries 0 and 4096 stay 0.
template <typename Half> void FillMirroredHalves(float* out, Half v)
{
    out[0] = 0.0f;
    out[kHalf] = 0.0f;
    for (int32_t i = 1; i < kHalf; ++i)
    {
        const double value = v(i);
        out[i] = float(value);
        out[kHalf + i] = float(-value);
    }
}

template <typename Entry> void FillWave(float* out, Entry v)
{
    for (int32_t i = 0; i < kSize; ++i)
        out[i] = float(v(i));
}

void BuildWaveShapes(float* waves, float* rectangle)
{
    auto wave = [&](int32_t k) { return waves + size_t(k) * kSize; };
    // The fractional powers 0.5 and 0.2 need a sine that is not negative, or pow gives NaN.
    // FillMirroredHalves keeps to that by asking for entries 1 to 4095 only and negating them for
    // the second half.
    auto sinePower = [](double p) { return [p](int32_t i) { return std::pow(std::sin(Theta(i)), p); }; };

    // A triangle raised to the fourth power: entry 1024 gives 0.5^4 = 0.0625, the peak of 1 is at
    // 2048, and the way down mirrors the way up.
    FillMirroredHalves(wave(0), [](int32_t i) {
        const double t = double(i <= 2048 ? i : kHalf - i) / 2048.0;
        return t * t * t * t;
    });
    FillMirroredHalves(wave(1), [](int32_t i) { return double(i <= 2048 ? i : kHalf - i) / 2048.0; });
    FillMirroredHalves(wave(2), sinePower(8.0));
    FillMirroredHalves(wave(3), sinePower(4.0));
    FillMirroredHalves(wave(4), sinePower(2.0));
    FillMirroredHalves(wave(5), [](int32_t i) { return std::sin(Theta(i)); });
    FillWave(wave(6), [](int32_t i) {
        const double t = Theta(i);
        return 0.5 * std::sin(t) + 0.3 * std::sin(2 * t) + 0.1 * std::sin(4 * t);
    });
    // Shape 7 adds two partials to the finished shape 6, so shape 6 has to be filled first.
    const float* harmonics = wave(6);
    FillWave(wave(7), [harmonics](int32_t i) {
        const double t = Theta(i);
        return double(harmonics[i]) + 0.05 * std::sin(8 * t) + 0.02 * std::sin(16 * t);
    });
    float* disharmonics = wave(8);
    FillWave(disharmonics, [](int32_t i) {
        const double t = Theta(i);
        return 0.3 * std::sin(t) + 0.2 * (std::sin(1.1 * t) + std::sin(1.2 * t) + std::sin(1.3 * t)) +
               0.1 * std::sin(1.4 * t);
    });
    // The partials do not fit the period: fading both ends in hides the jump at the wrap.
    for (int32_t u = 0; u < 1024; ++u)
    {
        // The factor runs from 0 at the outermost entry to 1 at the 1024th, so the first and last
        // entries both become 0 and meet at the wrap.
        const double fade = double(u) / 1023.0;
        disharmonics[u] = float(double(disharmonics[u]) * fade);
        disharmonics[kSize - 1 - u] = float(double(disharmonics[kSize - 1 - u]) * fade);
    }
    FillMirroredHalves(wave(9), sinePower(0.5));
    FillMirroredHalves(wave(10), sinePower(0.2));

    FillWave(rectangle, [](int32_t i) { return i < kHalf ? 1.0 : -1.0; });
    float* rect = wave(11);
    // Starts from the plain rectangle and replaces 16 entries at each end of both halves with
    // ramps in steps of 1/15. The entries on either side of the middle jump and of the wrap thus
    // become 0.
    std::copy(rectangle, rectangle + kSize, rect);
    for (int32_t j = 0; j < 16; ++j)
    {
        const float edge = float(double(j) / 15.0);
        rect[j] = edge;
        rect[kHalf - 1 - j] = edge;
        rect[kHalf + j] = -edge;
        rect[kSize - 1 - j] = -edge;
    }
    // Stays at 1 up to entry 2048, falls through 0 at 4096 to -1 at 6144 and stays there.
    FillWave(wave(12), [](int32_t i) { return std::clamp(2.0 - double(i) / 2048.0, -1.0, 1.0); });
    FillWave(wave(13), [](int32_t i) { return 1.0 - double(i) / 4096.0; });
    // The fixed start value makes the noise the same in each process. Every entry depends on the
    // one before, so it relies on FillWave going upwards; the unsigned arithmetic wraps by
    // definition.
    uint32_t state = 0;
    FillWave(wave(14), [&state](int32_t) {
        state = state * 214013u + 2531011u;
        uint32_t r = (state >> 16) & 0x7FFFu;
        // Moving the top value to 0 keeps the result below 1: the largest remaining r, 32766,
        // gives about 0.99994.
        if (r == 32767u)
            r = 0;
        return -1.0 + 2.0 * double(r) / 32767.0;
    });
    FillWave(wave(15), [](int32_t i) {
        const uint32_t m = ((uint32_t(i) * 1111917978u) ^ 0xCCDD1122u) % 1000000u;
        return -1.0 + 2.0 * double(m) / 1000000.0;
    });
}

void BuildStepShapes(float* steps)
{
    auto step = [&](int32_t t) { return steps + size_t(t) * kStepShapeSize; };
    auto fill = [&](int32_t t, auto v) {
        // Dividing by 1023 rather than 1024 lets u reach exactly 1 at the last entry, so a rising
        // shape ends at its full value.
        for (int32_t j = 0; j < kStepShapeSize; ++j)
            step(t)[j] = float(v(double(j) / 1023.0, j));
    };
    // Every "down", "right" and "mirror" shape is its partner read backwards.
    auto reversed = [&](int32_t t, int32_t of) {
        // Reads the finished partner from the table, so the shape "of" must be filled before this
        // call.
        std::reverse_copy(step(of), step(of) + kStepShapeSize, step(t));
    };
    auto pair = [&](int32_t t, auto v) {
        fill(t, v);
        reversed(t + 1, t);
    };

    fill(0, [](double, int32_t) { return 1.0; });
    pair(1, [](double u, int32_t) { return u; });
    pair(3, [](double u, int32_t) { return u * u; });
    pair(5, [](double u, int32_t) { return u * u * u * u; });
    pair(7, [](double u, int32_t) { return std::sqrt(u); });
    pair(9, [](double u, int32_t) { return std::pow(u, 0.25); });
    pair(11, [](double u, int32_t) { return 0.5 + 0.5 * std::sin(M_PI * u - M_PI / 2); });
    pair(13, [](double u, int32_t) { return std::pow(0.5 + 0.5 * std::cos(M_PI * u - M_PI / 2), 8.0); });
    pair(15, [](double, int32_t j) { return j < 512 ? 0.0 : 1.0; });
    fill(17, [](double u, int32_t) { return 1.0 - std::fabs(2 * u - 1); });
    fill(18, [](double u, int32_t) { return std::fabs(2 * u - 1); });
    fill(19, [](double u, int32_t) { return 0.5 + 0.5 * std::sin(2 * M_PI * u - M_PI / 2); });
    fill(20, [](double u, int32_t) { return 0.5 - 0.5 * std::sin(2 * M_PI * u - M_PI / 2); });
    for (int32_t group = 0; group < 2; ++group)
    {
        // The two exponents are reciprocals: 1.6 bends each ramp below the straight line, 0.625
        // above it.
        const double p = group == 0 ? 1.6 : 0.625;
        for (int32_t n = 1; n <= 4; ++n)
        {
            // Group 0 takes types 21 to 24 and group 1 types 25 to 28, their mirrors following 8
            // places later. With group 1 and n = 3 this is type 27, its mirror 35.
            const int32_t t = 21 + group * 4 + (n - 1);
            fill(t, [p, n](double u, int32_t) {
                if (n == 1)
                    return std::pow(u, p);
                // The fractional part of n * u repeats the ramp n times while the gain grows from
                // 0.8 to 1. At u = 1 the fraction is 0, so the last entry is 0 for n of 2 to 4,
                // whereas the single ramp above ends at 1.
                const double x = double(n) * u;
                return (0.8 + 0.2 * u) * std::pow(x - std::floor(x), p);
            });
            reversed(t + 8, t);
        }
    }
}

struct ShapeData
{
    std::vector<float> waves = std::vector<float>(size_t(kWaveShapeCount) * kSize);
    std::vector<float> rectangle = std::vector<float>(kSize);
    std::vector<float> steps = std::vector<float>(size_t(kStepShapeCount) * kStepShapeSize);
    MRealFFT fft;

    ShapeData()
    {
        BuildWaveShapes(waves.data(), rectangle.data());
        BuildStepShapes(steps.data());
        fft.divideInverse = true;
        fft.SetSize(kSize);
    }
};

// A function-local static: built by the first caller, other threads wait for it.
const ShapeData& Shapes()
{
    static const ShapeData data;
    return data;
}

// The vector "all" owns every holder ever made and "free" lists the idle ones. Owning them through
// pointers keeps a lent holder's address valid when the vector grows. The lock guards both
// vectors, not the buffers.
struct WorkPool
{
    std::mutex lock;
    std::vector<std::unique_ptr<MShapeFFTWork>> all;
    std::vector<MShapeFFTWork*> free;

    ~WorkPool()
    {
        for (auto& holder : all)
            MRealFFT::FreeWork(holder->data);
    }
};

WorkPool& Pool()
{
    static WorkPool pool;
    return pool;
}

float* WorkOf(MShapeFFTWork& holder)
{
    // Runs without the pool's lock, which holds only while a single caller uses the holder; two
    // threads sharing one could both allocate.
    if (!holder.data)
        holder.data = MRealFFT::AllocateWork(Shapes().fft.GetWorkSize());
    return holder.data;
}
} // namespace

// The getters would build the tables on demand as well; calling this during setup spares the first
// reader that work.
void BuildShapeTables()
{
    (void)Shapes();
}

const float* GetWaveShape(int32_t k)
{
    return Shapes().waves.data() + size_t(std::clamp(k, 0, kWaveShapeCount - 1)) * kSize;
}

const float* GetStepShape(int32_t t)
{
    return Shapes().steps.data() + size_t(std::clamp(t, 0, kStepShapeCount - 1)) * kStepShapeSize;
}

const float* GetPlainRectangle()
{
    return Shapes().rectangle.data();
}

const char* GetShapeName(int32_t index)
{
    return index >= 0 && index < kShapeNameCount ? kShapeNames[index] : "";
}

MString FormatShapeMix(double x)
{
    // NaN has to be caught before the clamp, which would pass it on to the integer conversion
    // below, where it has no defined result.
    x = std::isnan(x) ? 15.0 : std::clamp(x, 0.0, 15.0);
    // Position 15 counts as 100% of the pair 14 and 15, so that a + 1 stays within the wave shape
    // names.
    const int32_t a = x == 15.0 ? 14 : int32_t(x);
    // Rounding can reach either end of the pair: 5.996 gives 100 and shows "Harmonics", 5.004
    // gives 0 and shows "Sine". The tests below therefore look at the rounded percentage, not at
    // x.
    const int32_t p = x == 15.0 ? 100 : int32_t(std::nearbyint(100.0 * (x - double(a))));
    if (p == 100)
        return NameText(a + 1);
    if (p == 0)
        return NameText(a);
    return MFormatter("{0}% {1}, {2}% {3}")
        .Arg(100 - p)
        .Arg(NameText(a))
        .Arg(p)
        .Arg(NameText(a + 1))
        .GetResult();
}

MString FormatShapeMixNormalized(double normalized)
{
    return FormatShapeMix(15.0 * normalized);
}

MShapeFFTWork* AcquireFFTWorkBuffer()
{
    WorkPool& pool = Pool();
    std::lock_guard<std::mutex> guard(pool.lock);
    if (pool.free.empty())
    {
        pool.all.push_back(std::make_unique<MShapeFFTWork>());
        // Room for every holder on the free list, so that a release never allocates.
        pool.free.reserve(pool.all.size());
        return pool.all.back().get();
    }
    // Takes the holder released last, which keeps any buffer it has already allocated.
    MShapeFFTWork* holder = pool.free.back();
    pool.free.pop_back();
    return holder;
}

void ReleaseFFTWorkBuffer(MShapeFFTWork*& holder)
{
    if (!holder)
        return;
    WorkPool& pool = Pool();
    std::lock_guard<std::mutex> guard(pool.lock);
    // A holder must come back only once per acquire. Releasing a second copy of the pointer would
    // list it twice and lend one buffer to two callers.
    pool.free.push_back(holder);
    holder = nullptr;
}

void ShapeFFTForward(float* data, MShapeFFTWork& holder)
{
    Shapes().fft.Forward(data, WorkOf(holder));
}

void ShapeFFTInverse(float* data, MShapeFFTWork& holder)
{
    Shapes().fft.Inverse(data, WorkOf(holder));
}
