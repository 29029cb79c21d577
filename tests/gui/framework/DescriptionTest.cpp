// The GUI type registry, the description reader and the control structure dump.

#include "core/errors/MException.h"
#include "core/streams/MMemoryStream.h"
#include "gui/framework/control/MControl.h"
#include "gui/framework/layout/MLayout.h"
#include "gui/framework/registry/MControlTypeRegistry.h"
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
MString S(const char* text)
{
    return MString::FromCString(text);
}

void ParseInto(MXMLItem& item, const std::string& text)
{
    MMemoryStream stream;
    stream.Write(text.data(), int64_t(text.size()));
    stream.Seek(0, 0);
    item.ParseText(stream);
}

struct Built
{
    std::unique_ptr<MControl> root = MControl::CreateRoot(nullptr);
    MControl* window = nullptr;
    MXMLItem tree;
    explicit Built(const std::string& xml)
    {
        ParseInto(tree, xml);
        window = new MControl(root.get(), S("W"));
        window->ReadDescription(tree);
    }
    ~Built() { delete window; }
    MControl* Child(size_t i) const { return window->GetChildren().at(i); }
};

std::string Attr(const MXMLItem& item, const char* key)
{
    return Str(item.GetAttributeText(MXMLKey(S(key)), S("<none>")));
}
} // namespace

TEST(TypeRegistry, NamesInAnyCase)
{
    const MControlTypeRegistry& registry = MControlTypeRegistry::Get();
    const MControlTypeFactory* knob = registry.FindElement(S("knob"));
    ASSERT_NE(knob, nullptr);
    EXPECT_EQ(registry.FindElement(S("KNOB")), knob);
    EXPECT_EQ(registry.FindElement(S("Knob")), knob);
    EXPECT_EQ(registry.FindElement(S("value")), nullptr);
    EXPECT_EQ(registry.FindElement(S("item")), nullptr);
    EXPECT_NE(registry.FindValueType(S("Frequency")), nullptr);
    EXPECT_EQ(registry.FindValueType(S("Frequency")), registry.FindValueType(S("frequency")));
    EXPECT_EQ(registry.FindValueType(S("grid")), nullptr);

    // "int" and "int32" make the same kind of value.
    static std::string made;
    MControlTypeRegistry::SetValueMaker([](const char* type, MXMLItem&) -> MTypedValue* {
        made += std::string(type) + ";";
        return nullptr;
    });
    MXMLItem node(S("value"));
    node.SetAttributeText(MXMLKey(S("type")), S("int32"));
    registry.CreateValue(node);
    node.SetAttributeText(MXMLKey(S("type")), S("INT"));
    registry.CreateValue(node);
    node.SetAttributeText(MXMLKey(S("type")), S("nosuchtype"));
    EXPECT_EQ(registry.CreateValue(node), nullptr);
    EXPECT_EQ(made, "int;int;");
    MControlTypeRegistry::SetValueMaker(nullptr);
    MXMLItem untyped(S("value"));
    EXPECT_THROW(registry.CreateValue(untyped), MException);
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
    ASSERT_EQ(b.window->GetChildren().size(), 4u);
    MControl* a = b.Child(0);
    EXPECT_EQ(Str(a->GetId()), "a");
    EXPECT_FALSE(a->Is(MControl::Visible)); // "true" reads as 0
    EXPECT_EQ(a->controlType, 14);
    EXPECT_EQ(a->GetFontIndex(), 1);
    EXPECT_EQ(a->colorize, 0x44112233u);
    EXPECT_EQ(a->position.x, 3);
    EXPECT_EQ(a->size.height, -2);
    EXPECT_EQ(a->captionFlags & 0x08, 0x08); // showhelp absent
    MControl* bb = b.Child(1);
    EXPECT_TRUE(bb->Is(MControl::Visible));
    EXPECT_EQ(bb->controlType, 2);
    EXPECT_EQ(bb->GetCaptionType(), 2);
    MControl* c = b.Child(2);
    EXPECT_EQ(c->controlType, 2);
    EXPECT_EQ(c->GetCaptionType(), 3);
    EXPECT_TRUE(c->Is(MControl::UseParentHelp)); // read after "help"
    EXPECT_TRUE(c->Is(MControl::AutoMinWidth) && c->Is(MControl::AutoMinHeight));
    MControl* d = b.Child(3);
    EXPECT_EQ(d->colorize, 0xFF112233u);
    EXPECT_TRUE(d->GetHelpText().IsEmpty());
}

TEST(DescriptionReader, LayoutsTakeTheirControlsAndTheLaterClientWins)
{
    Built b(R"(<window>
        <left><control id="l1"/><top><control id="t1"/></top><control id="l2"/></left>
        <panel id="p1" clientlayout="1"/>
        <panel id="p2" clientlayout="1"/>
    </window>)");
    ASSERT_EQ(b.window->GetLayouts().size(), 2u);
    const auto& left = b.window->GetLayouts()[0]->GetControls();
    const auto& top = b.window->GetLayouts()[1]->GetControls();
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(Str(left[0]->GetId()), "l1");
    ASSERT_EQ(top.size(), 2u); // l2 follows the nested layout, so that layout takes it
    EXPECT_EQ(Str(top[1]->GetId()), "l2");
    EXPECT_EQ(Str(b.window->GetClientControl()->GetId()), "p2");
    EXPECT_FALSE(b.Child(3)->Is(MControl::Managed));
    EXPECT_EQ(b.Child(3)->controlType, 3);
}

TEST(DescriptionReader, HostileDescriptionsFailCleanly)
{
    std::string deep;
    for (int i = 0; i < 5000; ++i)
        deep += "<control>";
    for (int i = 0; i < 5000; ++i)
        deep += "</control>";
    MXMLItem tree;
    try
    {
        ParseInto(tree, "<window>" + deep + "</window>");
    }
    catch (const MException&)
    {
        FAIL() << "the settings reader refused 5,000 levels";
    }
    auto root = MControl::CreateRoot(nullptr);
    MControl window(root.get(), S("W"));
    try
    {
        window.ReadDescription(tree);
        FAIL() << "no error";
    }
    catch (const MException& e)
    {
        EXPECT_NE(Str(e.GetMessage()).find("nested too deeply"), std::string::npos);
    }
    EXPECT_TRUE(window.GetChildren().empty());

    Built unknown(
        R"(<window><nosuch sizex="99999999999"/><control sizex="2147483647" sizey="-5"/></window>)");
    EXPECT_EQ(unknown.window->GetChildren().size(), 1u);
}

TEST(StructureDump, AttributesLayoutsAndXmllint)
{
    Built b(R"(<window><left><control id="a"/><control id="b"/></left><control id="hidden" visible="0"/>
        <panel id="p" visible="0"><control id="inner"/></panel></window>)");
    b.window->size = MSize{200, 100};
    b.window->SetFlag(MControl::ResizableRequest, false); // keeps the size its content cannot use
    b.window->UpdateLayout();
    MXMLItem dump(S("ControlStructure"));
    b.window->WriteControlStructure(dump);
    EXPECT_EQ(Attr(dump, "ID"), "W");
    EXPECT_EQ(Attr(dump, "SUBCONTROLS"), "5");
    EXPECT_EQ(Attr(dump, "Size"), "200,100");
    MXMLItem* layout = dump.FindSubItem(S("layout"));
    ASSERT_NE(layout, nullptr);
    EXPECT_EQ(Str(layout->GetValue().ToString()), "a, b, ");
    std::vector<MXMLItem*> controls;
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
    EXPECT_EQ(Attr(*inner, "VisibleControl"), "<none>");

    const MString path = b.window->SaveControlStructure();
    EXPECT_NE(Str(path).find("ControlStructure_W.xml"), std::string::npos);
    if (std::system("command -v xmllint >/dev/null 2>&1") == 0)
        EXPECT_EQ(std::system(("xmllint --noout '" + Str(path) + "'").c_str()), 0);
    std::ifstream file(Str(path));
    std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("ControlStructure"), std::string::npos);
}

TEST(StructureDump, ScreenShotModeHoldsWhileTheFileIsWrittenAndEndsOnFailure)
{
    MWindowsModule module(S("Structure Dump")); // the window manager
    struct Watching : MControl
    {
        using MControl::MControl;
        int32_t seen = 0;
        uint8_t GetResizable() override
        {
            seen = MWindows::Instance.load()->GetForcedCursor();
            return 3;
        }
    };
    auto root = MControl::CreateRoot(nullptr);
    Watching watched(root.get(), S("../Watched"));
    const MString path = watched.SaveControlStructure();
    EXPECT_EQ(watched.seen, 1); // the wait cursor while the tree is written
    EXPECT_EQ(MWindows::Instance.load()->GetForcedCursor(), -1);
    EXPECT_NE(Str(path).find("!temp/ControlStructure_.._Watched.xml"), std::string::npos);

    // A folder where the file should go: the write fails, the mode ends anyway.
    Watching blocked(root.get(), S("Blocked"));
    const std::filesystem::path in =
        std::filesystem::path(Str(path)).parent_path() / "ControlStructure_Blocked.xml";
    std::filesystem::create_directories(in / "sub");
    EXPECT_THROW(blocked.SaveControlStructure(), MException);
    EXPECT_EQ(MWindows::Instance.load()->GetForcedCursor(), -1);
    std::filesystem::remove_all(in);
}
