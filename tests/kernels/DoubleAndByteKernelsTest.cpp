/*
 * Runs small standalone kernels in their builds and compares them with formulas written out in the
 * tests. The double kernels go through a table of cases, run first in the baseline build, whose
 * result the tested build must repeat where the case asks for it. The byte scrambler carries its
 * key from call to call through a pointer, so cutting a run into pieces must not change the
 * outcome. The cubic reader takes 64-bit positions with the table index in the upper half and the
 * fraction in the lower.
 */
#include "KernelTestSupport.h"

#include "kernels/small/ByteScrambler.h"
#include "kernels/small/CubicReadAtPositions.h"
#include "kernels/small/DoubleVectorOps.h"

#include <cmath>
#include <limits>

using kerneltest::BuildName;
using kerneltest::Counts;
using kerneltest::Guarded;

// Each double kernel in every build against its formula, separate and in place, guards intact.
KERNEL_BUILD_TEST_SUITE(DoubleVectorOps);

TEST_P(DoubleVectorOps, KernelsMatchTheirFormulas)
{
    struct Case
    {
        const char* name;
        // Set where builds must return equal values. It is false for x * 1.7 + 0.3, which rounds
        // once or twice depending on whether multiplication and addition are fused.
        bool identical;
        void (*run)(KernelBuild, double* dst, const double* src, int32_t n);
        double (*reference)(double x);
    };
    const Case cases[] = {
        {"ClampDouble", true,
         [](KernelBuild b, double* d, const double* s, int32_t n) {
             ClampDouble.Build(b)(d, s, n, -0.5, 0.25);
         },
         [](double x) { return std::max(std::min(x, 0.25), -0.5); }},
        {"OffsetScaleDouble", true,
         [](KernelBuild b, double* d, const double* s, int32_t n) {
             OffsetScaleDouble.Build(b)(d, s, n, 0.3, 1.7);
         },
         [](double x) { return (x + 0.3) * 1.7; }},
        {"ScaleOffsetDouble", false,
         [](KernelBuild b, double* d, const double* s, int32_t n) {
             ScaleOffsetDouble.Build(b)(d, s, n, 1.7, 0.3);
         },
         [](double x) { return x * 1.7 + 0.3; }},
        {"CubeDouble", true,
         [](KernelBuild b, double* d, const double* s, int32_t n) { CubeDouble.Build(b)(d, s, n); },
         [](double x) { return (x * x) * x; }},
        {"FourthPowerDouble", true,
         [](KernelBuild b, double* d, const double* s, int32_t n) { FourthPowerDouble.Build(b)(d, s, n); },
         [](double x) { return (x * x) * (x * x); }},
    };
    for (const Case& c : cases)
        for (int inPlace = 0; inPlace < 2; ++inPlace)
            for (int32_t count : Counts())
            {
                std::vector<double> first;
                for (KernelBuild build : kerneltest::BaselineThen(GetParam()))
                {
                    // Seeding by count inside the build loop gives the baseline and the tested
                    // build the same input, which the comparison with first depends on.
                    std::mt19937 rng(count + 1);
                    Guarded<double> src(count, 1), dst(count, 2);
                    src.FillRandom(rng);
                    // Saved up front because an in-place run overwrites src before the reference
                    // is computed.
                    std::vector<double> before(src.data(), src.data() + src.size());
                    double* out = inPlace ? src.data() : dst.data();
                    c.run(build, out, src.data(), count);
                    for (int32_t i = 0; i < count; ++i)
                        ASSERT_NEAR(out[i], c.reference(before[i]),
                                    4e-16 * (1 + std::fabs(c.reference(before[i]))))
                            << c.name << " " << BuildName(build) << " n=" << count;
                    ASSERT_TRUE(src.GuardsIntact() && dst.GuardsIntact()) << c.name << " n=" << count;
                    std::vector<double> got(out, out + (count > 0 ? count : 0));
                    if (first.empty())
                        first = got;
                    else if (c.identical)
                    {
                        ASSERT_EQ(got, first) << c.name << " " << BuildName(build);
                    }
                }
            }
}

TEST_P(DoubleVectorOps, RampAndPairs)
{
    const KernelBuild build = GetParam();
    SCOPED_TRACE(BuildName(build));
    for (int32_t count : Counts())
    {
        Guarded<double> out(count, 1);
        const double next = FillRampDouble.Build(build)(out.data(), count, 1.0, 0.001);
        // The return value is the position after the last element, where a following ramp would
        // start; with nothing to fill it is the start.
        EXPECT_NEAR(next, count > 0 ? 1.0 + 0.001 * count : 1.0, 1e-12);
        for (int32_t i = 0; i < count; ++i)
            ASSERT_NEAR(out[i], 1.0 + 0.001 * i, 1e-12);
        ASSERT_TRUE(out.GuardsIntact());

        const int32_t values = count > 0 ? 2 * count : 0;
        Guarded<double> pairs(values, 3), normal(values, 1);
        std::mt19937 rng(count);
        pairs.FillRandom(rng);
        EXPECT_EQ(NormalizeVectors2D.Build(build)(normal.data(), pairs.data(), count), 2 * count);
        for (int32_t k = 0; k < count; ++k)
        {
            const double x = pairs[2 * k], y = pairs[2 * k + 1];
            // The floor of 1e-10 under the root caps the factor at 1e5, so a zero vector stays
            // zero instead of dividing by 0, and vectors shorter than 1e-5 come out shorter than
            // 1.
            const double f = 1.0 / std::sqrt(std::max(x * x + y * y, 1e-10));
            ASSERT_NEAR(normal[2 * k], x * f, 1e-15);
            ASSERT_NEAR(normal[2 * k + 1], y * f, 1e-15);
        }
        std::vector<double> before(pairs.data(), pairs.data() + values);
        // Runs in place: (x, y) becomes (-y, x), so a kernel must load both halves of a pair
        // before storing over them.
        EXPECT_EQ(RotateQuarterTurn2D.Build(build)(pairs.data(), pairs.data(), count), 2 * count);
        for (int32_t k = 0; k < count; ++k)
        {
            ASSERT_EQ(pairs[2 * k], -before[2 * k + 1]);
            ASSERT_EQ(pairs[2 * k + 1], before[2 * k]);
        }
        ASSERT_TRUE(pairs.GuardsIntact() && normal.GuardsIntact());
    }

    double ramp[5];
    EXPECT_EQ(FillRampDouble.Build(build)(ramp, 5, 1.0, 0.5), 3.5);
    EXPECT_EQ(ramp[4], 3.0);
    double v[6] = {3, 4, 0, 0, 1e-6, 0};
    NormalizeVectors2D.Build(build)(v, v, 3);
    // In double, 3 * (1 / 5) is 0.6000000000000001 while 3 / 5 is 0.6, so this pins multiplying by
    // the reciprocal.
    EXPECT_EQ(v[0], 0.6000000000000001);
    EXPECT_EQ(v[1], 0.8);
    EXPECT_EQ(v[2], 0.0);
    EXPECT_EQ(v[3], 0.0);
    // The squared length 1e-12 is below the floor, so the factor is 1e5 and the result 0.1.
    EXPECT_NEAR(v[4], 0.1, 1e-15);
    double r[2] = {1.0, 0.0};
    RotateQuarterTurn2D.Build(build)(r, r, 1);
    EXPECT_EQ(r[0], 0.0);
    // -0.0 compares equal to 0.0, so the sign left by negating y needs its own check.
    EXPECT_TRUE(std::signbit(r[0]));
    EXPECT_EQ(r[1], 1.0);
    double c[3] = {-2.0, 0.3, 7.0};
    // The bounds are reversed here. The upper bound is applied first and the lower one last, so
    // the lower wins: 7 becomes 1, then 2.
    ClampDouble.Build(build)(c, c, 3, 2.0, 1.0);
    EXPECT_EQ(c[0], 2.0);
    EXPECT_EQ(c[2], 2.0);
}

TEST(ByteScrambler, ChunksRoundTripAndKeySequence)
{
    std::vector<uint8_t> data(1000);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = uint8_t(i * 37 + 11);
    for (auto build : {kernel_sse2::ScrambleBytes, kernel_avx2::ScrambleBytes})
    {
        std::vector<uint8_t> whole = data, chunked = data;
        uint8_t key = kScrambleInitialKey;
        build(whole.data(), int32_t(whole.size()), &key);
        const uint8_t keyAfter = key;
        EXPECT_NE(whole, data);
        // The same run cut into chunks of odd sizes, the key carried along.
        key = kScrambleInitialKey;
        size_t at = 0;
        // The pieces sum to the 1000 bytes and begin at offsets 0, 1, 4, 504 and 511, so the key
        // is handed over at uneven places in the run.
        for (size_t chunk : {1u, 3u, 500u, 7u, 489u})
        {
            build(chunked.data() + at, int32_t(chunk), &key);
            at += chunk;
        }
        EXPECT_EQ(chunked, whole);
        EXPECT_EQ(key, keyAfter);
        // Scrambling again from the same key restores the data.
        key = kScrambleInitialKey;
        build(whole.data(), int32_t(whole.size()), &key);
        EXPECT_EQ(whole, data);
        // Zeros come out as the key sequence itself; count <= 0 changes nothing.
        std::vector<uint8_t> zeros(4, 0);
        key = 0x10;
        build(zeros.data(), 4, &key);
        uint8_t k = 0x10;
        for (uint8_t z : zeros)
        {
            EXPECT_EQ(z, k);
            // The inner cast drops the carry, so the addition wraps at 256 before the mask is
            // applied.
            k = uint8_t(uint8_t(k + kScrambleKeyAddend) ^ kScrambleKeyMask);
        }
        key = 0x33;
        build(zeros.data(), 0, &key);
        build(zeros.data(), -4, &key);
        EXPECT_EQ(key, 0x33);
    }
    // The slot binds and computes like its builds.
    std::vector<uint8_t> viaSlot = data;
    uint8_t key = kScrambleInitialKey;
    ScrambleBytes(viaSlot.data(), int32_t(viaSlot.size()), &key);
    std::vector<uint8_t> direct = data;
    uint8_t key2 = kScrambleInitialKey;
    kernel_sse2::ScrambleBytes(direct.data(), int32_t(direct.size()), &key2);
    EXPECT_EQ(viaSlot, direct);
    // A request for AVX-512 resolves to the SSE2 build, so the loop above has no third build to
    // run.
    EXPECT_EQ(ScrambleBytes.Build(KernelBuild::AVX512), kernel_sse2::ScrambleBytes);
}

KERNEL_BUILD_TEST_SUITE(CubicReadAtPositions);

TEST_P(CubicReadAtPositions, CatmullRomAtFixedPointPositions)
{
    using Read = void (*)(const CubicTableReader*, float*, const int64_t*, int32_t);
    // Indexed by the numeric value of KernelBuild, so the order must match the enum.
    const Read builds[] = {kernel_sse2::CubicReadAtPositions, kernel_avx2::CubicReadAtPositions,
                           kernel_avx512::CubicReadAtPositions};
    const Read read = builds[int(GetParam())];
    std::vector<float> table(300);
    std::mt19937 rng(9);
    std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
    for (float& v : table)
        v = dist(rng);
    {
        for (int32_t count : Counts())
        {
            const int32_t n = count > 0 ? count : 0;
            // A ramp of about one entry per output (consecutive windows), start in entry 1.
            std::vector<int64_t> positions(n);
            // A step is a quarter of an entry plus 12345 / 2^32, so about four outputs share a
            // window while the fraction drifts. Reads reach table[j + 3] with j near 1 + i / 4,
            // which ties the longest count to the 300 entries.
            const int64_t step = (int64_t(1) << 32) / 4 + 12345;
            for (int32_t i = 0; i < n; ++i)
                positions[i] = (int64_t(1) << 32) + i * step;
            Guarded<float> out(count, 1), outFlagged(count, 2);
            const CubicTableReader plain{table.data(), false}, consecutive{table.data(), true};
            read(&plain, out.data(), positions.data(), count);
            read(&consecutive, outFlagged.data(), positions.data(), count);
            for (int32_t i = 0; i < n; ++i)
            {
                const int64_t j = positions[i] >> 32;
                // The low 32 bits are rounded to float before scaling, so the reference uses the
                // fraction as float arithmetic would see it.
                const double t = double(float(uint32_t(positions[i]))) * std::ldexp(1.0, -32);
                // The reader's base is one entry before table entry 0: the window starts at base[j].
                const double y0 = table[j], y1 = table[j + 1], y2 = table[j + 2], y3 = table[j + 3];
                const double want = y1 + 0.5 * t * (y2 - y0) + t * t * (y0 - 2.5 * y1 + 2 * y2 - 0.5 * y3) +
                                    t * t * t * (1.5 * (y1 - y2) + 0.5 * (y3 - y0));
                ASSERT_NEAR(out[i], want, 2e-6) << i;
                // The flag must leave the result unchanged, so equality is required instead of a
                // tolerance.
                ASSERT_EQ(outFlagged[i], out[i]) << i;
            }
            ASSERT_TRUE(out.GuardsIntact() && outFlagged.GuardsIntact());
        }
        // t = 0 gives the entry exactly; t = 0.5 on 0, 1, 2, 3 gives 1.5; a line is reproduced.
        std::vector<float> line(40);
        for (int i = 0; i < 40; ++i)
            line[i] = float(i);
        const CubicTableReader reader{line.data(), true};
        std::vector<int64_t> pos;
        // This is position i + 1 + i / 32: the window starts at entry i + 1, its second entry is i
        // + 2, and the value expected below is i + 2 + i / 32.
        for (int i = 0; i < 20; ++i)
            pos.push_back((int64_t(i + 1) << 32) + (int64_t(i) << 27));
        std::vector<float> got(20);
        read(&reader, got.data(), pos.data(), 20);
        for (int i = 0; i < 20; ++i)
            ASSERT_NEAR(got[i], double(i + 2) + i / 32.0, 2e-5) << i;
        int64_t half = int64_t(1) << 31; // window 0, 1, 2, 3
        float h = 0;
        read(&reader, &h, &half, 1);
        EXPECT_EQ(h, 1.5f);
        // Index 5 with fraction 0 returns the second entry of the window, line[6] = 6.
        int64_t whole = int64_t(5) << 32;
        read(&reader, &h, &whole, 1);
        EXPECT_EQ(h, 6.0f);
    }
}
