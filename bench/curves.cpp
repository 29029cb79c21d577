// One segment of each curve-shape family over 512 points, per build: the ramp and input
// forms of the float evaluators and their double twins.
#include "core/system/ProcessorLevel.h"
#include "kernels/curves/CurveShapes.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <string>
#include <vector>

namespace
{
// Registers benchmarks at program start instead of through the BENCHMARK macro, since the set
// depends on the processor. Families pairs each shape's coefficients with its kernels; Register
// picks the builds this machine can run and creates a benchmark for each form, family and build.
// The benchmark bodies keep raw pointers to the coefficients, so the family table has to outlive
// Register. All forms evaluate the same kPoints positions from 0 up to, but not including, 1,
// which keeps their times comparable.
constexpr int32_t kPoints = 512;

// ramp and rampDouble are either both set or both null; null means the shape has no ramp form and
// gets only the input benchmarks. input and inputDouble must be set, as Register dereferences them
// without a test.
struct Family
{
    const char* name;
    // Coefficients in the order that this family's kernels read them. The float kernels take them
    // as doubles too, so one block serves all four forms.
    std::vector<double> block;
    CurveRampKernel* ramp;
    CurveInputKernel* input;
    CurveRampKernelDouble* rampDouble;
    CurveInputKernelDouble* inputDouble;
};

std::vector<Family> Families()
{
    const double e = std::exp(1.2), pi = 3.141592653589793;
    const std::vector<double> quartic = {0.0, 0.3, -0.2, 0.1, 0.5, 0.25};
    const std::vector<double> power = {0.0, 1.0, 0.2, 0.9, e, 1 / e};
    // A split block is two whole coefficient sets followed by one more value: 6 + 6 + 1 = 13
    // doubles, with 0.5 at index 12. The order of insert and push_back fixes that layout.
    std::vector<double> splitQuartic = quartic, splitPower = power;
    splitQuartic.insert(splitQuartic.end(), quartic.begin(), quartic.end());
    splitQuartic.push_back(0.5);
    splitPower.insert(splitPower.end(), power.begin(), power.end());
    splitPower.push_back(0.5);
    return {
        {"Linear",
         {1, -0.375, 0.75},
         &EvaluateLinearRamp,
         &EvaluateLinear,
         &EvaluateLinearRampDouble,
         &EvaluateLinearDouble},
        {"Quadratic",
         {0.15, 0.1, 0.25},
         &EvaluateQuadraticRamp,
         &EvaluateQuadratic,
         &EvaluateQuadraticRampDouble,
         &EvaluateQuadraticDouble},
        {"QuadraticBezier",
         {0.6, 0.4, 0.0, 0.0, 0.0, 0.8 / 0.6, 0.64, -0.6, -1 / 0.6},
         &EvaluateQuadraticBezierRamp,
         &EvaluateQuadraticBezier,
         &EvaluateQuadraticBezierRampDouble,
         &EvaluateQuadraticBezierDouble},
        {"Cubic",
         {0.3, -0.7, 0.4, 0.1},
         &EvaluateCubicRamp,
         &EvaluateCubic,
         &EvaluateCubicRampDouble,
         &EvaluateCubicDouble},
        {"Quartic", quartic, &EvaluateQuarticRamp, &EvaluateQuartic, &EvaluateQuarticRampDouble,
         &EvaluateQuarticDouble},
        {"SplitQuartic", splitQuartic, nullptr, &EvaluateSplitQuartic, nullptr, &EvaluateSplitQuarticDouble},
        {"PowerCurve", power, &EvaluatePowerCurveRamp, &EvaluatePowerCurve, &EvaluatePowerCurveRampDouble,
         &EvaluatePowerCurveDouble},
        {"SplitPowerCurve", splitPower, nullptr, &EvaluateSplitPowerCurve, nullptr,
         &EvaluateSplitPowerCurveDouble},
        {"Stair",
         {1, 0, 0.1, 0.25, 4, 0.25},
         &EvaluateStairRamp,
         &EvaluateStair,
         &EvaluateStairRampDouble,
         &EvaluateStairDouble},
        {"Pulse",
         {1, 0, 0.3, 0.8, 0.125, 8},
         &EvaluatePulseRamp,
         &EvaluatePulse,
         &EvaluatePulseRampDouble,
         &EvaluatePulseDouble},
        {"Sawtooth",
         {1, 0, 0.1, 0.9, 4},
         &EvaluateSawtoothRamp,
         &EvaluateSawtooth,
         &EvaluateSawtoothRampDouble,
         &EvaluateSawtoothDouble},
        {"Triangle",
         {1, 0, 0.1, 0.9, 0, 3.5},
         &EvaluateTriangleRamp,
         &EvaluateTriangle,
         &EvaluateTriangleRampDouble,
         &EvaluateTriangleDouble},
        {"Sine",
         {1, 0, 0.5, 0.4, 0, 5 * pi},
         &EvaluateSineRamp,
         &EvaluateSine,
         &EvaluateSineRampDouble,
         &EvaluateSineDouble},
    };
}

// Any build other than SSE2 and AVX2 is named AVX512, so a new KernelBuild value needs its own
// case here.
const char* BuildName(KernelBuild build)
{
    return build == KernelBuild::SSE2 ? "SSE2" : build == KernelBuild::AVX2 ? "AVX2" : "AVX512";
}

void Register()
{
    // Static because the registered lambdas hold pointers into these blocks and run long after
    // Register has returned. The table must not change afterwards either, which const ensures.
    static const std::vector<Family> families = Families();
    const int32_t level = ComputeProcessorLevel(HostProcessorIdentification());
    std::vector<KernelBuild> builds = {KernelBuild::SSE2};
    // Levels add up: below 8 only SSE2 is registered, 8 adds AVX2, and 9 adds AVX512 on top of
    // both. Registering a build above the processor's level would end in an illegal instruction
    // when it runs.
    if (level >= 8)
        builds.push_back(KernelBuild::AVX2);
    if (level >= 9)
        builds.push_back(KernelBuild::AVX512);
    // 1/512 = 0.001953125 is exact in binary, so point i lies at exactly i/512 and the last one at
    // 511/512 = 0.998046875.
    const double step = 1.0 / kPoints;
    for (const Family& f : families)
        for (KernelBuild build : builds)
        {
            // Gives names such as Ramp/Cubic/AVX2, so a benchmark filter can select by form,
            // family or build.
            const std::string suffix = std::string(f.name) + "/" + BuildName(build);
            const double* k = f.block.data();
            if (f.ramp)
            {
                // The kernel for this build is looked up once here and captured by value, so the
                // timed loop contains no selection.
                auto ramp = f.ramp->Build(build);
                benchmark::RegisterBenchmark(("Ramp/" + suffix).c_str(),
                                             [ramp, k, step](benchmark::State& state) {
                                                 // Allocated ahead of the loop, so neither the
                                                 // allocation nor the zero fill is timed.
                                                 std::vector<float> out(kPoints);
                                                 for (auto _ : state)
                                                 {
                                                     ramp(k, out.data(), 0.0, step, kPoints);
                                                     benchmark::DoNotOptimize(out.data());
                                                 }
                                                 // Items are points, so the reported rate is points
                                                 // per second and can be compared across forms and
                                                 // builds.
                                                 state.SetItemsProcessed(state.iterations() * kPoints);
                                             });
                // Guarded only by the test of f.ramp, which relies on the two ramp pointers being
                // set together.
                auto rampDouble = f.rampDouble->Build(build);
                benchmark::RegisterBenchmark(("RampDouble/" + suffix).c_str(),
                                             [rampDouble, k, step](benchmark::State& state) {
                                                 std::vector<double> out(kPoints);
                                                 for (auto _ : state)
                                                 {
                                                     rampDouble(k, out.data(), 0.0, step, kPoints);
                                                     benchmark::DoNotOptimize(out.data());
                                                 }
                                                 state.SetItemsProcessed(state.iterations() * kPoints);
                                             });
            }
            auto input = f.input->Build(build);
            benchmark::RegisterBenchmark(("Input/" + suffix).c_str(), [input, k](benchmark::State& state) {
                std::vector<float> in(kPoints), out(kPoints);
                // The same positions as the ramp form computes from its step, for example 128/512
                // = 0.25 at i = 128. Float holds each of them exactly, so the float and double
                // kernels see equal inputs.
                for (int32_t i = 0; i < kPoints; ++i)
                    in[i] = float(i) / kPoints;
                for (auto _ : state)
                {
                    input(k, out.data(), in.data(), kPoints);
                    // Makes the output count as used; otherwise the compiler could drop work whose
                    // result nobody reads.
                    benchmark::DoNotOptimize(out.data());
                }
                state.SetItemsProcessed(state.iterations() * kPoints);
            });
            auto inputDouble = f.inputDouble->Build(build);
            benchmark::RegisterBenchmark(("InputDouble/" + suffix).c_str(),
                                         [inputDouble, k](benchmark::State& state) {
                                             std::vector<double> in(kPoints), out(kPoints);
                                             // Filled outside the timed loop, so the input form is
                                             // charged for reading its positions but not for
                                             // making them.
                                             for (int32_t i = 0; i < kPoints; ++i)
                                                 in[i] = double(i) / kPoints;
                                             for (auto _ : state)
                                             {
                                                 inputDouble(k, out.data(), in.data(), kPoints);
                                                 benchmark::DoNotOptimize(out.data());
                                             }
                                             state.SetItemsProcessed(state.iterations() * kPoints);
                                         });
        }
}

// The comma operator runs Register for its effect and yields 0 as the value. Being a
// namespace-scope initializer, it runs during static initialization, so the benchmarks are
// normally registered before main starts to select and run them.
const int kRegistered = (Register(), 0);
} // namespace
