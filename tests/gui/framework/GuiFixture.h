#pragma once
// A started GUI module on the headless window system with the fake clock, a GUI root of
// controls, and helpers to build windows of free-placed children.

#include "core/events/MEvent.h"
#include "gui/framework/control/MControl.h"
#include "support/TextAndStreams.h"
#include "windowing/headless/MWindowSystemHeadless.h"
#include "windowing/manager/MWindows.h"
#include "windowing/module/MWindowsModule.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace thrumwell::test
{

// A GUI module that records the help it is asked to open.
class HelpModule : public MWindowsModule
{
public:
    HelpModule() : MWindowsModule(MString("Framework Test")) {}
    void ShowHelp(int32_t mode, MControlBase* control) override
    {
        (void)mode;
        helpFor.push_back(control);
    }
    std::vector<MControlBase*> helpFor;
};

class GuiTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // A native window of the size at the position (not shown).
    MControl* MakeWindow(const char* id, MSize size, MPoint position = MPoint{100, 100});
    // A child placed at a position of its parent, laid out with its window.
    static MControl* MakeChild(MControl* parent, const char* id, MRect rect);
    static int32_t Send(MControl* win, int32_t type, int32_t x, int32_t y, uint8_t state = 0,
                        int32_t key = 0);
    static int32_t Key(MControl* win, int32_t key, bool down, uint8_t state = 0);
    // Delivers the posted events.
    static void Deliver() { MEventQueue::Global().ExecutePendingEvents(); }
    MWindowSystemHeadless::Window& Native(MControlBase* win) { return *system->FindWindow(win); }

    std::unique_ptr<HelpModule> module;
    MWindowSystemHeadless* system = nullptr;
    std::unique_ptr<MControl> root;
    std::vector<std::unique_ptr<MControl>> windows;
};

// Counts the posted pointer events of a control.
struct PointerLog : MEventTarget
{
    void OnClick(MTwoValueEventPayload* p)
    {
        clicks.push_back(MPoint{int32_t(p->value1), int32_t(p->value2)});
    }
    void OnPress(MTwoValueEventPayload*) { ++presses; }
    void OnKey(MKeyEventPayload* p) { keys.push_back(p->key); }
    std::vector<MPoint> clicks;
    int32_t presses = 0;
    std::vector<int32_t> keys;
};

} // namespace thrumwell::test
