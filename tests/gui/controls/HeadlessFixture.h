#pragma once
// A started GUI module on the headless window system with the fake clock and a GUI root, for
// controls that need real windows: input is injected and pumped, modal runs follow a script
// of steps, one per idle call of the loop.

#include "core/errors/MException.h"
#include "core/events/MEvent.h"
#include "gui/controls/MStandardControls.h"
#include "gui/framework/control/MControl.h"
#include "storage/settings/MGUIOptions.h"
#include "windowing/headless/MWindowSystemHeadless.h"
#include "windowing/module/MWindowsModule.h"
#include "support/gui/ScriptedSteps.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace thrumwell::test
{
class HeadlessTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        MGUIOptions::ResetToBuiltIn();
        MWindowSystemHeadless::UseFakeClock(100000);
        module = MakeModule();
        system = new MWindowSystemHeadless();
        module->InitGUISubsystem(nullptr, nullptr, system);
        root = MControl::CreateRoot(module.get());
        MStandardControls::Install();
    }
    void TearDown() override
    {
        windows.clear();
        root.reset();
        MEventQueue::Global().ExecutePendingEvents();
        module.reset();
        MWindowSystemHeadless::UseSystemClock();
        MGUIOptions::ResetToBuiltIn();
    }
    // The GUI module of the test (a fixture may record what is asked of it).
    virtual std::unique_ptr<MWindowsModule> MakeModule()
    {
        return std::make_unique<MWindowsModule>(MString("Controls Test"));
    }
    MControl* MakeWindow(const char* id, MSize size, MPoint position = MPoint{100, 100})
    {
        auto* win = new MControl(root.get(), MString::FromCString(id));
        windows.emplace_back(win);
        win->SetFlag(MControl::AutoSaveState, false);
        win->SetFlag(MControl::ResizableRequest, false);
        win->CreateWindow(nullptr, MString::FromCString(id), 0, position, size, false);
        win->SetFlag(MControl::ResizableX, true);
        win->SetFlag(MControl::ResizableY, true);
        win->size = size;
        return win;
    }
    // Runs the steps one per idle call of a modal loop, or with PlaySteps for a window shown
    // without a loop of its own.
    void Steps(std::vector<std::function<void()>> steps) { m_script.Set(*system, std::move(steps)); }
    void PlaySteps() { m_script.Play(*system); }
    static int32_t Send(MControl* win, int32_t type, int32_t x, int32_t y, uint8_t state = 0, int32_t key = 0)
    {
        MInputEvent event;
        event.target = win;
        event.type = type;
        event.x = x;
        event.y = y;
        event.state = state;
        event.key = key;
        return win->DispatchEvent(event);
    }
    static void Deliver() { MEventQueue::Global().ExecutePendingEvents(); }
    MWindowSystemHeadless::Window& Native(MControlBase* win) { return *system->FindWindow(win); }

    std::unique_ptr<MWindowsModule> module;
    MWindowSystemHeadless* system = nullptr;
    std::unique_ptr<MControl> root;
    std::vector<std::unique_ptr<MControl>> windows;

private:
    ScriptedSteps m_script;
};
} // namespace thrumwell::test
