/*
 * Checks the filter designs by evaluating their transfer function from the coefficients, without
 * running a signal through them. Design sets up a new section, Response gives its complex gain at
 * one frequency and Db turns that into decibels, so tests can compare levels where theory fixes
 * them. Tests that depend on the state before a call use Setup directly. The remaining tests cover
 * complex division and who owns the block that holds two merged sections.
 */
#include "core/errors/MException.h"
#include "dsp/filters/MBiquad.h"
#include "dsp/spectral/MComplex.h"
#include "kernels/iir/IirSections.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <string>
#include <utility>

namespace
{

constexpr double kPi = 3.14159265358979323846;

// H(z) = (b0 + b1 z^-1 + b2 z^-2) / (1 - c1 z^-1 - c2 z^-2) at frequency f, in long double.
std::complex<long double> Response(const MBiquad& f, double hz, double rate)
{
    // Evaluates at z^-1 = e^(-jw). At half the sample rate w is pi, so z1 is -1 and z2 is 1, and
    // the gain becomes (b0 - b1 + b2) / (1 + c1 - c2). The minus signs below mean that c1 and c2
    // are added in the recursion.
    const long double w = 2.0L * kPi * hz / rate;
    const std::complex<long double> z1 = std::polar(1.0L, -w), z2 = z1 * z1;
    return ((long double)f.b0 + (long double)f.b1 * z1 + (long double)f.b2 * z2) /
           (1.0L - (long double)f.c1 * z1 - (long double)f.c2 * z2);
}

// A gain of zero has no finite level in decibels, so tests of zeros use the magnitude of Response.
double Db(const MBiquad& f, double hz, double rate)
{
    return double(20.0L * std::log10(std::abs(Response(f, hz, rate))));
}

MBiquad Design(int32_t type, double gain, double hz, double rate, double q)
{
    MBiquad f;
    f.Setup(type, gain, hz, rate, q);
    return f;
}

} // namespace

TEST(MBiquadDesign, PartExamplesCoefficients)
{
    const MBiquad analog = Design(1, 12, 10000, 48000, 1);
    EXPECT_NEAR(analog.b0, 1.9139952, 1e-6);
    EXPECT_NEAR(analog.c1, 0.4098516, 1e-6);
    EXPECT_NEAR(analog.b1, -0.7682172, 1e-6);
    EXPECT_NEAR(analog.c2, -0.5001948, 1e-6);
    EXPECT_NEAR(analog.b2, -0.0554348, 1e-6);
    EXPECT_NEAR(Db(analog, 10000, 48000), 12.0, 1e-3);
    // The type-1 peak still has gain at half the sample rate, where type 0 below is back at 0 dB.
    EXPECT_NEAR(Db(analog, 24000, 48000), 2.768, 1e-3);

    const MBiquad peak = Design(0, 12, 10000, 48000, 1);
    EXPECT_NEAR(peak.b0, 1.5809589, 1e-6);
    EXPECT_NEAR(peak.c1, 0.4167594, 1e-6);
    EXPECT_NEAR(peak.b1, -0.4167594, 1e-6);
    EXPECT_NEAR(peak.c2, -0.6102349, 1e-6);
    EXPECT_NEAR(peak.b2, 0.0292759, 1e-6);
    EXPECT_NEAR(Db(peak, 10000, 48000), 12.0, 1e-9);
    // By the numbers above, the numerator is 1.58096 + 0.41676 + 0.02928 = 2.02699 and the
    // denominator 1 + 0.41676 + 0.61023 = 2.02699, hence a gain of 1.
    EXPECT_NEAR(Db(peak, 24000, 48000), 0.0, 1e-9);
}

TEST(MBiquadDesign, ResponsesAtTheirDefiningFrequencies)
{
    const double rate = 48000;
    // hz is the design frequency and at the one measured; they differ where a filter is checked at
    // the end of its range.
    struct Case
    {
        int32_t type;
        double gain, hz, q, at, expectDb;
    };
    // Types 4 and 5 have a gain equal to q at their design frequency, so 0.9 gives about -0.92 dB.
    // Their rows pass gains of 30 and -30 to show that these have no effect.
    const double qDb = 20 * std::log10(0.9);
    const Case cases[] = {
        {0, 12, 1000, 1, 1000, 12},   {0, -9, 3000, 0.5, 3000, -9},   {0, 12, 1000, 1, 24000, 0},
        {1, 12, 1000, 1, 1000, 12},   {1, -6, 5000, 2, 5000, -6},     {2, 6, 200, 0.7, 0, 6},
        {2, 6, 200, 0.7, 24000, 0},   {3, -8, 4000, 0.7, 24000, -8},  {3, -8, 4000, 0.7, 0, 0},
        {4, 30, 2000, 0.9, 0, 0},     {4, -30, 2000, 0.9, 2000, qDb}, {5, 30, 2000, 0.9, 24000, 0},
        {5, 0, 2000, 0.9, 2000, qDb}, {8, 10, 3000, 0.3, 3000, 0},    {8, 0, 3000, 7, 3000, 0},
        {9, 0, 3000, 2, 0, 0},        {10, 0, 3000, 2, 1234, 0},      {10, 0, 3000, 2, 20000, 0},
        {6, 0, 500, 1, 0, 0},         {11, 0, 500, 1, 7000, 0},       {12, 0, 800, 1, 0, 0},
        {14, 0, 800, 1, 0, 0},        {15, 0, 800, 1, 24000, 0},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(Db(Design(c.type, c.gain, c.hz, rate, c.q), c.at, rate), c.expectDb, 1e-9)
            << "type " << c.type << " at " << c.at;

    // Zeros: notch centre, low-pass and high-pass ends, first-order high-pass DC.
    EXPECT_LT(std::abs(Response(Design(9, 0, 3000, rate, 2), 3000, rate)), 1e-12);
    EXPECT_LT(std::abs(Response(Design(4, 0, 2000, rate, 0.9), 24000, rate)), 1e-12);
    EXPECT_LT(std::abs(Response(Design(5, 0, 2000, rate, 0.9), 0, rate)), 1e-12);
    EXPECT_LT(std::abs(Response(Design(7, 0, 300, rate, 1), 0, rate)), 1e-12);

    // The type-1 peak keeps more gain near Nyquist than type 0 for the same settings.
    EXPECT_GT(Db(Design(1, 12, 1000, rate, 1), 23000, rate), Db(Design(0, 12, 1000, rate, 1), 23000, rate));
}

TEST(MBiquadDesign, ComplementaryPairsSumToOne)
{
    for (const auto& pair : {std::pair{12, 13}, std::pair{14, 15}})
    {
        const MBiquad low = Design(pair.first, 0, 700, 44100, 1);
        const MBiquad high = Design(pair.second, 0, 700, 44100, 1);
        // The complex responses are added, not their magnitudes, so the phases have to match too.
        // The frequencies run from 0 to half of 44100.
        for (double hz : {0.0, 100.0, 700.0, 5000.0, 22050.0})
            EXPECT_LT(std::abs(Response(low, hz, 44100) + Response(high, hz, 44100) - 1.0L), 1e-12)
                << pair.first << " at " << hz;
    }
}

TEST(MBiquadDesign, SpecialInputs)
{
    // Type 1 at 0 dB is type 0, which at 0 dB passes everything.
    const MBiquad flat1 = Design(1, 0, 1000, 48000, 1), flat0 = Design(0, 0, 1000, 48000, 1);
    EXPECT_EQ(flat1.b0, flat0.b0);
    EXPECT_EQ(flat1.c1, flat0.c1);
    EXPECT_EQ(flat1.c2, flat0.c2);
    // With b0 = 1, b1 = -c1 and b2 = -c2 the numerator equals the denominator, so the gain is 1 at
    // every frequency.
    EXPECT_DOUBLE_EQ(flat0.b0, 1.0);
    EXPECT_DOUBLE_EQ(flat0.c1, -flat0.b1);
    EXPECT_DOUBLE_EQ(flat0.b2, -flat0.c2);

    // Low- and high-pass ignore the gain; the first-order path leaves `gain` alone.
    const MBiquad lp = Design(4, 0, 900, 48000, 0.7), lpGain = Design(4, 17, 900, 48000, 0.7);
    EXPECT_EQ(lp.b0, lpGain.b0);
    EXPECT_EQ(lp.c2, lpGain.c2);
    MBiquad first;
    // The value is set beforehand so that a Setup storing the 9 it is given would show.
    first.gain = 3.5;
    first.Setup(6, 9, 0, 48000, 1);
    EXPECT_EQ(first.gain, 3.5);
    // At 0 Hz the new sample has no weight and the previous output is kept in full by c1 = 1.
    EXPECT_EQ(first.b0, 0.0);
    EXPECT_EQ(first.c1, 1.0);
    EXPECT_TRUE(first.changed);
    EXPECT_FALSE(first.pairMerging);
}

TEST(MBiquadDesign, InvalidTypesThrowAndKeepTheCoefficients)
{
    for (int32_t type : {16, -1, 1000})
    {
        // A valid design comes first, so there are real coefficients that the failing call could
        // damage.
        MBiquad f = Design(0, 3, 1000, 48000, 1);
        const double b0 = f.b0, c1 = f.c1, b2 = f.b2;
        // Cleared by hand, so that finding it set afterwards proves the failing Setup did it.
        f.changed = false;
        try
        {
            f.Setup(type, 6, 2000, 44100, 2);
            FAIL() << type;
        }
        catch (const MException& e)
        {
            EXPECT_TRUE(e.GetMessage() == "Invalid filter type.");
            EXPECT_EQ(e.GetCode(), 2);
        }
        EXPECT_TRUE(f.changed);
        // Type and gain are stored before the type is rejected. After the exception the section
        // therefore names an invalid type while it still holds the coefficients of the earlier
        // design.
        EXPECT_EQ(f.type, type);
        EXPECT_EQ(f.gain, 6);
        EXPECT_EQ(f.b0, b0);
        EXPECT_EQ(f.c1, c1);
        EXPECT_EQ(f.b2, b2);
    }
    MBiquad f;
    // Setup accepts type 7, but the second-order design does not cover it and throws.
    f.type = 7;
    EXPECT_THROW(f.DesignSecondOrder(1.0), MException);
}

TEST(MComplex, DivideBySmithsMethod)
{
    MComplex a{1, 0};
    a.Divide(MComplex{0, 2});
    // 1 / 2i = -0.5i, an exact result in doubles.
    EXPECT_EQ(a.real, 0.0);
    EXPECT_EQ(a.imag, -0.5);

    // The last pair would overflow if the divisor's parts were squared: 1e200 squared is 1e400,
    // beyond the range of a double. Smith's method divides by a ratio of the two parts and avoids
    // the squares.
    const std::complex<double> cases[][2] = {
        {{3, -4}, {1.5, 0.25}}, {{-2, 7}, {-0.1, 3}}, {{1e200, 1e200}, {1e200, -1e199}}};
    for (const auto& c : cases)
    {
        MComplex q{c[0].real(), c[0].imag()};
        q.Divide(MComplex{c[1].real(), c[1].imag()});
        const std::complex<double> expect = c[0] / c[1];
        // The tolerance scales with the size of the whole quotient, because a part close to zero
        // cannot be held to its own relative error.
        EXPECT_NEAR(q.real, expect.real(), 1e-15 * std::abs(expect));
        EXPECT_NEAR(q.imag, expect.imag(), 1e-15 * std::abs(expect));
    }

    // A divisor with a NaN in either part is refused just like zero.
    for (const MComplex& zero : {MComplex{0, 0}, MComplex{NAN, 1}, MComplex{1, NAN}, MComplex{NAN, NAN}})
    {
        MComplex b{1, 2};
        try
        {
            b.Divide(zero);
            FAIL();
        }
        catch (const MException& e)
        {
            EXPECT_TRUE(e.GetMessage() == "Complex division by zero.");
            EXPECT_EQ(e.GetCode(), 0);
        }
        // The exception comes before anything is written, so the dividend keeps its value.
        EXPECT_EQ(b.real, 1.0);
        EXPECT_EQ(b.imag, 2.0);
    }
}

TEST(MBiquadRegression, CopiesNeverShareTheMergedPairBlock)
{
    // A copy used to share the original's merged-pair block, so releasing both freed it twice.
    MBiquad first, second, other;
    first.Setup(4, 0, 500, 48000, 0.7);
    second.Setup(5, 0, 100, 48000, 0.7);
    other.Setup(0, 6, 2000, 48000, 1);
    // Merged coefficients are available only for a section with a block. The copy below has none
    // and gets null.
    first.PrepareCascadeBlock();
    MBiquadState s0{}, s1{};
    ASSERT_NE(first.GetCascadeCoefficients(second, &s0, &s1), nullptr);
    {
        // A copy takes the coefficients and no block.
        MBiquad copy = first;
        EXPECT_EQ(copy.cascadeBlock, nullptr);
        EXPECT_EQ(copy.b0, first.b0);
        EXPECT_EQ(copy.c2, first.c2);
        EXPECT_EQ(copy.GetCascadeCoefficients(second, &s0, &s1), nullptr);

        // An assigned section keeps its own block and merges it from what it was given, even
        // when the versions happen to match the last merge.
        MBiquad assigned;
        assigned.PrepareCascadeBlock();
        // The address is remembered to show that assignment neither replaces the block nor takes
        // the source's.
        MBiquadCascadeBlock* own = assigned.cascadeBlock;
        assigned = first;
        EXPECT_EQ(assigned.cascadeBlock, own);
        // Merging two sections multiplies their numerators, so the leading coefficient is the
        // product of the two b0 values.
        EXPECT_EQ(assigned.GetCascadeCoefficients(second, &s0, &s1)->B0, first.b0 * second.b0);
        assigned = other;
        EXPECT_EQ(assigned.cascadeBlock, own);
        // A block left over from the last merge would still give first.b0 * second.b0 here, so
        // this catches a skipped merge.
        EXPECT_EQ(assigned.GetCascadeCoefficients(second, &s0, &s1)->B0, other.b0 * second.b0);

        // A move takes the block along.
        MBiquad moved = std::move(assigned);
        EXPECT_EQ(moved.cascadeBlock, own);
        // The source must let go of the pointer, or both destructors would free the same block.
        EXPECT_EQ(assigned.cascadeBlock, nullptr);
    } // each copy frees only its own block
    // The copies are destroyed by now, and the original's block must have outlived them.
    EXPECT_NE(first.cascadeBlock, nullptr);
    first.ReleaseCascadeBlock();
    // The pointer is cleared on release, so the destructor finds nothing left to free.
    EXPECT_EQ(first.cascadeBlock, nullptr);
}
