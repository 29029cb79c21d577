// The in-app help pages, window screenshots and the HTML manual: help pages built from small
// control trees, F1 over the real editor opening the "Help" box, numbered screenshots that
// never replace a file, the mark-up conversion table, the control sections of the manual, and
// the product's own manual written from its editor on the headless window system.

#include "EditorFixture.h"
#include "support/gui/RecordingGUIServices.h"

#include "core/streams/MMemoryStream.h"
#include "graphics/raster/MBitmap.h"
#include "gui/controls/caption/MStaticControls.h"
#include "gui/controls/captionbar/MCaptionButton.h"
#include "gui/controls/values/MKnobs.h"
#include "gui/editor/dialogs/MHelpWindow.h"
#include "gui/editor/manual/MManual.h"
#include "gui/elements/dialogs/MMessageBox.h"
#include "storage/files/MFile.h"
#include "storage/files/MSystemFolders.h"
#include "storage/module/MModule.h"
#include "support/TempDir.h"
#include "windowing/manager/MWindows.h"
#include "windowing/module/MWindowsModule.h"

#include <cctype>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>

using namespace editortest;
using thrumwell::test::ReadFileBytes;
using thrumwell::test::TempDir;
namespace fs = std::filesystem;

namespace
{
// Each page that BuildPage returns with text in it starts with these tag sets. The tests compare
// whole strings, so the expected text has to carry them too.
std::string Prefix()
{
    return MHelpWindow::kTagSets;
}

// The paragraph that closes the page of a collecting window. Its last p tag is left open, and the
// expectations match it character for character, so closing it here would break them.
std::string Hint()
{
    return std::string("<p/><p><i><cgreen>") + MHelpWindow::kHintF1 + "</cgreen></i>";
}

// A control placed at a window position with a size (no layout runs on these trees).
MControl* Make(MControl* parent, const char* id, int32_t x, int32_t y, int32_t w, int32_t h,
               const char* help = "")
{
    // The control is created under its parent and returned as a plain pointer. Tests delete the
    // top control of a tree and not the parts below it.
    MControl* c = new MControl(parent, Text(id));
    c->SetSize(w, h);
    c->windowPosition = MPoint{x, y};
    c->SetHelp(Text(help));
    return c;
}

// PNG width and height from the file's header, read without the project's code.
std::pair<int, int> PngSize(const std::string& path)
{
    const std::string bytes = ReadFileBytes(path);
    // The file starts with an 8-byte signature, then a 4-byte length and the 4-byte chunk name, so
    // width sits at byte 16, height at 20, and 24 bytes are the least that hold both. The compare
    // starts at 1 because the first signature byte is not a letter. The pair of -1 can equal no
    // real size, so a bad file fails the caller's comparison.
    if (bytes.size() < 24 || bytes.compare(1, 3, "PNG") != 0)
        return {-1, -1};
    // PNG stores numbers with the high byte first: 00 00 01 90 gives 1 * 256 + 144 = 400. The
    // uint8_t casts matter because a plain char may be signed, and a byte such as 0x90 would then
    // turn negative and spoil the sum.
    auto be = [&](size_t at) {
        return int((uint8_t(bytes[at]) << 24) | (uint8_t(bytes[at + 1]) << 16) |
                   (uint8_t(bytes[at + 2]) << 8) | uint8_t(bytes[at + 3]));
    };
    return {be(16), be(20)};
}

// Fixture for the tests that need the window system. It holds the root from MEditorGUI, one
// optional test window, a capture with a known pattern, a manual context that tests can inspect
// after a run, and a temporary folder for pictures. GoogleTest builds a new fixture for each test,
// so these members do not carry over from one test to the next.
class HelpManualTest : public EditorTest
{
protected:
    void SetUp() override
    {
        EditorTest::SetUp();
        root = MEditorGUI::Acquire();
        // manualMode is static and outlives the fixture. A test that sets it to 1 and leaves early
        // on a failure would otherwise pass that mode on to the next test.
        MManualContext::manualMode = 0;
    }
    void TearDown() override
    {
        // The test window hangs under root, so it goes before the reference taken in SetUp is
        // released. Deleting null is fine for tests that never called Window().
        delete window;
        window = nullptr;
        System().idle = nullptr;
        MEditorGUI::Release();
        EditorTest::TearDown();
    }
    // The product's editor opened in a host window of the headless system.
    MPluginEditor& OpenEditor()
    {
        MPluginEditor& editor = Editor();
        const MNativeHandle parent = System().CreateForeignWindow(MRect{0, 0, 1399, 1099}, 0, true);
        // EXPECT and not ASSERT, because GoogleTest's ASSERT macros return without a value and so
        // do not compile in a function that returns a reference.
        EXPECT_TRUE(plugin->OpenEditor(parent));
        System().Pump();
        return editor;
    }
    // A top-level test window of 400 x 300 with a capture of a known pattern.
    MControl* Window(const char* help = "")
    {
        // Call this once per test: a second call would overwrite the only pointer that TearDown
        // deletes.
        window = Make(root, "win", 0, 0, 400, 300, help);
        capture.Assign(MBitmap(MSize{400, 300}));
        // Each pixel tells where it came from: red is x, green is y and blue is x ^ y, each cut to
        // 8 bits. Pixel (10, 20) is (10, 20, 30) and pixel (39, 49) is (39, 49, 22), so a picture
        // cut out one pixel off does not match.
        for (int32_t y = 0; y < 300; ++y)
            for (int32_t x = 0; x < 400; ++x)
                capture.GetPixels()[y * 400 + x] = MColor::FromRGBA(uint8_t(x), uint8_t(y), uint8_t(x ^ y));
        return window;
    }
    // Writes the sections of a control into a fresh context with the pattern as capture.
    std::string Pages(MControl* control, bool header = false, int32_t level = 1)
    {
        // A new context per call forgets visited ids, recorded kinds and depth. It is a member and
        // not a local so that tests can read controlKinds, depth and headingLevel after the text
        // is returned.
        context = MManualContext();
        context.imagesFolder = Text(images.Path());
        context.capture = &capture;
        context.headingLevel = level;
        MMemoryStream out;
        context.output = &out;
        MManual::WriteControlPages(control, context, MString(), header);
        // Writing leaves the stream position at the end, so it goes back to the start before the
        // text is read.
        out.Seek(0, 0);
        return thrumwell::test::ReadAll(out);
    }

    // Taken with Acquire in SetUp and given back with Release in TearDown; never deleted here.
    MControl* root = nullptr;
    // Owned by the fixture. It stays null in tests that build their trees elsewhere, and those
    // tests delete their own controls.
    MControl* window = nullptr;
    MBitmap capture;
    MManualContext context;
    TempDir images;
};
} // namespace

// --- the help page ---

TEST_F(HelpManualTest, HelpPagesOfParentsCollectedPartsAndInvisibleChildren)
{
    MControl* win = Window("Window text");
    MControl* panel = Make(win, "panel", 0, 0, 100, 100, "Panel text");
    MControl* inner = Make(panel, "inner", 0, 0, 10, 10);
    inner->SetFlag(MControl::UseParentHelp, true);
    MControl* subject = nullptr;

    // A control that hands its help on shows the panel's page, with no hint.
    EXPECT_EQ(Str(MHelpWindow::BuildPage(inner, &subject)), Prefix() + "<p><s/>Panel text");
    // The second argument receives the control whose text was used, which need not be the one
    // asked about: here the call was for inner and the answer is panel.
    EXPECT_EQ(subject, panel);
    // The outermost text on the walk wins; the walk stops at a window.
    MControl* deeper = Make(inner, "deeper", 0, 0, 5, 5, "Own");
    // The walk goes deeper, inner, panel and ends there, as panel does not hand its help on. The
    // text "Own" is passed over although it is not empty.
    deeper->SetFlag(MControl::UseParentHelp, true);
    EXPECT_EQ(Str(MHelpWindow::BuildPage(deeper, nullptr)), Prefix() + "<p><s/>Panel text");
    panel->SetFlag(MControl::UseParentHelp, true);
    // With the flag on panel as well, the same call goes one step further and takes the window's
    // text.
    EXPECT_EQ(Str(MHelpWindow::BuildPage(inner, &subject)), Prefix() + "<p><s/>Window text");
    EXPECT_EQ(subject, win);
    panel->SetFlag(MControl::UseParentHelp, false);

    // The window collects: listed visible parts in order, a descending container's parts in
    // place of its own text, an invisible part left out, then the hint.
    win->SetFlag(MControl::CollectsWindowHelp, true);
    MControl* group = Make(win, "group", 0, 0, 50, 50, "Group's own text");
    group->SetFlag(MControl::WindowHelpDescends, true);
    group->SetFlag(MControl::CollectsWindowHelp, true);
    Make(group, "g1", 0, 0, 5, 5, "Inside the group");
    MControl* hidden = Make(win, "hidden", 0, 0, 5, 5, "Hidden part");
    hidden->SetVisible(false);
    MControl* unlisted = Make(win, "unlisted", 0, 0, 5, 5, "Unlisted part");
    // The ~ works on an int, so the cast brings the mask back to 8 bits. Just the CaptionHelp bit
    // is cleared, and this alone keeps the part off the page although it is visible and has text.
    unlisted->captionFlags &= uint8_t(~MControl::CaptionHelp);
    // The window's own text comes first and without a left tag; the collected parts have one. The
    // text of deeper, two levels below panel, is absent: panel does not carry WindowHelpDescends
    // as group does.
    EXPECT_EQ(Str(MHelpWindow::BuildPage(win, nullptr)),
              Prefix() + "<p><s/>Window text<p><s/><left>Panel text<p><s/><left>Inside the group" + Hint());

    // A collecting panel with no text and nothing listed opens nothing.
    MControl* empty = Make(win, "empty", 0, 0, 20, 20);
    empty->SetFlag(MControl::CollectsWindowHelp, true);
    Make(empty, "silent", 0, 0, 5, 5);
    MControl* quiet = Make(empty, "quiet", 0, 0, 5, 5, "Only while shown");
    quiet->SetVisible(false);
    // The result is fully empty, without tag sets or hint, so a caller can tell that there is no
    // page. A null control gives the same.
    EXPECT_EQ(Str(MHelpWindow::BuildPage(empty, nullptr)), "");
    EXPECT_EQ(Str(MHelpWindow::BuildPage(nullptr, nullptr)), "");
}

TEST_F(HelpManualTest, F1OverTheEditorOpensTheHelpBoxOfTheControlUnderThePointer)
{
    MPluginEditor& editor = OpenEditor();
    MWindowSystemHeadless& system = System();
    // The editor gets a text of its own, different from the knob's, so the two pages cannot be
    // confused.
    editor.SetHelp(Text("<name>Thrumwell</name> editor"));
    MControl* knob = editor.FindControl(Text("1"));
    ASSERT_NE(knob, nullptr);
    knob->SetHelp(
        Text("<name>Input</name> sets the input gain.<p>Hold <control>Shift</control> for fine steps.</p>"));

    std::string title, shown;
    // The middle of the knob in window coordinates; a knob 40 wide at x 100 gives 120.
    const MPoint at{knob->windowPosition.x + knob->GetEffectiveSize().width / 2,
                    knob->windowPosition.y + knob->GetEffectiveSize().height / 2};
    MInputEvent f1;
    // The key goes to the window's control and not to the knob. The event's x and y are what point
    // to the knob.
    f1.target = editor.GetWindowControl();
    f1.type = MInputEvent::KeyDown;
    f1.x = at.x;
    f1.y = at.y;
    f1.key = MVirtualKey::F1;
    editor.GetWindowControl()->DispatchEvent(f1);
    system.Pump();
    // If no message box is in front, both strings stay empty and the expectations below fail
    // without a null pointer being used. The title is read from the box, the page text from a
    // direct BuildPage call on the knob.
    if (auto* box = dynamic_cast<MMessageBox*>(system.GetForegroundControl()))
    {
        title = Str(box->GetCaption());
        shown = Str(MHelpWindow::BuildPage(knob, nullptr));
        // The box is modal, so it is ended and the messages are pumped before the editor is
        // closed.
        box->EndModal(1);
        system.Pump();
    }
    EXPECT_EQ(title, "Help");
    EXPECT_EQ(shown, Prefix() + "<p><s/><name>Input</name> sets the input gain.<p>Hold "
                                "<control>Shift</control> for fine steps.</p>");
    plugin->CloseEditor();
}

// --- screenshots ---

TEST_F(HelpManualTest, ScreenshotsAreNumberedAndNeverReplaceAFile)
{
    MPluginEditor& editor = OpenEditor();
    MWindowsModule* module = MEditorGUI::GetModule();
    // The module is shared with code outside this test, so its folder name is kept and put back at
    // the end.
    const MString savedName = module->GetDataFolderName();
    const std::string maker = MGetProductVendorName();
    std::string lower = maker;
    // The cast is needed because tolower is undefined for negative values, which a plain char can
    // hold.
    for (char& c : lower)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    // The maker's name appears twice, in lower case and as spelled. Both have to be dropped for
    // the folder and the file stem to come out as "Thrumwell" alone.
    module->SetDataFolderName(Text((lower + " " + maker + " Thrumwell").c_str()));
    std::vector<std::string> errors;
    // Starts at 0 and not at -1, so the later check for -1 also proves that the error callback
    // ran.
    int32_t cursorAtError = 0;
    MRecordingGUIServices& services = TestGUIServices();
    services.Reset();
    services.onCall = [&](const MRecordingGUIServices::Call& call) {
        if (call.kind == "ShowError")
        {
            errors.push_back(Str(call.text));
            cursorAtError = MWindows::Instance.load()->forcedCursor;
        }
    };
    editor.GetWindowControl()->SetServices(&services);
    const std::string folder =
        Str(MModule::GetDataPath_File_User(module, MString("SCREENSHOTS"), false)) + "/Thrumwell";
    // Pictures left from an earlier run would shift the numbering, and the first one is expected
    // to be 00.
    fs::remove_all(folder);
    auto shoot = [&] { MManual::SaveWindowScreenshot(&editor); };
    auto file = [&](int n) {
        char name[32];
        // The format pads to two digits but does not cut: 7 gives Thrumwell07 and 100 gives
        // Thrumwell100.
        snprintf(name, sizeof name, "/Thrumwell%02d.png", n);
        return folder + name;
    };

    shoot();
    ASSERT_TRUE(fs::exists(file(0))) << "the maker's name in any case goes from the folder and the stem";
    const MSize size = editor.GetWindowControl()->GetEffectiveSize();
    // The picture has the size of the whole window's control, read from the PNG header and not
    // through the bitmap class under test.
    EXPECT_EQ(PngSize(file(0)), std::make_pair(int(size.width), int(size.height)));
    shoot();
    EXPECT_TRUE(fs::exists(file(1)));
    fs::remove(file(0));
    // 00 is free and 01 is taken, so the number chosen is the lowest free one and not the highest
    // plus one.
    shoot();
    EXPECT_TRUE(fs::exists(file(0))) << "a deleted number is used again";

    // 00 to 99 taken: the next picture is 100, and 99 keeps its bytes.
    for (int n = 2; n < 100; ++n)
        std::ofstream(file(n)) << "keep " << n;
    // The loop starts at 2 because 00 and 01 are real screenshots by now. Together they fill all
    // two-digit numbers.
    shoot();
    EXPECT_TRUE(fs::exists(folder + "/Thrumwell100.png"));
    EXPECT_EQ(ReadFileBytes(file(99)), "keep 99");
    EXPECT_TRUE(errors.empty());
    EXPECT_EQ(MWindows::Instance.load()->forcedCursor, -1) << "screenshot mode ended";

    // A folder that cannot be made: the error is shown once screenshot mode has ended.
    module->SetDataFolderName(Text("Blocked"));
    // The path is asked for again because the folder name has just changed. As above, the pictures
    // go into a subfolder named after it, so a plain file called "Blocked" in that place makes
    // creating the folder fail.
    const std::string blocked = Str(MModule::GetDataPath_File_User(module, MString("SCREENSHOTS"), false));
    fs::create_directories(blocked);
    std::ofstream(blocked + "/Blocked") << "a file where the folder goes";
    shoot();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("Could not create path"), std::string::npos) << errors[0];
    EXPECT_EQ(cursorAtError, -1);
    module->SetDataFolderName(savedName);
    // The callback refers to local variables of this test, so the services are detached from the
    // window and reset before those variables end.
    editor.GetWindowControl()->SetServices(nullptr);
    services.Reset();
    plugin->CloseEditor();
}

// --- help mark-up to HTML ---

TEST(ManualMarkup, TheTableAndItsOrder)
{
    // Left is the help tag, right the HTML expected for it. The closing bracket is part of each
    // key, so "<shortcut>" does not match the start of "<shortcutnop>". Heading numbers do not
    // carry over: l1 becomes h3, while l2 and l3 both become h2.
    const char* const rows[][2] = {
        {"<name>", "<span class=\"name\">"},
        {"</name>", "</span>"},
        {"<shortcut>", "<span class=\"shortcut\">"},
        {"</shortcut>", "</span>"},
        {"<shortcutnop>", "<span class=\"shortcutnop\">"},
        {"</shortcutnop>", "</span>"},
        {"<control>", "<span class=\"control\">"},
        {"</control>", "</span>"},
        {"<value>", "<span class=\"value\">"},
        {"</value>", "</span>"},
        {"<range>", "<span class=\"range\">"},
        {"</range>", "</span>"},
        {"<reference>", "<span class=\"reference\">"},
        {"</reference>", "</span>"},
        {"<symbol>", "<span class=\"symbol\">"},
        {"</symbol>", "</span>"},
        {"<example>", "<span class=\"example\">"},
        {"</example>", "</span>"},
        {"<cred>", "<span class=\"cred\">"},
        {"</cred>", "</span>"},
        {"<cblue>", "<span class=\"cblue\">"},
        {"</cblue>", "</span>"},
        {"<cgreen>", "<span class=\"cgreen\">"},
        {"</cgreen>", "</span>"},
        {"<module>", "<span class=\"module\">"},
        {"</module>", "</span>"},
        {"<p>", "<br />"},
        {"</p>", ""},
        {"<l1>", "<h3>"},
        {"</l1>", "</h3>"},
        {"<l2>", "<h2>"},
        {"</l2>", "</h2>"},
        {"<l3>", "<h2>"},
        {"</l3>", "</h2>"},
        {"<header1>", "<h3>"},
        {"</header1>", "</h3>"},
        {"<header2>", "<h2>"},
        {"</header2>", "</h2>"},
    };
    // 13 span tags, p and 5 heading tags, each with its closing form, make 38 rows. Adding or
    // removing a row means changing this number too.
    static_assert(sizeof rows / sizeof rows[0] == 38);
    for (const auto& row : rows)
    {
        // Tags match in either case. Each one is placed twice in the input, so a conversion that
        // stops after the first match fails: "a<p>b<p>" has to become "a<br />b<br />".
        std::string upper = row[0];
        for (char& c : upper)
            c = char(toupper(c));
        for (const std::string& tag : {std::string(row[0]), upper})
            EXPECT_EQ(Str(MManual::ConvertMarkupToHtml(Text("a" + tag + "b" + tag))),
                      "a" + std::string(row[1]) + "b" + row[1])
                << tag;
    }
    // Tags that are not in the table, such as b, img and l4, pass through as they are. None of the
    // HTML produced is itself a key of the table, which is why a second conversion leaves the text
    // alone.
    const struct
    {
        const char* in;
        const char* out;
    } cases[] = {
        {"", ""},
        {"<NAME>Gain</NAME> and <value>0 dB</value>",
         "<span class=\"name\">Gain</span> and <span class=\"value\">0 dB</span>"},
        {"<p>One</p><p>Two</p>", "<br />One<br />Two"},
        {"<b>bold</b> <img icon=help> <l4>four</l4> <br />",
         "<b>bold</b> <img icon=help> <l4>four</l4> <br />"},
    };
    for (const auto& c : cases)
    {
        const MString once = MManual::ConvertMarkupToHtml(Text(c.in));
        EXPECT_EQ(Str(once), c.out);
        EXPECT_EQ(Str(MManual::ConvertMarkupToHtml(once)), c.out) << "converting again changes nothing";
    }
}

TEST(ManualMarkup, IconReferencesAndTheirEndWithoutAClosingBracket)
{
    // What follows the icon decides. Before a capital letter or a digit the tag is removed and its
    // space stays, since the sentence has its own subject; before a small letter, a comma, another
    // tag or the end of the text it becomes "This". A tag with no closing bracket takes the rest
    // of the text with it.
    const struct
    {
        const char* in;
        const char* out;
    } cases[] = {
        {"<img icon=lock> locks the ratio.", "This locks the ratio."},
        {"<IMG ICON=lock>, then", "This, then"},
        {"<img icon=lock> Lock button locks.", " Lock button locks."},
        {"<img icon=lock> 2 buttons", " 2 buttons"},
        {"Ends with <img icon=help>", "Ends with This"},
        {"<img icon=a><img icon=b>x", "ThisThisx"},
        {"Cut <img icon=help align=center", "Cut "},
        {"<img icon", ""},
        {"plain", "plain"},
    };
    for (const auto& c : cases)
    {
        // The function edits the string it is given, so the input needs a variable of its own.
        MString text = Text(c.in);
        MManual::ReplaceIconReferences(text);
        EXPECT_EQ(Str(text), c.out) << c.in;
    }
    // Thousands of unterminated tags still end.
    std::string many;
    for (int i = 0; i < 2000; ++i)
        many += "<img icon=x> a <img icon";
    MString text = Text(many);
    MManual::ReplaceIconReferences(text);
    // An unclosed tag runs on to the next bracket, which belongs to the tag after it. The two
    // count as one tag followed by " a", so the text goes on as "This a This a". Only the last tag
    // has no bracket left and is cut off.
    EXPECT_EQ(Str(text).substr(0, 12), "This a This ");
}

TEST(ManualMarkup, OutsideTextsCannotCarryMarkUpIntoThePage)
{
    // The ampersands of the new entities must not be escaped in turn: "<b>" gives "&lt;b&gt;" and
    // not "&amp;lt;b&amp;gt;".
    EXPECT_EQ(Str(MManual::EscapeHtml(Text("Tom & \"Jerry\" <b>"))), "Tom &amp; &quot;Jerry&quot; &lt;b&gt;");
    // Tags are kept only in known forms. A span with an extra attribute is dropped while its
    // closing tag stays, and dropping script tags leaves the text between them. A bracket followed
    // by a space is no tag and is escaped. An entity without its semicolon, such as "&copy",
    // counts as a plain ampersand.
    const struct
    {
        const char* in;
        const char* out;
    } cases[] = {
        {"<span class=\"name\">Gain</span> &amp; <b>x</b><br />",
         "<span class=\"name\">Gain</span> &amp; <b>x</b><br />"},
        {"<script>alert(1)</script>", "alert(1)"},
        {"<span class=\"x\" onclick=\"y\">t</span>", "t</span>"},
        {"<s/><left>a < b > c & d", "a &lt; b &gt; c &amp; d"},
        {"&#169; &#xA9; &copy &nbsp;", "&#169; &#xA9; &amp;copy &nbsp;"},
        {"<img src=x onerror=y>", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Str(MManual::CleanHtml(Text(c.in))), c.out) << c.in;
}

// --- the manual's control sections ---

TEST_F(HelpManualTest, ControlSectionsHeadingsAndKinds)
{
    MControl* win = Window();
    win->controlType = MControl::TypeEmpty;
    // A knob whose help is only its name writes nothing itself but its kind is recorded.
    MKnob* knob = new MKnob(win, Text("gain"), nullptr, false);
    knob->SetSize(30, 30);
    knob->windowPosition = MPoint{10, 20};
    knob->SetHelp(Text("<name>Gain</name>"));
    EXPECT_EQ(Pages(knob), "");
    ASSERT_EQ(context.controlKinds.size(), 1u);
    EXPECT_EQ(Str(context.controlKinds[0].first), "Knob");
    const std::string kind = Str(context.controlKinds[0].second);
    // rfind with position 0 returns 0 only when the text starts with the pattern, so the rest of
    // the description may change freely. Pictures for the list of kinds carry "CONTROLS_" before
    // the id path; those of the sections do not.
    EXPECT_EQ(kind.rfind("<h3>Knob</h3>\n\n<div align=\"center\"><img src=\"images/CONTROLS_win_gain.png\" "
                         "width=\"22\" alt=\"\" />"
                         "</div>\n\n<div class=\"controltypeinfo\">Knob simulates",
                         0),
              0u)
        << kind;
    EXPECT_NE(kind.find("<li><span class=\"control\">Click and drag"), std::string::npos);
    // The picture is the knob's part of the capture: 30 wide gives width 22.
    MBitmap picture;
    picture.LoadPNG(Text(images.File("CONTROLS_win_gain.png")));
    // Checked with ASSERT because the indexes below use 30 as the row length.
    ASSERT_EQ(picture.GetWidth(), 30);
    EXPECT_EQ(picture.GetPixels()[0], capture.GetPixels()[20 * 400 + 10]);
    EXPECT_EQ(picture.GetPixels()[29 * 30 + 29], capture.GetPixels()[49 * 400 + 39]);
    // Met again: nothing more.
    knob->SetHelp(Text("<name>Gain</name> sets the gain."));
    context.controlKinds.clear();
    const std::string page = Pages(knob);
    // The heading is the text inside the name tag, and the paragraph repeats the full help, so the
    // name appears twice.
    EXPECT_EQ(page, "\n\n<h6><img src=\"images/win_gain.png\" width=\"22\" alt=\"\" />\nGain</h6>\n<p>\n"
                    "<span class=\"name\">Gain</span> sets the gain.\n</p>");

    // A panel without help whose child has help: a section titled by its caption, no paragraph,
    // the container of the level, the child inside.
    MControl* panel = Make(win, "panel", 0, 0, 1200, 100);
    panel->controlType = MControl::TypePanel;
    panel->SetCaption(Text("Main <panel>"), 0);
    Make(panel, "child", 0, 0, 6, 6, "<name>Child</name> does <script>x</script>things.");
    const std::string section = Pages(panel, false, 2);
    // Level 2 sets both the container class and the heading tag. The caption is plain text, so its
    // brackets are escaped. The width comes from the control's 1200 pixels and not from the 400
    // columns of the capture: three quarters would be 900, and 800 is expected.
    EXPECT_EQ(
        section.rfind(
            "\n\n\n<div class=\"container2\">\n<h2>Main &lt;panel&gt;</h2>\n<div align=\"center\">"
            "<img class=\"mainscreenshot\"  src=\"images/win_panel.png\" width=\"800\" alt=\"\" /></div>\n",
            0),
        0u)
        << section;
    EXPECT_NE(
        section.find("<h6><img src=\"images/win_panel_child.png\" width=\"4\" alt=\"\" />\nChild</h6>\n<p>\n"
                     "<span class=\"name\">Child</span> does xthings.\n</p>"),
        std::string::npos)
        << section;
    EXPECT_EQ(section.substr(section.size() - 6), "</div>");
    // Writing a section changes depth and heading level on the way down. Both have to be back at
    // their starting values, or the sections that follow would be nested wrongly.
    EXPECT_EQ(context.depth, 0);
    EXPECT_EQ(context.headingLevel, 2);

    // 6 x 6 with help: a small heading; a title with an icon carries the picture inside.
    MControl* small = Make(win, "small", 0, 0, 6, 6, "<name><img icon=help> Small</name> is small.");
    small->controlType = MControl::TypePanel;
    // The picture takes the icon's place inside the heading, so there is no line break before the
    // title. In the paragraph the icon is simply gone, because a capital letter follows it.
    EXPECT_EQ(Pages(small),
              "\n\n<h6><img src=\"images/win_small.png\" width=\"4\" alt=\"\" /> Small</h6>\n<p>\n"
              "<span class=\"name\"> Small</span> is small.\n</p>");
    // Deeper than five levels the level stays 5.
    EXPECT_EQ(Pages(panel, false, 9).rfind("\n\n\n<div class=\"container5\">\n<h5>", 0), 0u);
}

TEST_F(HelpManualTest, PicturesNeverReplaceFilesAndEveryIdDocumentsOnce)
{
    MControl* win = Window();
    MControl* a = Make(win, "same", 0, 0, 10, 10, "A");
    MControl* b = Make(win, "same", 10, 10, 10, 10, "B");
    // Pages() is not used here, so the two context fields that saving a picture needs are set by
    // hand.
    context.imagesFolder = Text(images.Path());
    context.capture = &capture;
    std::ofstream(images.File("win_same0.png")) << "older";
    // The widths expected in these tests fit three quarters of the control's width, with halves
    // going to the even number: 10 gives 7.5 and 8, 30 gives 22.5 and 22, 6 gives 4.5 and 4.
    EXPECT_EQ(Str(MManual::SaveControlImage(a, context, MString())),
              " src=\"images/win_same.png\" width=\"8\" alt=\"\" ");
    // Both controls have the id "same" and so the same stem. win_same.png was just written and
    // win_same0.png was there before, so the first free name is win_same1.png.
    EXPECT_EQ(Str(MManual::SaveControlImage(b, context, MString())),
              " src=\"images/win_same1.png\" width=\"8\" alt=\"\" ");
    EXPECT_EQ(ReadFileBytes(images.File("win_same0.png")), "older");
    // A long images folder leaves no room for a stem.
    context.imagesFolder = Text(images.Path() + "/" + std::string(130, 'x') + "/" + std::string(130, 'y'));
    fs::create_directories(Str(context.imagesFolder));
    // The two long names and their slashes alone add 262 characters. The stem shrinks to nothing,
    // but the call still writes a picture, and the rule against replacing files still holds: the
    // second one becomes 0.png.
    EXPECT_EQ(Str(MManual::SaveControlImage(a, context, MString())),
              " src=\"images/.png\" width=\"8\" alt=\"\" ");
    EXPECT_EQ(Str(MManual::SaveControlImage(a, context, MString())),
              " src=\"images/0.png\" width=\"8\" alt=\"\" ");
    // Without a capture: no picture.
    context.capture = nullptr;
    EXPECT_EQ(Str(MManual::SaveControlImage(a, context, MString())), "");

    // The result says whether the id was known before the call, and the call also records it. Case
    // is ignored, so "MAIN" finds "Main".
    EXPECT_FALSE(MManual::MarkVisited(context, Text("Main")));
    EXPECT_TRUE(MManual::MarkVisited(context, Text("MAIN")));
    EXPECT_FALSE(MManual::MarkVisited(context, Text("Another")));
}

// --- the product's manual from its own editor ---

TEST_F(HelpManualTest, TheProductManualShowsEveryControlOfTheRealEditor)
{
    MPluginEditor& editor = OpenEditor();
    TempDir out;
    // The return value is the path of the HTML page; the pictures lie in an "images" folder next
    // to it.
    const std::string path = Str(MManual::WriteManual(&editor, Text(out.Path())));
    const std::string html = ReadFileBytes(path);
    ASSERT_FALSE(html.empty());

    // Every control with help has its heading and a picture of its own.
    std::set<std::string> pictures;
    // Group 1 is the bare file name. The expression and the page must both stay alive while the
    // loop runs, because the iterator refers to them and does not copy.
    const std::regex src("src=\"images/([^\"]+)\"");
    for (auto it = std::sregex_iterator(html.begin(), html.end(), src); it != std::sregex_iterator(); ++it)
        pictures.insert((*it)[1]);
    int documented = 0;
    for (MControl* control : editor.GetChildren())
    {
        // Children that are hidden or have no help get no section, so no picture is demanded of
        // them.
        if (control->GetHelpText().IsEmpty() || !control->IsShownInTree())
            continue;
        ++documented;
        // The id path has to be asked for with the same length here and in the pixel check below,
        // as both rebuild the picture's file name from it.
        const std::string stem = Str(control->GetIdPath(56));
        EXPECT_TRUE(pictures.count(stem + ".png")) << stem;
    }
    // Without this the loop would also pass for an editor in which no child has help.
    EXPECT_GT(documented, 0);

    // Every picture is the matching part of a picture of the real editor.
    MBitmap reference;
    // Taken after the manual was written, from the same open editor. The comparison relies on the
    // editor looking the same at both moments.
    ASSERT_TRUE(MEditorGUI::GetSystem()->GetScreenShot(editor.GetWindowControl(), reference));
    for (MControl* control : editor.GetChildren())
    {
        const std::string file = out.File("images/" + Str(control->GetIdPath(56)) + ".png");
        if (!fs::exists(file))
            continue;
        MBitmap picture;
        picture.LoadPNG(Text(file));
        const MSize size = control->GetEffectiveSize();
        // The sizes are checked first because the pixel index below uses the control's width as
        // the picture's row length.
        ASSERT_EQ(picture.GetWidth(), size.width) << file;
        ASSERT_EQ(picture.GetHeight(), size.height) << file;
        // Differences are counted, so a wrong picture gives one failure with its file name and not
        // one per pixel. Pixels outside the reference are left out of the count, since there is
        // nothing to compare them with.
        int32_t differing = 0;
        for (int32_t y = 0; y < size.height; ++y)
            for (int32_t x = 0; x < size.width; ++x)
            {
                const int32_t rx = control->windowPosition.x + x, ry = control->windowPosition.y + y;
                if (rx < reference.GetWidth() && ry < reference.GetHeight() &&
                    picture.GetPixels()[y * size.width + x] !=
                        reference.GetPixels()[ry * reference.GetWidth() + rx])
                    ++differing;
            }
        EXPECT_EQ(differing, 0) << file;
    }

    // The page is well-formed HTML by an independent checker.
    const std::string command = "tidy -e -q '" + path + "' 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string report;
    char buffer[512];
    while (fgets(buffer, sizeof buffer, pipe))
        report += buffer;
    const int status = pclose(pipe);
    // tidy ends with 0 for no findings, 1 for warnings and 2 for errors. A shell that cannot find
    // the program ends with 127, so a missing tidy fails the test as well.
    EXPECT_LT(WEXITSTATUS(status), 2) << report;
    // The one warning left is the empty paragraph that spaces a window's header.
    std::string rest =
        std::regex_replace(report, std::regex("line \\d+ column \\d+ - Warning: trimming empty <p>\n"), "");
    // With that warning removed only line breaks may remain, so a warning of any other kind fails
    // the test and prints the full report.
    EXPECT_EQ(rest.find_first_not_of("\n"), std::string::npos) << report;
    plugin->CloseEditor();
}

TEST_F(HelpManualTest, CaptionButtonsOnHelpPagesAndInTheManual)
{
    // Called for the pattern it puts into capture; the window itself is not used in this test.
    Window();
    // Inside the editor, for its style.
    MControl* win = Make(&Editor(), "win", 0, 0, 400, 300, "<name>Owner</name> owns a button.");
    win->SetCaptionType(1);
    MCaptionButtonList buttons(win);
    MCaptionButton* lock =
        buttons.Add(new MCaptionButton(Text("lock"), MCaptionRef(Text("Lock"), 0), false, MBoolBinding()));
    // This text has no name tag, so the manual has to take the heading from the owner's name,
    // "Owner".
    lock->help = Text("locks the <value>ratio</value>.");
    MCaptionButton* quiet =
        buttons.Add(new MCaptionButton(Text("quiet"), MCaptionRef(Text("Q"), 0), false, MBoolBinding()));
    quiet->help = Text("<name>Quiet</name> is left out of the manual.");
    // Clears one option bit and keeps the others; the cast narrows the int that ~ yields.
    quiet->options &= uint8_t(~MCaptionButton::OptManualSection);

    // Listed buttons are paragraphs of a collecting window's page.
    win->SetFlag(MControl::CollectsWindowHelp, true);
    lock->options2 |= MCaptionButton::Opt2ListedInWindowHelp;
    // Only lock was given the listing option, so the text of quiet is missing here. That is
    // separate from OptManualSection, which decides about the manual.
    EXPECT_EQ(Str(MHelpWindow::BuildPage(win, nullptr)),
              Prefix() +
                  "<p><s/><name>Owner</name> owns a button.<p><s/><left>locks the <value>ratio</value>." +
                  Hint());

    // In the manual a button without a name repeats the owner's title, with its caption
    // painted alone (the style shows no control for it here).
    win->controlType = MControl::TypeEmpty;
    const std::string page = Pages(win);
    EXPECT_NE(page.find("\n\n<h6><img src=\"images/Thrumwell_win_lock.png\" alt=\"\" "
                        "/>\nOwner</h6>\n<p>\nlocks the <span "
                        "class=\"value\">ratio</span>.\n</p>"),
              std::string::npos)
        << page;
    EXPECT_EQ(page.find("Quiet"), std::string::npos);
    EXPECT_GT(PngSize(images.File("Thrumwell_win_lock.png")).first, 0) << "a picture of the caption alone";

    // A group of type "empty" shows only the part its children cover.
    MControl* group = Make(win, "group", 0, 0, 100, 100);
    group->controlType = MControl::TypeEmpty;
    Make(group, "part", 10, 20, 30, 40);
    context.capture = &capture;
    context.imagesFolder = Text(images.Path());
    MManual::SaveControlImage(group, context, MString());
    // The group measures 100 x 100, but its only child covers 30 x 40 at (10, 20), and that area
    // sets the size of the picture.
    EXPECT_EQ(PngSize(images.File("Thrumwell_win_group.png")), std::make_pair(30, 40));
    // This window hangs under the editor and is not the fixture's window, so TearDown would not
    // delete it.
    delete win;
}

namespace
{
// A button-like part that opens an on-demand window when the manual asks for it.
struct Opener : MControl
{
    using MControl::MControl;
    // Passes the running context on, so the sub-window's page goes into the same output, shares
    // the record of visited ids and is nested at the current depth. Without a target it only
    // counts the request.
    void WriteSubWindowManual(MManualContext& context) override
    {
        ++asked;
        if (target)
            target->WriteManualPage(context, MString(), -1);
    }
    // Not owned; the test that sets it also deletes the window.
    MControl* target = nullptr;
    int asked = 0;
};
} // namespace

TEST_F(HelpManualTest, WindowPagesNestSubWindowsAndDocumentEachIdOnce)
{
    MControl* page = Make(root, "page", 0, 0, 300, 200, "<name>Main page</name> of the test.");
    page->CreateWindow(nullptr, Text("Page"), 0, MPoint{10, 10}, MSize{300, 200}, false);
    page->SetCaptionType(0);
    page->SetFixedSize(300, 200);
    Make(page, "first", 0, 0, 40, 40, "<name>First</name> part.");
    Opener* opener = new Opener(page, Text("opener"));
    opener->SetSize(20, 20);
    // With this flag the part is not written in line. It takes part through WriteSubWindowManual,
    // which is what asked counts.
    opener->SetFlag(MControl::ManualNotInline, true);
    MControl* sub = Make(root, "sub", 0, 0, 120, 80, "<name>Sub window</name> opened on demand.");
    sub->CreateWindow(nullptr, Text("Sub"), 0, MPoint{20, 20}, MSize{120, 80}, false);
    sub->SetFixedSize(120, 80);
    opener->target = sub;
    // Only the page is shown. The sub-window has been created but stays closed, so writing the
    // manual has to open it and close it again.
    page->ShowNative();
    System().Pump();

    MMemoryStream out;
    MManualContext run;
    run.output = &out;
    run.imagesFolder = Text(images.Path());
    run.headingLevel = 1;
    MManualContext::manualMode = 1;
    try
    {
        MManual::WriteWindowPage(page, run, MString(), 0, true);
        MManual::WriteWindowPage(page, run, MString(), 0, true); // documented already: nothing
    }
    catch (const MException& error)
    {
        // FAIL leaves the test at once, without the clean-up at the end.
        FAIL() << Str(error.GetMessage());
    }
    out.Seek(0, 0);
    std::string html = thrumwell::test::ReadAll(out);
    // Two calls were made for the page but the part was asked once: the second call stops before
    // it reaches the children.
    EXPECT_EQ(opener->asked, 1);
    const size_t open = html.find("<div class=\"subwindow\">");
    ASSERT_NE(open, std::string::npos) << html;
    const size_t inner = html.find("Sub window</h", open);
    EXPECT_NE(inner, std::string::npos) << html;
    // Looks only at the stretch between the opening of the sub-window block and its heading, since
    // containers are allowed elsewhere on the page.
    EXPECT_EQ(html.substr(open, inner - open).find("container"), std::string::npos)
        << "the first control of a sub-window page opens no container";
    EXPECT_NE(html.find("</div>", inner), std::string::npos);
    EXPECT_EQ(html.find("<h1>Main page"), html.rfind("<h1>Main page")) << "one page per id\n" << html;
    EXPECT_FALSE(sub->Is(MControl::Visible)) << "the on-demand window is closed again";
    EXPECT_EQ(run.depth, 0);
    EXPECT_EQ(run.capture, nullptr);

    // "#" documents again; a window that is not shown raises, with the run's state restored.
    const int64_t before = out.GetSize();
    MManual::WriteWindowPage(page, run, MString("#"), 0, true);
    EXPECT_GT(out.GetSize(), before);
    MBitmap outer;
    // A real pointer is set before the failing call. With null it would be impossible to tell a
    // restored capture from one that was merely cleared.
    run.capture = &outer;
    try
    {
        MManual::WriteWindowPage(sub, run, MString("closed"), 0, true);
        // ADD_FAILURE records the failure and carries on, so the state checks and the deletes
        // below still run.
        ADD_FAILURE() << "no error for a closed window";
    }
    catch (const MException& error)
    {
        EXPECT_EQ(Str(error.GetMessage()), "Window has been unexpectedly closed.");
    }
    EXPECT_EQ(run.capture, &outer);
    // This pointer is static, so a value left behind by the failed run would stay in force after
    // it.
    EXPECT_EQ(MNativeWindowSystem::MessageFilterWindow, nullptr);
    MManualContext::manualMode = 0;
    // Both windows were made directly under root and are not the fixture's window, so they are
    // deleted here, before TearDown releases root.
    delete sub;
    delete page;
}

TEST_F(HelpManualTest, TheMenuScreenshotAsksBeforeAnAddedExtensionReplacesAFile)
{
    MPluginEditor& editor = OpenEditor();
    TempDir dir;
    // Has no extension at first. The callback reads the variable when it is called, so assigning a
    // new name later changes what the next save dialog returns.
    std::string chosen = dir.File("shot");
    MRecordingGUIServices& services = TestGUIServices();
    services.Reset();
    editor.SetServices(&services);
    std::vector<std::string> questions;
    services.onCall = [&](const MRecordingGUIServices::Call& call) {
        if (call.kind == "AskFileSave")
            services.paths.assign(1, Text(chosen));
        else if (call.kind == "AskQuestion")
            questions.push_back(Str(call.text));
    };
    services.answerYes = false;
    editor.OnMenuCommand(MPluginEditor::MenuSaveScreenshot);
    // The menu command only starts the dialog; the answers are given here. What a command has
    // written can be checked only after this call.
    services.AnswerPending();
    const MSize size = editor.GetWindowControl()->GetEffectiveSize();
    EXPECT_EQ(PngSize(dir.File("shot.png")), std::make_pair(int(size.width), int(size.height)));
    // shot.png did not exist yet, so there was nothing to ask about.
    EXPECT_TRUE(questions.empty());

    // Replaces the picture with a short text, which shows afterwards whether the file was written
    // again.
    std::ofstream(dir.File("shot.png"), std::ios::trunc) << "older";
    editor.OnMenuCommand(MPluginEditor::MenuSaveScreenshot);
    services.AnswerPending();
    ASSERT_EQ(questions.size(), 1u);
    // The dialog returned "shot", a name that does not exist. The file at risk is shot.png, which
    // comes about only when the extension is added, so the question has to name the full path.
    EXPECT_EQ(questions[0],
              "The file \"" + dir.File("shot.png") + "\" already exists. Do you want to replace it?");
    EXPECT_EQ(ReadFileBytes(dir.File("shot.png")), "older") << "no: the file stays";
    services.answerYes = true;
    editor.OnMenuCommand(MPluginEditor::MenuSaveScreenshot);
    services.AnswerPending();
    EXPECT_EQ(PngSize(dir.File("shot.png")).first, int(size.width));

    // A name with an extension was the dialog's to check: written as chosen, PNG data inside.
    chosen = dir.File("shot.img");
    editor.OnMenuCommand(MPluginEditor::MenuSaveScreenshot);
    services.AnswerPending();
    EXPECT_EQ(PngSize(chosen).first, int(size.width));
    // One question came from the refused save and one from the accepted save. The name with its
    // own extension added none.
    EXPECT_EQ(questions.size(), 2u);
    // Cancelled: nothing.
    services.onCall = nullptr;
    // The callback is gone by now, so nothing refills the list, and an empty list stands for a
    // cancelled dialog.
    services.paths.clear();
    editor.OnMenuCommand(MPluginEditor::MenuSaveScreenshot);
    services.AnswerPending();
    // Only shot.png and shot.img are in the folder, so the cancelled command left no third file.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path()), fs::directory_iterator()), 2);
    plugin->CloseEditor();
}
