
#include "modules/saturator/SaturatorModule.h"
#include "modular/host/MModuleType.h"
#include "modules/dynamics/DynamicsModule.h"
#include "storage/settings/MXMLItem.h"

#include "ModuleTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <memory>
#include <new>
#include <vector>

namespace
{
std::unique_ptr<SaturatorModule> MakeSaturator(int32_t channels = 2)
{
    auto module = std::make_unique<SaturatorModule>(MInstanceDescriptor{nullptr, "Saturator", "Distortion"});
    module->channelCount = channels;
    module->sampleRate = module->processingRate = 48000;
    module->SetupChannelBuffers();
    module->ParametersChanged();
    return module;
}

void Load(SaturatorModule& m, MXMLItem& item)
{
    MStoreContext load{0, &item};
    m.Store(load);
}

void SetAttribute(MXMLItem& item, const char* key, const char* text)
{
    item.SetAttributeText(MXMLKey(MString::FromCString(key)), MString::FromCString(text));
}

double SaturatorDb(double v)
{
    return std::pow(10.0, v / 20);
}
} // namespace

TEST(SaturatorModule, ProductDefaultStateLoads)
{
    auto m = MakeSaturator();
    MXMLItem item;
    const char* const values[][2] = {{"#depth", "0"},     {"#evenharmonics", "0.24"}, {"#H2", "-0.192"},
                                     {"#H3", "0.12"},     {"#H4", "-0.152"},          {"#H5", "0.184"},
                                     {"#Harmonics", "1"}, {"#mode", "Soft 3"}};
    SetAttribute(item, "#", "1"); // a state's mark: keys are "#" and the short name
    for (const auto& v : values)
        SetAttribute(item, v[0], v[1]);
    Load(*m, item);
    EXPECT_EQ(m->dryWet.GetProcessingNumber(), 0);
    EXPECT_NEAR(m->evenHarmonics.GetProcessingNumber(), 0.24, 1e-12);
    const double h[4] = {-0.192, 0.12, -0.152, 0.184};
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(m->harmonic[i].GetProcessingNumber(), h[i], 1e-12);
    EXPECT_TRUE(m->harmonics.GetState());
    EXPECT_EQ(m->mode.value.GetIndex(), 2);
    EXPECT_TRUE(m->enableClipping.GetState());
    EXPECT_FALSE(m->clipAtEnd.GetState());
    EXPECT_FALSE(m->compander.GetState());
    EXPECT_EQ(m->inputGain.GetProcessingNumber(), 0);
    EXPECT_NEAR(m->threshold.GetProcessingNumber(), 1e-40, 1e-50);
}

TEST(SaturatorModule, EveryKeyRoundTrips)
{
    auto a = MakeSaturator();
    auto b = MakeSaturator();
    MoveAwayFromDefaults(*a);
    MXMLItem item;
    ExpectParametersRoundTrip(*a, *b, item);
}

// Both clipping switches away from their defaults survive a save and load; an older state that
// kept "Clipping at the end" under "Clip" still loads it.
TEST(SaturatorModule, ClippingSwitchesKeepTheirOwnKeys)
{
    auto a = MakeSaturator();
    *a->enableClipping.valuePtr = 0;
    *a->clipAtEnd.valuePtr = 1;
    MXMLItem item;
    MStoreContext save{MStoreContext::Save, &item};
    a->Store(save);
    auto b = MakeSaturator();
    Load(*b, item);
    EXPECT_FALSE(b->enableClipping.GetState());
    EXPECT_TRUE(b->clipAtEnd.GetState());

    const struct
    {
        const char* clip;
        bool enable, atEnd;
    } older[] = {{"1", true, true}, {"0", false, false}};
    for (const auto& o : older)
    {
        MXMLItem old;
        SetAttribute(old, "#", "1");
        SetAttribute(old, "#Clip", o.clip);
        auto c = MakeSaturator();
        Load(*c, old);
        EXPECT_EQ(c->enableClipping.GetState() != 0, o.enable) << o.clip;
        EXPECT_EQ(c->clipAtEnd.GetState() != 0, o.atEnd) << o.clip;
    }
}

// The compander's gain is multiplied in and divided out again: with nothing between, the
// output is the input times the output gain.
TEST(SaturatorModule, CompanderAloneIsTransparent)
{
    auto m = MakeSaturator();
    *m->compander.valuePtr = 1;
    *m->enableClipping.valuePtr = 0;
    m->mode.value.Index() = SaturatorModule::kModeDisabled;
    m->companderOutput.SetNumber(12);
    m->inputGain.SetNumber(6); // applied by the shaper step, which is off
    m->outputGain.SetNumber(-6);
    m->ParametersChanged();
    ModuleSignal s(2048, 0.9);
    s.Run(*m);
    for (size_t c = 0; c < 2; ++c)
        for (size_t i = 0; i < 2048; ++i)
            ASSERT_NEAR(s.out[c][i], s.in[c][i] * SaturatorDb(-6), 2e-6) << c << " " << i;
}

// The shaper with a dry mix passes input x gain, which the clipper after it holds to +-1; with a
// full mix and no bias the shaper's output is not clamped again.
TEST(SaturatorModule, DryMixIsClippedAfterTheShaper)
{
    auto m = MakeSaturator();
    m->dryWet.SetNumber(0);
    m->inputGain.SetNumber(12);
    m->ParametersChanged();
    ModuleSignal s(512, 0.5);
    s.Run(*m); // the first block ramps mix and gain
    s.Run(*m);
    float peak = 0;
    for (size_t i = 0; i < 512; ++i)
    {
        ASSERT_NEAR(s.out[0][i], std::clamp(s.in[0][i] * float(SaturatorDb(12)), -1.0f, 1.0f), 1e-5) << i;
        peak = std::max(peak, std::fabs(s.out[0][i]));
    }
    EXPECT_EQ(peak, 1.0f);
    *m->clipAtEnd.valuePtr = 1; // no clamp anywhere in the module
    s.Run(*m);
    EXPECT_GT(*std::max_element(s.out[0].begin(), s.out[0].end()), 1.5f);
}

TEST(SaturatorModule, HarmonicsWithoutWetOnlyApplyTheirGain)
{
    auto m = MakeSaturator();
    m->mode.value.Index() = SaturatorModule::kModeDisabled;
    *m->harmonics.valuePtr = 1;
    m->harmonicsGain.SetNumber(-6);
    m->harmonic[0].SetNumber(0.5);
    m->dryWet.SetNumber(0);
    m->ParametersChanged();
    ModuleSignal s(256, 0.5);
    s.Run(*m); // set with SetNumber: the first block already plays the mix as it stands
    s.Run(*m);
    for (size_t i = 0; i < 256; ++i)
        ASSERT_NEAR(s.out[0][i], s.in[0][i] * SaturatorDb(-6), 1e-5) << i;
}

// A steady dry mix at unity input gain: the shaper passes x + 0 and the clipper holds it to +-1,
// whatever is left of the harmonics generator (at a mix of zero only its first harmonic, at the
// harmonics gain). Bit for bit, -0 coming out as +0 as the shaper's sum gives it.
TEST(SaturatorModule, SteadyDryMixIsTheClippedInputBitForBit)
{
    const float samples[] = {0.25f, -0.0f, 0.0f, 1.5f, -3.0f, 1.0f, -1.0f, 0.999f, -1e-30f, 7e-39f};
    const struct
    {
        bool harmonics;
        double harmonicsGainDb;
    } cases[] = {{false, 0}, {true, 0}, {true, -6}};
    for (const auto& k : cases)
    {
        auto m = MakeSaturator();
        m->dryWet.SetNumber(0);
        *m->harmonics.valuePtr = k.harmonics ? 1 : 0;
        m->harmonicsGain.SetNumber(k.harmonicsGainDb);
        for (int32_t i = 0; i < 4; ++i)
            m->harmonic[i].SetNumber(0.3 - 0.2 * i);
        m->ParametersChanged();
        const int32_t n = 64;
        ModuleSignal s(n);
        for (auto& channel : s.in)
            for (int32_t i = 0; i < n; ++i)
                channel[size_t(i)] = samples[size_t(i) % std::size(samples)] * (i < 40 ? 1.0f : -1.0f);
        // The module's own factor (e^(dB ln10/20)): the product must round as its own does.
        const float drive = k.harmonics ? float(std::exp(k.harmonicsGainDb * 0.11512925464970228)) : 1.0f;
        for (int block = 0; block < 2; ++block)
        {
            s.Run(*m);
            for (size_t c = 0; c < 2; ++c)
                for (int32_t i = 0; i < n; ++i)
                {
                    float expected = std::clamp(s.in[c][size_t(i)] + 0.0f, -1.0f, 1.0f);
                    if (drive != 1.0f)
                        expected *= drive;
                    ASSERT_EQ(std::bit_cast<uint32_t>(s.out[c][size_t(i)]), std::bit_cast<uint32_t>(expected))
                        << k.harmonics << " " << k.harmonicsGainDb << " block " << block << " " << c << " "
                        << i;
                }
        }
    }
}

// Once the mix leaves zero the shaper works again: the module then sounds as one that stood at
// the new mix from the start.
TEST(SaturatorModule, AMixLeavingZeroShapesAgain)
{
    auto moved = MakeSaturator();
    auto steady = MakeSaturator();
    moved->dryWet.SetNumber(0);
    steady->dryWet.SetNumber(0.5);
    ModuleSignal s(256, 0.9);
    s.Run(*moved);
    s.Run(*steady);
    moved->dryWet.SetNumber(0.5); // its ramp starts where the value now stands
    s.Run(*moved);
    const std::vector<std::vector<float>> movedOut = s.out;
    s.Run(*steady);
    EXPECT_EQ(movedOut, s.out);
    bool shaped = false;
    for (size_t i = 0; i < 256; ++i)
        shaped = shaped || s.out[0][i] != std::clamp(s.in[0][i], -1.0f, 1.0f);
    EXPECT_TRUE(shaped);
}

// A host's state gets input gain and dry/wet once, as the module's own path does.
TEST(SaturatorModule, ProcessWithStateMatchesTheModulePath)
{
    auto a = MakeSaturator();
    auto b = MakeSaturator();
    for (SaturatorModule* m : {a.get(), b.get()})
    {
        m->inputGain.SetNumber(6);
        m->outputGain.SetNumber(-3);
        m->dryWet.SetNumber(0.5);
        m->mode.value.Index() = 2;
        m->ParametersChanged();
    }
    struct alignas(SaturatorState) Room
    {
        unsigned char bytes[sizeof(SaturatorState)];
    };
    ASSERT_EQ(SaturatorModule::CreateProcessingState(nullptr), sizeof(Room));
    auto room = std::make_unique<Room>();
    SaturatorModule::CreateProcessingState(room.get());
    auto* state = std::launder(reinterpret_cast<SaturatorState*>(room.get()));
    ASSERT_TRUE(b->InitProcessingState(*state));
    ModuleSignal x(256, 0.4), y(256, 0.4);
    *b->compander.valuePtr = 1;
    b->parametersChanged = true; // as a change marks it; PrepareBlock takes it up
    *a->compander.valuePtr = 1;
    a->ParametersChanged();
    for (int block = 0; block < 2; ++block)
    {
        b->PrepareBlock(256);
        x.Run(*a);
        EXPECT_EQ(b->ProcessWithState(*state, y.ip, y.op, 256), 0);
    }
    for (size_t i = 0; i < 256; ++i)
        ASSERT_NEAR(x.out[1][i], y.out[1][i], 1e-6) << i;
    state->~SaturatorState();
}

TEST(SaturatorModule, SteadyBlocksDoNotAllocate)
{
    auto m = MakeSaturator();
    *m->compander.valuePtr = 1;
    *m->harmonics.valuePtr = 1;
    m->harmonic[1].SetNumber(0.3);
    m->evenHarmonics.SetNumber(0);
    m->ParametersChanged();
    ModuleSignal s(3000);
    const int64_t allocations = AllocationsOfSteadyBlocks(*m, s);
    if (allocations < 0)
        GTEST_SKIP();
    EXPECT_EQ(allocations, 0);
}

TEST(SaturatorModule, CompanderCurveChangesBetweenBlocksDoNotAllocate)
{
    // The compander's curve is rebuilt on the audio thread whenever its threshold or ratio
    // moves: the room reserved at construction holds every curve they make.
    auto m = MakeSaturator();
    *m->compander.valuePtr = 1;
    m->ParametersChanged();
    ModuleSignal s(512);
    s.Run(*m);
    if (!thrumwell::test::AllocationCountingAvailable())
        GTEST_SKIP();
    thrumwell::test::AllocationCounter counter;
    for (double threshold : {0.0, 0.001, 0.1, 0.5, 1.0, 2.0})
        for (double ratio : {1.0, 1.5, 4.0, 19.99, 20.0})
        {
            m->companderThreshold.SetNumber(threshold);
            m->companderRatio.SetNumber(ratio);
            m->ParametersChanged();
            s.Run(*m);
        }
    EXPECT_EQ(counter.Allocations(), 0);
}

// Work buffers are set up, not taken from the stack: long blocks run on a 256 KB stack.
TEST(SaturatorModule, LongBlocksOnASmallStack)
{
    auto m = MakeSaturator();
    *m->compander.valuePtr = 1;
    *m->harmonics.valuePtr = 1;
    m->ParametersChanged();
    ModuleSignal s(131072);
    RunOnSmallStack(256 * 1024, [&] { s.Run(*m); });
    EXPECT_TRUE(std::isfinite(s.out[1][131071]));
}

TEST(SaturatorModule, ParameterChangesWhileBlocksRun)
{
    auto* m = new SaturatorModule(MInstanceDescriptor{nullptr, "Saturator", "Distortion"});
    RunWhileChanging(m, [m](int i) {
        m->SetParameterFromHost(0, m->FindParameterIndex(&m->compander), i % 2);
        m->SetParameterFromHost(0, m->FindParameterIndex(&m->mode), (i % 10) / 9.0);
        m->SetParameterFromHost(0, m->FindParameterIndex(&m->dryWet), (i % 3) / 2.0);
        m->SetParameterFromHost(0, m->FindParameterIndex(&m->harmonics), (i / 2) % 2);
    });
}

TEST(SaturatorModule, CurveFollowsTheShapeAcrossTheView)
{
    auto m = MakeSaturator();
    SaturationCurve curve;
    curve.UpdateView(10, 0, 110, 100);
    m->mode.value.Index() = SaturatorModule::kModeDisabled;
    curve.RefreshShape(*m);
    const auto& line = curve.BuildPoints();
    ASSERT_EQ(line.size(), 101u);
    for (const auto& p : line)
        ASSERT_NEAR(p.y, 100 - (p.x - 10), 1e-4) << "the diagonal";
    m->mode.value.Index() = 4; // "Clip 1": rises above the diagonal and tops out at 1
    curve.RefreshShape(*m);
    const auto& bent = curve.BuildPoints();
    EXPECT_NEAR(bent.back().y, 0, 1e-3);
    EXPECT_LT(bent[50].y, 50 - 10) << "above the diagonal in value (up is fewer pixels)";
    EXPECT_NEAR(curve.MarkerColumn(0.25), 35, 1e-12);
}

// The registry builds each module by its type name; "DynamicsEx" is the stand-alone form.
TEST(ModuleRegistry, DynamicsAndSaturatorAreBuiltByTypeName)
{
    DynamicsModule::Register();
    SaturatorModule::Register();
    const auto make = [](const char* name) {
        MModuleType type(MString::FromCString(name), MString::FromCString(name), MString(), MString("Tools"),
                         nullptr, 2, 2, false);
        return std::unique_ptr<MAudioPlugin>(
            type.CreateModule(MInstanceDescriptor{nullptr, "Module", "Tools"}));
    };
    const auto dynamics = make("Dynamics"), extended = make("DynamicsEx"), saturator = make("Saturator");
    ASSERT_NE(dynamic_cast<DynamicsModule*>(dynamics.get()), nullptr);
    ASSERT_NE(dynamic_cast<DynamicsModule*>(extended.get()), nullptr);
    ASSERT_NE(dynamic_cast<SaturatorModule*>(saturator.get()), nullptr);
    EXPECT_EQ(dynamics->multiParameterCount, 0);
    EXPECT_EQ(dynamics->modulatorCount, 0);
    EXPECT_EQ(extended->multiParameterCount, 64);
    EXPECT_EQ(extended->modulatorCount, 4);
    for (const char* name : {"Dynamics", "DynamicsEx", "Saturator"})
        MModuleType::InstallModuleCreator(MString::FromCString(name), nullptr);
}

// The marker follows the smoothed input peak while an editor shows the module, and only then.
TEST(SaturatorModule, InputLevelFollowsTheBlockPeakWithAnEditor)
{
    auto m = MakeSaturator();
    ModuleSignal s(512, 0.5);
    s.Run(*m);
    EXPECT_EQ(m->inputLevel.load(), 0.0);
    m->editorOpen = true;
    s.Run(*m);
    const double peak = *std::max_element(s.in[1].begin(), s.in[1].end());
    EXPECT_NEAR(m->inputLevel.load(), 0.8 * peak, 1e-6);
    s.Run(*m);
    EXPECT_NEAR(m->inputLevel.load(), 0.2 * 0.8 * peak + 0.8 * peak, 1e-6);
    const double before = m->inputLevel.load();
    m->ProcessBasicPlugin(s.ip, s.op, 0);
    EXPECT_EQ(m->inputLevel.load(), before);
}
