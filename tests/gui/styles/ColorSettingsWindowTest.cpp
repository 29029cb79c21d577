// The colour settings window and the style configuration dialog on the headless window
// system: choosing styles, sizes, colours and toggles, scheme presets, Cancel.
#include "core/events/MEvent.h"
#include "gui/controls/buttons/MButton.h"
#include "gui/controls/edit/MEdit.h"
#include "gui/elements/dialogs/MColorSettingsWindow.h"
#include "gui/elements/editors/MColorEditor.h"
#include "gui/styles/MStyleKeys.h"
#include "gui/styles/MTexturedStyle.h"
#include "storage/settings/MGUIOptions.h"
#include "support/PresetBarCheck.h"
#include "support/TempDir.h"
#include "windowing/headless/MWindowSystemHeadless.h"
#include "windowing/manager/MWindows.h"
#include "windowing/module/MWindowsModule.h"

#include "StyleFixture.h"

#include <gtest/gtest.h>

#include <cstdio>

using namespace thrumwell::test;

namespace
{
// A style file whose panel border and first main colour tell it apart.
std::string StyleFile(const char* colour, int32_t border)
{
    // The library is saved into memory and handed back as raw bytes. The length is passed along
    // because binary data may contain zero bytes, which would otherwise end the string early.
    MMemoryStream bytes;
    std::unique_ptr<MResourceLibrary>(
        MakeDefinition(Root(std::string("MainColor0=\"") + colour + "\"",
                            "<panel><image borderx=\"" + std::to_string(border) + "\"/></panel>")))
        ->Save(bytes);
    return std::string(reinterpret_cast<const char*>(bytes.GetData()), size_t(bytes.GetSize()));
}

// Gives each test a folder with three style files, a module on a headless window system and a
// style loaded as "Blue" with one colour of its own. The settings window is created by Open, not
// here, so a test can change files or settings beforehand.
class ColorSettingsWindowTest : public StyleSuite
{
protected:
    void SetUp() override
    {
        StyleSuite::SetUp();
        // Both installs come before their results are used: the casts of the module's default
        // style below and of the created window in Open are static and do not check the type.
        MTexturedStyle::Install();
        MInstallColorSettingsWindow();
        MGUIOptions::ResetToBuiltIn();
        // The clock and the GUI options are shared by the whole process, so TearDown puts both
        // back for the tests that follow.
        MWindowSystemHeadless::UseFakeClock(100000);
        // The names sort alphabetically, which fixes the indices the tests use: Amber 0, Blue 1,
        // Cyan 2. The borders 3, 5 and 7 show which file was really read.
        folder.Write("Amber.mstyle", StyleFile("AA5500FF", 3));
        folder.Write("Blue.mstyle", StyleFile("0000AAFF", 5));
        folder.Write("Cyan.mstyle", StyleFile("00AAAAFF", 7));
        module = std::make_unique<MWindowsModule>(S("WindowProduct"));
        module->SetDataFolderName(S("WindowProduct"));
        system = new MWindowSystemHeadless();
        module->InitGUISubsystem(nullptr, nullptr, system);
        style = static_cast<MTexturedStyle*>(module->defaultStyle);
        // Must be set before Load, which looks up "Blue" in this folder.
        style->styleFolder = S(folder.Path().c_str());
        // MainColor1 is not part of the style file's distinguishing data, so the tests can tell a
        // user's colour from the style's own.
        Load({{"Style", "Blue"}, {"MainColor1", "123456FF"}});
        root = MControl::CreateRoot(module.get());
        owner = new MControl(root.get(), S("Owner"));
    }
    void TearDown() override
    {
        // Children go before their parents: the window, then its owner, then the root.
        window.reset();
        delete owner;
        root.reset();
        // Events left over from closing the controls run while the module still exists.
        MEventQueue::Global().ExecutePendingEvents();
        module.reset();
        MWindowSystemHeadless::UseSystemClock();
        MGUIOptions::ResetToBuiltIn();
        StyleSuite::TearDown();
    }
    // Builds a configuration holding nothing but the given pairs. LoadStyle takes the settings,
    // and ReadElements then reads the elements with them, so the order matters.
    void Load(std::initializer_list<std::pair<const char*, const char*>> values)
    {
        MXMLItem settings(S("StyleConfiguration"));
        for (const auto& [key, value] : values)
            settings.SetAttributeText(MXMLKey(S(key)), S(value));
        style->LoadStyle(settings);
        style->ReadElements(module.get());
    }
    // Replaces the window of an earlier call. It is created but not shown; tests that need a
    // native window or pixels call Show themselves.
    MColorSettingsWindow& Open()
    {
        window.reset(static_cast<MColorSettingsWindow*>(style->CreateSettingsWindow(owner)));
        return *window;
    }
    // Searches the children depth first, without testing the start control itself. A control with
    // the right id that is no MButton yields null as well, so panels cannot be found this way.
    MButton* Find(const char* id, MControl* from = nullptr)
    {
        MControl* start = from ? from : window.get();
        for (MControl* child : start->GetChildren())
        {
            if (Str(child->GetId()) == id)
                return dynamic_cast<MButton*>(child);
            if (MButton* found = Find(id, child))
                return found;
        }
        return nullptr;
    }
    // Runs the pending events after the click, so that deferred work is done when the caller
    // checks the result. A failed ASSERT leaves only this helper, not the test that called it.
    void Click(const char* id)
    {
        MButton* button = Find(id);
        ASSERT_NE(button, nullptr) << id;
        button->Click(MPoint{1, 1});
        MEventQueue::Global().ExecutePendingEvents();
    }

    // Declared first and so destroyed last: the style files outlive everything that may still
    // refer to them.
    TempDir folder;
    std::unique_ptr<MWindowsModule> module;
    MWindowSystemHeadless* system = nullptr;
    MTexturedStyle* style = nullptr;
    std::unique_ptr<MControl> root;
    MControl* owner = nullptr;
    std::unique_ptr<MColorSettingsWindow> window;
};
} // namespace

TEST_F(ColorSettingsWindowTest, SizeItemsAndStyleColumns)
{
    struct SizeCase
    {
        double factor;
        int32_t percent;
    };
    // The chosen item is the next size at or above the factor: 0.61 gives 80 and 2.2 gives 250.
    // 1.404 still counts as 140, so small inaccuracies do not skip a step. Factors beyond the
    // largest item, such as 3.5, fall back to the default of 90.
    for (const SizeCase& c : {SizeCase{1.0, 100}, SizeCase{1.1, 120}, SizeCase{0.5, 60}, SizeCase{0.6, 60},
                              SizeCase{0.61, 80}, SizeCase{3.0, 300}, SizeCase{2.2, 250}, SizeCase{3.5, 90},
                              SizeCase{1.404, 140}})
        EXPECT_EQ(MColorSettingsWindow::kSizePercent[MColorSettingsWindow::SizeItemFor(c.factor)], c.percent)
            << c.factor;
    // The cases fit the whole part of the square root, held between 1 and 4: 3 styles stay in one
    // column, 9 make three, and 100 still only four.
    for (auto [styles, columns] : {std::pair{0, 1}, {1, 1}, {3, 1}, {4, 2}, {9, 3}, {20, 4}, {100, 4}})
        EXPECT_EQ(MColorSettingsWindow::StyleColumns(styles), columns) << styles;
}

TEST_F(ColorSettingsWindowTest, ChoicesReloadTheStyleAtOnce)
{
    MColorSettingsWindow& w = Open();
    EXPECT_EQ(Str(w.GetCaption()), "Style configuration");
    EXPECT_FALSE(w.Is(MControl::CloseOnDeactivation));
    EXPECT_EQ(w.GetStyle(), style);
    ASSERT_EQ(w.GetStyleNames().GetCount(), 3);
    EXPECT_EQ(w.GetStyleIndex(), 1); // Blue
    EXPECT_EQ(w.GetSizeItem(), 3);   // 100%
    EXPECT_EQ(w.GetMainColor(1), MColor::FromHex(S("123456FF")));
    // The preset file is named after the style, so each style has schemes of its own.
    EXPECT_EQ(Str(MFile::GetFileName(w.GetSchemePresets().GetMainFilePath())), "StyleSettings_Blue.presets");

    // 140% writes "Resize" 1.4 and the style is read at that size.
    Click("size5");
    EXPECT_DOUBLE_EQ(style->resize, 1.4);
    // The border grows by as much as 8 units grow at the new size: if ScaleX(8) is 11, then 5 + 11
    // - 8 = 8. At 100% the extra term vanishes, which is why the check after Cancel expects a
    // plain 5.
    EXPECT_EQ(style->kinds[3].borders.width, 5 + style->ScaleX(8) - 8);
    // A colour from the editor and the two toggles.
    w.SetMainColor(2, MColor::FromHex(S("AABBCCFF")));
    // mainColorsAsSet holds the colours as chosen and mainColors those in force after inversion.
    // Checking the former keeps the test independent of the invert toggle.
    EXPECT_EQ(style->mainColorsAsSet[2], MColor::FromHex(S("AABBCCFF")));
    Click("InvertColors");
    EXPECT_TRUE(style->invertColors);
    Click("EnableUpperCase");
    EXPECT_TRUE(style->enableUpperCase);
    EXPECT_EQ(style->mainColorsAsSet[1], MColor::FromHex(S("123456FF"))); // kept through the changes

    // Another style starts with its own colours, and the colour buttons follow.
    Click("style2");
    EXPECT_EQ(Str(style->GetStyleName()), "Cyan");
    EXPECT_EQ(style->kinds[3].borders.width, 7 + style->ScaleX(8) - 8);
    EXPECT_EQ(style->mainColorsAsSet[0], MColor::FromHex(S("00AAAAFF")));
    EXPECT_EQ(w.GetMainColor(0), MColor::FromHex(S("00AAAAFF")));
    // Compared with the style instead of a number: what matters is that the window dropped the
    // AABBCC chosen under Blue if the style did.
    EXPECT_EQ(w.GetMainColor(2), style->mainColorsAsSet[2]);
    EXPECT_EQ(Str(MFile::GetFileName(w.GetSchemePresets().GetMainFilePath())), "StyleSettings_Cyan.presets");

    // "Default value" of the size list is 90%.
    w.ResetSizeToDefault();
    EXPECT_EQ(w.GetSizeItem(), 2);
    EXPECT_DOUBLE_EQ(style->resize, 0.9);

    // Cancel restores the snapshot and closes with cancel.
    Click("cancel");
    EXPECT_EQ(Str(style->GetStyleName()), "Blue");
    EXPECT_DOUBLE_EQ(style->resize, 1.0);
    EXPECT_FALSE(style->invertColors);
    EXPECT_FALSE(style->enableUpperCase);
    // This is the colour from the loaded configuration, not one from the Blue file: the snapshot
    // covers the user's own colours too.
    EXPECT_EQ(style->mainColorsAsSet[1], MColor::FromHex(S("123456FF")));
    EXPECT_EQ(style->kinds[3].borders.width, 5);
    EXPECT_EQ(w.modalResult, 2);
    EXPECT_FALSE(w.Is(MControl::Visible));
}

TEST_F(ColorSettingsWindowTest, AColourButtonOpensTheColourEditorAndItsChoiceReachesTheStyle)
{
    MColorSettingsWindow& w = Open();
    // The window needs to be shown here, since the editor is looked up below as the foreground
    // control of the window system.
    w.Show();
    system->Pump();
    auto* button = dynamic_cast<MColorSelectButton*>(Find("maincoloreditor2"));
    ASSERT_NE(button, nullptr) << "each main colour is a colour select button";
    EXPECT_EQ(button->GetColor(), w.GetMainColor(2).Word());
    // Remembers that an editor came up. It is only compared with null later, because the editor
    // may be gone once its modal state has ended.
    MColorEditor* seen = nullptr;
    button->Click(MPoint{1, 1});
    system->Pump();
    // If something else is in front, the cast gives null and the block is skipped. The events
    // still run, and the ASSERT after them reports the failure.
    auto* editor = dynamic_cast<MColorEditor*>(static_cast<MControl*>(system->GetForegroundControl()));
    if (editor)
    {
        seen = editor;
        // Six digits carry no alpha; the checks below expect FF for it.
        editor->GetHexField()->SetText(S("AABBCC"));
        editor->OnHexEnter(nullptr);
        editor->EndModal(1);
        system->Pump();
    }
    MEventQueue::Global().ExecutePendingEvents();
    ASSERT_NE(seen, nullptr) << "the click opens the colour editor";
    EXPECT_EQ(w.GetMainColor(2), MColor::FromHex(S("AABBCCFF")));
    EXPECT_EQ(style->mainColorsAsSet[2], MColor::FromHex(S("AABBCCFF")));

    // A colour set from elsewhere shows on the button.
    w.SetMainColor(4, MColor::FromHex(S("102030FF")));
    EXPECT_EQ(dynamic_cast<MColorSelectButton*>(Find("maincoloreditor4"))->GetColor(),
              MColor::FromHex(S("102030FF")).Word());
}

TEST_F(ColorSettingsWindowTest, SchemePresetsUpdateTheStyleAndTheButtons)
{
    MColorSettingsWindow& w = Open();
    MStyleSettingsPresets& presets = w.GetSchemePresets();
    const std::string path = Str(presets.GetMainFilePath());
    ASSERT_TRUE(WriteTextFile(path, "<Presets><preset name=\"Night\" MainColor0=\"101010FF\" "
                                    "MainColor3=\"FF8000FF\" InvertColors=\"1\"/></Presets>"));
    // The file was written after the window opened, so the presets have to be read again before
    // the first one can be taken.
    ASSERT_TRUE(presets.LoadPresets());
    MXMLItem* preset = presets.GetPresets().GetFirstSubItem();
    ASSERT_NE(preset, nullptr);
    ASSERT_TRUE(presets.ApplyPreset(*preset, nullptr));
    // The style took the scheme (missing colours white) and the window shows it.
    EXPECT_EQ(style->mainColorsAsSet[0], MColor::FromHex(S("101010FF")));
    EXPECT_EQ(style->mainColorsAsSet[1], (MColor{255, 255, 255, 255}));
    EXPECT_TRUE(style->invertColors);
    // The preset has no entry for upper case, and applying it turns the option on: a missing
    // toggle does not mean off here.
    EXPECT_TRUE(style->enableUpperCase);
    EXPECT_EQ(w.GetMainColor(3), MColor::FromHex(S("FF8000FF")));
    EXPECT_TRUE(w.IsInverted());
    // A scheme changes colours and toggles but leaves the chosen style alone.
    EXPECT_EQ(Str(style->GetStyleName()), "Blue");
    // The colours in force are inverted once the style was read again.
    EXPECT_EQ(style->mainColors[0], MStyle::InvertBrightness(MColor::FromHex(S("101010FF"))));
    // Otherwise the preset would still be there for the next test that opens Blue.
    std::remove(path.c_str());

    // The preset window keeps at least its size through an apply.
    MControl presetWindow(root.get(), S("Presets"));
    presetWindow.SetFlag(MControl::Visible, true);
    presetWindow.size = MSize{400, 300};
    w.presetWindow = &presetWindow;
    w.Apply(false);
    EXPECT_GE(presetWindow.size.width, 400);
    EXPECT_GE(presetWindow.size.height, 300);
    // The preset window is a local and dies at the end of this test, while the settings window
    // lives until TearDown. Without the reset it would keep a dangling pointer.
    w.presetWindow = nullptr;
}

TEST_F(ColorSettingsWindowTest, TheColorsPanelShowsTheSchemeBarAndItsClicksLoadSchemes)
{
    MColorSettingsWindow& w = Open();
    MStyleSettingsPresets& presets = w.GetSchemePresets();
    const std::string path = Str(presets.GetMainFilePath());
    ASSERT_TRUE(WriteTextFile(path, "<Presets><preset name=\"Night\" MainColor0=\"101010FF\"/></Presets>"));
    // The panel is looked up by hand because Find returns only buttons.
    MControl* colors = nullptr;
    for (MControl* child : w.GetChildren())
        if (Str(child->GetId()) == "colors")
            colors = child;
    ASSERT_NE(colors, nullptr);
    // The order fixes the indices used below: 0 is the preset button with the current name, 2 is
    // Next.
    EXPECT_EQ(ExpectPresetBarOf(colors, presets), "Presets,Previous,Next,Random");
    MPresetBar* bar = FindPresetBar(colors, presets);
    ASSERT_NE(bar, nullptr);
    // With a single preset in the file, Next can only arrive at "Night".
    bar->GetButton(2)->Click(MPoint{});
    MEventQueue::Global().ExecutePendingEvents();
    EXPECT_EQ(style->mainColorsAsSet[0], MColor::FromHex(S("101010FF"))) << "the scheme reached the style";
    EXPECT_EQ(Str(bar->GetButton(0)->GetCaptionRef().GetText()), "Night");
    std::remove(path.c_str());
}

TEST_F(ColorSettingsWindowTest, NoStyleFilesStillMakeAUsableWindow)
{
    for (const char* name : {"Amber.mstyle", "Blue.mstyle", "Cyan.mstyle"})
        std::remove(folder.File(name).c_str());
    // Loads once more so that the style is read from the folder that is now empty.
    Load({{"Style", "Blue"}});
    MColorSettingsWindow& w = Open();
    EXPECT_EQ(w.GetStyleNames().GetCount(), 0);
    // -1 stands for no selection, and the preset file name below ends in an empty style name.
    EXPECT_EQ(w.GetStyleIndex(), -1);
    EXPECT_EQ(Str(MFile::GetFileName(w.GetSchemePresets().GetMainFilePath())), "StyleSettings_.presets");
    // Even without a style to choose, a colour change must go through a complete reload.
    w.SetMainColor(0, MColor::FromHex(S("204060FF")));
    EXPECT_EQ(Str(style->GetStyleName()), "Default"); // an empty name: the built-in style
    EXPECT_EQ(style->mainColorsAsSet[0], MColor::FromHex(S("204060FF")));
}

TEST_F(ColorSettingsWindowTest, ShownWindowPaintsItsControlsWhereTheyAreLaidOut)
{
    Load({{"Style", "Default"}, {"MainColor3", "00A0A0FF"}, {"MainColor0", "C03000FF"}});
    MColorSettingsWindow& w = Open();
    w.Show();
    system->Pump();
    // The right and bottom edges are inclusive: 0 to 699 makes the 700 pixels checked below.
    system->SetBounds(&w, MRect{0, 0, 699, 519});
    system->Pump();
    // The timer is driven by hand and followed by another pump, so that the repaint has reached
    // the front picture before it is read.
    MWindows::Instance.load()->OnTimer();
    system->Pump();
    const MBitmap& front = system->FindWindow(&w)->front;
    ASSERT_EQ(front.GetWidth(), 700);
    // The swatches sit in a framed panel below its caption: each shows its colour in its middle.
    for (auto [id, colour] : {std::pair{"maincoloreditor3", "00A0A0FF"}, {"maincoloreditor0", "C03000FF"}})
    {
        // The swatches are grandchildren of the window, one level below the panels. Their
        // windowPosition counts from the window and can index the picture directly.
        MControl* swatch = nullptr;
        for (MControl* panel : w.GetChildren())
            for (MControl* child : panel->GetChildren())
                if (Str(child->GetId()) == id)
                    swatch = child;
        ASSERT_NE(swatch, nullptr) << id;
        const MColor expected = MColor::FromHex(S(colour));
        // The middle of the swatch keeps clear of its edges. The tolerance of 3 per channel leaves
        // room for rounding while drawing.
        const MColor shown = front.Pixel(swatch->windowPosition.x + swatch->size.width / 2,
                                         swatch->windowPosition.y + swatch->size.height / 2);
        EXPECT_NEAR(shown.r, expected.r, 3) << id;
        EXPECT_NEAR(shown.g, expected.g, 3) << id;
        EXPECT_NEAR(shown.b, expected.b, 3) << id;
    }
}
