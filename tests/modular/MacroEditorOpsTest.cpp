#include "modular/MMacroEditorOps.h"

#include <gtest/gtest.h>

TEST(MacroEditorOps, BankDisplayFollowsTheValueAndNeverDividesByZero)
{
    struct Case
    {
        bool banks;
        int32_t bankCount;
        bool cyclic;
        double value;
        int32_t items;
        double quantized;
        int32_t index;
    };
    const Case cases[] = {
        {true, 4, false, 1.0 / 3, 0, 0, 1}, {true, 4, false, 1.0, 0, 0, 3},
        {true, 4, true, 1.0, 0, 0, 0},  // 4 modulo 4
        {true, 1, false, 0.7, 0, 0, 0}, // one bank: nothing to spread over
        {true, 0, true, 0.7, 0, 0, 0},  // no banks: no modulo by 0
        {false, 0, false, 0, 5, 0.5, 2},    {false, 0, false, 0, 1, 0.5, 0}, // one item
        {false, 0, false, 0, 0, 1.0, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(
            MMacroEditorOps::BankDisplayIndex(c.banks, c.bankCount, c.cyclic, c.value, c.items, c.quantized),
            c.index)
            << c.bankCount << " " << c.value << " " << c.items;

    EXPECT_NEAR(MMacroEditorOps::BankSelectionValue(true, 4, false, 2, 0, 0, 1), 2.0 / 3, 1e-15);
    EXPECT_EQ(MMacroEditorOps::BankSelectionValue(true, 1, false, 0, 0, 0, 1), 0.0);
    EXPECT_EQ(MMacroEditorOps::BankSelectionValue(false, 0, false, 3, 1, 0, 1), 0.0);
    EXPECT_EQ(MMacroEditorOps::BankSelectionValue(false, 0, false, 3, 4, 0, 1), 1.0);

    EXPECT_EQ(MMacroEditorOps::QuantizedPosition(0.4, 0, 1, 3), 0.5);
    EXPECT_EQ(MMacroEditorOps::QuantizedPosition(0.4, 2, 2, 3), 0.0);
    EXPECT_EQ(MMacroEditorOps::ClickValue(false, 0.7), 0.0);
    EXPECT_EQ(MMacroEditorOps::ClickValue(false, 0.3), 1.0);
    EXPECT_EQ(MMacroEditorOps::ClickValue(true, 0.9), 1.0);
}

TEST(MacroEditorOps, OrderInfoGivesItemsColoursReferencesAndHelp)
{
    std::vector<MOrderItem> items;
    MString help;
    EXPECT_FALSE(MMacroEditorOps::ParseOrderInfo(MString(), items, help));
    ASSERT_TRUE(MMacroEditorOps::ParseOrderInfo(MString("Low #EQ; High #FF0000<b>Order</b>"), items, help));
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].caption, MString("Low "));
    EXPECT_EQ(items[0].colour, MString("EQ"));
    EXPECT_EQ(items[1].colour, MString("FF0000"));
    EXPECT_FALSE(items[0].linked);
    EXPECT_EQ(help, MString("<b>Order</b>"));

    ASSERT_TRUE(MMacroEditorOps::ParseOrderInfo(MString("A*1;B;C*9"), items, help));
    ASSERT_EQ(items.size(), 3u);
    EXPECT_TRUE(items[0].linked && items[1].linked && items[2].linked);
    EXPECT_EQ(items[0].reference, 1);
    EXPECT_EQ(items[1].reference, 0);
    EXPECT_EQ(items[2].reference, 9); // the caller finds no macro 9 of 8: an empty entry
    EXPECT_EQ(items[1].caption, MString("B"));
    EXPECT_EQ(items[1].hue, (47 ^ 255) % 256);
    EXPECT_TRUE(help.IsEmpty());
}
