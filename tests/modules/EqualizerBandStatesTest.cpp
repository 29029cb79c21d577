// The equalizer module with a hostile band state: orders past the limit and a flood of points
// load clamped into its own band objects, and the blocks that then rebuild and run every
// stage neither allocate nor change the band objects.
#include "support/AllocationCounter.h"

#include "modules/equalizer/MTonematcherPlugin.h"
#include "storage/settings/MXMLItem.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

// Builds a stereo module at 48 kHz, loads an oversized XML graph through Store, then plays sine
// blocks through it. Pointers taken before the load show whether the band objects survived it. The
// allocation counter starts only after one warm-up block, so it covers just the repeated rebuilds
// and processing.
TEST(EqualizerBandStates, AHostileStateLoadsClampedAndPlaysWithoutAllocating)
{
    MTonematcherPlugin module(MInstanceDescriptor{nullptr, "MTonematcher", "EQ"});
    module.channelCount = 2;
    module.sampleRate = module.processingRate = 48000;
    module.SetupChannelBuffers();
    module.ParametersChanged();
    // Raw pointers are kept for comparison only and never dereferenced, so the check holds even if
    // a load replaced the bands.
    std::vector<MEqBandSet*> objects;
    for (auto& b : module.equalizer.bands)
        objects.push_back(b.get());

    MXMLItem state;
    MXMLItem* graph = state.GetOrAddSubItem(MString::FromCString("Graph"));
    // The two remainders mix the cases over six points: i = 0 is a Peak at 1e9, i = 1 a LowPass at
    // 2.5, i = 3 a Peak at 2.5.
    for (int32_t i = 0; i < 5000; ++i)
    {
        MXMLItem* p = graph->AddSubItem(MString::FromCString("point"));
        p->SetAttributeText(MXMLKey(MString::FromCString("X")), MString::FromCString(i % 2 ? "2.5" : "1e9"));
        p->SetAttributeText(MXMLKey(MString::FromCString("Order")), MString::FromCString("40"));
        p->SetAttributeText(MXMLKey(MString::FromCString("type")),
                            MString::FromCString(i % 3 ? "LowPass" : "Peak"));
        p->SetAttributeText(MXMLKey(MString::FromCString("Harmonics.Depth")), MString::FromCString("0.9"));
        p->SetAttributeText(MXMLKey(MString::FromCString("Harmonics.MaxCount")),
                            MString::FromCString("1000000000"));
        p->SetAttributeText(MXMLKey(MString::FromCString("Harmonics.Semitones")), MString::FromCString("1"));
    }
    MStoreContext load{0, &state};
    module.Store(load);
    // Must hold before the loop, which indexes bands by the old count.
    ASSERT_EQ(module.equalizer.bands.size(), objects.size());
    for (size_t i = 0; i < objects.size(); ++i)
    {
        EXPECT_EQ(module.equalizer.bands[i].get(), objects[i]);
        // The order of 40 loads as 15, for both filter types.
        EXPECT_EQ(module.equalizer.bands[i]->order, 15);
        EXPECT_EQ(module.equalizer.bands[i]->harmonicsMaxCount, 16);
        EXPECT_LE(module.equalizer.bands[i]->frequency, MEqShape::kMaximumFrequency);
    }

    std::vector<std::vector<float>> buffers(2, std::vector<float>(256));
    float* io[2] = {buffers[0].data(), buffers[1].data()};
    // Processing is in place, so the sine is written afresh before each call; otherwise a block
    // would filter the previous output.
    auto block = [&] {
        for (auto& b : buffers)
            for (size_t i = 0; i < b.size(); ++i)
                b[i] = float(0.25 * std::sin(0.05 * double(i)));
        module.ProcessBasicPlugin(io, io, 256);
    };
    block();
    if (!thrumwell::test::AllocationCountingAvailable())
        GTEST_SKIP() << "allocation counting unavailable";
    // Constructed after the buffers and the first block, whose allocations are therefore not
    // counted.
    thrumwell::test::AllocationCounter counter;
    for (int32_t k = 0; k < 6; ++k)
    {
        // Marked before ParametersChanged in each round, as no parameter value moves between
        // rounds.
        module.equalizer.MarkChanged();
        module.ParametersChanged();
        block();
    }
    EXPECT_EQ(counter.Allocations(), 0);
    for (const auto& b : buffers)
        for (float v : b)
            ASSERT_TRUE(std::isfinite(v));
}
