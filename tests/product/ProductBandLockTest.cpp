// The equalizer's band lock against the audio thread in a real instance: while another thread
// holds the lock (as the automatic equalization or a band graph does) and the event lock (as
// the GUI thread does while it posts or drains), blocks with band automation and macro moves
// neither wait nor allocate, and the values reach the bands and the filters once the locks
// are free.

#include "ProductTestSupport.h"

#include "dsp/filters/MEqShape.h"
#include "dsp/filters/MStageList.h"
#include "support/AllocationCounter.h"

#include <chrono>
#include <future>
#include <thread>
#include <vector>

using thrumwell::test::AllocationCounter;
using thrumwell::test::AllocationCountingAvailable;

namespace
{
int32_t RowNamed(CustomPlugin& plugin, const char* name)
{
    for (int32_t row = 0; row < plugin.MAudioPluginBase::GetRowCount(); ++row)
        if (Str(plugin.GetParameterRowName(row, true)) == name)
            return row;
    ADD_FAILURE() << "no row " << name;
    return -1;
}
} // namespace

TEST(ProductBandLock, BandAutomationAndMacroMovesNeverWaitForTheEqualizer)
{
    auto plugin = MakeProduct();
    const int32_t gainRow = RowNamed(*plugin, "Equalizer 1 - EQ 4 - Gain 4");
    const int32_t typeRow = RowNamed(*plugin, "Equalizer 1 - EQ 4 - Type 4");
    const int32_t frequencyRow = RowNamed(*plugin, "Equalizer 1 - EQ 3 - Frequency 3"); // "Cure" moves it
    const int32_t cureRow = RowNamed(*plugin, "Cure");
    ASSERT_TRUE(gainRow >= 0 && typeRow >= 0 && frequencyRow >= 0 && cureRow >= 0);
    auto* gain = dynamic_cast<MEqBandRealParameter*>(plugin->GetRow(gainRow).param);
    ASSERT_NE(gain, nullptr);
    ASSERT_NE(gain->shape, nullptr);
    MEqShape& shape = *gain->shape;
    MParameter& frequency = *plugin->GetRow(frequencyRow).param;

    std::vector<float> left(256, 0.1f), right(256, 0.1f), outLeft(256), outRight(256);
    float* in[2] = {left.data(), right.data()};
    float* out[2] = {outLeft.data(), outRight.data()};
    MPlaybackInfo record{};
    // Settle the first blocks' work with the same kinds of values.
    auto block = [&](double x) {
        plugin->SetParameterFromHost(0, gainRow, x);
        plugin->SetParameterFromHost(48, typeRow, x);
        plugin->SetParameterFromHost(96, cureRow, x);
        plugin->ProcessBlock(in, out, 256, record);
    };
    for (double x : {0.2, 0.4})
        block(x);
    const double frequencyBefore = frequency.GetNormalized();

    std::promise<void> held, release;
    std::thread holder([&] {
        auto bands = shape.LockBands();
        MEventLock::SetMultiThreaded(true);
        const bool entered = MEventLock::Enter();
        held.set_value();
        // Bounded: a block that waits shows as a counted wait, not as a hang.
        release.get_future().wait_for(std::chrono::seconds(2));
        MEventLock::Leave(entered);
    });
    held.get_future().wait();
    int64_t waits = 0, allocations = 0;
    for (int32_t b = 0; b < 20; ++b)
    {
        AllocationCounter counter;
        block(b % 2 ? 0.75 : 0.9);
        waits += counter.Waits();
        allocations += counter.Allocations();
    }
    release.set_value();
    holder.join();
    if (AllocationCountingAvailable())
    {
        EXPECT_EQ(waits, 0);
        EXPECT_EQ(allocations, 0);
    }

    // The lock is free again: the next block takes the last values over and designs from them.
    plugin->ProcessBlock(in, out, 256, record);
    EXPECT_NEAR(gain->GetNormalized(), 0.75, 1e-9);
    EXPECT_NEAR(gain->GetProcessingNormalized(), 0.75, 1e-9);
    EXPECT_EQ(shape.bands[3]->type, 7); // 10 kinds: 0.75 x 10 - 0.5 rounds to 7
    EXPECT_NE(frequency.GetNormalized(), frequencyBefore) << "the macro's move reached the band";
    EXPECT_FALSE(shape.responseDirty.load());
}
