#pragma once
// Shared pieces of the oscillator kernel tests: a wavetable with its guard entries and poisoned
// memory around them, the shape slots by type, and a double-precision reference of every read
// and shape.

#include "KernelTestSupport.h"

#include "kernels/oscillators/OscillatorKernels.h"

#include <cmath>
#include <functional>
#include <vector>

namespace osctest
{

// Types whose step after the read looks at the phase again: their output must not be the phases.
inline bool NeedsSeparatePhases(int type)
{
    return type == 5 || type == 6 || type == 7 || type == 9 || type == 10 || type == 18;
}

// 8192 entries of one cycle with the guards at -1, 8192 and 8193 (periodic copies or repeated
// ends), and a poison value far around them that no read may reach.
class Wavetable
{
public:
    static constexpr int kPad = 10000;
    static constexpr float kPoison = 1e30f;

    Wavetable(const std::function<double(double)>& cycle, bool periodic)
        : m_storage(size_t(2 * kPad + kWavetableSize + 3), kPoison)
    {
        float* e = Entries();
        for (int i = 0; i < kWavetableSize; ++i)
            e[i] = float(cycle(i / double(kWavetableSize)));
        e[-1] = periodic ? e[kWavetableSize - 1] : e[0];
        e[kWavetableSize] = periodic ? e[0] : e[kWavetableSize - 1];
        e[kWavetableSize + 1] = periodic ? e[1] : e[kWavetableSize - 1];
        m_ref.entries = e;
    }

    // A smooth cycle in -1..1 with a few harmonics.
    static double Smooth(double x)
    {
        return 0.6 * std::sin(2 * M_PI * x) + 0.3 * std::sin(6 * M_PI * x + 0.4) +
               0.1 * std::cos(10 * M_PI * x);
    }
    // Entry i holds i/8192: the linear read of a phase in 0..8191/8192 returns the phase.
    static double Ramp(double x) { return x; }

    const WavetableRef* Ref() const { return &m_ref; }
    float Entry(int64_t i) const
    {
        return m_ref.entries[((i % kWavetableSize) + kWavetableSize) % kWavetableSize];
    }

    // The read at phase x in double precision, neighbours wrapped.
    double Read(double x, bool cubic) const
    {
        const double w = x - std::floor(x);
        const double s = w * kWavetableSize;
        const int64_t k = int64_t(std::floor(s));
        const double f = s - double(k);
        const double y0 = Entry(k), y1 = Entry(k + 1);
        if (!cubic)
            return y0 + (y1 - y0) * f;
        const double ym1 = Entry(k - 1), y2 = Entry(k + 2);
        const double c1 = 0.5 * (y1 - ym1);
        const double c2 = ym1 - 2.5 * y0 + 2 * y1 - 0.5 * y2;
        const double c3 = 0.5 * (y2 - ym1) + 1.5 * (y0 - y1);
        return ((c3 * f + c2) * f + c1) * f + y0;
    }

private:
    float* Entries() { return m_storage.data() + kPad + 1; }

    std::vector<float> m_storage;
    WavetableRef m_ref{};
};

inline double Bend(double p, double a)
{
    const double g = 0.01 + 0.98 * a;
    return p <= g ? 0.5 * p / g : 0.5 * (p - g) / (1 - g) + 0.5;
}
inline double PowerWarp(double p, double a)
{
    if (a >= 0.5)
        return std::min(std::pow(p, std::exp2(6 * a - 3)), 1.0);
    return std::max(1 - std::pow(1 - p, std::exp2(3 - 6 * a)), 0.0);
}
inline double Taper(double p)
{
    if (p >= 0.25 && p <= 0.75)
        return 1;
    return 0.5 - 0.5 * std::cos(p < 0.25 ? 4 * M_PI * p : 4 * M_PI * p - 2 * M_PI);
}
inline double Hann(double p)
{
    return 0.5 - 0.5 * std::cos(2 * M_PI * p);
}
inline double Clamp(double v, double lo, double hi)
{
    return std::max(std::min(v, hi), lo);
}

// Shape type 0 to 29 at phase p with amount a, in double precision.
inline double ReferenceShape(int type, double p, double a, const Wavetable& table, bool cubic)
{
    const auto T = [&](double x) { return table.Read(x, cubic); };
    const double v = T(p);
    const double reversed = std::max(1 - p, 0.0);
    switch (type)
    {
    case 0:
        return v;
    case 1:
        return T(Bend(p, a));
    case 2:
        return T(PowerWarp(p, a));
    case 3: {
        const double g = 0.01 + 0.99 * a;
        return T(p <= g ? p / g : 0);
    }
    case 4:
        return T(p * (1 + 15 * a));
    case 5:
        return T(p * (1 + 15 * a)) * Taper(p);
    case 6:
        return T(p * (1 + 15 * a)) * Hann(p);
    case 7:
        return v * std::sin(2 * M_PI * p * (1 + 15 * a));
    case 8:
        return T(p + 15 * a * p * p);
    case 9:
        return T(p + 15 * a * p * p) * Taper(p);
    case 10:
        return T(p + 15 * a * p * p) * Hann(p);
    case 11: {
        const double k = std::exp(8 * a - 4);
        return T(p <= 0.5 ? 0.5 * std::pow(2 * p, k) : std::min(1 - 0.5 * std::pow(2 - 2 * p, k), 1.0));
    }
    case 12:
        return T(p + a);
    case 13: {
        const double g = 0.01 + 0.98 * a;
        return T(p < g ? p / g : 1 + (p - 1) / (1 - g));
    }
    case 14:
        return T(Bend(std::abs(2 * p - 1), a));
    case 15:
        return T(PowerWarp(std::abs(2 * p - 1), a));
    case 16:
        return T(p < a ? p : reversed);
    case 17:
        return v + (T(reversed) - v) * a;
    case 18:
        return a >= p ? v : -v;
    case 19:
        return v < 2 * a - 1 ? v : 2 * a - v;
    case 20:
        return std::max(2 * a - 1, v);
    case 21:
        return std::abs(v) >= a ? v : 0;
    case 22:
        return std::copysign(std::pow(std::abs(v), std::pow(20.0, 2 * a - 1)), v);
    case 23: {
        const double s = 100 * a * a + 2;
        return T(std::floor(p * s) / s);
    }
    case 24:
        return v * T(p + a);
    case 25:
        return v + (v * T(reversed) - v) * a;
    case 26:
        return v + (T(Clamp(0.5 * v + 0.5, 0, 1)) - v) * a;
    case 27: {
        const double y = T(Clamp(0.5 * v + 0.5, 0, 1));
        return v + (T(Clamp(0.5 * y + 0.5, 0, 1)) - v) * a;
    }
    case 28: {
        const double d = 8 * a * a + 0.5;
        return T((Clamp(v, -1, 1) + 1) * d);
    }
    default: {
        const double d = 2 * a * a + 0.5;
        const double y = T((Clamp(v, -1, 1) + 1) * d);
        return T((Clamp(y, -1, 1) + 1) * d);
    }
    }
}

// Runs shape `type` (0: the plain read) of one build.
inline void RunShape(KernelBuild build, int type, const Wavetable& table, float* out, const float* phases,
                     const float* amounts, int32_t shift, int32_t count, bool cubic)
{
    if (type == 0)
        (cubic ? WavetableReadCubic : WavetableReadLinear).Build(build)(table.Ref(), out, phases, count);
    else
        OscShapeSlotOfType(type)->Build(build)(table.Ref(), out, phases, amounts, shift, count, cubic);
}

} // namespace osctest
