// The plug-in's parameter services around its host list: refresh with its events and locks,
// the replacement log, relinking and the linked test through the control sets.

#include "PluginTestSupport.h"
#include "ProbePlugin.h"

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
        return changes;
    }
    void RelinkParameters(MAudioPlugin&) override { ++relinks; }
    bool TargetsParameter(MAudioPlugin&, const MParameter* p) override { return p == target; }
    int refreshes = 0, relinks = 0;
    bool changes = false;
    const MParameter* target = nullptr;
};

struct ServicesProbe : ProbePlugin
{
    ServicesProbe()
    {
        drive.SetupReal(this, "Drive", "Drive", MString());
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
    MRealParameter drive;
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
}

// The log is shown only when forced over a shown editor with the option set; it is emptied
// in every case, and an empty log shows nothing.
TEST(ParameterServices, ReplacementLog)
{
    struct Case
    {
        bool force, editor, option;
        bool shown;
    };
    const Case cases[] = {
        {true, true, true, true},
        {false, true, true, false},
        {true, false, true, false},
        {true, true, false, false},
    };
    for (const Case& c : cases)
    {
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
            EXPECT_EQ(probe->shown[0], "Old   >>>>   New\nOlder   >>>>   Newer\n");
        EXPECT_TRUE(probe->workSetupRecord->replacementLog.IsEmpty());
        probe->LogParameterReplacement(true, nullptr);
        EXPECT_EQ(probe->shown.size(), c.shown ? 1u : 0u) << "an empty log shows nothing";
    }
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
} // namespace
