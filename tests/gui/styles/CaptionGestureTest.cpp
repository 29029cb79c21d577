// The developer gesture on a caption panel of the built-in style: a right click with Ctrl,
// Shift and Alt writes the window's control structure; other key states and windows without a
// native window do nothing.

#include "core/events/MEvent.h"
#include "gui/framework/control/MControl.h"
#include "gui/styles/MCaptionData.h"
#include "gui/styles/MTexturedStyle.h"
#include "storage/files/MFile.h"
#include "storage/files/MSystemFolders.h"
#include "storage/module/MModule.h"
#include "storage/settings/MGUIOptions.h"
#include "support/TextAndStreams.h"
#include "windowing/framework/MInputEvent.h"
#include "windowing/headless/MWindowSystemHeadless.h"
#include "windowing/module/MWindowsModule.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace thrumwell::test;

TEST(CaptionGesture, CtrlShiftAltRightClickOnTheCaptionWritesTheStructure)
{
    MGUIOptions::ResetToBuiltIn();
    MWindowSystemHeadless::UseFakeClock(100000);
    MWindowsModule module(MString("Gesture Test"));
    auto* system = new MWindowSystemHeadless();
    module.InitGUISubsystem(nullptr, nullptr, system);
    {
        auto style = std::make_unique<MTexturedStyle>();
        style->ReadElements(nullptr);
        auto root = MControl::CreateRoot(&module);
        auto window = std::make_unique<MControl>(root.get(), MString("Gesture"));
        window->SetFlag(MControl::AutoSaveState, false);
        window->style = style.get();
        window->SetCaption(MString("Settings"), 3);
        window->CreateWindow(nullptr, MString("Gesture"), 0, MPoint{100, 100}, MSize{300, 200}, false);
        window->ShowNative();
        system->Pump();
        MCaptionData* data = MTexturedStyle::GetCaptionData(window.get());
        ASSERT_NE(data, nullptr);
        ASSERT_TRUE(data->panel->Is(MControl::Visible));
        // On the caption text, left of the buttons.
        const MPoint at{data->panel->windowPosition.x + 6, data->panel->windowPosition.y + data->panel->size.height / 2};

        const std::filesystem::path dump =
            std::filesystem::path(Str(MModule::GetSystemPath(MSystemFolders::UserTemp))) / "ControlStructure_Gesture.xml";
        std::filesystem::remove(dump);
        const struct
        {
            uint8_t modifiers;
            bool writes;
        } cases[] = {
            {0, false},
            {MInputEvent::Ctrl | MInputEvent::Shift, false}, // the screenshot belongs to the manual writer
            {MInputEvent::Ctrl | MInputEvent::Alt, false},
            {MInputEvent::Ctrl | MInputEvent::Shift | MInputEvent::Alt, true},
        };
        for (const auto& c : cases)
        {
            system->SetModifiers(c.modifiers);
            system->InjectButton(window.get(), 1, true, at.x, at.y);
            system->InjectButton(window.get(), 1, false, at.x, at.y);
            system->Pump();
            MEventQueue::Global().ExecutePendingEvents();
            EXPECT_EQ(std::filesystem::exists(dump), c.writes) << int(c.modifiers);
        }
        system->SetModifiers(0);
        ASSERT_TRUE(std::filesystem::exists(dump));
        EXPECT_GT(std::filesystem::file_size(dump), 0u);
        std::filesystem::remove(dump);

        // A window without a native window ignores the gesture.
        MControl plain(root.get(), MString("Gesture"));
        system->SetModifiers(MInputEvent::Ctrl | MInputEvent::Shift | MInputEvent::Alt);
        plain.OnCaptionPanelRightClick(nullptr);
        system->SetModifiers(0);
        EXPECT_FALSE(std::filesystem::exists(dump));
        window.reset();
        MEventQueue::Global().ExecutePendingEvents();
    }
    MWindowSystemHeadless::UseSystemClock();
    MGUIOptions::ResetToBuiltIn();
}
