// A window's preset bar opens the preset management window beside that window and closes it
// again, end to end through the installed browsers.
#include "gui/browsers/dialogs/MPresetWindow.h"
#include "gui/browsers/install/MBrowsers.h"

#include "../elements/ElementsFixture.h"
#include "gui/controls/lists/MListItem.h"
#include "gui/graphs/dialogs/MEnvelopeEditorWindow.h"
#include "gui/graphs/envelope/MEnvelopeGraph.h"
#include "gui/styles/MStyleSettingsPresets.h"
#include "support/PresetBarCheck.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

using namespace thrumwell::test;

namespace
{
// Drives real windows through the event queue to check that a preset bar and the management window
// it opens share one preset manager. The first test follows a click from the bar's button to the
// opened window, then a loaded preset back to the bar's caption and change callback. The second
// builds the management window directly on a manager of its own and reads pixels from its list
// captions.
class PresetBarWindowTest : public ElementsTest
{
protected:
    void TearDown() override
    {
        // The preset UI is static state, so it is cleared even when an assertion ends a test
        // early, and before the base fixture tears down.
        MPresetManager::SetPresetUI(nullptr);
        ElementsTest::TearDown();
    }
    // Clicks reach their handlers through the event queue.
    void Click(MButton* button)
    {
        button->Click(MPoint{});
        MEventQueue::Global().ExecutePendingEvents();
        system->Pump();
    }
    TempDir dir;
    // The editor receives this by address and is not deleted in the test body, so the curve is a
    // member and lives until after TearDown.
    MEnvelope curve;
};

TEST_F(PresetBarWindowTest, PresetsOpensTheManagementWindowBesideTheBarsWindowAndClosesIt)
{
    MBrowsers::Install();
    auto* editor = new MEnvelopeEditorWindow(owner, MString("EnvelopeWindow"), MString("Shape"), &curve);
    MPresetManager& manager = editor->GetPresets();
    const std::string path =
        dir.Write("Shapes.presets", R"(<Presets><preset name="Ramp"/><preset name="Saw"/></Presets>)");
    manager.SetPresetDirectory(manager.owner, MString(), nullptr, MString::FromCString(path.c_str()));
    editor->Show();
    system->Pump();
    MPresetBar* bar = FindPresetBar(editor, manager);
    ASSERT_NE(bar, nullptr);
    bar->Refresh();
    MButton* presets = bar->GetButton(0);
    ASSERT_EQ(Str(presets->GetId()), "Presets");

    Click(presets);
    auto* shown = Front<MPresetWindow>();
    ASSERT_NE(shown, nullptr) << "the management window is in front";
    EXPECT_EQ(shown->GetOwner(), editor) << "owned by the bar's window";
    EXPECT_EQ(shown->manager, &manager);
    ASSERT_NE(manager.GetPresetWindow(), nullptr);
    EXPECT_TRUE(manager.GetPresetWindow()->IsOpen());

    // A preset loaded in the management window names the bar's button and tells the owner.
    int32_t changes = 0;
    // Set only after the window is open, so the count covers the load alone.
    bar->onSettingsChanged = [&] { ++changes; };
    // Rows count from zero: 0 is Ramp and 1 is Saw, hence the caption expected below.
    shown->presetList->SelectItem(1, false);
    shown->OnLoad();
    MEventQueue::Global().ExecutePendingEvents();
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(Str(presets->GetCaptionRef().GetText()), "Saw");

    Click(presets);
    EXPECT_EQ(manager.GetPresetWindow(), nullptr) << "a second click closes it";
}

TEST_F(PresetBarWindowTest, SchemePresetsShowTheirSwatchesBesideTheirNamesInTheList)
{
    MStyleSettingsPresets schemes;
    const std::string path = dir.Write(
        "Schemes.presets", R"(<Presets><preset name="Warm" MainColor0="FF000000" MainColor1="00FF00FF"/>)"
                           R"(<preset name="Plain"/></Presets>)");
    schemes.SetPresetDirectory(&schemes, MString(), nullptr, MString::FromCString(path.c_str()));
    // The window works on schemes by reference; declared second, it is destroyed first.
    MPresetWindow window(schemes, owner);
    window.Actualise();
    ASSERT_EQ(window.presetList->GetCount(), 2);
    for (int32_t row = 0; row < 2; ++row)
    {
        // This local keeps the caption referenced while c and preview point into it.
        MCaptionRef caption = window.presetList->GetItem(row)->GetCaption(window.presetList, 0);
        ASSERT_FALSE(caption.IsNull());
        const MCaption& c = *caption.Get();
        ASSERT_NE(c.m_ownedBitmap, nullptr) << "row " << row << " has no preview";
        EXPECT_FALSE(c.m_text.IsEmpty()) << "the name stays beside the preview";
        const MBitmap& preview = *c.m_ownedBitmap;
        ASSERT_EQ(preview.GetWidth(), 5 * 24);
        ASSERT_EQ(preview.GetHeight(), 24);
        // Warm: colour 0 red with alpha 0, colour 1 green; a missing colour is opaque white.
        const bool warm = Str(c.m_text) == "Warm";
        // Swatches are 24 pixels wide and sampled at their centres: x = 12 is colour 0, 36 is
        // colour 1, and 108 = 4 * 24 + 12 is the last of five, which neither preset defines.
        EXPECT_EQ(Str(MColor::ToHex(preview.Pixel(12, 12))), warm ? "FF000000" : "FFFFFFFF");
        EXPECT_EQ(Str(MColor::ToHex(preview.Pixel(36, 12))), warm ? "00FF00FF" : "FFFFFFFF");
        EXPECT_EQ(Str(MColor::ToHex(preview.Pixel(108, 12))), "FFFFFFFF");
    }
}
} // namespace
