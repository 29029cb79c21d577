// The plug-in's parameter services around its host list: refresh with its events and locks,
// the replacement log, relinking and the linked test through the control sets.

#include "core/errors/MException.h"

#include "PluginTestSupport.h"
#include "ProbePlugin.h"
#include "plugin/presets/MPresetManager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
struct CountingSet : MPluginControlSet
{
    bool RefreshParameters(MAudioPlugin&) override
    {
        ++refreshes;
        if (fails)
            throw MException("CountingSet", "refresh failed");
        return changes;
    }
    void RelinkParameters(MAudioPlugin&) override { ++relinks; }
    bool TargetsParameter(MAudioPlugin&, const MParameter* p) override { return p == target; }
    int refreshes = 0, relinks = 0;
    bool changes = false, fails = false;
    const MParameter* target = nullptr;
};

struct ServicesProbe : ProbePlugin
{
    ServicesProbe()
    {
        drive.SetupReal(this, "Drive", "Drive", MString());
        for (MRealParameter* p : {&left, &right, &centre})
            p->SetupReal(this, Text("Gain " + std::to_string(p - &left)), MString(), MString());
        auto owned = std::make_unique<CountingSet>();
        set = owned.get();
        controlSets.push_back(std::move(owned));
    }
    ~ServicesProbe() override
    {
        ClearParameters();
        parameterList.DeleteAll(true, true);
    }
    bool HasEditor() const override { return editor; }
    void ShowReplacementLog(const MString& log) override { shown.push_back(Str(log)); }
    void OnBefore(MEventPayload*) { order.push_back("before, rows " + std::to_string(GetRowCount())); }
    void OnAfter(MEventPayload*) { order.push_back("after, rows " + std::to_string(GetRowCount())); }
    MRealParameter drive, left, right, centre;
    CountingSet* set = nullptr;
    bool editor = false;
    std::vector<std::string> shown, order;
};

// The refresh runs between its two events with the table rebuilt, every set asked, and the
// send depth back where it was.
TEST(ParameterServices, RefreshRebuildsTheTableBetweenItsEvents)
{
    auto* probe = new ServicesProbe;
    Rig rig(probe);
    const int32_t rows = probe->GetRowCount();
    ASSERT_GT(rows, 0);
    probe->beforeRefreshEvent.Connect(probe, &ServicesProbe::OnBefore);
    probe->afterRefreshEvent.Connect(probe, &ServicesProbe::OnAfter);
    probe->set->changes = true;
    EXPECT_EQ(probe->RefreshParameterList(), 0);
    EXPECT_EQ(probe->order, (std::vector<std::string>{"before, rows " + std::to_string(rows),
                                                      "after, rows " + std::to_string(rows)}));
    EXPECT_EQ(probe->set->refreshes, 1);
    EXPECT_EQ(probe->GetRowCount(), rows);
    EXPECT_EQ(probe->automationSending.load(), 0);
    EXPECT_EQ(Str(probe->GetParameterRowName(probe->FindParameterIndex(&probe->drive), true)), "Drive");
    // A refresh that fails still lowers the send depth: host values and edits go on as before.
    probe->set->fails = true;
    EXPECT_THROW(probe->RefreshParameterList(), MException);
    EXPECT_EQ(probe->automationSending.load(), 0);
}

// The log is shown only when forced (or the process-wide switch is on) over a shown editor
// with the option set; it is emptied in every case, and an empty log shows nothing.
TEST(ParameterServices, ReplacementLog)
{
    struct Case
    {
        bool force, editor, option, global;
        bool shown;
    };
    const Case cases[] = {
        {true, true, true, false, true},   {false, true, true, false, false},
        {true, false, true, false, false}, {true, true, false, false, false},
        {false, true, true, true, true},   {false, false, true, true, false},
    };
    for (const Case& c : cases)
    {
        MPresetManager::SetShowReplacementLog(c.global);
        auto* probe = new ServicesProbe;
        Rig rig(probe);
        probe->editor = c.editor;
        if (c.option)
            probe->options |= MAudioPlugin::OptShowReplacementLog;
        probe->workSetupRecord->replacementLog = "Old   >>>>   New\n";
        const MString more("Older   >>>>   Newer\n");
        probe->LogParameterReplacement(c.force, &more);
        EXPECT_EQ(probe->shown.size(), c.shown ? 1u : 0u);
        if (c.shown)
        {
            EXPECT_EQ(probe->shown[0], "Old   >>>>   New\nOlder   >>>>   Newer\n");
        }
        EXPECT_TRUE(probe->workSetupRecord->replacementLog.IsEmpty());
        probe->LogParameterReplacement(true, nullptr);
        EXPECT_EQ(probe->shown.size(), c.shown ? 1u : 0u) << "an empty log shows nothing";
    }
    MPresetManager::SetShowReplacementLog(false);
}

TEST(ParameterServices, RelinkAndLinkedAskEverySet)
{
    auto* probe = new ServicesProbe;
    Rig rig(probe);
    probe->RelinkParameters();
    EXPECT_EQ(probe->set->relinks, 1);
    EXPECT_FALSE(probe->IsParameterLinked(&probe->drive));
    probe->set->target = &probe->drive;
    EXPECT_TRUE(probe->IsParameterLinked(&probe->drive));
}

// "Default value" resets the row's parameter and every parameter linked with it, once around
// the ring from any member, and nothing outside it.
TEST(ParameterServices, DefaultValueWalksTheRingOfLinkedParameters)
{
    auto* probe = new ServicesProbe;
    Rig rig(probe);
    probe->left.LinkWith(probe->right);
    probe->right.LinkWith(probe->centre);
    probe->right.LinkWith(probe->left); // already in one ring: no change
    for (int32_t from : {0, 1, 2})
    {
        MRealParameter* all[] = {&probe->left, &probe->right, &probe->centre, &probe->drive};
        for (MRealParameter* p : all)
            p->SetNumber(0.7);
        probe->ExecuteParameterMenuCommand(probe->FindParameterIndex(all[from]),
                                           MAudioPlugin::MenuDefaultValue);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(all[i]->value.GetNumber(), 0) << from << " " << i;
        EXPECT_EQ(probe->drive.value.GetNumber(), 0.7);
    }
    // A parameter that leaves the ring is reset alone; the others still reach each other.
    probe->centre.Unlink();
    probe->centre.SetNumber(0.7);
    probe->left.SetNumber(0.7);
    probe->ExecuteParameterMenuCommand(probe->FindParameterIndex(&probe->centre),
                                       MAudioPlugin::MenuDefaultValue);
    EXPECT_EQ(probe->centre.value.GetNumber(), 0);
    EXPECT_EQ(probe->left.value.GetNumber(), 0.7);
    probe->ExecuteParameterMenuCommand(probe->FindParameterIndex(&probe->right),
                                       MAudioPlugin::MenuDefaultValue);
    EXPECT_EQ(probe->left.value.GetNumber(), 0);
    probe->ExecuteParameterMenuCommand(probe->GetRowCount(), MAudioPlugin::MenuDefaultValue); // nothing
}
} // namespace
