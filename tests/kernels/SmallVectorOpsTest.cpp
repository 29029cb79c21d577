/*
 * Checks small float-array kernels build by build against reference values worked out in double. A
 * table pairs a kernel call with its formula, and one parameterised test walks that table, running
 * the baseline build before the build under test so that bit patterns can be compared. Inputs come
 * from a generator whose seed does not depend on the build, and they are copied before the kernel
 * runs because many runs overwrite their own input. The remaining tests cover what the table
 * cannot express: peaks, ramps, sums over several channels, interleaved data, strides, and special
 * values such as NaN and signed zero.
 */
#include "KernelTestSupport.h"

#include "kernels/KernelSlotNumbers.h"
#include "kernels/small/SmallVectorOps.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>

namespace
{

using kerneltest::BuildName;
using kerneltest::Counts;
using kerneltest::Guarded;

// Expected value of one output element from a reference in double, with the magnitude of the
// terms it sums (the scale of its rounding error).
struct Expect
{
    // A scale of 0 demands practically the exact value, since Close then allows just 1e-37 of
    // difference.
    double value;
    double scale;
};

// The roles are loose: some rows accumulate into buffer 1, and MixIntoPerSample reads buffer 3 as
// a second gain array.
constexpr int kBuffers = 5; // 0 x, 1 y, 2 w (inputs), 3 and 4 outputs

struct ElementCase
{
    const char* name;
    // The order matters: outputs[o] is compared with e[o], and outputs[0] is the one redirected in
    // the in-place run.
    std::vector<int> outputs; // buffers written (read first when the kernel accumulates)
    // With -1 the in-place run is skipped for the row.
    int alias;                // in the in-place run the first output is this buffer (-1: none)
    // When false, the builds are held to the tolerance of Close but not to each other's bits.
    bool identical;           // bit-identical in every build
    // Entries of p are indexed by buffer number. In the in-place run two of them hold the same
    // address.
    std::function<void(KernelBuild, float* const* p, int32_t n)> run;
    // Works on one element: v[b] is what buffer b held before the run, and the row must fill one
    // entry of e per output, at most two.
    std::function<void(const double* v, Expect* e)> reference;
};

double Abs(double x)
{
    return std::fabs(x);
}

// The lambdas capture the constants by value, so the rows stay valid after this function returns
// its vector.
std::vector<ElementCase> ElementCases()
{
    const float c = 0.3f, k = 1.75f, lo = -0.5f, hi = 0.4f;
    // Widening the floats gives the reference the same constants the kernels receive. Writing 0.3
    // in double instead would add an error of about 1.2e-8 that no kernel made.
    const double cd = c, kd = k;
    return {
        {"NegateInPlace",
         {3},
         0,
         true,
         [](KernelBuild b, float* const* p, int32_t n) { NegateInPlace.Build(b)(p[3], n); },
         [](const double* v, Expect* e) {
             // The kernel takes one array, so the in-place run is the same call on buffer 0, with
             // v[3] equal to v[0].
             e[0] = {-v[3], Abs(v[3])};
         }},
        {"FractionalPart",
         {3},
         0,
         true,
         [](KernelBuild b, float* const* p, int32_t n) { FractionalPart.Build(b)(p[3], p[0], n); },
         [](const double* v, Expect* e) {
             // The scale is 1 because the result lies between 0 and 1 however large the input is.
             // That also admits a tiny negative input, whose fraction rounds up to 1.
             e[0] = {v[0] - std::floor(v[0]), 1.0};
         }},
        {"SubtractFromConstant",
         {3},
         0,
         true,
         [=](KernelBuild b, float* const* p, int32_t n) { SubtractFromConstant.Build(b)(p[3], p[0], n, c); },
         [=](const double* v, Expect* e) {
             e[0] = {cd - v[0], Abs(cd) + Abs(v[0])};
         }},
        {"ClampBlock",
         {3},
         0,
         true,
         [=](KernelBuild b, float* const* p, int32_t n) { ClampBlock.Build(b)(p[3], p[0], n, lo, hi); },
         [=](const double* v, Expect* e) {
             // Clamping picks one of three existing floats and rounds nothing, hence scale 0 and
             // in effect an exact match.
             e[0] = {std::max(std::min(v[0], double(hi)), double(lo)), 0.0};
         }},
        {"AddScaled",
         {1},
         0,
         false,
         [=](KernelBuild b, float* const* p, int32_t n) { AddScaled.Build(b)(p[1], p[0], n, c); },
         [=](const double* v, Expect* e) {
             // In place, x and the accumulator are one array, so v[1] equals v[0] and the result
             // is x + 0.3x.
             e[0] = {v[0] * cd + v[1], Abs(v[0] * cd) + Abs(v[1])};
         }},
        {"OffsetScale",
         {3},
         0,
         true,
         [=](KernelBuild b, float* const* p, int32_t n) { OffsetScale.Build(b)(p[3], p[0], n, c, k); },
         [=](const double* v, Expect* e) {
             e[0] = {(v[0] + cd) * kd, (Abs(v[0]) + Abs(cd)) * kd};
         }},
        {"OffsetScaleClamp",
         {3},
         0,
         true,
         [=](KernelBuild b, float* const* p, int32_t n) {
             OffsetScaleClamp.Build(b)(p[3], p[0], n, c, k, lo, hi);
         },
         [=](const double* v, Expect* e) {
             // The scale is taken before the clamp, because the rounding error arises in the sum
             // and the product and can survive the clamp.
             e[0] = {std::max(std::min((v[0] + cd) * kd, double(hi)), double(lo)),
                     (Abs(v[0]) + Abs(cd)) * kd};
         }},
        {"ScaleOffset",
         {3},
         0,
         false,
         [=](KernelBuild b, float* const* p, int32_t n) { ScaleOffset.Build(b)(p[3], p[0], n, k, c); },
         [=](const double* v, Expect* e) {
             e[0] = {v[0] * kd + cd, Abs(v[0] * kd) + Abs(cd)};
         }},
        {"ScaleToTwo",
         {3, 4},
         0,
         true,
         [=](KernelBuild b, float* const* p, int32_t n) { ScaleToTwo.Build(b)(p[3], p[4], p[0], n, k); },
         [=](const double* v, Expect* e) {
             // In place, the first output is x itself, so the second output is right only if x is
             // read before the first store reaches it.
             e[0] = e[1] = {v[0] * kd, Abs(v[0] * kd)};
         }},
        {"AddScaledToTwo",
         {3, 4},
         -1,
         true,
         [=](KernelBuild b, float* const* p, int32_t n) { AddScaledToTwo.Build(b)(p[3], p[4], p[0], n, k); },
         [=](const double* v, Expect* e) {
             // Each output adds to its own earlier contents, and v[3] and v[4] start from
             // different random fills, so a kernel that wrote one sum to both would fail.
             e[0] = {v[3] + v[0] * kd, Abs(v[3]) + Abs(v[0] * kd)};
             e[1] = {v[4] + v[0] * kd, Abs(v[4]) + Abs(v[0] * kd)};
         }},
        {"MultiplyToTwo",
         {3, 4},
         0,
         true,
         [](KernelBuild b, float* const* p, int32_t n) { MultiplyToTwo.Build(b)(p[3], p[4], p[0], p[1], n); },
         [](const double* v, Expect* e) {
             // As with ScaleToTwo, the in-place run replaces x with the product while the second
             // output still needs the old x.
             e[0] = e[1] = {v[0] * v[1], Abs(v[0] * v[1])};
         }},
        {"AddProductToTwo",
         {3, 4},
         -1,
         true,
         [](KernelBuild b, float* const* p, int32_t n) {
             AddProductToTwo.Build(b)(p[3], p[4], p[0], p[1], n);
         },
         [](const double* v, Expect* e) {
             e[0] = {v[3] + v[0] * v[1], Abs(v[3]) + Abs(v[0] * v[1])};
             e[1] = {v[4] + v[0] * v[1], Abs(v[4]) + Abs(v[0] * v[1])};
         }},
        {"MultiplyScaled",
         {3},
         0,
         true,
         [=](KernelBuild b, float* const* p, int32_t n) { MultiplyScaled.Build(b)(p[3], p[0], p[1], n, k); },
         [=](const double* v, Expect* e) {
             e[0] = {v[0] * kd * v[1], Abs(v[0] * kd * v[1])};
         }},
        {"AddMultiplyScaled",
         {3},
         0,
         false,
         [=](KernelBuild b, float* const* p, int32_t n) {
             AddMultiplyScaled.Build(b)(p[3], p[0], p[1], n, k);
         },
         [=](const double* v, Expect* e) {
             // In place the accumulator is x, so the expected value becomes x * 1.75 * y + x.
             e[0] = {v[0] * kd * v[1] + v[3], Abs(v[0] * kd * v[1]) + Abs(v[3])};
         }},
        {"MixTwo",
         {3},
         1,
         false,
         [=](KernelBuild b, float* const* p, int32_t n) { MixTwo.Build(b)(p[3], p[0], p[1], n, k, c); },
         [=](const double* v, Expect* e) {
             // The in-place run puts the output over the second input, buffer 1, rather than the
             // first.
             e[0] = {v[0] * kd + v[1] * cd, Abs(v[0] * kd) + Abs(v[1] * cd)};
         }},
        {"MixInto",
         {1},
         -1,
         false,
         [=](KernelBuild b, float* const* p, int32_t n) { MixInto.Build(b)(p[1], p[0], n, c, k); },
         [=](const double* v, Expect* e) {
             // The first gain belongs to the destination and the second to the source: a
             // destination of 2 and a source of 4 give 2 * 0.3 + 4 * 1.75 = 7.6. Swapping the two
             // gains changes the result.
             e[0] = {v[1] * cd + v[0] * kd, Abs(v[1] * cd) + Abs(v[0] * kd)};
         }},
        {"MixIntoUnfused",
         {1},
         -1,
         true,
         [=](KernelBuild b, float* const* p, int32_t n) { MixIntoUnfused.Build(b)(p[1], p[0], n, c, k); },
         [=](const double* v, Expect* e) {
             // Same formula as MixInto, but this row also requires equal bits in the builds
             // compared.
             e[0] = {v[1] * cd + v[0] * kd, Abs(v[1] * cd) + Abs(v[0] * kd)};
         }},
        {"MixIntoPerSample",
         {1},
         -1,
         false,
         [](KernelBuild b, float* const* p, int32_t n) {
             // Buffer 2 holds the destination's gains and buffer 3 the source's. Here buffer 3 is
             // an input and is not written.
             MixIntoPerSample.Build(b)(p[1], p[0], n, p[2], p[3]);
         },
         [](const double* v, Expect* e) {
             e[0] = {v[1] * v[2] + v[0] * v[3], Abs(v[1] * v[2]) + Abs(v[0] * v[3])};
         }},
        {"InterpolatePerSample",
         {3},
         0,
         false,
         [](KernelBuild b, float* const* p, int32_t n) {
             InterpolatePerSample.Build(b)(p[3], p[0], p[1], n, p[2]);
         },
         [](const double* v, Expect* e) {
             // The difference may cancel, so the scale adds the magnitudes instead. With v[0]=2,
             // v[1]=6 and weight 0.25 the value is 4 * 0.25 + 2 = 3 and the scale 8 * 0.25 + 2 =
             // 4.
             e[0] = {(v[1] - v[0]) * v[2] + v[0], (Abs(v[1]) + Abs(v[0])) * Abs(v[2]) + Abs(v[0])};
         }},
        {"FourthPower",
         {3},
         0,
         true,
         [](KernelBuild b, float* const* p, int32_t n) { FourthPower.Build(b)(p[3], p[0], n); },
         [](const double* v, Expect* e) {
             // An even power is never negative, so the value serves as its own scale.
             e[0] = {std::pow(v[0], 4.0), std::pow(v[0], 4.0)};
         }},
        {"AddBlock",
         {1},
         0,
         true,
         [](KernelBuild b, float* const* p, int32_t n) { AddBlock.Build(b)(p[1], p[0], n); },
         [](const double* v, Expect* e) {
             e[0] = {v[1] + v[0], Abs(v[1]) + Abs(v[0])};
         }},
        {"HalfSumDifference",
         {3, 4},
         0,
         true,
         [](KernelBuild b, float* const* p, int32_t n) {
             HalfSumDifference.Build(b)(p[3], p[4], p[0], p[1], n);
         },
         [](const double* v, Expect* e) {
             // The scale leaves out the factor 0.5, which makes the bound twice as wide as the
             // halved terms need. In place, the sum lands on v[0], which the difference still has
             // to read in its old form.
             e[0] = {(v[0] + v[1]) * 0.5, Abs(v[0]) + Abs(v[1])};
             e[1] = {(v[0] - v[1]) * 0.5, Abs(v[0]) + Abs(v[1])};
         }},
        {"SumDifference",
         {3, 4},
         0,
         true,
         [](KernelBuild b, float* const* p, int32_t n) { SumDifference.Build(b)(p[3], p[4], p[0], p[1], n); },
         [](const double* v, Expect* e) {
             e[0] = {v[0] + v[1], Abs(v[0]) + Abs(v[1])};
             e[1] = {v[0] - v[1], Abs(v[0]) + Abs(v[1])};
         }},
    };
}

// Float rounding bound: a few roundings, each at most half an ulp of the terms' magnitude.
bool Close(float got, const Expect& e)
{
    // Scaling by 2^-24 gives half an ulp relative to a float's leading bit, and the factor 4
    // allows for a few such roundings: scale 1 gives about 2.4e-7. The added 1e-37 keeps the bound
    // above zero when the terms vanish.
    const double tolerance = 4.0 * std::ldexp(e.scale, -24) + 1e-37;
    // A NaN from the kernel fails here, because a comparison with NaN is false.
    return std::fabs(double(got) - e.value) <= tolerance;
}

} // namespace

// The literal numbers pin three slots, so renumbering one of them fails here. The first check
// instead follows whatever the named constant holds.
TEST(SmallVectorOps, SlotsCarryTheirNumbers)
{
    EXPECT_EQ(AnyAbsAtLeast.number, kernel_slot::AnyAbsAtLeast);
    EXPECT_EQ(AddScaled.number, 44);
    EXPECT_EQ(SumDifference.number, 66);
    EXPECT_EQ(DecimateStride.number, 41);
}

// Every element-wise kernel in every build against its formula in double, over the count
// table, with misaligned arrays, separate and in place; guards untouched; the kernels the
// builds share exactly give the same bits in every build.
KERNEL_BUILD_TEST_SUITE(SmallVectorOpsBuilds);

TEST_P(SmallVectorOpsBuilds, ElementWiseKernelsMatchTheirFormulas)
{
    for (const ElementCase& kase : ElementCases())
    {
        for (int inPlace = 0; inPlace < 2; ++inPlace)
        {
            // Rows with alias -1 are run with separate arrays only.
            if (inPlace && kase.alias < 0)
                continue;
            for (int32_t count : Counts())
            {
                // Holds the baseline's outputs for one count and mode. It is declared outside the
                // build loop so that the later build can be compared with it.
                std::vector<std::vector<float>> firstBuild;
                for (KernelBuild build : kerneltest::BaselineThen(GetParam()))
                {
                    // The seed depends on the count alone, so the builds see identical inputs;
                    // otherwise the bit comparison below would compare unrelated data. The cast
                    // makes a negative count wrap as unsigned arithmetic.
                    std::mt19937 rng(uint32_t(count) * 7 + 1);
                    std::vector<Guarded<float>> buffers;
                    for (int b = 0; b < kBuffers; ++b)
                    {
                        // The second argument runs from 1 to 5, so the buffers do not all share
                        // one offset.
                        buffers.emplace_back(count, 1 + b);
                        buffers.back().FillRandom(rng);
                    }
                    const int out0 = kase.outputs[0];
                    // The copy is taken before the run because the kernel may overwrite its
                    // inputs. Widening a float to double loses nothing.
                    std::vector<std::vector<double>> before(kBuffers);
                    for (int b = 0; b < kBuffers; ++b)
                        for (int32_t i = 0; i < buffers[b].size(); ++i)
                            before[b].push_back(buffers[b][i]);
                    float* p[kBuffers];
                    for (int b = 0; b < kBuffers; ++b)
                        p[b] = buffers[b].data();
                    if (inPlace)
                    {
                        // Redirecting the pointer makes the kernel write over its input. The
                        // snapshot must follow, since accumulating rows read the output first and
                        // would otherwise be checked against random values the kernel never saw.
                        p[out0] = p[kase.alias];
                        before[out0] = before[kase.alias];
                    }
                    kase.run(build, p, count);

                    std::vector<std::vector<float>> results;
                    for (size_t o = 0; o < kase.outputs.size(); ++o)
                    {
                        // Results are read through p and not through buffers, so the in-place run
                        // picks up the aliased array. The count is floored at 0 to keep the end
                        // pointer from falling before the start.
                        const int b = kase.outputs[o];
                        results.emplace_back(p[b], p[b] + (count > 0 ? count : 0));
                    }
                    for (int32_t i = 0; i < count; ++i)
                    {
                        // Gathers element i from the five snapshots, so the reference works on old
                        // values even where the run has replaced them.
                        double v[kBuffers];
                        for (int b = 0; b < kBuffers; ++b)
                            v[b] = before[b][i];
                        Expect e[2];
                        kase.reference(v, e);
                        for (size_t o = 0; o < results.size(); ++o)
                            ASSERT_TRUE(Close(results[o][i], e[o]))
                                << kase.name << " " << BuildName(build) << " n=" << count << " i=" << i
                                << " in place=" << inPlace << " got " << results[o][i] << " want "
                                << e[o].value;
                    }
                    // Input buffers are checked as well as outputs, and this also happens for
                    // counts of 0 or less, where the loop above does nothing.
                    for (int b = 0; b < kBuffers; ++b)
                        ASSERT_TRUE(buffers[b].GuardsIntact())
                            << kase.name << " " << BuildName(build) << " n=" << count;
                    // The test is on the number of outputs, not of elements: after the baseline
                    // run the list has at least one entry, even if that entry is empty, so a count
                    // of 0 is not mistaken for a first run.
                    if (firstBuild.empty())
                        firstBuild = results;
                    else if (kase.identical)
                    {
                        // Empty results (count <= 0) have no data to compare.
                        for (size_t o = 0; count > 0 && o < results.size(); ++o)
                            ASSERT_EQ(0, std::memcmp(results[o].data(), firstBuild[o].data(),
                                                     results[o].size() * 4))
                                << kase.name << " differs from SSE2 in " << BuildName(build)
                                << " n=" << count;
                    }
                }
            }
        }
    }
}

// The peak is exact: the largest magnitude wherever it sits (vector body or tail), NaNs skipped,
// the starting peak kept when nothing beats it.
TEST_P(SmallVectorOpsBuilds, PeakAbsFindsTheLargestMagnitude)
{
    const KernelBuild build = GetParam();
    SCOPED_TRACE(BuildName(build));
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (int32_t count = 0; count <= 70; ++count)
    {
        // The extra element keeps x.data() + 1 a valid pointer when the count is 0.
        std::vector<float> x(size_t(count) + 1);
        // Background magnitudes stay at or below 0.006, far under the 0.5 and 2.5 used below, with
        // a NaN at each index that leaves 3 when divided by 5. Index 9 gives -0.002.
        for (int32_t i = 0; i < count; ++i)
            x[size_t(i)] = i % 5 == 3 ? nan : 0.001f * float(i % 7) * (i % 2 ? -1.0f : 1.0f);
        // Starting one element in shifts the data against vector boundaries. Counts 0 and 1 both
        // become an empty call, which must return the starting peak.
        EXPECT_EQ(PeakAbs.Build(build)(x.data() + 1, count - 1 > 0 ? count - 1 : 0, 0.5f), 0.5f);
        for (int32_t at = 0; at < count; ++at)
        {
            std::vector<float> y = x;
            // The planted value is negative, so the sign has to be dropped to get 2.5. It moves
            // through each position, and NaNs placed after it must not wipe out a peak already
            // found.
            y[size_t(at)] = -2.5f;
            EXPECT_EQ(PeakAbs.Build(build)(y.data(), count, 0.0f), 2.5f) << count << " at " << at;
        }
    }
    const float nans[2] = {nan, nan};
    EXPECT_EQ(PeakAbs.Build(build)(nans, 2, 0.25f), 0.25f);
}

// Each channel's peak is exactly PeakAbs of that channel, whatever the channel count and length
// (vector body, single vectors, tail), with NaNs and negative samples; a null channel reads 0.
TEST_P(SmallVectorOpsBuilds, PeakAbsChannelsMatchesPeakAbsPerChannel)
{
    const KernelBuild build = GetParam();
    SCOPED_TRACE(BuildName(build));
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (const int32_t count : {0, 1, 7, 8, 31, 32, 33, 64, 100, 512})
        for (const int32_t channelCount : {1, 2, 3, 4, 8})
        {
            std::vector<std::vector<float>> data(static_cast<size_t>(channelCount),
                                                 std::vector<float>(static_cast<size_t>(count)));
            std::vector<const float*> channels;
            for (int32_t c = 0; c < channelCount; ++c)
            {
                std::vector<float>& x = data[size_t(c)];
                // Background magnitudes reach at most 0.16, with NaNs scattered among them.
                // Channel c then gets -(1 + c) at one position, so the peaks differ between
                // channels and a mix-up shows: with 33 samples, channel 3 holds -4 at index 116 %
                // 33 = 17.
                for (int32_t i = 0; i < count; ++i)
                    x[size_t(i)] = (i * 7 + c * 3) % 11 == 5
                                       ? nan
                                       : 0.01f * float((i * 13 + c * 5) % 17) * (i % 3 ? -1.0f : 1.0f);
                // Each channel's own largest magnitude, negative, somewhere different.
                if (count > 0)
                    x[size_t((c * 37 + 5) % count)] = -(1.0f + float(c));
                channels.push_back(x.data());
            }
            // The order matters: the pass with a null overwrites a pointer in the shared list and
            // does not put it back.
            for (const bool withNull : {false, true})
            {
                // With a single channel, index 1 / 2 = 0 makes the whole list null, and the
                // returned peak must then be 0.
                if (withNull)
                    channels[size_t(channelCount / 2)] = nullptr;
                // A peak cannot be negative, so an entry still at -1 reveals a channel the kernel
                // did not write, including a null one.
                std::vector<float> peaks(size_t(channelCount), -1.0f);
                const float largest =
                    PeakAbsChannels.Build(build)(channels.data(), channelCount, count, peaks.data());
                float expectedLargest = 0.0f;
                for (int32_t c = 0; c < channelCount; ++c)
                {
                    const float* x = channels[size_t(c)];
                    // The reference is PeakAbs of the same build, started at 0, so an empty
                    // channel is expected to read 0 too.
                    const float expected = x ? PeakAbs.Build(build)(x, count, 0.0f) : 0.0f;
                    EXPECT_EQ(peaks[size_t(c)], expected) << "count " << count << " channel " << c << " of "
                                                          << channelCount << " null " << withNull;
                    expectedLargest = std::max(expectedLargest, expected);
                }
                // The return value is the largest of the channel peaks, so callers need no second
                // pass over the array.
                EXPECT_EQ(largest, expectedLargest) << "count " << count << " channels " << channelCount;
            }
        }
}

TEST_P(SmallVectorOpsBuilds, EdgeValues)
{
    const KernelBuild build = GetParam();
    SCOPED_TRACE(BuildName(build));
    // Negation must flip the sign bit, of a NaN too. Computing 0 - x would turn +0 into +0 and
    // fail the first check.
    float x[3] = {0.0f, -0.0f, std::numeric_limits<float>::quiet_NaN()};
    NegateInPlace.Build(build)(x, 3);
    EXPECT_TRUE(std::signbit(x[0]));
    EXPECT_FALSE(std::signbit(x[1]));
    EXPECT_TRUE(std::signbit(x[2]) && std::isnan(x[2]));

    // The fraction is x - floor(x), so -0.25 gives 0.75. For -1e-10 the exact result lies just
    // below 1 and rounds to 1.0f, so callers must accept 1 as a possible result.
    float f[4] = {-0.25f, -1e-10f, 2.75f, -3.0f};
    FractionalPart.Build(build)(f, f, 4);
    EXPECT_EQ(f[0], 0.75f);
    EXPECT_EQ(f[1], 1.0f);
    EXPECT_EQ(f[2], 0.75f);
    EXPECT_EQ(f[3], 0.0f);

    float clamp[3] = {3.0f, -3.0f, 0.5f};
    ClampBlock.Build(build)(clamp, clamp, 3, -1.0f, 1.0f);
    EXPECT_EQ(clamp[0], 1.0f);
    EXPECT_EQ(clamp[1], -1.0f);
    EXPECT_EQ(clamp[2], 0.5f);
    // With the limits crossed the lower one wins: min(0.5, 1) = 0.5, then max(0.5, 2) = 2. Twenty
    // elements are enough to fill whole vectors of four or eight floats.
    std::vector<float> crossed(20, 0.5f);
    ClampBlock.Build(build)(crossed.data(), crossed.data(), 20, 2.0f, 1.0f);
    for (float v : crossed)
        EXPECT_EQ(v, 2.0f);
    // What a NaN becomes depends on the build: SSE2 must give the upper limit, and the others may
    // give that or keep the NaN. The lower limit is not accepted from any of them.
    float nan = std::numeric_limits<float>::quiet_NaN();
    ClampBlock.Build(build)(&nan, &nan, 1, -1.0f, 1.0f);
    if (build == KernelBuild::SSE2)
        EXPECT_EQ(nan, 1.0f);
    else
        EXPECT_TRUE(nan == 1.0f || std::isnan(nan));

    // NaN samples do not count as reaching the threshold, a count of 0 gives false whatever the
    // array holds, and a NaN threshold is reached by nothing.
    const float half[2] = {0.49f, std::numeric_limits<float>::quiet_NaN()};
    const float neg[3] = {0.1f, -0.5f, 9.0f};
    EXPECT_TRUE(AnyAbsAtLeast.Build(build)(neg, 3, 0.5f));
    EXPECT_FALSE(AnyAbsAtLeast.Build(build)(half, 2, 0.5f));
    EXPECT_FALSE(AnyAbsAtLeast.Build(build)(neg, 0, 0.5f));
    EXPECT_FALSE(AnyAbsAtLeast.Build(build)(neg, 3, std::numeric_limits<float>::quiet_NaN()));

    // The second operand is the conjugated one: (1 + 2i)(3 - 4i) = 11 + 2i. The count of 1 means
    // one complex number, which is two floats.
    const float c1[2] = {1.0f, 2.0f}, c2[2] = {3.0f, 4.0f};
    float product[2];
    MultiplyConjugate.Build(build)(product, c1, c2, 1);
    EXPECT_EQ(product[0], 11.0f);
    EXPECT_EQ(product[1], 2.0f);

    // Both outputs lie over the inputs: (3 + 1) / 2 = 2 and (3 - 1) / 2 = 1. Reading a after it
    // was overwritten would give (2 - 1) / 2 = 0.5 for b.
    float a[1] = {3.0f}, b[1] = {1.0f};
    HalfSumDifference.Build(build)(a, b, a, b, 1);
    EXPECT_EQ(a[0], 2.0f);
    EXPECT_EQ(b[0], 1.0f);

    const float one[1] = {1.0f}, two[1] = {2.0f}, three[1] = {3.0f};
    const float* channels[3] = {one, two, three};
    // 1 + 4 + 9 = 14, and half of that is 7. The second call finds 14 already in sum, so it also
    // shows that the output is replaced and not added to.
    float sum = 0.0f;
    SumOfSquares.Build(build)(&sum, channels, 3, 1);
    EXPECT_EQ(sum, 14.0f);
    SumOfSquaresScaled.Build(build)(&sum, channels, 3, 1, 0.5f);
    EXPECT_EQ(sum, 7.0f);
}

TEST_P(SmallVectorOpsBuilds, DeinterleavePairsSplitsEveryCount)
{
    const KernelBuild build = GetParam();
    for (int32_t count : Counts())
    {
        // The count is in input floats, not pairs, so each output holds count / 2 and an odd last
        // float is dropped: 5 inputs give 0, 2 and 1, 3. The floor at 0 covers negative counts.
        Guarded<float> x(count, 3), a(count / 2 > 0 ? count / 2 : 0, 1), b(count / 2 > 0 ? count / 2 : 0, 2);
        for (int32_t i = 0; i < x.size(); ++i)
            x[i] = float(i);
        DeinterleavePairs.Build(build)(a.data(), b.data(), x.data(), count);
        for (int32_t i = 0; i < count / 2; ++i)
        {
            ASSERT_EQ(a[i], float(2 * i));
            ASSERT_EQ(b[i], float(2 * i + 1));
        }
        ASSERT_TRUE(a.GuardsIntact() && b.GuardsIntact()) << BuildName(build) << " n=" << count;
        // In place over the input: the first half takes the even values.
        if (count > 1)
        {
            // Output i comes from positions 2i and 2i + 1, never before the place being written,
            // so a kernel that loads before it stores and moves upwards does not lose unread
            // input.
            std::vector<float> y(x.data(), x.data() + count), odd(count / 2);
            DeinterleavePairs.Build(build)(y.data(), odd.data(), y.data(), count);
            for (int32_t i = 0; i < count / 2; ++i)
                ASSERT_EQ(y[i], float(2 * i)) << BuildName(build) << " n=" << count;
        }
    }
}

// Ramps are carried in double: every value is start + i*step up to the rounding of the
// accumulation, and the returned value continues the ramp without a jump.
TEST_P(SmallVectorOpsBuilds, RampsFollowStartPlusIndexTimesStep)
{
    const KernelBuild build = GetParam();
    const double start = 0.37, step = 0.0013;
    for (int32_t count : Counts())
    {
        SCOPED_TRACE(BuildName(build) + " n=" + std::to_string(count));
        std::mt19937 rng(count + 11);
        Guarded<float> out(count, 1), x(count, 2), y(count, 3), acc(count, 4);
        x.FillRandom(rng);
        y.FillRandom(rng);
        acc.FillRandom(rng);
        // AddScaledGainRamp adds to acc, so its old contents are needed for the expected values.
        std::vector<float> accBefore(acc.data(), acc.data() + acc.size());
        // The gain is computed from the index and rounded to float once, so the reference carries
        // no error from repeated addition.
        auto gain = [&](int32_t i, double s0, double s) { return float(s0 + double(i) * s); };
        // Four float roundings at the given scale, plus a small relative allowance for the error a
        // double running sum builds up.
        auto near = [](float got, double want, double scale) {
            return std::fabs(double(got) - want) <= 4.0 * std::ldexp(scale, -24) + 1e-12 * scale;
        };

        const double next = FillRamp.Build(build)(out.data(), count, start, step);
        // The return value is the gain for the element after the last, so 100 elements from 0.37
        // would return 0.5. With nothing to do it is the start itself.
        EXPECT_NEAR(next, count > 0 ? start + count * step : start, 1e-12);
        for (int32_t i = 0; i < count; ++i)
            ASSERT_TRUE(near(out[i], start + i * step, 1.0)) << i;

        const double g = MultiplyGainRamp.Build(build)(out.data(), x.data(), count, start, step);
        EXPECT_NEAR(g, count > 0 ? start + count * step : start, 1e-12);
        for (int32_t i = 0; i < count; ++i)
            ASSERT_TRUE(near(out[i], double(x[i]) * gain(i, start, step), 1.0)) << i;

        AddScaledGainRamp.Build(build)(acc.data(), x.data(), count, start, step);
        for (int32_t i = 0; i < count; ++i)
            ASSERT_TRUE(near(acc[i], double(x[i]) * gain(i, start, step) + accBefore[i], 2.0)) << i;

        // The second ramp starts at 0.63 and falls as the first rises, so the two gains add up to
        // 1 at each index, as in a crossfade.
        MixTwoGainRamps.Build(build)(out.data(), x.data(), y.data(), count, start, step, 1.0 - start, -step);
        for (int32_t i = 0; i < count; ++i)
            ASSERT_TRUE(near(out[i],
                             double(x[i]) * gain(i, start, step) + double(y[i]) * gain(i, 1.0 - start, -step),
                             2.0))
                << i;
        ASSERT_TRUE(out.GuardsIntact() && acc.GuardsIntact());
    }
}

TEST_P(SmallVectorOpsBuilds, RampEdgeCasesAndContinuation)
{
    const KernelBuild build = GetParam();
    // The 9s show that a count of 0 writes nothing while the start is still returned. With step
    // 0.25 the values 0, 0.25, 0.5, 0.75 are exact in binary, and the return is 1.0, the next
    // value rather than the last one written.
    float out[4] = {9, 9, 9, 9};
    EXPECT_EQ(FillRamp.Build(build)(out, 0, 5.0, 1.0), 5.0);
    EXPECT_EQ(out[0], 9.0f);
    EXPECT_EQ(FillRamp.Build(build)(out, 4, 0.0, 0.25), 1.0);
    EXPECT_EQ(out[0], 0.0f);
    EXPECT_EQ(out[3], 0.75f);

    // Two blocks in a row continue the ramp: the second starts where the first stopped.
    std::vector<float> ones(300, 1.0f), first(300), second(300);
    // The first block returns about 0.5 + 137 * 0.001 = 0.637, which becomes the second block's
    // first gain. An odd length of 137 leaves a remainder after whole vectors.
    const double g = MultiplyGainRamp.Build(build)(first.data(), ones.data(), 137, 0.5, 0.001);
    MultiplyGainRamp.Build(build)(second.data(), ones.data(), 163, g, 0.001);
    for (int32_t i = 0; i < 163; ++i)
        ASSERT_NEAR(second[i], 0.5 + (137 + i) * 0.001, 1e-6) << BuildName(build);
}

// The ramp carried in double gives the plain double loop's bits in every build: constant gains
// (a negative zero start too), ramps up and down, gains that overflow the floats, and inputs
// with infinities, NaN, subnormals and the largest floats; in place and apart.
TEST_P(SmallVectorOpsBuilds, DoubleRampGivesThePlainLoopsBits)
{
    const KernelBuild build = GetParam();
    struct RampCase
    {
        double start, step;
    };
    // The zero cases differ in sign. A start of -0 with step +0 gives a gain of +0, because -0 + 0
    // is +0, while -0 with step -0 stays -0. A shortcut for constant gains that used the start
    // alone would flip the sign of the output zeros.
    const RampCase ramps[] = {{1.0, 0.0},     {0.7079457843841379, 0.0},
                              {-0.0, 0.0},    {0.25, 1.0 / 512},
                              {2.0, -0.0031}, {1e30, 1e28},
                              {-3.5, 0.0},    {1.25, -0.0},
                              {0.0, -0.0},    {-0.0, -0.0}};
    const float specials[] = {std::numeric_limits<float>::infinity(),
                              -std::numeric_limits<float>::infinity(),
                              std::numeric_limits<float>::quiet_NaN(),
                              1e-42f,
                              -0.0f,
                              std::numeric_limits<float>::max()};
    // Any two NaNs count as equal, whatever their bits. Everything else is compared bitwise, which
    // tells -0 from +0 where == would not.
    const auto same = [](float a, float b) {
        return (std::isnan(a) && std::isnan(b)) || std::memcmp(&a, &b, sizeof a) == 0;
    };
    for (const RampCase& r : ramps)
        for (int32_t count : Counts())
            for (bool inPlace : {false, true})
            {
                SCOPED_TRACE(BuildName(build) + " n=" + std::to_string(count) +
                             " start=" + std::to_string(r.start) + " step=" + std::to_string(r.step) +
                             (inPlace ? " in place" : ""));
                std::mt19937 rng(uint32_t(count + 29));
                Guarded<float> x(count, 3), out(count, 1);
                x.FillRandom(rng, -4.0, 4.0);
                // A special value lands on each fifth element, cycling through six of them: index
                // 0 is infinity, 5 negative infinity, 10 NaN. As 5 shares no factor with 4 or 8,
                // they move through the vector lanes.
                for (int32_t i = 0; i < count; i += 5)
                    x[size_t(i)] = specials[size_t(i / 5) % std::size(specials)];
                // Filled before the kernel runs, because the in-place run destroys x. The gain is
                // start + step * i for each index, not a running sum, and the product is rounded
                // to float once; the kernel must reproduce exactly that.
                std::vector<float> want(size_t(std::max(count, 0)));
                for (int32_t i = 0; i < count; ++i)
                    want[size_t(i)] = float(double(x[size_t(i)]) * (r.start + r.step * double(i)));
                float* dst = inPlace ? x.data() : out.data();
                MultiplyByDoubleRamp.Build(build)(dst, x.data(), count, r.start, r.step);
                for (int32_t i = 0; i < count; ++i)
                    ASSERT_TRUE(same(dst[i], want[size_t(i)]))
                        << i << ": " << dst[i] << " " << want[size_t(i)];
                ASSERT_TRUE(out.GuardsIntact() && x.GuardsIntact());
            }
}

// Sums of squares of one to eight channels, also in place over a channel, and with the output
// starting a few floats after a channel (then the values are those of a rising loop). Every
// build gives the baseline's bits; scale 0 writes zeros even over infinite sums.
TEST_P(SmallVectorOpsBuilds, SumOfSquaresOverChannels)
{
    const KernelBuild build = GetParam();
    for (int32_t count : Counts())
        for (int32_t m = 1; m <= 8; ++m)
            for (int mode = 0; mode < 3; ++mode) // separate, over channel 0, over the last channel
                for (float scale : {0.5f, 1.0f, 0.0f})
                {
                    SCOPED_TRACE(BuildName(build) + " n=" + std::to_string(count) + " m=" + std::to_string(m) +
                                 " mode=" + std::to_string(mode) + " scale=" + std::to_string(scale));
                    std::vector<std::vector<float>> results;
                    // The braces make m empty vectors here, not a list holding m. They are filled
                    // inside the build loop.
                    std::vector<std::vector<double>> before{size_t(m)};
                    for (KernelBuild b : kerneltest::BaselineThen(build))
                    {
                        // The seed leaves the build out, so each build starts from the same
                        // channels even though the previous run may have overwritten its own copy.
                        std::mt19937 rng(count + 3 * m + mode);
                        std::vector<Guarded<float>> ch;
                        for (int c = 0; c < m; ++c)
                        {
                            ch.emplace_back(count, c + 1);
                            ch.back().FillRandom(rng);
                        }
                        // Infinity times 0 is NaN, so a kernel that merely multiplied by the scale
                        // would fail; a scale of 0 has to store zeros. Index 1 needs a count of at
                        // least 2.
                        if (scale == 0.0f && count > 2)
                            ch[0][1] = std::numeric_limits<float>::infinity();
                        Guarded<float> out(count, 5);
                        std::vector<const float*> ptr;
                        for (int c = 0; c < m; ++c)
                        {
                            ptr.push_back(ch[size_t(c)].data());
                            // The snapshot must precede the call, as modes 1 and 2 write over a
                            // channel. Both builds store the same values here, so it does not
                            // matter which one is left at the end.
                            before[size_t(c)].assign(ch[size_t(c)].data(), ch[size_t(c)].data() + ch[size_t(c)].size());
                        }
                        // With one channel, modes 1 and 2 both write over channel 0.
                        float* dst = mode == 0 ? out.data() : mode == 1 ? ch[0].data() : ch[size_t(m - 1)].data();
                        // Scale 1 stands for the unscaled kernel, so both entry points pass
                        // through the same checks.
                        if (scale == 1.0f)
                            SumOfSquares.Build(b)(dst, ptr.data(), m, count);
                        else
                            SumOfSquaresScaled.Build(b)(dst, ptr.data(), m, count, scale);
                        results.emplace_back(dst, dst + std::max(count, 0));
                        ASSERT_TRUE(out.GuardsIntact());
                        for (auto& c : ch)
                            ASSERT_TRUE(c.GuardsIntact());
                    }
                    // The last entry belongs to the build under test and the first to the
                    // baseline, with which it is compared bit by bit below.
                    const std::vector<float>& got = results.back();
                    for (int32_t i = 0; i < count; ++i)
                    {
                        // The squares are not negative, so the sum is its own error scale. The
                        // tolerance grows with m, and it uses the unscaled sum, which is enough
                        // because no scale here exceeds 1.
                        double sum = 0.0;
                        for (int c = 0; c < m; ++c)
                            sum += before[size_t(c)][size_t(i)] * before[size_t(c)][size_t(i)];
                        if (scale == 0.0f)
                            ASSERT_EQ(got[size_t(i)], 0.0f) << i;
                        else
                            ASSERT_NEAR(got[size_t(i)], sum * scale, 4.0 * m * std::ldexp(sum, -24) + 1e-30) << i;
                    }
                    // An empty result (count <= 0) has no data to compare.
                    ASSERT_TRUE(got.empty() ||
                                std::memcmp(results.front().data(), got.data(), got.size() * 4) == 0)
                        << "differs from SSE2";
                }

    // Output three floats after the channel's start: each value squares what the rising loop
    // left there, exactly as an element-by-element loop does.
    {
        // Seventy values are written at indexes 3 to 72, so the first three and last seven floats
        // must stay as they were. Written values feed later ones: index 4 becomes 1.25 squared =
        // 1.5625, and index 7 squares that to 2.44140625. Chains that start above 1 grow to
        // infinity, which still compares equal.
        std::vector<float> data(80);
        for (size_t i = 0; i < data.size(); ++i)
            data[i] = 1.0f + float(i % 5) * 0.25f;
        std::vector<float> expected = data;
        for (int32_t i = 0; i < 70; ++i)
            expected[i + 3] = expected[i] * expected[i];
        const float* channel[1] = {data.data()};
        SumOfSquares.Build(build)(data.data() + 3, channel, 1, 70);
        for (size_t i = 0; i < data.size(); ++i)
            ASSERT_EQ(data[i], expected[i]) << BuildName(build) << " i=" << i;
    }
}

TEST_P(SmallVectorOpsBuilds, MultiplyConjugateEveryCount)
{
    const KernelBuild build = GetParam();
    for (int inPlace = 0; inPlace < 2; ++inPlace)
        for (int32_t count : Counts())
        {
            std::mt19937 rng(count + 5);
            // The count is in complex numbers stored as pairs, so the arrays need twice as many
            // floats.
            const int32_t floats = count > 0 ? 2 * count : 0;
            Guarded<float> x(floats, 1), y(floats, 2), out(floats, 3);
            x.FillRandom(rng);
            y.FillRandom(rng);
            // Both inputs are copied before the call, since the in-place run writes the product
            // over x.
            std::vector<double> xb(x.data(), x.data() + floats), yb(y.data(), y.data() + floats);
            float* dst = inPlace ? x.data() : out.data();
            MultiplyConjugate.Build(build)(dst, x.data(), y.data(), count);
            for (int32_t k = 0; k < count; ++k)
            {
                // Expands (ar + ai*i)(br - bi*i): the real part is ar*br + ai*bi and the imaginary
                // part ai*br - ar*bi.
                const double ar = xb[2 * k], ai = xb[2 * k + 1], br = yb[2 * k], bi = yb[2 * k + 1];
                // One scale covers both parts by adding all four product magnitudes, so the bound
                // does not collapse when the terms of a part cancel.
                const double scale =
                    std::fabs(ar * br) + std::fabs(ai * bi) + std::fabs(ai * br) + std::fabs(ar * bi);
                ASSERT_NEAR(dst[2 * k], ar * br + ai * bi, 4.0 * std::ldexp(scale, -24));
                ASSERT_NEAR(dst[2 * k + 1], ai * br - ar * bi, 4.0 * std::ldexp(scale, -24));
            }
            ASSERT_TRUE(x.GuardsIntact() && out.GuardsIntact()) << BuildName(build) << " n=" << count;
        }
}

TEST_P(SmallVectorOpsBuilds, DecimationPicksEveryStrideThValue)
{
    const KernelBuild build = GetParam();
    // Stride 1 is a plain copy, and 3, 5, 7 and 300 are strides that are not powers of two.
    const int32_t strides[] = {1, 2, 3, 4, 5, 7, 8, 16, 32, 64, 128, 256, 300};
    for (int32_t stride : strides)
        for (int32_t count : {-1, 0, 1, 3, 7, 8, 9, 17, 31, 64, 65, 100})
        {
            SCOPED_TRACE(BuildName(build) + " stride=" + std::to_string(stride) +
                         " n=" + std::to_string(count));
            // The source ends at the last value picked: 8 values at stride 3 need 7 * 3 + 1 = 22
            // floats, not 24.
            const int32_t inputs = count > 0 ? (count - 1) * stride + 1 : 0;
            Guarded<float> src(inputs, 2), dst(count, 1), acc(count, 3);
            for (int32_t i = 0; i < inputs; ++i)
                src[i] = float(i);
            // Starting from ones separates adding from storing: the add kernel must give the
            // picked value plus 1.
            for (int32_t i = 0; i < acc.size(); ++i)
                acc[i] = 1.0f;
            DecimateStride.Build(build)(dst.data(), src.data(), count, stride);
            DecimateStrideAdd.Build(build)(acc.data(), src.data(), count, stride);
            for (int32_t i = 0; i < count; ++i)
            {
                // Exact comparison holds because the largest index, 99 * 300 = 29700, and its
                // successor are whole numbers a float represents exactly.
                ASSERT_EQ(dst[i], float(i * stride));
                ASSERT_EQ(acc[i], float(i * stride) + 1.0f);
            }
            ASSERT_TRUE(dst.GuardsIntact() && acc.GuardsIntact() && src.GuardsIntact());
        }
}

// --- Mended faults -------------------------------------------------------------------------

KERNEL_BUILD_TEST_SUITE(SmallVectorOpsRegression);

TEST_P(SmallVectorOpsRegression, SumOfSquaresMayOverwriteAnyChannel)
{
    const KernelBuild build = GetParam();
    // With three or more channels the output used to be squared into before the channel it
    // overwrote was read (channel 1 of 1, 2, 3 gave 11 instead of 14).
    for (int32_t m : {3, 4})
        for (int32_t over = 0; over < m; ++over)
            for (int32_t count : {1, 37, 64})
            {
                SCOPED_TRACE(BuildName(build) + " m=" + std::to_string(m) + " over=" + std::to_string(over) +
                             " n=" + std::to_string(count));
                // The channels are rebuilt for both kernels, because the first call has already
                // overwritten one of them.
                for (bool scaled : {false, true})
                {
                    std::vector<std::vector<float>> ch(m, std::vector<float>(count));
                    std::vector<const float*> ptr;
                    for (int32_t c = 0; c < m; ++c)
                    {
                        // Small whole numbers keep the arithmetic exact: with four channels and i
                        // % 3 = 2 the sum is 9 + 16 + 25 + 36 = 86, halved to 43. That allows an
                        // equality check without a tolerance.
                        for (int32_t i = 0; i < count; ++i)
                            ch[c][i] = float(c + 1) + float(i % 3);
                        ptr.push_back(ch[c].data());
                    }
                    float* dst = ch[over].data();
                    if (scaled)
                        SumOfSquaresScaled.Build(build)(dst, ptr.data(), m, count, 0.5f);
                    else
                        SumOfSquares.Build(build)(dst, ptr.data(), m, count);
                    for (int32_t i = 0; i < count; ++i)
                    {
                        // The expected sum is rebuilt from the fill formula, since one of the
                        // channels now holds the output.
                        float sum = 0.0f;
                        for (int32_t c = 0; c < m; ++c)
                            sum += (float(c + 1) + float(i % 3)) * (float(c + 1) + float(i % 3));
                        ASSERT_EQ(dst[i], scaled ? sum * 0.5f : sum) << i;
                    }
                }
            }
}

TEST_P(SmallVectorOpsRegression, StrideTwoDecimationReadsOnlyItsSource)
{
    const KernelBuild build = GetParam();
    // The stride-2 vector steps used to read the float after the last value they keep: with
    // the source ending at an unreadable page that crashed.
    const size_t page = size_t(sysconf(_SC_PAGESIZE));
    // Two adjacent pages are mapped and the second then loses all access, so a read even one float
    // past the first page faults at once. Bounds checks on ordinary memory could miss such a read.
    void* map = mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(map, MAP_FAILED);
    ASSERT_EQ(mprotect(static_cast<char*>(map) + page, page, PROT_NONE), 0);
    float* pageEnd = reinterpret_cast<float*>(static_cast<char*>(map) + page);
    for (int32_t count : {1, 2, 3, 4, 7, 8, 9, 15, 16, 17, 32, 33, 64, 65, 100})
    {
        // Four values at stride 2 span 7 floats, with the last one kept at index 6. Loading it as
        // part of a pair would touch index 7.
        const int32_t inputs = 2 * (count - 1) + 1;
        // Placing the source so that its last float ends the readable page puts index inputs on
        // the forbidden one. The largest case is 199 floats, 796 bytes, which fits in a 4096-byte
        // page.
        float* src = pageEnd - inputs;
        for (int32_t i = 0; i < inputs; ++i)
            src[i] = float(i);
        // The outputs live in ordinary memory, so the page boundary limits the source alone.
        std::vector<float> dst(count), acc(count, 1.0f);
        DecimateStride.Build(build)(dst.data(), src, count, 2);
        DecimateStrideAdd.Build(build)(acc.data(), src, count, 2);
        for (int32_t i = 0; i < count; ++i)
        {
            ASSERT_EQ(dst[i], float(2 * i)) << BuildName(build) << " n=" << count;
            ASSERT_EQ(acc[i], float(2 * i) + 1.0f) << BuildName(build) << " n=" << count;
        }
    }
    // Releases both pages in one call, including the one without access.
    munmap(map, 2 * page);
}
