/*
 * Builds small module chains on a TestHost and checks type lookup, category colours, processor
 * ids, sleep, lane routing, and saving and loading. A chain comes either from Create calls on grid
 * cells or from a settings tree built with AddPlugin and passed to Load. Results are read back
 * through the processor list, the processing graph, saved text and the warnings collected by the
 * fixture. The suites ModularRegistry, ModularGrid and ModularChain are aliases of one fixture,
 * ModularTest. Module creators are installed through static calls and outlive a host, so a test
 * that changes one puts it back.
 */
#include "ModularTestSupport.h"

#include "core/errors/MException.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// Coordinates are 64-bit so that a test can store a position no grid could hold. The new item is
// returned so the caller can chain further attributes onto it, such as FullName.
MXMLItem* AddPlugin(MXMLItem& plugins, int64_t x, int64_t y, const char* name)
{
    MXMLItem* e = plugins.AddSubItem(MString("Plugin"));
    MVariant vx, vy;
    vx.SetInt64(x);
    vy.SetInt64(y);
    e->SetAttribute(MXMLKey(MString("X")), vx);
    e->SetAttribute(MXMLKey(MString("Y")), vy);
    e->SetAttributeText(MXMLKey(MString("Name")), Text(name));
    return e;
}

// Store runs in both directions: mode 0 loads from the tree, and MStoreContext::Save writes into
// it. The context borrows root, which must stay alive for the call.
void Load(TestHost& host, MXMLItem& root)
{
    MStoreContext c{0, &root};
    host.Store(c);
}

using ModularRegistry = ModularTest;

// Names match whatever their case, and an alternative name yields the real type: "Tonematcher"
// gives the type named Equalizer. Containing a known name is not enough, so "Dynamic Equalizer"
// finds nothing.
TEST_F(ModularRegistry, LookupByNamesAndAliases)
{
    TestHost host;
    struct Case
    {
        const char* text;
        const char* found; // null: none
    };
    for (const Case& c :
         {Case{"equalizer", "Equalizer"}, Case{"EQ", "Equalizer"}, Case{"Tonematcher", "Equalizer"},
          Case{"Cross", "Crossover"}, Case{"LOWHAVEN", "Lowhaven"}, Case{"Limiter", nullptr},
          Case{"Dynamic Equalizer", nullptr}, Case{"", nullptr}})
    {
        const MModuleType* type = host.FindModuleType(Text(c.text));
        if (!c.found)
            EXPECT_EQ(type, nullptr) << c.text;
        else
            EXPECT_TRUE(type && Str(type->typeName) == c.found) << c.text;
    }
    // A chain of aliases that comes back to its start finds nothing.
    host.alternativeNames.Add(MString("Alpha"), MString("Beta"));
    host.alternativeNames.Add(MString("Beta"), MString("Alpha"));
    EXPECT_EQ(host.FindModuleType(MString("Alpha")), nullptr);
    // Here the loop does not contain the starting name: Gamma leads to Delta, then Epsilon, then
    // Delta again. A lookup that merely watched for its first name coming back would never end.
    host.alternativeNames.Add(MString("Gamma"), MString("Delta"));
    host.alternativeNames.Add(MString("Delta"), MString("Epsilon"));
    host.alternativeNames.Add(MString("Epsilon"), MString("Delta"));
    EXPECT_EQ(host.FindModuleType(MString("Gamma")), nullptr);
    // The aliases added above do not count as types. This count and index 7 depend on the table's
    // contents and order, so adding a type to the table means updating them.
    EXPECT_EQ(host.GetModuleTypeCount(), 11);
    EXPECT_EQ(Str(host.GetModuleType(7).displayName), "Crossover");
    // A default of -2 still gives two real outputs once routed; RoutingMasks sees a Crossover
    // occupy two lanes.
    EXPECT_EQ(host.GetModuleType(7).defaultOutputCount, -2);
}

TEST(MModuleType, CategoryColors)
{
    struct Case
    {
        const char* category;
        uint8_t r, g, b;
    };
    // Case does not matter, and longer labels such as "Tape Delay" get a colour too. The empty
    // category shares the colour of "Utility" and "Building blocks".
    for (const Case& c :
         {Case{"Dynamics", 127, 93, 0}, Case{"dynamics", 127, 93, 0}, Case{"Tape Delay", 114, 127, 0},
          Case{"EQ & filters", 0, 127, 27}, Case{"Building blocks", 79, 108, 127},
          Case{"Utility", 79, 108, 127}, Case{"", 79, 108, 127}, Case{"Synthesis", 127, 42, 110},
          Case{"Multi FX", 127, 0, 0}})
    {
        const MModuleColor color = MModuleType::GetCategoryColor(Text(c.category));
        // The table lists red, green, blue, but MModuleColor is initialised with blue first, so
        // the order is reversed here.
        EXPECT_EQ(color, (MModuleColor{c.b, c.g, c.r, 255})) << c.category;
    }
}

using ModularGrid = ModularTest;

TEST_F(ModularGrid, IdsReuseAndLookup)
{
    TestHost host;
    // This reference dies when cell (0, 0) is filled again further down, so it must not be read
    // after that point.
    auto& first = host.Create(0, 0, "Equalizer");
    host.Create(1, 0, "Equalizer");
    EXPECT_EQ(Str(first.fullName), "Equalizer 1");
    EXPECT_EQ(Str(host.GetProcessorAt(1).fullName), "Equalizer 2");
    // Numbering runs separately for each name, so the first Lowhaven is 1 although two equalizers
    // exist.
    EXPECT_EQ(Str(host.Create(2, 0, "Lowhaven").fullName), "Lowhaven 1");
    // Reusing the first cell deletes its processor before the new one takes an id.
    auto& replaced = host.Create(0, 0, "Equalizer");
    EXPECT_EQ(Str(replaced.fullName), "Equalizer 1");
    EXPECT_EQ(host.GetProcessorListCount(), 3);
    // Deleting the first equalizer moved "Equalizer 2" to list index 0, and its replacement went
    // in behind it. Ids are looked up without regard to case.
    EXPECT_EQ(&host.FindProcessorById(MString("EQUALIZER 2")), &host.GetProcessorAt(0));
    try
    {
        host.FindProcessorById(MString("Equalizer 9"));
        // Reached when the lookup returns instead of throwing. FAIL leaves the test by returning,
        // so the handler below does not swallow it.
        FAIL();
    }
    catch (const MException& e)
    {
        EXPECT_EQ(Str(e.GetMessage()), "Module with id Equalizer 9 has not been found.");
    }
    // Columns run from 0 to 5, so 6 is the first one past the edge. Row 16 is refused in the same
    // way.
    EXPECT_THROW(host.Create(6, 0, "Equalizer"), MException);
    EXPECT_THROW(host.Create(0, 16, "Equalizer"), MException);
    // Parameters of hosted modules appear under the id and are not automatable.
    EXPECT_GE(host.FindParameterByName(MString("Equalizer 1 - Level")), 0);
    EXPECT_GE(host.FindParameterByName(MString("Equalizer 1 - Enabled")), 0);
    EXPECT_FALSE(replaced.GetModule().Parameters()[0]->flags0 & MParameter::F0Automatable);
    // This deletes the processors, so replaced is dangling from here on. The list, the grid cells
    // and the processing graph must all let go of them, which the next three checks cover one by
    // one.
    host.ClearChain();
    EXPECT_EQ(host.GetProcessorListCount(), 0);
    EXPECT_EQ(host.GetCell(0, 0), nullptr);
    EXPECT_EQ(host.GetProcessorCount(), 0);
}

TEST_F(ModularGrid, SleepAndSetupReachTheModules)
{
    TestHost host;
    EXPECT_TRUE(host.CanSleep());
    EXPECT_EQ(host.GetSleepTail(), 0);
    auto& p = host.Create(0, 0, "Equalizer");
    // The cast is unchecked and relies on the fixture's creators making FakeModule objects.
    auto& module = static_cast<FakeModule&>(p.GetModule());
    // The module refuses sleep from here to the end of the test. Each later true from CanSleep
    // therefore shows that its answer was not used.
    module.sleeps = false;
    EXPECT_FALSE(host.CanSleep());
    module.SetBypass(true);
    EXPECT_TRUE(host.CanSleep()); // a bypassed module is not asked
    // Bypass is lifted first, otherwise the next check would pass because of it and prove nothing
    // about the disabled processor.
    module.SetBypass(false);
    p.enabled.SetNormalized(0.0);
    EXPECT_TRUE(host.CanSleep()); // nor is a disabled processor's
    host.sampleRate = 48000;
    // Creation may already have set the module up, so the test compares against a count taken just
    // before. The processor is still disabled at this point, which shows that Setup reaches
    // disabled ones as well.
    const int before = module.setups;
    host.Setup();
    EXPECT_EQ(module.setups, before + 1);
    // The module receives the host's processing rate, a separate field from the sampleRate
    // assigned above.
    EXPECT_EQ(module.sampleRate, host.processingRate);
}

TEST_F(ModularGrid, RoutingMasks)
{
    TestHost host;
    // Two declared inputs: -1 for the second input shares the first input's lane, -2 is the
    // column lane.
    auto& eq = host.Create(3, 0, "Equalizer");
    eq.inputIndex[0] = 0;
    eq.inputIndex[1] = -1;
    eq.UpdateRouting(3);
    // Bit n of a mask stands for lane n. Both inputs read lane 0, so one bit is set.
    EXPECT_EQ(eq.maskIn, 0x1u);
    eq.inputIndex[1] = -2;
    eq.inputSteal[1] = 1;
    eq.UpdateRouting(3);
    // The argument 3 is the processor's column, so -2 resolves to lane 3: 0x1 | 0x8 = 0x9. The
    // steal mask below holds just the input whose steal flag is set, giving 0x8.
    EXPECT_EQ(eq.maskIn, 0x9u);
    EXPECT_EQ(eq.maskInSteal, 0x8u);
    // Two outputs from column 5 of six lanes wrap to lane 0.
    auto& cross = host.Create(5, 1, "Crossover");
    host.UpdateProcessingGraph();
    // Lane 5 is 0x20 and the next one wraps, (5 + 1) % 6 = 0, adding 0x01. The resolved lane is
    // also written back to outputIndex.
    EXPECT_EQ(cross.maskOut, 0x21u);
    EXPECT_EQ(cross.outputIndex[1], 0);
    // A variable-input type reads its lanes from the mask.
    host.RegisterModuleType(std::make_unique<MModuleType>(
        MString("Mix"), MString(), MString(), MString("Utility"), &FakeModule::Create, -1, 1, false));
    auto& mix = host.Create(0, 2, "Mix");
    // For this type the mask is the source and the indices are derived from it, the reverse of the
    // equalizer above. 0b1010 has bits 1 and 3 set, giving two inputs on lanes 1 and 3; 0b1000
    // marks lane 3, the second input, as stealing.
    mix.maskIn = 0b1010;
    mix.maskInSteal = 0b1000;
    host.UpdateProcessingGraph();
    EXPECT_EQ(mix.inputCount, 2);
    EXPECT_EQ(mix.inputIndex[0], 1);
    EXPECT_EQ(mix.inputIndex[1], 3);
    EXPECT_EQ(mix.inputSteal[1], 1);
    // The hosted module's bus count has to follow the number of lanes found in the mask.
    EXPECT_EQ(mix.GetModule().inputBusCount, 2);
    EXPECT_EQ(host.GetProcessorCount(), 3);
    EXPECT_EQ(&host.GetProcessor(0), &eq);
}

using ModularChain = ModularTest;

TEST_F(ModularChain, StoreLoadStoreIsIdentical)
{
    TestHost host;
    auto& eq = host.Create(0, 0, "Equalizer");
    auto& cross = host.Create(5, 3, "Crossover");
    host.Create(2, 3, "Utility");
    host.laneOutputFlags[1] = 0;
    // Values equal to their defaults are not written, so the fields here are moved away from them
    // to make storing and loading do real work.
    eq.mute = true;
    eq.enabled.SetNormalized(0.0);
    eq.bankCount = 3;
    eq.bankUpdateMP = "2,5";
    eq.tVOBy = MAudioPluginModular::Processor::LengthVelocity;
    eq.tNoteOn = false;
    eq.tProbability = 0.25;
    eq.notes = "kick";
    eq.midiChannel = 3;
    static_cast<FakeModule&>(eq.GetModule()).level.SetNumber(0.5);
    cross.outputCount = 3;
    cross.feedbackChannel = 4;
    cross.feedbackGain = 0.5;
    // Loading builds the graph too, so it is brought up to date before saving; otherwise the
    // routing in the two texts could differ.
    host.UpdateProcessingGraph();
    const std::string first = host.SaveText();
    MXMLItem stored(MString("Qorxsettings"));
    MStoreContext save{MStoreContext::Save, &stored};
    host.Store(save);
    // Only the disabled lane leaves an element.
    ASSERT_NE(stored.FindSubItem(MString("Output1")), nullptr);
    EXPECT_EQ(
        stored.FindSubItem(MString("Output1"))->GetRequiredAttribute(MXMLKey(MString("Enabled"))).ToInt(), 0);
    EXPECT_EQ(stored.FindSubItem(MString("Output0")), nullptr);
    TestHost copy;
    Load(copy, stored);
    EXPECT_EQ(copy.SaveText(), first);
    EXPECT_TRUE(warnings().empty());
    auto& loaded = static_cast<MAudioPluginModular::Processor&>(copy.GetProcessorAt(0));
    // Equal texts alone would not reveal a field that both saves leave out, so several fields are
    // also compared directly.
    EXPECT_EQ(loaded.tVOBy, MAudioPluginModular::Processor::LengthVelocity);
    EXPECT_EQ(loaded.bankCount, 3);
    EXPECT_FALSE(loaded.IsEnabled());
    EXPECT_EQ(static_cast<FakeModule&>(loaded.GetModule()).level.value.GetNumber(), 0.5);
    EXPECT_EQ(copy.laneOutputFlags[1], 0);
}

// A host's load runs every hosted module's after-load steps before its own, once each: the
// modules' rows take the loaded values as their cached ones.
TEST_F(ModularChain, ALoadRunsTheModulesAfterLoadSteps)
{
    TestHost host;
    auto& eq = host.Create(0, 0, "Equalizer");
    static_cast<FakeModule&>(eq.GetModule()).level.SetNumber(0.5);
    MXMLItem state(MString("Qorxsettings"));
    MStoreContext save{MStoreContext::Save, &state};
    ASSERT_TRUE(host.StoreLock(save, false, false));
    MStoreContext load{0, &state};
    ASSERT_TRUE(host.StoreLock(load, true, true));
    // The load replaces the chain, so the module is fetched again instead of being reached through
    // eq.
    auto& module = static_cast<FakeModule&>(host.GetProcessorAt(0).GetModule());
    EXPECT_EQ(module.loads, 1);
    // Without a row the loop below would pass without checking anything.
    ASSERT_GT(module.GetRowCount(), 0);
    for (int32_t row = 0; row < module.GetRowCount(); ++row)
        EXPECT_EQ(module.GetRow(row).lastValue, module.GetRow(row).param->GetNormalized()) << row;
    // Rows and parameters would also agree if both had stayed at zero; this shows the saved level
    // really arrived.
    EXPECT_GT(module.level.GetNormalized(), 0.0);
}

TEST_F(ModularChain, DefaultProcessorStoresOnlyItsNames)
{
    TestHost host;
    host.Create(0, 0, "Lowhaven");
    host.UpdateProcessingGraph();
    MXMLItem root(MString("Qorxsettings"));
    MStoreContext save{MStoreContext::Save, &root};
    host.Store(save);
    MXMLItem* plugin = root.FindSubItem(MString("Plugins"))->GetFirstSubItem();
    std::vector<std::string> keys;
    // Attributes form a linked list in the order they were written, so the comparison fixes the
    // order of the keys as well as the set.
    for (MXMLAttribute* a = plugin->GetFirstAttribute(); a; a = a->next)
        keys.push_back(Str(MString::FromText(a->key.GetName())));
    EXPECT_EQ(keys, (std::vector<std::string>{"X", "Y", "Name", "FullName"}));
    ASSERT_EQ(plugin->GetSubItemCount(), 1);
    EXPECT_EQ(Str(plugin->GetFirstSubItem()->GetName()), "Bank0");
    EXPECT_EQ(root.FindSubItem(MString("Output0")), nullptr);
}

TEST_F(ModularChain, RegisteredTypeWithoutModuleLoadsAsMissing)
{
    // A type the registry knows but whose module is not linked in yet: the chain loads
    // without it instead of failing as a whole.
    MModuleType::InstallModuleCreator(MString("Crossover"), nullptr);
    TestHost host;
    MXMLItem root(MString("Qorxsettings"));
    MXMLItem* plugins = root.AddSubItem(MString("Plugins"));
    AddPlugin(*plugins, 0, 0, "Equalizer");
    AddPlugin(*plugins, 0, 1, "Crossover");
    AddPlugin(*plugins, 0, 2, "Lowhaven");
    Load(host, root);
    MModuleType::InstallModuleCreator(MString("Crossover"), &FakeModule::Create);
    EXPECT_EQ(warnings(), (std::vector<std::string>{"Module not found: Crossover"}));
    // The processors on either side of the missing one load, keep their order and get their usual
    // ids.
    ASSERT_EQ(host.GetProcessorListCount(), 2);
    EXPECT_EQ(Str(host.GetProcessorAt(0).fullName), "Equalizer 1");
    EXPECT_EQ(Str(host.GetProcessorAt(1).fullName), "Lowhaven 1");
}

TEST_F(ModularChain, AModuleThatOnlyInstalledItsCreatorLoads)
{
    // A new module's Register() installs its create function and nothing else: the host's
    // table of types does not name it, and the chain still makes it.
    MModuleType::InstallModuleCreator(MString("Flip"), &FakeModule::Create);
    TestHost host;
    MXMLItem root(MString("Qorxsettings"));
    MXMLItem* plugins = root.AddSubItem(MString("Plugins"));
    AddPlugin(*plugins, 0, 0, "Flip");
    AddPlugin(*plugins, 0, 1, "Flip");
    Load(host, root);
    // Removed before the checks for the same reason as above: a failed ASSERT must not leave Flip
    // installed for other tests.
    MModuleType::InstallModuleCreator(MString("Flip"), nullptr);
    EXPECT_EQ(warnings(), std::vector<std::string>());
    ASSERT_EQ(host.GetProcessorListCount(), 2);
    EXPECT_EQ(Str(host.GetProcessorAt(0).fullName), "Flip 1");
    EXPECT_EQ(Str(host.GetProcessorAt(1).fullName), "Flip 2");
}

TEST_F(ModularChain, MissingModulesRepairedIdsAndOlderLayout)
{
    TestHost host;
    MXMLItem root(MString("Qorxsettings"));
    // In the older layout the Plugins item sits inside band0 instead of directly under the root.
    MXMLItem* band0 = root.AddSubItem(MString("band0"));
    MXMLItem* plugins = band0->AddSubItem(MString("Plugins"));
    AddPlugin(*plugins, 0, 0, "Reverberator");
    AddPlugin(*plugins, 1, 0, "Equalizer")
        ->SetAttributeText(MXMLKey(MString("FullName")), MString("Equalizer 1"));
    // Two repairs meet here. Tonematcher is an alternative name for Equalizer, and "equalizer 1"
    // clashes with the id before it because case is ignored, so the processor becomes "Equalizer
    // 2". The empty FullName on the next item is replaced by a generated id.
    AddPlugin(*plugins, 2, 0, "Tonematcher")
        ->SetAttributeText(MXMLKey(MString("FullName")), MString("equalizer 1"));
    AddPlugin(*plugins, 3, 0, "Lowhaven")->SetAttributeText(MXMLKey(MString("FullName")), MString());
    Load(host, root);
    EXPECT_EQ(warnings(), (std::vector<std::string>{"Module not found: Reverberator"}));
    EXPECT_EQ(Str(host.loadReport.message), "Module not found: Reverberator");
    ASSERT_EQ(host.GetProcessorListCount(), 3);
    EXPECT_EQ(Str(host.GetProcessorAt(0).fullName), "Equalizer 1");
    EXPECT_EQ(Str(host.GetProcessorAt(1).fullName), "Equalizer 2");
    EXPECT_EQ(Str(host.GetProcessorAt(2).fullName), "Lowhaven 1");
    EXPECT_EQ(host.GetProcessorCount(), 3); // the graph was built
}

TEST_F(ModularChain, SingleModuleSettingsAreImported)
{
    TestHost host;
    // This processor and the disabled lane below are leftovers that the import must clear:
    // afterwards one processor remains and lane 2 is enabled again.
    host.Create(3, 3, "Equalizer");
    host.laneOutputFlags[2] = 0;
    // The module is chosen by the name of the settings root, here giving a Saturator, and the
    // root's own attributes become that module's settings.
    MXMLItem root(MString("MLimitersettings"));
    root.SetAttributeDouble(MXMLKey(MString("Level")), 0.75);
    Load(host, root);
    EXPECT_EQ(warnings(), (std::vector<std::string>{"Modular with incorrect settings."}));
    ASSERT_EQ(host.GetProcessorListCount(), 1);
    auto* p = host.GetCell(0, 1);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(Str(p->name), "Saturator");
    EXPECT_EQ(static_cast<FakeModule&>(p->GetModule()).level.value.GetNumber(), 0.75);
    EXPECT_EQ(host.laneOutputFlags[2], 1);

    // The equalizer's own settings root: a second input on the last lane.
    MXMLItem eqRoot(MString("MEqualizerMultiBandsettings"));
    // This load discards the first import, so p is stale and the cell is looked up again.
    Load(host, eqRoot);
    ASSERT_NE(host.GetCell(0, 1), nullptr);
    EXPECT_EQ(Str(host.GetCell(0, 1)->name), "Equalizer");
    EXPECT_EQ(host.GetCell(0, 1)->inputIndex[1], 5);
    // A root naming this plug-in imports nothing.
    MXMLItem own(MString("Morx1"));
    Load(host, own);
    EXPECT_EQ(host.GetProcessorListCount(), 0);
}

// A chain that fails to load puts the previous chain back and names the module that failed;
// the load goes on with the rest of the settings (the plug-in's own, the sets) and does not
// throw at its caller.
TEST_F(ModularChain, FailedLoadKeepsThePreviousChainAndLoadsTheRest)
{
    TestHost host;
    // The mute flag and the disabled lane differ from the defaults, so a chain that was merely
    // rebuilt would not pass for the restored one.
    host.Create(1, 1, "Equalizer").mute = true;
    host.laneOutputFlags[4] = 0;
    MXMLItem previous(MString("Qorxsettings"));
    MStoreContext save{MStoreContext::Save, &previous};
    host.Store(save);
    MXMLItem root(MString("Qorxsettings"));
    MXMLItem* plugins = root.AddSubItem(MString("Plugins"));
    // This item is valid and comes first, so the failure happens with a new chain already begun;
    // the Saturator must not survive it.
    AddPlugin(*plugins, 0, 0, "Saturator");
    // Built by hand because AddPlugin would always write X and Y. The missing position is what
    // makes this item fail.
    plugins->AddSubItem(MString("Plugin"))->SetAttributeText(MXMLKey(MString("Name")), MString("Equalizer"));
    root.SetAttributeText(MXMLKey(MString("ChannelMode")), MString("Mono"));
    EXPECT_NO_THROW(Load(host, root));
    // The chain as it was.
    MXMLItem after(MString("Qorxsettings"));
    MStoreContext again{MStoreContext::Save, &after};
    host.Store(again);
    MString a, b;
    // Just the Plugins items are compared, since the channel mode is expected to change in the
    // rest of the tree.
    previous.FindSubItem(MString("Plugins"))->SaveToText(a);
    after.FindSubItem(MString("Plugins"))->SaveToText(b);
    EXPECT_EQ(Str(a), Str(b));
    EXPECT_EQ(host.laneOutputFlags[4], 0);
    // The rest of the settings loaded.
    EXPECT_EQ(host.channelMode, 3);
    ASSERT_EQ(warnings().size(), 1u);
    // The check stops at the fixed start of the message, as the reason that follows it comes from
    // the error itself.
    EXPECT_NE(warnings()[0].find("Module Equalizer could not be loaded: "), std::string::npos) << warnings()[0];
    EXPECT_NE(Str(host.loadReport.message).find("Equalizer"), std::string::npos);
}

// Stored values that would index or shift out of range are skipped or clamped.
TEST_F(ModularChain, HostileStoredValues)
{
    struct Case
    {
        const char* name;
        int64_t x, y;
        // A null key means the position itself is the bad value; otherwise the position is valid
        // and value is stored under this key.
        const char* key;
        int64_t value;
    };
    // Some values go wrong only if narrowed too early: 1 << 40 cut to 32 bits is 0, a valid
    // column, so the range check must see the full number. A MaskOut of -1 has every bit set, far
    // beyond the six lanes.
    const Case cases[] = {
        {"Equalizer", 7, 0, nullptr, 0},
        {"Equalizer", 0, -1, nullptr, 0},
        {"Equalizer", 0, 16, nullptr, 0},
        {"Equalizer", int64_t(1) << 40, 0, nullptr, 0},
        {"Crossover", 0, 0, "OutputCount", 1000},
        {"Crossover", 0, 0, "OutputCount", -7},
        {"Equalizer", 0, 0, "InputIndex0", 99},
        {"Equalizer", 0, 0, "InputIndex1", -100},
        {"Crossover", 0, 0, "OutputIndex0", 64},
        {"Equalizer", 0, 0, "MIDIChannel", 40},
        {"Equalizer", 0, 0, "MIDIChannel", -3},
        {"Equalizer", 0, 0, "FeedbackChannel", 99},
        {"Equalizer", 0, 0, "BankCount", 1000000000},
        {"Equalizer", 0, 0, "CurrentBank", -9},
        {"Equalizer", 0, 0, "Bank", 1 << 30},
        {"Equalizer", 0, 0, "NoteMax", 1000},
        {"Equalizer", 0, 0, "MaskOut", -1},
    };
    for (const Case& c : cases)
    {
        TestHost host;
        MXMLItem root(MString("Qorxsettings"));
        MXMLItem* e = AddPlugin(*root.AddSubItem(MString("Plugins")), c.x, c.y, c.name);
        if (c.key)
        {
            MVariant v;
            v.SetInt64(c.value);
            e->SetAttribute(MXMLKey(Text(c.key)), v);
        }
        Load(host, root);
        const std::string label = std::string(c.name) + " " + (c.key ? c.key : "position");
        // A bad position drops the processor and leaves a report, so there is nothing further to
        // inspect. A bad setting keeps the processor and must end up in range.
        if (!c.key)
        {
            EXPECT_EQ(host.GetProcessorListCount(), 0) << label;
            EXPECT_FALSE(host.loadReport.message.IsEmpty()) << label;
            continue;
        }
        ASSERT_EQ(host.GetProcessorListCount(), 1) << label;
        auto& p = static_cast<MAudioPluginModular::Processor&>(host.GetProcessorAt(0));
        EXPECT_TRUE(p.outputCount >= 0 && p.outputCount <= 6) << label;
        EXPECT_TRUE(p.inputCount >= 0 && p.inputCount <= 6) << label;
        // 0 to 5 are real lanes, while -1 and -2 are the special values explained in RoutingMasks.
        for (int32_t i : p.inputIndex)
            EXPECT_TRUE(i >= -2 && i <= 5) << label;
        for (int32_t i : p.outputIndex)
            EXPECT_TRUE(i >= -2 && i <= 5) << label;
        EXPECT_TRUE(p.midiChannel >= 0 && p.midiChannel <= 16) << label;
        EXPECT_TRUE(p.feedbackChannel >= -1 && p.feedbackChannel <= 15) << label;
        EXPECT_TRUE(p.bankCount >= 1 && p.bankCount <= 64) << label;
        EXPECT_TRUE(p.currentBank >= 0 && p.currentBank < p.bankCount) << label;
        EXPECT_LE(p.bank.value.GetNumber(), p.bank.value.max) << label;
        // Shifting out bits 0 to 5 must leave nothing, otherwise the mask names a lane that does
        // not exist.
        EXPECT_EQ(p.maskOut >> 6, 0u) << label;
        // Together with the check on currentBank, this means the current bank is a valid index
        // into bankItems.
        EXPECT_EQ(int32_t(p.bankItems.size()), p.bankCount) << label;
        // The next graph build routes within the lanes.
        host.UpdateProcessingGraph();
        // Building the graph recomputes the routing from the loaded indices and counts, so the
        // masks are tested a second time.
        EXPECT_EQ(p.maskIn >> 6, 0u) << label;
        EXPECT_EQ(p.maskOut >> 6, 0u) << label;
    }
    // A non-finite gain or probability loads its default.
    TestHost host;
    MXMLItem root(MString("Qorxsettings"));
    MXMLItem* e = AddPlugin(*root.AddSubItem(MString("Plugins")), 0, 0, "Equalizer");
    // NaN compares false with every limit, so a plain range clamp can let it through. Infinity is
    // not cut to the nearest limit by design of this check: both fields must come back as 1.0.
    e->SetAttributeDouble(MXMLKey(MString("FeedbackGain")), std::nan(""));
    e->SetAttributeDouble(MXMLKey(MString("TProbability")), INFINITY);
    Load(host, root);
    auto& p = static_cast<MAudioPluginModular::Processor&>(host.GetProcessorAt(0));
    EXPECT_EQ(p.feedbackGain, 1.0);
    EXPECT_EQ(p.tProbability, 1.0);
}
} // namespace
