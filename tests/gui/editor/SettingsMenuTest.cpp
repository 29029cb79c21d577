// The editor's menu and settings: the menu's codes, the settings text on the clipboard with
// foreign and empty texts refused, settings files replaced through a temporary file and read
// back by an independent decoder, the A/B control's modifiers and the support addresses.

#include "EditorFixture.h"
#include "support/gui/RecordingGUIServices.h"

#include "core/encoding/MBase64.h"
#include "core/encoding/MTextCodec.h"
#include "core/streams/MMemoryStream.h"
#include "gui/controls/menus/MPopupMenuList.h"
#include "gui/editor/MSkinControls.h"
#include "storage/settings/MClipboard.h"
#include "support/TempDir.h"

#include <cmath>

#include <filesystem>
#include <sys/stat.h>
#include <tuple>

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

// The menu's rows from the definition's "menu" items and the options, and what their codes do.
TEST_F(EditorTest, TheMenuFollowsTheDefinitionAndItsCodesRun)
{
    MPluginEditor& editor = Editor();
    using Row = std::pair<std::string, std::string>; // caption, icon
    auto rows = [&] {
        std::vector<Row> out;
        for (const auto& item : editor.GetMenuItems())
            out.push_back({item.code < 0 ? "-" : Str(item.caption), item.icon});
        return out;
    };
    // The product has no "menu" items: the sizes come first, no separator before them.
    std::vector<Row> product = rows();
    ASSERT_GE(product.size(), 14u);
    EXPECT_EQ(product[0], Row("50%", "zoomout"));
    EXPECT_EQ(product[2], Row("100%", "zoomdefault"));
    EXPECT_EQ(product[5], Row("Copy settings", "clipboardcopy"));
    EXPECT_EQ(product[8], Row("-", ""));
    EXPECT_EQ(product[13], Row("Version: 2.8", "www"));

    // A macro at 0.7 and the oversampling choices (up to 4x, 2x chosen), then a separator.
    MPluginDefinition& d = plugin->GetDefinition();
    editor.GetMacros()[1].multi->SetValue(0.7);
    d.oversamplingChoiceMax = 2;
    d.oversamplingChoice = 1;
    MXMLItem* switchItem = d.root.AddSubItem(MString("menu"));
    switchItem->SetAttributeText(MXMLKey(MString("target")), MString("2"));
    d.root.AddSubItem(MString("menu"))->SetAttributeText(MXMLKey(MString("target")), MString("oversampling"));
    const std::vector<Row> all = rows();
    ASSERT_GE(all.size(), 6u);
    const std::vector<Row> head(all.begin(), all.begin() + 6);
    EXPECT_EQ(head, (std::vector<Row>{{Str(editor.GetMacros()[1].multi->Name), "checkboxon"},
                                      {"Oversampling OFF", "checkboxoff"},
                                      {"Oversampling 2x", "checkboxon"},
                                      {"Oversampling 4x", "checkboxoff"},
                                      {"-", ""},
                                      {"50%", "zoomout"}}));
    editor.OnMenuCommand(MPluginEditor::MenuMacroSwitch);
    EXPECT_EQ(editor.GetMacros()[1].multi->GetValue(), 0.0) << "the switch flips below 0.5";
    editor.OnMenuCommand(MPluginEditor::MenuOversampling + 2);
    EXPECT_EQ(d.oversamplingChoice, 2);

    // A "menu" item naming no macro, or none at all: the error box, the editor stays.
    std::vector<std::string> errors;
    MRecordingGUIServices& services = TestGUIServices();
    services.Reset();
    editor.SetServices(&services);
    services.onCall = [&](const MRecordingGUIServices::Call& call) {
        if (call.kind == "ShowError")
            errors.push_back(Str(call.text));
    };
    switchItem->SetAttributeText(MXMLKey(MString("target")), MString("9"));
    editor.OnSettingsMenu();
    EXPECT_EQ(editor.GetOpenMenu(), nullptr) << "no menu opens";
    switchItem->RemoveAttribute(MXMLKey(MString("target")));
    editor.OnSettingsMenu();
    EXPECT_EQ(errors, (std::vector<std::string>{
                          "Menu item attached to multiparameter 8 by specifying '9' (mp count is 8).",
                          "Could not find required attribute (target)."}));
    d.root.DeleteSubItems();

    // The rows keep the document order of the "menu" items: oversampling before the switch.
    d.oversamplingChoice = 0;
    d.root.AddSubItem(MString("menu"))->SetAttributeText(MXMLKey(MString("target")), MString("oversampling"));
    d.root.AddSubItem(MString("menu"))->SetAttributeText(MXMLKey(MString("target")), MString("2"));
    const std::vector<Row> reordered = rows();
    ASSERT_GE(reordered.size(), 5u);
    EXPECT_EQ(std::vector<Row>(reordered.begin(), reordered.begin() + 5),
              (std::vector<Row>{{"Oversampling OFF", "checkboxon"},
                                {"Oversampling 2x", "checkboxoff"},
                                {"Oversampling 4x", "checkboxoff"},
                                {Str(editor.GetMacros()[1].multi->Name), "checkboxoff"},
                                {"-", ""}}));
    editor.OnMenuCommand(MPluginEditor::MenuMacroSwitch);
    EXPECT_EQ(editor.GetMacros()[1].multi->GetValue(), 1.0) << "code 1000 is still the first switch";
    d.root.DeleteSubItems();

    // Sizes: the background at half size times the percentage; 200 % on a work area of 1920 by
    // 1040 shrinks as a whole.
    for (auto [code, w, h] : {std::tuple{2, 800, 640}, std::tuple{3, 1200, 960}, std::tuple{0, 400, 320},
                              std::tuple{4, 1300, 1040}})
    {
        editor.OnMenuCommand(code);
        EXPECT_EQ(editor.GetEffectiveSize().width, w) << code;
        EXPECT_EQ(editor.GetEffectiveSize().height, h) << code;
    }

    // GPU acceleration: 1 becomes 0, then 2.
    MGUIOptions::enable = 1;
    editor.OnMenuCommand(MPluginEditor::MenuGPU);
    EXPECT_EQ(MGUIOptions::enable.load(), 0);
    editor.OnMenuCommand(MPluginEditor::MenuGPU);
    EXPECT_EQ(MGUIOptions::enable.load(), 2);
    MGUIOptions::enable = 0;

    // The addresses and the presets folder; the status row and unknown codes do nothing.
    std::vector<std::string> opened;
    editor.openAddress = [&](const MString& address) { opened.push_back(Str(address)); };
    editor.openFolder = [&](const MString& folder) { opened.push_back(Str(folder)); };
    editor.OnMenuCommand(MPluginEditor::MenuWWW);
    editor.OnMenuCommand(MPluginEditor::MenuVersion);
    editor.OnMenuCommand(MPluginEditor::MenuPresetsFolder);
    editor.OnMenuCommand(MPluginEditor::MenuSleepStatus);
    editor.OnMenuCommand(99);
    EXPECT_EQ(opened, (std::vector<std::string>{"https://www.farrowdyne.com/Thrumwell/",
                                                "https://www.farrowdyne.com/Thrumwell/version-check?v=2.8",
                                                Str(plugin->GetPresetRoot(MString(), false))}));
    EXPECT_TRUE(errors.size() == 2u);
}

// Without sleep on silence in the plug-in's features there is no sleep row; with the option off
// no status row.
TEST_F(EditorTest, TheSleepRowsFollowTheFeaturesAndTheOption)
{
    MPluginEditor& editor = Editor();
    auto has = [&](int32_t code) {
        for (const auto& item : editor.GetMenuItems())
            if (item.code == code)
                return true;
        return false;
    };
    MGUIOptions::pluginSleepOnSilence = true;
    EXPECT_TRUE(has(MPluginEditor::MenuSleepOnSilence));
    EXPECT_TRUE(has(MPluginEditor::MenuSleepStatus));
    MGUIOptions::pluginSleepOnSilence = false;
    EXPECT_TRUE(has(MPluginEditor::MenuSleepOnSilence));
    EXPECT_FALSE(has(MPluginEditor::MenuSleepStatus));
    plugin->options &= ~uint32_t(MAudioPlugin::OptSleepAllowed);
    EXPECT_FALSE(has(MPluginEditor::MenuSleepOnSilence));
    MGUIOptions::pluginSleepOnSilence = true;
    EXPECT_FALSE(has(MPluginEditor::MenuSleepStatus));
}

TEST_F(EditorTest, SettingsTextRoundTripsAndForeignTextsChangeNothing)
{
    MPluginEditor& editor = Editor();
    SetMacro(editor, 0, 0.2);
    SetMacro(editor, 3, 0.7);
    editor.OnMenuCommand(MPluginEditor::MenuCopySettings);
    const MString copied = MClipboard::GetText();
    ASSERT_GT(copied.Length(), 1);
    EXPECT_EQ(copied[0], u'$');
    SetMacro(editor, 0, 0.6);
    SetMacro(editor, 3, 0.1);
    editor.OnMenuCommand(MPluginEditor::MenuPasteSettings);
    EXPECT_NEAR(MacroValue(editor, 0), 0.2, 1e-6);
    EXPECT_NEAR(MacroValue(editor, 3), 0.7, 1e-6);

    // The XML text form, plain and as "$" and Base64, pastes as well as the compact form.
    MXMLItem copiedTree;
    {
        const MBuffer bytes = MTextToUTF8(copied, false);
        MMemoryStream in;
        in.Write(bytes.GetData(), bytes.GetSize());
        in.Seek(0, MStream::FromStart);
        copiedTree.Load(in);
    }
    MMemoryStream xml;
    copiedTree.WriteText(xml, false, false);
    const MString xmlText = MTextFromUTF8(xml.GetData(), xml.GetSize());
    xml.Seek(0, MStream::FromStart);
    const MString xmlBase64 = MBase64::EncodeStream(xml, true, true);
    for (const MString& text : {xmlText, xmlBase64})
    {
        SetMacro(editor, 0, 0.6);
        SetMacro(editor, 3, 0.1);
        MClipboard::SetText(text);
        editor.OnMenuCommand(MPluginEditor::MenuPasteSettings);
        EXPECT_NEAR(MacroValue(editor, 0), 0.2, 1e-6) << Str(text);
        EXPECT_NEAR(MacroValue(editor, 3), 0.7, 1e-6) << Str(text);
    }

    // A tree of another kind, an empty settings tree, no data and plain text.
    auto encoded = [](const char* xml) {
        MXMLItem tree;
        ParseXML(tree, xml);
        MMemoryStream bytes;
        tree.Save(bytes, true);
        return MBase64::EncodeStream(bytes, true, true);
    };
    const MString foreign[] = {encoded(R"(<preset a="1" b="2"/>)"),
                               encoded("<settings/>"),
                               MString("$"),
                               MString("hello"),
                               MString(),
                               MString("<preset a=\"1\" b=\"2\"/>"),
                               MString("<settings/>")};
    for (const MString& text : foreign)
    {
        MClipboard::SetText(text);
        EXPECT_THROW(editor.OnMenuCommand(MPluginEditor::MenuPasteSettings), MException) << Str(text);
        EXPECT_NEAR(MacroValue(editor, 0), 0.2, 1e-6) << Str(text);
        EXPECT_NEAR(MacroValue(editor, 3), 0.7, 1e-6) << Str(text);
    }
}

TEST_F(EditorTest, SettingsFilesAreReplacedWholeAndDecodeToTheBinaryForm)
{
    MPluginEditor& editor = Editor();
    thrumwell::test::TempDir dir;
    const std::string path = dir.Write("a.settings", "old content that a failed save must not lose");
    struct stat before
    {};
    ASSERT_EQ(stat(path.c_str(), &before), 0);
    SetMacro(editor, 1, 0.25);
    MRecordingGUIServices& services = TestGUIServices();
    services.Reset();
    editor.SetServices(&services);
    services.paths.assign(2, Text(path));
    editor.OnCopyABClick(MInputEvent::Ctrl);
    services.AnswerPending();
    struct stat after
    {};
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
    const std::string decoded =
        RunPython(std::string(THRUMWELL_TEST_DATA) + "/product/read_state.py " + binary);
    EXPECT_EQ(decoded.rfind("root settings\n", 0), 0u) << decoded;
    EXPECT_NE(decoded.find("attribute 2=0.25"), std::string::npos) << decoded;

    SetMacro(editor, 1, 0.8);
    editor.OnCopyABClick(MInputEvent::Alt);
    services.AnswerPending();
    EXPECT_NEAR(MacroValue(editor, 1), 0.25, 1e-6);
    EXPECT_EQ(services.Count("ShowError"), 0);
    // A damaged file is an error and changes nothing.
    const std::string bad = dir.Write("bad.settings", "$AAAA-not-settings");
    services.paths.assign(1, Text(bad));
    editor.OnCopyABClick(MInputEvent::Alt);
    services.AnswerPending();
    EXPECT_EQ(services.Count("ShowError"), 1);
    EXPECT_NEAR(MacroValue(editor, 1), 0.25, 1e-6);
    size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir.Path()))
        files += entry.is_regular_file();
    EXPECT_EQ(files, 3u) << "no temporary file left behind";
}

TEST_F(EditorTest, TheCopyControlReadsItsModifiers)
{
    MPluginEditor& editor = Editor();
    MRecordingGUIServices& services = TestGUIServices();
    services.Reset();
    editor.SetServices(&services);
    std::vector<std::string> asked;
    services.onCall = [&](const MRecordingGUIServices::Call& call) { asked.push_back(call.kind); };
    editor.OnCopyABClick(MInputEvent::Ctrl);
    editor.OnCopyABClick(MInputEvent::Alt);
    editor.OnCopyABClick(MInputEvent::Ctrl | MInputEvent::Alt);
    EXPECT_EQ(asked, (std::vector<std::string>{"AskFileSave", "AskFileOpen", "AskFileSave"}));
    EXPECT_EQ(Str(services.Last("AskFileOpen")), "Load settings");
    // Shift means nothing: the active slot is copied to the other.
    SetMacro(editor, 0, 0.33);
    plugin->CaptureBank();
    editor.OnCopyABClick(MInputEvent::Shift);
    EXPECT_EQ(asked.size(), 3u);
    plugin->SwitchBank();
    EXPECT_NEAR(MacroValue(editor, 0), 0.33, 1e-6);
}

TEST_F(EditorTest, SupportAddressesComeFromTheDefinition)
{
    MPluginEditor& editor = Editor();
    std::vector<std::string> opened;
    editor.openAddress = [&](const MString& address) { opened.push_back(Str(address)); };
    editor.OnMenuCommand(MPluginEditor::MenuDocumentation);
    plugin->GetDefinition().root.RemoveAttribute(MXMLKey(MString("wwwhelp")));
    editor.OnMenuCommand(MPluginEditor::MenuDocumentation);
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
    const MNativeHandle parent = OpenInHostWindow();
    ASSERT_NE(parent, 0u);
    system.InjectButton(&editor, 1, true, 20, 620);
    system.InjectButton(&editor, 1, false, 20, 620);
    system.Pump();
    // The click returned with the menu open; a chosen row runs when the menu ends.
    auto* menu = dynamic_cast<MPopupMenuList*>(system.GetForegroundControl());
    ASSERT_NE(menu, nullptr) << "no menu";
    EXPECT_EQ(menu, editor.GetOpenMenu());
    EXPECT_EQ(menu->GetItems().GetCount(), int32_t(editor.GetMenuItems().size()))
        << "every item, the separators too";
    menu->Choose(0); // "50%"
    system.Pump();
    EXPECT_EQ(editor.GetOpenMenu(), nullptr) << "the menu is gone after its choice";
    EXPECT_EQ(editor.GetEffectiveSize().width, 400);
    plugin->CloseEditor();
    system.DestroyForeignWindow(parent);
}

// Every command target builds a switch and its click runs the command; a name without a command
// builds one that does nothing.
TEST_F(EditorTest, CommandTargetsRunTheirCommands)
{
    plugin->GetDefinition().oversamplingChoiceMax = 2;
    std::string layout = R"(<plugin><control target="1" image="KNOBA"/>)";
    const char* targets[] = {"a",     "b",      "Undo",  "redo",         "www",    "help",
                             "email", "random", "panic", "oversampling", "bypass", "reset"};
    for (const char* target : targets)
        layout += std::string(R"(<control image="SWITCH" count="2" target=")") + target + R"("/>)";
    ASSERT_EQ(Build(layout + "</plugin>"), "");
    MPluginEditor& editor = Editor();
    ASSERT_EQ(editor.placements.size(), std::size(targets) + 1);
    std::vector<std::string> opened, errors;
    editor.openAddress = [&](const MString& address) { opened.push_back(Str(address)); };
    MRecordingGUIServices& services = TestGUIServices();
    services.Reset();
    editor.SetServices(&services);
    services.onCall = [&](const MRecordingGUIServices::Call& call) {
        if (call.kind == "ShowError")
            errors.push_back(Str(call.text));
    };
    auto click = [&](const char* target) { ClickCommand(editor, target); };
    auto shown = [&](const char* target) {
        return dynamic_cast<MSkinControl*>(editor.FindControl(Text(target)))->state;
    };
    const TestMacro input{editor, 0};

    // A and B: the slots switch and both switches show which is active.
    EXPECT_EQ(shown("a"), 1.0);
    click("b");
    EXPECT_EQ(plugin->GetDefinition().currentBank, 1);
    EXPECT_EQ(shown("a"), 0.0);
    EXPECT_EQ(shown("b"), 1.0);
    click("a");
    EXPECT_EQ(plugin->GetDefinition().currentBank, 0);

    // Undo (any case) and redo of a knob step.
    const double start = input.GetValue();
    input.Set(0.7);
    click("Undo");
    EXPECT_NEAR(input.GetValue(), start, 1e-6);
    click("redo");
    EXPECT_NEAR(input.GetValue(), 0.7, 1e-6);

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

    // The next GUI runs from the event queue (the rebuild deletes the clicked control); one
    // variant rebuilds the same layout.
    ASSERT_EQ(Build(R"(<plugin><control target="gui" image="SWITCH" count="2"/></plugin>)"), "");
    MControl* clicked = editor.FindControl(Text("gui"));
    click("gui");
    EXPECT_EQ(editor.FindControl(Text("gui")), clicked) << "not inside the click";
    MExecutePendingEvents();
    ASSERT_EQ(editor.placements.size(), 12u) << "the definition's own layout again";
    EXPECT_TRUE(errors.empty()) << errors.front();
}
