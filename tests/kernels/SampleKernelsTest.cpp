// The audio sample kernels in every build against plain formulas: integer frames of every
// layout into float channels, and the stepped linear read with its ends.

#include "KernelTestSupport.h"

#include "kernels/samples/SampleKernels.h"

#include <cmath>

using kerneltest::BuildName;
using kerneltest::Counts;
using kerneltest::Guarded;

KERNEL_BUILD_TEST_SUITE(SampleKernels);

// The source bytes are random, and the same bytes are decoded again here one at a time as the
// reference. The comparison is exact, so the expected value is formed in float and not in double.
TEST_P(SampleKernels, IntegerFramesOfEveryLayoutReadAsTheirFormula)
{
    const KernelBuild build = GetParam();
    struct Layout
    {
        int32_t channels, frameSamples;
    };
    // Channels written and samples per source frame. Where the second is larger, as in {1, 2} and
    // {2, 3}, the trailing samples must be skipped while the stride still covers them.
    const Layout layouts[] = {{1, 1}, {2, 2}, {1, 2}, {2, 3}, {3, 3}};
    struct Depth
    {
        int32_t bytes;
        bool bigEndian;
        const decltype(ConvertInt16Frames)& kernel;
    };
    const Depth depths[] = {{2, false, ConvertInt16Frames},
                            {3, false, ConvertInt24Frames},
                            {2, true, ConvertBigEndianInt16Frames},
                            {3, true, ConvertBigEndianInt24Frames}};
    for (const Depth& depth : depths)
        for (const Layout& layout : layouts)
            for (int32_t count : Counts())
            {
                const int32_t bytes = depth.bytes;
                const bool bigEndian = depth.bigEndian;
                SCOPED_TRACE(BuildName(build) + " bytes=" + std::to_string(bytes) +
                             (bigEndian ? " big-endian" : "") +
                             " channels=" + std::to_string(layout.channels) + "/" +
                             std::to_string(layout.frameSamples) + " n=" + std::to_string(count));
                // The kernel gets the count unchanged, but sizes here need it clamped at zero,
                // since a negative one would turn into a huge size_t.
                const int32_t frames = count > 0 ? count : 0;
                std::mt19937 rng(uint32_t(count + 100 * bytes + (bigEndian ? 1000 : 0)));
                // One byte more than needed and an odd start: no alignment may be assumed.
                std::vector<uint8_t> data(size_t(frames * layout.frameSamples * bytes) + 2);
                for (uint8_t& b : data)
                    b = uint8_t(rng());
                if (frames > 0)
                {
                    // The extremes of the depth in the first frame.
                    for (int32_t i = 0; i < bytes; ++i)
                        data[1 + size_t(i)] = 0;
                    // With only the top byte set, the first sample is the lowest value of its
                    // depth, -32768 or -8388608. That byte comes first in big-endian data and last
                    // in little-endian data.
                    data[bigEndian ? 1 : size_t(bytes)] = 0x80;
                }
                const uint8_t* src = data.data() + 1;
                std::vector<Guarded<float>> outs;
                for (int32_t c = 0; c < layout.channels; ++c)
                    outs.emplace_back(count, c + 1);
                std::vector<float*> channels;
                for (auto& out : outs)
                    channels.push_back(out.data());
                depth.kernel.Build(build)(channels.data(), layout.channels, src, count, layout.frameSamples);
                for (int32_t f = 0; f < frames; ++f)
                    for (int32_t c = 0; c < layout.channels; ++c)
                    {
                        const uint8_t* p = src + size_t(f * layout.frameSamples + c) * bytes;
                        const uint8_t low = p[bigEndian ? bytes - 1 : 0], high = p[bigEndian ? 0 : bytes - 1];
                        // The 24-bit value is moved to the top of a 32-bit word and shifted back,
                        // which copies its sign bit down: bytes 0, 0, 0x80 give 0x800000, then
                        // 0x80000000, then -8388608. The middle byte p[1] is the same in both byte
                        // orders.
                        const int32_t v = bytes == 2
                                              ? int16_t(low | high << 8)
                                              : (int32_t(uint32_t(low | p[1] << 8 | high << 16) << 8) >> 8);
                        const float expected =
                            float(v) * (bytes == 2 ? kInt16SampleScale : kInt24SampleScale);
                        ASSERT_EQ(outs[size_t(c)][size_t(f)], expected) << "frame " << f << " channel " << c;
                    }
                for (auto& out : outs)
                    ASSERT_TRUE(out.GuardsIntact());
                if (frames > 0)
                {
                    // The lowest value lands slightly past -1: -32768 / 32767 is about -1.0000305.
                    EXPECT_EQ(outs[0][0], bytes == 2 ? -1.0000305f : -1.0000001f);
                }
            }
}

// Positions are 32.32 fixed point, with the index in the upper half and the fraction in the lower.
// Output i depends on start + step * i alone, so no rounding error builds up along a block.
TEST_P(SampleKernels, SteppedReadInterpolatesAndEndsInZeros)
{
    const KernelBuild build = GetParam();
    SCOPED_TRACE(BuildName(build));
    std::vector<float> table(100);
    for (size_t i = 0; i < table.size(); ++i)
        table[i] = float(std::sin(0.3 * double(i)));
    struct Case
    {
        double start, step;
    };
    // A start of -3.5 with step 0.75 gives zeros until i = 5, where the position is 0.25. The last
    // two cases are too large for fixed point, so their whole output must be zero.
    const Case cases[] = {{0.0, 1.0},  {0.25, 0.5},  {-3.5, 0.75}, {98.0, 0.5}, {10.0, 7.3},
                          {50.0, 0.0}, {99.0, -1.5}, {1e30, 1.0},  {0.0, 1e12}};
    for (const Case& c : cases)
        for (int32_t count : Counts())
        {
            Guarded<float> out(count, 3);
            ReadStepped.Build(build)(out.data(), count, table.data(), 100, c.start, c.step);
            // Below 2e9 the product with 2^32 stays under 8.6e18 and fits an int64_t. Converting a
            // larger double would be undefined, so 0 stands in and the range test below leaves the
            // output at zero.
            const int64_t start = std::fabs(c.start) < 2e9 ? int64_t(c.start * 4294967296.0) : 0;
            const int64_t step = std::fabs(c.step) < 2e9 ? int64_t(c.step * 4294967296.0) : 0;
            for (int32_t i = 0; i < count; ++i)
            {
                float expected = 0.0f;
                const int64_t p = start + step * i;
                if (std::fabs(c.start) < 2e9 && std::fabs(c.step) < 2e9 && p >= 0 && p <= (int64_t(99) << 32))
                {
                    const int64_t k = p >> 32;
                    const float f = float(double(uint32_t(p)) / 4294967296.0);
                    // Position 99 is in range only with a zero fraction, so the read of k + 1
                    // stays inside the table. Start 98 with step 0.5 gives entry 98, the midpoint
                    // of 98 and 99, entry 99, then zeros.
                    expected = uint32_t(p) ? table[size_t(k)] + (table[size_t(k + 1)] - table[size_t(k)]) * f
                                           : table[size_t(k)];
                }
                ASSERT_EQ(out[size_t(i)], expected)
                    << "start " << c.start << " step " << c.step << " i=" << i;
            }
            ASSERT_TRUE(out.GuardsIntact());
        }
}
