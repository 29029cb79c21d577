// The order control: permutation indexes against a reference that counts instead of removing,
// exhaustively for up to 8 items; the 12-item guard; the index through double and float; a drag
// and a switch toggled with injected input; the selection keys.

#include "HeadlessGui.h"

#include "core/errors/MException.h"
#include "gui/controls/values/MOrderControl.h"
#include "plugin/PluginTestSupport.h"
#include "windowing/framework/MInputEvent.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <vector>

using namespace thrumwell::test;

namespace
{
// The index of an order by the definition: digit p counts the unplaced items below order[p].
int64_t ReferenceIndex(const std::vector<int32_t>& order)
{
    const int32_t n = int32_t(order.size());
    std::vector<int32_t> digits(size_t(n), 0);
    for (int32_t p = 0; p < n; ++p)
        for (int32_t q = p + 1; q < n; ++q)
            if (order[size_t(q)] < order[size_t(p)])
                ++digits[size_t(p)];
    int64_t index = 0;
    for (int32_t p = n - 2; p >= 0; --p)
        index = index * (n - p) + digits[size_t(p)];
    return index;
}

std::vector<int32_t> Decoded(int32_t n, int64_t index)
{
    MOrderState state;
    state.count = n;
    state.index = index;
    state.Decode();
    return std::vector<int32_t>(state.order, state.order + n);
}

class OrderControlTest : public HeadlessGui
{};
} // namespace

TEST_F(OrderControlTest, IndexesDecodeAndEncodeEveryOrderOfUpToEightItems)
{
    const struct
    {
        int64_t index;
        std::vector<int32_t> order;
    } kThree[] = {{0, {0, 1, 2}}, {1, {1, 0, 2}}, {2, {2, 0, 1}}, {3, {0, 2, 1}}, {5, {2, 1, 0}}};
    for (const auto& k : kThree)
        EXPECT_EQ(Decoded(3, k.index), k.order) << k.index;

    int64_t factorial = 1;
    for (int32_t n = 1; n <= 8; ++n)
    {
        factorial *= n;
        std::set<std::vector<int32_t>> seen;
        for (int64_t index = 0; index < factorial; ++index)
        {
            const std::vector<int32_t> order = Decoded(n, index);
            ASSERT_EQ(ReferenceIndex(order), index) << "n " << n;
            seen.insert(order);
            MOrderState state;
            state.count = n;
            std::copy(order.begin(), order.end(), state.order);
            state.Encode();
            ASSERT_EQ(state.index, index) << "n " << n;
        }
        EXPECT_EQ(int64_t(seen.size()), factorial) << "every order once, n " << n;
        // Digits beyond the items are ignored: n! decodes like 0.
        EXPECT_EQ(Decoded(n, factorial), Decoded(n, 0));
    }
    // The value's top, 12! - 1, decodes for fewer items like the index modulo n!.
    EXPECT_EQ(Decoded(5, 479001599), Decoded(5, 479001599 % 120));
}

TEST_F(OrderControlTest, CountsStayWithinTheTwelveEntriesAndIndexesInDouble)
{
    MOrderControl control(window, MString("o"), nullptr);
    const struct
    {
        int32_t asked, kept;
    } kCounts[] = {{3, 3}, {12, 12}, {13, 12}, {1000, 12}, {-1, 0}};
    for (const auto& k : kCounts)
    {
        control.SetItemCount(k.asked);
        EXPECT_EQ(control.GetState().count, k.kept) << k.asked;
    }
    for (int32_t i = 0; i < 12; ++i)
        control.AddItem(MCaptionRef::FromText("x", 24), MColor::FromWord(0xFF336699u));
    EXPECT_THROW(control.AddItem(MCaptionRef::FromText("x", 24), MColor::FromWord(0u)), MException);
    EXPECT_EQ(control.GetItemCount(), 12);

    // Every index survives the double position; through a 32-bit float large ones do not.
    int32_t floatMisses = 0;
    for (int64_t index : {int64_t(0), int64_t(1), int64_t(4), int64_t(1) << 24, (int64_t(1) << 24) + 1,
                          int64_t(123456789), int64_t(479001598), int64_t(479001599)})
    {
        EXPECT_EQ(MOrderControl::IndexOfPosition(MOrderControl::PositionOfIndex(index)), index);
        floatMisses += MOrderControl::IndexOfPosition(float(MOrderControl::PositionOfIndex(index))) != index;
    }
    EXPECT_GT(floatMisses, 0);
    EXPECT_EQ(MOrderControl::IndexOfPosition(std::nan("")), 0);
    EXPECT_EQ(MOrderControl::IndexOfPosition(7.0), 479001599);
}

TEST_F(OrderControlTest, DraggingAnItemWritesTheOrderValueAndDoubleClicksSwitch)
{
    MRealValue order(MValueBinding<double>::Own(0), 0, 1);
    auto* control = Place(new MOrderControl(window, MString("o"), &order), MRect{10, 10, 309, 39});
    control->SetItemCount(3);
    for (const char* name : {"A", "B", "C"})
        control->AddItem(MCaptionRef::FromText(name, 25), MColor::FromWord(0xFF804020u));
    TestPlugin plugin;
    MRealParameter& second = plugin.AddReal("B on");
    second.SetNormalized(1.0);
    control->switches = {nullptr, &second};
    window->RepaintNow();
    ASSERT_FALSE(control->GetItem(0).rect.IsEmpty()) << "laid out by the paint";

    struct Count : MEventTarget
    {
        int32_t n = 0;
        void Hit(MEventPayload*) { ++n; }
    } moved;
    control->orderChangedEvent.Connect(&moved, &Count::Hit);
    // Item 0 dragged from the first to the last third.
    Press(0, 40, 20);
    EXPECT_EQ(control->GetSelected(), 0);
    Move(150, 20);
    Move(280, 20);
    Release(0, 280, 20);
    const int32_t* o = control->GetState().order;
    EXPECT_EQ((std::vector<int32_t>{o[0], o[1], o[2]}), (std::vector<int32_t>{1, 2, 0}));
    EXPECT_EQ(control->GetState().index, 4);
    EXPECT_DOUBLE_EQ(order.GetNormalized(), 4.0 / 479001599.0);
    EXPECT_EQ(moved.n, 2);
    EXPECT_EQ(control->GetSelected(), 2);

    // The order is read back from the value at the next paint.
    order.SetNormalized(MOrderControl::PositionOfIndex(5));
    window->RepaintNow();
    EXPECT_EQ(control->GetState().index, 5);

    // A double click switches the item at the position: index 5 is the order 2, 1, 0, so B
    // sits at position 1.
    EXPECT_TRUE(control->IsItemOn(1));
    window->RepaintNow();
    Click(0, 150, 20);
    separatePresses = false;
    Click(0, 150, 20);
    separatePresses = true;
    EXPECT_LT(second.GetNormalized(), 0.5);
    EXPECT_FALSE(control->IsItemOn(1));
    EXPECT_TRUE(control->IsItemOn(0)) << "no switch: on";
    EXPECT_FALSE(control->SetItemOn(0, false)) << "item 2 has no switch slot";

    // Keys move the selection within the positions.
    control->SetSelected(2, false);
    Key(MVirtualKey::Right);
    EXPECT_EQ(control->GetSelected(), 2);
    control->SetSelected(0, false);
    Key(MVirtualKey::Left);
    EXPECT_EQ(control->GetSelected(), 0);
    Key(MVirtualKey::Right);
    EXPECT_EQ(control->GetSelected(), 1);
}
