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

// The sets' store runs in steps, whatever order the sets were added in: every Sets set's
// settings, then the host list refreshed and rebuilt, then every Sets set's parameters, then
// the MIDI controllers, the arpeggiator and the parameter lock, each call under its own guard.
struct StepSet : MPluginControlSet, MParameterSet
{
    StepSet(std::vector<std::string>& log, StoreStep step, std::string name)
        : log(log), step(step), name(std::move(name))
    {
        extra.SetupReal(nullptr, Text(this->name + " extra"), MString(), MString());
    }
    StoreStep GetStoreStep() const override { return step; }
    void Store(MStoreContext& context) override
    {
        log.push_back(name + " settings");
        const MXMLKey key(Text(name));
        if (context.IsSaving())
            context.Item->SetAttributeInt(key, extraOn ? 1 : 0);
        else if (const MVariant* stored = context.Item->FindValue(key))
            extraOn = stored->ToInt() != 0;
        if (fails)
            throw MException("StepSet", "damaged");
    }
    void StoreParameters(MStoreContext& context) override
    {
        log.push_back(name + " parameters");
        const MXMLKey key(Text(name + "Extra"));
        if (context.IsSaving())
        {
            if (extraOn)
                context.Item->SetAttributeDouble(key, extra.GetNormalized());
            return;
        }
        // The row of a parameter the settings brought exists only in the rebuilt list.
        extraRow = plugin->FindParameterIndex(&extra);
        if (const MVariant* stored = context.Item->FindValue(key); stored && extraRow >= 0)
            extra.SetNormalized(stored->ToDouble());
    }
    bool RefreshParameters(MAudioPlugin&) override
    {
        log.push_back(name + " refresh");
        const bool changed = listed != extraOn;
        listed = extraOn;
        return changed;
    }
    void AddParameters(MAudioPluginBase& table) override
    {
        if (listed)
            table.AddParameter(&extra, MString());
    }
    std::vector<std::string>& log;
    StoreStep step;
    std::string name;
    MAudioPlugin* plugin = nullptr;
    MRealParameter extra;
    bool extraOn = false, listed = false, fails = false;
    int32_t extraRow = -1;
};

struct StepProbe : ProbePlugin
{
    StepProbe()
    {
        using S = MPluginControlSet::StoreStep;
        for (auto [step, name] : {std::pair{S::ParamLock, "Lock"}, {S::Arp, "Arp"}, {S::Controllers, "Controllers"},
                                  {S::Sets, "Modulators"}, {S::Sets, "Macros"}})
        {
            auto set = std::make_unique<StepSet>(log, step, name);
            set->plugin = this;
            sets.push_back(set.get());
            parameterSets.Add(set.get());
            controlSets.push_back(std::move(set));
        }
    }
    ~StepProbe() override { ClearParameters(); }
    void OnBefore(MEventPayload*) { events.push_back("before"); }
    void OnAfter(MEventPayload*) { events.push_back("after"); }
    StepSet& Set(const char* name)
    {
        for (StepSet* set : sets)
            if (set->name == name)
                return *set;
        throw std::logic_error(name);
    }
    std::vector<std::string> log, events;
    std::vector<StepSet*> sets;
};

TEST(ParameterServices, TheSetsStoreInStepsAroundTheRebuiltHostList)
{
    auto* probe = new StepProbe;
    Rig rig(probe);
    probe->Set("Macros").extraOn = true;
    probe->Set("Macros").extra.SetNormalized(0.25);
    MXMLItem tree(MString("Settings"));
    MStoreContext save{MStoreContext::Save, &tree};
    probe->Store(save);
    EXPECT_EQ(probe->log, (std::vector<std::string>{"Modulators settings", "Macros settings", "Modulators parameters",
                                                    "Macros parameters", "Controllers settings", "Arp settings",
                                                    "Lock settings"}));

    auto* other = new StepProbe;
    Rig second(other);
    other->beforeRefreshEvent.Connect(other, &StepProbe::OnBefore);
    other->afterRefreshEvent.Connect(other, &StepProbe::OnAfter);
    other->Set("Arp").fails = true;
    MStoreContext load{0, &tree};
    other->Store(load);
    // Every set is asked to renew its parameters (in the order they were added).
    EXPECT_EQ(other->log, (std::vector<std::string>{"Modulators settings", "Macros settings", "Lock refresh",
                                                    "Arp refresh", "Controllers refresh", "Modulators refresh",
                                                    "Macros refresh", "Modulators parameters", "Macros parameters",
                                                    "Controllers settings", "Arp settings", "Lock settings"}));
    EXPECT_EQ(other->events, (std::vector<std::string>{"before", "after"}));
    // The extra parameter came with the settings, got its row and then its value.
    StepSet& macros = other->Set("Macros");
    ASSERT_GE(macros.extraRow, 0);
    EXPECT_EQ(other->GetRow(macros.extraRow).param, &macros.extra);
    EXPECT_DOUBLE_EQ(macros.extra.GetNormalized(), 0.25);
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
