#include "modular/host/MModuleType.h"
#include "modules/dynamics/DynamicsModule.h"
#include "modules/dynamics/DynamicsModuleMB.h"
#include "modules/saturator/SaturatorModule.h"
#include "modules/saturator/SaturatorModuleMB.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace
{
MInstanceDescriptor Descriptor()
{
    return MInstanceDescriptor{nullptr, "Module", "Tools"};
}

DynamicsModule& Band(DynamicsModuleMB& mb, int32_t i)
{
    return static_cast<DynamicsModule&>(*mb.bandPlugins[size_t(i)]);
}

bool HasRow(const MAudioPlugin& m, const MParameter* p)
{
    for (MParameter* q : m.parameterList)
        if (q == p)
            return true;
    return false;
}
} // namespace

TEST(DynamicsModuleMB, SixDynamicsBandsWithoutSideChainControls)
{
    DynamicsModuleMB mb(Descriptor());
    EXPECT_EQ(mb.GetClassName(), MString("PressorMB"));
    ASSERT_EQ(mb.GetBandPluginCount(), DynamicsModuleMB::kBandCount);
    for (int32_t i = 0; i < DynamicsModuleMB::kBandCount; ++i)
    {
        DynamicsModule& band = Band(mb, i);
        EXPECT_EQ(band.GetParentPlugin(), &mb);
        EXPECT_FALSE(HasRow(band, &band.sideChainHighPass)) << i;
        EXPECT_TRUE(HasRow(band, &band.processors[0].ratio));
        EXPECT_EQ(band.processors[0].ratio.GetProcessingNumber(), 1.0);
    }
}

// The temp gain is taken back divided by the mean ratio of the bands in use with processor 1 on.
TEST(DynamicsModuleMB, TempGainCompensationFollowsTheBandsRatios)
{
    const struct
    {
        double temp;
        int32_t bands;
        double ratios[2];
        bool on[2];
        double c;
    } cases[] = {
        {-6, 2, {2, 4}, {true, true}, 1},        // a cut is given back in full
        {6, 2, {2, 4}, {true, true}, 1.0 / 3},   // mean ratio 3: -2 dB at the output
        {6, 2, {2, 4}, {false, false}, 1},       // no band counts
        {6, 1, {0.5, 4}, {true, true}, 1},       // an expansion gives a mean below 1
        {6, 1, {20, 4}, {true, true}, 1.0 / 20}, // infinity counts as 20
        {6, 1, {2, 4}, {true, true}, 0.5},       // the second band is not in use
    };
    for (const auto& c : cases)
    {
        DynamicsModuleMB mb(Descriptor());
        mb.SetBandCount(c.bands);
        mb.tempGain.SetNumber(c.temp);
        for (int32_t b = 0; b < 2; ++b)
        {
            Band(mb, b).processors[0].ratio.SetNumber(c.ratios[b]);
            *Band(mb, b).processors[0].enabled.valuePtr = c.on[b];
        }
        EXPECT_DOUBLE_EQ(mb.UpdateGainCompensation(), c.c) << c.temp << " " << c.bands;
        EXPECT_DOUBLE_EQ(mb.tempGainReversal, c.c);
    }
}

// Through the frame: a band at 4:1 whose threshold the signal never reaches passes it, so the
// output shows what the compensation left of the temp gain: 6 dB in, 6 / 4 dB out.
TEST(DynamicsModuleMB, RunsAsOneSerialBand)
{
    DynamicsModuleMB mb(Descriptor());
    mb.sampleRate = 48000;
    mb.Setup();
    mb.crossoverType.value.Index() = MAudioPluginMB::KindSerial;
    mb.ReInitializeCrossover(false);
    mb.SetBandCount(1);
    mb.Resetup();
    mb.tempGain.SetNumber(6);
    Band(mb, 0).processors[0].threshold.SetNumber(1);
    Band(mb, 0).processors[0].ratio.SetNumber(4);
    Band(mb, 0).ParametersChanged();
    const double factor = std::pow(10.0, 4.5 / 20);
    std::vector<float> left(256), right(256), outLeft(256), outRight(256);
    for (int32_t block = 0; block < 8; ++block)
    {
        for (size_t i = 0; i < 256; ++i)
            left[i] = right[i] = float(0.1 * std::sin(0.03 * double(block * 256 + int32_t(i))));
        // Every input slot: the side-chain bus is there but left out, as a host that does not
        // feed it hands it.
        float* in[4] = {left.data(), right.data(), nullptr, nullptr};
        float* out[2] = {outLeft.data(), outRight.data()};
        ASSERT_EQ(mb.inputBusCount, 2);
        mb.ProcessBlock(in, out, 256, mb.transport);
    }
    EXPECT_DOUBLE_EQ(mb.tempGainReversal, 0.25);
    for (size_t i = 0; i < 256; ++i)
        ASSERT_NEAR(outLeft[i], factor * 0.1 * std::sin(0.03 * double(7 * 256 + int32_t(i))), 1e-4) << i;
}

TEST(SaturatorModuleMB, SixSaturatorBandsWithoutCurves)
{
    SaturatorModuleMB mb(Descriptor());
    EXPECT_EQ(mb.GetClassName(), MString("SaturatorMB"));
    ASSERT_EQ(mb.GetBandPluginCount(), SaturatorModuleMB::kBandCount);
    for (int32_t i = 0; i < SaturatorModuleMB::kBandCount; ++i)
    {
        auto& band = static_cast<SaturatorModule&>(*mb.bandPlugins[size_t(i)]);
        EXPECT_FALSE(band.curveDisplayEnabled) << i;
        EXPECT_EQ(band.mode.value.GetIndex(), 0);
        EXPECT_TRUE(band.enableClipping.GetState());
    }
    SaturatorModule single(Descriptor());
    single.CreateParameters();
    EXPECT_TRUE(single.curveDisplayEnabled);
}

TEST(MultibandModules, TheRegistryBuildsThemByTypeName)
{
    DynamicsModuleMB::Register();
    SaturatorModuleMB::Register();
    for (const char* name : {"DynamicsMB", "SaturatorMB"})
    {
        MModuleType type(MString::FromCString(name), MString::FromCString(name), MString(), MString("Tools"),
                         nullptr, 2, 2, false);
        std::unique_ptr<MAudioPlugin> made(type.CreateModule(Descriptor()));
        EXPECT_NE(dynamic_cast<MAudioPluginMB*>(made.get()), nullptr) << name;
        MModuleType::InstallModuleCreator(MString::FromCString(name), nullptr);
    }
}
