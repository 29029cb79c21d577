/*
 * Runs the waveshaper through its block, channel and per-sample entry points and checks them
 * against tabulated values, closed-form curves and one another. Setup picks two workers, a block
 * kernel and a sampleFunction, and both read gain, mix and bias from the shaper record.
 * ProcessBlock and ProcessChannels write the mix they used back into that record, so a later
 * direct worker call runs with it. The history needed for anti-aliasing lives outside the record
 * in a State, one per channel. A process-wide option can veto anti-aliasing and takes effect at
 * the next Setup, so tests that touch it or depend on it hold an OptionGuard.
 */
#include "dsp/shapers/MSaturationShaper.h"

#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

namespace
{

// A shaper as owners construct it: default record, then Setup.
MSaturationShaper Make(int32_t type, double amount, bool antiAlias)
{
    MSaturationShaper s;
    // The last argument is a request: anti-aliasing is granted when the global option is on, the
    // amount is zero and the type is neither folding nor pass-through. Bias is not passed here;
    // tests assign it on the returned shaper.
    s.Setup(type, amount, true, antiAlias);
    return s;
}

// Shapes one sample with a new State, so with an anti-aliased shaper each call would look like a
// step from silence; the callers here pass plain shapers. The call also leaves its mix in the
// record, which is why sampleFunction can be compared right after it without setting s.mix.
float Block(MSaturationShaper& s, float x, float mix = 1.0f)
{
    MSaturationShaper::State state;
    float y;
    s.ProcessBlock(state, &x, &y, 1, mix, 0.0);
    return y;
}

// Restores the global option whatever a test does with it.
struct OptionGuard
{
    // Writes true instead of a remembered value, so tests rely on the option being on at their
    // start. As a destructor it also runs when a failed ASSERT leaves the test early.
    ~OptionGuard() { SetSaturationAntialiasing(true); }
};

} // namespace

TEST(SaturationShaper, PlainValueTable)
{
    // Columns are these inputs, rows the types 0 to 6. Some rows can be checked by hand: type 2 is
    // 2x - x*x, so 0.1 gives 0.19, and type 3 is 2x / (1 + x*x), so 0.5 gives 1 / 1.25 = 0.8.
    // Negative inputs must give the negated entry. The tolerance of 6e-5 just covers rounding to
    // four decimals.
    const double inputs[4] = {0.1, 0.5, 0.9, 1.0};
    const double table[7][4] = {
        {0.1564, 0.7071, 0.9877, 1}, {0.1615, 0.70595, 0.9868, 1}, {0.1900, 0.7500, 0.9900, 1},
        {0.1980, 0.8000, 0.9945, 1}, {0.3054, 0.9206, 0.9967, 1},  {0.2922, 0.9286, 0.9997, 1},
        {0.3970, 0.8936, 0.9878, 1},
    };
    for (int type = 0; type < 7; ++type)
    {
        MSaturationShaper s = Make(type, 0.0, false);
        MSaturationShaper::State state;
        for (int i = 0; i < 4; ++i)
            for (double sign : {1.0, -1.0})
            {
                const float x = float(sign * inputs[i]);
                EXPECT_NEAR(Block(s, x), sign * table[type][i], 6e-5) << "type " << type << " x " << x;
                EXPECT_NEAR(s.sampleFunction(s, state, x), sign * table[type][i], 6e-5) << "type " << type;
            }
    }
}

TEST(SaturationShaper, EdgeKneeFoldAndBias)
{
    MSaturationShaper soft1 = Make(0, 0.0, false);
    EXPECT_NEAR(Block(soft1, 0.5f), 0.70711, 1e-5);
    EXPECT_EQ(Block(soft1, 1.0f), 1.0f);
    EXPECT_EQ(Block(soft1, 3.0f), 1.0f);
    EXPECT_EQ(Block(soft1, -2.0f), -1.0f);

    // Knee: linear with slope gain below the amount, exactly the edge at +-1.
    MSaturationShaper clip1 = Make(4, 0.5, false);
    // Both inputs are below the amount of 0.5 in magnitude, so the curve there is a straight line
    // through zero. The curved part has to join that line at 0.5 and still arrive at exactly 1.
    EXPECT_NEAR(Block(clip1, 0.25f), 0.25f * clip1.gain, 1e-7);
    EXPECT_NEAR(Block(clip1, -0.4f), -0.4f * clip1.gain, 1e-7);
    EXPECT_EQ(Block(clip1, 1.0f), 1.0f);
    EXPECT_EQ(Block(clip1, -1.0f), -1.0f);
    EXPECT_NEAR(Block(clip1, 0.999f), 1.0f, 1e-4);

    MSaturationShaper folder1 = Make(7, 0.0, false);
    // Beyond 1 the input is reflected, so x acts like 2 - x: 1.5 lands on 0.5 and 2.0 on 0.
    EXPECT_NEAR(Block(folder1, 1.5f), Block(folder1, 0.5f), 1e-6);
    EXPECT_NEAR(Block(folder1, 2.0f), 0.0f, 1e-6);
    MSaturationShaper::State state;
    EXPECT_NEAR(folder1.sampleFunction(folder1, state, 1.5f), folder1.sampleFunction(folder1, state, 0.5f),
                1e-6);

    // The even-harmonic term makes the curve asymmetric.
    soft1.bias = 1.0f;
    // The bias adds the same amount for both signs, here about 0.0429: 0.7071 + 0.0429 = 0.75 and
    // -0.7071 + 0.0429 = -0.6642.
    EXPECT_NEAR(Block(soft1, 0.5f), 0.75, 1e-5);
    EXPECT_NEAR(Block(soft1, -0.5f), -0.66421, 1e-5);
    EXPECT_NEAR(soft1.sampleFunction(soft1, state, 0.5f), 0.75, 1e-5);
    EXPECT_NEAR(soft1.sampleFunction(soft1, state, -0.5f), -0.66421, 1e-5);
}

TEST(SaturationShaper, ZeroInGivesZeroOutForEveryTypeAndMode)
{
    OptionGuard guard;
    SetSaturationAntialiasing(true);
    // The range runs one past the shaping types at both ends, so -1 and 9 cover the pass-through
    // path too.
    for (int type = -1; type <= 9; ++type)
        for (double amount : {0.0, 0.4})
            for (bool antiAlias : {false, true})
                for (float bias : {0.0f, 0.7f, -0.3f})
                {
                    MSaturationShaper s = Make(type, amount, antiAlias);
                    s.bias = bias;
                    // The output starts at 5, so a sample the kernel failed to write would show
                    // up. The length of 21 is no multiple of 4 or 8, which leaves a remainder for
                    // a kernel that works in such groups.
                    std::vector<float> x(21, 0.0f), y(21, 5.0f);
                    MSaturationShaper::State state;
                    s.ProcessBlock(state, x.data(), y.data(), 21, 0.7, 0.0);
                    for (float v : y)
                        EXPECT_EQ(v, 0.0f) << type << " " << amount << " " << antiAlias << " " << bias;
                    // Continues with the State that the block of zeros left behind, so the history
                    // must not have picked up an offset either, even where the bias is not zero.
                    EXPECT_EQ(s.sampleFunction(s, state, 0.0f), 0.0f);
                }
}

TEST(SaturationShaper, PassThroughTypes)
{
    for (int32_t type : {9, -3, 42})
    {
        MSaturationShaper s = Make(type, 0.3, true);
        s.bias = 0.8f;
        MSaturationShaper::State state;
        // -2 and 7 lie far outside the range where the other types reach their edge, so exact
        // equality also shows that nothing is clipped. Bias, mix and a mix ramp must have no
        // effect on these types.
        const std::vector<float> x = {0.3f, -2.0f, 0.9f, 7.0f};
        std::vector<float> y(4, 0.0f);
        s.ProcessBlock(state, x.data(), y.data(), 4, 0.5, 0.0);
        EXPECT_EQ(y, x);
        s.ProcessBlock(state, x.data(), y.data(), 4, 0.5, 0.01);
        EXPECT_EQ(y, x);
        EXPECT_EQ(s.gain, 1.0f);
        EXPECT_EQ(s.edgeValue, 1.0f);
    }
}

TEST(SaturationShaper, SetupReturnsEarlyWhenNothingChangedAndFollowsTheGlobalOption)
{
    OptionGuard guard;
    SetSaturationAntialiasing(true);
    EXPECT_TRUE(GetSaturationAntialiasing());
    MSaturationShaper s = Make(4, 0.0, true);
    EXPECT_TRUE(s.antiAliased);
    const SaturationBlockKernel antialiased = s.kernel;
    // A marker shows whether the second Setup touched the workers.
    s.kernel = MSaturationShaper::PassBlock;
    // Same arguments and same global option, so Setup must leave the planted worker alone. A
    // rebuild here would put the anti-aliased kernel back.
    s.Setup(4, 0.0, true, true);
    EXPECT_EQ(s.kernel, MSaturationShaper::PassBlock);

    SetSaturationAntialiasing(false);
    // The arguments are again the same, but the option now overrules the request. The early return
    // therefore has to compare the resulting anti-aliasing state, not just the arguments, or the
    // old worker would stay in use.
    s.Setup(4, 0.0, true, true);
    EXPECT_FALSE(s.antiAliased);
    EXPECT_NE(s.kernel, MSaturationShaper::PassBlock);
    EXPECT_NE(s.kernel, antialiased);
    EXPECT_EQ(s.kernel, SelectSaturationKernel(0, 0, 0, 4));

    // No anti-aliasing with a knee or for the folding types, whatever the request.
    SetSaturationAntialiasing(true);
    EXPECT_FALSE(Make(4, 0.2, true).antiAliased);
    EXPECT_FALSE(Make(8, 0.0, true).antiAliased);
    // The second selector argument is 1 when there is a knee and the third when the type folds.
    // Type 8 is folding and maps to curve 6, so the last argument is a curve index and not the
    // type itself.
    EXPECT_EQ(Make(8, 0.0, true).kernel, SelectSaturationKernel(0, 0, 1, 6));
    EXPECT_EQ(Make(1, 0.3, false).kernel, SelectSaturationKernel(0, 1, 0, 1));
}

TEST(SaturationShaper, AmountNearOneStaysFinite)
{
    // The curved part of the knee spans the amount up to 1, so its width shrinks from 1e-5 to
    // 1e-10 and then to nothing. In float, 0.9999999999 is already 1, so a scale that divides by
    // this width needs a bound; foldScale has to stop at 100000.
    for (double amount : {0.99999, 0.99999995, 0.9999999999, 1.0})
        for (int type = 0; type < 9; ++type)
        {
            MSaturationShaper s = Make(type, amount, false);
            EXPECT_LE(s.foldScale, 100000.0f);
            for (float x : {0.5f, 0.9999f, 1.0f, 1.7f, -3.0f})
            {
                const float y = Block(s, x);
                EXPECT_TRUE(std::isfinite(y)) << type << " " << amount << " " << x;
                EXPECT_LE(std::fabs(y), 1.0f + 1e-5f) << type << " " << amount << " " << x;
            }
        }
}

TEST(SaturationShaper, AntialiasedOutputReturnsToSilenceAndHoldsTheCurve)
{
    OptionGuard guard;
    SetSaturationAntialiasing(true);
    // "Clip 1" given 0.5 then silence: the first zero averages the step, then zero for good.
    MSaturationShaper s = Make(4, 0.0, true);
    MSaturationShaper::State state;
    std::vector<float> x(12, 0.0f), y(12);
    x[0] = 0.5f;
    s.ProcessBlock(state, x.data(), y.data(), 12, 1.0, 0.0);
    // The output is the mean of the curve between the previous input, 0 in a new State, and 0.5.
    // That is 0.5879, well below the 0.9206 the curve has at 0.5. The way back to 0 covers the
    // same interval, so y[1] is not silent yet and the loop below starts at 2.
    EXPECT_NEAR(y[0], 0.5879, 1e-4);
    for (int i = 2; i < 12; ++i)
        EXPECT_EQ(y[i], 0.0f) << i;

    // A held input gives the curve's own value.
    MSaturationShaper plain = Make(4, 0.0, false);
    const std::vector<float> held(8, 0.5f);
    std::vector<float> aa(8);
    s.ProcessBlock(state, held.data(), aa.data(), 8, 1.0, 0.0);
    // Equal neighbouring inputs leave no interval to average over, so the result must settle on
    // the curve itself. The first held sample still averages the step up from 0, which is why the
    // last one is compared.
    EXPECT_NEAR(aa[7], Block(plain, 0.5f), 2e-6);

    // The per-sample worker continues the same history as the block kernel.
    MSaturationShaper::State a, b;
    std::mt19937 rng(2);
    std::uniform_real_distribution<float> dist(-1.5f, 1.5f);
    for (int i = 0; i < 50; ++i)
    {
        const float v = dist(rng);
        float block;
        // Each call advances the history it is given, so the two workers need separate States fed
        // with the same values. Equality is exact: switching between block and per-sample
        // processing must not cause a jump. The mix of 1 comes from the ProcessBlock calls above.
        s.kernel(&s, &a, &v, &block, 1);
        EXPECT_EQ(s.sampleFunction(s, b, v), block);
    }
}

TEST(SaturationShaper, SampleFunctionAgreesWithKernel)
{
    std::mt19937 rng(9);
    std::uniform_real_distribution<float> dist(-3.0f, 3.0f);
    for (int type = 0; type < 9; ++type)
        for (double amount : {0.0, 0.35})
        {
            MSaturationShaper s = Make(type, amount, false);
            s.bias = 0.5f;
            s.mix = 0.8f;
            std::vector<float> x(37), y(37);
            for (float& v : x)
                v = dist(rng);
            MSaturationShaper::State state;
            s.kernel(&s, &state, x.data(), y.data(), 37);
            // The State has already been through the whole block, yet the samples are replayed
            // from the first one; this works because a plain shaper's output depends on the
            // current sample alone. The tolerance grows with the input since a mix of 0.8 lets a
            // fifth of the unshaped signal through, up to 0.6 for an input of 3.
            for (int i = 0; i < 37; ++i)
                EXPECT_NEAR(s.sampleFunction(s, state, x[i]), y[i], 1e-5 * std::max(1.0f, std::fabs(x[i])))
                    << "type " << type << " amount " << amount << " x " << x[i];
        }
}

TEST(SaturationShaper, ProcessBlockMixRamp)
{
    MSaturationShaper s = Make(2, 0.0, false);
    std::vector<float> x = {0.5f, -0.25f, 0.75f, 0.1f, 2.0f}, y(5), k(5);
    MSaturationShaper::State state;
    s.ProcessBlock(state, x.data(), y.data(), 5, 0.6, 0.0);
    s.mix = 0.6f;
    s.kernel(&s, &state, x.data(), k.data(), 5);
    EXPECT_EQ(y, k);

    // A ramping mix: the first sample uses the start, the record keeps the last value used.
    s.ProcessBlock(state, x.data(), y.data(), 5, 0.0, 0.25);
    EXPECT_EQ(y[0], x[0]);
    EXPECT_FLOAT_EQ(s.mix, 1.0f);
    // The mix runs 0, 0.25, 0.5, 0.75, 1, so the last sample is fully shaped and 2.0 ends at the
    // edge value 1.
    EXPECT_NEAR(y[4], 1.0f, 1e-6);
    // At the third sample the curve gives 2 * 0.75 - 0.75 * 0.75 = 0.9375, and a mix of 0.5 goes
    // half of the way there from 0.75, to 0.84375.
    EXPECT_NEAR(y[2], 0.75f + (0.9375f - 0.75f) * 0.5f, 1e-6);
}

TEST(SaturationShaper, ProcessChannelsGainsAndRamps)
{
    MSaturationShaper s = Make(0, 0.0, false);
    const int n = 19;
    std::vector<float> in0(n), in1(n);
    for (int i = 0; i < n; ++i)
    {
        in0[i] = 0.05f * float(i) - 0.4f;
        in1[i] = -in0[i] * 0.5f;
    }
    // Applies the gain first and then runs the kernel on a copy of the shaper, so the reference
    // does not disturb the mix and bias that the test reads from s. The gain is computed from the
    // index in double and rounded once per sample; the bitwise comparison below depends on that
    // same rounding.
    auto expect = [&](const std::vector<float>& input, double gainStart, double gainStep, float mix,
                      float bias) {
        MSaturationShaper reference = s;
        reference.mix = mix;
        reference.bias = bias;
        std::vector<float> gained(n);
        for (int i = 0; i < n; ++i)
            gained[i] = input[i] * float(gainStart + i * gainStep);
        MSaturationShaper::State state;
        std::vector<float> out(n);
        reference.kernel(&reference, &state, gained.data(), out.data(), n);
        return out;
    };
    // Bit for bit: a -0 that stays -0 compares equal to the +0 the kernel gives.
    const auto bits = [](const std::vector<float>& v) {
        std::vector<uint32_t> b(v.size());
        std::memcpy(b.data(), v.data(), v.size() * sizeof(float));
        return b;
    };
    in0[3] = in1[3] = -0.0f;
    // Mix zero with this plain kernel forms x + 0 without shaping, from the input where it lies.
    struct Case
    {
        double gain, gainStep, mix, bias;
    } cases[] = {{1.0, 0.0, 0.9, 0.3}, {1.7, 0.0, 0.9, 0.3}, {0.5, 0.05, 0.9, 0.3},
                 {1.0, 0.0, 0.0, 0.0}, {1.7, 0.0, 0.0, 0.0}, {0.5, 0.05, 0.0, 0.0}};
    for (const Case& c : cases)
    {
        // out1 is copied afresh from in1 in each case, so in1 keeps the unprocessed samples for
        // the reference.
        std::vector<float> out0(n), out1 = in1; // the second channel in place
        const float* inputs[2] = {in0.data(), out1.data()};
        float* outputs[2] = {out0.data(), out1.data()};
        MSaturationShaper::State states[2];
        // The flag is false although some cases ramp the gain: it is the calls that step mix or
        // bias that pass true. A gain ramp can be applied ahead of the constant-mix kernel.
        s.ProcessChannels(states, inputs, outputs, n, 2, false, c.mix, 0.0, c.gain, c.gainStep, c.bias, 0.0);
        EXPECT_FLOAT_EQ(s.mix, float(c.mix));
        EXPECT_FLOAT_EQ(s.bias, float(c.bias));
        const float mix = float(c.mix), bias = float(c.bias);
        EXPECT_EQ(bits(out0), bits(expect(in0, c.gain, c.gainStep, mix, bias))) << c.gain << " mix " << c.mix;
        EXPECT_EQ(bits(out1), bits(expect(in1, c.gain, c.gainStep, mix, bias))) << c.gain << " mix " << c.mix;
    }

    // Ramps: per-sample worker on g x with mix and bias stepping.
    std::vector<float> out0(n), out1(n);
    const float* inputs[2] = {in0.data(), in1.data()};
    float* outputs[2] = {out0.data(), out1.data()};
    MSaturationShaper::State states[2];
    s.ProcessChannels(states, inputs, outputs, n, 2, true, 0.2, 0.04, 1.5, -0.02, 0.0, 0.05);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < n; ++i)
        {
            MSaturationShaper r = s;
            r.mix = float(0.2 + 0.04 * i);
            r.bias = float(0.05 * i);
            // A new State for each sample is enough because this shaper is not anti-aliased; with
            // anti-aliasing the reference would need one State per channel.
            MSaturationShaper::State state;
            const float x = (c ? in1 : in0)[i] * float(1.5 - 0.02 * i);
            EXPECT_NEAR((c ? out1 : out0)[i], r.sampleFunction(r, state, x), 1e-6) << c << " " << i;
        }

    // Nothing happens for no channels or no samples.
    std::vector<float> untouched(n, 4.0f);
    float* outs[1] = {untouched.data()};
    const float* ins[1] = {in0.data()};
    // The pointer arrays have one entry each, so with a channel count of 0 no sample may be
    // touched. A negative sample count must count as empty, even with a gain of 2 waiting to be
    // applied.
    s.ProcessChannels(states, ins, outs, n, 0, false, 1, 0, 1, 0, 0, 0);
    s.ProcessChannels(states, ins, outs, 0, 1, true, 1, 0, 1, 0, 0, 0);
    s.ProcessChannels(states, ins, outs, -3, 1, false, 1, 0, 2, 0, 0, 0);
    EXPECT_EQ(untouched, std::vector<float>(n, 4.0f));
}

// The comparison is exact on purpose: floats near 0.837 are about 6e-8 apart, so a tolerance like
// those used elsewhere could not tell neighbours apart.
TEST(SaturationShaperRegression, TypesOneAndSevenUseTheExactOutputScale)
{
    // The table held 0.8373864f, one float above the constant.
    for (int32_t type : {1, 7})
        EXPECT_EQ(Make(type, 0.0, false).outputScale, 0.8373863697052002f) << type;
}

TEST(SaturationShaper, RampsFollowThePerSampleWorkerAcrossPiecesWithoutAllocating)
{
    OptionGuard guard;
    SetSaturationAntialiasing(true);
    const int n = 700; // more than one piece of the ramped path
    std::mt19937 rng(12);
    std::uniform_real_distribution<float> dist(-1.6f, 1.6f);
    std::vector<float> in0(n), in1(n);
    for (int i = 0; i < n; ++i)
    {
        in0[i] = dist(rng);
        in1[i] = 0.5f * dist(rng);
    }
    struct Case
    {
        // The cases cover a plain curve, anti-aliasing, a knee, folding and pass-through. The
        // anti-aliased one is the most sensitive to the split into pieces, as its history has to
        // carry over each boundary along with the ramps.
        int32_t type;
        double amount;
        bool antiAlias;
    } cases[] = {{0, 0.0, false}, {4, 0.0, true}, {3, 0.35, false}, {8, 0.0, false}, {9, 0.0, false}};
    for (const Case& c : cases)
    {
        MSaturationShaper s = Make(c.type, c.amount, c.antiAlias);
        s.bias = 0.4f;
        MSaturationShaper reference = s;
        // The per-sample worker with the ramps stepping, as a reference.
        auto expect = [&](const std::vector<float>& x, double m, double dm, double g, double dg, double b,
                          double db) {
            MSaturationShaper::State state;
            std::vector<float> y(n);
            for (int i = 0; i < n; ++i, m += dm, g += dg, b += db)
            {
                reference.mix = float(m);
                reference.bias = float(b);
                y[i] = reference.sampleFunction(reference, state, float(g) * x[i]);
            }
            return y;
        };
        const std::vector<float> block = expect(in0, 0.1, 0.0012, 1.0, 0.0, 0.4, 0.0);
        const std::vector<float> ch0 = expect(in0, 0.9, -0.001, 1.4, -0.0007, -0.2, 0.001);
        const std::vector<float> ch1 = expect(in1, 0.9, -0.001, 1.4, -0.0007, -0.2, 0.001);

        std::vector<float> y(n), out0(n), out1 = in1; // the second channel in place
        MSaturationShaper::State state, states[2];
        const float* inputs[2] = {in0.data(), out1.data()};
        float* outputs[2] = {out0.data(), out1.data()};
        {
            // Buffers and reference results are made before this scope, so the count covers the
            // processing calls and the checks between them.
            thrumwell::test::AllocationCounter counter;
            s.ProcessBlock(state, in0.data(), y.data(), n, 0.1, 0.0012);
            EXPECT_FLOAT_EQ(s.mix, float(0.1 + 0.0012 * (n - 1)));
            EXPECT_EQ(s.bias, 0.4f);
            s.ProcessChannels(states, inputs, outputs, n, 2, true, 0.9, -0.001, 1.4, -0.0007, -0.2, 0.001);
            if (thrumwell::test::AllocationCountingAvailable())
            {
                EXPECT_EQ(counter.Allocations(), 0) << "type " << c.type;
            }
        }
        // The record ends with the bias of the last sample, -0.2 + 0.001 * 699 = 0.499, and not
        // with the value one step further.
        EXPECT_NEAR(s.bias, -0.2 + 0.001 * (n - 1), 1e-6);
        for (int i = 0; i < n; ++i)
        {
            // The reference adds up its ramps step by step, so small rounding differences are
            // expected. 1.4 is the highest gain of the ramp, which makes the limit follow the
            // largest level the sample can reach.
            const double tolerance = 1e-5 * std::max(1.0f, std::fabs(in0[i]) * 1.4f);
            ASSERT_NEAR(y[i], block[i], tolerance) << "type " << c.type << " i " << i;
            ASSERT_NEAR(out0[i], ch0[i], tolerance) << "type " << c.type << " i " << i;
            ASSERT_NEAR(out1[i], ch1[i], tolerance) << "type " << c.type << " i " << i;
        }
    }
}

// At a mix of zero a plain kernel is not run: the samples must be exactly what it gives, for
// every type, with and without a knee and the even-harmonic term, and for -0, denormals,
// full scale and beyond, infinities and NaN; a mix moving away and back shapes again.
TEST(SaturationShaper, MixZeroGivesTheKernelsSamplesBitForBit)
{
    const float inf = std::numeric_limits<float>::infinity();
    std::vector<float> input = {-0.0f,
                                0.0f,
                                1e-42f,
                                -1e-42f,
                                0.3f,
                                -0.7f,
                                1.0f,
                                -1.0f,
                                3.5f,
                                -80.0f,
                                inf,
                                -inf,
                                std::numeric_limits<float>::quiet_NaN()};
    std::mt19937 random(5);
    std::uniform_real_distribution<float> u(-2, 2);
    while (input.size() < 45)
        input.push_back(u(random));
    const int32_t n = int32_t(input.size());
    for (int32_t type = 0; type <= 9; ++type)
        for (const double amount : {0.0, 0.6})
            for (const float bias : {0.0f, 0.3f})
                for (const double mix : {0.0, 0.5, 0.0})
                {
                    MSaturationShaper s = Make(type, amount, false);
                    std::vector<float> out(input.size()), expected(input.size());
                    const float* inputs[1] = {input.data()};
                    float* outputs[1] = {out.data()};
                    MSaturationShaper::State state, referenceState;
                    s.ProcessChannels(&state, inputs, outputs, n, 1, false, mix, 0.0, 1.0, 0.0, bias, 0.0);
                    MSaturationShaper reference = Make(type, amount, false);
                    reference.mix = float(mix);
                    reference.bias = bias;
                    reference.kernel(&reference, &referenceState, input.data(), expected.data(), n);
                    // Compares bytes because == would accept -0 for +0 and would reject a NaN that
                    // matches.
                    ASSERT_EQ(0, std::memcmp(out.data(), expected.data(), out.size() * sizeof(float)))
                        << "type " << type << " amount " << amount << " bias " << bias << " mix " << mix;
                }
}
