// Colour schemes as presets, the scheme source of "SetDefaultColors", the style settings file
// and the start-up creation of the default style.
#include "core/errors/MException.h"
#include "core/text/MStringArray.h"
#include "graphics/raster/MBitmap.h"
#include "gui/styles/MStyleKeys.h"
#include "gui/styles/MStyleSettingsPresets.h"
#include "gui/styles/MTexturedStyle.h"
#include "storage/files/MFile.h"
#include "storage/module/MModule.h"
#include "storage/resources/MResourceRegistry.h"
#include "support/TempDir.h"
#include "support/TextAndStreams.h"
#include "windowing/manager/MWindows.h"
#include "windowing/module/MWindowsModule.h"

#include "StyleFixture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

using namespace thrumwell::test;

namespace
{
class SchemeSettingsTest : public StyleSuite
{
protected:
    void SetUp() override
    {
        StyleSuite::SetUp();
        MTexturedStyle::Install();
    }
};

// A settings tree of text attributes.
std::unique_ptr<MXMLItem> Settings(std::initializer_list<std::pair<const char*, const char*>> values)
{
    auto item = std::make_unique<MXMLItem>(S("StyleConfiguration"));
    for (const auto& [key, value] : values)
        item->SetAttributeText(MXMLKey(S(key)), S(value));
    return item;
}

std::string Text(const MXMLItem& item, const char* key)
{
    const MVariant* value = MStyleKeys::Find(item, key);
    return value ? Str(value->ToString()) : std::string("<absent>");
}

std::vector<std::string> AttributeNames(const MXMLItem& item)
{
    std::vector<std::string> names;
    for (const MXMLAttribute* a = item.GetFirstAttribute(); a; a = a->next)
        names.push_back(Str(MString::FromText(a->key.GetName())));
    return names;
}

// The user's presets file of a preset set.
std::string PresetsPath(const char* set)
{
    return Str(MModule::GetDataPath_File_User(S((std::string(set) + ".presets").c_str()), false));
}

bool XmlLintAccepts(const std::string& path)
{
    return std::system(("xmllint --noout '" + path + "' 2>/dev/null").c_str()) == 0;
}
} // namespace

TEST_F(SchemeSettingsTest, SchemePresetsStoreRestoreAndPreview)
{
    MTexturedStyle style;
    MStyleSettingsPresets presets;
    presets.style = &style;
    style.mainColorsAsSet[0] = MColor::FromHex(S("617C8AFF"));
    style.invertColors = true;
    MXMLItem saved(S("preset"));
    ASSERT_TRUE(presets.SavePreset(saved, 0, nullptr, true, S("Blue")));
    EXPECT_EQ(Text(saved, "MainColor0"), "617C8AFF");
    EXPECT_EQ(Text(saved, "InvertColors"), "1");
    EXPECT_EQ(Text(saved, "EnableUpperCase"), "0");
    // A scheme carries neither the size nor the style.
    EXPECT_EQ(Text(saved, "Resize"), "<absent>");
    EXPECT_EQ(Text(saved, "Style"), "<absent>");

    // Missing colours are opaque white; upper case is on unless the preset says otherwise.
    auto only = Settings({{"MainColor2", "10203040"}});
    ASSERT_TRUE(presets.LoadPreset(*only, nullptr));
    for (int32_t i = 0; i < 5; ++i)
    {
        const MColor expected = i == 2 ? MColor::FromHex(S("10203040")) : MColor{255, 255, 255, 255};
        EXPECT_EQ(style.mainColorsAsSet[i], expected) << i;
        EXPECT_EQ(style.mainColors[i], expected) << i; // in force too, not inverted here
    }
    EXPECT_FALSE(style.invertColors);
    EXPECT_TRUE(style.enableUpperCase);

    // The preview: five 24 by 24 swatches, alpha (a + 1) * 255 / 256.
    auto scheme =
        Settings({{"MainColor0", "FF000000"}, {"MainColor1", "00FF00FF"}, {"MainColor2", "0000FF7F"}});
    MBitmap preview;
    presets.MakePreview(*scheme, preview);
    ASSERT_EQ(preview.GetWidth(), 120);
    ASSERT_EQ(preview.GetHeight(), 24);
    EXPECT_EQ(preview.Pixel(5, 5).a, 0);
    EXPECT_EQ(preview.Pixel(24 + 23, 23), MColor::FromHex(S("00FF00FF")));
    EXPECT_EQ(preview.Pixel(48, 0).a, 127);
    EXPECT_EQ(preview.Pixel(119, 12), (MColor{255, 255, 255, 255}));

    // Inverted colours keep hue and alpha; black turns white.
    EXPECT_EQ(MStyle::InvertBrightness(MColor::FromHex(S("617C8AFF"))), MColor::FromHex(S("526975FF")));
    EXPECT_EQ(MStyle::InvertBrightness(MColor::FromHex(S("00000010"))), MColor::FromHex(S("FFFFFF10")));
}

TEST_F(SchemeSettingsTest, DefaultColoursComeFromTheStylesSchemePresets)
{
    const std::string path = PresetsPath("StyleSettings_Default");
    ASSERT_TRUE(WriteTextFile(path,
                              "<Presets><preset name=\"A\" MainColor0=\"111111FF\"/>"
                              "<preset name=\"B\" MainColor0=\"222222FF\" InvertColors=\"1\"/></Presets>"));

    struct Case
    {
        const char* scheme;
        const char* colour; // main colour 0 as set afterwards
        bool inverted;
    };
    // Scheme 1 is the second preset; a scheme that does not exist leaves the definition's colours.
    for (const Case& c :
         {Case{"1", "222222FF", true}, Case{"0", "111111FF", false}, Case{"7", "617C8AFF", false}})
    {
        MTexturedStyle style;
        auto settings = Settings({{"Style", "Default"},
                                  {"SetDefaultColors", "1"},
                                  {"ColorScheme", c.scheme},
                                  {"MainColor0", "ABCDEFFF"}});
        style.LoadStyle(*settings);
        style.ReadElements(nullptr);
        EXPECT_EQ(Str(MColor::ToHex(style.mainColorsAsSet[0])), c.colour) << c.scheme;
        EXPECT_EQ(style.invertColors, c.inverted) << c.scheme;
    }
    std::remove(path.c_str());

    // The set keeps the ASCII letters and digits of the style name only, so no name can leave
    // the presets folder.
    MStyleSettingsPresets presets;
    const std::pair<MString, const char*> names[] = {
        {S("../../elsewhere"), "StyleSettings_elsewhere.presets"},
        {S("Dark"), "StyleSettings_Dark.presets"},
        {S("My Style 2"), "StyleSettings_MyStyle2.presets"},
        {MString::FromUTF16(u"Gr\u00FCn-Blau_1", 11), "StyleSettings_GrnBlau1.presets"},
        {S("/"), "StyleSettings_.presets"},
    };
    for (const auto& [name, file] : names)
    {
        presets.SetStyleName(name);
        EXPECT_EQ(Str(MFile::GetFileName(presets.GetMainFilePath())), file) << Str(name);
    }
}

TEST_F(SchemeSettingsTest, SettingsFileIsValidXmlInItsOrderAndRoundTrips)
{
    MWindowsModule module(S("SchemeProduct"));
    module.SetDataFolderName(S("SchemeProduct"));
    const std::string product = Str(module.GetStyleSettingsPath(true));
    const std::string shared = Str(module.GetStyleSettingsPath(false));
    std::remove(product.c_str());
    std::remove(shared.c_str());

    // First start: no file at all, the given settings make the style.
    auto given = Settings({{"MainColor0", "102030FF"}, {"Resize", "1.4"}});
    MStyleBase* made = MTexturedStyle::Create(&module, given.get());
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(module.styleSettingsSource, -1);
    auto* style = static_cast<MTexturedStyle*>(made);
    EXPECT_EQ(style->mainColorsAsSet[0], MColor::FromHex(S("102030FF")));
    EXPECT_DOUBLE_EQ(style->resize, 1.4);
    // Only what was made is registered: the missing embedded definition left nothing behind.
    EXPECT_EQ(MWindows::Instance.load()->styleRegistry.GetCount(), 1);
    EXPECT_EQ(made->refCount.load(), 1);

    module.SaveStyleSettings(-1);
    ASSERT_TRUE(MFile::Exists(S(product.c_str())));
    EXPECT_TRUE(XmlLintAccepts(product));
    MXMLItem read(S("StyleConfiguration"));
    read.LoadFile(S(product.c_str()));
    EXPECT_EQ(AttributeNames(read),
              (std::vector<std::string>{"MainColor0", "MainColor1", "MainColor2", "MainColor3", "MainColor4",
                                        "InvertColors", "EnableUpperCase", "Resize", "Style"}));
    EXPECT_TRUE(made->MatchesSettings(read));
    // Nothing but the file itself is left in the folder (written beside it, then renamed).
    MStringArray files;
    ASSERT_NE(product, shared);
    MFile::GetFileList(false, true, MString(), MFile::GetParentPath(S(product.c_str())), true, files);
    for (const MString& name : files)
        EXPECT_EQ(Str(MFile::GetFileName(name)).rfind("StyleSettingsV13.cfg", 0), 0u) << Str(name);

    // With a scheme preset applied, its index is written too.
    style->colorScheme = 3;
    module.SaveStyleSettings(-1);
    read.LoadFile(S(product.c_str()));
    EXPECT_EQ(Text(read, "ColorScheme"), "3");
    EXPECT_TRUE(XmlLintAccepts(product));
    module.CloseMWindows();

    // A shared file and no product file: its values, with the product's given colours over them.
    std::remove(product.c_str());
    auto sharedTree = Settings({{"Style", "Default"}, {"InvertColors", "1"}, {"MainColor0", "AAAAAAFF"}});
    sharedTree->SaveTextFile(S(shared.c_str()), false);
    MWindowsModule second(S("SchemeProduct"));
    second.SetDataFolderName(S("SchemeProduct"));
    made = MTexturedStyle::Create(&second, given.get());
    EXPECT_EQ(second.styleSettingsSource, 0);
    style = static_cast<MTexturedStyle*>(made);
    EXPECT_TRUE(style->invertColors);
    EXPECT_EQ(style->mainColorsAsSet[0], MColor::FromHex(S("102030FF")));
    second.CloseMWindows();
    std::remove(shared.c_str());
}

TEST_F(SchemeSettingsTest, CutShortOrHostileSettingsFilesLoadSafelyAndStayOnDisk)
{
    const std::string good = "<StyleConfiguration MainColor0=\"617C8AFF\" MainColor1=\"171717FF\" "
                             "MainColor2=\"FFFFFFFF\" MainColor3=\"007F7DFF\" MainColor4=\"7F000000\" "
                             "InvertColors=\"0\" EnableUpperCase=\"1\" Resize=\"1.2\" Style=\"Default\"/>";
    struct Case
    {
        const char* what;
        std::string bytes;
        bool readable;
        double resize;
    };
    const Case cases[] = {
        {"cut short", good.substr(0, good.size() / 2), false, 1.0},
        {"binary", std::string("\x00\x01\xff\xfe garbage", 13), false, 1.0},
        {"empty", "", false, 1.0},
        {"huge size", "<StyleConfiguration Resize=\"1e308\"/>", true, MStyle::kMaxResize},
        {"nan size", "<StyleConfiguration Resize=\"nan\"/>", true, 1.0},
        {"negative size", "<StyleConfiguration Resize=\"-3\"/>", true, 1.0},
        {"text size", "<StyleConfiguration Resize=\"big\"/>", true, 1.0},
        {"hostile name", "<StyleConfiguration Style=\"../../../../etc/passwd\" Resize=\"2\"/>", true, 2.0},
        {"bad colour and scheme",
         "<StyleConfiguration MainColor0=\"zz\" ColorScheme=\"99999999999999\" "
         "SetDefaultColors=\"1\"/>",
         true, 1.0},
    };
    for (const Case& c : cases)
    {
        MWindowsModule module(S("HostileProduct"));
        module.SetDataFolderName(S("HostileProduct"));
        const std::string product = Str(module.GetStyleSettingsPath(true));
        ASSERT_TRUE(WriteTextFile(product, c.bytes));
        auto given = Settings({{"MainColor0", "102030FF"}});
        MStyleBase* made = nullptr;
        ASSERT_NO_THROW(made = MTexturedStyle::Create(&module, given.get())) << c.what;
        ASSERT_NE(made, nullptr) << c.what;
        auto* style = static_cast<MTexturedStyle*>(made);
        EXPECT_EQ(module.styleSettingsSource, c.readable ? 1 : -1) << c.what;
        EXPECT_DOUBLE_EQ(style->resize, c.resize) << c.what;
        EXPECT_EQ(Str(style->GetStyleName()), "Default") << c.what;
        if (!c.readable) // the given settings are what remains
        {
            EXPECT_EQ(style->mainColorsAsSet[0], MColor::FromHex(S("102030FF"))) << c.what;
        }
        // The file the user has is left as it was.
        EXPECT_EQ(ReadFileBytes(product), c.bytes) << c.what;
        module.CloseMWindows();
        std::remove(product.c_str());
    }
}

namespace
{
// Makes the global library carry "mstyle" with this definition, as the shipped product does.
void EmbedStyle(const std::string& xml)
{
    MMemoryStream definition;
    std::unique_ptr<MResourceLibrary>(MakeDefinition(xml))->Save(definition);
    const std::string bytes(reinterpret_cast<const char*>(definition.GetData()),
                            size_t(definition.GetSize()));
    MMemoryStream global;
    std::unique_ptr<MResourceLibrary>(MakeDefinition("<library/>", {{"mstyle", bytes}}))->Save(global);
    global.Seek(0, 0);
    MResourceRegistry::Get().GetLibrary().Load(global);
}
} // namespace

TEST_F(SchemeSettingsTest, EmbeddedDefinitionTakesTheGivenSettingsAndTheSchemeLater)
{
    MResourceLibrary& library = MResourceRegistry::Get().GetLibrary();
    {
        // An embedded definition that fails once its style is registered: that style is
        // released again and the settings road makes the one style there is.
        EmbedStyle("<mstyle>" + std::string(kFonts) + "</mstyle>");
        MWindowsModule module(S("EmbeddedProduct"));
        MStyleBase* made = MTexturedStyle::Create(&module, nullptr);
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(MWindows::Instance.load()->styleRegistry.GetCount(), 1);
        EXPECT_EQ(made->refCount.load(), 1);
        EXPECT_EQ(Str(static_cast<MTexturedStyle*>(made)->GetStyleName()), "Default");
        module.CloseMWindows();
    }
    EmbedStyle(Root("MainColor1=\"010101FF\"", ""));

    MWindowsModule module(S("EmbeddedProduct"));
    auto given = Settings({{"MainColor0", "102030FF"}});
    auto* style = static_cast<MTexturedStyle*>(MTexturedStyle::Create(&module, given.get()));
    ASSERT_NE(style, nullptr);
    EXPECT_EQ(style->mainColorsAsSet[0], MColor::FromHex(S("102030FF")));
    EXPECT_EQ(style->mainColorsAsSet[1], MColor::FromHex(S("010101FF")));
    EXPECT_EQ(MWindows::Instance.load()->styleRegistry.GetCount(), 1);
    // The colour window's update: a new scheme reaches the given definition; its style stays.
    auto update = Settings({{"MainColor0", "445566FF"}, {"Style", "Elsewhere"}, {"InvertColors", "1"}});
    style->LoadStyle(*update);
    style->ReadElements(&module);
    EXPECT_EQ(style->mainColorsAsSet[0], MColor::FromHex(S("445566FF")));
    EXPECT_TRUE(style->invertColors);
    EXPECT_EQ(style->mainColorsAsSet[1], MColor::FromHex(S("010101FF")));
    module.CloseMWindows();

    // Back to a library without the resource for the other tests.
    MMemoryStream empty;
    std::unique_ptr<MResourceLibrary>(MakeDefinition("<library/>"))->Save(empty);
    empty.Seek(0, 0);
    library.Load(empty);
}
