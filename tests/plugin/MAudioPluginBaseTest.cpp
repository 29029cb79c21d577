#include "PluginTestSupport.h"

#include "core/threads/MReadWriteLock.h"
#include "params/curves/MEnvelope.h"
#include "params/kinds/MGraphPointParameters.h"
#include "params/modulation/MParameterModulation.h"
#include "storage/settings/MXMLItem.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <future>
#include <thread>

namespace
{
std::vector<std::string> RowNames(TestPlugin& plugin)
{
    std::vector<std::string> names;
    for (int32_t i = 0; i < plugin.GetRowCount(); ++i)
        names.push_back(Str(plugin.GetHostParameterName(i)));
    return names;
}

TEST(MAudioPluginBase, ConstructionNamesAndBuses)
{
    TestPlugin plugin;
    EXPECT_EQ(Str(plugin.pluginName), "MTestModule");
    EXPECT_EQ(Str(plugin.category), "Tools");
    plugin.SetPluginName("MOther", "Dynamics");
    EXPECT_EQ(Str(plugin.className), "MOther");
    EXPECT_EQ(Str(plugin.category), "Dynamics");

    EXPECT_EQ(Str(plugin.GetInputBusName(0)), "In");
    EXPECT_EQ(Str(plugin.GetOutputBusName(3)), "Out");
    plugin.inputBusCount = 2;
    EXPECT_EQ(Str(plugin.GetInputBusName(1)), "Sidechain");
    EXPECT_EQ(Str(plugin.GetInputBusName(0)), "In");
    plugin.inputBusCount = 3;
    EXPECT_EQ(Str(plugin.GetInputBusName(2)), "In 3");
    plugin.outputBusCount = 2;
    EXPECT_EQ(Str(plugin.GetOutputBusName(1)), "Out 2");
}

TEST(MAudioPluginBase, SetupPostsOneGUISetupAndSetsMeterFactors)
{
    TestPlugin plugin;
    plugin.Setup_Locked();
    EXPECT_EQ(plugin.meterDecay, 0.0);
    plugin.processingRate = 48000;
    plugin.Setup_Locked();
    EXPECT_NEAR(plugin.meterDecay, std::exp(-1.0 / 48000), 1e-15);
    EXPECT_NEAR(plugin.meterFall, 40.0 / 48000, 1e-15);
    EXPECT_EQ(plugin.setupGUIEvent.GetPendingCount(), 1);
    plugin.setupGUIEvent.CancelPending();
}

// The set-up brings every row's processing value up to its value, whether the row's parameter
// is in the own list or a child's, and only restarts the ramp of an own parameter without a row
// (its processing value stays as the audio thread left it).
TEST(MAudioPluginBase, SetupSyncsEveryRowAndRestartsTheRampOfTheOthers)
{
    struct Plugin : TestPlugin
    {
        MRealParameter* unlisted = nullptr;
        MRealParameter* foreign = nullptr;
        void CreateParameterList() override
        {
            for (auto& p : parameters)
                if (p.get() != unlisted)
                    AddParameter(p.get(), MString());
            if (foreign)
                AddParameter(foreign, MString());
        }
    };
    for (const bool withForeignRow : {false, true})
    {
        TestPlugin child;
        Plugin plugin;
        plugin.AddReal("A");
        plugin.unlisted = &plugin.AddReal("B");
        plugin.AddReal("C");
        if (withForeignRow)
            plugin.foreign = &child.AddReal("X");
        plugin.PostAttach();
        std::vector<MRealParameter*> all{plugin.parameters[0].get(), plugin.unlisted,
                                         plugin.parameters[2].get()};
        if (withForeignRow)
            all.push_back(plugin.foreign);
        for (int round = 1; round <= 2; ++round)
        {
            for (MRealParameter* p : all)
            {
                p->SetNumber(0.1);
                p->value.SetNumber(0.1 + 0.2 * round); // moved without its processing copy
            }
            plugin.Setup_Locked();
            for (MRealParameter* p : all)
            {
                const double expected = p == plugin.unlisted ? 0.1 : 0.1 + 0.2 * round;
                EXPECT_DOUBLE_EQ(p->GetProcessingNumber(), expected) << Str(p->displayName) << withForeignRow;
                EXPECT_DOUBLE_EQ(p->rampStart, 0.1 + 0.2 * round) << Str(p->displayName) << withForeignRow;
            }
        }
        plugin.setupGUIEvent.CancelPending();
    }
}

// Rows: automatable ones first in their order; the others follow in any order.
TEST(MAudioPluginBase, TableOrderCountAndIndexes)
{
    struct Case
    {
        std::vector<bool> automatable;
        std::vector<std::string> expected;
        int32_t count;
    };
    const Case cases[] = {
        {{false, false, true}, {"A", "B", "C"}, 1},
        {{true, false, true}, {"A", "C", "B"}, 2},
        {{false, false, false}, {"A", "B", "C"}, 0},
    };
    for (const Case& c : cases)
    {
        TestPlugin plugin;
        const char* names[] = {"A", "B", "C"};
        for (size_t i = 0; i < 3; ++i)
            plugin.AddReal(names[i], c.automatable[i]);
        plugin.PostAttach();
        EXPECT_EQ(plugin.GetHostParameterCount(), c.count);
        std::vector<std::string> rows = RowNames(plugin);
        for (int32_t i = 0; i < c.count; ++i)
        {
            EXPECT_TRUE(plugin.GetRow(i).param->flags0 & MParameter::F0Automatable);
        }
        for (int32_t i = 0; i < plugin.GetRowCount(); ++i)
        {
            EXPECT_EQ(plugin.GetRow(i).index, i);
            EXPECT_EQ(plugin.GetRow(i).param->hostIndex, i);
        }
        if (c.count == 2)
        {
            EXPECT_EQ(rows, c.expected);
        }
        else if (c.count == 1)
        {
            EXPECT_EQ(rows[0], "C");
        }
    }
}

TEST(MAudioPluginBase, RebuildOfABuiltTableDoesNothingAndHostedKeepsOrder)
{
    TestPlugin plugin;
    plugin.AddReal("A", false);
    plugin.AddReal("B");
    plugin.flagsA |= MAudioPluginCore::FlagsAHosted;
    plugin.PostAttach();
    EXPECT_EQ(RowNames(plugin), (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(plugin.GetHostParameterCount(), 1);
    plugin.workSetupRecord->replacementLog = "kept";
    plugin.RebuildParameterList(true);
    EXPECT_EQ(plugin.rebuilds, 1);
    EXPECT_EQ(Str(plugin.workSetupRecord->replacementLog), "kept");
}

TEST(MAudioPluginBase, SectionHeadersPrefixNames)
{
    TestPlugin plugin;
    std::vector<std::unique_ptr<MBoolParameter>> headers;
    auto header = [&](const char* name, bool sectionStart) {
        headers.push_back(std::make_unique<MBoolParameter>());
        MBoolParameter& h = *headers.back();
        h.SetupSwitch(&plugin, Text(name), MString(), MString(), false, false);
        if (sectionStart)
            h.flags4 |= MParameter::F4SectionStart;
        else
            h.flags4 &= uint8_t(~MParameter::F4SectionStart);
    };
    header("H", true);
    plugin.AddReal("N");
    header("G", false);
    plugin.AddReal("M");
    plugin.AddParameterList(plugin.Parameters(), "P");
    EXPECT_EQ(RowNames(plugin),
              (std::vector<std::string>{"P - H - H", "P - H - N", "P - H - G - G", "P - H - G - M"}));
    plugin.ClearParameters();
    plugin.parameterList.DeleteAll(true, true);
}

// A modulated parameter's 18 own parameters follow it (Depth, Analog drift, A1 .. D4), not the
// end of the list where they were made; a curve's point group joins under its name after the
// plug-in's own rows, and leaves when it goes. (Hosted, so the table keeps the order it was
// built in; a top-level table moves the automatable rows first.)
TEST(MAudioPluginBase, ModulationAndPointGroupsRegisterInTheirOrder)
{
    TestPlugin plugin;
    plugin.flagsA |= MAudioPluginCore::FlagsAHosted;
    MModulationSources sources;
    MRealParameter& cutoff = plugin.AddReal("Cutoff");
    plugin.AddReal("Res");
    EnableModulation(cutoff, &sources);
    MEnvelope curve;
    curve.SetLine(0, 1);
    {
        MGraphPointParameters group(nullptr);
        group.Attach(&plugin, &curve, MString("Custom shape"), true);
        plugin.PostAttach();
        std::vector<std::string> expected = {"Cutoff", "Cutoff mod  - Depth", "Cutoff mod  - Analog drift"};
        for (char g : {'A', 'B', 'C', 'D'})
            for (char k : {'1', '2', '3', '4'})
                expected.push_back(std::string("Cutoff mod  - ") + g + k);
        expected.push_back("Res");
        for (int point = 1; point <= 32; ++point)
            for (const char* field : {" X", " Y", " curvature", " smoothness"})
                expected.push_back("Custom shape - Point " + std::to_string(point) + field);
        EXPECT_EQ(RowNames(plugin), expected);
        EXPECT_TRUE(curve.curveFlags & MEnvelope::CurveDrivenByParameters);
    }
    plugin.ClearParameters();
    plugin.RebuildParameterList(true);
    EXPECT_EQ(plugin.GetRowCount(), 2 + 18);
    plugin.ClearParameters();
}

TEST(MAudioPluginBase, RowNamesFullAndShort)
{
    TestPlugin plugin;
    plugin.AddParameter(&plugin.AddReal("Gain"), "Band 1 - EQ");
    plugin.AddParameter(&plugin.AddReal("Mix"), MString());
    plugin.AddParameter(&plugin.AddReal("Out"), "Pre - ");
    EXPECT_EQ(Str(plugin.GetParameterRowName(0, false)), "Gain (Band 1 - EQ)");
    EXPECT_EQ(Str(plugin.GetParameterRowName(0, true)), "Band 1 - EQ - Gain");
    EXPECT_EQ(Str(plugin.GetParameterRowName(1, false)), "Mix");
    EXPECT_EQ(Str(plugin.GetHostParameterName(2)), "Pre - Out");
    EXPECT_EQ(Str(plugin.GetHostParameterName(-1)), "");
    EXPECT_EQ(Str(plugin.GetHostParameterName(plugin.GetRowCount())), "");
}

class LookupTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        for (const char* name :
             {"Input - Gain", "EQ Low Gain", "Modulators - Mod 12 - Parameter 1 Value",
              "Modulators - Mod 3 - Rate", "MIDI controllers - 7 - Range",
              "MultiParameters - Param 4 - Parameter 1 MaxValue", "Band 1 - Drive", "Output"})
            plugin.AddParameter(&plugin.AddReal("x"), Text(name));
    }
    int32_t Row(const char* name) { return plugin.FindParameterByName(Text(name)); }
    int32_t Old(const char* name) { return plugin.FindParameterByOldName(Text(name)); }
    TestPlugin plugin;
};

TEST_F(LookupTest, ExactNamesAndMisses)
{
    // The first of two rows of one name keeps it.
    plugin.AddParameter(&plugin.AddReal("x"), Text("Output"));
    // The row prefix joins "x" to each name: "Input - Gain - x" and so on.
    EXPECT_EQ(Row("Input - Gain - x"), 0);
    EXPECT_EQ(Row("Output - x"), 7);
    EXPECT_EQ(Row("input - gain - x"), -1); // case counts
    EXPECT_EQ(Row("Input - Gain"), -1);
    EXPECT_EQ(Row(""), -1);
    EXPECT_EQ(plugin.FindParameterIndex(plugin.GetRow(3).param), 3);
    MRealParameter stranger;
    EXPECT_EQ(plugin.FindParameterIndex(&stranger), -1);

    TestPlugin empty;
    EXPECT_EQ(empty.FindParameterByName("Gain"), -1);
    EXPECT_EQ(empty.FindParameterByOldName("Gain"), -1);

    // Every row of a long table is found where it stands.
    TestPlugin many;
    for (int32_t i = 0; i < 300; ++i)
        many.AddParameter(&many.AddReal("x"), Text("Row " + std::to_string(i)));
    for (int32_t i = 0; i < 300; ++i)
        EXPECT_EQ(many.FindParameterByName(Text("Row " + std::to_string(i) + " - x")), i);
    EXPECT_EQ(many.FindParameterByName(Text("Row 300 - x")), -1);
}

TEST_F(LookupTest, OldNamesAreRewritten)
{
    struct Case
    {
        const char* old;
        int32_t row;
    };
    const Case cases[] = {
        {"MIDI controllers - Controller 7 - Range - x", 4},
        {"Drive - x", 6},           // "Band 1 - " in front
        {"Band 1 - Output - x", 7}, // "Band 1 - " removed
        {"put - x", 7},             // substring of a row name
    };
    for (const Case& c : cases)
        EXPECT_EQ(Old(c.old), c.row) << c.old;
}

TEST(MAudioPluginBaseLookup, RewriteRulesOfOlderVersions)
{
    TestPlugin plugin;
    // Rows whose full names are exactly the rewritten forms.
    std::vector<std::unique_ptr<MRealParameter>> params;
    for (const char* name :
         {"Modulators - Mod 12 - Parameter 1 Value", "Modulators - Mod 3 - Rate", "EQ Low Gain",
          "MultiParameters - Param 4 - Parameter 1 MaxValue", "Synth - Enable"})
    {
        params.push_back(std::make_unique<MRealParameter>());
        params.back()->displayName = Text(name);
        plugin.AddParameter(params.back().get(), MString());
    }
    struct Case
    {
        const char* old;
        int32_t row;
        bool similarity;
    };
    const Case cases[] = {
        {"LFO 12 - Value", 0, false},
        {"Modulators - LFO 3 - Rate", 1, false},
        {"Equalizer band Gain (Low)", 2, false},
        {"MultiParameter 4 - MaxValue", 3, false},
        {"Synth - Velocity max", 4, false},
        {"Completely Rate", 1, true},
        {"Nothing in common", -1, false},
    };
    for (const Case& c : cases)
    {
        plugin.workSetupRecord->replacementLog = MString();
        MString out;
        EXPECT_EQ(plugin.FindParameterByOldName(Text(c.old), &out), c.row) << c.old;
        std::string expectedLog = std::string(c.old) + "   >>>>   " +
                                  (c.row >= 0 ? Str(plugin.GetHostParameterName(c.row)) : std::string()) +
                                  (c.similarity ? "   (similarity!)" : "") + "\n";
        EXPECT_EQ(Str(plugin.workSetupRecord->replacementLog), expectedLog);
        EXPECT_EQ(Str(out), c.row >= 0 ? Str(plugin.GetHostParameterName(c.row)) : "");
    }
    // A name found directly writes no log line.
    plugin.workSetupRecord->replacementLog = MString();
    EXPECT_EQ(plugin.FindParameterByOldName("EQ Low Gain"), 2);
    EXPECT_TRUE(plugin.workSetupRecord->replacementLog.IsEmpty());
}

// --- change reporting ---

class ReportingTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        a = &plugin.AddReal("A");
        b = &plugin.AddReal("B", false);
        plugin.hostInterface = &host;
        plugin.undoSuppressed = 0;
        plugin.PostAttach();
    }
    TestClock clock;
    RecordingHost host;
    TestPlugin plugin;
    MRealParameter* a = nullptr;
    MRealParameter* b = nullptr;
};

TEST_F(ReportingTest, ReportsOncePerChangeAndOnlyHostRowsAutomate)
{
    plugin.ReportParameterChange(0, 0.5);
    plugin.ReportParameterChange(0, 0.5 + 1e-9);
    EXPECT_EQ(host.edits.size(), 1u);
    EXPECT_EQ(plugin.GetUndoStepCount(), 1);

    plugin.ReportParameterChange(1, 0.25); // beyond HostParameterCount, and the same gesture
    EXPECT_EQ(host.edits.size(), 1u);
    EXPECT_EQ(plugin.GetUndoStepCount(), 1);
    EXPECT_EQ(plugin.GetUndoStep(0)->values.size(), 2u);

    plugin.automationSending = 1;
    plugin.ReportParameterChange(0, 0.75);
    EXPECT_EQ(plugin.GetRow(0).lastValue, 0.5);
    plugin.automationSending = 0;
}

TEST_F(ReportingTest, GuiUpdateReachesTheHost)
{
    a->SetNumber(0.3);
    a->Update(true, true, false);
    ASSERT_EQ(host.edits.size(), 1u);
    EXPECT_EQ(host.edits[0].first, 0);
    EXPECT_DOUBLE_EQ(host.edits[0].second, 0.3);
}

// An edit within 1024 ms of the last block goes to the audio thread's queue; later it is
// applied at once.
TEST_F(ReportingTest, EditsQueueWithin1024Milliseconds)
{
    plugin.lastBlockTime = TestClock::now;
    plugin.guiEditOffset = 10;
    TestClock::now += 1024;
    a->value.SetNumber(0.4);
    a->Update(false, false, false);
    double waiting = 0;
    EXPECT_TRUE(plugin.GetPendingHostValue(0, waiting)); // the next block start ramps it
    EXPECT_DOUBLE_EQ(waiting, 0.4);

    EXPECT_DOUBLE_EQ(a->GetProcessingNumber(), 0.0); // the audio thread applies it

    TestClock::now += 1; // 1025 ms: no block is coming, so the edit is applied at once
    a->Update(false, false, false);
    EXPECT_EQ(plugin.GetPendingRampCount(), 0);
    EXPECT_DOUBLE_EQ(a->GetProcessingNumber(), 0.4);
}

TEST_F(ReportingTest, NamesDigestTellsTheHostOnChange)
{
    EXPECT_EQ(plugin.ParameterNamesDigest().Length(), 32);
    plugin.UpdateParameterNamesDigest(false);
    EXPECT_EQ(host.nameUpdates, 0);
    plugin.UpdateParameterNamesDigest(true);
    EXPECT_EQ(host.nameUpdates, 1);
    plugin.hostInterface = nullptr;
    EXPECT_TRUE(plugin.ParameterNamesDigest().IsEmpty());
}

// A renewed table keeps its rows while they name the same parameters in the same order, with
// their connections (a change reaches the host once) and the new names, also when a host
// attached since the build (a top-level row connects its change and touch reports before);
// a table that gained a row or a row that lost a connection (its parameter died) gets fresh
// rows. Either way the table reads as a fresh build would.
TEST(MAudioPluginBase, RenewKeepsTheRowsOfAnUnchangedTable)
{
    enum class Change
    {
        Rename,
        AddRow,
        RowDisconnected,
        HostAttached,
    };
    struct Case
    {
        Change change;
        bool kept;
        std::vector<std::string> names;
    };
    const Case cases[] = {
        {Change::Rename, true, {"A2", "B"}},
        {Change::AddRow, false, {"A", "C", "B"}},
        {Change::RowDisconnected, false, {"A", "B"}},
        {Change::HostAttached, true, {"A", "B"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(int(c.change));
        RecordingHost host;
        TestPlugin plugin;
        MRealParameter& a = plugin.AddReal("A");
        plugin.AddReal("B", false);
        plugin.undoSuppressed = 0;
        if (c.change != Change::HostAttached)
            plugin.hostInterface = &host;
        plugin.PostAttach();
        std::vector<const MAudioPluginBase::Parameter*> before;
        for (int32_t i = 0; i < plugin.GetRowCount(); ++i)
            before.push_back(&plugin.GetRow(i));
        switch (c.change)
        {
        case Change::Rename:
            a.displayName = "A2";
            break;
        case Change::AddRow:
            plugin.AddReal("C");
            break;
        case Change::RowDisconnected:
            plugin.GetRow(1).Unfollow();
            break;
        case Change::HostAttached:
            plugin.hostInterface = &host;
            break;
        }
        plugin.RenewParameterList();
        EXPECT_EQ(plugin.rebuilds, 2);
        EXPECT_EQ(RowNames(plugin), c.names);
        EXPECT_EQ(plugin.GetHostParameterCount(), int32_t(c.names.size()) - 1);
        for (int32_t i = 0; i < plugin.GetRowCount(); ++i)
        {
            const MAudioPluginBase::Parameter& row = plugin.GetRow(i);
            EXPECT_EQ(size_t(i) < before.size() && &row == before[size_t(i)], c.kept) << i;
            EXPECT_EQ(row.index, i);
            EXPECT_EQ(row.param->hostIndex, i);
            EXPECT_EQ(row.FollowedEventCount(), 3) << i;
            EXPECT_EQ(plugin.FindParameterByName(MString::FromCString(row.fullName)), i);
        }
        a.SetNumber(0.3);
        a.Update(true, true, false);
        ASSERT_EQ(host.edits.size(), 1u);
        EXPECT_EQ(host.edits[0].first, 0);
        EXPECT_DOUBLE_EQ(host.edits[0].second, 0.3);
    }
}

// Rows under every form of prefix: none, joined, one that ends in a dash, a section header's,
// a parameter set's on top of a row's own.
class PrefixedRowsPlugin : public TestPlugin
{
public:
    struct Set : MParameterSet
    {
        MParameter* inner = nullptr;
        MParameter* bare = nullptr;
        void AddParameters(MAudioPluginBase& plugin) override
        {
            plugin.AddParameter(inner, "Inner");
            plugin.AddParameter(bare, MString());
        }
    };
    PrefixedRowsPlugin()
    {
        for (const char* name : {"Gain", "Mix", "Out", "In set", "Bare", "Width"})
            AddReal(name);
        header.SetupSwitch(this, Text("Section"), MString(), MString(), false, false);
        header.flags4 |= MParameter::F4SectionStart;
        section.Add(&header);
        section.Add(parameters[5].get());
        set.inner = parameters[3].get();
        set.bare = parameters[4].get();
        sets.Add(&set);
    }
    ~PrefixedRowsPlugin() override { ClearParameters(); }
    void CreateParameterList() override
    {
        ++rebuilds;
        AddParameter(parameters[0].get(), "Band 1 - EQ");
        AddParameter(parameters[1].get(), MString());
        AddParameter(parameters[2].get(), "Pre - ");
        AddParameterList(section, "P");
        AddParameterSets(sets, "Set");
    }
    MBoolParameter header;
    MPointerArray<MParameter> section;
    Set set;
    MPointerArray<MParameterSet> sets;
};

// Rows renamed in place read as a fresh build names them, and stay: the same objects, built
// once, connected as they were, the lookup finding the new names and not the former ones. A
// flag that would move an automatable row behind another one renews the table in full. (A
// section header's own name makes the prefix of the rows after it, which stay as built.)
TEST(MAudioPluginBase, RenamedRowsReadAsAFreshBuild)
{
    struct Case
    {
        const char* suffix; // appended, or an empty name
        bool moveFlag;
        std::vector<std::string> names;
    };
    // Every parameter but the section header renamed: "2" appended, or to no name at all.
    const Case cases[] = {
        {"2",
         false,
         {"Band 1 - EQ - Gain2", "Mix2", "Pre - Out2", "P - Section - Section", "P - Section - Width2",
          "Set - Inner - In set2", "Set - Bare2"}},
        {"",
         false,
         {"Band 1 - EQ", "", "Pre - ", "P - Section - Section", "P - Section", "Set - Inner", "Set"}},
        {"2",
         true,
         {"Band 1 - EQ - Gain2", "Pre - Out2", "P - Section - Section", "P - Section - Width2",
          "Set - Inner - In set2", "Set - Bare2", "Mix2"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.suffix) + (c.moveFlag ? " moved" : ""));
        RecordingHost host;
        PrefixedRowsPlugin plugin;
        plugin.hostInterface = &host;
        plugin.PostAttach();
        std::vector<std::string> former = RowNames(plugin);
        ASSERT_EQ(former,
                  (std::vector<std::string>{"Band 1 - EQ - Gain", "Mix", "Pre - Out", "P - Section - Section",
                                            "P - Section - Width", "Set - Inner - In set", "Set - Bare"}));
        std::vector<const MAudioPluginBase::Parameter*> rows;
        for (int32_t i = 0; i < plugin.GetRowCount(); ++i)
        {
            rows.push_back(&plugin.GetRow(i));
            EXPECT_EQ(plugin.FindParameterByName(Text(former[size_t(i)])), i);
        }
        for (auto& p : plugin.parameters)
            p->displayName = *c.suffix ? Text(Str(p->displayName) + c.suffix) : MString();
        if (c.moveFlag)
            plugin.parameters[1]->flags0 &= uint8_t(~MParameter::F0Automatable);
        plugin.RenameRows();
        EXPECT_EQ(RowNames(plugin), c.names);
        EXPECT_EQ(plugin.rebuilds, c.moveFlag ? 2 : 1);
        for (int32_t i = 0; i < plugin.GetRowCount(); ++i)
        {
            const MAudioPluginBase::Parameter& row = plugin.GetRow(i);
            EXPECT_EQ(&row == rows[size_t(i)], !c.moveFlag) << i;
            EXPECT_EQ(row.index, i);
            EXPECT_EQ(row.FollowedEventCount(), 3) << i;
        }
        if (!c.names[0].empty() && !c.moveFlag)
        {
            EXPECT_EQ(plugin.FindParameterByName(Text(c.names[5])), 5);
            EXPECT_EQ(plugin.FindParameterByName(Text(former[5])), -1);
        }
        // A fresh build of the same parameters reads the same.
        plugin.RenewParameterList();
        EXPECT_EQ(RowNames(plugin), c.names);
    }
}

// Instances of one plug-in keep one copy of their row names for the process: the rows point
// at the same texts. A rename in one instance leaves the other's names, and they outlive the
// instance that made them.
TEST(MAudioPluginBase, InstancesShareTheirRowNames)
{
    auto first = std::make_unique<PrefixedRowsPlugin>();
    PrefixedRowsPlugin second;
    first->PostAttach();
    second.PostAttach();
    const std::vector<std::string> names = RowNames(second);
    ASSERT_EQ(first->GetRowCount(), second.GetRowCount());
    for (int32_t i = 0; i < second.GetRowCount(); ++i)
        EXPECT_EQ(first->GetRow(i).fullName, second.GetRow(i).fullName) << names[size_t(i)];
    first->parameters[0]->displayName = "Trim";
    first->RenameRows();
    EXPECT_EQ(Str(first->GetHostParameterName(0)), "Band 1 - EQ - Trim");
    first.reset();
    EXPECT_EQ(RowNames(second), names);
}

// A hosted plug-in has no host of its own: its rows take the editor's edits (the value event)
// and leave change and touch reports to its host's table, it has no host-value queue, and it
// makes a ramp at its first edit. A top-level one keeps them, its queue and its reserved
// ramps, also before its host attaches. A renew still finds the rows complete and keeps them.
TEST(MAudioPluginBase, HostedRowsConnectOnlyWhatTheyCanServe)
{
    struct Case
    {
        bool hosted, host;
        int32_t connections;
    };
    const Case cases[] = {{true, false, 1}, {false, false, 3}, {false, true, 3}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.connections);
        TestClock clock;
        RecordingHost host;
        TestPlugin plugin;
        MRealParameter& a = plugin.AddReal("A");
        plugin.undoSuppressed = 0;
        if (c.hosted)
            plugin.flagsA |= MAudioPluginCore::FlagsAHosted;
        if (c.host)
            plugin.hostInterface = &host;
        plugin.PostAttach();
        const MAudioPluginBase::Parameter* row = &plugin.GetRow(0);
        EXPECT_EQ(row->FollowedEventCount(), c.connections);
        // The row follows its parameter: it made none of the parameter's events.
        EXPECT_EQ(a.GetMadeEventCount(), 0);
        EXPECT_EQ(plugin.GetRamps().GetFreeCount(), c.hosted ? 0 : 1);
        EXPECT_EQ(plugin.GetHostValueRoom(), c.hosted ? 0 : MHostValueQueue::kChunkRows);

        plugin.lastBlockTime = TestClock::now;
        plugin.guiEditOffset = 10;
        a.value.SetNumber(0.4);
        a.Update(true, false, false);
        // Ramped at the next block start; a hosted plug-in has no queue and ramps it now.
        double waiting = 0;
        EXPECT_EQ(plugin.GetPendingRampCount() + (plugin.GetPendingHostValue(0, waiting) ? 1 : 0), 1);
        EXPECT_EQ(host.edits.size(), c.host ? 1u : 0u);

        plugin.RenewParameterList();
        EXPECT_EQ(&plugin.GetRow(0), row);
        EXPECT_EQ(row->FollowedEventCount(), c.connections);
    }
}

TEST(MAudioPluginBase, SuspendedUpdatesRebuildOnceAtTheOutermostGuard)
{
    TestPlugin plugin;
    plugin.AddReal("A");
    {
        MSuspendParameterUpdates outer(&plugin);
        {
            MSuspendParameterUpdates inner(&plugin);
            MEventPayload payload;
            plugin.rebuildParametersEvent.ExecuteImmediately(&payload); // dropped while suspended
        }
        EXPECT_EQ(plugin.rebuilds, 0);
        EXPECT_TRUE(plugin.stateFlags & MAudioPluginBase::UpdatesSuspended);
    }
    EXPECT_EQ(plugin.rebuilds, 1);
    EXPECT_FALSE(plugin.stateFlags & MAudioPluginBase::UpdatesSuspended);
}

// The request handlers (processing lock, state lock, then the table's lock) against the paths
// that rebuild or clear without the processing lock. With the old mixed order these two threads
// deadlock within a few iterations; a watchdog turns a hang into a failure. Under
// ThreadSanitizer (THRUMWELL_SANITIZE=thread) it also shows the table is never tested or built
// outside the locks.
TEST(MAudioPluginBase, LockOrderHoldsAcrossRequestHandlersAndRebuilds)
{
    for (bool readWrite : {false, true})
    {
        TestPlugin plugin;
        if (readWrite)
            plugin.UseReadWriteLocks();
        plugin.AddReal("A");
        plugin.AddReal("B");
        std::atomic<bool> stop{false};
        auto handlers = std::async(std::launch::async, [&] {
            for (int i = 0; i < 2000 && !stop; ++i)
            {
                MEventPayload payload;
                plugin.OnClearParametersRequest(&payload);
                plugin.OnRebuildParametersRequest(&payload);
            }
        });
        auto direct = std::async(std::launch::async, [&] {
            for (int i = 0; i < 2000 && !stop; ++i)
            {
                plugin.ClearParameters();
                plugin.RebuildParameterList(true);
                plugin.SetParameterEdited(0, 0, 0.5);
            }
        });
        const auto deadline = std::chrono::seconds(60);
        const bool finished = handlers.wait_for(deadline) == std::future_status::ready &&
                              direct.wait_for(deadline) == std::future_status::ready;
        if (!finished)
        {
            // A deadlock cannot be undone: report and stop before the futures block forever.
            ADD_FAILURE() << "lock order deadlock";
            std::_Exit(1);
        }
    }
}

} // namespace

// A pushed value is pending (Peek) until its apply has returned, so a reader never finds it
// neither in the queue nor in the parameter; a push made during the apply stays pending.
TEST(MHostValueQueue, AValueStaysPendingUntilApplied)
{
    MHostValueQueue queue;
    queue.Reserve(10);
    double v = 0;
    EXPECT_FALSE(queue.Peek(3, v));
    ASSERT_TRUE(queue.Push(3, 0.25));
    ASSERT_TRUE(queue.Peek(3, v));
    EXPECT_EQ(v, 0.25);
    struct Context
    {
        MHostValueQueue& queue;
        std::vector<double> seen, applied;
    } context{queue, {}, {}};
    const auto apply = [](void* c, int32_t row, double value) {
        Context& ctx = *static_cast<Context*>(c);
        double pending = -1;
        ctx.seen.push_back(ctx.queue.Peek(row, pending) ? pending : -1);
        ctx.applied.push_back(value);
        if (ctx.applied.size() == 1)
            ctx.queue.Push(row, 0.75); // a host set arriving during the apply
    };
    EXPECT_EQ(queue.Drain(apply, &context), 1);
    EXPECT_EQ(context.seen, std::vector<double>({0.25}));
    ASSERT_TRUE(queue.Peek(3, v));
    EXPECT_EQ(v, 0.75);
    EXPECT_TRUE(queue.HasPending());
    EXPECT_EQ(queue.Drain(apply, &context), 1);
    EXPECT_EQ(context.applied, std::vector<double>({0.25, 0.75}));
    EXPECT_FALSE(queue.Peek(3, v));
    EXPECT_FALSE(queue.HasPending());
}
