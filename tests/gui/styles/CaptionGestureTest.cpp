// Gestures on a caption panel of the built-in style: the developer right click with Ctrl,
// Shift and Alt writes the window's control structure; other key states and windows without a
// native window do nothing; a user's click on the collapse button and double click on the
// caption of a collapsable panel.

#include "core/events/MEvent.h"
#include "gui/controls/buttons/MButton.h"
#include "gui/controls/captionbar/MCaptionButton.h"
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

namespace
{
// A headless window system on a fake clock and the built-in style.
class CaptionGesture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        MGUIOptions::ResetToBuiltIn();
        MWindowSystemHeadless::UseFakeClock(100000);
        system = new MWindowSystemHeadless();
        module.InitGUISubsystem(nullptr, nullptr, system);
        style->ReadElements(nullptr);
        root = MControl::CreateRoot(&module);
    }
    void TearDown() override
    {
        root.reset();
        MEventQueue::Global().ExecutePendingEvents();
        MWindowSystemHeadless::UseSystemClock();
        MGUIOptions::ResetToBuiltIn();
    }
    // A 300 x 200 window with a caption, shown once its content is added.
    // Titled by its id unless given a title.
    std::unique_ptr<MControl> MakeWindow(const char* id, int32_t captionType, const char* title = nullptr)
    {
        auto window = std::make_unique<MControl>(root.get(), MString::FromCString(id));
        window->SetFlag(MControl::AutoSaveState, false);
        window->style = style.get();
        window->SetCaption(MString("Settings"), captionType);
        window->CreateWindow(nullptr, MString::FromCString(title ? title : id), 0, MPoint{100, 100},
                             MSize{300, 200}, false);
        return window;
    }

    MWindowsModule module{MString("Gesture Test")};
    MWindowSystemHeadless* system = nullptr;
    std::unique_ptr<MTexturedStyle> style = std::make_unique<MTexturedStyle>();
    std::unique_ptr<MControl> root;
};
} // namespace

TEST_F(CaptionGesture, CtrlShiftAltRightClickOnTheCaptionWritesTheStructure)
{
    {
        auto window = MakeWindow("Gesture", 3);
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
}

// A collapsable panel's caption row, as a user meets it in a window that grows: the row spans the
// panel at every width, the collapse button collapses it and a double click on the caption text
// expands it again.
TEST_F(CaptionGesture, TheCollapseButtonAndADoubleClickOnTheCaptionToggleAPanel)
{
    {
        auto window = MakeWindow("Collapse", 2);
        auto* strip = new MControl(window.get(), MString("Strip"));
        strip->controlType = MControl::TypePanel;
        strip->SetCaption(MString("A rather long caption for a strip"), 1);
        strip->SetFlag(MControl::Collapsable, true);
        strip->minimalClientSize = MSize{0, 60};
        window->SetClientControl(strip);
        window->ShowNative();
        system->Pump();
        MCaptionData* data = MTexturedStyle::GetCaptionData(strip);
        ASSERT_NE(data, nullptr);
        ASSERT_NE(data->collapse, nullptr);
        const MCaptionLook& look = *style->GetCaptionLook(strip->controlType, 1);
        MFont* font = style->GetFont(look.captionFont, strip);
        for (int32_t width : {300, 520})
        {
            system->SetBounds(window.get(), MRect{100, 100, 100 + width - 1, 299});
            system->Pump();
            EXPECT_EQ(data->panel->size.width,
                      strip->size.width - look.contentLeftBorder - look.contentRightBorder)
                << width;
            EXPECT_GE(data->text->size.width, font->GetTextWidth(strip->GetCaption())) << width;
            EXPECT_GE(data->collapse->size.width, style->iconSize.width) << width;
            EXPECT_LE(data->collapse->position.x + data->collapse->size.width, data->panel->size.width)
                << width;
        }
        const auto press = [&](MControl* on, int32_t dx, int32_t times) {
            const MPoint at{on->windowPosition.x + dx, on->windowPosition.y + on->size.height / 2};
            for (int32_t i = 0; i < times; ++i)
            {
                system->InjectButton(window.get(), 0, true, at.x, at.y);
                system->InjectButton(window.get(), 0, false, at.x, at.y);
            }
            system->Pump();
            MEventQueue::Global().ExecutePendingEvents();
            system->Advance(2000); // the next press starts no double click
        };
        press(data->collapse, data->collapse->size.width / 2, 1);
        EXPECT_TRUE(strip->IsCollapsed());
        press(data->text, 6, 2);
        EXPECT_FALSE(strip->IsCollapsed());
        window.reset();
        MEventQueue::Global().ExecutePendingEvents();
    }
}

// A window whose display scale changes gets the caption row of the new scale: the same panel,
// buttons, title room and pixels as a window of the same title and buttons opened at that scale.
TEST_F(CaptionGesture, TheCaptionRowFollowsAChangeOfDisplayScale)
{
    struct Row
    {
        int32_t panelHeight = 0, textWidth = 0;
        MSize close;
        // Every part of the row: its place from the panel's right edge, and its size.
        std::vector<std::pair<MPoint, MSize>> parts;
    };
    const auto row = [](MControl* window) {
        Row r;
        MCaptionData* data = MTexturedStyle::GetCaptionData(window);
        if (!data || !data->close)
            return r;
        r.panelHeight = data->panel->size.height;
        r.textWidth = data->text->size.width;
        r.close = data->close->size;
        for (MControl* part : data->panel->GetChildren())
            if (part->Is(MControl::Visible))
                r.parts.push_back(
                    {MPoint{data->panel->size.width - part->position.x, part->position.y}, part->size});
        return r;
    };
    const auto extraButton = [] {
        return new MCaptionButton(MString("Extra"), MCaptionRef(MString("Extra"), 24), false, MBoolBinding());
    };
    MCaptionButtonList::InstallStyleHook();
    auto moved = MakeWindow("Moved", 3, "Main settings");
    moved->captionFlags = 0x01;
    // A caption button the window adds itself comes back in each new row.
    MCaptionButton* extra = moved->AddCaptionButton(extraButton());
    moved->ShowNative();
    system->Pump();
    const Row before = row(moved.get());
    ASSERT_GT(before.panelHeight, 0);
    system->SetWindowDPI(moved.get(), 192.0);
    system->Pump();
    moved->UpdateLayout();

    auto opened = MakeWindow("Opened", 3, "Main settings");
    opened->captionFlags = 0x01;
    opened->AddCaptionButton(extraButton());
    system->SetWindowDPI(opened.get(), 192.0);
    opened->ShowNative();
    system->Pump();
    opened->UpdateLayout();
    const Row atTwo = row(opened.get()), after = row(moved.get());
    EXPECT_GT(atTwo.panelHeight, before.panelHeight);
    EXPECT_EQ(after.panelHeight, atTwo.panelHeight);
    EXPECT_EQ(after.close, atTwo.close);
    // The title's room is measured in the new scale's font: as in a window opened at it.
    EXPECT_GT(after.textWidth - 8, 17 * (before.textWidth - 8) / 10);
    EXPECT_EQ(after.textWidth, atTwo.textWidth);
    EXPECT_EQ(after.parts, atTwo.parts) << "the same caption layout";
    // And the same pixels: the title drawn whole, in the same place.
    MBitmap shownAfter, shownAtTwo;
    ASSERT_TRUE(moved->TakeScreenshot(shownAfter));
    ASSERT_TRUE(opened->TakeScreenshot(shownAtTwo));
    ASSERT_EQ(shownAfter.GetWidth(), shownAtTwo.GetWidth());
    ASSERT_GE(shownAfter.GetHeight(), atTwo.panelHeight);
    int32_t differing = 0;
    for (int32_t y = 0; y < atTwo.panelHeight; ++y)
        for (int32_t x = 0; x < shownAfter.GetWidth(); ++x)
        {
            const MColor p = shownAfter.Pixel(x, y), q = shownAtTwo.Pixel(x, y);
            differing += p.r != q.r || p.g != q.g || p.b != q.b;
        }
    EXPECT_EQ(differing, 0) << "caption pixels";
    system->SetWindowDPI(moved.get(), 96.0);
    system->Pump();
    moved->UpdateLayout();
    EXPECT_EQ(row(moved.get()).panelHeight, before.panelHeight);
    EXPECT_EQ(row(moved.get()).close, before.close);
    ASSERT_NE(extra->currentControl, nullptr);
    EXPECT_EQ(extra->currentControl->GetParent(), MTexturedStyle::GetCaptionData(moved.get())->panel);
    EXPECT_TRUE(extra->currentControl->Is(MControl::Visible));
}
