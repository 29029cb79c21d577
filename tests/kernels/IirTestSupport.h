#pragma once
// Shared pieces of the IIR kernel tests: random stable sections, a long-double direct-form
// reference, binding all IIR slots to one build, and the float-output tolerance.

#include "KernelTestSupport.h"

#include "kernels/iir/IirSections.h"

#include <cmath>
#include <random>
#include <vector>

namespace iirtest
{

// Binds every IIR slot to one build for the life of the object, so kernels that call others
// through their slots run that build throughout.
class ScopedIirBuild
{
public:
    explicit ScopedIirBuild(KernelBuild build) { Bind(build); }
    ~ScopedIirBuild() { Bind(CurrentKernelBuild()); }

private:
    template <typename Slot> static void BindSlot(Slot& slot, KernelBuild build)
    {
        slot.bound.store(slot.Build(build));
    }
    static void Bind(KernelBuild build)
    {
        BindSlot(ProcessBiquadDouble, build);
        BindSlot(ProcessBiquadFloat, build);
        BindSlot(ProcessOnePoleFloat, build);
        BindSlot(ProcessFourthOrderDouble, build);
        BindSlot(MergeBiquadPair, build);
        BindSlot(BuildBiquadBlockMatrix, build);
        BindSlot(BuildFourthOrderBlockMatrix, build);
        BindSlot(ProcessBiquadCascade, build);
        BindSlot(ProcessBiquadCascadeIndirect, build);
        BindSlot(ProcessBiquadLanes, build);
    }
};

inline void SetCoefficients(BiquadRecord& f, double b0, double b1, double b2, double c1, double c2)
{
    f.b0 = b0;
    f.b1 = b1;
    f.b2 = b2;
    f.c1 = c1;
    f.c2 = c2;
    f.changed = true;
}

// A stable section: poles of radius 0.2..0.93 (a real pole for first order), zeros anywhere
// in a moderate range, scaled to a peak gain of order one.
inline void RandomSection(BiquadRecord& f, std::mt19937& rng, bool firstOrder)
{
    std::uniform_real_distribution<double> u(0.0, 1.0);
    if (firstOrder)
    {
        const double p = -0.8 + 1.73 * u(rng);
        const double z = -1.0 + 2.0 * u(rng);
        const double g = (1.0 - std::fabs(p)) / (1.0 + std::fabs(z));
        SetCoefficients(f, g, -g * z, 0.0, p, 0.0);
        return;
    }
    const double r = 0.2 + 0.73 * u(rng);
    const double theta = 3.14159 * u(rng);
    const double rz = 1.1 * u(rng);
    const double phi = 3.14159 * u(rng);
    const double g = (1.0 - r) * (1.0 - r) / (1.0 + rz) / (1.0 + rz) * 2.0;
    SetCoefficients(f, g, -2.0 * rz * std::cos(phi) * g, rz * rz * g, 2.0 * r * std::cos(theta), -r * r);
}

// A chain of the given order: order/2 second-order sections, plus one first-order section
// when the order is odd (at a random position).
inline std::vector<BiquadRecord> RandomChain(int order, std::mt19937& rng)
{
    const int sections = (order + 1) / 2;
    std::vector<BiquadRecord> chain(sections);
    const int firstOrderAt = order % 2 ? int(rng() % sections) : -1;
    for (int i = 0; i < sections; ++i)
        RandomSection(chain[i], rng, i == firstOrderAt);
    return chain;
}

// Direct form I in long double, section after section, from silence.
inline std::vector<long double> ReferenceChain(const std::vector<BiquadRecord>& chain,
                                               const std::vector<double>& input)
{
    std::vector<long double> signal(input.begin(), input.end());
    for (const BiquadRecord& f : chain)
    {
        long double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
        for (long double& v : signal)
        {
            const long double x = v;
            const long double y = (long double)f.b0 * x + (long double)f.b1 * x1 + (long double)f.b2 * x2 +
                                  (long double)f.c1 * y1 + (long double)f.c2 * y2;
            x2 = x1;
            x1 = x;
            y2 = y1;
            y1 = y;
            v = y;
        }
    }
    return signal;
}

inline long double Scale(const std::vector<long double>& reference, const std::vector<double>& input)
{
    long double scale = 1e-30L;
    for (long double v : reference)
        scale = std::max(scale, std::fabs(v));
    for (double v : input)
        scale = std::max(scale, (long double)std::fabs(v));
    return scale;
}

// A float output is right when it is the reference rounded to float, give or take what a
// 1e-12 relative error before the rounding can change.
inline bool FloatOutputMatches(float out, long double reference, long double scale, double relative = 1e-12)
{
    const float magnitude = std::max(std::fabs(out), std::fabs(float(reference)));
    const double ulp = std::nextafter(magnitude, INFINITY) - magnitude;
    return std::fabs((long double)out - reference) <= 0.5L * ulp + relative * scale;
}

inline std::vector<double> RandomSignal(int32_t count, std::mt19937& rng)
{
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    std::vector<double> signal(count);
    for (double& v : signal)
        v = u(rng); // float values, so float and double kernels see the same input
    return signal;
}

// Lets the chain run merged pairs, as an owner does at set-up.
inline void AllowMerging(std::vector<BiquadRecord>& chain)
{
    PreparePairMerging(chain.data(), int32_t(chain.size()));
}

inline void ReleaseAll(std::vector<BiquadRecord>& chain)
{
    for (BiquadRecord& f : chain)
        f.ReleaseCascadeBlock();
}

} // namespace iirtest
