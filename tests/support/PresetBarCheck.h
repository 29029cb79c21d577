#pragma once
// What a window with a preset bar shows: exactly one bar, whose buttons are its preset manager's
// bar data in order-key order with the data's ids, captions, help and enabled states, and which
// is where the manager's management window opens.

#include "gui/controls/buttons/MButton.h"
#include "gui/controls/presets/MPresetBar.h"
#include "plugin/presets/MPresetManager.h"
#include "support/TextAndStreams.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace thrumwell::test
{
inline void CollectPresetBars(MControl* control, std::vector<MPresetBar*>& bars)
{
    for (MControl* child : control->GetChildren())
    {
        if (auto* bar = dynamic_cast<MPresetBar*>(child))
            bars.push_back(bar);
        CollectPresetBars(child, bars);
    }
}

// The bar of manager under top (panels inside may show bars of their own managers).
inline MPresetBar* FindPresetBar(MControl* top, MPresetManager& manager)
{
    std::vector<MPresetBar*> bars;
    CollectPresetBars(top, bars);
    std::erase_if(bars, [&](MPresetBar* bar) { return &bar->GetManager() != &manager; });
    EXPECT_EQ(bars.size(), 1u) << "one preset bar of the manager in " << Str(top->GetId());
    return bars.empty() ? nullptr : bars.front();
}

// Checks the bar of manager under top against manager; the button ids in bar order ("" without a bar).
inline std::string ExpectPresetBarOf(MControl* top, MPresetManager& manager)
{
    MPresetBar* bar = FindPresetBar(top, manager);
    if (!bar)
        return std::string();
    EXPECT_EQ(manager.presetWindowParent, static_cast<void*>(static_cast<MControl*>(bar)));
    const std::vector<MPresetBarButton>& data = manager.GetBarButtons();
    EXPECT_EQ(bar->GetButtonCount(), data.size());
    std::string ids;
    int32_t lastOrder = INT32_MIN;
    for (size_t i = 0; i < bar->GetButtonCount() && i < data.size(); ++i)
    {
        const MPresetBarButton& each = data[size_t(bar->GetDataIndex(i))];
        MButton* button = bar->GetButton(i);
        EXPECT_EQ(Str(button->GetId()), Str(each.id));
        EXPECT_EQ(Str(button->GetCaptionRef().GetText()), Str(each.caption)) << Str(each.id);
        EXPECT_EQ(Str(button->GetHelpText()), Str(each.helpText));
        EXPECT_EQ(button->Is(MControl::Enabled), each.enabled) << Str(each.id);
        EXPECT_LE(lastOrder, each.orderKey) << "bar order";
        lastOrder = each.orderKey;
        ids += (ids.empty() ? "" : ",") + Str(each.id);
    }
    return ids;
}
} // namespace thrumwell::test
