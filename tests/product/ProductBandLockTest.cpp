// The equalizer's band lock against the audio thread in a real instance: while another thread
// holds the lock (as the automatic equalization or a band graph does) and the event lock (as
// the GUI thread does while it posts or drains), blocks with band automation and macro moves
// neither wait nor allocate, and the values reach the bands and the filters once the locks
// are free. The same for the host notifications of plain parameters: while the event lock is
// busy they are owed, and a listener (a bound control) reads the last values once the GUI
// side drains.

#include "ProductTestSupport.h"

#include "dsp/filters/MEqShape.h"
#include "dsp/filters/MStageList.h"
#include "support/AllocationCounter.h"
#include "support/HeldEventLock.h"

#include <vector>

using thrumwell::test::AllocationCounter;
using thrumwell::test::AllocationCountingAvailable;
using thrumwell::test::HeldEventLock;
using thrumwell::test::NotificationReader;

namespace
{
// Twenty blocks (0.9, 0.75, .., 0.75) while another thread holds the event lock and what
// takeMore() returns: none of them may wait or allocate.
template <class TakeMore, class Block> void BlocksNeverWaitWhileHeld(TakeMore takeMore, Block block)
{
    int64_t waits = 0, allocations = 0;
    {
        HeldEventLock held(takeMore);
        for (int32_t b = 0; b < 20; ++b)
        {
            AllocationCounter counter;
            block(b % 2 ? 0.75 : 0.9);
            waits += counter.Waits();
            allocations += counter.Allocations();
        }
    }
    if (AllocationCountingAvailable())
    {
        EXPECT_EQ(waits, 0);
        EXPECT_EQ(allocations, 0);
    }
}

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

    BlocksNeverWaitWhileHeld([&] { return shape.LockBands(); }, block);

    // The lock is free again: the next block takes the last values over and designs from them.
    plugin->ProcessBlock(in, out, 256, record);
    EXPECT_NEAR(gain->GetNormalized(), 0.75, 1e-9);
    EXPECT_NEAR(gain->GetProcessingNormalized(), 0.75, 1e-9);
    EXPECT_EQ(shape.bands[3]->type, 7); // 10 kinds: 0.75 x 10 - 0.5 rounds to 7
    EXPECT_NE(frequency.GetNormalized(), frequencyBefore) << "the macro's move reached the band";
    EXPECT_FALSE(shape.responseDirty.load());
}

TEST(ProductBandLock, PlainAutomationAndMacroMovesOweTheirNotificationsWhileTheEventLockIsBusy)
{
    auto plugin = MakeProduct();
    const int32_t wetRow = RowNamed(*plugin, "Lowhaven 1 - Wet");
    const int32_t macroRow = RowNamed(*plugin, "Saturation"); // moves "Saturator 1 - Dry/Wet"
    const int32_t linkedRow = RowNamed(*plugin, "Saturator 1 - Dry/Wet");
    ASSERT_TRUE(wetRow >= 0 && macroRow >= 0 && linkedRow >= 0);
    MParameter* watched[3] = {plugin->GetRow(wetRow).param, plugin->GetRow(macroRow).param,
                              plugin->GetRow(linkedRow).param};
    NotificationReader readers[3];
    for (int32_t i = 0; i < 3; ++i)
        watched[i]->hostNotifyEvent().Connect(&readers[i], &NotificationReader::On);

    std::vector<float> left(256, 0.1f), right(256, 0.1f), outLeft(256), outRight(256);
    float* in[2] = {left.data(), right.data()};
    float* out[2] = {outLeft.data(), outRight.data()};
    MPlaybackInfo record{};
    auto block = [&](double x) {
        plugin->SetParameterFromHost(0, wetRow, x);
        plugin->SetParameterFromHost(128, macroRow, x);
        plugin->ProcessBlock(in, out, 256, record);
    };
    for (double x : {0.2, 0.4})
        block(x);
    MExecutePendingEvents();
    const double linkedBefore = watched[2]->GetNormalized();
    for (NotificationReader& r : readers)
        r.count = 0;

    BlocksNeverWaitWhileHeld([] { return 0; }, block);

    // The GUI timer's turn posts what was owed and delivers it: one notification each, read
    // after the last change.
    MExecutePendingEvents();
    EXPECT_NE(watched[2]->GetNormalized(), linkedBefore) << "the macro moved its parameter";
    for (int32_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ(readers[i].count, 1) << i;
        EXPECT_DOUBLE_EQ(readers[i].last, watched[i]->GetNormalized()) << i;
    }
    EXPECT_NEAR(readers[0].last, 0.75, 1e-9);
    EXPECT_NEAR(readers[1].last, 0.75, 1e-9);
}
