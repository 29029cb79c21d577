#pragma once
// Shared pieces of the windowing tests: a window that records what reaches it and paints a
// known picture, and a fixture with one started GUI module on the headless window system and
// the fake clock.

#include "core/text/MString.h"
#include "core/text/MStringArray.h"
#include "graphics/drawing/MDrawer.h"
#include "support/TextAndStreams.h"
#include "windowing/framework/MControlBase.h"
#include "windowing/framework/MInputEvent.h"
#include "windowing/headless/MWindowSystemHeadless.h"
#include "windowing/manager/MWindows.h"
#include "windowing/module/MWindowsModule.h"
#include "windowing/system/MWindowRecord.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace thrumwell::test
{

struct SeenEvent
{
    int32_t type;
    int32_t x, y;
    uint8_t state;
    int32_t delta;
    int32_t key;
    uint16_t character;
    int32_t contact;
    bool activated;
    const MControlBase* target; // the control whose handler saw it
};

class TestWindow : public MControlBase
{
public:
    explicit TestWindow(MWindowsModule* module = nullptr) { guiModule = module; }
    bool HasShownOwnedDialog() override { return dialogShown; }
    bool dialogShown = false;

    int32_t DispatchEvent(MInputEvent& event) override
    {
        events.push_back(SeenEvent{event.type, event.x, event.y, event.state, event.delta, event.key,
                                   event.character, event.contact, event.activated, this});
        if (event.type == MInputEvent::Activation)
            Set(Activated, event.activated);
        return handles(event) ? 1 : 0;
    }
    int32_t HandleEvent(MInputEvent& event, bool offerToWindow) override
    {
        handled.push_back(SeenEvent{event.type, event.x, event.y, event.state, event.delta, event.key,
                                    event.character, event.contact, event.activated, this});
        return handlesTouch ? 1 : MControlBase::HandleEvent(event, offerToWindow);
    }
    void UpdateMouseCursor() override { ++cursorUpdates; }
    void OnDPIChanged(double oldScale, double newScale) override
    {
        scaleChanges.emplace_back(oldScale, newScale);
        MControlBase::OnDPIChanged(oldScale, newScale);
    }
    bool DropFiles(const MStringArray& names) override
    {
        dropped.clear();
        for (int32_t i = 0; i < names.GetCount(); ++i)
            dropped.push_back(Str(names[i]));
        return true;
    }
    void ClearHover() override { ++hoverClears; }
    void UpdateMinimalSize() override
    {
        if (measure)
            minimalSize = measure();
    }
    void Invalidate() override
    {
        ++invalidations;
        paintAll = true;
        MControlBase::Invalidate();
    }
    void InvalidateWindow() override
    {
        paintAll = true;
        MControlBase::InvalidateWindow();
    }
    // Marks a part dirty, as a child control would.
    void InvalidatePart(const MRect& part)
    {
        paintArea = part;
        dirtyRect = part;
    }
    // Paints a frame, a filled square and a text-free pattern in the dirty part only.
    void PerformPaintDispatch() override;

    std::function<bool(const MInputEvent&)> handles = [](const MInputEvent&) { return true; };
    std::function<MSize()> measure;
    bool handlesTouch = true;
    std::vector<SeenEvent> events;
    std::vector<SeenEvent> handled;
    std::vector<std::pair<double, double>> scaleChanges;
    std::vector<std::string> dropped;
    std::vector<MRect> paints; // the dirty area each paint dispatch saw
    int32_t cursorUpdates = 0;
    int32_t hoverClears = 0;
    int32_t invalidations = 0;
    bool paintAll = false;
    MRect paintArea;
    MColor fill{0x30, 0x80, 0xE0, 0xFF};
};

class HeadlessTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // A native window of the size at the position; embedded ones at (0, 0) inside host.
    std::unique_ptr<TestWindow> MakeWindow(MSize size, MPoint position = {}, bool embedded = false,
                                           MNativeHandle host = 0);
    MWindowSystemHeadless::Window& Native(MControlBase* win) { return *system->FindWindow(win); }
    MWindowRecord& Record(MControlBase* win) { return *MWindowRecord::Find(win); }
    void At(int64_t now) { MWindowSystemHeadless::SetTime(now); }

    std::unique_ptr<MWindowsModule> module;
    MWindowSystemHeadless* system = nullptr;
};

// Warnings shown while a test runs.
std::vector<std::string>& Warnings();

} // namespace thrumwell::test
