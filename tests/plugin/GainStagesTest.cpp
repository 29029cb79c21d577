/*
 * Runs the gain, volume, panorama and dry/wet stages over short buffers of known samples and
 * compares the output with factors worked out by hand. Each test fills its own StageBuffers and
 * builds another from the same arguments as a reference, so nothing carries over between tests.
 * The stage value arrives as an MStageValue, either one constant or a pointer to one float per
 * sample, and several tests expect the same result from both forms. The last test reaches the
 * stages through a plug-in object, with parameters supplying the values.
 */
#include "plugin/frame/MGainStages.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
// The literal curve and its expected factors in GainInDecibels have eight entries, so a larger kN
// would read past their ends.
constexpr int32_t kN = 8;

// Channels of kN samples: channel c holds c + 1 + i / 10 (right: 10 + i).
struct StageBuffers
{
    // With offset 0, channel 0 runs 1.0, 1.1 to 1.7 and channel 1 runs 10.0, 10.1 to 10.7. A
    // distinct offset on an output makes a skipped write show up.
    explicit StageBuffers(int32_t channels, float offset = 0) : data(size_t(channels), std::vector<float>(kN))
    {
        for (int32_t c = 0; c < channels; ++c)
            for (int32_t i = 0; i < kN; ++i)
                data[size_t(c)][size_t(i)] = offset + float(c * 9 + 1) + i / 10.0f;
        for (auto& channel : data)
            pointers.push_back(channel.data());
    }
    float** Get() { return pointers.data(); }
    float At(int32_t c, int32_t i) const { return data[size_t(c)][size_t(i)]; }
    std::vector<std::vector<float>> data;
    // Points into data, so data must not be resized after construction. A copied StageBuffers
    // would still point at the samples of its source, which is why references are constructed
    // anew.
    std::vector<float*> pointers;
};

TEST(MGainStages, GainInDecibels)
{
    // 0 dB with extra gain 1: nothing in place, a copy out of place.
    StageBuffers in(2), out(2, 100);
    const StageBuffers original(2);
    // Input and output are the same pointers here, and the exact comparison demands bit-identical
    // samples.
    MGainStages::ApplyGain(MStageValue::Constant(0), in.Get(), in.Get(), kN, 2, 1.0f);
    EXPECT_EQ(in.data, original.data);
    MGainStages::ApplyGain(MStageValue::Constant(0), in.Get(), out.Get(), kN, 2, 1.0f);
    EXPECT_EQ(out.data, original.data);

    // -6 dB multiplies by exp(-6 x 0.11512925464970228) = 0.501187; extra gain multiplies on.
    MGainStages::ApplyGain(MStageValue::Constant(-6), in.Get(), out.Get(), kN, 2, 1.0f);
    EXPECT_NEAR(out.At(1, 3), original.At(1, 3) * 0.501187f, 1e-5);
    // Only channel 0 is processed: 2 x 0.501187 = 1.002374.
    MGainStages::ApplyGain(MStageValue::Constant(-6), in.Get(), out.Get(), kN, 1, 2.0f);
    EXPECT_NEAR(out.At(0, 3), original.At(0, 3) * 1.002374f, 1e-5);

    // A modulated gain: one value per sample.
    std::vector<float> curve = {0, -6, 6, 20, 0, 0, 0, -20};
    MGainStages::ApplyGain(MStageValue::PerSample(curve.data()), in.Get(), out.Get(), kN, 2, 1.0f);
    const float expected[] = {1, 0.501187f, 1.995262f, 10, 1, 1, 1, 0.1f};
    for (int32_t i = 0; i < kN; ++i)
        EXPECT_NEAR(out.At(1, i), original.At(1, i) * expected[i], 1e-4) << i;
}

// The factor is the square of the value: 0.5 gives 0.25 and 2 gives 4. The last argument chooses
// between replacing the output and adding to it.
TEST(MGainStages, VolumeIsSquared)
{
    StageBuffers in(2), out(2, 1);
    const StageBuffers original(2), before(2, 1);
    MGainStages::ApplyVolume(MStageValue::Constant(0.5), in.Get(), out.Get(), kN, 2, false);
    EXPECT_FLOAT_EQ(out.At(1, 2), original.At(1, 2) * 0.25f);
    StageBuffers summed(2, 1);
    MGainStages::ApplyVolume(MStageValue::Constant(0.5), in.Get(), summed.Get(), kN, 2, true);
    // At sample 4 the output held 2.4 and the input 1.4, so the sum is 2.4 + 0.35 = 2.75.
    EXPECT_FLOAT_EQ(summed.At(0, 4), before.At(0, 4) + original.At(0, 4) * 0.25f);
    StageBuffers unit(2, 1);
    MGainStages::ApplyVolume(MStageValue::Constant(1), in.Get(), unit.Get(), kN, 2, false);
    EXPECT_EQ(unit.data, original.data);
    std::vector<float> curve(kN, 0.5f);
    curve[1] = 2;
    MGainStages::ApplyVolume(MStageValue::PerSample(curve.data()), in.Get(), out.Get(), kN, 2, false);
    EXPECT_FLOAT_EQ(out.At(0, 1), original.At(0, 1) * 4);
    EXPECT_FLOAT_EQ(out.At(0, 2), original.At(0, 2) * 0.25f);
}

// The side the panorama turns away from is scaled by 1 - |panorama|, and the part it loses is
// added to the other side. The squared volume scales both.
TEST(MGainStages, PanoramaMovesTheAttenuatedSide)
{
    struct Case
    {
        double volume, panorama;
        bool modulated;
        // left = a L + b R, right = c L + d R
        float a, b, c, d;
    };
    // Third row: volume 0.5 gives 0.25, and panorama 0.5 leaves half of the left, 0.125, and sends
    // the other 0.125 to the right. With L = 1 and R = 10 the outputs are 0.125 and 2.625.
    const Case cases[] = {
        {1, -0.5, false, 1, 0.5f, 0, 0.5f},          {1, 1, false, 0, 0, 1, 1},
        {0.5, 0.5, false, 0.125f, 0, 0.125f, 0.25f}, {1, 0, false, 1, 0, 0, 1},
        {1, -0.5, true, 1, 0.5f, 0, 0.5f},           {0.5, 1, true, 0, 0, 0.25f, 0.25f},
    };
    for (const Case& k : cases)
    {
        StageBuffers in(2), out(2);
        const StageBuffers original(2);
        // These vectors must outlive the stage call, since PerSample receives only their pointers.
        std::vector<float> volume(kN, float(k.volume)), panorama(kN, float(k.panorama));
        const MStageValue v =
            k.modulated ? MStageValue::PerSample(volume.data()) : MStageValue::Constant(k.volume);
        const MStageValue p =
            k.modulated ? MStageValue::PerSample(panorama.data()) : MStageValue::Constant(k.panorama);
        MGainStages::ApplyVolumePanorama(v, p, in.Get(), out.Get(), kN, 2, false);
        for (int32_t i = 0; i < kN; ++i)
        {
            const float l = original.At(0, i), r = original.At(1, i);
            EXPECT_NEAR(out.At(0, i), k.a * l + k.b * r, 1e-5) << k.panorama << " " << k.modulated;
            EXPECT_NEAR(out.At(1, i), k.c * l + k.d * r, 1e-5) << k.panorama << " " << k.modulated;
        }
    }
    // Other channel counts: a volume, the panorama ignored.
    for (int32_t channels : {1, 6})
    {
        StageBuffers in(channels), out(channels);
        const StageBuffers original(channels);
        // Panorama 1 would silence the left of a stereo pair, so a mono result of 0.25 times the
        // input shows that it had no effect.
        MGainStages::ApplyVolumePanorama(MStageValue::Constant(0.5), MStageValue::Constant(1), in.Get(),
                                         out.Get(), kN, channels, false);
        EXPECT_FLOAT_EQ(out.At(channels - 1, 3), original.At(channels - 1, 3) * 0.25f);
    }
}

TEST(MGainStages, DryWetMix)
{
    const StageBuffers dry(2);
    const StageBuffers wet(2, 50);
    struct Case
    {
        double mix;
        bool equalPower;
        float dryGain, wetGain;
    };
    const Case cases[] = {{1.0, false, 0, 1},
                          {0.0, false, 1, 0},
                          {0.5, true, 0.70710678f, 0.70710678f},
                          {0.25, false, 0.75f, 0.25f}};
    for (const Case& k : cases)
        for (bool modulated : {false, true})
        {
            // The output buffer enters holding the wet signal and is overwritten with the mix, so
            // the separate wet buffer keeps the reference.
            StageBuffers d(2), out(2, 50);
            std::vector<float> curve(kN, float(k.mix));
            const MStageValue m =
                modulated ? MStageValue::PerSample(curve.data()) : MStageValue::Constant(k.mix);
            // Linear mixing weights dry by 1 - mix and wet by mix: at 0.25, samples 10 and 60 give
            // 7.5 + 15 = 22.5. Equal power at 0.5 uses 0.7071 for both, whose squares add up to 1.
            MGainStages::ApplyDryWet(m, d.Get(), out.Get(), kN, 2, k.equalPower);
            for (int32_t i = 0; i < kN; ++i)
                EXPECT_NEAR(out.At(1, i), dry.At(1, i) * k.dryGain + wet.At(1, i) * k.wetGain, 1e-4)
                    << k.mix << " " << modulated;
        }
}

} // namespace

#include "ProbePlugin.h"
#include "params/modulation/MParameterModulation.h"

namespace
{
// The plug-in's stages take the parameter's value in context over the processing channels.
TEST(MAudioPluginStages, ParametersReachTheStages)
{
    ProbePlugin plugin;
    plugin.processingChannelCount = 2;
    MModulationContext context;
    MDecibelParameter gain;
    gain.value.SetRange(-24, 24);
    gain.SetNumber(-6);
    MRealParameter pan;
    pan.value.SetRange(-1, 1);
    pan.SetNumber(-0.5);
    MRealParameter volume;
    volume.value.SetRange(0, 2);
    volume.SetNumber(1);

    // One channel more than the plug-in processes. Output and input start out equal.
    StageBuffers in(3), out(3);
    const StageBuffers original(3);
    // The last argument caps the channels at one, below the processing count of two.
    plugin.ApplyGain(context, gain, in.Get(), out.Get(), kN, 1.0f, 1);
    EXPECT_NEAR(out.At(0, 2), original.At(0, 2) * 0.501187f, 1e-5);
    EXPECT_EQ(out.At(1, 2), StageBuffers(3).At(1, 2)); // beyond the channel maximum: untouched

    // Overwrites both channels from the unchanged input: at sample 5, 1.5 + 0.5 x 10.5 = 6.75 on
    // the left and 5.25 on the right.
    plugin.ApplyVolumePanorama(context, volume, pan, in.Get(), out.Get(), kN);
    EXPECT_NEAR(out.At(0, 5), original.At(0, 5) + 0.5f * original.At(1, 5), 1e-5);
    EXPECT_NEAR(out.At(1, 5), 0.5f * original.At(1, 5), 1e-5);
}
} // namespace
