// The GUI type registry, the description reader and the control structure dump.

#include "core/errors/MException.h"
#include "core/streams/MMemoryStream.h"
#include "gui/framework/control/MControl.h"
#include "gui/framework/description/MDescriptionSource.h"
#include "gui/framework/layout/MLayout.h"
#include "gui/framework/registry/MControlTypeRegistry.h"
#include "storage/module/MModule.h"
#include "storage/settings/MXMLItem.h"
#include "support/TextAndStreams.h"
#include "windowing/manager/MWindows.h"
#include "windowing/module/MWindowsModule.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

using namespace thrumwell::test;

namespace
{
MString DescText(const char* text)
{
    return MString::FromCString(text);
}

void ParseInto(MXMLItem& item, const std::string& text)
{
    MMemoryStream stream;
    stream.Write(text.data(), int64_t(text.size()));
    // Writing leaves the stream at its end, so it has to go back to the start before the parser
    // can read anything.
    stream.Seek(0, 0);
    item.ParseText(stream);
}

// Parses a description and reads it into a new window, which is the state most reader tests begin
// with. The parsed tree is kept beside the window, and the window is deleted before the root that
// it was made under.
struct Built
{
    std::unique_ptr<MControl> root = MControl::CreateRoot(nullptr);
    MControl* window = nullptr;
    MXMLItem tree;
    explicit Built(const std::string& xml)
    {
        ParseInto(tree, xml);
        window = new MControl(root.get(), DescText("W"));
        window->ReadDescription(tree);
    }
    ~Built() { delete window; }
    // The checked access turns a missing child into an exception in the test instead of a read
    // past the end.
    MControl* Child(size_t i) const { return window->GetChildren().at(i); }
};

std::string Attr(const MXMLItem& item, const char* key)
{
    // The fallback text makes an absent attribute distinguishable from one that is present but
    // empty.
    return Str(item.GetAttributeText(MXMLKey(DescText(key)), DescText("<none>")));
}
} // namespace

TEST(TypeRegistry, NamesInAnyCase)
{
    const MControlTypeRegistry& registry = MControlTypeRegistry::Get();
    const MControlTypeFactory* display = registry.FindElement(DescText("display"));
    ASSERT_NE(display, nullptr);
    EXPECT_EQ(registry.FindElement(DescText("DISPLAY")), display);
    EXPECT_EQ(registry.FindElement(DescText("Display")), display);
    // Neither name is an element of its own: the registry's element lookup does not know them,
    // although descriptions use them as tags.
    EXPECT_EQ(registry.FindElement(DescText("value")), nullptr);
    EXPECT_EQ(registry.FindElement(DescText("item")), nullptr);
    // A value type is as unknown as any other name until its library adds it; then its maker
    // is given the type's own name, in whatever case the description spelled it.
    MXMLItem node(DescText("value"));
    node.SetAttributeText(MXMLKey(DescText("type")), DescText("testlevel"));
    EXPECT_EQ(registry.FindValueType(DescText("testlevel")), nullptr);
    EXPECT_EQ(registry.CreateValue(node), nullptr);
    // Static because the maker captures nothing; the names it is given collect here in the order
    // of the calls.
    static std::string made;
    const MControlTypeRegistry::ValueMaker maker = [](const char* type, MXMLItem&) -> MTypedValue* {
        made += std::string(type) + ";";
        // Returning null is enough, as the test looks only at the name that was passed in.
        return nullptr;
    };
    MControlTypeRegistry::SetValueMaker("testlevel", maker);
    // The two types share one maker, so the name argument is the only thing that tells them apart.
    MControlTypeRegistry::SetValueMaker("testspan", maker);
    const MControlTypeFactory* level = registry.FindValueType(DescText("TestLevel"));
    ASSERT_NE(level, nullptr);
    EXPECT_EQ(registry.FindValueType(DescText("testlevel")), level);
    // Value types and elements are looked up separately; adding the one does not create the other.
    EXPECT_EQ(registry.FindElement(DescText("testlevel")), nullptr);
    EXPECT_EQ(registry.FindValueType(DescText("grid")), nullptr);
    registry.CreateValue(node);
    node.SetAttributeText(MXMLKey(DescText("type")), DescText("TESTSPAN"));
    registry.CreateValue(node);
    node.SetAttributeText(MXMLKey(DescText("type")), DescText("nosuchtype"));
    EXPECT_EQ(registry.CreateValue(node), nullptr);
    // "TESTSPAN" arrived as "testspan", the name as it was registered, and the unknown type did
    // not reach the maker at all.
    EXPECT_EQ(made, "testlevel;testspan;");
    // A null maker leaves the type making nothing.
    MControlTypeRegistry::SetValueMaker("testlevel", nullptr);
    node.SetAttributeText(MXMLKey(DescText("type")), DescText("testlevel"));
    EXPECT_EQ(registry.CreateValue(node), nullptr);
    EXPECT_EQ(made, "testlevel;testspan;");
    MXMLItem untyped(DescText("value"));
    // A type that is not known gives null, but a value without any type attribute is an error.
    EXPECT_THROW(registry.CreateValue(untyped), MException);
}

TEST(TypeRegistry, ALibraryAddsItsOwnNamesAndAnUnknownNameMakesNothing)
{
    static int32_t made = 0;
    const char* xml = R"(<window><top><testgadget id="g"/><nosuchgadget id="n"/></top></window>)";
    // Before the library adds its name, the element is as unknown as any other.
    EXPECT_EQ(Built(xml).window->GetChildren().size(), 0u);

    struct Gadget : MControl
    {
        using MControl::MControl;
    };
    MControlTypeRegistry::SetControlMaker("testgadget", [](MControl* parent, MXMLItem& node) -> MControl* {
        ++made;
        // The gadget is made with an empty id; Described() then applies the node's attributes,
        // which is where the id "g" checked below comes from.
        return MControlTypeRegistry::Described(new Gadget(parent, MString()), node);
    });
    {
        Built b(xml);
        ASSERT_EQ(b.window->GetChildren().size(), 1u);
        EXPECT_NE(dynamic_cast<Gadget*>(b.Child(0)), nullptr);
        EXPECT_EQ(Str(b.Child(0)->GetId()), "g");
        ASSERT_EQ(b.window->GetLayouts().size(), 1u);
        // The unknown element leaves no trace: it is neither a child of the window nor an entry in
        // the layout around it.
        EXPECT_EQ(b.window->GetLayouts()[0]->GetControls().size(), 1u);
    }
    EXPECT_EQ(made, 1);
    // Adding the name again gives it the new maker; a layout's name stays a layout.
    const auto plain = [](MControl* parent, MXMLItem& node) -> MControl* {
        // This maker adds 10 where the first one adds 1, so the total shows which of them ran and
        // how often.
        made += 10;
        return MControlTypeRegistry::Described(new MControl(parent, MString()), node);
    };
    MControlTypeRegistry::SetControlMaker("TestGadget", plain);
    // The name of a layout cannot be taken over by a control; the request is ignored, as the
    // lookup and the second build below show.
    MControlTypeRegistry::SetControlMaker("top", plain);
    // The plus sign turns the lambda into a plain function pointer, the form in which the registry
    // hands its makers back.
    EXPECT_EQ(MControlTypeRegistry::FindControlMaker("testgadget"), +plain);
    EXPECT_EQ(MControlTypeRegistry::FindControlMaker("top"), nullptr);
    {
        Built b(xml);
        ASSERT_EQ(b.window->GetChildren().size(), 1u);
        EXPECT_EQ(dynamic_cast<Gadget*>(b.Child(0)), nullptr);
        EXPECT_EQ(b.window->GetLayouts().size(), 1u);
    }
    // One call of the first maker and one of the second make 1 + 10. Had "top" gone through the
    // maker too, the total would be 21.
    EXPECT_EQ(made, 11);

    // The skinned editor's item kinds: their own map, case ignored.
    const MControlTypeRegistry::ItemMaker kind = [](const MControlTypeRegistry::ItemArgs& a) {
        return new MControl(a.parent, a.id);
    };
    MControlTypeRegistry::SetItemMaker("testkind", kind);
    const MControlTypeRegistry& registry = MControlTypeRegistry::Get();
    EXPECT_EQ(registry.FindItemMaker(DescText("TESTKIND")), kind);
    // Item kinds and elements do not see each other's names, in either direction.
    EXPECT_EQ(registry.FindItemMaker(DescText("testgadget")), nullptr);
    EXPECT_EQ(registry.FindElement(DescText("testkind")), nullptr);
    EXPECT_EQ(registry.FindItemMaker(DescText("nosuchkind")), nullptr);
}

TEST(DescriptionReader, KeysAndTheirFallbacks)
{
    Built b(R"(<window>
        <control id="a" visible="true" controltype="Knob" font="bold" colorize="11223344" posx="3" sizey="-2"/>
        <control id="b" visible="1" controltype="slider" caption="Gain" showhelp="0"/>
        <control id="c" controltype="" caption="Gain" captiontype="large" help="Level" useparenthelp="1"
                 autodetectminimalsize="1"/>
        <control id="d" colorize="112233" help=""/>
        <item id="ignored"/>
    </window>)");
    // Only the four controls become children; the stray item is passed over without an error.
    ASSERT_EQ(b.window->GetChildren().size(), 4u);
    MControl* a = b.Child(0);
    EXPECT_EQ(Str(a->GetId()), "a");
    EXPECT_FALSE(a->Is(MControl::Visible)); // "true" reads as 0
    EXPECT_EQ(a->controlType, 14);
    EXPECT_EQ(a->GetFontIndex(), 1);
    // With eight digits the last two become the top byte, so "11223344" reads as 0x44112233. The
    // six digits of the fourth control get FF there, giving 0xFF112233.
    EXPECT_EQ(a->colorize, 0x44112233u);
    EXPECT_EQ(a->position.x, 3);
    EXPECT_EQ(a->size.height, -2);
    EXPECT_EQ(a->captionFlags & 0x08, 0x08); // showhelp absent
    MControl* bb = b.Child(1);
    EXPECT_TRUE(bb->Is(MControl::Visible));
    // Both "slider" here and the empty type of the next control read as type 2.
    EXPECT_EQ(bb->controlType, 2);
    // A caption without a caption type gets type 2; the next control names "large" and gets 3.
    EXPECT_EQ(bb->GetCaptionType(), 2);
    MControl* c = b.Child(2);
    EXPECT_EQ(c->controlType, 2);
    EXPECT_EQ(c->GetCaptionType(), 3);
    EXPECT_TRUE(c->Is(MControl::UseParentHelp)); // read after "help"
    // One attribute sets both flags, for the width and for the height.
    EXPECT_TRUE(c->Is(MControl::AutoMinWidth) && c->Is(MControl::AutoMinHeight));
    MControl* d = b.Child(3);
    EXPECT_EQ(d->colorize, 0xFF112233u);
    EXPECT_TRUE(d->GetHelpText().IsEmpty());
}

TEST(DescriptionReader, LayoutsTakeTheirControlsAndTheLaterClientWins)
{
    Built b(R"(<window>
        <left><control id="l1"/><top><control id="t1"/></top><control id="l2"/></left>
        <display id="p1" clientlayout="1"/>
        <display id="p2" clientlayout="1"/>
    </window>)");
    ASSERT_EQ(b.window->GetLayouts().size(), 2u);
    const auto& left = b.window->GetLayouts()[0]->GetControls();
    const auto& top = b.window->GetLayouts()[1]->GetControls();
    // A nested layout is not a member of the outer one; both are listed on the window, in the
    // order in which they open.
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(Str(left[0]->GetId()), "l1");
    ASSERT_EQ(top.size(), 2u); // l2 follows the nested layout, so that layout takes it
    EXPECT_EQ(Str(top[1]->GetId()), "l2");
    EXPECT_EQ(Str(b.window->GetClientControl()->GetId()), "p2");
    // Child 3 is the first display, after the three controls in the layouts. Having lost its place
    // as the client to the second one, it is no longer managed by anything.
    EXPECT_FALSE(b.Child(3)->Is(MControl::Managed));
    EXPECT_EQ(b.Child(3)->controlType, MControl::TypeDisplay);
}

namespace
{
std::string Nested(const char* element, int levels)
{
    std::string text = "<window>\n";
    for (int i = 0; i < levels; ++i)
        text += std::string("<") + element + ">\n";
    for (int i = 0; i < levels; ++i)
        text += std::string("</") + element + ">\n";
    return text + "</window>\n";
}

// Reads the text through the line-keeping source into a fresh window; the error's message,
// or "" when it was read.
std::string ReadHostile(const std::string& xml, MControl& window)
{
    MMemoryStream stream;
    stream.Write(xml.data(), int64_t(xml.size()));
    stream.Seek(0, 0);
    // One source has to serve both steps: it notes the lines while parsing and needs them again
    // when an error turns up while the tree is read into the window.
    MDescriptionSource source;
    MXMLItem tree;
    try
    {
        source.Parse(stream, tree);
        source.Read(window, tree);
    }
    catch (const MException& e)
    {
        // Only the library's own exception counts as a reported error; another type would leave
        // the function and fail the test.
        return Str(e.GetMessage());
    }
    return "";
}
} // namespace

TEST(DescriptionReader, HostileDescriptionsNameTheirLineAndLeaveNothingBehind)
{
    struct Case
    {
        const char* what;
        std::string xml;
        const char* error;
    };
    const Case cases[] = {
        {"10,000 nested controls", Nested("control", 10000),
         "Line 202: The GUI description is nested too deeply at \"control\"."},
        {"10,000 nested layout groups", Nested("vertical", 10000),
         "Line 202: The GUI description is nested too deeply at \"vertical\"."},
        {"deeper than any settings tree", Nested("vertical", 20000),
         "Line 10002: Invalid file contents. Settings tree is nested too deeply."},
        {"huge size", "<window>\n<control id=\"a\"/>\n<control sizex=\"99999999999\"/>\n</window>",
         "Line 3: The value 99999999999 of \"sizex\" is out of range."},
        {"huge negative position",
         "<window>\n<display>\n<left>\n<control posy=\"-2147483648\"/>\n</left>\n</display>\n</window>",
         "Line 4: The value -2147483648 of \"posy\" is out of range."},
        // An element whose attributes run over several lines is named where it opens.
        {"tag over three lines",
         "<window>\n<control id=\"a\"/>\n<control\n  id=\"b\"\n  sizex=\"99999999999\"/>\n</window>",
         "Line 3: The value 99999999999 of \"sizex\" is out of range."},
        {"huge grid", "<window>\n<control/>\n<grid columns=\"2000000000\">\n<control/>\n</grid>\n</window>",
         "Line 3: The value 2000000000 of \"columns\" is out of range."},
        {"huge spacing", "<window>\n<top layoutspace=\"1000000000000\"/>\n</window>",
         "Line 2: The value 1000000000000 of \"layoutspace\" is out of range."},
        {"bad corner target",
         "<window>\n<display>\n<corner>\n<control target=\"nowhere\"/>\n</corner>\n</display>\n</window>",
         "Line 4: Invalid target for corner layout."},
        {"broken XML", "<window>\n<control id=\"a\">\n</panel>\n</window>",
         "Line 3: Invalid file contents. Invalid closing element name."},
        // Declarations with entities are not read, so a self-referencing entity cannot loop.
        {"entity declarations", "<!DOCTYPE window [<!ENTITY a \"&a;&a;\">]>\n<window caption=\"&a;\"/>\n",
         "Line 2: Text outside of any element."},
        {"cut off", "<window>\n<control id=\"a\">\n", "Line 2: "},
    };
    auto root = MControl::CreateRoot(nullptr);
    for (const Case& c : cases)
    {
        // A new window for each case, so that leftovers of one failure cannot hide in the next.
        MControl window(root.get(), DescText("W"));
        const std::string error = ReadHostile(c.xml, window);
        // The search is tied to position 0, so the expected text only has to be the start of the
        // message. The last case uses this and pins down just the line number.
        EXPECT_EQ(error.rfind(c.error, 0), 0u) << c.what << ": " << error;
        // In the "huge size" case the first control was fine and the error came from the one after
        // it, yet the window must end up empty: a description is taken over whole or not at all.
        EXPECT_TRUE(window.GetChildren().empty()) << c.what;
        EXPECT_TRUE(window.GetLayouts().empty()) << c.what;
        EXPECT_EQ(window.size.width, 0) << c.what;
    }

    // Unknown elements (there is no include element, so nothing is read from elsewhere) are
    // skipped and an unknown control type falls back to "window".
    MControl window(root.get(), DescText("W"));
    EXPECT_EQ(
        ReadHostile("<window>\n<nosuch/>\n<include file=\"this.xml\"/>\n<control controltype=\"gizmo\"/>\n"
                    "</window>\n",
                    window),
        "");
    // Only the control with the unknown type was made; the two unknown elements before it added
    // nothing.
    ASSERT_EQ(window.GetChildren().size(), 1u);
    EXPECT_EQ(window.GetChildren()[0]->controlType, MControl::TypeWindow);

    // A tree made in code has no lines: the message stays as it is.
    MXMLItem tree;
    // 300 levels are too many for the reader but not for the parser, so the error comes from
    // reading. As the tree did not come through a line-keeping source, the message has no line in
    // front.
    ParseInto(tree, Nested("control", 300));
    MControl plain(root.get(), DescText("P"));
    try
    {
        plain.ReadDescription(tree);
        FAIL() << "no error";
    }
    catch (const MException& e)
    {
        EXPECT_EQ(Str(e.GetMessage()), "The GUI description is nested too deeply at \"control\".");
    }
}

TEST(StructureDump, AttributesLayoutsAndXmllint)
{
    Built b(R"(<window><left><control id="a"/><control id="b"/></left><control id="hidden" visible="0"/>
        <display id="p" visible="0"><control id="inner"/></display></window>)");
    b.window->size = MSize{200, 100};
    b.window->SetFlag(MControl::ResizableRequest, false); // keeps the size its content cannot use
    b.window->UpdateLayout();
    MXMLItem dump(DescText("ControlStructure"));
    b.window->WriteControlStructure(dump);
    EXPECT_EQ(Attr(dump, "ID"), "W");
    // Counts descendants at any depth: a, b, hidden, p and inner. The list of direct controls
    // further down has only four.
    EXPECT_EQ(Attr(dump, "SUBCONTROLS"), "5");
    EXPECT_EQ(Attr(dump, "Size"), "200,100");
    MXMLItem* layout = dump.FindSubItem(DescText("layout"));
    ASSERT_NE(layout, nullptr);
    // A layout is written as the ids of its controls, each followed by a comma and a space, the
    // last one included.
    EXPECT_EQ(Str(layout->GetValue().ToString()), "a, b, ");
    std::vector<MXMLItem*> controls;
    // The layouts are items on the same level, so the controls have to be picked out by name.
    for (MXMLItem* i = dump.GetFirstSubItem(); i; i = i->GetNext())
        if (Str(i->GetName()) == "control")
            controls.push_back(i);
    ASSERT_EQ(controls.size(), 4u);
    EXPECT_EQ(Attr(*controls[0], "SUBCONTROLS"), "0");
    EXPECT_EQ(controls[0]->GetFirstSubItem(), nullptr);
    EXPECT_EQ(Attr(*controls[2], "Visible"), "0");
    EXPECT_EQ(Attr(*controls[2], "VisibleControl"), "0");
    MXMLItem* inner = controls[3]->GetFirstSubItem();
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(Attr(*inner, "Visible"), "0");
    // The inner control is out of sight only because its parent is hidden. Its own visible flag is
    // still set, and then the second attribute is left out; the control hidden by its own flag has
    // both at 0.
    EXPECT_EQ(Attr(*inner, "VisibleControl"), "<none>");

    const MString path = b.window->SaveControlStructure();
    EXPECT_NE(Str(path).find("ControlStructure_W.xml"), std::string::npos);
    // The outside check runs only where the tool is installed; elsewhere the test goes on without
    // it.
    if (std::system("command -v xmllint >/dev/null 2>&1") == 0)
    {
        EXPECT_EQ(std::system(("xmllint --noout '" + Str(path) + "'").c_str()), 0);
    }
    std::ifstream file(Str(path));
    std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("ControlStructure"), std::string::npos);
}

TEST(StructureDump, ScreenShotModeHoldsWhileTheFileIsWrittenAndEndsOnFailure)
{
    MWindowsModule module(DescText("Structure Dump")); // the window manager
    struct Watching : MControl
    {
        using MControl::MControl;
        int32_t seen = 0;
        // Used as a probe: writing the structure asks each control for this value, so the override
        // sees which cursor is forced at that very moment.
        uint8_t GetResizable() override
        {
            seen = MWindows::Instance.load()->GetForcedCursor();
            return 3;
        }
    };
    auto root = MControl::CreateRoot(nullptr);
    // The id holds a path step. In the file name the slash becomes an underscore, so the dump
    // stays in the temp folder and does not land one level up.
    Watching watched(root.get(), DescText("../Watched"));
    const MString path = watched.SaveControlStructure();
    EXPECT_EQ(watched.seen, 1); // the wait cursor while the tree is written
    // No cursor is forced any more; -1 stands for none.
    EXPECT_EQ(MWindows::Instance.load()->GetForcedCursor(), -1);
    EXPECT_NE(Str(path).find("!temp/ControlStructure_.._Watched.xml"), std::string::npos);

    // A folder where the file should go: the write fails, the mode ends anyway.
    Watching blocked(root.get(), DescText("Blocked"));
    const std::filesystem::path in =
        std::filesystem::path(Str(path)).parent_path() / "ControlStructure_Blocked.xml";
    // The folder is given a subfolder so that it is not empty. It cannot be opened as a file, and
    // a plain remove would not clear it out of the way either.
    std::filesystem::create_directories(in / "sub");
    // The failure is shown with its message (the mode already ended) and gives no path.
    static std::string shown;
    // Static for the same reason as the text: the sink captures nothing and has no other way to
    // hand its findings to the test.
    static int32_t cursorWhileShown = 0;
    const MWarningSink previous = MSetWarningSink([](const MString& text) {
        shown = Str(text);
        cursorWhileShown = MWindows::Instance.load()->GetForcedCursor();
    });
    EXPECT_TRUE(blocked.SaveControlStructure().IsEmpty());
    // The sink is global, so the former one goes back before the checks; later warnings must not
    // end up in this test's variables.
    MSetWarningSink(previous);
    EXPECT_NE(shown.find("ControlStructure_Blocked.xml"), std::string::npos) << shown;
    // The wait cursor was already gone when the message came up, so the user does not face it with
    // a busy pointer.
    EXPECT_EQ(cursorWhileShown, -1);
    EXPECT_EQ(MWindows::Instance.load()->GetForcedCursor(), -1);
    // Left in place, the folder would block the file of that name in later runs.
    std::filesystem::remove_all(in);
}
