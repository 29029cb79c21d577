/*
 * Exercises a parameter lock and its link mirrors, first against a fake list of four values and
 * then inside a real plug-in host. Links are described as XML sub-items, and the lock loads them
 * through Store or LoadPreset, resolving each target name to an index through the target list.
 * Capture then remembers the linked values, a load overwrites them, and Restore puts them back;
 * the two calls must be paired, and the nesting counter returns to 0 when they are. The mirror
 * test writes a link's fields through parameters owned by the lock, and the last test runs the
 * whole path through the host's StoreLock.
 */
#include "ModularTestSupport.h"
#include "modular/macros/MLinkMirrorParameter.h"
#include "modular/macros/MParamLock.h"
#include "modular/macros/MPluginLinkTargets.h"
#include "storage/settings/MXMLItem.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
// Four values named "p0" to "p3". A write reports true only when it changes the value, and an
// unknown name resolves to -1.
struct LockTargets : MLinkTargets
{
    std::vector<double> values = {0.1, 0.2, 0.3, 0.4};
    int32_t sets = 0;
    int32_t GetTargetCount() const override { return int32_t(values.size()); }
    double GetTarget(int32_t i) const override { return values[size_t(i)]; }
    bool SetTarget(int32_t i, double v) override
    {
        ++sets;
        if (values[size_t(i)] == v)
            return false;
        values[size_t(i)] = v;
        return true;
    }
    int32_t FindTarget(MString& name) override
    {
        for (int32_t i = 0; i < 4; ++i)
            if (name == MString::FromCString(("p" + std::to_string(i)).c_str()))
                return i;
        return -1;
    }
};

// Appends one stored link to the item. Without an expression neither expression attribute is
// written, so the link is a plain one.
void AddStoredLink(MXMLItem& item, const char* target, const char* expression = nullptr)
{
    MXMLItem* link = MXMLItem::NewItem(MString("Parameter"));
    item.AppendSubItem(link);
    link->SetAttributeText(MXMLKey(MString("ParameterName")), MString::FromCString(target));
    if (expression)
    {
        link->SetAttributeInt(MXMLKey(MString("ParameterExpressionEnabled")), 1);
        link->SetAttributeText(MXMLKey(MString("ParameterExpression")), MString::FromCString(expression));
    }
}

// The targets are declared before the lock because the lock is built with their address: members
// are constructed in declaration order and destroyed in reverse.
struct LockRig
{
    LockTargets targets;
    MParamLock lock{&targets, nullptr};

    explicit LockRig(std::initializer_list<const char*> names)
    {
        MXMLItem item(MString("ParamLock"));
        item.SetAttributeInt(MXMLKey(MString("Enabled")), 1);
        for (const char* n : names)
            AddStoredLink(item, n);
        // A context without the Save flag makes Store read from the item.
        lock.Store(MStoreContext{0, &item});
    }
};
} // namespace

TEST(ParamLock, KeepsItsTargetsThroughALoadAndNestsOnlyTheOutermostPair)
{
    // "missing" resolves to no target, yet it still counts as a link, hence three.
    LockRig rig({"p1", "p3", "missing"});
    ASSERT_TRUE(rig.lock.Enabled);
    ASSERT_EQ(rig.lock.GetLinkCount(), 3);
    rig.lock.Capture();
    rig.lock.Enabled = false; // the outer load switches the lock off before a nested one
    rig.lock.Capture();
    rig.targets.values = {0.9, 0.9, 0.9, 0.9};
    rig.lock.Restore();
    EXPECT_EQ(rig.targets.values[1], 0.9) << "inner restore writes nothing";
    rig.lock.Restore();
    // Slots 1 and 3 return to the captured 0.2 and 0.4, while slots 0 and 2 have no link and keep
    // the loaded 0.9. The lock is off by now, so its state at the outermost Capture is what
    // decides.
    EXPECT_EQ(rig.targets.values, (std::vector<double>{0.9, 0.2, 0.9, 0.4}));
    EXPECT_EQ(rig.lock.nesting, 0);

    // A lock that was off when the capture began neither restores nor counts, even when the
    // load enables it.
    rig.lock.Enabled = false;
    rig.lock.Capture();
    rig.lock.Enabled = true;
    rig.targets.values[1] = 0.7;
    rig.lock.Restore();
    EXPECT_EQ(rig.targets.values[1], 0.7);
    EXPECT_EQ(rig.lock.nesting, 0);

    rig.lock.ClearLinks();
    EXPECT_FALSE(rig.lock.Enabled);
    EXPECT_EQ(rig.lock.GetLinkCount(), 0);
}

TEST(ParamLock, APresetThatCannotBeReadKeepsTheOldLinksAndReportsFailure)
{
    // The repeated "p0" is kept as a link of its own: five names give five links.
    LockRig rig({"p0", "p1", "p2", "p3", "p0"});
    MXMLItem bad(MString("Preset"));
    AddStoredLink(bad, "p1");
    // The expression is cut off and cannot be parsed. The link before it is valid, so a load that
    // replaced links one at a time would leave p1 (index 1) first instead of p0 (index 0).
    AddStoredLink(bad, "p2", "x*(");
    EXPECT_FALSE(rig.lock.LoadPreset(bad, nullptr));
    EXPECT_EQ(rig.lock.GetLinkCount(), 5);
    EXPECT_EQ(rig.lock.GetLink(0)->targetIndex, 0);

    MXMLItem good(MString("Preset"));
    AddStoredLink(good, "p2");
    AddStoredLink(good, "p3");
    EXPECT_TRUE(rig.lock.LoadPreset(good, nullptr));
    ASSERT_EQ(rig.lock.GetLinkCount(), 2);
    EXPECT_EQ(rig.lock.GetLink(1)->targetIndex, 3);

    // A load of the lock's settings that fails leaves "Enabled" and the links as they were.
    MXMLItem settings(MString("ParamLock"));
    AddStoredLink(settings, "p1", "x*(");
    // Store reports the unreadable expression by throwing, where LoadPreset returns false.
    EXPECT_ANY_THROW(rig.lock.Store(MStoreContext{0, &settings}));
    EXPECT_TRUE(rig.lock.Enabled);
    EXPECT_EQ(rig.lock.GetLinkCount(), 2);

    // A preset without links is readable, so it succeeds and empties the list, unlike the failed
    // load above.
    MXMLItem none(MString("Preset"));
    EXPECT_TRUE(rig.lock.LoadPreset(none, nullptr));
    EXPECT_EQ(rig.lock.GetLinkCount(), 0);
}

TEST(ParamLock, SavePresetWritesLinksOnlyWhenTheBaseSaveSucceeds)
{
    LockRig rig({"p1", "p2"});
    MXMLItem saved(MString("Preset"));
    ASSERT_TRUE(rig.lock.SavePreset(saved, 0, nullptr, true, MString("a")));
    int32_t count = 0;
    // Only "Parameter" sub-items are links, so anything else in the preset is left out of the
    // count.
    for (MXMLItem* sub = saved.GetFirstSubItem(); sub; sub = sub->GetNext())
        count += sub->GetName() == MString("Parameter");
    EXPECT_EQ(count, 2);
}

TEST(LinkMirror, ExistsWithTheRangesFlagAndStopsReentryAfterOnePass)
{
    LockTargets targets;
    MParamLock owner(&targets, nullptr);
    EXPECT_EQ(owner.GetMirror(0), nullptr);
    owner.parameterRangesEnabled = true;
    // The result tells whether the set of mirrors changed: true when the flag has just been
    // switched, false on a repeat.
    EXPECT_TRUE(owner.UpdateLinkParameters());
    EXPECT_FALSE(owner.UpdateLinkParameters());
    ASSERT_NE(owner.GetMirror(23), nullptr);
    EXPECT_EQ(owner.GetMirror(0)->GetName(false), MString("Parameter 1 Value"));
    EXPECT_EQ(owner.GetMirror(23)->GetName(false), MString("Parameter 8 Range"));
    EXPECT_TRUE(owner.GetMirror(11)->flags0 & MParameter::F0Automatable);
    // Mirrors come three to a link, so index 11 is the last of group 4 (11 / 3 = 3, counted from
    // 0) and index 12 the first of group 5, where automation ends.
    EXPECT_FALSE(owner.GetMirror(12)->flags0 & MParameter::F0Automatable); // group 5

    MLinkMirrorParameter& maxValue = *owner.GetMirror(1);
    EXPECT_FALSE(maxValue.SetNormalized(0.5)) << "no link yet: no target";
    EXPECT_EQ(maxValue.GetNormalized(), 0);

    MXMLItem item(MString("ParamLock"));
    AddStoredLink(item, "p2");
    owner.Store(MStoreContext{0, &item});
    // An owner listener that writes the mirror again: the nested call returns at once.
    struct Listener : MEventTarget
    {
        MLinkMirrorParameter* mirror = nullptr;
        int32_t calls = 0;
        // Starts as true so that the false expected below can only come from the nested call.
        bool nestedResult = true;
        void OnChanged(MEventPayload*)
        {
            ++calls;
            nestedResult = mirror->SetNormalized(0.1);
        }
    } listener;
    listener.mirror = &maxValue;
    owner.event.Connect(&listener, &Listener::OnChanged);
    EXPECT_TRUE(maxValue.SetNormalized(0.5));
    EXPECT_EQ(listener.calls, 1);
    EXPECT_FALSE(listener.nestedResult);
    // The outer 0.5 stands; had the nested write got through, 0.1 could have replaced it.
    EXPECT_EQ(owner.GetLink(0)->MaxValue, 0.5);
    EXPECT_EQ(maxValue.GetNormalized(), 0.5);

    owner.parameterRangesEnabled = false;
    EXPECT_TRUE(owner.UpdateLinkParameters());
    EXPECT_EQ(owner.GetMirror(0), nullptr);
}

TEST_F(ModularTest, TheSettingsStoreKeepsLockedParametersThroughALoad)
{
    TestHost host;
    host.Create(0, 0, "Equalizer");
    MPluginLinkTargets targets(host);
    auto* set = new MParamLockSet(&targets, &host);
    host.controlSets.emplace_back(set);
    const int32_t row = host.FindParameterByName(MString("Equalizer 1 - Level"));
    ASSERT_GE(row, 0);
    MParameter* level = host.GetRow(row).param;

    MXMLItem lockItem(MString("ParamLock"));
    lockItem.SetAttributeInt(MXMLKey(MString("Enabled")), 1);
    AddStoredLink(lockItem, "Equalizer 1 - Level");
    set->lock.Store(MStoreContext{0, &lockItem});
    ASSERT_EQ(set->lock.GetLink(0)->targetIndex, row);

    level->SetNormalized(0.25);
    MXMLItem saved(MString("Qorxsettings"));
    MStoreContext save{MStoreContext::Save, &saved};
    ASSERT_TRUE(host.StoreLock(save, false, false));
    EXPECT_TRUE(saved.FindSubItem(MString("ParamLock")) != nullptr);

    // A preset does not carry the lock: the lock keeps its links and their captured values.
    level->SetNormalized(0.75);
    // The saved tree holds both the level 0.25 and a "ParamLock" item. With this flag set the load
    // treats it as a preset, so the live lock captures 0.75 and writes it back afterwards.
    saved.flags |= MXMLItem::FlagPresetTree;
    MStoreContext load{0, &saved};
    ASSERT_TRUE(host.StoreLock(load, false, false));
    // The load replaced the module's parameters; the lock found the new one by name.
    const int32_t reloaded = host.FindParameterByName(MString("Equalizer 1 - Level"));
    ASSERT_GE(reloaded, 0);
    EXPECT_NEAR(host.GetRow(reloaded).param->GetNormalized(), 0.75, 1e-9)
        << "locked: the stored 0.25 is not taken";
    EXPECT_EQ(set->lock.nesting, 0);

    set->lock.Enabled = false;
    // Without the flag the same tree is a full settings load, so its "ParamLock" item is read and
    // its stored "Enabled" overrides the lock just switched off.
    saved.flags &= uint8_t(~MXMLItem::FlagPresetTree);
    ASSERT_TRUE(host.StoreLock(load, false, false));
    EXPECT_TRUE(set->lock.Enabled) << "the stored lock is on again";
}
