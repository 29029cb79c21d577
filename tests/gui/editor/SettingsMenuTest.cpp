// The editor's menu and settings: the menu's codes, the settings text on the clipboard with
// foreign and empty texts refused, settings files replaced through a temporary file and read
// back by an independent decoder, the A/B control's modifiers and the support addresses.

#include "EditorFixture.h"

#include "core/encoding/MBase64.h"
#include "gui/controls/menus/MPopupMenuList.h"
#include "gui/editor/MControlLink.h"
#include "gui/editor/MSkinControls.h"
#include "storage/settings/MClipboard.h"
#include "support/TempDir.h"

#include <cmath>

#include <filesystem>
#include <sys/stat.h>

using namespace editortest;

namespace
{
std::string RunPython(const std::string& arguments)
{
    std::string out;
    FILE* pipe = popen((std::string(THRUMWELL_PYTHON) + " " + arguments).c_str(), "r");
    if (!pipe)
        return out;
    char buffer[512];
    while (fgets(buffer, sizeof buffer, pipe))
        out += buffer;
    EXPECT_EQ(pclose(pipe), 0);
    return out;
}

} // namespace

TEST_F(EditorTest, MenuCodesRunAndAnUnknownCodeIsAnError)
{
    MPluginEditor& editor = Editor();
    std::vector<int32_t> codes;
    for (const auto& item : editor.GetMenuItems())
        codes.push_back(item.code);
    for (int32_t code : {int32_t(MPluginEditor::MenuCopySettings), int32_t(MPluginEditor::MenuLoadSettings),
                         int32_t(MPluginEditor::MenuUndo), int32_t(MPluginEditor::MenuOpenGL)})
        EXPECT_NE(std::find(codes.begin(), codes.end(), code), codes.end()) << code;
    EXPECT_EQ(std::find(codes.begin(), codes.end(), int32_t(MPluginEditor::MenuNextGUI)), codes.end())
        << "one GUI: no switch";

    MControlLink* input = editor.FindLink(0);
    ASSERT_NE(input, nullptr);
    const double start = input->GetValue();
    input->Set(0.9);
    editor.OnMenuCommand(MPluginEditor::MenuUndo);
    EXPECT_NEAR(input->GetValue(), start, 1e-9);
    editor.OnMenuCommand(MPluginEditor::MenuRedo);
    EXPECT_NEAR(input->GetValue(), 0.9, 1e-9);

    MGUIOptions::enable = 0;
    editor.OnMenuCommand(MPluginEditor::MenuOpenGL);
    EXPECT_NE(MGUIOptions::enable.load(), 0);
    MGUIOptions::enable = 0;
    try
    {
        editor.OnMenuCommand(99);
        ADD_FAILURE() << "no error for code 99";
    }
    catch (const MException& error)
    {
        EXPECT_EQ(Str(error.GetMessage()), "Unknown menu command 99.");
    }
    // Through the menu the error reaches the error box and the editor stays.
    std::string shown;
    editor.showMenu = [](const std::vector<MPluginEditor::MenuItem>&) { return 99; };
    editor.showError = [&](const MString& text) { shown = Str(text); };
    editor.OnSettingsMenu();
    EXPECT_EQ(shown, "Unknown menu command 99.");
}

TEST_F(EditorTest, SettingsTextRoundTripsAndForeignTextsChangeNothing)
{
    MPluginEditor& editor = Editor();
    editor.FindLink(0)->Set(0.2);
    editor.FindLink(3)->Set(0.7);
    editor.OnMenuCommand(MPluginEditor::MenuCopySettings);
    const MString copied = MClipboard::GetText();
    ASSERT_GT(copied.Length(), 1);
    EXPECT_EQ(copied[0], u'$');
    editor.FindLink(0)->Set(0.6);
    editor.FindLink(3)->Set(0.1);
    editor.OnMenuCommand(MPluginEditor::MenuPasteSettings);
    EXPECT_NEAR(editor.FindLink(0)->GetValue(), 0.2, 1e-6);
    EXPECT_NEAR(editor.FindLink(3)->GetValue(), 0.7, 1e-6);

    // A tree of another kind, an empty settings tree, no data and plain text.
    auto encoded = [](const char* xml) {
        MXMLItem tree;
        ParseXML(tree, xml);
        MMemoryStream bytes;
        tree.Save(bytes, true);
        return MBase64::EncodeStream(bytes, true, true);
    };
    const MString foreign[] = {encoded(R"(<preset a="1" b="2"/>)"), encoded("<settings/>"), MString("$"),
                               MString("hello"), MString()};
    for (const MString& text : foreign)
    {
        MClipboard::SetText(text);
        EXPECT_THROW(editor.OnMenuCommand(MPluginEditor::MenuPasteSettings), MException) << Str(text);
        EXPECT_NEAR(editor.FindLink(0)->GetValue(), 0.2, 1e-6) << Str(text);
        EXPECT_NEAR(editor.FindLink(3)->GetValue(), 0.7, 1e-6) << Str(text);
    }
}

TEST_F(EditorTest, SettingsFilesAreReplacedWholeAndDecodeToTheBinaryForm)
{
    MPluginEditor& editor = Editor();
    thrumwell::test::TempDir dir;
    const std::string path = dir.Write("a.settings", "old content that a failed save must not lose");
    struct stat before{};
    ASSERT_EQ(stat(path.c_str(), &before), 0);
    editor.FindLink(1)->Set(0.25);
    editor.chooseFile = [&](bool) { return Text(path); };
    editor.OnMenuCommand(MPluginEditor::MenuSaveSettings);
    struct stat after{};
    ASSERT_EQ(stat(path.c_str(), &after), 0);
    EXPECT_NE(after.st_ino, before.st_ino) << "a new file renamed over the old one";
    const std::string text = thrumwell::test::ReadFileBytes(path);
    ASSERT_GT(text.size(), 3u);
    EXPECT_EQ(text[0], '$');
    EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
    // Decoded independently: Base64 with "+" and "-", then the compressed binary form.
    const std::string binary = dir.Path() + "/a.bin";
    const std::string script = "import base64,sys; t=open(sys.argv[1]).read().strip()[1:]; "
                               "open(sys.argv[2],'wb').write(base64.b64decode(t, altchars=b'+-'))";
    RunPython("-c \"" + script + "\" " + path + " " + binary);
    const std::string decoded = RunPython(std::string(THRUMWELL_TEST_DATA) + "/product/read_state.py " + binary);
    EXPECT_EQ(decoded.rfind("root settings\n", 0), 0u) << decoded;
    EXPECT_NE(decoded.find("attribute 2=0.25"), std::string::npos) << decoded;

    editor.FindLink(1)->Set(0.8);
    editor.OnMenuCommand(MPluginEditor::MenuLoadSettings);
    EXPECT_NEAR(editor.FindLink(1)->GetValue(), 0.25, 1e-6);
    // A damaged file is an error and changes nothing.
    const std::string bad = dir.Write("bad.settings", "$AAAA-not-settings");
    editor.chooseFile = [&](bool) { return Text(bad); };
    EXPECT_THROW(editor.OnMenuCommand(MPluginEditor::MenuLoadSettings), MException);
    EXPECT_NEAR(editor.FindLink(1)->GetValue(), 0.25, 1e-6);
    size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir.Path()))
        files += entry.is_regular_file();
    EXPECT_EQ(files, 3u) << "no temporary file left behind";
}

TEST_F(EditorTest, TheCopyControlReadsItsModifiers)
{
    MPluginEditor& editor = Editor();
    std::vector<bool> asked;
    editor.chooseFile = [&](bool save) {
        asked.push_back(save);
        return MString();
    };
    editor.OnCopyABClick(MInputEvent::Ctrl);
    editor.OnCopyABClick(MInputEvent::Alt);
    editor.OnCopyABClick(MInputEvent::Ctrl | MInputEvent::Alt);
    EXPECT_EQ(asked, (std::vector<bool>{true, false, true}));
    // Shift means nothing: the active slot is copied to the other.
    editor.FindLink(0)->Set(0.33);
    plugin->CaptureBank();
    editor.OnCopyABClick(MInputEvent::Shift);
    EXPECT_EQ(asked.size(), 3u);
    plugin->SwitchBank();
    EXPECT_NEAR(editor.FindLink(0)->GetValue(), 0.33, 1e-6);
}

TEST_F(EditorTest, SupportAddressesComeFromTheDefinition)
{
    MPluginEditor& editor = Editor();
    std::vector<std::string> opened;
    editor.openAddress = [&](const MString& address) { opened.push_back(Str(address)); };
    editor.OnMenuCommand(MPluginEditor::MenuHelp);
    plugin->GetDefinition().root.RemoveAttribute(MXMLKey(MString("wwwhelp")));
    editor.OnMenuCommand(MPluginEditor::MenuHelp);
    editor.OnMenuCommand(MPluginEditor::MenuSupport);
    EXPECT_EQ(opened, (std::vector<std::string>{"https://www.farrowdyne.com/thrumwell/manual",
                                                "https://www.farrowdyne.com/thrumwell",
                                                "mailto:support@farrowdyne.com"}));
}

// A right click opens the editor's own popup menu; a chosen row runs its code.
TEST_F(EditorTest, ARightClickOpensThePopupMenu)
{
    MPluginEditor& editor = Editor();
    MWindowSystemHeadless& system = System();
    const MNativeHandle parent = system.CreateForeignWindow(MRect{0, 0, 799, 639}, 0, true);
    ASSERT_TRUE(plugin->OpenEditor(parent));
    system.Pump();
    MControlLink* input = editor.FindLink(0);
    const double start = input->GetValue();
    input->Set(0.9);
    int turns = 0;
    int32_t rows = 0;
    system.idle = [&] {
        auto* menu = dynamic_cast<MPopupMenuList*>(system.GetForegroundControl());
        if (menu)
        {
            rows = menu->GetItems().GetCount();
            menu->Choose(4); // "Undo": copy, paste, save, load, then undo
        }
        else if (++turns > 1000)
            ADD_FAILURE() << "no menu";
    };
    system.InjectButton(&editor, 1, true, 20, 620);
    system.InjectButton(&editor, 1, false, 20, 620);
    system.Pump();
    system.idle = nullptr;
    EXPECT_EQ(rows, int32_t(editor.GetMenuItems().size()) - 3) << "every item but the separators";
    EXPECT_NEAR(input->GetValue(), start, 1e-9);
    plugin->CloseEditor();
    system.DestroyForeignWindow(parent);
}

// Every command target builds a switch and its click runs the command; a name without a command
// builds one that does nothing.
TEST_F(EditorTest, CommandTargetsRunTheirCommands)
{
    plugin->GetDefinition().oversamplingChoiceMax = 2;
    std::string layout = R"(<plugin><control target="1" image="KNOBA"/>)";
    const char* targets[] = {"a", "b", "Undo", "redo", "www", "help", "email", "random", "panic", "oversampling", "bypass", "reset"};
    for (const char* target : targets)
        layout += std::string(R"(<control image="SWITCH" count="2" target=")") + target + R"("/>)";
    ASSERT_EQ(Build(layout + "</plugin>"), "");
    MPluginEditor& editor = Editor();
    ASSERT_EQ(editor.placements.size(), std::size(targets) + 1);
    std::vector<std::string> opened, errors;
    editor.openAddress = [&](const MString& address) { opened.push_back(Str(address)); };
    editor.showError = [&](const MString& e) { errors.push_back(Str(e)); };
    auto click = [&](const char* target) { ClickCommand(editor, target); };
    auto shown = [&](const char* target) { return dynamic_cast<MSkinControl*>(editor.FindControl(Text(target)))->state; };
    MControlLink* input = editor.FindLink(0);

    // A and B: the slots switch and both switches show which is active.
    EXPECT_EQ(shown("a"), 1.0);
    click("b");
    EXPECT_EQ(plugin->GetDefinition().currentBank, 1);
    EXPECT_EQ(shown("a"), 0.0);
    EXPECT_EQ(shown("b"), 1.0);
    click("a");
    EXPECT_EQ(plugin->GetDefinition().currentBank, 0);

    // Undo (any case) and redo of a knob step.
    const double start = input->GetValue();
    input->Set(0.7);
    click("Undo");
    EXPECT_NEAR(input->GetValue(), start, 1e-6);
    click("redo");
    EXPECT_NEAR(input->GetValue(), 0.7, 1e-6);

    // The web page, the manual and the support address.
    click("www");
    click("help");
    click("email");
    ASSERT_EQ(opened.size(), 3u);
    EXPECT_EQ(opened[0], "https://www.farrowdyne.com/thrumwell");
    EXPECT_EQ(opened[1], "https://www.farrowdyne.com/thrumwell/manual");
    EXPECT_EQ(opened[2], "mailto:support@farrowdyne.com");

    // Randomizing moves the public macros (undoably); panic and a name without a command run
    // without a word.
    std::vector<double> before;
    for (int i = 0; i < 6; ++i)
        before.push_back(editor.GetMacros()[size_t(i)].multi->GetValue());
    click("random");
    int moved = 0;
    for (int i = 0; i < 6; ++i)
        moved += std::fabs(editor.GetMacros()[size_t(i)].multi->GetValue() - before[size_t(i)]) > 1e-9;
    EXPECT_GT(moved, 0);
    click("panic");
    click("reset");

    // Oversampling steps 1, 2, 4 and round; the switch shows the choice.
    click("oversampling");
    EXPECT_EQ(plugin->GetDefinition().oversamplingChoice, 1);
    EXPECT_DOUBLE_EQ(shown("oversampling"), 0.5);
    click("oversampling");
    click("oversampling");
    EXPECT_EQ(plugin->GetDefinition().oversamplingChoice, 0);

    // Bypass flips and is reported to the host.
    click("bypass");
    EXPECT_TRUE(plugin->IsBypassed());
    EXPECT_EQ(shown("bypass"), 1.0);
    EXPECT_EQ(host.bypassReports, std::vector<bool>{true});
    EXPECT_TRUE(errors.empty()) << errors.front();
}
