#include "plugin/MBlockModulation.h"
#include "plugin/MGainStages.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
constexpr int32_t kN = 8;

// Channels of kN samples: channel c holds c + 1 + i / 10 (right: 10 + i).
struct Buffers
{
    explicit Buffers(int32_t channels, float offset = 0) : data(size_t(channels), std::vector<float>(kN))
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
    std::vector<float*> pointers;
};

TEST(MGainStages, GainInDecibels)
{
    // 0 dB with extra gain 1: nothing in place, a copy out of place.
    Buffers in(2), out(2, 100);
    const Buffers original(2);
    MGainStages::ApplyGain(MStageValue::Constant(0), in.Get(), in.Get(), kN, 2, 1.0f);
    EXPECT_EQ(in.data, original.data);
    MGainStages::ApplyGain(MStageValue::Constant(0), in.Get(), out.Get(), kN, 2, 1.0f);
    EXPECT_EQ(out.data, original.data);

    // -6 dB multiplies by exp(-6 x 0.11512925464970228) = 0.501187; extra gain multiplies on.
    MGainStages::ApplyGain(MStageValue::Constant(-6), in.Get(), out.Get(), kN, 2, 1.0f);
    EXPECT_NEAR(out.At(1, 3), original.At(1, 3) * 0.501187f, 1e-5);
    MGainStages::ApplyGain(MStageValue::Constant(-6), in.Get(), out.Get(), kN, 1, 2.0f);
    EXPECT_NEAR(out.At(0, 3), original.At(0, 3) * 1.002374f, 1e-5);

    // A modulated gain: one value per sample.
    std::vector<float> curve = {0, -6, 6, 20, 0, 0, 0, -20};
    MGainStages::ApplyGain(MStageValue::PerSample(curve.data()), in.Get(), out.Get(), kN, 2, 1.0f);
    const float expected[] = {1, 0.501187f, 1.995262f, 10, 1, 1, 1, 0.1f};
    for (int32_t i = 0; i < kN; ++i)
        EXPECT_NEAR(out.At(1, i), original.At(1, i) * expected[i], 1e-4) << i;
}

TEST(MGainStages, VolumeIsSquared)
{
    Buffers in(2), out(2, 1);
    const Buffers original(2), before(2, 1);
    MGainStages::ApplyVolume(MStageValue::Constant(0.5), in.Get(), out.Get(), kN, 2, false);
    EXPECT_FLOAT_EQ(out.At(1, 2), original.At(1, 2) * 0.25f);
    Buffers summed(2, 1);
    MGainStages::ApplyVolume(MStageValue::Constant(0.5), in.Get(), summed.Get(), kN, 2, true);
    EXPECT_FLOAT_EQ(summed.At(0, 4), before.At(0, 4) + original.At(0, 4) * 0.25f);
    Buffers unit(2, 1);
    MGainStages::ApplyVolume(MStageValue::Constant(1), in.Get(), unit.Get(), kN, 2, false);
    EXPECT_EQ(unit.data, original.data);
    std::vector<float> curve(kN, 0.5f);
    curve[1] = 2;
    MGainStages::ApplyVolume(MStageValue::PerSample(curve.data()), in.Get(), out.Get(), kN, 2, false);
    EXPECT_FLOAT_EQ(out.At(0, 1), original.At(0, 1) * 4);
    EXPECT_FLOAT_EQ(out.At(0, 2), original.At(0, 2) * 0.25f);
}

TEST(MGainStages, PanoramaMovesTheAttenuatedSide)
{
    struct Case
    {
        double volume, panorama;
        bool modulated;
        // left = a L + b R, right = c L + d R
        float a, b, c, d;
    };
    const Case cases[] = {
        {1, -0.5, false, 1, 0.5f, 0, 0.5f},          {1, 1, false, 0, 0, 1, 1},
        {0.5, 0.5, false, 0.125f, 0, 0.125f, 0.25f}, {1, 0, false, 1, 0, 0, 1},
        {1, -0.5, true, 1, 0.5f, 0, 0.5f},           {0.5, 1, true, 0, 0, 0.25f, 0.25f},
    };
    for (const Case& k : cases)
    {
        Buffers in(2), out(2);
        const Buffers original(2);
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
        Buffers in(channels), out(channels);
        const Buffers original(channels);
        MGainStages::ApplyVolumePanorama(MStageValue::Constant(0.5), MStageValue::Constant(1), in.Get(),
                                         out.Get(), kN, channels, false);
        EXPECT_FLOAT_EQ(out.At(channels - 1, 3), original.At(channels - 1, 3) * 0.25f);
    }
}

TEST(MGainStages, DryWetMix)
{
    const Buffers dry(2);
    const Buffers wet(2, 50);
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
            Buffers d(2), out(2, 50);
            std::vector<float> curve(kN, float(k.mix));
            const MStageValue m =
                modulated ? MStageValue::PerSample(curve.data()) : MStageValue::Constant(k.mix);
            MGainStages::ApplyDryWet(m, d.Get(), out.Get(), kN, 2, k.equalPower);
            for (int32_t i = 0; i < kN; ++i)
                EXPECT_NEAR(out.At(1, i), dry.At(1, i) * k.dryGain + wet.At(1, i) * k.wetGain, 1e-4)
                    << k.mix << " " << modulated;
        }
}

// The modulation of a block of normalized values.
TEST(MBlockModulation, FrequencyCircularAndClamped)
{
    // 0.5 is 632.5 Hz on the 20 Hz..20 kHz scale; a modulation of 0.1 adds 1000 Hz.
    MBlockModulation frequency{true, false};
    float values[] = {0.5f, 0.5f, 0.9f};
    const float amounts[] = {0.1f, 0, 5};
    frequency.Apply(values, amounts, 3);
    EXPECT_NEAR(values[0], std::log(1632.4555 / 20) / std::log(1000.0), 1e-6);
    EXPECT_NEAR(values[1], 0.5f, 1e-6);
    EXPECT_EQ(values[2], 1.0f); // past 20 kHz: exactly the top

    MBlockModulation circular{false, true}, plain{false, false};
    float wrapped[] = {0.0f, 0.5f};
    float clamped[] = {0.0f, 0.5f};
    const float shifts[] = {-0.25f, 0.75f};
    circular.Apply(wrapped, shifts, 2);
    plain.Apply(clamped, shifts, 2);
    EXPECT_FLOAT_EQ(wrapped[0], 0.75f);
    EXPECT_FLOAT_EQ(wrapped[1], 0.25f);
    EXPECT_EQ(clamped[0], 0.0f);
    EXPECT_EQ(clamped[1], 1.0f);
}
} // namespace
