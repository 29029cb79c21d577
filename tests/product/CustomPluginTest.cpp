#include "ProductTestSupport.h"

#include "core/errors/MException.h"
#include "core/streams/MMemoryStream.h"
#include "graphics/images/MImageRegistry.h"
#include "modular/host/MModuleType.h"
#include "modulation/modulators/MLFOSet.h"
#include "modules/lowhaven/LowhavenModule.h"
#include "product/ProductSkin.h"
#include "storage/module/MModule.h"
#include "storage/resources/MResourceRegistry.h"
#include "support/AllocationCounter.h"
#include "support/TempDir.h"

#include <cmath>
#include <cstdio>
#include <thread>
#include <vector>

using thrumwell::test::AllocationCounter;
using thrumwell::test::AllocationCountingAvailable;

namespace
{
MString PluginText(const char* text)
{
    return MString::FromCString(text);
}

void ExpectSameTree(const MXMLItem& embedded, const char* source)
{
    MXMLItem readable;
    readable.LoadFile(PluginText((std::string(THRUMWELL_PRODUCT_DATA) + "/" + source).c_str()));
    EXPECT_EQ(embedded.Compare(readable), 0) << source;
    EXPECT_GT(embedded.GetSubItemCount(), 0);
}
} // namespace

TEST(ProductData, EmbeddedTreesEqualTheirReadableSource)
{
    MXMLItem definition, state;
    LoadProductDefinition(definition);
    LoadProductDefaultState(state);
    EXPECT_EQ(Str(definition.GetName()), "plugin");
    EXPECT_EQ(Str(state.GetName()), "Qorxsettings");
    ExpectSameTree(definition, "ProductDefinition.xml");
    ExpectSameTree(state, "DefaultState.xml");
    // The module parameters keep their "#" names through the readable form.
    MXMLItem* plugins = state.FindSubItem(PluginText("Plugins"));
    ASSERT_NE(plugins, nullptr);
    MXMLItem* settings = plugins->GetFirstSubItem()->FindSubItem(PluginText("PluginSettings"));
    ASSERT_NE(settings, nullptr);
    EXPECT_EQ(Str(settings->GetAttributeText(Key("#Expression"), MString())), "x");
    EXPECT_EQ(Str(definition.GetValue().ToString()), "i main Input Cure Sat Sub Output LP Metry");
    // Each load makes a tree of its own: one changed (as an instance's load may change it)
    // leaves the next as the source.
    state.AddSubItem(PluginText("Extra"));
    settings->SetAttributeText(Key("#Expression"), PluginText("y"));
    MXMLItem again;
    LoadProductDefaultState(again);
    ExpectSameTree(again, "DefaultState.xml");
}

TEST(ProductDefinition, MaxOversamplingGivesTheStepRange)
{
    struct Case
    {
        const char* value; // null: absent
        int32_t steps;
    } cases[] = {{nullptr, 3}, {"0", 0}, {"1", 0}, {"2", 1},  {"3", 1},  {"4", 2},
                 {"5", 2},     {"7", 2}, {"8", 3}, {"15", 3}, {"16", 4}, {"-4", 0}};
    for (const Case& c : cases)
    {
        auto plugin = MakeProduct(false);
        MXMLItem& root = plugin->GetDefinition().root;
        if (c.value)
            root.SetAttributeText(Key("maxoversampling"), PluginText(c.value));
        else
            root.RemoveAttribute(Key("maxoversampling"));
        plugin->ApplyDefinitionOptions();
        EXPECT_EQ(plugin->GetDefinition().oversamplingChoiceMax, c.steps) << (c.value ? c.value : "absent");
    }
}

TEST(ProductDefinition, FlagsKeepTheirLowEightBits)
{
    MXMLItem root(PluginText("plugin"));
    root.SetAttributeText(Key("DynamicsAutomateEq"), PluginText("256"));
    root.SetAttributeText(Key("OscAutomateHarmonics"), PluginText("257"));
    root.SetAttributeText(Key("ModularExMPs"), PluginText("256"));
    MPluginSharedSettings first, second;
    CustomPlugin::ReadFeatureFlags(first, root);
    CustomPlugin::ReadFeatureFlags(second, root);
    EXPECT_EQ(first.dynamicsAutomateEq, 0) << "256 reads as off";
    EXPECT_EQ(first.oscAutomateHarmonics, 1);
    EXPECT_EQ(first.modularExMPs, 256) << "counts are whole integers";
    EXPECT_EQ(first.modularExMods, 1) << "absent count takes its default";
    EXPECT_EQ(second.dynamicsAutomateEq, first.dynamicsAutomateEq);
    EXPECT_EQ(second.oscAutomateHarmonics, first.oscAutomateHarmonics);
}

TEST(ProductDefinition, IgnoreMultiParametersList)
{
    struct Case
    {
        const char* text;
        std::vector<int32_t> ignored; // 1-based
        bool fails;
    } cases[] = {{"2,5", {2, 5}, false}, {"0", {}, true}, {"9", {}, true},
                 {"2,,5", {2}, true},    {"x", {}, true}, {"3a", {3}, false}};
    for (const Case& c : cases)
    {
        auto plugin = MakeProduct(false);
        plugin->GetDefinition().root.SetAttributeText(Key("ignoremultiparameters"), PluginText(c.text));
        plugin->CreateParameters();
        if (c.fails)
        {
            try
            {
                plugin->SetupMultiParameters();
                ADD_FAILURE() << c.text << " was accepted";
            }
            catch (const MException& e)
            {
                EXPECT_EQ(Str(e.GetMessage()), "Incorrect ignore multiparameters settings.") << c.text;
            }
        }
        else
            plugin->SetupMultiParameters();
        ProductMacroSet& macros = plugin->GetMacros();
        ASSERT_EQ(macros.GetCount(), 8);
        for (int32_t i = 0; i < 8; ++i)
        {
            const bool ignored = std::find(c.ignored.begin(), c.ignored.end(), i + 1) != c.ignored.end();
            EXPECT_EQ(macros[i].InBanks(), !ignored) << c.text << " #" << i + 1;
            EXPECT_EQ(macros[i].InPresets(), !ignored) << c.text << " #" << i + 1;
        }
    }
}

// Every module of the default state loads: a module whose type the product cannot make would
// only be reported ("Module not found: ...") and the chain would play without it.
namespace
{
std::vector<std::string> g_productWarnings;
}

TEST(ProductPlugin, InitializeBuildsTheChainAndTheMacros)
{
    g_productWarnings.clear();
    const MWarningSink before = MSetWarningSink([](const MString& text) { g_productWarnings.push_back(Str(text)); });
    auto plugin = MakeProduct();
    MSetWarningSink(before);
    EXPECT_EQ(g_productWarnings, std::vector<std::string>());
    EXPECT_EQ(Str(plugin->pluginName), "Thrumwell");
    // The chain is every module the default state names, in its order.
    MXMLItem state;
    LoadProductDefaultState(state);
    const MXMLItem* plugins = state.FindSubItem(PluginText("Plugins"));
    ASSERT_NE(plugins, nullptr);
    std::vector<std::string> expected;
    for (const MXMLItem* m = plugins->GetFirstSubItem(); m; m = m->GetNext())
        if (Str(m->GetName()) == "Plugin")
            expected.push_back(Str(m->GetRequiredAttribute(MXMLKey(PluginText("FullName"))).ToString()));
    // Any number of modules: a new one in the default chain is built like the rest.
    ASSERT_FALSE(expected.empty());
    std::vector<std::string> built;
    for (int32_t y = 0; y < plugin->GetRowCount(); ++y)
        for (int32_t x = 0; x < plugin->GetLaneCount(); ++x)
            if (auto* p = plugin->GetCell(x, y))
                built.push_back(Str(p->fullName));
    EXPECT_EQ(built, expected);

    ProductMacroSet& macros = plugin->GetMacros();
    const char* names[] = {"Input", "Cure", "Saturation", "Sub", "Output", "LP ON", "Meter In", "Meter Out"};
    ASSERT_EQ(macros.GetCount(), 8);
    int32_t automatable = 0;
    for (int32_t i = 0; i < 8; ++i)
    {
        EXPECT_EQ(Str(macros[i].Name), names[i]);
        EXPECT_EQ(Str(macros[i].row.displayName), names[i]);
        const bool hostMay = (macros[i].row.flags0 & MParameter::F0Automatable) != 0;
        EXPECT_EQ(hostMay, i < 6) << names[i];
        automatable += hostMay;
    }
    EXPECT_EQ(automatable, 6);
    // Only macros are automatable.
    for (int32_t row = 0; row < plugin->MAudioPluginBase::GetRowCount(); ++row)
        if (MParameter* p = plugin->GetRow(row).param; p && (p->flags0 & MParameter::F0Automatable))
        {
            bool isMacro = false;
            for (int32_t i = 0; i < 6; ++i)
                isMacro = isMacro || p == &macros[i].row;
            EXPECT_TRUE(isMacro) << Str(p->GetName(false));
        }
    // Every link resolves; the input and output macros reach the utilities.
    EXPECT_GE(macros[0].GetLink(0)->targetIndex, 0);
    EXPECT_GE(macros[4].GetLink(0)->targetIndex, 0);
    for (int32_t i = 0; i < 8; ++i)
        for (int32_t k = 0; k < macros[i].GetLinkCount(); ++k)
            EXPECT_GE(macros[i].GetLink(k)->targetIndex, 0) << Str(macros[i].GetLink(k)->ParameterName);
    EXPECT_EQ(Str(plugin->workSetupRecord->replacementLog), "");
    EXPECT_FALSE(plugin->IsBypassed());
    EXPECT_DOUBLE_EQ(macros[4].GetValue(), 0.541666666628);
    EXPECT_DOUBLE_EQ(macros[5].GetValue(), 1.0);
    const int32_t wet = plugin->FindParameterByName(PluginText("Lowhaven 1 - Wet"));
    if (wet >= 0)
    {
        EXPECT_EQ(plugin->GetRow(wet).param->GetNormalized(), 0.0) << "Sub at 0 keeps the sub-bass dry";
    }
    EXPECT_EQ(plugin->GetCeilingValue(), -1.0);
}

// The table an instance opens with reads as a full build of the same instance: the same rows
// in the same order with the same names (the macros' loaded ones) and counts; and each link of
// a macro, resolved by row index during the load, is still the row its name finds.
TEST(ProductPlugin, TheOpenedTableReadsAsAFullBuild)
{
    auto plugin = MakeProduct();
    const auto rows = [&] {
        std::vector<std::pair<const MParameter*, std::string>> out;
        for (int32_t i = 0; i < plugin->MAudioPluginBase::GetRowCount(); ++i)
            out.emplace_back(plugin->GetRow(i).param, plugin->GetRow(i).fullName);
        return out;
    };
    const auto opened = rows();
    const int32_t automatable = plugin->GetHostParameterCount();
    ProductMacroSet& macros = plugin->GetMacros();
    ASSERT_GE(macros.GetCount(), 1);
    EXPECT_EQ(opened.front().second, Str(macros[0].Name));
    int32_t links = 0;
    for (int32_t i = 0; i < macros.GetCount(); ++i)
        for (int32_t k = 0; k < macros[i].GetLinkCount(); ++k)
            if (const int32_t target = macros[i].GetLink(k)->targetIndex; target >= 0)
            {
                ++links;
                EXPECT_EQ(plugin->FindParameterByOldName(macros[i].GetLink(k)->ParameterName), target)
                    << Str(macros[i].GetLink(k)->ParameterName);
            }
    EXPECT_GE(links, 2);
    plugin->RefreshParameterTable();
    EXPECT_EQ(rows(), opened);
    EXPECT_EQ(plugin->GetHostParameterCount(), automatable);
}

TEST(ProductPlugin, CeilingParameterMustExist)
{
    auto plugin = MakeProduct(false);
    plugin->GetDefinition().root.SetAttributeText(Key("CeilingParam"), PluginText("No such parameter"));
    try
    {
        plugin->Initialize();
        ADD_FAILURE() << "an unknown ceiling parameter was accepted";
    }
    catch (const MException& e)
    {
        EXPECT_EQ(Str(e.GetMessage()), "Ceiling parameter has not been found.");
    }
    EXPECT_EQ(plugin->GetCeilingParameter(), nullptr);
    EXPECT_NE(plugin->GetCell(0, 0), nullptr) << "what was built stays";
}

TEST(ProductPlugin, ColoursAndSkinImages)
{
    auto plugin = MakeProduct(false);
    MXMLItem& root = plugin->GetDefinition().root;
    root.RemoveAttribute(Key("color1"));
    root.RemoveAttribute(Key("color3"));
    MXMLItem style;
    ASSERT_TRUE(plugin->ApplyColors(style));
    EXPECT_EQ(Str(style.GetName()), "D");
    EXPECT_EQ(style.GetAttributeCount(), 2);
    EXPECT_EQ(Str(style.GetAttributeText(Key("MainColor0"), MString())), "70A2A0FF");
    EXPECT_EQ(Str(style.GetAttributeText(Key("MainColor2"), MString())), "FFFFFFFF");

    RegisterProductSkinImages();
    EXPECT_FALSE(RegisterProductSkinImages()) << "registered once per process";
    int32_t count = 0;
    const ProductSkinImage* images = GetProductSkinImages(count);
    ASSERT_EQ(count, 9);
    EXPECT_STREQ(images[0].name, "KNOBA");
    EXPECT_STREQ(images[8].name, "SWITCH");
    const ProductSkinImage* knob = FindProductSkinImage("knobc");
    ASSERT_NE(knob, nullptr);
    EXPECT_EQ(knob->height, knob->width * knob->frames);
    // The one table names what is embedded and registered: each entry is in the image map at
    // its table size.
    MImageMap& map = MResourceRegistry::Get().images;
    for (int32_t i = 0; i < count; ++i)
    {
        EXPECT_EQ((images[i].vertical ? images[i].height : images[i].width) % images[i].frames, 0)
            << images[i].name;
        const MImageEntry* entry = FindImage(map, MString::FromCString(images[i].name));
        ASSERT_NE(entry, nullptr) << images[i].name;
        EXPECT_EQ(entry->GetWidth(), images[i].width) << images[i].name;
        EXPECT_EQ(entry->GetHeight(), images[i].height) << images[i].name;
    }
}

// The skin's decoded images stay while an instance lives and go with the last one (a host
// keeps the library loaded); the next editor decodes them again.
TEST(ProductPlugin, TheLastInstanceLetsGoOfTheDecodedSkin)
{
    RegisterProductSkinImages();
    MImageEntry* background = FindImage(MResourceRegistry::Get().images, MString("plugin"));
    ASSERT_NE(background, nullptr);
    auto first = MakeProduct(false);
    auto second = MakeProduct(false);
    EXPECT_EQ(background->GetBitmap().GetWidth(), 1600);
    first.reset();
    EXPECT_TRUE(background->IsLoaded()) << "an instance is left";
    second.reset();
    EXPECT_FALSE(background->IsLoaded()) << "the last instance went";
    EXPECT_EQ(background->GetBitmap().GetWidth(), 1600) << "decoded again when asked";
    background->Unload();
}

TEST(ProductPlugin, MacrosReachTheModulesAudio)
{
    auto plugin = MakeProduct();
    const int32_t wet = plugin->FindParameterByName(PluginText("Lowhaven 1 - Wet"));
    if (wet < 0)
        GTEST_SKIP() << "the sub-bass module is not registered";
    MParameter& target = *plugin->GetRow(wet).param;
    plugin->GetMacros()[3].ApplyValue(1.0, false);
    EXPECT_NEAR(target.GetNormalized(), 0.841395141645, 1e-9) << "Sub at full reaches its link's maximum";
    EXPECT_NEAR(target.GetProcessingNormalized(), target.GetNormalized(), 1e-9) << "and the module plays it";
}

// Blocks at rest ask no macro for work; each kind of write wakes them, and a glide or a switch
// transition keeps them asking until it arrives: the link's target ends where the macro says.
TEST(ProductPlugin, MacrosAtRestWakeForEveryWriteAndStayAwakeUntilTheyArrive)
{
    struct Case
    {
        const char* label;
        int32_t mode;
        double speed, switchTime;
        void (*write)(ProductMacro&);
    };
    const Case cases[] = {
        {"host row", MMultiParameter::Normal, 0, 0, [](ProductMacro& m) { m.row.SetNormalized(1.0); }},
        {"glide", MMultiParameter::Normal, 0.01, 0, [](ProductMacro& m) { m.Value.ApplyNormalized(1.0); }},
        {"switch transition", MMultiParameter::Switch, 0, 0.01,
         [](ProductMacro& m) {
             m.Value.SetNormalized(1.0); // as a host's automation point: set, then applied
             m.Value.ApplyNormalized(1.0);
         }},
    };
    for (const Case& c : cases)
    {
        auto plugin = MakeProduct();
        const int32_t wet = plugin->FindParameterByName(PluginText("Lowhaven 1 - Wet"));
        if (wet < 0)
            GTEST_SKIP() << "the sub-bass module is not registered";
        MParameter& target = *plugin->GetRow(wet).param;
        ProductMacro& sub = plugin->GetMacros()[3];
        sub.ApplyValue(0.0, false);
        sub.Mode = c.mode;
        sub.Speed = c.speed;
        sub.SwitchTime = c.switchTime;
        std::vector<float> left(64, 0.1f), right(64, 0.1f), outLeft(64), outRight(64);
        float* in[2] = {left.data(), right.data()};
        float* out[2] = {outLeft.data(), outRight.data()};
        const MPlaybackInfo record{};
        for (int32_t block = 0; block < 4; ++block) // the blocks come to rest
            plugin->ProcessBlock(in, out, 64, record);
        const double before = target.GetNormalized();
        c.write(sub);
        plugin->ProcessBlock(in, out, 64, record);
        const double first = target.GetNormalized();
        EXPECT_NE(first, before) << c.label << ": the first block after the write moves the target";
        for (int32_t block = 0; block < 40; ++block) // 0.05 s: past the 0.01 s glide or switch
            plugin->ProcessBlock(in, out, 64, record);
        EXPECT_NEAR(target.GetNormalized(), 0.841395141645, 1e-9) << c.label << ": arrived";
    }
}

// The meter macros of the default state only show their readings: shown or not, they ask for
// no short sub-blocks. A meter that another macro reads passes its reading on to parameters,
// and the blocks split for it again.
TEST(ProductPlugin, OnlyAMeterThatDrivesOthersSplitsTheBlocks)
{
    auto plugin = MakeProduct();
    ProductMacroSet& macros = plugin->GetMacros();
    ASSERT_EQ(macros[6].Mode, MMultiParameter::Meter);
    EXPECT_FALSE(macros.NeedsBlockWork()) << "the default state";
    macros.AddMeterReader();
    EXPECT_FALSE(macros.NeedsBlockWork()) << "an editor shows the meters";
    macros[6].ControlsMPs = true;
    macros.RemoveMeterReader();
    EXPECT_TRUE(macros.NeedsBlockWork()) << "the meter drives other macros";
    EXPECT_TRUE(macros.MetersFollowed());
    macros[6].ControlsMPs = false;
    macros.AddMeterReader();
    EXPECT_FALSE(macros.NeedsBlockWork()) << "only shown again";
}

// An editor edit of a module's parameter reaches two tables, the product's and the module's,
// and each schedules a ramp of it: the module must still play the one ramp host automation
// to the same sample gives, not a slower ramp of a ramp.
TEST(ProductPlugin, AnEditorEditRampsAsHostAutomationDoes)
{
    struct Played
    {
        std::vector<double> values; // the module's value after each block
        int32_t productRamps = 0, moduleRamps = 0;
    };
    const auto ramp = [](bool editor) {
        auto plugin = MakeProduct();
        const int32_t wet = plugin->FindParameterByName(PluginText("Lowhaven 1 - Wet"));
        Played played;
        LowhavenModule* module = nullptr;
        for (int32_t y = 0; y < plugin->GetRowCount(); ++y)
            for (int32_t x = 0; x < plugin->GetLaneCount(); ++x)
                if (auto* cell = plugin->GetCell(x, y); cell && !module)
                    module = dynamic_cast<LowhavenModule*>(&cell->GetModule());
        if (wet < 0 || !module)
            return played;
        MParameter& target = *plugin->GetRow(wet).param;
        std::vector<float> left(16, 0.1f), right(16, 0.1f), outLeft(16), outRight(16);
        float* in[2] = {left.data(), right.data()};
        float* out[2] = {outLeft.data(), outRight.data()};
        MPlaybackInfo record{};
        plugin->ProcessBlock(in, out, 16, record); // the blocks run: edits become ramps
        const double to = target.GetNormalized() < 0.5 ? 0.9 : 0.1;
        if (editor)
            plugin->ApplyEdit(wet, to, MEditRoad::Editor, 0);
        else
            plugin->SetParameterFromHost(plugin->guiEditOffset, wet, to);
        for (int32_t block = 0; block < 80; ++block)
        {
            plugin->ProcessBlock(in, out, 16, record);
            played.values.push_back(target.GetProcessingNormalized());
            // An editor edit reaches the ramps at the next block start.
            if (block == 0)
            {
                played.productRamps = plugin->GetPendingRampCount();
                played.moduleRamps = module->GetPendingRampCount();
            }
        }
        return played;
    };
    const Played edited = ramp(true), automated = ramp(false);
    if (edited.values.empty())
        GTEST_SKIP() << "the sub-bass module is not registered";
    EXPECT_EQ(edited.productRamps, 1);
    EXPECT_EQ(edited.moduleRamps, 1) << "both tables ramp the edit";
    EXPECT_EQ(automated.productRamps, 1);
    EXPECT_EQ(automated.moduleRamps, 0);
    ASSERT_EQ(edited.values.size(), automated.values.size());
    for (size_t i = 0; i < edited.values.size(); ++i)
        EXPECT_NEAR(edited.values[i], automated.values[i], 1e-9) << "block " << i;
    EXPECT_NEAR(edited.values[0], edited.values.back() / 60.0, 1e-9) << "one straight ramp over 20 ms";
    EXPECT_NEAR(edited.values[59], edited.values.back(), 1e-9);
}

// A host's typed text goes through the macro's own reading, as its shown text does.
// Editor edits from the GUI thread beside blocks back to back (an export's pace): none takes a
// lock a block needs, so no block plays dry. The edits set the values the rows hold, so the
// render must equal one made without them.
TEST(ProductPlugin, EditorEditsBesideBlocksBackToBackLeaveNoBlockDry)
{
    const auto render = [](bool editing) {
        auto plugin = MakeProduct();
        const int32_t rows[] = {plugin->FindParameterByName(PluginText("Output")),
                                plugin->FindParameterByName(PluginText("Input"))};
        std::vector<float> out(size_t(2) * 256 * 400);
        if (rows[0] < 0 || rows[1] < 0)
            return out;
        const double held[] = {plugin->GetRow(rows[0]).param->GetNormalized(),
                               plugin->GetRow(rows[1]).param->GetNormalized()};
        std::vector<float> left(256), right(256), outLeft(256), outRight(256);
        float* in[2] = {left.data(), right.data()};
        float* outs[2] = {outLeft.data(), outRight.data()};
        MPlaybackInfo record{};
        std::atomic<bool> stop{false};
        std::atomic<int32_t> blocks{0};
        std::thread gui([&] {
            for (int64_t n = 0; editing && !stop.load(); ++n)
                plugin->ApplyEdit(rows[n % 2], held[n % 2], MEditRoad::Editor, 0);
        });
        for (int32_t b = 0; b < 400; ++b)
        {
            for (int32_t i = 0; i < 256; ++i)
                left[size_t(i)] = right[size_t(i)] = 0.3f * float(std::sin(2 * M_PI * 375.0 * (b * 256 + i) / 48000.0));
            plugin->ProcessBlock(in, outs, 256, record);
            std::copy(outLeft.begin(), outLeft.end(), out.begin() + b * 512);
            std::copy(outRight.begin(), outRight.end(), out.begin() + b * 512 + 256);
            blocks.fetch_add(1);
        }
        stop.store(true);
        gui.join();
        return out;
    };
    const std::vector<float> quiet = render(false), edited = render(true);
    ASSERT_EQ(quiet.size(), edited.size());
    size_t first = quiet.size();
    for (size_t i = 0; i < quiet.size() && first == quiet.size(); ++i)
        if (quiet[i] != edited[i])
            first = i;
    EXPECT_EQ(first, quiet.size()) << "block " << first / 512 << " differs from the render without edits";
}

TEST(ProductPlugin, MacroRowsReadTypedTexts)
{
    auto plugin = MakeProduct();
    const ProductMacroParameter& sub = plugin->GetMacros()[3].row;
    EXPECT_NEAR(sub.TextToNormalized(PluginText("50%")), 0.5, 1e-9);
    EXPECT_EQ(Str(sub.NormalizedToText(sub.TextToNormalized(PluginText("35.0%")))), "35.0%");
    const ProductMacroParameter& lowPass = plugin->GetMacros()[5].row;
    EXPECT_LT(lowPass.TextToNormalized(PluginText("Off")), 0.5);
    EXPECT_GE(lowPass.TextToNormalized(PluginText("On")), 0.5);
}

// A processor bank's change re-applies a macro: its targets take the macro's value again.
TEST(ProductPlugin, ReapplyMultiParameterPutsTheMacroBack)
{
    auto plugin = MakeProduct();
    const int32_t wet = plugin->FindParameterByName(PluginText("Lowhaven 1 - Wet"));
    if (wet < 0)
        GTEST_SKIP() << "the sub-bass module is not registered";
    MParameter& target = *plugin->GetRow(wet).param;
    plugin->GetMacros()[3].ApplyValue(1.0, false);
    const double driven = target.GetNormalized();
    target.SetNormalized(0.2); // a bank of the module moved it
    EXPECT_TRUE(plugin->ReapplyMultiParameter(3));
    EXPECT_NEAR(target.GetNormalized(), driven, 1e-9);
    EXPECT_FALSE(plugin->ReapplyMultiParameter(8));
    EXPECT_FALSE(plugin->ReapplyMultiParameter(-1));
}

// A macro's link preset goes back onto the macro through the plug-in: the load takes the
// plug-in's state lock and gives it back.
TEST(ProductPlugin, MacroLinkPresetRoundTrip)
{
    auto plugin = MakeProduct();
    ProductMacro& sub = plugin->GetMacros()[3];
    const int32_t links = sub.GetLinkCount();
    ASSERT_GT(links, 0);
    EXPECT_EQ(sub.plugin, plugin.get());
    MXMLItem preset(MString("Preset"));
    ASSERT_TRUE(sub.SavePreset(preset, 0, nullptr, true, MString()));
    sub.ClearLinks();
    ASSERT_TRUE(sub.LoadPreset(preset, nullptr));
    EXPECT_EQ(sub.GetLinkCount(), links);
    bool free = false;
    std::thread([&] {
        MLockGuard state(plugin->GetStateLock(), false);
        free = state.IsHolding();
    }).join();
    EXPECT_TRUE(free);
}

// One set-up leaves the chain as a second would: the graph gives its modules their buses
// after their set-up, and one whose buses it changed (the crossover's bands) is set up again.
TEST(ProductPlugin, OneSetUpLeavesTheChainAsASecondWould)
{
    const auto play = [](CustomPlugin& plugin) {
        std::vector<float> left(512), right(512), outLeft(512), outRight(512), played;
        MPlaybackInfo record{};
        for (int32_t block = 0; block < 8; ++block)
        {
            for (int32_t i = 0; i < 512; ++i)
                left[size_t(i)] = right[size_t(i)] = float(0.5 * std::sin((block * 512 + i) * 0.01));
            float* in[2] = {left.data(), right.data()};
            float* out[2] = {outLeft.data(), outRight.data()};
            plugin.ProcessBlock(in, out, 512, record);
            played.insert(played.end(), outLeft.begin(), outLeft.end());
            played.insert(played.end(), outRight.begin(), outRight.end());
        }
        return played;
    };
    auto once = MakeProduct();
    auto twice = MakeProduct();
    twice->Setup();
    EXPECT_EQ(play(*once), play(*twice));
}

// A new instance starts where its loaded state stands: its first blocks play what later blocks
// would, whatever their length. The saturator used to fade its first block from full wet with
// its harmonics at full weight, a burst as long as that block (a step at its end once blocks
// ran unsplit).
TEST(ProductPlugin, TheFirstBlocksPlayTheLoadedStateWhateverTheirLength)
{
    constexpr int32_t kFrames = 2048;
    const auto play = [](int32_t block) {
        auto plugin = MakeProduct();
        std::vector<float> left(kFrames), right(kFrames), outLeft(kFrames), outRight(kFrames);
        for (int32_t i = 0; i < kFrames; ++i)
            left[size_t(i)] = right[size_t(i)] =
                float(0.125 * std::sin(2 * M_PI * 55 * i / 48000.0) + 0.125 * std::sin(2 * M_PI * 110 * i / 48000.0));
        MPlaybackInfo record{};
        for (int32_t at = 0; at < kFrames; at += block)
        {
            float* in[2] = {left.data() + at, right.data() + at};
            float* out[2] = {outLeft.data() + at, outRight.data() + at};
            plugin->ProcessBlock(in, out, block, record);
        }
        return outLeft;
    };
    const std::vector<float> reference = play(64);
    for (const int32_t block : {256, 512, 1024})
    {
        const std::vector<float> played = play(block);
        double largestStep = 0, difference = 0;
        for (size_t i = 1; i < played.size(); ++i)
        {
            largestStep = std::max(largestStep, double(std::fabs(played[i] - played[i - 1])));
            difference = std::max(difference, double(std::fabs(played[i] - reference[i])));
        }
        // The signal itself moves by at most 0.0024 a sample.
        EXPECT_LT(largestStep, 0.003) << block << "-frame blocks";
        // Parameters no macro sets still ramp over the first block from their set-up values, over
        // a longer stretch in longer blocks; the old burst was 0.05 off.
        EXPECT_LT(difference, 0.02) << block << "-frame blocks against 64-frame ones";
    }
}

TEST(ProductPlugin, ProcessesStraightAfterSetup)
{
    // Driven without an adapter: the modular host gives the equalizer its second input after
    // the module's set-up; the in-place input copies must stay inside what the set-up sized.
    auto plugin = MakeProduct();
    std::vector<float> left(64, 0.1f), right(64, 0.1f), outLeft(64), outRight(64);
    float* in[2] = {left.data(), right.data()};
    float* out[2] = {outLeft.data(), outRight.data()};
    MPlaybackInfo record{};
    for (int block = 0; block < 8; ++block)
        plugin->ProcessBlock(in, out, 64, record);
    for (float s : outLeft)
        EXPECT_TRUE(std::isfinite(s));
}

// The latency re-check a quarter second after a set-up finds the chain's latency unchanged:
// the blocks leave the timer alone, whose check would hold both locks and send blocks down the
// busy road (a dry block the moment a host's editor first ticks).
TEST(ProductPlugin, TheRecheckAfterSetupFindsNothingToDo)
{
    auto plugin = MakeProduct();
    std::vector<float> left(256, 0.1f), right(256, 0.1f), outLeft(256), outRight(256);
    float* in[2] = {left.data(), right.data()};
    float* out[2] = {outLeft.data(), outRight.data()};
    MPlaybackInfo record{};
    plugin->latencyCheckCountdown.store(12000); // as the notice of the set-up starts it
    for (int block = 0; block < 60; ++block)
        plugin->ProcessBlock(in, out, 256, record);
    EXPECT_EQ(plugin->latencyCheckCountdown.load(), -1);
    EXPECT_FALSE(plugin->IsLatencyCheckDue());
}

TEST(ProductPlugin, ADefinitionWithModulatorsGetsThem)
{
    auto plugin = MakeProduct(false);
    plugin->definition->root.SetAttributeInt(MXMLKey(PluginText("mod")), 2);
    plugin->Initialize();
    plugin->hostChannelsPerBus = plugin->maxChannelCount;
    plugin->sampleRate = 48000;
    plugin->Setup();
    EXPECT_EQ(plugin->modulatorCount, 2);
    const MLFOSet* set = nullptr;
    for (const auto& s : plugin->controlSets)
        if (auto* lfo = dynamic_cast<const MLFOSet*>(s.get()))
            set = lfo;
    ASSERT_NE(set, nullptr) << "the plug-in made no modulator set";
    EXPECT_EQ(set->GetCount(), 2);
}

// "Linear-phase" switched on inside a block: the block allocates nothing, and the interface's
// latency check (its timer) makes the filters through the chain and reports the new latency.
TEST(ProductPlugin, LinearPhaseSwitchedOnInABlockIsMadeByTheLatencyCheck)
{
    auto plugin = MakeProduct();
    LowhavenModule* module = nullptr;
    for (int32_t y = 0; y < plugin->GetRowCount(); ++y)
        for (int32_t x = 0; x < plugin->GetLaneCount(); ++x)
            if (auto* cell = plugin->GetCell(x, y); cell && !module)
                module = dynamic_cast<LowhavenModule*>(&cell->GetModule());
    ASSERT_NE(module, nullptr);
    EXPECT_EQ(module->GetLinearPhaseBuildCount(), 0);
    std::vector<float> left(256, 0.1f), right(256, 0.1f), outLeft(256), outRight(256);
    float* in[2] = {left.data(), right.data()};
    float* out[2] = {outLeft.data(), outRight.data()};
    MPlaybackInfo record{};
    plugin->ProcessBlock(in, out, 256, record);
    plugin->TakeLatencyCheckDue();
    const int32_t before = plugin->GetTotalLatency();
    *module->linearPhase.valuePtr = 1;
    module->separation.value.Index() = 3; // a slope the linear-phase crossover takes
    module->parametersChanged.store(true);
    {
        AllocationCounter counter;
        plugin->ProcessBlock(in, out, 256, record);
        if (AllocationCountingAvailable())
        {
            EXPECT_EQ(counter.Allocations(), 0);
        }
    }
    EXPECT_FALSE(module->LinearPhaseActive());
    ASSERT_TRUE(plugin->TakeLatencyCheckDue());
    EXPECT_TRUE(plugin->UpdateLatency(true, false));
    EXPECT_TRUE(module->LinearPhaseActive());
    EXPECT_EQ(plugin->totalLatency, before + module->GetLatency());
    EXPECT_GT(module->GetLatency(), 0);
    plugin->ProcessBlock(in, out, 256, record);
    for (float s : outLeft)
        EXPECT_TRUE(std::isfinite(s));
}
