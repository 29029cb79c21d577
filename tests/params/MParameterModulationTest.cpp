// Per-parameter modulation: both roads, drift, the stored "MOD" tables and hostile ones.

#include "params/modulation/MParameterModulation.h"
#include "TestTree.h"
#include "core/errors/MException.h"
#include "params/curves/MEnvelope.h"
#include "params/MHostParameterList.h"
#include "params/kinds/MGraphPointParameters.h"
#include "storage/settings/MXMLItem.h"
#include "core/threads/MLock.h"
#include "core/threads/MNoWaitScope.h"
#include "support/AllocationCounter.h"
#include "support/HeldEventLock.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace
{
// A source with a fixed value, either constant or rendered as a block of that value.
class FixedSource : public MModulationSource
{
public:
    // The flag picks the road a source takes: constant sources are asked for one value, the others
    // render a block. Both give the same number, so results of the two roads can be compared.
    FixedSource(const char* n, double v, bool constant) : value(v), constantFlag(constant)
    {
        name = MString::FromCString(n);
    }
    bool IsConstant(MModulationContext&, void*, int32_t) override { return constantFlag; }
    double GetValue(MModulationContext&, void*, MParameter*, int32_t, bool) override { return value; }
    void RenderBlock(MModulationContext&, void*, MParameter*, float* out, int32_t count) override
    {
        for (int32_t i = 0; i < count; ++i)
            out[i] = float(value);
    }
    double value;
    bool constantFlag;
};

// A complete setup with one real parameter, its modulation and two sources. The parameter is
// declared last and so destroyed first, while the sources and the owner it points to still exist.
struct Rig
{
    FixedSource env{"Env 1", 0.5, true};
    FixedSource lfo{"LFO 1", 0.25, false};
    MModulationSources sources;
    MModulationContext context;
    MParameterOwner owner;
    MRealParameter parameter;

    Rig()
    {
        // The order sets the indices used throughout: 0 is "Env 1" with 0.5 and 1 is "LFO 1" with
        // 0.25. The list only points to the rig's own members.
        sources.sources = {&env, &lfo};
        context.Reserve(2, 8, 4096);
        // A fixed seed keeps drift the same from run to run.
        context.randomState = 12345;
        parameter.value.SetRange(0, 1);
        parameter.SetupReal(&owner, MString("Cutoff"), MString("Cut"), MString());
        // This creates the object that M() dereferences, so nothing may call M() before it.
        EnableModulation(parameter, &sources);
        parameter.modulationOn = 1;
    }
    MParameterModulation& M() { return *static_cast<MParameterModulation*>(parameter.modulation); }
    // Sets up one group with a chain of one slot at full depth, so the modulation is the source
    // value times the amount. With source 0 and an amount of 0.2 that is 0.5 * 0.2 = 0.1. It
    // overwrites Depth, so a test that wants another depth must set it afterwards.
    void OneSource(int32_t source, double amount)
    {
        M().Count = 1;
        M().ChainLength[0] = 1;
        M().Slot(0, 0).Source = source;
        M().Slot(0, 0).Amount.SetNumber(amount);
        M().Depth.SetNumber(1);
    }
};

// The block form on the 20 Hz..20 kHz scale: 0.5 is 632.5 Hz, a modulation of 0.1 adds 1000 Hz,
// and past 20 kHz the value is exactly the top; circular values wrap, others clamp.
TEST(MParameterModulationTest, BlockFormInFrequencyCircularAndPlainModes)
{
    Rig r;
    r.OneSource(0, 0.2); // "Env 1" at 0.5: a modulation of 0.1
    r.M().Domain = 1;
    float positions[] = {0.5f, 0.99f};
    r.M().ApplyToBlock(r.context, positions, 2);
    // Position 0.5 is 20 * 1000^0.5 = 632.4555 Hz. Adding 1000 Hz gives 1632.4555 Hz, which the
    // logarithm turns back into a position.
    EXPECT_NEAR(positions[0], std::log(1632.4555 / 20) / std::log(1000.0), 1e-6);
    r.M().Slot(0, 0).Amount.SetNumber(1); // +5000 Hz
    // Only the first position is reset. The second carries on from the first call: 0.99 is about
    // 18665 Hz, then 19665 Hz, and another 5000 Hz passes the top, so it must be exactly 1.
    positions[0] = 0.5f;
    r.M().ApplyToBlock(r.context, positions, 2);
    EXPECT_EQ(positions[1], 1.0f);

    r.M().Domain = 0;
    r.M().Slot(0, 0).Amount.SetNumber(-1); // -0.5
    float wrapped[] = {0.25f, 1.0f};
    float clamped[] = {0.25f, 1.0f};
    // Circular is still false for this call. 0.25 - 0.5 = -0.25 clamps to 0 here and wraps to 0.75
    // in the next call, while 1 - 0.5 = 0.5 is in range and comes out the same both ways.
    r.M().ApplyToBlock(r.context, clamped, 2);
    r.M().Circular = true;
    r.M().ApplyToBlock(r.context, wrapped, 2);
    EXPECT_FLOAT_EQ(wrapped[0], 0.75f);
    EXPECT_FLOAT_EQ(wrapped[1], 0.5f);
    EXPECT_EQ(clamped[0], 0.0f);
    EXPECT_EQ(clamped[1], 0.5f);
}

// Whether the block form acts at all: sources with a depth of 0 still wrap the values; no
// sources and a drift at 1e-9 leave them alone, while a drift above 1e-8 acts.
TEST(MParameterModulationTest, BlockFormActsWithSourcesOrAnActiveDrift)
{
    struct Case
    {
        bool source;
        double depth, drift;
        bool acts;
    };
    const Case cases[] = {
        {true, 0, 0, true}, {false, 1, 1e-9, false}, {false, 1, 0.5, true}, {true, 1, 0, true}};
    for (const Case& c : cases)
    {
        Rig r;
        if (c.source)
            r.OneSource(0, 0);
        // Must follow OneSource, which sets the depth to 1.
        r.M().Depth.SetNumber(c.depth);
        r.sources.driftOn = true;
        r.M().AnalogDrift.SetNumber(c.drift);
        // Wrapping makes the effect visible: the start value 1.25 falls below 1 as soon as the
        // block form acts, even with a modulation of 0, and stays 1.25 when it does not.
        r.M().Circular = true;
        std::vector<float> positions(2000, 1.25f); // longer than one stack scratch block
        r.context.BeginPass();
        r.M().ApplyToBlock(r.context, positions.data(), int32_t(positions.size()));
        EXPECT_EQ(positions[0] < 1, c.acts) << c.source << " " << c.drift;
        if (c.source)
        {
            // The last sample shows that the whole block was handled, not just the first scratch
            // block. The cases with a source have no drift and an amount of 0, so the result is
            // plain 1.25 - 1.
            EXPECT_FLOAT_EQ(positions[1999], 0.25f);
        }
    }
}

TEST(MParameterModulationTest, InnerParametersAreNamedAfterTheTarget)
{
    Rig r;
    EXPECT_EQ(MString::FromString4(r.M().Depth.displayName), MString("Cutoff mod  - Depth"));
    // The letter is the group and the digit the slot within it, so Slot(3, 3) is D4 and Slot(0, 0)
    // is A1.
    EXPECT_EQ(MString::FromString4(r.M().Slot(3, 3).Amount.displayName), MString("Cutoff mod  - D4"));
    // The first amount of a chain can be negative, while the second one starts at 0.
    EXPECT_EQ(r.M().Slot(0, 0).Amount.value.min, -1);
    EXPECT_EQ(r.M().Slot(0, 1).Amount.value.min, 0);
    EXPECT_TRUE(r.M().IsIdle());
    MParameterModulation* first = r.parameter.modulation == nullptr ? nullptr : &r.M();
    // Enabling modulation twice must keep the existing object; a replacement would lose its
    // settings and leave pointers to its inner parameters dangling.
    EnableModulation(r.parameter, &r.sources);
    EXPECT_EQ(&r.M(), first);
    EXPECT_EQ(r.sources.FindSource(MString("LFO 1")), 1);
    // A source is also found under "note " followed by its name with a small first letter.
    // Otherwise case counts, so "lfo 1" is not found, and neither is another prefix such as "Notes
    // ".
    EXPECT_EQ(r.sources.FindSource(MString("note lFO 1")), 1);
    EXPECT_EQ(r.sources.FindSource(MString("lfo 1")), -1);
    EXPECT_EQ(r.sources.FindSource(MString("Nope")), -1);
    EXPECT_EQ(r.sources.FindSource(MString("Notes LFO 1")), -1);
}

TEST(MParameterModulationTest, FrequencyAndCircularPositions)
{
    struct Case
    {
        int32_t domain;
        bool circular;
        double x, amount, expect;
    };
    // Position 0 is 20 Hz, and a modulation of 0.5 adds 5000 Hz on the frequency scale, where 1
    // stands for 10000 Hz.
    const double pos5020 = std::log(5020.0 / 20) / std::log(1000.0);
    // Position 0.9 is about 10024 Hz, so adding 10000 Hz just passes 20 kHz and gives 1; from 0.5
    // a full negative modulation falls below 20 Hz and gives 0. In the circular rows 0.8 + 0.3 =
    // 1.1 wraps to 0.1 and 0.2 - 0.5 = -0.3 wraps to 0.7.
    const Case cases[] = {
        {1, false, 0, 0.5, pos5020}, {1, false, 0.9, 1.0, 1},   {1, false, 0.5, -1, 0},
        {0, true, 0.8, 0.3, 0.1},    {0, true, 0.2, -0.5, 0.7}, {0, false, 0.9, 1, 1},
    };
    for (const Case& c : cases)
    {
        Rig r;
        r.OneSource(0, c.amount);
        r.env.value = 1; // the modulation is the amount
        r.M().Domain = c.domain;
        r.M().Circular = c.circular;
        EXPECT_NEAR(r.M().ApplyToNormalized(c.x, r.context, 64), c.expect, 1e-9)
            << c.domain << " " << c.x << " " << c.amount;
    }
}

TEST(MParameterModulationTest, OneValueAndBlockRoadsAgreeForConstantSources)
{
    Rig r;
    r.OneSource(0, 0.6);
    // The first group chains two slots, with operation 1 adding the second to the first, and the
    // second group is added to that result: 0.3 + 0.25 - 0.1 = 0.45.
    r.M().ChainLength[0] = 2;
    r.M().Slot(0, 1).Source = 0;
    r.M().Slot(0, 1).Operation = 1;
    r.M().Slot(0, 1).Amount.SetNumber(0.5);
    r.M().Count = 2;
    r.M().ChainLength[1] = 1;
    r.M().Slot(1, 0).Source = 1; // a block source holding 0.25
    r.M().Slot(1, 0).Amount.SetNumber(-0.4);
    // Both sources are constant for the first comparison, so the block is made from single values.
    r.lfo.constantFlag = true;
    const double one = r.M().Evaluate(r.context, 64);
    std::vector<float> block(64);
    r.context.BeginPass();
    r.M().RenderBlock(r.context, block.data(), 64);
    EXPECT_NEAR(one, 0.5 * 0.6 + 0.5 * 0.5 - 0.25 * 0.4, 1e-12);
    // Now "LFO 1" has to go through FixedSource::RenderBlock. Only the road changes, not the
    // value, so the result must stay the same.
    r.lfo.constantFlag = false; // the rendered block gives the same
    std::vector<float> rendered(64);
    r.context.BeginPass();
    r.M().RenderBlock(r.context, rendered.data(), 64);
    for (int i = 0; i < 64; ++i)
    {
        EXPECT_NEAR(block[size_t(i)], one, 1e-6);
        EXPECT_NEAR(rendered[size_t(i)], one, 1e-6);
    }
}

TEST(MParameterModulationTest, AMissingFirstSourceSilencesBothRoads)
{
    Rig r;
    // Index -1 means no source. As the first of the chain it silences everything, even the drift,
    // which is switched on below at its full amount.
    r.OneSource(-1, 1);
    r.sources.driftOn = true;
    r.M().AnalogDrift.SetNumber(1);
    EXPECT_EQ(r.M().Evaluate(r.context, 16), 0);
    // Filled with 9 so that the zeros expected below prove the block was written rather than
    // skipped.
    std::vector<float> out(16, 9.0f);
    r.M().RenderBlock(r.context, out.data(), 16);
    for (float v : out)
        EXPECT_EQ(v, 0);
    // Silent is not the same as idle: a modulation with a source slot in use is not idle, although
    // its output is 0.
    EXPECT_FALSE(r.M().IsIdle());
}

TEST(MParameterModulationTest, DriftStaysWithinItsAmountAndRepeatsWithTheSeed)
{
    // Each call builds a fresh rig, so the seed is the only thing that differs between the
    // renders.
    const auto render = [](uint64_t seed) {
        Rig r;
        r.sources.driftOn = true;
        r.sources.driftSpeed = 1;
        r.sources.sampleRate = 1000;
        r.M().AnalogDrift.SetNumber(0.3);
        r.context.randomState = seed;
        std::vector<float> out(4096);
        // The 4096 samples come from four passes of 1024, which puts block borders into the data
        // for the continuity check at the end.
        for (int pass = 0; pass < 4; ++pass)
        {
            r.context.BeginPass();
            r.M().RenderBlock(r.context, out.data() + pass * 1024, 1024);
        }
        return out;
    };
    const std::vector<float> a = render(7), b = render(7), c = render(8);
    // Both start at the far end of the range, so the first sample replaces them.
    float lo = 1, hi = -1;
    for (float v : a)
    {
        lo = std::min(lo, v);
        hi = std::max(hi, v);
    }
    EXPECT_GE(lo, -0.3f);
    EXPECT_LE(hi, 0.3f);
    EXPECT_LT(lo, -0.01f); // it moves
    // Compared for exact equality: the same seed must give the same samples, bit for bit.
    EXPECT_EQ(a, b);
    EXPECT_NE(a, c);
    // This includes the steps across 1024, 2048 and 3072. Drift that started anew with each block
    // would jump there.
    for (size_t i = 1; i < a.size(); ++i) // continuous across blocks
        EXPECT_LT(std::fabs(a[i] - a[i - 1]), 0.05f) << i;
}

TEST(MParameterModulationTest, SettingsRoundTripAndUntouchedLeavesNothing)
{
    MXMLItem root{MString("settings")};
    {
        // A modulation that was never changed writes no item, so the settings stay empty and the
        // same root can be used for the real save below.
        Rig r;
        r.parameter.StoreLoad({MStoreContext::Save, &root}, false);
        EXPECT_EQ(root.GetSubItemCount(), 0);
    }
    Rig r;
    // From here on, settings get values other than those of a fresh rig, so that one which is not
    // stored shows up after loading.
    r.OneSource(1, -0.5);
    r.M().ChainLength[0] = 2;
    r.M().Slot(0, 1).Source = 0;
    r.M().Slot(0, 1).Operation = 3;
    r.M().Slot(0, 1).Invert = true;
    // A slot has no curve until one is created, so this must come before Curve is used.
    r.M().Slot(0, 1).CreateCurve();
    r.M().Slot(0, 1).CurveEnabled = true;
    r.M().Slot(0, 1).Curve->SetLine(1, -1);
    r.M().UpAndDown[0] = true;
    r.M().Circular = true;
    r.M().Domain = 1;
    r.M().TransformationEnabled = true;
    r.M().Transformation->SetLine(-1, 1);
    r.M().Depth.SetNumber(0.75);
    r.parameter.StoreLoad({MStoreContext::Save, &root}, false);
    ASSERT_EQ(root.GetSubItemCount(), 1);

    Rig back;
    // Flags without Save mean loading. The new rig lists the same sources in the same order, so
    // the stored source names lead back to the same indices.
    back.parameter.StoreLoad({0, &root}, false);
    MParameterModulation& m = back.M();
    EXPECT_EQ(m.Count, 1);
    EXPECT_EQ(m.ChainLength[0], 2);
    EXPECT_EQ(m.Slot(0, 0).Source, 1);
    EXPECT_DOUBLE_EQ(m.Slot(0, 0).Amount.GetProcessingNumber(), -0.5);
    EXPECT_EQ(m.Slot(0, 1).Operation, 3);
    EXPECT_TRUE(m.Slot(0, 1).Invert);
    ASSERT_TRUE(m.Slot(0, 1).Curve);
    EXPECT_TRUE(m.Slot(0, 1).CurveEnabled);
    // The two lines run in opposite directions: this one starts at 1 and the transformation at -1,
    // so curves that were mixed up would be noticed.
    EXPECT_DOUBLE_EQ(m.Slot(0, 1).Curve->Evaluate(0), 1);
    EXPECT_TRUE(m.UpAndDown[0] && m.Circular && m.TransformationEnabled);
    EXPECT_EQ(m.Domain, 1);
    EXPECT_DOUBLE_EQ(m.Depth.GetProcessingNumber(), 0.75);
    EXPECT_DOUBLE_EQ(m.Transformation->Evaluate(0), -1);
    // A slot that was never used comes back without a source.
    EXPECT_EQ(m.Slot(1, 0).Source, -1);
}

TEST(MParameterModulationTest, MalformedItemsLoadSafely)
{
    struct Case
    {
        int32_t count, chain;
        const char* source;
        const char* op;
    };
    // The counts lie above the maximum of 4, below 0 and right at the limit. The names are
    // unknown, empty, or in the "note " form that still finds "Env 1"; "Zap" is no known
    // operation.
    const Case cases[] = {
        {99, 99, "Nope", "Zap"}, {-5, 3, "Env 1", "ADD"}, {2, -7, "", ""}, {4, 4, "note env 1", "min"}};
    for (const Case& c : cases)
    {
        MXMLItem root{MString("settings")};
        // The item carries the parameter's second name, "Cut", not the "Cutoff" it displays. With
        // another name the load would not find it and the test would check nothing.
        MXMLItem* mod = root.AddSubItem(MString("MOD#Cut"));
        mod->SetAttributeInt(MXMLKey(MString("Count")), c.count);
        mod->SetAttributeText(MXMLKey(MString("Domain")), MString("bogus"));
        mod->SetAttributeDouble(MXMLKey(MString("Depth")), NAN);
        for (int g = 0; g < 4; ++g)
        {
            MXMLItem* group = mod->AddSubItem(MString::FromCString(("R" + std::to_string(g)).c_str()));
            group->SetAttributeInt(MXMLKey(MString("Count")), c.chain);
            for (int k = 0; k < 4; ++k)
            {
                group->SetAttributeText(MXMLKey(MString::FromCString(("src" + std::to_string(k)).c_str())),
                                        MString::FromCString(c.source));
                group->SetAttributeText(MXMLKey(MString::FromCString(("op" + std::to_string(k)).c_str())),
                                        MString::FromCString(c.op));
                // Finite but far outside the amount's range. Without a limit it would overflow the
                // float output to infinity.
                group->SetAttributeDouble(MXMLKey(MString::FromCString(("x" + std::to_string(k)).c_str())),
                                          1e300);
            }
            group->AddSubItem(MString("Transformation0"))->SetAttributeDouble(MXMLKey(MString("MaxX")), NAN);
        }
        Rig r;
        // With a single source, 0 is the only valid index, which is why each source below must be
        // less than 1: either 0 or -1 for none.
        r.sources.sources = {&r.env}; // only one source
        r.parameter.StoreLoad({0, &root}, false);
        MParameterModulation& m = r.M();
        EXPECT_GE(m.Count, 0);
        EXPECT_LE(m.Count, 4);
        for (int g = 0; g < 4; ++g)
        {
            EXPECT_GE(m.ChainLength[g], 0);
            EXPECT_LE(m.ChainLength[g], 4);
            // Only slots inside the loaded chain length are looked at. The limits checked just
            // before keep g and k within the four by four slots.
            for (int k = 0; k < m.ChainLength[g]; ++k)
                EXPECT_LT(m.Slot(g, k).Source, 1);
        }
        std::vector<float> out(64);
        r.context.BeginPass();
        m.RenderBlock(r.context, out.data(), 64);
        for (float v : out)
            EXPECT_TRUE(std::isfinite(v));
        // Loading without an exception is not enough: both roads must also give finite numbers
        // from what was loaded.
        EXPECT_TRUE(std::isfinite(m.Evaluate(r.context, 64)));
    }
}

TEST(MParameterModulationTest, ARefusedCurveLeavesTheWholeModulationAsItWas)
{
    MXMLItem root{MString("settings")};
    MXMLItem* mod = root.AddSubItem(MString("MOD#Cut"));
    mod->SetAttributeInt(MXMLKey(MString("Count")), 1);
    // This value is valid and differs from the rig's depth of 1, so a load that applied it before
    // reaching the bad curve would leave 0.25 behind.
    mod->SetAttributeDouble(MXMLKey(MString("Depth")), 0.25);
    MXMLItem* group = mod->AddSubItem(MString("R0"));
    group->SetAttributeInt(MXMLKey(MString("Count")), 1);
    // An infinite Y in a curve point makes the load throw, unlike the NaN for MaxX in the test
    // above, which loads.
    group->AddSubItem(MString("Transformation0"))
        ->AddSubItem(MString("Point"))
        ->SetAttributeDouble(MXMLKey(MString("y")), INFINITY);
    Rig r;
    r.OneSource(1, 0.5);
    // Loading is all or nothing: the exception passes through to the caller, and the checks below
    // find the source and depth set before the call.
    EXPECT_THROW(r.parameter.StoreLoad({0, &root}, false), MException);
    EXPECT_EQ(r.M().Count, 1);
    EXPECT_EQ(r.M().Slot(0, 0).Source, 1);
    EXPECT_DOUBLE_EQ(r.M().Depth.GetProcessingNumber(), 1);
}

TEST(MParameterModulationTest, RenderParameterBlockAllocatesNothing)
{
    Rig r;
    r.OneSource(1, 0.5);
    r.M().Count = 2;
    r.M().ChainLength[1] = 1;
    r.M().Slot(1, 0).Source = 0;
    r.sources.driftOn = true;
    r.M().AnalogDrift.SetNumber(0.1);
    // The position runs from 0.2 to 0.4 across the block, with the ramp switched on below.
    r.M().BlockStart = 0.2;
    r.M().BlockEnd = 0.4;
    r.parameter.modulationRamp = 1;
    std::vector<float> out(4096);
    r.context.BeginPass();
    RenderParameterBlock(r.parameter, r.context, 4096, out.data()); // creates the drift state
    {
        // Created after the first render, so what that one had to allocate is not counted. Later
        // passes must manage with what already exists.
        thrumwell::test::AllocationCounter counter;
        for (int pass = 0; pass < 3; ++pass)
        {
            r.context.BeginPass();
            RenderParameterBlock(r.parameter, r.context, 4096, out.data());
        }
        // Not every build can count allocations. Without counting the renders still run, but the
        // number means nothing.
        if (thrumwell::test::AllocationCountingAvailable())
        {
            EXPECT_EQ(counter.Allocations(), 0);
        }
    }
    for (float v : out)
        EXPECT_TRUE(v >= 0 && v <= 1);
    // The rising ramp must still show through the modulation and the drift.
    EXPECT_GT(out[4095], out[0]);
}
} // namespace

namespace
{
TEST(MModulationParameterClassesTest, AmountCurveAndDepthText)
{
    MModulationAmountValue v;
    // The shape is finer around the centre of 0.5, which stays fixed like both ends. A quarter of
    // the way from the centre to the top, 0.625, becomes half of it, 0.75.
    for (auto [x, y] : {std::pair{0.5, 0.5}, {0.625, 0.75}, {1.0, 1.0}, {0.0, 0.0}})
        EXPECT_DOUBLE_EQ(v.ShapeForward(x), y);
    EXPECT_DOUBLE_EQ(v.ShapeInverse(0.75), 0.625);

    Rig r;
    r.parameter.value.SetNumber(0.9);
    MModulationDepthValue& depth = r.M().Depth.value;
    // The text is a percentage from -100 to 100 laid over 0..1, so 50 gives (50 + 100) / 200 =
    // 0.75.
    EXPECT_DOUBLE_EQ(depth.TextToNormalized(MString("50")), 0.75);
    EXPECT_DOUBLE_EQ(depth.TextToNormalized(MString("-100")), 0);
    // The "max" part of the text shows where the parameter ends up at this depth: 0.9 + 0.5 = 1.4,
    // which clamps to 1.
    const std::string atOne = Str(r.parameter.NormalizedToText(1));
    EXPECT_EQ(Str(depth.NormalizedToText(0.75)), "50.00% , max " + atOne);
    r.M().Circular = true;
    // With wrapping the same 1.4 becomes 0.4, so the text has to follow the Circular setting.
    EXPECT_EQ(Str(depth.NormalizedToText(0.75)), "50.00% , max " + Str(r.parameter.NormalizedToText(0.4)));
}
} // namespace

namespace
{
TEST(MGraphPointParametersTest, SnapshotCopiesTheFirst32Points)
{
    MEnvelope curve;
    MGraphPointParameters group(&curve);
    EXPECT_TRUE(curve.curveFlags & MEnvelope::CurveDrivenByParameters);
    // A marker value that a copy made by mistake would overwrite.
    curve.evaluationCopies[5].y = 7;
    group.SnapshotPoints(); // no points: nothing changes
    EXPECT_EQ(curve.evaluationCopies[5].y, 7);
    // Each point's Y is its own index, so a copied value tells which point it came from. 40 points
    // are more than the 32 copies.
    for (int i = 0; i < 40; ++i)
        curve.AddPoint(MEnvelopePoint(i / 40.0, i, 0));
    // Spoils the last of the 32 copies, so the 31 expected below can only come from the snapshot.
    curve.evaluationCopies[31].y = -1;
    group.SnapshotPoints();
    EXPECT_EQ(curve.evaluationCopies[31].y, 31);
    EXPECT_EQ(curve.evaluationCopies[0].x, 0);
}

// A curve of three points at X 0, 0.3 and 1 on a Y range of -1..1, with its point parameters.
struct PointRig
{
    // The curve is declared before the group, which takes its address as it is built and must not
    // outlive it.
    MEnvelope curve;
    MGraphPointParameters group{&curve};
    PointRig()
    {
        // A Y range of -1..1 makes positions and Y values differ: a Y of 0 is position 0.5.
        curve.MinY = -1;
        for (double x : {0.0, 0.3, 1.0})
            curve.AddPoint(MEnvelopePoint(x, 0, 0));
        // Set before Update, which creates the parameters, so that they are made with it.
        group.automatable = true;
        group.Update(false);
    }
    // The index is four times the point plus the field, both from 0, with the fields X, Y,
    // curvature and smoothness. Index 9 is 4 * 2 + 1, the Y of point 3.
    MParameter& At(int32_t index) { return *group.parameters[size_t(index)]; }
};

// Every point up to the maximum has four parameters, named and automatable by position;
// those of points the curve lacks read 0, show nothing and take no value.
TEST(MGraphPointParametersTest, ParametersCoverTheMaximumPoints)
{
    PointRig r;
    // 32 points with four fields each. An ASSERT, because At would index past the end of a shorter
    // list.
    ASSERT_EQ(r.group.parameters.size(), 128u);
    EXPECT_EQ(Str(r.At(9).GetName(false)), "Point 3 Y");
    EXPECT_EQ(Str(r.At(0).GetName(false)), "Point 1 X");
    EXPECT_EQ(Str(r.At(127).GetName(false)), "Point 32 smoothness");
    // Index 19 is the last field of point 5 and 20 the first of point 6: the border between
    // automatable and not lies there, although the curve has just three points.
    EXPECT_TRUE(r.At(19).flags0 & MParameterBase::F0Automatable);
    EXPECT_FALSE(r.At(20).flags0 & MParameterBase::F0Automatable);
    // 12 to 15 are the four fields of point 4, the first one the curve lacks, and 127 is the very
    // last parameter.
    for (int32_t i : {12, 13, 14, 15, 127})
    {
        EXPECT_FALSE(r.At(i).SetNormalized(0.7)) << i;
        r.At(i).ApplyNormalized(0.7);
        EXPECT_EQ(r.At(i).GetNormalized(), 0) << i;
        EXPECT_TRUE(r.At(i).GetValueText().IsEmpty()) << i;
    }
    // Writing to a missing point must neither create it nor leave anything in its evaluation copy.
    EXPECT_EQ(r.curve.GetPointCount(), 3);
    EXPECT_EQ(r.curve.evaluationCopies[3].y, 0);

    r.curve.Assignable = 0;
    EXPECT_TRUE(r.group.Update(true)) << "the process-wide option keeps them";
    EXPECT_EQ(r.group.parameters.size(), 128u);
    // Update reports true when it removes the parameters and false on the repeated call, which
    // finds nothing left to do.
    EXPECT_TRUE(r.group.Update(false));
    EXPECT_TRUE(r.group.parameters.empty());
    EXPECT_FALSE(r.group.Update(false));
}

// Writes of the full road into the points: X between its neighbours, the Y range, curvature
// on -1..1, both smoothness fields; a locked point keeps all four and a fixed Y only its Y.
TEST(MGraphPointParametersTest, WritesFollowTheFieldsAndFlags)
{
    struct Case
    {
        uint8_t flags;
        int32_t field;
        double v;
        double x, y, c, smooth; // point 2 afterwards
    };
    // X stops 1e-10 short of its neighbours at 0 and 1, so points never share a position. On the Y
    // range 0.25 is -1 + 0.25 * 2 = -0.5, and a curvature position of 0.75 is 2 * 0.75 - 1 = 0.5.
    const Case cases[] = {
        {0, 0, 0.0, 1e-10, 0, 0, 0},
        {0, 0, 1.0, 1 - 1e-10, 0, 0, 0},
        {0, 1, 0.25, 0.3, -0.5, 0, 0},
        {0, 2, 0.75, 0.3, 0, 0.5, 0},
        {0, 3, 0.4, 0.3, 0, 0, 0.4},
        {MEnvelopePoint::Locked, 1, 1, 0.3, 0, 0, 0},
        {MEnvelopePoint::Locked, 3, 1, 0.3, 0, 0, 0},
        {MEnvelopePoint::FixedY, 1, 1, 0.3, 0, 0, 0},
        {MEnvelopePoint::FixedY, 2, 1, 0.3, 0, 1, 0},
    };
    for (const Case& c : cases)
    {
        PointRig r;
        r.curve.GetPoint(1).flags = c.flags;
        // The call returns true even where a flag keeps the field from changing, so its result
        // does not tell whether the point moved; the fields are checked for that.
        EXPECT_TRUE(r.At(4 + c.field).SetNormalized(c.v));
        const MEnvelopePoint& p = r.curve.GetPoint(1);
        EXPECT_DOUBLE_EQ(p.x, c.x) << c.field << " " << c.v;
        EXPECT_DOUBLE_EQ(p.y, c.y) << c.field << " " << c.v;
        EXPECT_DOUBLE_EQ(p.c, c.c) << c.field << " " << c.v;
        EXPECT_DOUBLE_EQ(p.SmoothX1, c.smooth);
        EXPECT_DOUBLE_EQ(p.SmoothX2, c.smooth);
    }
    // The curvature's texts and typed values: 0.75 is 50%, -100 is 0.
    PointRig r;
    r.At(6).SetNormalized(0.75);
    EXPECT_EQ(Str(r.At(6).GetValueText()), "50.0%");
    EXPECT_EQ(Str(r.At(6).NormalizedToText(0.75)), "50.0%");
    EXPECT_DOUBLE_EQ(r.At(6).TextToNormalized(MString("-100")), 0);
    // Typed text for Y is a percentage of the range, not a Y value: 40 gives 0.4 although Y runs
    // from -1 to 1.
    EXPECT_DOUBLE_EQ(r.At(5).TextToNormalized(MString("40")), 0.4);
    EXPECT_DOUBLE_EQ(r.At(5).GetNormalized(), 0.5);
    // X 0 lies before point 2, so the write stops just after it instead of changing the order of
    // the points.
    r.At(8).SetNormalized(0); // point 3 to X 0 with point 2 at 0.3
    EXPECT_DOUBLE_EQ(r.curve.GetPoint(2).x, 0.3 + 1e-10);
}

// The real-time road writes only the evaluation copy and moves the counter; the full road
// leaves the copies alone while the curve keeps bit 3, and refreshes them without it.
TEST(MGraphPointParametersTest, RealtimeWritesGoToTheEvaluationCopies)
{
    PointRig r;
    // Brings the copies in line with the points first, so that each difference below comes from a
    // single write.
    r.group.SnapshotPoints();
    const int32_t counter = r.curve.GetCounter();
    r.At(5).ApplyNormalized(1);
    EXPECT_EQ(r.curve.evaluationCopies[1].y, 1);
    EXPECT_EQ(r.curve.GetPoint(1).y, 0);
    // The two getters read different places: the processing one sees the copy's Y of 1, the plain
    // one the point's Y of 0, which is 0.5 on -1..1.
    EXPECT_DOUBLE_EQ(r.At(5).GetProcessingNormalized(), 1);
    EXPECT_DOUBLE_EQ(r.At(5).GetNormalized(), 0.5);
    EXPECT_NE(r.curve.GetCounter(), counter);

    r.At(9).SetNormalized(0);
    EXPECT_EQ(r.curve.GetPoint(2).y, -1);
    // The point has moved but its copy has not, because the flag cleared on the next line is still
    // set.
    EXPECT_EQ(r.curve.evaluationCopies[2].y, 0);
    // The cast is needed because ~ turns the small flag type into an int.
    r.curve.curveFlags &= uint8_t(~MEnvelope::CurveNoCopyOnWrite);
    r.At(9).SetNormalized(1);
    EXPECT_EQ(r.curve.evaluationCopies[2].y, 1);
    // This copy held the 1 from the real-time write. The refresh takes all points, not just the
    // one written, so that value is gone.
    EXPECT_EQ(r.curve.evaluationCopies[1].y, 0) << "the refresh copies the points";
    r.At(5).SyncProcessingValue();
    EXPECT_DOUBLE_EQ(r.At(5).GetProcessingNormalized(), 0.5);
}
} // namespace

// A host list that records what is added to it.
struct RecordingList : MHostParameterList
{
    // Each row keeps the parameter's address and the prefix it was registered under. The list owns
    // none of them, so a row may be followed only while its parameter exists.
    std::vector<std::pair<MParameter*, std::string>> rows;
    std::vector<MParameterGroup*> groups;
    void AddHostParameter(MParameter* p, const MString& prefix) override { rows.emplace_back(p, Str(prefix)); }
    void AddParameterGroup(MParameterGroup* g) override { groups.push_back(g); }
    void RemoveParameterGroup(MParameterGroup* g) override { std::erase(groups, g); }
};

// A modulated parameter registers itself, then Depth, Analog drift and A1 .. D4, all under
// its prefix; an unmodulated one only itself. The inner ones carry the help texts.
TEST(MParameterModulationTest, RegisterWithModulationAddsTheInnerParametersInOrder)
{
    Rig r;
    RecordingList list;
    r.parameter.RegisterWithModulation(list, MString("Filter"));
    // 1 for the parameter itself, 2 for Depth and Analog drift and 16 for the amounts of four
    // groups with four slots.
    ASSERT_EQ(list.rows.size(), 19u);
    EXPECT_EQ(list.rows[0].first, &r.parameter);
    EXPECT_EQ(list.rows[1].first, &r.M().Depth);
    EXPECT_EQ(list.rows[2].first, &r.M().AnalogDrift);
    // i / 4 is the group and i % 4 the slot, so the order is A1 to A4, then B1, and so on up to
    // D4.
    for (int32_t i = 0; i < 16; ++i)
        EXPECT_EQ(list.rows[size_t(3 + i)].first, &r.M().Slot(i / 4, i % 4).Amount) << i;
    for (const auto& row : list.rows)
        EXPECT_EQ(row.second, "Filter");
    EXPECT_TRUE(Str(r.M().Depth.helpText()).starts_with("<name>Depth</name> controls the overall"));
    EXPECT_TRUE(Str(r.M().AnalogDrift.helpText()).ends_with("will require additional CPU power."));
    // Modulation was never enabled for this one, so it has no inner parameters to add.
    MRealParameter plain;
    plain.SetupReal(nullptr, MString("Plain"), MString(), MString());
    RecordingList one;
    plain.RegisterWithModulation(one, MString());
    EXPECT_EQ(one.rows.size(), 1u);
}

// Attached with registration, a point group joins the owner's groups (and leaves it when it
// goes), registers its 128 parameters under its name, and follows the curve's changes: the
// evaluation copies take the points, also when the curve switched its parameters off.
TEST(MGraphPointParametersTest, AttachRegistersUnderTheNameAndFollowsTheCurve)
{
    // The list and the curve are declared outside the inner block, since the group takes itself
    // off the list when it is destroyed and needs both to be alive.
    RecordingList list;
    MEnvelope curve;
    curve.SetLine(0, 1);
    // With this flag cleared, the group refreshes the evaluation copies when the curve changes.
    curve.curveFlags &= uint8_t(~MEnvelope::CurveNoCopyOnWrite);
    {
        MGraphPointParameters group(nullptr);
        group.Attach(&list, &curve, MString("Custom shape"), true);
        ASSERT_EQ(list.groups.size(), 1u);
        // Attaching only adds the group to the list; its parameters are registered in this
        // separate step.
        group.RegisterParameters(list);
        ASSERT_EQ(list.rows.size(), 128u);
        EXPECT_EQ(list.rows[5].second, "Custom shape");
        EXPECT_EQ(Str(list.rows[5].first->GetName(false)), "Point 2 Y");
        // A direct write to the point tells nobody. The copy follows when the change event below
        // runs its handlers, before ExecuteImmediately returns.
        curve.GetPoint(1).y = 0.25;
        MEventPayload payload;
        curve.changeEvent.ExecuteImmediately(&payload);
        EXPECT_EQ(curve.evaluationCopies[1].y, 0.25);
        EXPECT_DOUBLE_EQ(list.rows[5].first->GetProcessingNormalized(), 0.25);
        // Update empties the group, so the rows recorded above are not followed after this point.
        curve.Assignable = 0;
        group.Update(false);
        EXPECT_TRUE(group.parameters.empty());
        curve.GetPoint(1).y = 0.75;
        curve.changeEvent.ExecuteImmediately(&payload);
        // The group still listens to the curve without any parameters; otherwise the copy would
        // stay at 0.25.
        EXPECT_EQ(curve.evaluationCopies[1].y, 0.75);
    }
    // The end of the block destroyed the group, which must have removed itself, or the list would
    // keep a dangling pointer.
    EXPECT_TRUE(list.groups.empty());
}

// Automation on the audio thread while another thread holds the curve's lock and the event
// lock: nothing waits or allocates, the points stay as they are, and the last values arrive
// once the locks are free: through the owed change event the GUI side delivers, or through
// the next block's write.
TEST(MGraphPointParametersTest, AutomationNeverWaitsForTheCurveOrTheEventLock)
{
    using thrumwell::test::AllocationCounter;
    using thrumwell::test::AllocationCountingAvailable;
    using thrumwell::test::HeldEventLock;
    MCriticalSection lock;
    MEnvelope curve;
    // The curve only borrows the lock, which is declared first and so outlives it.
    curve.lock = &lock;
    curve.MinY = -1;
    curve.curveFlags &= uint8_t(~MEnvelope::CurveNoCopyOnWrite);
    for (double x : {0.0, 0.3, 0.6, 1.0})
        curve.AddPoint(MEnvelopePoint(x, 0, 0));
    MGraphPointParameters group(nullptr);
    group.Attach(nullptr, &curve, MString("Shape"), false, true);
    // Index 5 is the Y of point 2, 9 the Y of point 3 and 10 the curvature of point 3.
    auto& y1 = *group.parameters[5];
    auto& y2 = *group.parameters[9];
    auto& curvature2 = *group.parameters[10];
    // Delivers whatever the setup has queued, so that the pending counts below start from 0.
    MExecutePendingEvents();

    // 20 blocks: host automation of two Y values (as a queued host value lands: the value,
    // then the processing copy) and modulation of a curvature, with both locks held elsewhere.
    const auto blocks = [&](double base) {
        const double before1 = curve.GetPoint(1).y, before2 = curve.GetPoint(2).y;
        int64_t waits = 0, allocations = 0;
        {
            // The guard made here keeps the curve's lock taken for as long as the event lock is
            // held; both are free again at the end of the block.
            HeldEventLock held([&] { return std::make_unique<MLockGuard>(lock); });
            // Started after the locks are taken, so that the work of taking them is not counted.
            AllocationCounter counter;
            MNoWaitScope audio;
            for (int32_t b = 1; b <= 20; ++b)
            {
                // The last of the 20 steps is base + 0.2. Only this value has to arrive later; the
                // 19 before it may be lost.
                const double v = base + b / 100.0;
                // A write that has to be put off still returns true, as the value is kept and not
                // refused.
                EXPECT_TRUE(y1.SetNormalized(v));
                y1.ApplyNormalized(v);
                EXPECT_TRUE(y2.SetNormalized(1 - v));
                curvature2.ApplyNormalized(v);
                EXPECT_DOUBLE_EQ(y1.GetNormalized(), y1.GetProcessingNormalized()) << "a busy lock reads the copy";
            }
            // Read while the counter still exists, and checked only after the locks are released.
            waits = counter.Waits();
            allocations = counter.Allocations();
        }
        if (AllocationCountingAvailable())
        {
            EXPECT_EQ(waits, 0);
            EXPECT_EQ(allocations, 0);
        }
        EXPECT_EQ(curve.GetPoint(1).y, before1) << "nothing written under another thread's lock";
        EXPECT_EQ(curve.GetPoint(2).y, before2);
        // With the event lock busy not even the change event can be queued; it stays owed until a
        // later drain or write.
        EXPECT_EQ(curve.changeEvent.GetPendingCount(), 0);
    };

    // The GUI side's drain makes the owed change event; its handler takes the writes over.
    blocks(0.5);
    EXPECT_TRUE(group.HasDeferredWrites());
    MExecutePendingEvents();
    EXPECT_FALSE(group.HasDeferredWrites());
    // The last step was 0.5 + 0.2 = 0.7 for point 2, a Y of 0.4, and 1 - 0.7 = 0.3 for point 3, a
    // Y of -0.4.
    EXPECT_DOUBLE_EQ(curve.GetPoint(1).y, 2 * 0.7 - 1);
    EXPECT_DOUBLE_EQ(curve.GetPoint(2).y, 2 * 0.3 - 1);
    EXPECT_DOUBLE_EQ(y1.GetNormalized(), 0.7);

    // Without a drain, the next block that finds the lock free takes them over first.
    blocks(0.1);
    {
        MNoWaitScope audio;
        // Both locks are free now. A write to a different parameter is enough to bring in the two
        // Y values that were put off.
        curvature2.ApplyNormalized(0.5);
    }
    EXPECT_FALSE(group.HasDeferredWrites());
    // This round ended at 0.1 + 0.2 = 0.3, so the two values have changed places compared with the
    // first round.
    EXPECT_DOUBLE_EQ(curve.GetPoint(1).y, 2 * 0.3 - 1);
    EXPECT_DOUBLE_EQ(curve.GetPoint(2).y, 2 * 0.7 - 1);
    // The write that triggered the takeover must count as well: a curvature position of 0.5 is 0.
    EXPECT_EQ(curve.evaluationCopies[2].c, 0);
    EXPECT_EQ(curve.changeEvent.GetPendingCount(), 1) << "the editors hear of it";
    MExecutePendingEvents();
    // Delivering the event must not apply older values over those already taken over.
    EXPECT_DOUBLE_EQ(curve.GetPoint(1).y, 2 * 0.3 - 1);
}
