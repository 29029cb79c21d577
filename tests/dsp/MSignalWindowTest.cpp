/*
 * Compares the tables that Generate writes into an MSignalWindow with closed formulas evaluated in
 * double, and checks the sums, alignment and capacity kept beside them. Setup is tested as the
 * cached way in, which calls for a new table only when size or type changes. Several tests reuse
 * one object, so their expectations depend on call order and on what an earlier or refused call
 * left in the fields.
 */
#include "dsp/spectral/MSignalWindow.h"

#include "core/errors/MException.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace
{
// Copies the values, so a snapshot stays comparable after a later call rewrites the table.
std::vector<float> Table(const MSignalWindow& w)
{
    return std::vector<float>(w.data, w.data + w.size);
}
} // namespace

TEST(MSignalWindow, TypesFollowTheirFormulas)
{
    const int32_t n = 9;
    // Nine points give a step of 1/8, so i * d runs from 0 to 1 and the centre falls exactly on i
    // = 4.
    const double d = 1.0 / (n - 1);
    struct Case
    {
        int32_t type;
        double (*formula)(int32_t i, double d, int32_t n);
    } cases[] = {
        {0, [](int32_t, double, int32_t) { return 1.0; }},
        {1, [](int32_t i, double d, int32_t) { return 0.53836 - 0.46164 * std::cos(2 * M_PI * i * d); }},
        {2, [](int32_t i, double d, int32_t) { return 0.5 - 0.5 * std::cos(2 * M_PI * i * d); }},
        {3,
         [](int32_t i, double d, int32_t) {
             return 0.42 - 0.5 * std::cos(2 * M_PI * i * d) + 0.08 * std::cos(4 * M_PI * i * d);
         }},
        {4, [](int32_t i, double d, int32_t) { return std::sin(M_PI * i * d); }},
        {5,
         [](int32_t i, double d, int32_t) {
             const double x = 2 * i * d - 1;
             // At i = 4, x is 2 * 4 / 8 - 1 = 0 and the quotient would be 0 / 0; the limit 1
             // stands in.
             return std::fabs(x) < 1e-10 ? 1.0 : std::sin(x) / x;
         }},
        {6, [](int32_t i, double d, int32_t n) { return i <= (n - 1) / 2 ? 2 * i * d : 2 - 2 * i * d; }},
        {7,
         [](int32_t i, double d, int32_t n) {
             // Distance from the centre, scaled so the ends lie at 2.5 deviations: i = 0 gives -4
             // * 5 / 8 = -2.5.
             const double x = (i - (n - 1) / 2.0) * 5 * d;
             return std::exp(-0.5 * x * x);
         }},
    };
    for (const Case& c : cases)
    {
        MSignalWindow w;
        w.Generate(n, c.type, false);
        ASSERT_EQ(w.size, n);
        double sum = 0, squares = 0;
        for (int32_t i = 0; i < n; ++i)
        {
            const double want = c.formula(i, d, n);
            EXPECT_NEAR(w.data[i], want, 1e-7) << "type " << c.type << " i " << i;
            sum += w.data[i];
            squares += double(w.data[i]) * w.data[i];
        }
        EXPECT_NEAR(w.sum, sum, 1e-6);
        EXPECT_NEAR(w.sumOfSquares, squares, 1e-6);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(w.data) % 32, 0u);
        // Capacity is the next power of two, 16 for 9 points.
        EXPECT_EQ(w.capacity, 16);
    }
}

TEST(MSignalWindow, KaiserAndBessel)
{
    EXPECT_NEAR(BesselI0(0.0), 1.0, 0.0);
    EXPECT_NEAR(BesselI0(1.0), 1.2660658777520082, 1e-8);
    // The value is in the millions, so the tolerance is relative.
    EXPECT_NEAR(BesselI0(17.77526), std::cyl_bessel_i(0.0, 17.77526),
                1e-7 * std::cyl_bessel_i(0.0, 17.77526));

    MSignalWindow w;
    w.Generate(9, 8, false);
    const double beta = 0.1102 * 170.0 - 0.95874;
    EXPECT_NEAR(beta, 17.77526, 1e-9);
    for (int32_t i = 0; i < 9; ++i)
    {
        const double r = i - 4.0;
        // The divisor is 9 squared, not 8 squared: at r = 4 the root's argument is 1 - 64/81 =
        // 17/81, so the end points stay above I0(0) / I0(beta).
        const double want = std::cyl_bessel_i(0.0, beta * std::sqrt(std::max(0.0, 1 - 4 * r * r / 81.0))) /
                            std::cyl_bessel_i(0.0, beta);
        EXPECT_NEAR(w.data[i], want, 1e-6 * want + 1e-12) << i;
        EXPECT_EQ(w.data[i], w.data[8 - i]) << "odd sizes are symmetric";
    }
    EXPECT_EQ(w.data[4], 1.0f);

    MSignalWindow flat;
    // Kaiser's formula gives beta 0 at so low an attenuation, and I0(0) / I0(0) is 1 at each
    // point.
    flat.kaiserAttenuation = 19.9;
    flat.Generate(7, 8, false);
    for (float v : Table(flat))
        EXPECT_EQ(v, 1.0f);
}

TEST(MSignalWindow, ShortTablesComplementAndSetup)
{
    for (int32_t type : {2, 3, 6})
    {
        MSignalWindow w;
        // With two points both are end points, where these three formulas give 0; the table must
        // hold ones instead of silencing the signal.
        w.Generate(2, type, false);
        EXPECT_EQ(Table(w), (std::vector<float>{1.0f, 1.0f})) << type;
        EXPECT_EQ(w.capacity, 2);
    }
    MSignalWindow bartlett;
    bartlett.Generate(3, 6, false);
    EXPECT_EQ(Table(bartlett), (std::vector<float>{0.0f, 1.0f, 0.0f}));

    MSignalWindow hann;
    // Copies half a table apart must add to 1. The plain formula with d = 1/7 would give 0 + 0.95
    // at i = 0.
    hann.Generate(8, 2, true);
    for (int32_t i = 0; i < 4; ++i)
        EXPECT_EQ(hann.data[i] + hann.data[i + 4], 1.0f) << i;

    // Setup regenerates only for a new size or type; the complementary flag alone keeps the table.
    MSignalWindow w;
    w.Setup(16, 2, false);
    const std::vector<float> first = Table(w);
    w.data[5] = 42.0f; // marks the table: a regeneration would overwrite it
    w.Setup(16, 2, true);
    EXPECT_EQ(w.data[5], 42.0f);
    w.Setup(16, 3, false);
    EXPECT_NE(w.data[5], 42.0f);
    w.Setup(17, 3, false);
    EXPECT_EQ(w.size, 17);
    EXPECT_EQ(w.capacity, 32);
    (void)first;
}

TEST(MSignalWindow, EmptyAndUnknownType)
{
    MSignalWindow w;
    w.Generate(8, 2, false);
    // An empty table clears size, capacity and sum but leaves sumOfSquares from the previous
    // table.
    const float squares = w.sumOfSquares;
    w.Generate(0, 2, false);
    EXPECT_EQ(w.size, 0);
    EXPECT_EQ(w.capacity, 0);
    EXPECT_EQ(w.sum, 0.0f);
    EXPECT_EQ(w.sumOfSquares, squares);

    try
    {
        w.Generate(10, 9, false);
        FAIL() << "type 9 accepted";
    }
    catch (const MException& e)
    {
        EXPECT_EQ(e.GetCode(), 0);
    }
    // The request is recorded before the type is rejected, so these fields describe the failed
    // call.
    EXPECT_EQ(w.type, 9);
    EXPECT_EQ(w.requestedSize, 10);
    EXPECT_THROW(w.Generate(4, -1, false), MException);

    // One point: every type gives a finite 1 (no division by n - 1).
    for (int32_t type = 0; type <= 7; ++type)
    {
        MSignalWindow one;
        one.Generate(1, type, false);
        EXPECT_EQ(one.data[0], 1.0f) << type;
    }
}

TEST(MSignalWindowRegression, RefusesSizesBeyondTheLargestTable)
{
    // Sizes above 2^30 used to double the capacity until it overflowed, never returning.
    MSignalWindow w;
    w.Generate(16, 3, false);
    const std::vector<float> before = Table(w);
    for (int32_t n : {MSignalWindow::kMaximumSize + 1, INT32_MAX})
    {
        try
        {
            // Type 2 differs from the current 3, so a field written before the size check would
            // show below.
            w.Generate(n, 2, false);
            FAIL() << n << " accepted";
        }
        catch (const MException& e)
        {
            EXPECT_EQ(e.GetCode(), MException::InvalidArgument);
        }
        EXPECT_THROW(w.Setup(n, 2, true), MException);
        // Unlike an unknown type, a refused size leaves table, type and requested size untouched.
        EXPECT_EQ(Table(w), before);
        EXPECT_EQ(w.type, 3);
        EXPECT_EQ(w.requestedSize, 16);
    }
}
